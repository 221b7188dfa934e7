#ifndef EVENTEATER_H
#define EVENTEATER_H

#include <QObject>

class QEvent;

// Keeps the wheel off watched combo boxes and the keyboard off every watched widget.
class EventEater : public QObject
{
    Q_OBJECT

public:
    explicit EventEater(QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *pObject, QEvent *pEvent) override;
};

#endif // EVENTEATER_H

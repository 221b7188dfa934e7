#ifndef IPORTBUTTON_H
#define IPORTBUTTON_H

#include <QObject>
#include <QString>

// A key an iPort keypad reported (label and state), or a configured control:
// a key label bound to a player and an action.
class iPortButton : public QObject
{
    Q_OBJECT

public:
    explicit iPortButton(QObject *pParent = nullptr);

    void clearButton();

    // The parent given at construction; kept, never used to own the button.
    QObject *my_pParent = nullptr;
    QString label;
    QString state;
    QString PlayerName;
    QString PlayerIP;
    QString PlayerMAC;
    QString PlayerPort;
    QString action;
};

#endif // IPORTBUTTON_H

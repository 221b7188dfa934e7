#ifndef LUTRONDEVICE_H
#define LUTRONDEVICE_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class LutronButton;

// One keypad or other device of a Lutron system. Owns its buttons.
class LutronDevice : public QObject
{
    Q_OBJECT

public:
    explicit LutronDevice(QObject *parent = nullptr);
    // Deletes the buttons of my_lButtons.
    ~LutronDevice() override;

    // The six strings become empty, the buttons are deleted, the key labels
    // dropped and both counters 0; the parent is kept.
    void clearLutronDevice();

    // Button i of my_lButtons, or null when i lies outside the list (an
    // empty KEY chooser gives -1).
    LutronButton *buttonAt(int index) const;

    // Position of the button that a stored control names: the buttons whose
    // Name and Engraving equal the stored ones, and of several such the one
    // with the stored ComponentNumber (else the first of them); -1 when no
    // button has that Name and Engraving.
    int indexOfKey(const LutronButton &stored) const;

    QObject *my_pParent = nullptr;
    QString my_sArea;
    QString my_sGroup;
    QString my_sName;
    QString my_sIntegrationID;
    QString my_sDeviceType;
    QString my_sOutputType;
    QList<LutronButton *> my_lButtons;
    QStringList my_lKeyLabels;
    int my_nControlCount = 0;
    int my_nTableRow = 0;
};

#endif // LUTRONDEVICE_H

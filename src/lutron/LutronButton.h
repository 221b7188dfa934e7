#ifndef LUTRONBUTTON_H
#define LUTRONBUTTON_H

#include <QObject>
#include <QString>

// One button of a Lutron device, or one configured control that binds a
// button to a player and an action. A plain data holder: the page and the
// readers fill the members directly.
class LutronButton : public QObject
{
    Q_OBJECT

public:
    explicit LutronButton(QObject *parent = nullptr);

    // The nine strings become empty; the parent is kept.
    void clearButton();

    // Takes the key identity of a button of the live system (its whole
    // Name, UUID, Engraving and ComponentNumber); the binding is untouched.
    void copyKeyFrom(const LutronButton &key);

    QObject *my_pParent = nullptr;
    QString my_sUUID;
    QString my_sName;
    QString my_sEngraving;
    QString my_sComponentNumber;
    QString my_sPlayerName;
    QString my_sPlayerIP;
    QString my_sPlayerMAC;
    QString my_sPlayerPort;
    QString my_sActionName;
};

#endif // LUTRONBUTTON_H

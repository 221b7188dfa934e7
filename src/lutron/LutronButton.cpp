#include "lutron/LutronButton.h"

LutronButton::LutronButton(QObject *parent)
    : QObject(parent), my_pParent(parent), my_sUUID(QLatin1String("")), my_sName(QLatin1String("")),
      my_sEngraving(QLatin1String("")), my_sComponentNumber(QLatin1String("")),
      my_sPlayerName(QLatin1String("")), my_sPlayerIP(QLatin1String("")), my_sPlayerMAC(QLatin1String("")),
      my_sPlayerPort(QLatin1String("")), my_sActionName(QLatin1String(""))
{
}

void LutronButton::clearButton()
{
    for (QString *s : {&my_sUUID, &my_sName, &my_sEngraving, &my_sComponentNumber, &my_sPlayerName,
                       &my_sPlayerIP, &my_sPlayerMAC, &my_sPlayerPort, &my_sActionName})
        *s = QLatin1String("");
}

void LutronButton::copyKeyFrom(const LutronButton &key)
{
    my_sName = key.my_sName;
    my_sUUID = key.my_sUUID;
    my_sEngraving = key.my_sEngraving;
    my_sComponentNumber = key.my_sComponentNumber;
}

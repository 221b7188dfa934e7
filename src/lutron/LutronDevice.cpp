#include "lutron/LutronDevice.h"

#include "lutron/LutronButton.h"

LutronDevice::LutronDevice(QObject *parent)
    : QObject(parent), my_pParent(parent), my_sArea(QLatin1String("")), my_sGroup(QLatin1String("")),
      my_sName(QLatin1String("")), my_sIntegrationID(QLatin1String("")), my_sDeviceType(QLatin1String("")),
      my_sOutputType(QLatin1String(""))
{
}

LutronDevice::~LutronDevice()
{
    qDeleteAll(my_lButtons);
}

void LutronDevice::clearLutronDevice()
{
    for (QString *s : {&my_sArea, &my_sGroup, &my_sName, &my_sIntegrationID, &my_sDeviceType, &my_sOutputType})
        *s = QLatin1String("");
    qDeleteAll(my_lButtons);
    my_lButtons.clear();
    my_lKeyLabels.clear();
    my_nControlCount = 0;
    my_nTableRow = 0;
}

LutronButton *LutronDevice::buttonAt(int index) const
{
    return index >= 0 && index < my_lButtons.size() ? my_lButtons.at(index) : nullptr;
}

int LutronDevice::indexOfKey(const LutronButton &stored) const
{
    int nFirst = -1;
    for (int i = 0; i < my_lButtons.size(); ++i) {
        const LutronButton *b = my_lButtons.at(i);
        if (b->my_sName != stored.my_sName || b->my_sEngraving != stored.my_sEngraving)
            continue;
        if (b->my_sComponentNumber == stored.my_sComponentNumber)
            return i;
        if (nFirst < 0)
            nFirst = i;
    }
    return nFirst;
}

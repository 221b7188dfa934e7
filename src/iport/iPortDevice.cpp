#include "iport/iPortDevice.h"

#include "iport/iPortButton.h"

iPortDevice::iPortDevice()
    : QObject(nullptr)
{
}

iPortDevice::~iPortDevice()
{
    qDeleteAll(rawButtons);
    qDeleteAll(buttons);
}

void iPortDevice::cleariPortDevice()
{
    IP.clear();
    deviceid.clear();
    model.clear();
    modelIP.clear();
    macaddr.clear();
    version.clear();
    uptime.clear();
    qDeleteAll(rawButtons);
    rawButtons.clear();
    qDeleteAll(buttons);
    buttons.clear();
    keyLabels.clear();
    controlCount = 0;
}

QString iPortDevice::identity() const
{
    return macaddr.isEmpty() ? IP : macaddr;
}

#include "DeviceAim.h"

#include "SimulatedDevice.h"
#include "devices/AbstractQuiloDevice.h"

void aimDevice(AbstractQuiloDevice *pDevice, const SimulatedDevice *pSim)
{
    pDevice->my_sIPAddress = pSim->address().toString();
    pDevice->my_nPort = pSim->port();
    pDevice->my_sPort = QString::number(pSim->port());
    pDevice->my_sMAC = pSim->mac().replace(QLatin1Char(':'), QLatin1Char('_'));
    pDevice->my_nDeviceClass = pSim->kind() == SimulatedDevice::Keypad ? 5 : 1;
    pDevice->my_aAnnounceMap.insert(QStringLiteral("name"), pSim->name());
}

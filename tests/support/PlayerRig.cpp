/*
 * Owns a simulated player and the device aimed at it. The player is started before the device is
 * aimed, and the request queries all read the player's log.
 */
#include "PlayerRig.h"

#include "DeviceAim.h"
#include "devices/MUSCDevice.h"

#include <QHostAddress>

PlayerRig::PlayerRig(const QString &sAddress, const QString &sName)
{
    sim = new SimulatedPlayer(QHostAddress(sAddress), sName, QString());
    bStarted = sim->start();
    device = new MUSCDevice(nullptr);
    aimDevice(device, sim);
}

PlayerRig::~PlayerRig()
{
    // The device goes first, while the player it talks to still exists.
    device->abortNetworkConnections();
    delete device;
    delete sim;
}

RequestLog *PlayerRig::log() const
{
    return sim->requestLog();
}

QList<LoggedRequest> PlayerRig::requests(const QString &sPath) const
{
    return log()->requests(sPath);
}

int PlayerRig::count(const QString &sPath) const
{
    return log()->count(sPath);
}

// Both indexes must exist in the path's list; stamps of 1000 and 3500 give 2500.
qint64 PlayerRig::gap(const QString &sPath, int nFrom, int nTo) const
{
    const QList<LoggedRequest> aList = requests(sPath);
    return aList.at(nTo).monotonicMs - aList.at(nFrom).monotonicMs;
}

#ifndef TST_MUSCDEVICE_FIXTURE_H
#define TST_MUSCDEVICE_FIXTURE_H

// A player device pointed at one simulated player on loopback, set up the
// way discovery sets it up, and a capture of the debug texts it writes.

#include "MessageCapture.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "SimulatedPlayer.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>

class PlayerRig
{
public:
    explicit PlayerRig(const QString &sAddress = QStringLiteral("127.0.0.2"))
    {
        sim = new SimulatedPlayer(QHostAddress(sAddress), QStringLiteral("Den"), QString());
        bStarted = sim->start();
        device = new MUSCDevice(nullptr);
        device->my_sIPAddress = sAddress;
        device->my_nPort = 11000;
        device->my_sPort = QStringLiteral("11000");
        device->my_sMAC = sim->mac().replace(QLatin1Char(':'), QLatin1Char('_'));
        device->my_nDeviceClass = 1;
        device->my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Den"));
    }
    ~PlayerRig()
    {
        device->abortNetworkConnections();
        delete device;
        delete sim;
    }

    RequestLog *log() const { return sim->requestLog(); }
    QList<LoggedRequest> requests(const QString &sPath) const { return log()->requests(sPath); }

    // Milliseconds between the requests of a path with the given indexes.
    qint64 gap(const QString &sPath, int nFrom, int nTo) const
    {
        const QList<LoggedRequest> aList = requests(sPath);
        return aList.at(nTo).monotonicMs - aList.at(nFrom).monotonicMs;
    }

    SimulatedPlayer *sim = nullptr;
    MUSCDevice *device = nullptr;
    bool bStarted = false;
};

#endif // TST_MUSCDEVICE_FIXTURE_H

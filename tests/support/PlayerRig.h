#ifndef PLAYERRIG_H
#define PLAYERRIG_H

// A player device aimed at one simulated player on loopback, set up the way
// discovery sets it up.
//
//   PlayerRig rig;                                 // 127.0.0.2, named "Den"
//   QVERIFY(rig.bStarted);
//   rig.device->startQueryingDevice();
//   QVERIFY(rig.log()->waitForRequest(QStringLiteral("/Status")));

#include "RequestLog.h"
#include "SimulatedPlayer.h"

#include <QList>
#include <QString>

class MUSCDevice;

class PlayerRig
{
public:
    explicit PlayerRig(const QString &sAddress = QStringLiteral("127.0.0.2"),
                       const QString &sName = QStringLiteral("Den"));
    ~PlayerRig();

    PlayerRig(const PlayerRig &) = delete;
    PlayerRig &operator=(const PlayerRig &) = delete;

    RequestLog *log() const;
    QList<LoggedRequest> requests(const QString &sPath) const;
    int count(const QString &sPath) const;

    // Milliseconds between the requests of a path with the given indexes.
    qint64 gap(const QString &sPath, int nFrom, int nTo) const;

    SimulatedPlayer *sim = nullptr;
    MUSCDevice *device = nullptr;
    bool bStarted = false;
};

#endif // PLAYERRIG_H

#ifndef DEVICEFARM_H
#define DEVICEFARM_H

// Simulated players and KD300 keypads for tests and the benchmark.
//
//   DeviceFarm farm;                                  // binds UDP 11430 (shared)
//   SimulatedPlayer *p = farm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")),
//                                       QStringLiteral("Kitchen"));
//   SimulatedKeypad *k = farm.addKeypad(QHostAddress(QStringLiteral("127.0.0.3")),
//                                       QStringLiteral("Front Door"));
//   farm.announceAll();                               // or wait: queries are answered
//
// Every device listens on its own 127.0.0.x address, on its announced port
// (11000 unless given) and, for keypads, on port 81 (upgrade service). Its
// defaults make the program's device objects work: a player becomes ready
// (SyncStatus with name and model, Status with an etag, a parsable services
// list, GitVersion); a keypad answers "/SyncStatus", "/keypad", "/GitVersion"
// and stores "/ci_conf?type=kd300".
//
// Scripting, per device (method + path + optional query; newest rule wins):
//   p->setResponse("/Services", body, 200, delayMs);    // replace the answer
//   p->failPath("/Status", 500);  p->failPath("/Status", 401);   // 401 adds WWW-Authenticate
//   p->requireAuthentication();                         // 401 on "/Status"
//   p->delayPath("/SyncStatus", 3000);                  // own answer, late
//   p->holdPath("/Services");  p->releaseHeld("/Services");
//   p->closeOnPath("/Presets");                         // connection closed, no answer
//   p->setResponse("/GitVersion", QByteArray("1.2\0junk", 8));  // embedded NUL
//   p->refuseConnections();  p->acceptConnections();
//   p->addRule(rule);                                   // ResponseRule: any mix, times=n
// Long polls ("/Status", "/SyncStatus", "/Volume" on players; "/SyncStatus"
// on keypads): a GET whose etag query equals the current etag is parked until
// the document changes (p->setVolume(30), p->bumpStatus(), p->setGroup(...))
// or the long-poll time-out (setLongPollTimeoutMs, default 60000, capped by
// the request's timeout=). p->heldCount("/Status") counts parked polls.
// Assertions: p->requestLog()->waitForRequest("/GitVersion"), ->count(...),
// ->last("/ci_conf", "POST").body; farm.requestLog() has every device's.
// Lutron: farm.addLutronController(QHostAddress("127.0.0.9")), scripted as
// SimulatedLutronController.h shows.
// Discovery: farm.kvrp()->queries() (time of each query), ->waitForQueries(n);
// farm.announce(p), farm.sendDelete(p), farm.kvrp()->sendDatagram(raw).
// iPort keypads: farm.addIPortKeypad(QHostAddress(QStringLiteral("127.0.0.6"))) listens on
// TCP 10001, is never announced, answers one JSON object (see SimulatedIPortKeypad.h).
// Widgets: ModalAnswerer answers modal message boxes and records their texts.
// Standalone: quilo-sim --players N --keypads M [--base 127.0.0.2] | --file F | --demo
//             | "player 127.0.0.2 name=Den" "keypad 127.0.0.3" "lutron 127.0.0.9" "iport 127.0.0.7 keys=8"
//             (lines as in the file).

#include "KvrpAnnouncer.h"
#include "RequestLog.h"
#include "SimulatedDevice.h"
#include "SimulatedIPortKeypad.h"
#include "SimulatedKeypad.h"
#include "SimulatedLutronController.h"
#include "SimulatedPlayer.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class DeviceFarm : public QObject
{
    Q_OBJECT

public:
    // With answerDiscovery the farm binds UDP 11430 at once and answers queries.
    explicit DeviceFarm(QObject *parent = nullptr, bool answerDiscovery = true);
    ~DeviceFarm() override;

    // Adds a device and starts it; null (with a warning) when the address is
    // not loopback or a port cannot be bound. An empty name or MAC gets a
    // default derived from the address ("Player 127.0.0.2", 00:5e:..).
    SimulatedPlayer *addPlayer(const QHostAddress &address, const QString &name = QString(),
                               const QString &mac = QString(), quint16 port = 11000);
    SimulatedKeypad *addKeypad(const QHostAddress &address, const QString &name = QString(),
                               const QString &mac = QString(), quint16 port = 11000);
    // A Lutron controller: HTTP on 80 and Telnet on 23 of the address
    // (binding them needs root, which a test has in its namespace); never
    // announced, it answers no KVRP query.
    SimulatedLutronController *addLutronController(const QHostAddress &address,
                                                   const QString &name = QString(),
                                                   quint16 httpPort = 80, quint16 telnetPort = 23);
    // An iPort keypad on TCP 10001 (or the port given); null when it cannot listen.
    // An empty model gets a default; a null MAC one derived from the address.
    SimulatedIPortKeypad *addIPortKeypad(const QHostAddress &address, const QString &model = QString(),
                                         const QString &mac = QString(), quint16 port = 10001);
    QList<SimulatedIPortKeypad *> iPortKeypads() const;
    void removeIPortKeypad(SimulatedIPortKeypad *keypad);
    // Takes over a device made by the caller (not yet started).
    bool addDevice(SimulatedDevice *device);
    void removeDevice(SimulatedDevice *device);

    QList<SimulatedDevice *> devices() const;
    QList<SimulatedPlayer *> players() const;
    QList<SimulatedKeypad *> keypads() const;
    QList<SimulatedLutronController *> lutronControllers() const;
    SimulatedDevice *device(const QHostAddress &address, quint16 port = 0) const;
    SimulatedDevice *deviceByKey(const QString &deviceKey) const;

    KvrpAnnouncer *kvrp() const;
    RequestLog *requestLog() const;

    // The announce datagram of one device (one record), and sending it.
    static QByteArray announceFor(const SimulatedDevice *device);
    void announce(SimulatedDevice *device);
    // Every player and keypad (Lutron controllers are never announced).
    void announceAll();
    void sendDelete(SimulatedDevice *device);

    // Only 127.0.0.0/8 (never the broadcast address).
    static bool isLoopback(const QHostAddress &address);

private:
    QList<QByteArray> queryAnswers() const;

    KvrpAnnouncer *my_pKvrp;
    RequestLog *my_pLog;
    QList<SimulatedDevice *> my_aDevices;
    // Not KVRP devices: kept apart from the announced ones.
    QList<SimulatedIPortKeypad *> my_aIPortKeypads;
    // Lookups stay cheap with hundreds of devices; address and MAC never change.
    QHash<quint32, QList<SimulatedDevice *>> my_aByAddress;
    QHash<QString, QList<SimulatedDevice *>> my_aByMac;
};

#endif // DEVICEFARM_H

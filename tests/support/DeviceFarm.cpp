#include "DeviceFarm.h"

#include <QDebug>

DeviceFarm::DeviceFarm(QObject *parent, bool answerDiscovery)
    : QObject(parent)
    , my_pKvrp(new KvrpAnnouncer(this))
    , my_pLog(new RequestLog(this))
{
    my_pKvrp->setResponder([this]() { return queryAnswers(); });
    if (answerDiscovery && !my_pKvrp->bind())
        qWarning().noquote() << QStringLiteral("quilo-sim: ") + my_pKvrp->errorString();
}

DeviceFarm::~DeviceFarm()
{
    // Devices are children; stop them first so no connection outlives its device.
    for (SimulatedDevice *d : qAsConst(my_aDevices))
        d->stop();
}

bool DeviceFarm::isLoopback(const QHostAddress &address)
{
    return SimulatedDevice::isLoopback(address);
}

bool DeviceFarm::addDevice(SimulatedDevice *device)
{
    if (!device)
        return false;
    device->setParent(this);
    if (!device->start()) {
        qWarning().noquote() << QStringLiteral("quilo-sim: ") + device->errorString();
        delete device;
        return false;
    }
    device->requestLog()->setForwardTo(my_pLog);
    my_aDevices.append(device);
    return true;
}

SimulatedPlayer *DeviceFarm::addPlayer(const QHostAddress &address, const QString &name,
                                       const QString &mac, quint16 port)
{
    auto *player = new SimulatedPlayer(address, name, mac, port, this);
    return addDevice(player) ? player : nullptr;
}

SimulatedKeypad *DeviceFarm::addKeypad(const QHostAddress &address, const QString &name,
                                       const QString &mac, quint16 port)
{
    auto *keypad = new SimulatedKeypad(address, name, mac, port, this);
    return addDevice(keypad) ? keypad : nullptr;
}

void DeviceFarm::removeDevice(SimulatedDevice *device)
{
    if (!my_aDevices.removeOne(device))
        return;
    device->stop();
    device->deleteLater();
}

QList<SimulatedDevice *> DeviceFarm::devices() const { return my_aDevices; }

QList<SimulatedPlayer *> DeviceFarm::players() const
{
    QList<SimulatedPlayer *> out;
    for (SimulatedDevice *d : my_aDevices) {
        if (auto *p = qobject_cast<SimulatedPlayer *>(d))
            out.append(p);
    }
    return out;
}

QList<SimulatedKeypad *> DeviceFarm::keypads() const
{
    QList<SimulatedKeypad *> out;
    for (SimulatedDevice *d : my_aDevices) {
        if (auto *k = qobject_cast<SimulatedKeypad *>(d))
            out.append(k);
    }
    return out;
}

SimulatedDevice *DeviceFarm::device(const QHostAddress &address, quint16 port) const
{
    for (SimulatedDevice *d : my_aDevices) {
        if (d->address().isEqual(address) && (port == 0 || d->port() == port))
            return d;
    }
    return nullptr;
}

SimulatedDevice *DeviceFarm::deviceByKey(const QString &deviceKey) const
{
    for (SimulatedDevice *d : my_aDevices) {
        if (d->deviceKey() == deviceKey)
            return d;
    }
    return nullptr;
}

KvrpAnnouncer *DeviceFarm::kvrp() const { return my_pKvrp; }
RequestLog *DeviceFarm::requestLog() const { return my_pLog; }

QByteArray DeviceFarm::announceFor(const SimulatedDevice *device)
{
    KvrpRecord record;
    record.deviceClass = quint16(device->discoveryClass());
    for (const auto &p : device->announcePairs())
        record.pairs.append(qMakePair(p.first.toUtf8(), p.second.toUtf8()));
    return KvrpAnnouncer::announceDatagram(device->macBytes(), device->address(), {record});
}

void DeviceFarm::announce(SimulatedDevice *device)
{
    my_pKvrp->sendDatagrams({announceFor(device)});
}

void DeviceFarm::announceAll()
{
    QList<QByteArray> list;
    for (SimulatedDevice *d : qAsConst(my_aDevices))
        list.append(announceFor(d));
    my_pKvrp->sendDatagrams(list);
}

void DeviceFarm::sendDelete(SimulatedDevice *device)
{
    my_pKvrp->sendDatagrams({KvrpAnnouncer::deleteDatagram(
            device->macBytes(), {quint16(device->discoveryClass())})});
}

QList<QByteArray> DeviceFarm::queryAnswers() const
{
    QList<QByteArray> list;
    for (SimulatedDevice *d : my_aDevices) {
        if (d->answersQueries() && d->isListening())
            list.append(announceFor(d));
    }
    return list;
}

#include "DeviceFarm.h"

#include <QDebug>

DeviceFarm::DeviceFarm(QObject *parent, bool answerDiscovery)
    : QObject(parent), my_pKvrp(new KvrpAnnouncer(this)), my_pLog(new RequestLog(this))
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
    for (SimulatedIPortKeypad *k : qAsConst(my_aIPortKeypads))
        k->stop();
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
    my_aByAddress[device->address().toIPv4Address()].append(device);
    my_aByMac[device->mac()].append(device);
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

SimulatedLutronController *DeviceFarm::addLutronController(const QHostAddress &address, const QString &name,
                                                           quint16 httpPort, quint16 telnetPort)
{
    auto *controller = new SimulatedLutronController(address, name, httpPort, telnetPort, this);
    return addDevice(controller) ? controller : nullptr;
}

SimulatedIPortKeypad *DeviceFarm::addIPortKeypad(const QHostAddress &address, const QString &model,
                                                 const QString &mac, quint16 port)
{
    auto *keypad = new SimulatedIPortKeypad(address, model, mac, port, this);
    if (!keypad->start()) {
        qWarning().noquote() << QStringLiteral("quilo-sim: ") + keypad->errorString();
        delete keypad;
        return nullptr;
    }
    my_aIPortKeypads.append(keypad);
    return keypad;
}

QList<SimulatedIPortKeypad *> DeviceFarm::iPortKeypads() const
{
    return my_aIPortKeypads;
}

void DeviceFarm::removeIPortKeypad(SimulatedIPortKeypad *keypad)
{
    if (!my_aIPortKeypads.removeOne(keypad))
        return;
    keypad->stop();
    keypad->deleteLater();
}

void DeviceFarm::removeDevice(SimulatedDevice *device)
{
    if (!my_aDevices.removeOne(device))
        return;
    const quint32 address = device->address().toIPv4Address();
    my_aByAddress[address].removeOne(device);
    if (my_aByAddress.value(address).isEmpty())
        my_aByAddress.remove(address);
    my_aByMac[device->mac()].removeOne(device);
    if (my_aByMac.value(device->mac()).isEmpty())
        my_aByMac.remove(device->mac());
    device->stop();
    device->deleteLater();
}

QList<SimulatedDevice *> DeviceFarm::devices() const
{
    return my_aDevices;
}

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

QList<SimulatedLutronController *> DeviceFarm::lutronControllers() const
{
    QList<SimulatedLutronController *> out;
    for (SimulatedDevice *d : my_aDevices) {
        if (auto *c = qobject_cast<SimulatedLutronController *>(d))
            out.append(c);
    }
    return out;
}

SimulatedDevice *DeviceFarm::device(const QHostAddress &address, quint16 port) const
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    if (!ok)
        return nullptr;
    const auto it = my_aByAddress.constFind(v4);
    if (it == my_aByAddress.constEnd())
        return nullptr;
    for (SimulatedDevice *d : it.value()) {
        if (port == 0 || d->port() == port)
            return d;
    }
    return nullptr;
}

SimulatedDevice *DeviceFarm::deviceByKey(const QString &deviceKey) const
{
    // "00_5e_01_00_00_02:11000": the MAC part picks the few candidates.
    const int colon = deviceKey.indexOf(QLatin1Char(':'));
    const QString mac = SimulatedDevice::normalizeMac(deviceKey.left(colon));
    const auto it = my_aByMac.constFind(mac);
    if (it == my_aByMac.constEnd())
        return nullptr;
    for (SimulatedDevice *d : it.value()) {
        if (d->deviceKey() == deviceKey)
            return d;
    }
    return nullptr;
}

KvrpAnnouncer *DeviceFarm::kvrp() const
{
    return my_pKvrp;
}
RequestLog *DeviceFarm::requestLog() const
{
    return my_pLog;
}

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
    for (SimulatedDevice *d : qAsConst(my_aDevices)) {
        if (d->kind() != SimulatedDevice::LutronController)
            list.append(announceFor(d));
    }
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

#include "DeviceChurn.h"

#include "DeviceFarm.h"
#include "SimulatedDevice.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

DeviceChurn::DeviceChurn(DeviceFarm *farm, quint32 seed, QObject *parent)
    : QObject(parent), my_pFarm(farm), my_aRandom(seed)
{
}

DeviceChurn::~DeviceChurn()
{
    qDeleteAll(my_lFlappers);
}

QList<SimulatedDevice *> DeviceChurn::addDevices(const QList<SimulatedDevice *> &devices, double share)
{
    QList<SimulatedDevice *> pool = devices;
    // A seeded shuffle: the same devices flap in every run with this seed.
    for (int i = pool.size() - 1; i > 0; --i)
        pool.swapItemsAt(i, int(my_aRandom() % quint32(i + 1)));
    const int n = qBound(0, int(std::lround(share * pool.size())), pool.size());
    const QList<SimulatedDevice *> chosen = pool.mid(0, n);
    for (SimulatedDevice *device : chosen)
        addDevice(device);
    return chosen;
}

void DeviceChurn::addDevice(SimulatedDevice *device)
{
    auto *f = new Flapper;
    f->pDevice = device;
    f->eSilence = my_aRandom() % 2 ? Hold : Refuse;
    f->pTimer = new QTimer(this);
    f->pTimer->setSingleShot(true);
    connect(f->pTimer, &QTimer::timeout, this, [this, f]() { turn(f); });
    my_lFlappers.append(f);
}

QList<SimulatedDevice *> DeviceChurn::devices() const
{
    QList<SimulatedDevice *> out;
    for (const Flapper *f : my_lFlappers) {
        if (f->pDevice)
            out.append(f->pDevice);
    }
    return out;
}

DeviceChurn::Silence DeviceChurn::silenceOf(SimulatedDevice *device) const
{
    for (const Flapper *f : my_lFlappers) {
        if (f->pDevice == device)
            return f->eSilence;
    }
    return Refuse;
}

void DeviceChurn::setOnlineMs(int minMs, int maxMs)
{
    my_nOnlineMin = qMax(0, minMs);
    my_nOnlineMax = qMax(my_nOnlineMin, maxMs);
}

void DeviceChurn::setSilentMs(int minMs, int maxMs)
{
    my_nSilentMin = qMax(0, minMs);
    my_nSilentMax = qMax(my_nSilentMin, maxMs);
}

int DeviceChurn::draw(int minMs, int maxMs)
{
    return minMs + int(my_aRandom() % quint32(maxMs - minMs + 1));
}

void DeviceChurn::start()
{
    my_bRunning = true;
    for (Flapper *f : qAsConst(my_lFlappers)) {
        if (!f->bSilent)
            f->pTimer->start(draw(my_nOnlineMin, my_nOnlineMax));
    }
}

void DeviceChurn::stop()
{
    my_bRunning = false;
    for (Flapper *f : qAsConst(my_lFlappers)) {
        f->pTimer->stop();
        if (f->bSilent)
            comeBack(f);
    }
}

bool DeviceChurn::isRunning() const
{
    return my_bRunning;
}

bool DeviceChurn::isSilent(SimulatedDevice *device) const
{
    for (const Flapper *f : my_lFlappers) {
        if (f->pDevice == device)
            return f->bSilent;
    }
    return false;
}

int DeviceChurn::silentCount() const
{
    return int(std::count_if(my_lFlappers.begin(), my_lFlappers.end(), [](const Flapper *f) { return f->bSilent; }));
}

int DeviceChurn::rounds() const
{
    return my_nRounds;
}

void DeviceChurn::turn(Flapper *flapper)
{
    if (!my_bRunning || !flapper->pDevice)
        return;
    if (flapper->bSilent) {
        comeBack(flapper);
        flapper->pTimer->start(draw(my_nOnlineMin, my_nOnlineMax));
    } else {
        goSilent(flapper);
        flapper->pTimer->start(draw(my_nSilentMin, my_nSilentMax));
    }
}

void DeviceChurn::goSilent(Flapper *flapper)
{
    SimulatedDevice *device = flapper->pDevice;
    flapper->bSilent = true;
    ++my_nRounds;
    // Off the network: no announce answers either.
    flapper->bDiscovered = device->answersQueries();
    device->setAnswersQueries(false);
    if (flapper->eSilence == Refuse) {
        device->refuseConnections();
    } else {
        flapper->nHoldRule = device->holdPath();
    }
    emit wentSilent(device);
}

void DeviceChurn::comeBack(Flapper *flapper)
{
    SimulatedDevice *device = flapper->pDevice;
    flapper->bSilent = false;
    if (!device)
        return;
    if (flapper->eSilence == Refuse) {
        device->acceptConnections();
    } else {
        device->removeRule(flapper->nHoldRule);
        flapper->nHoldRule = 0;
        // What it held was asked of a device that was away: those
        // connections end, as after a reboot.
        device->dropConnections();
    }
    // A Lutron controller never speaks KVRP, before or after.
    if (flapper->bDiscovered) {
        device->setAnswersQueries(true);
        my_pFarm->announce(device);
    }
    emit cameBack(device);
}

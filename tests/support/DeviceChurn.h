#ifndef DEVICECHURN_H
#define DEVICECHURN_H

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <random>

class DeviceFarm;
class QTimer;
class SimulatedDevice;

// Devices of a farm that come and go: each one chosen goes silent for a
// random time (its ports refuse connections, or it holds every request
// without an answer: chosen per device), then comes back and announces
// itself, again and again. A fixed seed repeats a run.
//
//   DeviceChurn churn(&farm, 42);
//   churn.addDevices(farm.devices(), 0.25);   // a quarter of them flap
//   churn.setOnlineMs(10000, 30000);  churn.setSilentMs(5000, 50000);
//   churn.start();   ...   churn.stop();       // every device back and announced
class DeviceChurn : public QObject
{
    Q_OBJECT

public:
    enum Silence { Refuse,
                   Hold };

    DeviceChurn(DeviceFarm *farm, quint32 seed, QObject *parent = nullptr);
    ~DeviceChurn() override;

    // Picks round(share * size) of the devices, by the seed; returns them.
    QList<SimulatedDevice *> addDevices(const QList<SimulatedDevice *> &devices, double share);
    void addDevice(SimulatedDevice *device);
    QList<SimulatedDevice *> devices() const;
    Silence silenceOf(SimulatedDevice *device) const;

    void setOnlineMs(int minMs, int maxMs);
    void setSilentMs(int minMs, int maxMs);

    // Each device starts with a random time online.
    void start();
    // No more rounds; the silent devices come back at once.
    void stop();
    bool isRunning() const;
    bool isSilent(SimulatedDevice *device) const;
    int silentCount() const;
    // Rounds (silences) begun so far, over all devices.
    int rounds() const;

signals:
    void wentSilent(SimulatedDevice *device);
    void cameBack(SimulatedDevice *device);

private:
    struct Flapper
    {
        QPointer<SimulatedDevice> pDevice;
        Silence eSilence = Refuse;
        bool bSilent = false;
        // Only a device that took part in discovery announces its return.
        bool bDiscovered = true;
        int nHoldRule = 0;
        QTimer *pTimer = nullptr;
    };

    void turn(Flapper *flapper);
    void goSilent(Flapper *flapper);
    void comeBack(Flapper *flapper);
    int draw(int minMs, int maxMs);

    DeviceFarm *my_pFarm;
    std::mt19937 my_aRandom;
    QList<Flapper *> my_lFlappers;
    int my_nOnlineMin = 10000;
    int my_nOnlineMax = 30000;
    int my_nSilentMin = 5000;
    int my_nSilentMax = 50000;
    bool my_bRunning = false;
    int my_nRounds = 0;
};

#endif // DEVICECHURN_H

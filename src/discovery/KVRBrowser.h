#ifndef KVRBROWSER_H
#define KVRBROWSER_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>

#include "discovery/KVRPPacket.h"

class AbstractQuiloDevice;
class MUSCDevice;
class PlayerManager;
class QTimer;
class QUdpSocket;

// Random delay helper of the query burst: rand() % (n + 1). Never seeded, so
// every run draws the same sequence.
int utils_Random(int n);
int utils_GetTime();

// Finds players and KD300 keypads by KVRP broadcast on UDP port 11430,
// creates one device object per announced record and files it by discovery
// class and device key. The devices are children of the parent window; the
// registries only point at them.
class KVRBrowser : public QObject
{
    Q_OBJECT

public:
    // The parent is the host window; its PlayerManager must already exist.
    explicit KVRBrowser(QObject *parent);
    ~KVRBrowser() override;

    // Starts (or restarts) the seven-query burst.
    void findSomeKVR();

    // The device filed under a device key, looking in classes 1, 2, 3, 5.
    AbstractQuiloDevice *getDeviceFromMac(QString sKey);

    void deleteRecord(QString sKey, quint16 nDeviceClass);
    void updateRecord(AbstractQuiloDevice *aDevice);
    void sendQueryCommand();
    void parsePacket(QByteArray *pDatagram);

    // Datagrams taken off the socket per call; the socket notifier calls
    // again for the rest, so a flood cannot hold the event loop.
    static constexpr int kMaxDatagramsPerCall = 1024;
    int my_nMaxDatagramsPerCall = kMaxDatagramsPerCall;

signals:
    void AddedKVRDevice(AbstractQuiloDevice *aDevice);
    void UpdatedKVRDevice(AbstractQuiloDevice *aDevice);

public slots:
    void findSomeKVRTimeout();
    void removeKVRDeviceSlot(MUSCDevice *aDevice);
    void awakeSomeKVR();

private slots:
    void processPendingDatagrams();

private:
    // 1 for a valid message, -1 for an invalid one.
    int parseAnnounce(const KVRPAnnounce &aAnnounce);
    int parseDelete(const KVRPDelete &aDelete);

    QHash<QString, AbstractQuiloDevice *> *registryForClass(int nDeviceClass);

    QObject *my_pParent = nullptr;
    QUdpSocket *my_pSocket = nullptr;
    QTimer *my_pFindTimer = nullptr;
    QTimer *my_pAwakeTimer = nullptr;
    int my_nQueryCount = 0;
    QHash<QString, AbstractQuiloDevice *> *my_pClass2Map = nullptr;
    QHash<QString, AbstractQuiloDevice *> *my_pClass1Map = nullptr;
    QHash<QString, AbstractQuiloDevice *> *my_pClass3Map = nullptr;
    QHash<QString, AbstractQuiloDevice *> *my_pClass5Map = nullptr;

    // The parent's registry, looked up once: every new player is wired to it.
    QPointer<PlayerManager> my_pPlayerManager;
};

// Set by ControllerMainWindow's constructor.
extern KVRBrowser *pGlobalKVRBrowser;

#endif // KVRBROWSER_H

/*
 * Finds devices on the local network over UDP and keeps a registry per device class, keyed by
 * uniqueKeyMAC. A burst of broadcast queries goes out at the start; once something has been
 * received, another query follows whenever 60 seconds pass in silence. Answers run from
 * processPendingDatagrams through parsePacket and parseAnnounce into updateRecord, which files a
 * new device, refreshes the filed one or discards the record. Removal goes from
 * removeKVRDeviceSlot to deleteRecord, which cuts a player's connections before the object is
 * destroyed.
 */
#include "discovery/KVRBrowser.h"

#include "devices/AbstractQuiloDevice.h"
#include "app/ControllerMainWindow.h"
#include "devices/KeypadDevice.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "devices/Remote.h"

#include <QDebug>
#include <QMessageBox>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QVector>
#include <QWidget>

#include <cstdlib>
#include <utility>

namespace {

// Gaps of the query burst in ms, indexed by the query count; entry 0 is
// never used.
const int queryDelayTable[] = {1000, 1000, 1000, 2000, 2000, 3000};

// The wait between the first query and the second; findSomeKVR uses it in place of a table entry.
constexpr int kFirstQueryGapMs = 1000;
// Each received batch restarts this interval, so it measures silence and not the time since the
// last query.
constexpr int kAwakeIntervalMs = 60000;
// Also the highest index findSomeKVRTimeout reads from queryDelayTable, so a longer burst needs
// more entries there.
constexpr int kBurstLength = 5;

void logText(const QString &sText)
{
    qDebug().noquote() << sText;
}

} // namespace

int utils_Random(int n)
{
    // A negative range would divide by zero.
    if (n < 0)
        return 0;
    // The upper bound is included: 250 gives 0 to 250.
    return rand() % (n + 1);
}

int utils_GetTime()
{
    return 1;
}

// Set by the host window once its browser exists.
KVRBrowser *pGlobalKVRBrowser = nullptr;

KVRBrowser::KVRBrowser(QObject *parent)
    : QObject(parent)
{
    my_pFindTimer = new QTimer(this);
    my_pAwakeTimer = new QTimer(this);
    my_pSocket = new QUdpSocket(this);
    my_pClass2Map = new QHash<QString, AbstractQuiloDevice *>();
    my_pClass1Map = new QHash<QString, AbstractQuiloDevice *>();
    my_pClass3Map = new QHash<QString, AbstractQuiloDevice *>();
    my_pClass5Map = new QHash<QString, AbstractQuiloDevice *>();
    my_pParent = parent;
    // Only a direct child of the parent is found, so the player manager must exist before the
    // browser is built; without it parseAnnounce connects no player to it.
    if (my_pParent)
        my_pPlayerManager = my_pParent->findChild<PlayerManager *>(QString(), Qt::FindDirectChildrenOnly);

    if (!my_pSocket->bind(KVRPPacket::Port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        QMessageBox aBox;
        aBox.setIcon(QMessageBox::Critical);
        aBox.setWindowTitle(QString());
        if (QWidget *pWindow = qobject_cast<QWidget *>(my_pParent))
            aBox.setStyleSheet(pWindow->styleSheet());
        aBox.setText(QStringLiteral("Another program is using Sorvane's discovery port 11430.  Please close this program and try again"));
        aBox.setStandardButtons(QMessageBox::Ok);
        aBox.exec();
    }

    // Room for the answers of a few hundred devices to one query (the
    // system may grant less).
    my_pSocket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    // Connected before the first query goes out at the end of the constructor, so no answer finds
    // the slot missing.
    connect(my_pSocket, &QUdpSocket::readyRead, this, &KVRBrowser::processPendingDatagrams);
    my_pFindTimer->setSingleShot(true);
    connect(my_pFindTimer, &QTimer::timeout, this, &KVRBrowser::findSomeKVRTimeout);
    connect(my_pAwakeTimer, &QTimer::timeout, this, &KVRBrowser::awakeSomeKVR);

    findSomeKVR();
}

KVRBrowser::~KVRBrowser()
{
    // The devices belong to the window's object tree; only the maps are ours.
    delete my_pClass2Map;
    // Deleting a hash of plain pointers leaves the devices alone. The timers and the socket are
    // children of this object and go with it.
    delete my_pClass1Map;
    delete my_pClass3Map;
    delete my_pClass5Map;
}

void KVRBrowser::findSomeKVR()
{
    logText(QStringLiteral("Find some KVPR"));
    // Setting the count back to 1 lets a call in the middle of a burst start the whole burst
    // again, since starting a running timer restarts it.
    my_nQueryCount = 1;
    my_pFindTimer->start(kFirstQueryGapMs);
    sendQueryCommand();
}

void KVRBrowser::findSomeKVRTimeout()
{
    sendQueryCommand();
    // The count goes from 1 to 6. Timeouts with counts 1 to 5 send and wait for 1000, 1000, 2000,
    // 2000 and 3000 ms plus up to 250 ms each; the one with count 6 sends and stops. With the
    // query from findSomeKVR that makes seven.
    if (my_nQueryCount > kBurstLength) {
        my_pFindTimer->stop();
        return;
    }
    my_pFindTimer->start(queryDelayTable[my_nQueryCount] + utils_Random(250));
    ++my_nQueryCount;
}

void KVRBrowser::awakeSomeKVR()
{
    logText(QStringLiteral("Send Query Awake"));
    my_pAwakeTimer->start(kAwakeIntervalMs);
    sendQueryCommand();
}

void KVRBrowser::sendQueryCommand()
{
    const QByteArray aQuery = KVRPPacket::queryDatagram();
    const QList<QNetworkInterface> aInterfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &aInterface : aInterfaces) {
        // An interface that is down or has no link cannot carry the query, so its addresses are
        // not tried.
        const QNetworkInterface::InterfaceFlags nFlags = aInterface.flags();
        if (!aInterface.isValid() || !(nFlags & QNetworkInterface::IsUp)
            || !(nFlags & QNetworkInterface::IsRunning))
            continue;
        const QList<QNetworkAddressEntry> aEntries = aInterface.addressEntries();
        for (const QNetworkAddressEntry &aEntry : aEntries) {
            const QHostAddress aBroadcast = aEntry.broadcast();
            // IPv6 has no broadcast, and an entry without a broadcast address holds a null one;
            // both fail this test.
            if (aBroadcast.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // A failure is only logged, so one bad interface does not keep the query from the
            // others.
            if (my_pSocket->writeDatagram(aQuery, aBroadcast, KVRPPacket::Port) != aQuery.size())
                logText(QStringLiteral("error sending KVRP query"));
        }
    }
}

void KVRBrowser::processPendingDatagrams()
{
    // Hundreds of devices answer one query at once, and filing a new one
    // takes milliseconds: a batch is taken off the socket before any of it
    // is parsed, so the announces behind it are not dropped.
    QVector<QByteArray> aDatagrams;
    bool bReadFailed = false;
    // The cap bounds the time and memory one call can take while datagrams keep coming in.
    while (!bReadFailed && aDatagrams.size() < my_nMaxDatagramsPerCall && my_pSocket->hasPendingDatagrams()) {
        // The size is -1 when nothing is pending, and the lower bound turns that into an empty
        // buffer instead of a negative length.
        const qint64 nSize = my_pSocket->pendingDatagramSize();
        // Zero-filled, so a failed read never hands stale memory to the parser.
        QByteArray aDatagram(int(qBound<qint64>(0, nSize, 65535)), '\0');
        const qint64 nRead = my_pSocket->readDatagram(aDatagram.data(), aDatagram.size());
        // A datagram that cannot be read would otherwise spin this loop;
        // the socket reports readyRead again for what is left.
        bReadFailed = nRead < 0;
        if (!bReadFailed && nRead < aDatagram.size())
            aDatagram.truncate(int(nRead));
        aDatagrams.append(std::move(aDatagram));
    }
    if (aDatagrams.isEmpty())
        return;
    // Restarted once for the batch: the last restart is the one that counts.
    my_pAwakeTimer->start(kAwakeIntervalMs);
    const int nLast = aDatagrams.size() - 1;
    // A failed read ends the batch, so its buffer is the last one, and the error is logged after
    // the datagrams before it have been handled.
    for (int i = 0; i <= nLast; ++i) {
        if (bReadFailed && i == nLast)
            logText(QStringLiteral("readDatagram error"));
        parsePacket(&aDatagrams[i]);
    }
}

void KVRBrowser::parsePacket(QByteArray *pDatagram)
{
    if (!pDatagram)
        return;
    const KVRPPacket aPacket = KVRPPacket::parse(*pDatagram);
    if (aPacket.status == KVRPPacket::Ignored)
        return;
    if (aPacket.status == KVRPPacket::BadHeader) {
        logText(QStringLiteral("invalid KVR header received"));
        return;
    }
    // With the messages D, Q, A, D the first D is logged, Q is passed over, A is filed and the
    // second D is not looked at.
    for (const KVRPMessage &aMessage : aPacket.messages) {
        switch (aMessage.type) {
        case 'D':
            logText(QStringLiteral("Delete message received"));
            if (parseDelete(aMessage.deletion) < 0)
                logText(QStringLiteral("received invalid delete message"));
            break;
        // Queries are broadcast to this same port, so those of other programs arrive here too;
        // they need no reply.
        case 'Q':
            break;
        case 'A':
            if (parseAnnounce(aMessage.announce) < 0)
                logText(QStringLiteral("received invalid announce message"));
            return; // the walk ends at the first announce
        default:
            logText(QStringLiteral("Unknown message received ") + QString::number(aMessage.type));
            break;
        }
    }
}

int KVRBrowser::parseAnnounce(const KVRPAnnounce &aAnnounce)
{
    // The records before a faulty one are filed in full; the value holds
    // exactly those.
    for (const KVRPRecord &aRecord : aAnnounce.records) {
        // A fresh object is built for each record of a handled class, even when the device is
        // already known; updateRecord compares it with the filed one.
        AbstractQuiloDevice *pDevice = nullptr;
        if (aRecord.deviceClass == 1 || aRecord.deviceClass == 3) {
            MUSCDevice *pPlayer = new MUSCDevice(my_pParent);
            if (my_pPlayerManager) {
                connect(pPlayer, &MUSCDevice::MUSCDeviceReady,
                        my_pPlayerManager.data(), &PlayerManager::MUSCDeviceReadySlot);
                connect(pPlayer, &MUSCDevice::MUSCDeviceRequiresAuthentication,
                        my_pPlayerManager.data(), &PlayerManager::MUSCDeviceRequiresAuthenticationSlot);
            }
            pDevice = pPlayer;
        } else if (aRecord.deviceClass == 5) {
            pDevice = new KeypadDevice(my_pParent);
        }
        if (!pDevice)
            continue;

        pDevice->my_sIPAddress = aAnnounce.ip;
        // The explicit copy is needed because replace changes the string in place and the announce
        // is const.
        pDevice->my_sMAC = QString(aAnnounce.mac).replace(QLatin1Char(':'), QLatin1Char('_'));
        pDevice->my_nDeviceClass = aRecord.deviceClass;
        for (const QPair<QString, QString> &aPair : aRecord.pairs)
            pDevice->my_aAnnounceMap.insert(aPair.first, aPair.second);

        const QString sPortKey = QStringLiteral("port");
        // The default goes into the map before the port is read back, so the map, my_sPort and
        // my_nPort agree on 11000.
        if (!pDevice->my_aAnnounceMap.contains(sPortKey))
            pDevice->my_aAnnounceMap.insert(sPortKey, QStringLiteral("11000"));
        const QString sEmpty = QStringLiteral("");
        pDevice->my_sPort = pDevice->my_aAnnounceMap.value(sPortKey, sEmpty);
        pDevice->my_sModel = pDevice->my_aAnnounceMap.value(QStringLiteral("model"), sEmpty);
        pDevice->my_sName = pDevice->my_aAnnounceMap.value(QStringLiteral("name"), sEmpty);
        bool bNumber = false;
        const int nPort = pDevice->my_sPort.toInt(&bNumber, 10);
        // A port that is no number leaves my_nPort as the constructor set it, while my_sPort keeps
        // the text.
        if (bNumber)
            pDevice->my_nPort = nPort;

        // Hands over the object, which may already be deleted on return, so pDevice must not be
        // used after this.
        updateRecord(pDevice);
    }
    // -1 does not mean that nothing was filed, only that the announce had a fault somewhere.
    return aAnnounce.valid ? 1 : -1;
}

int KVRBrowser::parseDelete(const KVRPDelete &aDelete)
{
    // Devices leave only by the player-offline road; a delete removes nothing.
    for (int i = 0; i < aDelete.classIds.size(); ++i)
        logText(QStringLiteral("TRy to DELETE!"));
    return aDelete.valid ? 1 : -1;
}

// Null for a class without a registry, so the caller has to test the result.
QHash<QString, AbstractQuiloDevice *> *KVRBrowser::registryForClass(int nDeviceClass)
{
    switch (nDeviceClass) {
    case 1:
        return my_pClass1Map;
    case 2:
        return my_pClass2Map;
    case 3:
        return my_pClass3Map;
    case 5:
        return my_pClass5Map;
    default:
        return nullptr;
    }
}

// Takes over aDevice: it is either filed or deleted before the return. The caller must have filled
// in class, MAC and announce map, since the registry and the key are chosen from them.
void KVRBrowser::updateRecord(AbstractQuiloDevice *aDevice)
{
    if (!aDevice)
        return;
    QHash<QString, AbstractQuiloDevice *> *pRegistry = nullptr;
    switch (aDevice->my_nDeviceClass) {
    // A KD300 announcing itself as class 1 and class 5 gives two objects: the first finds no
    // registry and is deleted below, the second is filed, so the device shows up once.
    case 1:
        // A KD300 is filed only through its class-5 record.
        if (aDevice->my_aAnnounceMap.value(QStringLiteral("model")) != QLatin1String("KD300"))
            pRegistry = my_pClass1Map;
        break;
    case 3:
        pRegistry = my_pClass3Map;
        break;
    case 5:
        pRegistry = my_pClass5Map;
        break;
    default:
        break;
    }
    if (!pRegistry) {
        delete aDevice;
        return;
    }

    const QString sKey = aDevice->uniqueKeyMAC();
    const auto it = pRegistry->constFind(sKey);
    if (it != pRegistry->constEnd()) {
        AbstractQuiloDevice *pKnown = it.value();
        // The filed object is changed in place, so pointers given out earlier stay good. An
        // announce that compares equal, as repeated queries bring, emits nothing.
        if (!(*pKnown == *aDevice)) {
            logText(QStringLiteral("Updated KVR Device"));
            *pKnown = *aDevice;
            emit UpdatedKVRDevice(pKnown);
        }
        // Never started, so nothing of it is pending.
        delete aDevice;
        return;
    }

    logText(QStringLiteral("Added KVR Device "));
    // Filed before the signal, so a slot that looks the device up by its key finds it.
    pRegistry->insert(sKey, aDevice);
    // A slot of AddedKVRDevice may destroy the player; the QPointer then turns null and the start
    // is skipped. Querying begins after the signal, so listeners can connect before the first
    // result. A keypad gives null here and is not started.
    QPointer<MUSCDevice> pPlayer = qobject_cast<MUSCDevice *>(aDevice);
    emit AddedKVRDevice(aDevice);
    if (pPlayer)
        pPlayer->startQueryingDevice();
}

// The registries are searched in the order 1, 2, 3, 5, so a key filed under both class 1 and class
// 3 gives the class 1 device. Null when no registry has it.
AbstractQuiloDevice *KVRBrowser::getDeviceFromMac(QString sKey)
{
    for (const QHash<QString, AbstractQuiloDevice *> *pRegistry :
         {my_pClass1Map, my_pClass2Map, my_pClass3Map, my_pClass5Map}) {
        const auto it = pRegistry->constFind(sKey);
        if (it != pRegistry->constEnd())
            return it.value();
    }
    return nullptr;
}

void KVRBrowser::removeKVRDeviceSlot(MUSCDevice *aDevice)
{
    if (!aDevice)
        return;
    deleteRecord(aDevice->uniqueKeyMAC(), quint16(aDevice->my_nDeviceClass));
}

void KVRBrowser::deleteRecord(QString sKey, quint16 nDeviceClass)
{
    QHash<QString, AbstractQuiloDevice *> *pRegistry = registryForClass(nDeviceClass);
    if (!pRegistry)
        return;
    const auto it = pRegistry->find(sKey);
    if (it == pRegistry->end())
        return;
    // Kept apart from the iterator, which is no longer valid once the entry is erased.
    AbstractQuiloDevice *pDevice = it.value();
    logText(QStringLiteral("Deleted KVRDevice ") + pDevice->getName());
    // Erased before the teardown, so lookups no longer return the leaving device, and a new
    // announce from it is filed as a new one.
    pRegistry->erase(it);

    if (MUSCDevice *pPlayer = qobject_cast<MUSCDevice *>(pDevice)) {
        // Cuts everything the player itself emits, so its listeners hear nothing of the abort
        // further down.
        pPlayer->disconnect();
        if (pPlayer->my_pRemote)
            pPlayer->my_pRemote->disconnect();
        if (my_pPlayerManager) {
            disconnect(pPlayer, &MUSCDevice::MUSCDeviceReady,
                       my_pPlayerManager.data(), &PlayerManager::MUSCDeviceReadySlot);
            disconnect(pPlayer, &MUSCDevice::MUSCDeviceRequiresAuthentication,
                       my_pPlayerManager.data(), &PlayerManager::MUSCDeviceRequiresAuthenticationSlot);
        }
        // Qt cannot drop every incoming connection in one call; the senders
        // that reach a player are its own helpers, timers and replies, and the
        // registry. Cut them before aborting, so no aborted reply lands.
        const QList<QObject *> aSenders = pPlayer->findChildren<QObject *>();
        for (QObject *pSender : aSenders)
            pSender->disconnect(pPlayer);
        if (my_pPlayerManager)
            my_pPlayerManager->disconnect(pPlayer);
        // Has to come after the disconnects above, because aborting a network reply makes it emit
        // its finished signal.
        pPlayer->abortNetworkConnections();
        if (ControllerMainWindow *pWindow = qobject_cast<ControllerMainWindow *>(my_pParent))
            pWindow->notificationDisplayTimeoutSlot();
    }

    // Deferred to the event loop, because the call may come from a signal of this very device,
    // whose code is then still running.
    pDevice->deleteLater();
    logText(QStringLiteral("Deleted KVRDevice finished "));
}

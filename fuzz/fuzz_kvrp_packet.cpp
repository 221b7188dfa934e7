// One KVRP datagram through the packet walk, then through a discovery
// browser that files the announced devices. The browser binds the discovery
// port and broadcasts its query, so this runs only in a private network
// namespace (scripts/netns-run.sh), where nothing can leave the machine.

#include "FuzzSupport.h"
#include "discovery/KVRBrowser.h"
#include "discovery/KVRPPacket.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"

#include <QNetworkInterface>
#include <QSet>

#include <vector>

namespace {

int pairBytes(const KVRPRecord &aRecord)
{
    int n = 3; // class and pair count
    for (const auto &aPair : aRecord.pairs)
        n += 2 + aPair.first.toUtf8().size() + aPair.second.toUtf8().size();
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    for (const QNetworkInterface &aInterface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags eFlags = aInterface.flags();
        if ((eFlags & QNetworkInterface::IsUp) && !(eFlags & QNetworkInterface::IsLoopBack)) {
            fprintf(stderr, "refusing to run with %s up: use scripts/netns-run.sh\n",
                    aInterface.name().toLocal8Bit().constData());
            exit(1);
        }
    }
    fuzz::initApplication();
    return 0;
}

namespace {

// The registry side: every record of a filed class ends up findable under
// its device key, and each key is added once.
void checkBrowser(const QByteArray &aDatagram, const KVRPPacket &aPacket)
{
    QObject aWindow;
    new PlayerManager(&aWindow);
    KVRBrowser *pBrowser = new KVRBrowser(&aWindow);
    QSet<QString> aAdded;
    int nAdded = 0;
    QObject::connect(pBrowser, &KVRBrowser::AddedKVRDevice, [&](AbstractQuiloDevice *pDevice) {
        ++nAdded;
        aAdded.insert(QString::number(pDevice->my_nDeviceClass) + QLatin1Char('/') + pDevice->uniqueKeyMAC());
        // Players start their polls right after this: keep them off the wire.
        delete pDevice->my_pNetworkManager;
        pDevice->my_pNetworkManager = new fuzz::OfflineNetworkManager(pDevice);
    });

    QByteArray aCopy = aDatagram;
    pBrowser->parsePacket(&aCopy);
    FUZZ_CHECK(nAdded == aAdded.size());

    if (!aPacket.messages.isEmpty() && aPacket.messages.last().type == 'A') {
        const KVRPAnnounce &aAnnounce = aPacket.messages.last().announce;
        const QString sMac = QString(aAnnounce.mac).replace(QLatin1Char(':'), QLatin1Char('_'));
        for (const KVRPRecord &aRecord : aAnnounce.records) {
            QString sPort = QStringLiteral("11000");
            QString sModel;
            for (const auto &aPair : aRecord.pairs) {
                if (aPair.first == QLatin1String("port")) {
                    sPort = aPair.second;
                } else if (aPair.first == QLatin1String("model")) {
                    sModel = aPair.second;
                }
            }
            const bool bFiled = aRecord.deviceClass == 3 || aRecord.deviceClass == 5
                    || (aRecord.deviceClass == 1 && sModel != QLatin1String("KD300"));
            if (!bFiled)
                continue;
            const QString sKey = sMac + QLatin1Char(':') + sPort;
            AbstractQuiloDevice *pDevice = pBrowser->getDeviceFromMac(sKey);
            FUZZ_CHECK(pDevice);
            FUZZ_CHECK(pDevice->uniqueKeyMAC() == sKey);
            FUZZ_CHECK(pDevice->parent() == &aWindow);
        }
    }
    fuzz::drainEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A buffer of exactly the datagram's size, so any read past it shows.
    std::vector<char> aExact(data, data + size);
    const QByteArray aDatagram = QByteArray::fromRawData(aExact.data(), int(aExact.size()));
    const KVRPPacket aPacket = KVRPPacket::parse(aDatagram);

    if (aPacket.status != KVRPPacket::Parsed) {
        FUZZ_CHECK(aPacket.messages.isEmpty());
        return 0;
    }
    int nUsed = KVRPPacket::HeaderLength;
    for (int i = 0; i < aPacket.messages.size(); ++i) {
        const KVRPMessage &aMessage = aPacket.messages.at(i);
        const int nLength = uchar(aDatagram.at(nUsed));
        // Every message the walk reports lies inside the datagram.
        FUZZ_CHECK(nLength >= 2 && nUsed + nLength <= aDatagram.size());
        FUZZ_CHECK(aMessage.type == uchar(aDatagram.at(nUsed + 1)));
        if (aMessage.type == 'A') {
            // Nothing after an announce is looked at.
            FUZZ_CHECK(i == aPacket.messages.size() - 1);
            int nRecordBytes = KVRPPacket::MinAnnounceLength;
            for (const KVRPRecord &aRecord : aMessage.announce.records)
                nRecordBytes += pairBytes(aRecord);
            // Only plain ASCII keeps its byte count through the text conversion.
            bool bAscii = true;
            for (int j = nUsed; j < nUsed + nLength; ++j)
                bAscii = bAscii && uchar(aDatagram.at(j)) < 0x80;
            if (bAscii && !aMessage.announce.records.isEmpty())
                FUZZ_CHECK(nRecordBytes <= nLength);
            if (aMessage.announce.valid)
                FUZZ_CHECK(nLength >= KVRPPacket::MinAnnounceLength);
        } else if (aMessage.type == 'D') {
            FUZZ_CHECK(KVRPPacket::MinDeleteLength + 2 * aMessage.deletion.classIds.size() <= nLength
                       || aMessage.deletion.classIds.isEmpty());
        }
        nUsed += nLength;
    }
    checkBrowser(aDatagram, aPacket);
    fuzz::drainEvents();
    fuzz::dropSingleShotTimers();
    return 0;
}

// One KVRP datagram through the packet walk the discovery browser runs on
// every datagram that reaches its port.

#include "FuzzSupport.h"
#include "KVRPPacket.h"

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
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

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
    return 0;
}

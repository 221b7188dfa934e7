/*
 * Decodes and builds KVRP datagrams. The walk checks the fixed header, then steps through
 * length-prefixed messages and hands announces and deletes to their own parsers. Bounds are
 * checked before each read, and a parser that meets a short or malformed message returns what it
 * has read so far with `valid` still false.
 */
#include "discovery/KVRPPacket.h"

#include <cstring>
#include <utility>

namespace {

constexpr int kMacLength = 6;
constexpr int kIPv4Length = 4;

// Big-endian: the bytes 0x01 0x02 give 258. The caller must already know that two bytes are there.
quint16 readUInt16(const uchar *p)
{
    return quint16((quint16(p[0]) << 8) | quint16(p[1]));
}

QString macText(const uchar *p)
{
    return QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
}

// Walks one device record in `available` bytes starting at its class field.
// Returns the bytes it takes, or -1 when the pair count or any pair runs past
// the end (a length byte must lie inside before the bytes it counts).
int parseRecord(const uchar *record, int available, KVRPRecord *pRecord)
{
    // Class (2 bytes), then the region that starts with the pair-count byte.
    const int region = available - 2;
    // This comes before the class field is read, so fewer than three bytes never get touched.
    // Three bytes with a pair count of 0 form a complete record.
    if (region < 1)
        return -1;
    const uchar *p = record + 2;
    const int pairCount = p[0];
    int pos = 1;
    KVRPRecord aRecord;
    aRecord.deviceClass = readUInt16(record);
    aRecord.pairs.reserve(pairCount);
    // For one pair with a 2-byte key and a 3-byte value, `pos` goes from 1 to 4 to 8, and the
    // record takes 10 bytes.
    for (int i = 0; i < pairCount; ++i) {
        if (pos >= region)
            return -1;
        const int keyLength = p[pos];
        const int keyStart = pos + 1;
        pos = keyStart + keyLength;
        if (pos >= region)
            return -1;
        const int valueLength = p[pos];
        const int valueStart = pos + 1;
        pos = valueStart + valueLength;
        // Unlike the checks above, equality is fine here: the last value may end exactly at the
        // end of the region.
        if (pos > region)
            return -1;
        aRecord.pairs.append(qMakePair(
                QString::fromUtf8(reinterpret_cast<const char *>(p + keyStart), keyLength),
                QString::fromUtf8(reinterpret_cast<const char *>(p + valueStart), valueLength)));
    }
    *pRecord = std::move(aRecord);
    return 2 + pos;
}

} // namespace

KVRPAnnounce KVRPPacket::parseAnnounce(const uchar *message, int length)
{
    KVRPAnnounce aAnnounce;
    // The minimum of 15 is length, type, MAC length, 6 MAC bytes, IP length, 4 IP bytes and record
    // count, so the fixed offsets below stay inside the message.
    if (length < MinAnnounceLength || message[2] != kMacLength)
        return aAnnounce;
    aAnnounce.mac = macText(message + 3);
    if (message[9] != kIPv4Length)
        return aAnnounce;
    const uchar *ip = message + 10;
    aAnnounce.ip = QString::asprintf("%u.%u.%u.%u", ip[0], ip[1], ip[2], ip[3]);

    const int recordCount = message[14];
    const uchar *record = message + MinAnnounceLength;
    int left = length - MinAnnounceLength;
    for (int i = 0; i < recordCount; ++i) {
        KVRPRecord aRecord;
        const int used = parseRecord(record, left, &aRecord);
        if (used < 0)
            return aAnnounce;
        aAnnounce.records.append(std::move(aRecord));
        record += used;
        left -= used;
    }
    aAnnounce.valid = true;
    return aAnnounce;
}

KVRPDelete KVRPPacket::parseDelete(const uchar *message, int length)
{
    KVRPDelete aDelete;
    if (length < MinDeleteLength || message[2] != kMacLength)
        return aDelete;
    aDelete.mac = macText(message + 3);
    const int idCount = message[9];
    for (int i = 0; i < idCount; ++i) {
        // With length 13 and a count of 2, the first id has 3 bytes left and is kept; the second
        // has 1, so the result stays invalid.
        if (length - MinDeleteLength - 2 * i < 2)
            return aDelete;
        aDelete.classIds.append(readUInt16(message + MinDeleteLength + 2 * i));
    }
    aDelete.valid = true;
    return aDelete;
}

KVRPPacket KVRPPacket::parse(const QByteArray &datagram)
{
    KVRPPacket aPacket;
    if (datagram.size() < HeaderLength + 1)
        return aPacket;

    const uchar *data = reinterpret_cast<const uchar *>(datagram.constData());
    if (data[0] != HeaderLength || memcmp(data + 1, "KVRP", 4) != 0 || data[5] != 1) {
        aPacket.status = BadHeader;
        return aPacket;
    }
    aPacket.status = Parsed;

    const uchar *message = data + HeaderLength;
    int left = datagram.size() - HeaderLength;
    while (left > 0) {
        const int length = message[0];
        // The length counts its own byte and the type byte. A 0 would leave `message` in place and
        // loop forever.
        if (length < 2 || length > left)
            break;
        KVRPMessage aMessage;
        aMessage.type = message[1];
        if (aMessage.type == 'A') {
            aMessage.announce = parseAnnounce(message, length);
            aPacket.messages.append(std::move(aMessage));
            break; // nothing after an announce is looked at
        }
        if (aMessage.type == 'D')
            aMessage.deletion = parseDelete(message, length);
        // Messages of other types are kept too, with just their type filled in.
        aPacket.messages.append(std::move(aMessage));
        message += length;
        left -= length;
    }
    return aPacket;
}

QByteArray KVRPPacket::queryDatagram()
{
    // The message length byte 5 counts itself and the four bytes after it. Being a brace list, the
    // array has no terminating zero to send.
    static const char query[] = {HeaderLength, 'K', 'V', 'R', 'P', 1,
                                 5, 'Q', 1, char(0xFF), char(0xFF)};
    return QByteArray(query, sizeof(query));
}

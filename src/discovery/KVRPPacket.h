#ifndef KVRPPACKET_H
#define KVRPPACKET_H

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>

// One device record of an announce: its discovery class and its key/value
// pairs in wire order (a key may come twice).
struct KVRPRecord
{
    quint16 deviceClass = 0;
    QVector<QPair<QString, QString>> pairs;
};

// An announce message. `records` holds every record that passed its bounds
// check, in order; when `valid` is false the message broke off after them.
struct KVRPAnnounce
{
    bool valid = false;
    QString mac; // "%02x:%02x:%02x:%02x:%02x:%02x"
    QString ip; // "%u.%u.%u.%u"
    QVector<KVRPRecord> records;
};

// A delete message. `classIds` holds the ids that lay inside the message.
struct KVRPDelete
{
    bool valid = false;
    QString mac;
    QVector<quint16> classIds;
};

// One message met by the walk; `type` is the raw type byte.
struct KVRPMessage
{
    quint8 type = 0;
    KVRPAnnounce announce; // type 'A'
    KVRPDelete deletion; // type 'D'
};

// One KVRP datagram taken apart. Every byte is outside input: each read is
// checked against the datagram's end, a length byte before what it counts.
struct KVRPPacket
{
    enum Status {
        Ignored, // shorter than header plus one byte
        BadHeader, // header length, magic or version wrong
        Parsed // header good; `messages` holds what the walk met
    };

    static constexpr quint16 Port = 11430;
    static constexpr int HeaderLength = 6;
    static constexpr int MinAnnounceLength = 15;
    static constexpr int MinDeleteLength = 10;

    Status status = Ignored;
    // In walk order. The walk ends at the first announce, so an announce is
    // always last; a message length below 2 or beyond the datagram ends it
    // silently.
    QVector<KVRPMessage> messages;

    static KVRPPacket parse(const QByteArray &datagram);
    // `length` is the message length byte, already known to lie within the
    // datagram; the message starts at `message`.
    static KVRPAnnounce parseAnnounce(const uchar *message, int length);
    static KVRPDelete parseDelete(const uchar *message, int length);

    // The 11-byte query for every discovery class.
    static QByteArray queryDatagram();
};

#endif // KVRPPACKET_H

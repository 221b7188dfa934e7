/*
 * Builds discovery datagrams byte by byte and checks what KVRPPacket::parse makes of them. The
 * helpers nest: record() bytes go into announce(), while announce() and deletion() go through
 * message(), and the test puts the header in front. describe() folds a parsed packet back into one
 * line of text, so a row of parse_data() can pair a datagram with its expected text and parse()
 * needs a single comparison. The last test cuts and corrupts one full datagram and checks
 * statuses, message counts and types.
 */
#include "discovery/KVRPPacket.h"

#include <QStringList>
#include <QtTest>

#include <vector>

namespace {

using Pairs = QList<QPair<QByteArray, QByteArray>>;

const QByteArray kHeader = QByteArray::fromHex("064b56525001"); // 6 "KVRP" 1
const QByteArray kMac = QByteArray::fromHex("0011223344ab");
const QByteArray kIp = QByteArray::fromHex("c0a8010a"); // 192.168.1.10

// A record is the class in two bytes, high byte first, a pair count, then each key and value
// behind a one-byte length. One pair of "port" and "11000" in class 1 gives 00 01 01 04 port 05
// 11000, 14 bytes. Counts and lengths are cut to one byte, so none of them may exceed 255.
QByteArray record(quint16 deviceClass, const Pairs &pairs)
{
    QByteArray r;
    r.append(char(deviceClass >> 8)).append(char(deviceClass & 0xff)).append(char(pairs.size()));
    for (const auto &p : pairs)
        r.append(char(p.first.size())).append(p.first).append(char(p.second.size())).append(p.second);
    return r;
}

// A message with its length byte in front; `length` < 0 means the true one.
QByteArray message(char type, const QByteArray &body, int length = -1)
{
    // The length counts itself and the type byte, hence body + 2: a three-byte query body gives
    // length 5. A given length changes only this byte, not how many bytes follow.
    return QByteArray(1, char(length < 0 ? body.size() + 2 : length)) + type + body;
}

// A `count` of 0 or more replaces the true record count, so a row can claim records it does not
// carry. Without records the message is 15 bytes: length, type, 1 + 6 for the MAC, 1 + 4 for the
// address, and the count.
QByteArray announce(const QList<QByteArray> &records, int count = -1, int length = -1)
{
    QByteArray body = QByteArray(1, 6) + kMac + QByteArray(1, 4) + kIp
            + QByteArray(1, char(count < 0 ? records.size() : count));
    for (const QByteArray &r : records)
        body += r;
    return message('A', body, length);
}

QByteArray deletion(const QList<quint16> &ids, int count = -1, int length = -1)
{
    QByteArray body = QByteArray(1, 6) + kMac + QByteArray(1, char(count < 0 ? ids.size() : count));
    for (quint16 id : ids)
        body.append(char(id >> 8)).append(char(id & 0xff));
    return message('D', body, length);
}

const QByteArray kPlayer = record(1, {{"port", "11000"}, {"model", "Q500"}, {"name", "Kitchen"}});

// One line per message, so a table row states the whole parse.
QString describe(const KVRPPacket &packet)
{
    if (packet.status == KVRPPacket::Ignored)
        return QStringLiteral("ignored");
    if (packet.status == KVRPPacket::BadHeader)
        return QStringLiteral("bad header");
    QStringList parts;
    for (const KVRPMessage &m : packet.messages) {
        if (m.type == 'Q') {
            parts << QStringLiteral("Q");
        } else if (m.type == 'D') {
            QStringList ids;
            for (quint16 id : m.deletion.classIds)
                ids << QString::number(id);
            // One arg() call fills in all three texts, so a percent sign in one of them is not
            // taken for a place marker. A MAC that was not read leaves two blanks in a row here;
            // the announce text is trimmed instead.
            parts << QStringLiteral("D %1 %2 [%3]").arg(m.deletion.valid ? QStringLiteral("ok") : QStringLiteral("bad"), m.deletion.mac, ids.join(QLatin1Char(',')));
        } else if (m.type == 'A') {
            QString s = QStringLiteral("A %1 %2 %3").arg(m.announce.valid ? QStringLiteral("ok") : QStringLiteral("bad"), m.announce.mac, m.announce.ip);
            for (const KVRPRecord &r : m.announce.records) {
                QStringList pairs;
                for (const auto &p : r.pairs)
                    pairs << p.first + QLatin1Char('=') + p.second;
                s += QStringLiteral(" {%1:%2}").arg(r.deviceClass).arg(pairs.join(QLatin1Char(',')));
            }
            parts << s.trimmed();
        } else {
            // Shown as a number, so a type byte above 127 such as 200 must come out as 200 and not
            // as a negative value.
            parts << QStringLiteral("?%1").arg(int(m.type));
        }
    }
    return parts.join(QStringLiteral(" | "));
}

// Parses from a buffer of exactly the datagram's size, so a sanitizer build
// catches any read past the end.
KVRPPacket parseExact(const QByteArray &datagram)
{
    std::vector<char> exact(datagram.constBegin(), datagram.constEnd());
    // fromRawData() neither copies nor adds a terminating null, and `exact` is gone when this
    // returns. The packet handed back must therefore hold its own copies of the texts.
    return KVRPPacket::parse(QByteArray::fromRawData(exact.data(), int(exact.size())));
}

const QString kAnnounceHead = QStringLiteral("A ok 00:11:22:33:44:ab 192.168.1.10");

} // namespace

class tst_KVRPPacket : public QObject
{
    Q_OBJECT

private slots:
    void queryDatagram();
    void parse_data();
    void parse();
    void truncationAndCorruptionStayInBounds();
};

void tst_KVRPPacket::queryDatagram()
{
    QCOMPARE(KVRPPacket::queryDatagram(), QByteArray::fromHex("06 4b565250 01 05 51 01 ffff"));
    // What we send must read back as one query.
    QCOMPARE(describe(KVRPPacket::parse(KVRPPacket::queryDatagram())), QStringLiteral("Q"));
}

void tst_KVRPPacket::parse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");

    const QString head = kAnnounceHead;

    // Header.
    QTest::newRow("empty") << QByteArray() << "ignored";
    QTest::newRow("header only, 6 bytes") << kHeader << "ignored";
    // A datagram of fewer than seven bytes is reported as ignored, so the rows that expect a bad
    // header carry a seventh byte.
    QTest::newRow("7 bytes, wrong magic") << QByteArray::fromHex("064b565251 0100") << "bad header";
    QTest::newRow("header length 7") << QByteArray::fromHex("074b5652500100") << "bad header";
    QTest::newRow("version 2") << QByteArray::fromHex("064b5652500200") << "bad header";
    QTest::newRow("lower-case magic") << QByteArray::fromHex("066b7672700100") << "bad header";

    // The walk.
    QTest::newRow("message length 0") << kHeader + QByteArray(1, 0) << "";
    // A length under 2 cannot cover its own length and type bytes. The walk has to stop there:
    // advancing by 0 would never end.
    QTest::newRow("message length 1") << kHeader + QByteArray::fromHex("0151") << "";
    QTest::newRow("length beyond datagram") << kHeader + QByteArray::fromHex("0651 01ff") << "";
    // The query is taken from a whole query datagram with the six header bytes cut off. The second
    // announce is absent from the expected text, because an announce ends the walk.
    QTest::newRow("query, announce, announce")
            << kHeader + KVRPPacket::queryDatagram().mid(6) + announce({kPlayer}) + announce({record(3, {})})
            << QStringLiteral("Q | ") + head + QStringLiteral(" {1:port=11000,model=Q500,name=Kitchen}");
    QTest::newRow("nothing after an announce, not even a delete")
            << kHeader + announce({}) + deletion({1}) << head;
    QTest::newRow("unknown types continue the walk")
            << kHeader + message('Z', "ab") + message(char(200), QByteArray()) + message('Q', QByteArray::fromHex("01ffff"))
            << "?90 | ?200 | Q";
    QTest::newRow("good query then a truncated one")
            << kHeader + message('Q', QByteArray::fromHex("01ffff")) + QByteArray::fromHex("0951")
            << "Q";

    // Announce fixed part.
    QTest::newRow("announce L 14")
            << kHeader + message('A', QByteArray(1, 6) + kMac + QByteArray(1, 4) + kIp, 14) + QByteArray(1, 0)
            << "A bad";
    // A MAC length of 8 leaves both texts empty, while the address length of 16 below comes after
    // a good MAC, which stays in the result.
    QTest::newRow("announce MAC length 8")
            << kHeader + message('A', QByteArray(1, 8) + kMac + QByteArray(1, 4) + kIp + QByteArray(1, 0)) << "A bad";
    QTest::newRow("announce address length 16")
            << kHeader + message('A', QByteArray(1, 6) + kMac + QByteArray(1, 16) + kIp + QByteArray(1, 0))
            << "A bad 00:11:22:33:44:ab";
    QTest::newRow("announce with no records") << kHeader + announce({}) << head;
    QTest::newRow("announce L 15 claiming a record") << kHeader + announce({}, 1) << "A bad 00:11:22:33:44:ab 192.168.1.10";
    // The length byte still says 53 while 20 bytes are there, so the message is not reported at
    // all, not even as bad.
    QTest::newRow("announce longer than its datagram")
            << kHeader + announce({kPlayer}).left(20) << "";

    // Records.
    QTest::newRow("class 1 and class 3, different ports")
            << kHeader + announce({record(1, {{"port", "11000"}}), record(3, {{"port", "11001"}})})
            << head + QStringLiteral(" {1:port=11000} {3:port=11001}");
    QTest::newRow("other classes are walked")
            << kHeader + announce({record(2, {{"a", "b"}}), record(0xffff, {}), record(5, {{"name", "Door"}})})
            << head + QStringLiteral(" {2:a=b} {65535:} {5:name=Door}");
    QTest::newRow("key twice, both kept in order")
            << kHeader + announce({record(1, {{"name", "A"}, {"name", "B"}})}) << head + QStringLiteral(" {1:name=A,name=B}");
    QTest::newRow("empty key and value") << kHeader + announce({record(1, {{"", ""}})}) << head + QStringLiteral(" {1:=}");
    // The literal is split because a hex escape takes every hex digit after it: the c of "che"
    // would be read as part of the escape.
    QTest::newRow("UTF-8 text") << kHeader + announce({record(5, {{"name", "K\xc3\xbc"
                                                                           "che"}})})
                                << head + QStringLiteral(" {5:name=K\u00fcche}");
    QTest::newRow("bytes after the records are ignored")
            << kHeader + message('A', announce({record(1, {})}).mid(2) + "xyz") << head + QStringLiteral(" {1:}");
    // The second record is cut after its key, at 8 of 14 bytes. The whole record before it is
    // kept, but the announce as such is marked bad.
    QTest::newRow("second record overruns")
            << kHeader + announce({kPlayer, record(3, {{"port", "11001"}}).left(8)})
            << "A bad 00:11:22:33:44:ab 192.168.1.10 {1:port=11000,model=Q500,name=Kitchen}";
    QTest::newRow("record of class only")
            << kHeader + announce({QByteArray::fromHex("0001")}) << "A bad 00:11:22:33:44:ab 192.168.1.10";
    QTest::newRow("pair count without pairs")
            << kHeader + announce({QByteArray::fromHex("000102")}) << "A bad 00:11:22:33:44:ab 192.168.1.10";
    QTest::newRow("key runs past the end")
            << kHeader + announce({QByteArray::fromHex("00010109") + "port"}) << "A bad 00:11:22:33:44:ab 192.168.1.10";
    QTest::newRow("no value-length byte after the key")
            << kHeader + announce({QByteArray::fromHex("00010104") + "port"}) << "A bad 00:11:22:33:44:ab 192.168.1.10";
    // This row and the next differ by one in the value length: 6 claims a byte more than the
    // message has, 5 ends on its last byte.
    QTest::newRow("value runs one byte past the end")
            << kHeader + announce({QByteArray::fromHex("00010104") + "port" + QByteArray::fromHex("06") + "11000"})
            << "A bad 00:11:22:33:44:ab 192.168.1.10";
    QTest::newRow("value ends exactly at the end")
            << kHeader + announce({QByteArray::fromHex("00010104") + "port" + QByteArray::fromHex("05") + "11000"})
            << head + QStringLiteral(" {1:port=11000}");

    // Delete.
    QTest::newRow("delete K 2, L 13")
            << kHeader + deletion({1, 3}, 2, 13).left(13) << "D bad 00:11:22:33:44:ab [1]";
    // Two ids need 14 bytes. The row above stops at 13, which leaves half of the second id, so
    // only id 1 is listed and the delete is bad.
    QTest::newRow("delete K 2, L 14") << kHeader + deletion({1, 3}) << "D ok 00:11:22:33:44:ab [1,3]";
    QTest::newRow("delete K 0") << kHeader + deletion({}) << "D ok 00:11:22:33:44:ab []";
    QTest::newRow("delete L 9") << kHeader + deletion({}).left(9).replace(0, 1, QByteArray(1, 9)) << "D bad  []";
    QTest::newRow("delete MAC length 5")
            << kHeader + message('D', QByteArray(1, 5) + kMac + QByteArray(1, 0)) << "D bad  []";
    QTest::newRow("delete then announce")
            << kHeader + deletion({5}) + announce({record(5, {})})
            << QStringLiteral("D ok 00:11:22:33:44:ab [5] | ") + head + QStringLiteral(" {5:}");
}

void tst_KVRPPacket::parse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseExact(datagram)), expected);
}

void tst_KVRPPacket::truncationAndCorruptionStayInBounds()
{
    const QByteArray full = kHeader + deletion({1, 3})
            + announce({kPlayer, record(5, {{"port", "11000"}, {"name", "Front Door"}})});
    QCOMPARE(describe(parseExact(full)), QStringLiteral("D ok 00:11:22:33:44:ab [1,3] | ") + kAnnounceHead + QStringLiteral(" {1:port=11000,model=Q500,name=Kitchen} {5:port=11000,name=Front Door}"));

    // Every prefix: a message cut short is never looked at.
    const int deleteEnd = kHeader.size() + deletion({1, 3}).size();
    for (int n = 0; n < full.size(); ++n) {
        const KVRPPacket p = parseExact(full.left(n));
        // The datagram is 103 bytes. Below 7 it is ignored; from 7 to 19 no message is whole; from
        // 20, the end of the delete, to 102 just the delete counts, as the announce lacks at least
        // its last byte.
        const int expected = n < 7 ? -1 : n < deleteEnd ? 0
                                                        : 1;
        QCOMPARE(p.status == KVRPPacket::Ignored ? -1 : p.messages.size(), expected);
    }
    // Every byte set to every value: nothing crashes (a sanitizer build also
    // proves no read past the end), the walk never meets more messages than
    // the datagram can hold, and an announce is always the last one met.
    for (int i = 0; i < full.size(); ++i) {
        for (int v = 0; v < 256; ++v) {
            QByteArray mutated = full;
            mutated[i] = char(v);
            const KVRPPacket p = parseExact(mutated);
            // Each message takes at least its length and type byte. With 97 bytes after the header
            // that allows 48 messages at most.
            QVERIFY(p.messages.size() <= (mutated.size() - kHeader.size()) / 2);
            for (int m = 0; m + 1 < p.messages.size(); ++m)
                QVERIFY(p.messages.at(m).type != 'A');
        }
    }
}

QTEST_MAIN(tst_KVRPPacket)
#include "tst_kvrppacket.moc"

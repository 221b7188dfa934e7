/*
 * Hears discovery queries on the loopback broadcast address, logs them and answers with the
 * datagrams a callback supplies. After bind(), readPending runs as datagrams arrive and passes the
 * answers to sendDatagrams, which queues them; sendNextBatch writes the queue in portions paced by
 * a timer. Receiving and sending use separate sockets. The static builders make a message first
 * and then put the header before it; a message too long for its length byte comes out empty.
 */
#include "KvrpAnnouncer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QDebug>

namespace {

// An address with no IPv4 form, such as ::1, clears ok and is refused.
bool isLoopbackTarget(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127;
}

void appendBigEndian16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xff));
}

} // namespace

KvrpAnnouncer::KvrpAnnouncer(QObject *parent)
    : QObject(parent), my_pReceiver(new QUdpSocket(this)), my_pSender(new QUdpSocket(this)), my_pBatchTimer(new QTimer(this)), my_aTarget(QStringLiteral("127.255.255.255"))
{
    my_pBatchTimer->setInterval(1);
    connect(my_pBatchTimer, &QTimer::timeout, this, &KvrpAnnouncer::sendNextBatch);
    connect(my_pReceiver, &QUdpSocket::readyRead, this, &KvrpAnnouncer::readPending);
}

KvrpAnnouncer::~KvrpAnnouncer()
{
}

bool KvrpAnnouncer::bind()
{
    if (isBound())
        return true;
    // Bound to the loopback broadcast address: it hears every query the
    // program broadcasts there, and nothing from other interfaces.
    const QAbstractSocket::BindMode mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    if (!my_pReceiver->bind(QHostAddress(QStringLiteral("127.255.255.255")), Port, mode)) {
        my_sError = QStringLiteral("cannot bind UDP 127.255.255.255:%1: %2")
                            .arg(Port)
                            .arg(my_pReceiver->errorString());
        return false;
    }
    if (!my_pSender->bind(QHostAddress(QHostAddress::LocalHost), 0)) {
        my_sError = QStringLiteral("cannot bind the sending socket: ") + my_pSender->errorString();
        // Closing the receiver undoes the half-finished bind, so a later call can start again.
        my_pReceiver->close();
        return false;
    }
    my_sError.clear();
    return true;
}

bool KvrpAnnouncer::isBound() const
{
    return my_pReceiver->state() == QAbstractSocket::BoundState
            && my_pSender->state() == QAbstractSocket::BoundState;
}

QString KvrpAnnouncer::errorString() const
{
    return my_sError;
}

bool KvrpAnnouncer::setTarget(const QHostAddress &address, quint16 port)
{
    if (!isLoopbackTarget(address))
        return false;
    my_aTarget = address;
    my_nTargetPort = port;
    return true;
}

QHostAddress KvrpAnnouncer::targetAddress() const
{
    return my_aTarget;
}
quint16 KvrpAnnouncer::targetPort() const
{
    return my_nTargetPort;
}

bool KvrpAnnouncer::sendDatagram(const QByteArray &datagram)
{
    if (!isLoopbackTarget(my_aTarget))
        return false;
    // Sending also works without bind(): the socket is then bound here to localhost, on a port the
    // system picks.
    if (my_pSender->state() != QAbstractSocket::BoundState
        && !my_pSender->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return false;
    return my_pSender->writeDatagram(datagram, my_aTarget, my_nTargetPort) == datagram.size();
}

void KvrpAnnouncer::sendDatagrams(const QList<QByteArray> &datagrams)
{
    // New datagrams queue behind those still waiting, which keeps their order.
    my_aOutgoing.append(datagrams);
    sendNextBatch();
}

void KvrpAnnouncer::sendNextBatch()
{
    // With a batch size of 32, 100 queued datagrams go out as 32 at once, then 32, 32 and 4 on
    // timer ticks. The tick that empties the queue stops the timer.
    for (int i = 0; i < my_nBatchSize && !my_aOutgoing.isEmpty(); ++i)
        sendDatagram(my_aOutgoing.takeFirst());
    if (my_aOutgoing.isEmpty())
        my_pBatchTimer->stop();
    else if (!my_pBatchTimer->isActive())
        my_pBatchTimer->start();
}

void KvrpAnnouncer::setResponder(std::function<QList<QByteArray>()> responder)
{
    my_fResponder = std::move(responder);
}

void KvrpAnnouncer::setAnswersQueries(bool answers)
{
    my_bAnswer = answers;
}
bool KvrpAnnouncer::answersQueries() const
{
    return my_bAnswer;
}
void KvrpAnnouncer::setBatchSize(int datagramsPerTurn)
{
    // With less than 1, sendNextBatch would write nothing and the queue would never empty.
    my_nBatchSize = qMax(1, datagramsPerTurn);
}
QList<KvrpQuery> KvrpAnnouncer::queries() const
{
    return my_aQueries;
}
int KvrpAnnouncer::queryCount() const
{
    return my_aQueries.size();
}
void KvrpAnnouncer::clearQueries()
{
    my_aQueries.clear();
}

bool KvrpAnnouncer::waitForQueries(int n, int timeoutMs)
{
    // Checked first, because queries already logged raise no further signal.
    if (my_aQueries.size() >= n)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with it and the captured locals are
    // not used after they are gone.
    connect(this, &KvrpAnnouncer::queryReceived, &loop, [&]() {
        if (my_aQueries.size() >= n)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    // Counted again, since the loop ends on a time-out as well as on success.
    return my_aQueries.size() >= n;
}

void KvrpAnnouncer::readPending()
{
    // Reads until nothing is pending, because readyRead is not emitted again while a datagram is
    // left unread.
    while (my_pReceiver->hasPendingDatagrams()) {
        const QNetworkDatagram d = my_pReceiver->receiveDatagram();
        const QByteArray data = d.data();
        emit datagramReceived(data, d.senderAddress());
        // Announces sent to the broadcast address come back to this socket too; they hold no 'Q'
        // message, so they are neither logged nor answered.
        if (!holdsQuery(data))
            continue;
        KvrpQuery q;
        QElapsedTimer clock;
        clock.start();
        q.monotonicMs = clock.msecsSinceReference();
        q.time = QDateTime::currentDateTime();
        q.sender = d.senderAddress();
        q.senderPort = quint16(d.senderPort());
        q.datagram = data;
        my_aQueries.append(q);
        // Emitted after the query is stored, so waitForQueries already counts it.
        emit queryReceived(q);
        if (my_bAnswer && my_fResponder)
            sendDatagrams(my_fResponder());
    }
}

// --- Packets

QByteArray KvrpAnnouncer::header()
{
    return QByteArray("\x06KVRP\x01", 6);
}

QByteArray KvrpAnnouncer::queryMessage(quint16 deviceClass)
{
    QByteArray m;
    // The length byte counts itself: length, 'Q', count and a two-byte class make 5.
    m.append(char(5));
    m.append('Q');
    m.append(char(1));
    appendBigEndian16(m, deviceClass);
    return m;
}

QByteArray KvrpAnnouncer::queryDatagram()
{
    return header() + queryMessage();
}

QByteArray KvrpAnnouncer::announceMessage(const QByteArray &mac, const QHostAddress &address,
                                          const QList<KvrpRecord> &records)
{
    QByteArray m;
    m.append(char(0)); // length, filled in below
    m.append('A');
    m.append(char(mac.size()));
    m.append(mac);
    const quint32 v4 = address.toIPv4Address();
    m.append(char(4));
    m.append(char(v4 >> 24));
    m.append(char((v4 >> 16) & 0xff));
    m.append(char((v4 >> 8) & 0xff));
    m.append(char(v4 & 0xff));
    // Counts and text lengths take one byte each, so a larger number would be cut to its low eight
    // bits.
    if (records.size() > 255)
        return QByteArray();
    m.append(char(records.size()));
    for (const KvrpRecord &r : records) {
        appendBigEndian16(m, r.deviceClass);
        if (r.pairs.size() > 255)
            return QByteArray();
        m.append(char(r.pairs.size()));
        for (const auto &p : r.pairs) {
            if (p.first.size() > 255 || p.second.size() > 255)
                return QByteArray();
            m.append(char(p.first.size()));
            m.append(p.first);
            m.append(char(p.second.size()));
            m.append(p.second);
        }
    }
    if (m.size() > 255)
        return QByteArray();
    // The length covers the whole message, this byte included. A six-byte MAC and one record
    // without pairs give 18.
    m[0] = char(m.size());
    return m;
}

QByteArray KvrpAnnouncer::announceDatagram(const QByteArray &mac, const QHostAddress &address,
                                           const QList<KvrpRecord> &records)
{
    const QByteArray m = announceMessage(mac, address, records);
    return m.isEmpty() ? QByteArray() : header() + m;
}

QByteArray KvrpAnnouncer::deleteMessage(const QByteArray &mac, const QList<quint16> &classes)
{
    QByteArray m;
    m.append(char(0));
    m.append('D');
    m.append(char(mac.size()));
    m.append(mac);
    m.append(char(classes.size()));
    for (quint16 c : classes)
        appendBigEndian16(m, c);
    // With a six-byte MAC the fixed part is 10 bytes, so up to 122 classes fit (254 bytes).
    if (m.size() > 255)
        return QByteArray();
    m[0] = char(m.size());
    return m;
}

QByteArray KvrpAnnouncer::deleteDatagram(const QByteArray &mac, const QList<quint16> &classes)
{
    const QByteArray m = deleteMessage(mac, classes);
    return m.isEmpty() ? QByteArray() : header() + m;
}

QByteArray KvrpAnnouncer::macFromText(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char('_'), QLatin1Char(':'));
    t.replace(QLatin1Char('-'), QLatin1Char(':'));
    const QStringList parts = t.split(QLatin1Char(':'));
    if (parts.size() != 6)
        return QByteArray();
    QByteArray out;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok, 16);
        // One digit is enough for a part: 0:1:2:3:4:5 gives the bytes 0 to 5.
        if (!ok || p.isEmpty() || p.size() > 2 || v > 255)
            return QByteArray();
        out.append(char(v));
    }
    return out;
}

QString KvrpAnnouncer::macToText(const QByteArray &mac)
{
    QStringList parts;
    // Goes through uchar because char may be signed, and a byte such as 0xff would then print as
    // ffffffff.
    for (char c : mac)
        parts.append(QString::asprintf("%02x", uint(uchar(c))));
    return parts.join(QLatin1Char(':'));
}

bool KvrpAnnouncer::holdsQuery(const QByteArray &datagram)
{
    if (datagram.size() < 7 || !datagram.startsWith(header()))
        return false;
    int pos = 6;
    while (pos < datagram.size()) {
        const int length = uchar(datagram.at(pos));
        // A length of 0 would keep the loop in place, and 1 leaves no room for the type byte. A
        // message running past the end makes the datagram malformed.
        if (length < 2 || pos + length > datagram.size())
            return false;
        if (datagram.at(pos + 1) == 'Q')
            return true;
        // Other message types are skipped by their length, so a query is found behind them. What
        // follows the first query is not checked.
        pos += length;
    }
    return false;
}

#ifndef KVRPANNOUNCER_H
#define KVRPANNOUNCER_H

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTimer;
class QUdpSocket;

// One device record of an announce: class and key/value pairs.
struct KvrpRecord
{
    quint16 deviceClass = 1;
    QList<QPair<QByteArray, QByteArray>> pairs;
};

// A query datagram that reached the simulator.
struct KvrpQuery
{
    qint64 monotonicMs = 0; // QElapsedTimer clock, like LoggedRequest
    QDateTime time;
    QHostAddress sender;
    quint16 senderPort = 0;
    QByteArray datagram;
};

// The device side of KVRP discovery. Binds UDP 11430 (shared, so several
// simulators and the program itself can bind it too), logs every query with
// its time, answers each with the datagrams the responder gives (one announce
// per device), and sends announces, deletes or raw datagrams on request.
// Datagrams go to 127.255.255.255:11430 by default: a broadcast reaches every
// socket sharing the port, where a unicast would reach only the last bound.
// The packet builders are static so tests can make malformed variants.
class KvrpAnnouncer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 11430;

    explicit KvrpAnnouncer(QObject *parent = nullptr);
    ~KvrpAnnouncer() override;

    bool bind();
    bool isBound() const;
    QString errorString() const;

    // Where datagrams go; only 127.0.0.0/8 is accepted.
    bool setTarget(const QHostAddress &address, quint16 port = Port);
    QHostAddress targetAddress() const;
    quint16 targetPort() const;

    bool sendDatagram(const QByteArray &datagram);
    // Sent a few per event-loop turn so that hundreds of announces do not
    // overflow the receiver's socket buffer.
    void sendDatagrams(const QList<QByteArray> &datagrams);

    // What to send for each query (the farm installs one).
    void setResponder(std::function<QList<QByteArray>()> responder);
    void setAnswersQueries(bool answers);
    bool answersQueries() const;
    // Datagrams written per event-loop turn (default 32).
    void setBatchSize(int datagramsPerTurn);

    QList<KvrpQuery> queries() const;
    int queryCount() const;
    void clearQueries();
    // Waits until at least n queries have been logged since the last clear.
    bool waitForQueries(int n, int timeoutMs = 5000);

    // Packet builders (big-endian, layout of the discovery protocol).
    static QByteArray header(); // 6 "KVRP" 1
    static QByteArray queryMessage(quint16 deviceClass = 0xFFFF);
    static QByteArray queryDatagram();
    // Empty when the message would not fit its one-byte length.
    static QByteArray announceMessage(const QByteArray &mac, const QHostAddress &address,
                                      const QList<KvrpRecord> &records);
    static QByteArray announceDatagram(const QByteArray &mac, const QHostAddress &address,
                                       const QList<KvrpRecord> &records);
    static QByteArray deleteMessage(const QByteArray &mac, const QList<quint16> &classes);
    static QByteArray deleteDatagram(const QByteArray &mac, const QList<quint16> &classes);
    // "00:11:22:33:44:55" (or with "_" or "-") to six bytes; empty when malformed.
    static QByteArray macFromText(const QString &text);
    static QString macToText(const QByteArray &mac);
    // True when the datagram has a valid header and holds a 'Q' message.
    static bool holdsQuery(const QByteArray &datagram);

signals:
    void queryReceived(const KvrpQuery &query);
    void datagramReceived(const QByteArray &datagram, const QHostAddress &sender);

private:
    void readPending();
    void sendNextBatch();

    QUdpSocket *my_pReceiver;
    QUdpSocket *my_pSender;
    QTimer *my_pBatchTimer;
    QList<QByteArray> my_aOutgoing;
    int my_nBatchSize = 32;
    QHostAddress my_aTarget;
    quint16 my_nTargetPort = Port;
    std::function<QList<QByteArray>()> my_fResponder;
    bool my_bAnswer = true;
    QList<KvrpQuery> my_aQueries;
    QString my_sError;
};

#endif // KVRPANNOUNCER_H

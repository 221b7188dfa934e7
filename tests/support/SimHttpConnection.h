#ifndef SIMHTTPCONNECTION_H
#define SIMHTTPCONNECTION_H

#include "RequestLog.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpSocket>

// An answer on the wire.
struct SimHttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/xml; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool closeAfter = false; // close the connection after this answer
    bool noAnswer = false; // close instead of answering
    bool reset = false; // with noAnswer: abort with a reset
    int trickleMs = 0; // > 0: the answer goes out one byte per trickleMs

    static QByteArray reasonPhrase(int status);
};

// Result of reading one request head from a buffer.
struct SimHttpHead
{
    enum State { Incomplete,
                 Complete,
                 Bad };
    State state = Incomplete;
    int headLength = 0; // bytes up to and including the blank line
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 contentLength = 0;
    bool chunked = false;
    bool keepAlive = true;

    // Parses the head at the start of buffer; no network needed.
    static SimHttpHead parse(const QByteArray &buffer, int maxHeadBytes = 65536);
};

// One accepted connection of a simulated device: reads requests (keep-alive,
// pipelined, Content-Length or chunked bodies) and writes the answers strictly
// in request order, whatever order the device produces them in.
class SimHttpConnection : public QObject
{
    Q_OBJECT

public:
    SimHttpConnection(QTcpSocket *socket, const QHostAddress &deviceAddress, quint16 devicePort,
                      QObject *parent);
    ~SimHttpConnection() override;

    // Answers the request with this id; ignored when it was answered or the
    // connection is gone.
    void respond(quint64 requestId, const SimHttpResponse &response);
    // Closes at once without answering what is pending.
    void closeNow();
    // Aborts the socket (the client sees a reset).
    void resetNow();

    bool isOpen() const;
    int pendingCount() const;
    quint16 peerPort() const;

signals:
    void requestReceived(SimHttpConnection *connection, quint64 requestId,
                         const LoggedRequest &request);
    void closed(SimHttpConnection *connection);

private:
    void readSome();
    bool takeOneRequest();
    void flush();
    void finish();

    struct Slot
    {
        quint64 nId = 0;
        bool bReady = false;
        QByteArray aWire;
        bool bClose = false; // close after writing aWire
        bool bNoAnswer = false; // close (or reset) instead of writing
        bool bReset = false;
        int nTrickleMs = 0;
    };

    QPointer<QTcpSocket> my_pSocket;
    QHostAddress my_aDeviceAddress;
    quint16 my_nDevicePort = 0;
    quint16 my_nPeerPort = 0;
    QByteArray my_aBuffer;
    QList<Slot> my_aSlots;
    quint64 my_nNextId = 1;
    bool my_bClosing = false; // the client asked to close, or a bad request
    bool my_bFinished = false;
    bool my_bTrickling = false; // waiting to write the next byte of a slow answer
};

#endif // SIMHTTPCONNECTION_H

/*
 * Plays a keypad on a QTcpServer: newConnection admits one client, turns the current mode into a
 * list of pieces in my_aPending, and sendNext writes them one by one with pauses. connectionGone
 * does the clean-up for a connection, whether the client left, finishConnection hung up or stop()
 * aborted it. my_bClosing, set before the keypad's own closes, tells it whose close to count. Mode
 * and answer are read when a connection arrives, so set them before the client connects.
 * stallConnections works apart from this, with raw sockets in place of the server.
 */
#include "SimulatedIPortKeypad.h"

#include "SimulatedDevice.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SimulatedIPortKeypad::SimulatedIPortKeypad(const QHostAddress &address, const QString &model,
                                           const QString &mac, quint16 port, QObject *parent)
    : QObject(parent), my_aAddress(address), my_nPort(port),
      my_sModel(model.isEmpty() ? QStringLiteral("iPort SM Keypad") : model), my_sMac(mac)
{
    // A null MAC gets one derived from the address; setMac(QString()) drops it.
    if (my_sMac.isNull()) {
        const quint32 v4 = address.toIPv4Address();
        my_sMac = QStringLiteral("00:5e:09:%1:%2:%3")
                          .arg((v4 >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                          .arg((v4 >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                          .arg(v4 & 0xff, 2, 16, QLatin1Char('0'));
    }
    my_sDeviceId = QStringLiteral("IPK-") + QString::number(address.toIPv4Address() & 0xff);
    setKeyCount(6);
}

SimulatedIPortKeypad::~SimulatedIPortKeypad()
{
    stop();
}

// Returns true at once when already listening. The server object outlives stop(), so a later
// start() listens again without a second connect, which would run newConnection twice per client.
// my_sError keeps the last failure; success does not clear it.
bool SimulatedIPortKeypad::start()
{
    if (!SimulatedDevice::isLoopback(my_aAddress)) {
        my_sError = QStringLiteral("%1 is not a 127.0.0.0/8 address").arg(my_aAddress.toString());
        return false;
    }
    if (!my_pServer) {
        my_pServer = new QTcpServer(this);
        connect(my_pServer, &QTcpServer::newConnection, this, &SimulatedIPortKeypad::newConnection);
    }
    if (my_pServer->isListening())
        return true;
    if (!my_pServer->listen(my_aAddress, my_nPort)) {
        my_sError = QStringLiteral("iPort keypad %1:%2: %3")
                            .arg(my_aAddress.toString())
                            .arg(my_nPort)
                            .arg(my_pServer->errorString());
        return false;
    }
    return true;
}

void SimulatedIPortKeypad::stop()
{
    if (my_pServer)
        my_pServer->close();
    if (QTcpSocket *pSocket = my_pConnection) {
        // Set before abort(), which emits disconnected and so runs connectionGone before it
        // returns; otherwise this close would count as the program's. If no signal came,
        // connectionGone is called directly.
        my_bClosing = true;
        pSocket->abort();
        if (my_pConnection)
            connectionGone();
    }
    if (my_nFillerFd >= 0)
        ::close(my_nFillerFd);
    if (my_nStalledFd >= 0)
        ::close(my_nStalledFd);
    // With -1 a second stop(), such as the destructor's, does not close a descriptor number the
    // process has since reused.
    my_nFillerFd = my_nStalledFd = -1;
}

bool SimulatedIPortKeypad::isListening() const
{
    return my_pServer && my_pServer->isListening();
}

QString SimulatedIPortKeypad::errorString() const
{
    return my_sError;
}

QHostAddress SimulatedIPortKeypad::address() const
{
    return my_aAddress;
}

quint16 SimulatedIPortKeypad::port() const
{
    return my_nPort;
}

QString SimulatedIPortKeypad::ip() const
{
    return my_aAddress.toString();
}

QString SimulatedIPortKeypad::model() const
{
    return my_sModel;
}

void SimulatedIPortKeypad::setModel(const QString &model)
{
    my_sModel = model;
}

QString SimulatedIPortKeypad::mac() const
{
    return my_sMac;
}

void SimulatedIPortKeypad::setMac(const QString &mac)
{
    my_sMac = mac;
}

void SimulatedIPortKeypad::setVersion(const QString &version)
{
    my_sVersion = version;
}

void SimulatedIPortKeypad::setUptime(const QString &uptime)
{
    my_sUptime = uptime;
}

void SimulatedIPortKeypad::setDeviceId(const QString &deviceId)
{
    my_sDeviceId = deviceId;
}

QList<QPair<QString, QString>> SimulatedIPortKeypad::keys() const
{
    return my_aKeys;
}

void SimulatedIPortKeypad::setKeys(const QList<QPair<QString, QString>> &keys)
{
    my_aKeys = keys;
}

void SimulatedIPortKeypad::setKeyCount(int n)
{
    // Replaces the list, with each key "off". An n of 0 or less leaves no keys, and the answer
    // then has an empty array.
    my_aKeys.clear();
    for (int i = 1; i <= n; ++i)
        my_aKeys.append(qMakePair(QStringLiteral("Key %1").arg(i), QStringLiteral("off")));
}

QByteArray SimulatedIPortKeypad::defaultAnswer() const
{
    // QJsonObject sorts its members by name, so the order of the inserts does not show in the
    // bytes; only the keys array keeps its order.
    QJsonObject aObject;
    aObject.insert(QStringLiteral("deviceid"), my_sDeviceId);
    aObject.insert(QStringLiteral("model"), my_sModel);
    if (!my_sMac.isEmpty())
        aObject.insert(QStringLiteral("macaddr"), my_sMac);
    aObject.insert(QStringLiteral("version"), my_sVersion);
    aObject.insert(QStringLiteral("uptime"), my_sUptime);
    QJsonArray aKeys;
    for (const auto &key : my_aKeys) {
        QJsonObject aKey;
        aKey.insert(QStringLiteral("label"), key.first);
        aKey.insert(QStringLiteral("state"), key.second);
        aKeys.append(aKey);
    }
    aObject.insert(QStringLiteral("keys"), aKeys);
    return QJsonDocument(aObject).toJson(QJsonDocument::Compact);
}

void SimulatedIPortKeypad::setAnswer(const QByteArray &answer)
{
    my_aAnswer = answer;
}

QByteArray SimulatedIPortKeypad::answer() const
{
    return my_aAnswer.isEmpty() ? defaultAnswer() : my_aAnswer;
}

void SimulatedIPortKeypad::setMode(Mode mode)
{
    my_eMode = mode;
}

void SimulatedIPortKeypad::setSplit(int pieces, int pauseMs)
{
    // At least one piece, because newConnection divides by this number.
    my_nPieces = qMax(1, pieces);
    my_nPauseMs = qMax(0, pauseMs);
}

void SimulatedIPortKeypad::setCloseAfterAnswer(bool close)
{
    my_bCloseAfterAnswer = close;
}

bool SimulatedIPortKeypad::stallConnections()
{
    // Frees the port for the raw listener. SO_REUSEADDR lets bind succeed while earlier
    // connections on it linger in TIME_WAIT.
    if (my_pServer)
        my_pServer->close();
    sockaddr_in aAddr {};
    aAddr.sin_family = AF_INET;
    aAddr.sin_port = htons(my_nPort);
    aAddr.sin_addr.s_addr = htonl(my_aAddress.toIPv4Address());
    my_nStalledFd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int nOn = 1;
    ::setsockopt(my_nStalledFd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    if (::bind(my_nStalledFd, reinterpret_cast<sockaddr *>(&aAddr), sizeof aAddr) != 0
        || ::listen(my_nStalledFd, 0) != 0)
        return false;
    // One connection fills a queue of length zero; later SYNs are dropped.
    my_nFillerFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes this handshake without an accept, so the blocking connect to our own
    // listener returns. Both descriptors stay open until stop(), since closing either would end
    // the stall.
    return ::connect(my_nFillerFd, reinterpret_cast<sockaddr *>(&aAddr), sizeof aAddr) == 0;
}

int SimulatedIPortKeypad::acceptedCount() const
{
    return my_nAccepted;
}

QByteArray SimulatedIPortKeypad::received() const
{
    return my_aReceived;
}

int SimulatedIPortKeypad::closedByProgramCount() const
{
    return my_nClosedByProgram;
}

bool SimulatedIPortKeypad::isConnected() const
{
    return my_pConnection && my_pConnection->state() == QAbstractSocket::ConnectedState;
}

bool SimulatedIPortKeypad::waitForClosedByProgram(int n, int timeoutMs)
{
    // Compares the total since construction, not since this call: after one earlier close, n = 1
    // returns at once and the next close needs n = 2. Events are processed while waiting.
    return QTest::qWaitFor([this, n]() { return my_nClosedByProgram >= n; }, timeoutMs);
}

void SimulatedIPortKeypad::newConnection()
{
    QTcpSocket *pSocket = my_pServer->nextPendingConnection();
    if (!pSocket)
        return;
    if (my_pConnection) {
        // The program may have closed the old connection just before it
        // opened this one, with the close not yet seen here.
        char cByte = 0;
        // A result of 0 means the peer has closed. MSG_PEEK leaves a waiting byte for readAll, and
        // MSG_DONTWAIT gives -1 instead of blocking the event loop when the connection is open but
        // quiet.
        if (::recv(int(my_pConnection->socketDescriptor()), &cByte, 1, MSG_PEEK | MSG_DONTWAIT) == 0)
            connectionGone();
    }
    if (my_pConnection) {
        // Busy: a real keypad serves one connection at a time.
        pSocket->abort();
        pSocket->deleteLater();
        return;
    }
    ++my_nAccepted;
    my_pConnection = pSocket;
    my_bClosing = false;
    connect(pSocket, &QTcpSocket::readyRead, this, [this, pSocket]() { my_aReceived += pSocket->readAll(); });
    connect(pSocket, &QTcpSocket::disconnected, this, &SimulatedIPortKeypad::connectionGone);
    // Emitted before the answer and mode are read, so a directly connected slot can still choose
    // them for this connection.
    emit accepted();

    my_aPending.clear();
    const QByteArray aAnswer = answer();
    switch (my_eMode) {
    case Answer:
        my_aPending.append(aAnswer);
        break;
    case Split: {
        // Rounded up so that no rest is left over: 100 bytes in 3 pieces gives 34, 34 and 32.
        // Short answers may need fewer pieces: 5 bytes in 4 gives 2, 2 and 1. answer() falls back
        // to the default, so the size is not 0 and the loop advances.
        const int nPiece = (aAnswer.size() + my_nPieces - 1) / my_nPieces;
        for (int i = 0; i < aAnswer.size(); i += nPiece)
            my_aPending.append(aAnswer.mid(i, nPiece));
        break;
    }
    case Garbage:
        my_aPending.append(QByteArrayLiteral("\x01\x02 not json at all \xff\xfe"));
        break;
    case Silent:
        return;
    case CloseAtOnce:
        finishConnection();
        return;
    }
    sendNext();
}

void SimulatedIPortKeypad::sendNext()
{
    // The client may have left during the pause before this call.
    if (!my_pConnection)
        return;
    if (my_aPending.isEmpty()) {
        if (my_bCloseAfterAnswer)
            finishConnection();
        return;
    }
    my_pConnection->write(my_aPending.takeFirst());
    my_pConnection->flush();
    if (!my_aPending.isEmpty())
        QTimer::singleShot(my_nPauseMs, this, &SimulatedIPortKeypad::sendNext);
    else if (my_bCloseAfterAnswer)
        finishConnection();
}

void SimulatedIPortKeypad::finishConnection()
{
    if (!my_pConnection)
        return;
    my_bClosing = true;
    my_pConnection->disconnectFromHost();
}

void SimulatedIPortKeypad::connectionGone()
{
    QTcpSocket *pSocket = my_pConnection;
    if (!pSocket)
        return;
    // Saves bytes that arrived just before the close. After abort() the socket is no longer open
    // and a read would only print a warning.
    if (pSocket->isOpen())
        my_aReceived += pSocket->readAll();
    // Called early by newConnection, the socket's own signals must not reach
    // the next connection.
    pSocket->disconnect(this);
    if (!my_bClosing) {
        ++my_nClosedByProgram;
        emit closedByProgram();
    }
    // Cleared here rather than when the socket is deleted later, so that newConnection can admit
    // the next client straight away.
    my_pConnection = nullptr;
    pSocket->deleteLater();
    my_bClosing = false;
}

/*
 * Imitates a Lutron controller with two services: the database document over HTTP, through
 * SimulatedDevice, and a Telnet login with a prompt. Each Telnet socket has a Session that
 * collects bytes into lines, and handleLine takes it from user name to password to logged in.
 * Replies go through send and sendPieces into a queue per socket, from which writeNextPiece writes
 * one piece at a time. closeSession removes a session and its queue, whichever side hung up. The
 * setters script faults and odd dialogues, and are read as the dialogue goes along.
 */
#include "SimulatedLutronController.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QDebug>

namespace {

// Two keypads in two areas, one with an engraved button: enough for a
// person to bind something in the demo.
const char kDemoDatabase[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Project>\n"
                             " <ProjectName ProjectName=\"Demo House\" UUID=\"1\"/>\n"
                             " <GUID>0d3e6f7a9b2c4d5e8f1a2b3c4d5e6f70</GUID>\n"
                             " <AppVer>12.7.0</AppVer>\n"
                             " <XMLVer>1</XMLVer>\n"
                             " <Areas>\n"
                             "  <Area Name=\"Demo House\" UUID=\"2\">\n"
                             "   <Areas>\n"
                             "    <Area Name=\"Kitchen\" UUID=\"10\">\n"
                             "     <DeviceGroups>\n"
                             "      <DeviceGroup Name=\"Island\">\n"
                             "       <Devices>\n"
                             "        <Device Name=\"Entry\" UUID=\"11\" IntegrationID=\"5\" DeviceType=\"SEETOUCH_KEYPAD\">\n"
                             "         <Components>\n"
                             "          <Component ComponentNumber=\"1\" ComponentType=\"BUTTON\">\n"
                             "           <Button Name=\"Button 1\" UUID=\"12\" Engraving=\"Dinner\"/>\n"
                             "          </Component>\n"
                             "          <Component ComponentNumber=\"2\" ComponentType=\"BUTTON\">\n"
                             "           <Button Name=\"Button 2\" UUID=\"13\" Engraving=\"Party\"/>\n"
                             "          </Component>\n"
                             "          <Component ComponentNumber=\"81\" ComponentType=\"LED\"><LED UUID=\"14\"/></Component>\n"
                             "         </Components>\n"
                             "        </Device>\n"
                             "       </Devices>\n"
                             "      </DeviceGroup>\n"
                             "     </DeviceGroups>\n"
                             "    </Area>\n"
                             "    <Area Name=\"Den\" UUID=\"20\">\n"
                             "     <DeviceGroups>\n"
                             "      <Device Name=\"Pico\" UUID=\"21\" IntegrationID=\"12\" DeviceType=\"PICO_KEYPAD\">\n"
                             "       <Components>\n"
                             "        <Component ComponentNumber=\"2\" ComponentType=\"BUTTON\"><Button Name=\"Button 1\" UUID=\"22\"/></Component>\n"
                             "        <Component ComponentNumber=\"4\" ComponentType=\"BUTTON\"><Button Name=\"Button 3\" UUID=\"23\"/></Component>\n"
                             "       </Components>\n"
                             "      </Device>\n"
                             "     </DeviceGroups>\n"
                             "    </Area>\n"
                             "   </Areas>\n"
                             "  </Area>\n"
                             " </Areas>\n"
                             "</Project>\n";

// Between two pieces of the Telnet answers: the reader sees two chunks.
constexpr int kSplitDelayMs = 50;

} // namespace

// A port of 0 stands for the usual one: 80 for HTTP, 23 for Telnet.
SimulatedLutronController::SimulatedLutronController(const QHostAddress &address, const QString &name,
                                                     quint16 httpPort, quint16 telnetPort, QObject *parent)
    : SimulatedDevice(LutronController, address, name, QString(), httpPort ? httpPort : 80, parent),
      my_nTelnetPort(telnetPort ? telnetPort : 23)
{
    setModel(QStringLiteral("MAIN_REPEATER"));
    // Lutron controllers take no part in KVRP.
    setAnswersQueries(false);
}

SimulatedLutronController::~SimulatedLutronController()
{
    stop();
}

// Either both services run or neither does: when the Telnet port cannot be bound, the HTTP side is
// stopped again.
bool SimulatedLutronController::start()
{
    if (!SimulatedDevice::start())
        return false;
    if (!listenTelnet()) {
        SimulatedDevice::stop();
        return false;
    }
    return true;
}

void SimulatedLutronController::stop()
{
    delete my_pTelnetServer;
    my_pTelnetServer = nullptr;
    // A copy, because abort() can emit disconnected, and closeSession then removes the entry from
    // my_aSessions in the middle of the loop.
    const QList<Session> sessions = my_aSessions;
    for (const Session &s : sessions) {
        if (s.pSocket) {
            s.pSocket->abort();
            s.pSocket->deleteLater();
        }
    }
    my_aSessions.clear();
    my_aOutbox.clear();
    SimulatedDevice::stop();
}

bool SimulatedLutronController::listenTelnet()
{
    // Starts from a fresh server each time, so it also serves acceptTelnet after a refusal. On
    // failure the pointer goes back to null, which newTelnetConnection tests for.
    delete my_pTelnetServer;
    my_pTelnetServer = new QTcpServer(this);
    if (!my_pTelnetServer->listen(address(), my_nTelnetPort)) {
        qWarning().noquote() << QStringLiteral("quilo-sim: cannot listen on %1:%2: %3")
                                        .arg(address().toString())
                                        .arg(my_nTelnetPort)
                                        .arg(my_pTelnetServer->errorString());
        delete my_pTelnetServer;
        my_pTelnetServer = nullptr;
        return false;
    }
    connect(my_pTelnetServer, &QTcpServer::newConnection, this,
            &SimulatedLutronController::newTelnetConnection);
    return true;
}

quint16 SimulatedLutronController::telnetPort() const
{
    return my_nTelnetPort;
}

void SimulatedLutronController::setDatabase(const QByteArray &document)
{
    my_aDatabase = document;
}

bool SimulatedLutronController::setDatabaseFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read once, so later edits of the file are not seen. If the file cannot be opened, the
    // previous document stays.
    my_aDatabase = file.readAll();
    return true;
}

QByteArray SimulatedLutronController::database() const
{
    // A null document selects the demo house, so setDatabase(QByteArray()) returns to it.
    return my_aDatabase.isNull() ? QByteArray(kDemoDatabase) : my_aDatabase;
}

void SimulatedLutronController::setCredentials(const QString &username, const QString &password)
{
    my_sUsername = username;
    my_sPassword = password;
}

QString SimulatedLutronController::username() const
{
    return my_sUsername;
}

QString SimulatedLutronController::password() const
{
    return my_sPassword;
}

void SimulatedLutronController::setPrompt(const QByteArray &prompt)
{
    my_aPrompt = prompt;
}

void SimulatedLutronController::setWrongPasswordAnswer(WrongPassword answer)
{
    my_eWrongPassword = answer;
}

void SimulatedLutronController::setAskLoginTwice(bool twice)
{
    my_bAskLoginTwice = twice;
}

void SimulatedLutronController::setBanner(const QByteArray &banner, bool login)
{
    // Without login the greeting ends after the banner, but the session still takes the first line
    // as the user name.
    my_aBanner = banner;
    my_bBannerLogin = login;
}

void SimulatedLutronController::setSilent(bool silent)
{
    // Connections are still accepted and their bytes recorded. Those bytes do not enter the line
    // buffer, so they get no late answer once silence is lifted.
    my_bSilent = silent;
}

void SimulatedLutronController::setCloseAt(CloseAt when)
{
    // CloseConnect hangs up before any greeting, CloseUsername after the user name, ClosePassword
    // after the password without judging it, and ClosePrompt once the first prompt has been sent.
    my_eCloseAt = when;
}

void SimulatedLutronController::setEcho(bool echo)
{
    my_eEcho = echo ? EchoLines : NoEcho;
}

void SimulatedLutronController::setEchoMode(EchoMode mode)
{
    my_eEcho = mode;
}

void SimulatedLutronController::setBlankBeforePassword(bool blank)
{
    my_bBlankBeforePassword = blank;
}

void SimulatedLutronController::setTrickleDatabase(int intervalMs)
{
    // Handed on with the database response in answer(); the Telnet side does not use it.
    my_nTrickleMs = intervalMs;
}

void SimulatedLutronController::setSplitPrompts(bool split)
{
    my_bSplit = split;
}

void SimulatedLutronController::refuseTelnet()
{
    my_bRefusingTelnet = true;
    // Accepted sockets are children of the QTcpServer, so deleting it ends the open sessions as
    // well as refusing new ones.
    delete my_pTelnetServer;
    my_pTelnetServer = nullptr;
}

bool SimulatedLutronController::acceptTelnet()
{
    my_bRefusingTelnet = false;
    return listenTelnet();
}

QByteArray SimulatedLutronController::telnetReceived() const
{
    return my_aReceived;
}

void SimulatedLutronController::clearTelnetReceived()
{
    my_aReceived.clear();
}

int SimulatedLutronController::telnetConnectionCount() const
{
    // Counts each accepted connection, including those CloseConnect ends at once, and is not reset
    // by stop().
    return my_nTelnetConnections;
}

int SimulatedLutronController::openTelnetConnections() const
{
    int n = 0;
    // closeSession takes the entry out before the socket has finished closing, so a session the
    // controller ends stops counting immediately.
    for (const Session &s : my_aSessions)
        n += s.pSocket && s.pSocket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return n;
}

bool SimulatedLutronController::waitForTelnetBytes(int n, int timeoutMs)
{
    // Counts from the last clearTelnetReceived, over all connections together.
    return QTest::qWaitFor([&] { return my_aReceived.size() >= n; }, timeoutMs);
}

bool SimulatedLutronController::waitForTelnetClosed(int timeoutMs)
{
    // Returns true at once if nothing has connected yet, so wait for the connection first.
    return QTest::qWaitFor([&] { return openTelnetConnections() == 0; }, timeoutMs);
}

// The pointer leads into my_aSessions and holds only until that list changes. Look it up again
// after anything that may close a session.
SimulatedLutronController::Session *SimulatedLutronController::sessionOf(QTcpSocket *socket)
{
    for (Session &s : my_aSessions) {
        if (s.pSocket == socket)
            return &s;
    }
    return nullptr;
}

void SimulatedLutronController::newTelnetConnection()
{
    // The server is tested on each round, because closeSession emits a signal whose slot may call
    // stop() or refuseTelnet().
    while (my_pTelnetServer && my_pTelnetServer->hasPendingConnections()) {
        QTcpSocket *socket = my_pTelnetServer->nextPendingConnection();
        ++my_nTelnetConnections;
        Session session;
        session.pSocket = socket;
        my_aSessions.append(session);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { readTelnet(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket]() { closeSession(socket); });
        if (my_eCloseAt == CloseConnect) {
            // The session is already listed and counted here, so the test sees one connection and
            // one telnetConnectionClosed.
            closeSession(socket);
            continue;
        }
        if (my_bSilent)
            continue;
        QByteArray greeting = my_aBanner;
        if (my_bBannerLogin)
            greeting += "login: ";
        send(socket, greeting);
    }
}

void SimulatedLutronController::readTelnet(QTcpSocket *socket)
{
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    my_aReceived += bytes;
    emit telnetBytesReceived(bytes);
    // Looked up after the signal above, whose slots may have ended the session.
    Session *session = sessionOf(socket);
    if (!session || my_bSilent)
        return;
    session->aBuffer += bytes;
    int end;
    // TCP may deliver half a line or several at once: "ab\r\ncd" handles "ab" and keeps "cd" in
    // the buffer until its newline comes. Both "\r\n" and a bare "\n" end a line.
    while ((end = session->aBuffer.indexOf('\n')) >= 0) {
        QByteArray line = session->aBuffer.left(end);
        session->aBuffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        handleLine(*session, line);
        // The session may be gone once a line closed it.
        session = sessionOf(socket);
        if (!session)
            return;
    }
}

// Gives only the echoes that are written apart from the reply. EchoLines returns nothing here
// because handleLine puts that echo in front of its reply, in the same write.
QList<QByteArray> SimulatedLutronController::echoOf(const QByteArray &line, bool password) const
{
    const QByteArray whole = line + "\r\n";
    switch (my_eEcho) {
    case NoEcho:
    case EchoLines:
        return {};
    case EchoEachByte: {
        // One piece per character, line end included: a line of 6 characters gives 8 pieces,
        // written 50 ms apart.
        QList<QByteArray> pieces;
        for (const char c : whole)
            pieces.append(QByteArray(1, c));
        return pieces;
    }
    case EchoPasswordInTwo:
        // "abcd" comes back as "ab" and then "cd\r\n". A password of one character cannot be
        // halved and gets no echo.
        if (password && line.size() >= 2)
            return {line.left(line.size() / 2), whole.mid(line.size() / 2)};
        return {};
    }
    return {};
}

void SimulatedLutronController::handleLine(Session &session, const QByteArray &line)
{
    // Kept in a local variable, because session refers to an entry of my_aSessions that
    // closeSession removes; the reference must not be used after that call.
    QTcpSocket *socket = session.pSocket;
    const QByteArray echo = my_eEcho == EchoLines ? line + "\r\n" : QByteArray();
    const QList<QByteArray> pieces = echoOf(line, session.eStage == Session::AwaitPassword);
    // Queued before the reply, so the reader sees the whole echo first.
    if (!pieces.isEmpty())
        sendPieces(socket, pieces);
    switch (session.eStage) {
    case Session::AwaitUsername:
        session.sUsername = QString::fromLatin1(line);
        if (my_eCloseAt == CloseUsername) {
            closeSession(socket);
            return;
        }
        session.eStage = Session::AwaitPassword;
        // The echo and the blank line go out as a piece of their own, so "password: " follows in a
        // later read and must not carry the echo again.
        if (my_bBlankBeforePassword)
            sendPieces(socket, {echo + "\r\n"});
        send(socket, (my_bBlankBeforePassword ? QByteArray() : echo) + "password: ");
        return;
    case Session::AwaitPassword: {
        if (my_eCloseAt == ClosePassword) {
            closeSession(socket);
            return;
        }
        // The user name is judged only now, together with the password, so a wrong name is asked
        // for its password like a right one.
        const bool good = session.sUsername == my_sUsername && QString::fromLatin1(line) == my_sPassword;
        // Set back before the verdict, because a refusal and the second login round both start
        // over at the user name. Only a final success moves on to LoggedIn.
        session.eStage = Session::AwaitUsername;
        if (!good) {
            send(socket, echo + (my_eWrongPassword == BadLogin ? QByteArray("bad login\r\nlogin: ") : QByteArray("login: ")));
            return;
        }
        // The count rises on good logins only: at 1 the login is asked for again, at 2 it passes.
        // A wrong password in between does not start the count over.
        if (my_bAskLoginTwice && ++session.nGoodLogins == 1) {
            send(socket, echo + "login: ");
            return;
        }
        session.eStage = Session::LoggedIn;
        send(socket, echo + "\r\n" + my_aPrompt);
        // Put off to the event loop, so the session is not removed while its line is still being
        // handled. The guard covers a socket deleted before then.
        if (my_eCloseAt == ClosePrompt)
            QTimer::singleShot(0, this, [this, guard = QPointer<QTcpSocket>(socket)]() {
                if (guard)
                    closeSession(guard);
            });
        return;
    }
    case Session::LoggedIn:
        // A real controller would run the integration command; a prompt will do.
        send(socket, echo + my_aPrompt);
        return;
    }
}

void SimulatedLutronController::send(QTcpSocket *socket, const QByteArray &bytes)
{
    if (!socket || bytes.isEmpty())
        return;
    if (!my_bSplit || bytes.size() < 2) {
        sendPieces(socket, {bytes});
        return;
    }
    // With splitting on, "password: " arrives as "passw" and "ord: ", which tests a reader that
    // looks for a prompt within a single read.
    const int half = bytes.size() / 2;
    sendPieces(socket, {bytes.left(half), bytes.mid(half)});
}

void SimulatedLutronController::sendPieces(QTcpSocket *socket, const QList<QByteArray> &pieces)
{
    if (!socket)
        return;
    // An entry, even an empty one, is a piece written less than a moment ago.
    const bool idle = !my_aOutbox.contains(socket);
    // Creates the entry if there was none. If only empty pieces were given, writeNextPiece finds
    // the list empty and erases the entry again.
    QList<QByteArray> &outbox = my_aOutbox[socket];
    for (const QByteArray &piece : pieces) {
        if (!piece.isEmpty())
            outbox.append(piece);
    }
    if (idle)
        writeNextPiece(socket);
}

void SimulatedLutronController::writeNextPiece(QTcpSocket *socket)
{
    // No entry means closeSession dropped the queue while the timer was running.
    auto it = my_aOutbox.find(socket);
    if (it == my_aOutbox.end())
        return;
    // The entry outlives its last piece by one delay. Two pieces go out at 0 and 50 ms, and the
    // entry is erased at 100 ms; a reply queued at 70 ms is thus written at 100 ms, not at once.
    if (it->isEmpty()) {
        my_aOutbox.erase(it);
        return;
    }
    socket->write(it->first());
    // Hands the piece to the system now, so it does not wait in Qt's buffer and go out with the
    // next one.
    socket->flush();
    it->removeFirst();
    // A reply sent meanwhile waits its turn, so no two pieces share a read.
    QTimer::singleShot(kSplitDelayMs, socket, [this, socket]() { writeNextPiece(socket); });
}

// Serves both sides: called directly when the controller hangs up, and through disconnected when
// the client does. The session leaves the list first, so a slot on telnetConnectionClosed, emitted
// last, already finds it gone.
void SimulatedLutronController::closeSession(QTcpSocket *socket)
{
    for (int i = 0; i < my_aSessions.size(); ++i) {
        if (my_aSessions.at(i).pSocket == socket) {
            my_aSessions.removeAt(i);
            break;
        }
    }
    if (!socket)
        return;
    // Pieces still queued are dropped. The signals are cut before disconnectFromHost, which would
    // otherwise emit disconnected, run this method again and report the same close twice.
    my_aOutbox.remove(socket);
    // Written data goes out before the close, as a controller that hangs up after a prompt.
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    emit telnetConnectionClosed();
}

bool SimulatedLutronController::answer(const LoggedRequest &request, SimHttpResponse &response)
{
    // Only GET on the HTTP port is served, and only for the database path. Unlike
    // SimulatedKeypad::answer, this does not call the base class's answer.
    if (request.port != port() || request.method != QLatin1String("GET"))
        return false;
    if (request.path == QLatin1String("/DbXmlInfo.xml")) {
        response.body = database();
        response.contentType = "text/xml";
        response.trickleMs = my_nTrickleMs;
        return true;
    }
    return false;
}

#ifndef SIMULATEDLUTRONCONTROLLER_H
#define SIMULATEDLUTRONCONTROLLER_H

#include "SimulatedDevice.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A simulated Lutron controller (main repeater or processor): never
// announced over KVRP, HTTP on port 80 with "/DbXmlInfo.xml" (the base's
// scripting applies: failPath, holdPath, setResponse ...), and a Telnet login
// on port 23 that plays a scripted dialogue and records every byte it gets.
//
//   SimulatedLutronController *c = farm.addLutronController(QHostAddress("127.0.0.9"));
//   c->setCredentials("lutron", "integration");
//   c->setDatabaseFile(path);                 // or setDatabase(bytes)
//   c->setPrompt("QNET> ");                   // "GNET> " by default
//   c->setWrongPasswordAnswer(SimulatedLutronController::NewLogin);
//   c->setAskLoginTwice(true); c->setBanner("Welcome\r\n", false); c->setSilent(true);
//   c->setCloseAt(SimulatedLutronController::ClosePassword); c->setEcho(true);
//   c->setSplitPrompts(true);                 // each prompt in two writes
//   c->setEchoMode(SimulatedLutronController::EchoEachByte);
//   c->setBlankBeforePassword(true);          // a lone "\r\n" before "password: "
//   c->setTrickleDatabase(100);               // the database one byte per 100 ms
//   c->refuseTelnet();                        // port 23 closed
//   c->telnetReceived() == "lutron\r\nintegration\r\n"
//
// Dialogue: on connect the banner (if any) and "login: " in one write; a
// line is a user name, then "password: "; good credentials give "\r\n" and
// the prompt, bad ones "bad login\r\nlogin: " (BadLogin) or only a new
// "login: " (NewLogin). With echo on, each received line is sent back in
// the same write as the next prompt, as a terminal echo would show it; the
// other echo modes send it in pieces of their own, each piece of a reply a
// moment after the one before, so the reader sees them apart.
class SimulatedLutronController : public SimulatedDevice
{
    Q_OBJECT

public:
    enum WrongPassword { BadLogin,
                         NewLogin };
    enum EchoMode { NoEcho,
                    EchoLines, // the line and the next prompt in one write
                    EchoEachByte, // one write per byte, then the prompt
                    EchoPasswordInTwo }; // the password line in two writes
    enum CloseAt { CloseNever,
                   CloseConnect, // right after accepting
                   CloseUsername, // after the user name line
                   ClosePassword, // after the password line
                   ClosePrompt }; // after writing the prompt

    SimulatedLutronController(const QHostAddress &address, const QString &name = QString(),
                              quint16 httpPort = 80, quint16 telnetPort = 23,
                              QObject *parent = nullptr);
    ~SimulatedLutronController() override;

    bool start() override;
    void stop() override;

    quint16 telnetPort() const;

    // The database document; null: a small built-in one with two keypads.
    void setDatabase(const QByteArray &document);
    bool setDatabaseFile(const QString &path);
    QByteArray database() const;

    void setCredentials(const QString &username, const QString &password);
    QString username() const;
    QString password() const;
    void setPrompt(const QByteArray &prompt);
    void setWrongPasswordAnswer(WrongPassword answer);
    // Good credentials are answered by a second "login: " the first time.
    void setAskLoginTwice(bool twice);
    // Sent on connect; with login false no "login: " follows.
    void setBanner(const QByteArray &banner, bool login = true);
    // Accepts the connection and never sends anything.
    void setSilent(bool silent);
    void setCloseAt(CloseAt when);
    void setEcho(bool echo);
    void setEchoMode(EchoMode mode);
    void setSplitPrompts(bool split);
    void setBlankBeforePassword(bool blank);
    // The database answer goes out one byte per intervalMs (0: at once).
    void setTrickleDatabase(int intervalMs);

    void refuseTelnet();
    bool acceptTelnet();

    // Every byte received on port 23, over all connections, in order.
    QByteArray telnetReceived() const;
    void clearTelnetReceived();
    int telnetConnectionCount() const; // accepted so far
    int openTelnetConnections() const;
    bool waitForTelnetBytes(int n, int timeoutMs = 5000);
    bool waitForTelnetClosed(int timeoutMs = 5000);

signals:
    void telnetBytesReceived(const QByteArray &bytes);
    void telnetConnectionClosed();

protected:
    bool answer(const LoggedRequest &request, SimHttpResponse &response) override;

private:
    struct Session
    {
        QPointer<QTcpSocket> pSocket;
        QByteArray aBuffer;
        enum Stage { AwaitUsername,
                     AwaitPassword,
                     LoggedIn } eStage
                = AwaitUsername;
        QString sUsername;
        int nGoodLogins = 0;
    };

    void newTelnetConnection();
    void readTelnet(QTcpSocket *socket);
    void handleLine(Session &session, const QByteArray &line);
    void send(QTcpSocket *socket, const QByteArray &bytes);
    // Writes the first piece now and each other one a moment later, after
    // whatever an earlier reply still has to write.
    void sendPieces(QTcpSocket *socket, const QList<QByteArray> &pieces);
    void writeNextPiece(QTcpSocket *socket);
    QList<QByteArray> echoOf(const QByteArray &line, bool password) const;
    void closeSession(QTcpSocket *socket);
    bool listenTelnet();
    Session *sessionOf(QTcpSocket *socket);

    quint16 my_nTelnetPort;
    QTcpServer *my_pTelnetServer = nullptr;
    QList<Session> my_aSessions;
    QByteArray my_aDatabase;
    QString my_sUsername = QStringLiteral("lutron");
    QString my_sPassword = QStringLiteral("integration");
    QByteArray my_aPrompt = "GNET> ";
    WrongPassword my_eWrongPassword = BadLogin;
    bool my_bAskLoginTwice = false;
    QByteArray my_aBanner;
    bool my_bBannerLogin = true;
    bool my_bSilent = false;
    CloseAt my_eCloseAt = CloseNever;
    EchoMode my_eEcho = NoEcho;
    bool my_bSplit = false;
    bool my_bBlankBeforePassword = false;
    int my_nTrickleMs = 0;
    QHash<QTcpSocket *, QList<QByteArray>> my_aOutbox;
    bool my_bRefusingTelnet = false;
    QByteArray my_aReceived;
    int my_nTelnetConnections = 0;
};

#endif // SIMULATEDLUTRONCONTROLLER_H

#ifndef SIMULATEDIPORTKEYPAD_H
#define SIMULATEDIPORTKEYPAD_H

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A simulated iPort keypad: TCP port 10001 on one loopback address, never
// announced over KVRP. It takes one connection at a time (further ones are
// reset while it is busy, as a real keypad does) and answers each with one
// JSON object describing itself and its keys, or as scripted:
//   k->setMode(SimulatedIPortKeypad::Split); k->setSplit(3, 50);  // 3 writes, 50 ms apart
//   k->setKeyCount(300);                                           // answer above 4096 bytes
//   k->setAnswer("[1,2]");  k->setMode(SimulatedIPortKeypad::Garbage);
//   k->setMode(SimulatedIPortKeypad::Silent);  k->setMode(SimulatedIPortKeypad::CloseAtOnce);
//   k->setCloseAfterAnswer(true);                                  // writes and closes
//   k->stallConnections();  // accept queue full: the kernel drops the SYNs
// It records what the program sends and when the program closes a connection.
class SimulatedIPortKeypad : public QObject
{
    Q_OBJECT

public:
    enum Mode { Answer, // the answer in one write
                Split, // the answer in several writes with pauses
                Garbage, // bytes that are no JSON
                Silent, // accepts, then says nothing
                CloseAtOnce }; // accepts and closes at once

    SimulatedIPortKeypad(const QHostAddress &address, const QString &model = QString(),
                         const QString &mac = QString(), quint16 port = 10001,
                         QObject *parent = nullptr);
    ~SimulatedIPortKeypad() override;

    bool start();
    void stop();
    bool isListening() const;
    QString errorString() const;

    QHostAddress address() const;
    quint16 port() const;
    QString ip() const;

    // Identity; an empty MAC leaves "macaddr" out of the answer.
    QString model() const;
    void setModel(const QString &model);
    QString mac() const;
    void setMac(const QString &mac);
    void setVersion(const QString &version);
    void setUptime(const QString &uptime);
    void setDeviceId(const QString &deviceId);
    // The keys: label and state, in the keypad's order.
    QList<QPair<QString, QString>> keys() const;
    void setKeys(const QList<QPair<QString, QString>> &keys);
    // n keys labelled "Key 1" .. "Key n".
    void setKeyCount(int n);

    // The answer built from the identity and keys.
    QByteArray defaultAnswer() const;
    // Bytes of the test's own in place of it (empty: the default again).
    void setAnswer(const QByteArray &answer);
    QByteArray answer() const;

    void setMode(Mode mode);
    void setSplit(int pieces, int pauseMs);
    void setCloseAfterAnswer(bool close);

    // Listens with a full accept queue and never accepts: connection
    // attempts stay unanswered, as with a keypad that hangs.
    bool stallConnections();

    // Connections accepted so far, bytes received over all of them, and
    // how many the program closed (rather than the keypad).
    int acceptedCount() const;
    QByteArray received() const;
    int closedByProgramCount() const;
    bool isConnected() const;
    bool waitForClosedByProgram(int n = 1, int timeoutMs = 5000);

signals:
    void accepted();
    void closedByProgram();

private:
    void newConnection();
    void sendNext();
    void connectionGone();
    void finishConnection();

    QHostAddress my_aAddress;
    quint16 my_nPort;
    QString my_sModel;
    QString my_sMac;
    QString my_sVersion = QStringLiteral("1.0.4");
    QString my_sUptime = QStringLiteral("3600");
    QString my_sDeviceId;
    QList<QPair<QString, QString>> my_aKeys;
    QByteArray my_aAnswer;
    Mode my_eMode = Answer;
    int my_nPieces = 3;
    int my_nPauseMs = 50;
    bool my_bCloseAfterAnswer = false;
    QString my_sError;

    QTcpServer *my_pServer = nullptr;
    QPointer<QTcpSocket> my_pConnection;
    QList<QByteArray> my_aPending;
    bool my_bClosing = false;
    int my_nStalledFd = -1;
    int my_nFillerFd = -1;

    int my_nAccepted = 0;
    QByteArray my_aReceived;
    int my_nClosedByProgram = 0;
};

#endif // SIMULATEDIPORTKEYPAD_H

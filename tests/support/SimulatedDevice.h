#ifndef SIMULATEDDEVICE_H
#define SIMULATEDDEVICE_H

#include "RequestLog.h"
#include "ResponseRule.h"
#include "SimHttpConnection.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTimer;

// Base of the simulated players, keypads and Lutron controllers: identity (what the KVRP announce
// says), an HTTP service on one loopback address, scripted overrides, long
// polls held until a change, the "/ci_conf" store and a request log.
// See DeviceFarm.h for the overview of the whole simulator.
class SimulatedDevice : public QObject
{
    Q_OBJECT

public:
    enum Kind { Player,
                Keypad,
                LutronController };

    SimulatedDevice(Kind kind, const QHostAddress &address, const QString &name,
                    const QString &mac, quint16 port, QObject *parent = nullptr);
    ~SimulatedDevice() override;

    // Binds the device's ports (only 127.0.0.0/8 is accepted).
    virtual bool start();
    virtual void stop();
    bool isListening() const;
    QString errorString() const;

    // Identity.
    Kind kind() const;
    QHostAddress address() const;
    quint16 port() const;
    QString mac() const; // "00:11:22:33:44:55"
    QByteArray macBytes() const; // the six bytes
    QString deviceKey() const; // what the program files it under: "00_11_...:11000"
    QString baseUrl() const; // "http://127.0.0.2:11000"
    QString name() const;
    virtual void setName(const QString &name);
    QString model() const;
    virtual void setModel(const QString &model);
    int discoveryClass() const;
    void setDiscoveryClass(int deviceClass);

    // Pairs of the announce record, in order: "port", "model", "name", then extras.
    QList<QPair<QString, QString>> announcePairs() const;
    // Extra or replacing pairs; removeAnnouncePair drops one, also a standard
    // one (removeAnnouncePair("port") announces without a port).
    void setAnnouncePair(const QString &key, const QString &value);
    void removeAnnouncePair(const QString &key);
    void setAnswersQueries(bool answers);
    bool answersQueries() const;

    RequestLog *requestLog() const;

    // --- Scripting. The newest matching rule wins; each returns a rule id.
    // pathAndQuery may carry a query ("/ci_conf?type=kd300") that must match.
    int addRule(const ResponseRule &rule);
    void removeRule(int ruleId);
    void clearRules();
    // Body (and status) replaced; delayMs > 0 delays the answer.
    int setResponse(const QString &pathAndQuery, const QByteArray &body, int status = 200,
                    int delayMs = 0, const QString &method = QString());
    // Status replaced, body emptied; 401 also carries WWW-Authenticate.
    int failPath(const QString &pathAndQuery, int status, int times = -1,
                 const QString &method = QString());
    // The device's own answer, late.
    int delayPath(const QString &pathAndQuery, int delayMs, const QString &method = QString());
    // Never answered (until releaseHeld or the connection closes).
    int holdPath(const QString &pathAndQuery = QString(), const QString &method = QString());
    // The connection is closed (or reset) instead of an answer.
    int closeOnPath(const QString &pathAndQuery, bool reset = false, int times = -1);
    // 401 with WWW-Authenticate on "/Status" (or the given path).
    int requireAuthentication(const QString &pathAndQuery = QStringLiteral("/Status"));

    // Answers held requests (Hold rules and parked long polls) with the
    // device's own current answer. Empty path: all.
    void releaseHeld(const QString &path = QString());
    // Requests held right now: parked long polls and Hold rules.
    int heldCount(const QString &path = QString()) const;
    bool waitForHeld(const QString &path, int n = 1, int timeoutMs = 5000);

    // New connections are refused (the listening sockets close); existing
    // ones are closed too unless keepExisting.
    void refuseConnections(bool keepExisting = false);
    bool acceptConnections();
    bool isRefusing() const;
    void dropConnections();
    int connectionCount() const;

    // Long polls: a GET of a long-poll path whose etag query equals the
    // current etag is held until the document changes or this time-out
    // (capped by the request's own timeout= seconds). Default 60000 ms.
    void setLongPollTimeoutMs(int ms);
    int longPollTimeoutMs() const;
    QString etag(const QString &path) const;
    // New etag for the path and the parked polls answered.
    void bump(const QString &path);

    // The "/ci_conf" store, one document per type.
    QByteArray ciConf(const QString &type) const;
    bool hasCiConf(const QString &type) const;
    void setCiConf(const QString &type, const QByteArray &document);
    void removeCiConf(const QString &type);
    QStringList ciConfTypes() const;
    // A POST answers with the document it stored, as some firmware does.
    void setCiConfEcho(bool echo);

    // Requests answered so far (all paths), for the standalone simulator's counts.
    quint64 answeredCount() const;

    // 00:5e:K:a:b:c from the address's low three bytes, K = 1 for players,
    // 5 for keypads and 0x0a for Lutron controllers; zones on one address share it, as on a real player.
    static QString defaultMac(const QHostAddress &address, Kind kind);
    // "00_11_22-33:44:55" in any of those spellings to "00:11:22:33:44:55"; empty when malformed.
    static QString normalizeMac(const QString &mac);
    static bool isLoopback(const QHostAddress &address);

signals:
    void requestReceived(const LoggedRequest &request);
    void ciConfChanged(const QString &type);
    // Identity or announce pairs changed: the farm may re-announce.
    void announceChanged(SimulatedDevice *device);

protected:
    // The device's own answer to a request. Return false for 404.
    virtual bool answer(const LoggedRequest &request, SimHttpResponse &response);
    // The device's ports; the first is the announced HTTP port.
    virtual QList<quint16> ports() const;
    // Paths whose GET with a matching etag query is parked.
    void addLongPollPath(const QString &path);
    // Subclasses call this after changing what a long-poll path answers.
    void documentChanged(const QString &path);
    // Escapes text for XML content and attributes.
    static QByteArray xmlEscape(const QString &text);
    // A document of the test's own, with "{etag}" in it made the path's current etag.
    QByteArray withEtag(QByteArray document, const QString &path) const;
    // Sets the value of every pair with the name, or appends one: the lists keep
    // the order a test set them in.
    static void setPair(QList<QPair<QString, QString>> &pairs, const QString &name, const QString &value);

private:
    struct Held
    {
        QPointer<SimHttpConnection> pConnection;
        quint64 nId = 0;
        LoggedRequest aRequest;
        QTimer *pTimer = nullptr; // long-poll time-out; null for Hold rules
        bool bLongPoll = false;
    };

    void newConnection(QTcpServer *server);
    void requestArrived(SimHttpConnection *connection, quint64 id, const LoggedRequest &request);
    void produce(SimHttpConnection *connection, quint64 id, const LoggedRequest &request,
                 const ResponseRule *rule);
    // The device's own answer, or 404.
    SimHttpResponse ownResponse(const LoggedRequest &request);
    void answerHeld(int index);
    void connectionClosed(SimHttpConnection *connection);
    const ResponseRule *matchRule(const LoggedRequest &request, int *ruleId);
    bool isParkedPoll(const LoggedRequest &request) const;
    bool listenAll();

    Kind my_eKind;
    QHostAddress my_aAddress;
    quint16 my_nPort;
    QString my_sMac;
    QString my_sName;
    QString my_sModel;
    int my_nDeviceClass;
    QList<QPair<QString, QString>> my_aExtraPairs;
    QSet<QString> my_aRemovedPairs;
    bool my_bAnswersQueries = true;
    QString my_sError;
    bool my_bRefusing = false;
    bool my_bStarted = false;

    QList<QTcpServer *> my_aServers;
    QSet<SimHttpConnection *> my_aConnections;
    RequestLog *my_pLog;
    QList<QPair<int, ResponseRule>> my_aRules;
    int my_nNextRuleId = 1;
    QList<Held> my_aHeld;
    QSet<QString> my_aLongPollPaths;
    QMap<QString, quint64> my_aEtags;
    int my_nLongPollTimeoutMs = 60000;
    QMap<QString, QByteArray> my_aCiConf;
    bool my_bCiConfEcho = false;
    quint64 my_nAnswered = 0;
};

#endif // SIMULATEDDEVICE_H

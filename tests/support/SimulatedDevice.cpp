/*
 * Runs a fake network device on a loopback address: it accepts HTTP connections, logs each request
 * and decides how and when it is answered. A request passes from newConnection to requestArrived,
 * where the newest matching rule may hold it, close the connection or delay it; otherwise produce
 * builds the answer from the virtual answer() with the rule's overrides on top. Requests waiting
 * for a release, a document change or a time-out sit in my_aHeld, which answerHeld and
 * connectionClosed empty one entry at a time. Rules, etags and stored documents are kept when the
 * device stops, so a later start() carries on with them. A change to the announced identity is
 * reported through announceChanged.
 */
#include "SimulatedDevice.h"
#include "KvrpAnnouncer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QDebug>

// Port 0 selects 11000. Keypads get model KD300 and discovery class 5; players and Lutron
// controllers both start with Q500 and class 1, which setModel and setDiscoveryClass can change.
SimulatedDevice::SimulatedDevice(Kind kind, const QHostAddress &address, const QString &name,
                                 const QString &mac, quint16 port, QObject *parent)
    : QObject(parent), my_eKind(kind), my_aAddress(address), my_nPort(port ? port : 11000), my_sName(name), my_sModel(kind == Keypad ? QStringLiteral("KD300") : QStringLiteral("Q500")), my_nDeviceClass(kind == Keypad ? 5 : 1), my_pLog(new RequestLog(this))
{
    my_sMac = normalizeMac(mac);
    // normalizeMac returns an empty string for text it cannot read, so a missing and a malformed
    // address both end up with the derived one.
    if (my_sMac.isEmpty())
        my_sMac = defaultMac(address, kind);
    if (my_sName.isEmpty()) {
        my_sName = (kind == Keypad                     ? QStringLiteral("Keypad ")
                            : kind == LutronController ? QStringLiteral("Lutron ")
                                                       : QStringLiteral("Player "))
                + address.toString();
    }
}

SimulatedDevice::~SimulatedDevice()
{
    // The timers are children of this object as well; deleting a child takes it off the parent's
    // list, so QObject's destructor will not delete it again. Entries from Hold rules have a null
    // timer, which delete accepts.
    for (Held &h : my_aHeld)
        delete h.pTimer;
    my_aHeld.clear();
}

bool SimulatedDevice::isLoopback(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok && (v4 >> 24) == 127 && v4 != 0x7fffffffu && v4 != 0x7f000000u;
}

QString SimulatedDevice::defaultMac(const QHostAddress &address, Kind kind)
{
    const quint32 v4 = address.toIPv4Address();
    return QString::asprintf("00:5e:%02x:%02x:%02x:%02x", kind == Keypad ? 5 : kind == LutronController ? 0x0a
                                                                                                        : 1,
                             (v4 >> 16) & 0xff, (v4 >> 8) & 0xff, v4 & 0xff);
}

QString SimulatedDevice::normalizeMac(const QString &mac)
{
    // Going through the raw bytes gives one spelling whatever separators came in, so the results
    // can be compared as text.
    const QByteArray bytes = KvrpAnnouncer::macFromText(mac);
    return bytes.isEmpty() ? QString() : KvrpAnnouncer::macToText(bytes);
}

// Works on its own copy, so the caller's template keeps its placeholder. Call it for each answer:
// a stored result would go on showing the old etag after a bump.
QByteArray SimulatedDevice::withEtag(QByteArray document, const QString &path) const
{
    return document.replace("{etag}", etag(path).toUtf8());
}

void SimulatedDevice::setPair(QList<QPair<QString, QString>> &pairs, const QString &name, const QString &value)
{
    // The loop does not stop at the first hit, because a list may hold the same name more than
    // once. A replaced pair keeps its place.
    bool found = false;
    for (auto &p : pairs) {
        if (p.first == name) {
            p.second = value;
            found = true;
        }
    }
    if (!found)
        pairs.append(qMakePair(name, value));
}

QByteArray SimulatedDevice::xmlEscape(const QString &text)
{
    QString s = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone. It has to be replaced afterwards, or the
    // ampersand of the entity would itself be escaped.
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return s.toUtf8();
}

// A subclass that overrides this must keep the main port first: listenAll treats a failure on
// index 0 as fatal and later ones as tolerable.
QList<quint16> SimulatedDevice::ports() const
{
    return {my_nPort};
}

bool SimulatedDevice::start()
{
    // Checked before any socket is opened, so a refused address leaves the device's servers and
    // flags as they were.
    if (!isLoopback(my_aAddress)) {
        my_sError = QStringLiteral("refusing to bind %1: only 127.0.0.0/8 is allowed")
                            .arg(my_aAddress.toString());
        return false;
    }
    my_bStarted = true;
    my_bRefusing = false;
    return listenAll();
}

// Returns false only when the first port cannot be bound. If a later port fails the result is
// still true, and errorString() then tells which one is absent.
bool SimulatedDevice::listenAll()
{
    // The old servers must go first, since they would still occupy the ports that are about to be
    // bound again.
    qDeleteAll(my_aServers);
    my_aServers.clear();
    my_sError.clear();
    const QList<quint16> list = ports();
    for (int i = 0; i < list.size(); ++i) {
        auto *server = new QTcpServer(this);
        server->setMaxPendingConnections(256);
        if (!server->listen(my_aAddress, list.at(i))) {
            const QString e = QStringLiteral("cannot listen on %1:%2: %3")
                                      .arg(my_aAddress.toString())
                                      .arg(list.at(i))
                                      .arg(server->errorString());
            delete server;
            if (i == 0) {
                my_sError = e;
                qDeleteAll(my_aServers);
                my_aServers.clear();
                return false;
            }
            // A secondary service (the keypad's port 81) is optional.
            my_sError = e;
            qWarning().noquote() << QStringLiteral("quilo-sim: ") + e;
            continue;
        }
        // The server is captured so that newConnection knows which of the device's ports the
        // client reached.
        connect(server, &QTcpServer::newConnection, this, [this, server]() { newConnection(server); });
        my_aServers.append(server);
    }
    return true;
}

void SimulatedDevice::stop()
{
    // Listening ends before the connections are dropped, so no new client gets in meanwhile. The
    // held entries that are still left afterwards are discarded unanswered.
    qDeleteAll(my_aServers);
    my_aServers.clear();
    dropConnections();
    for (Held &h : my_aHeld)
        delete h.pTimer;
    my_aHeld.clear();
    my_bStarted = false;
}

bool SimulatedDevice::isListening() const
{
    return !my_aServers.isEmpty();
}

QString SimulatedDevice::errorString() const
{
    return my_sError;
}

SimulatedDevice::Kind SimulatedDevice::kind() const
{
    return my_eKind;
}
QHostAddress SimulatedDevice::address() const
{
    return my_aAddress;
}
quint16 SimulatedDevice::port() const
{
    return my_nPort;
}
QString SimulatedDevice::mac() const
{
    return my_sMac;
}

QByteArray SimulatedDevice::macBytes() const
{
    return KvrpAnnouncer::macFromText(my_sMac);
}

// Takes the port from the announced pairs, not from the bound port, so it follows
// setAnnouncePair("port", ...). With the port pair removed it falls back to 11000. Example:
// 00:5e:01:00:00:02 announcing 11010 gives "00_5e_01_00_00_02:11010".
QString SimulatedDevice::deviceKey() const
{
    QString portText = QStringLiteral("11000");
    for (const auto &pair : announcePairs()) {
        if (pair.first == QLatin1String("port"))
            portText = pair.second;
    }
    QString m = my_sMac;
    m.replace(QLatin1Char(':'), QLatin1Char('_'));
    return m + QLatin1Char(':') + portText;
}

QString SimulatedDevice::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(my_aAddress.toString()).arg(my_nPort);
}

QString SimulatedDevice::name() const
{
    return my_sName;
}

void SimulatedDevice::setName(const QString &name)
{
    // Setting the same name again emits nothing, which spares listeners a needless announcement.
    // The /nodename endpoint also renames through here.
    if (name == my_sName)
        return;
    my_sName = name;
    emit announceChanged(this);
}

QString SimulatedDevice::model() const
{
    return my_sModel;
}

void SimulatedDevice::setModel(const QString &model)
{
    if (model == my_sModel)
        return;
    my_sModel = model;
    emit announceChanged(this);
}

int SimulatedDevice::discoveryClass() const
{
    return my_nDeviceClass;
}

void SimulatedDevice::setDiscoveryClass(int deviceClass)
{
    my_nDeviceClass = deviceClass;
    emit announceChanged(this);
}

// Builds the list afresh on each call: the standard pairs, then the extras, then the removals. An
// extra with a standard name replaces the value in place, so an extra "model" stays second; a
// removed key is dropped even if an extra exists for it.
QList<QPair<QString, QString>> SimulatedDevice::announcePairs() const
{
    QList<QPair<QString, QString>> pairs;
    pairs << qMakePair(QStringLiteral("port"), QString::number(my_nPort))
          << qMakePair(QStringLiteral("model"), my_sModel)
          << qMakePair(QStringLiteral("name"), my_sName);
    for (const auto &extra : my_aExtraPairs)
        setPair(pairs, extra.first, extra.second);
    QList<QPair<QString, QString>> out;
    for (const auto &p : pairs) {
        if (!my_aRemovedPairs.contains(p.first))
            out.append(p);
    }
    return out;
}

void SimulatedDevice::setAnnouncePair(const QString &key, const QString &value)
{
    // Setting a pair cancels an earlier removal of the same key; without this the new value would
    // stay hidden.
    my_aRemovedPairs.remove(key);
    setPair(my_aExtraPairs, key, value);
    emit announceChanged(this);
}

void SimulatedDevice::removeAnnouncePair(const QString &key)
{
    my_aRemovedPairs.insert(key);
    emit announceChanged(this);
}

void SimulatedDevice::setAnswersQueries(bool answers)
{
    my_bAnswersQueries = answers;
}
bool SimulatedDevice::answersQueries() const
{
    return my_bAnswersQueries;
}
RequestLog *SimulatedDevice::requestLog() const
{
    return my_pLog;
}

// --- Scripting

int SimulatedDevice::addRule(const ResponseRule &rule)
{
    // Ids start at 1 and are not reused after a removal, so an old id cannot hit a newer rule. An
    // id that is no longer in the list is ignored by removeRule, which matters for rules that
    // expire by themselves.
    const int id = my_nNextRuleId++;
    my_aRules.append(qMakePair(id, rule));
    return id;
}

void SimulatedDevice::removeRule(int ruleId)
{
    for (int i = 0; i < my_aRules.size(); ++i) {
        if (my_aRules.at(i).first == ruleId) {
            my_aRules.removeAt(i);
            return;
        }
    }
}

void SimulatedDevice::clearRules()
{
    my_aRules.clear();
}

int SimulatedDevice::setResponse(const QString &pathAndQuery, const QByteArray &body, int status,
                                 int delayMs, const QString &method)
{
    ResponseRule rule = ResponseRule::forPath(pathAndQuery, method);
    rule.body = body;
    rule.status = status;
    rule.delayMs = delayMs;
    return addRule(rule);
}

int SimulatedDevice::failPath(const QString &pathAndQuery, int status, int times,
                              const QString &method)
{
    ResponseRule rule = ResponseRule::forPath(pathAndQuery, method);
    rule.status = status;
    // An empty body that is set differs from a body that is not set: produce replaces the device's
    // own body with this one, whereas an unset body would let the device's own through.
    rule.body = QByteArray();
    rule.contentType = "text/plain";
    // With times = 2 the next two matching requests fail and the third finds the rule gone. The
    // default of -1 is not counted down, so the rule stays until it is removed.
    rule.times = times;
    return addRule(rule);
}

int SimulatedDevice::delayPath(const QString &pathAndQuery, int delayMs, const QString &method)
{
    ResponseRule rule = ResponseRule::forPath(pathAndQuery, method);
    rule.delayMs = delayMs;
    return addRule(rule);
}

int SimulatedDevice::holdPath(const QString &pathAndQuery, const QString &method)
{
    ResponseRule rule = ResponseRule::forPath(pathAndQuery, method);
    rule.action = ResponseRule::Hold;
    return addRule(rule);
}

int SimulatedDevice::closeOnPath(const QString &pathAndQuery, bool reset, int times)
{
    ResponseRule rule = ResponseRule::forPath(pathAndQuery);
    rule.action = reset ? ResponseRule::Reset : ResponseRule::Close;
    rule.times = times;
    return addRule(rule);
}

int SimulatedDevice::requireAuthentication(const QString &pathAndQuery)
{
    // The WWW-Authenticate header is added by produce, which does so for a 401 set by a rule.
    return failPath(pathAndQuery, 401);
}

// Searches from the end so that the newest rule wins. The returned pointer refers into my_aRules
// and is valid only until that list changes; ruleId is left untouched when nothing matches.
const ResponseRule *SimulatedDevice::matchRule(const LoggedRequest &request, int *ruleId)
{
    for (int i = my_aRules.size() - 1; i >= 0; --i) {
        if (my_aRules.at(i).second.matches(request)) {
            *ruleId = my_aRules.at(i).first;
            return &my_aRules.at(i).second;
        }
    }
    return nullptr;
}

// --- Connections and requests

void SimulatedDevice::newConnection(QTcpServer *server)
{
    // One newConnection signal may stand for several waiting clients, so the queue is drained
    // completely.
    while (server->hasPendingConnections()) {
        QTcpSocket *socket = server->nextPendingConnection();
        if (my_bRefusing) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new SimHttpConnection(socket, my_aAddress, server->serverPort(), this);
        my_aConnections.insert(connection);
        connect(connection, &SimHttpConnection::requestReceived, this,
                &SimulatedDevice::requestArrived);
        connect(connection, &SimHttpConnection::closed, this, &SimulatedDevice::connectionClosed);
    }
}

void SimulatedDevice::connectionClosed(SimHttpConnection *connection)
{
    my_aConnections.remove(connection);
    // Forgets what the closed connection still had waiting, including entries whose connection
    // object is already destroyed. Running backwards keeps the remaining indexes right while
    // entries are removed.
    for (int i = my_aHeld.size() - 1; i >= 0; --i) {
        if (my_aHeld.at(i).pConnection.isNull() || my_aHeld.at(i).pConnection == connection) {
            delete my_aHeld.at(i).pTimer;
            my_aHeld.removeAt(i);
        }
    }
}

void SimulatedDevice::requestArrived(SimHttpConnection *connection, quint64 id,
                                     const LoggedRequest &request)
{
    // Logging and the signal come before any rule is looked up, so requests that are held or cut
    // off are recorded too, and a directly connected slot can still add a rule that applies to
    // this very request.
    my_pLog->append(request);
    emit requestReceived(request);

    int ruleId = 0;
    const ResponseRule *found = matchRule(request, &ruleId);
    if (!found) {
        produce(connection, id, request, nullptr);
        return;
    }
    // A copy is needed because the countdown below may remove the rule from the list, and because
    // a delayed answer uses it after this method has returned.
    const ResponseRule rule = *found;
    if (rule.times > 0) {
        for (auto &r : my_aRules) {
            // The use is counted at the match, not when the answer goes out. A rule with times = 1
            // is removed here, yet its copy still serves this request. The loop must end after the
            // removal, which changes the list being walked.
            if (r.first == ruleId && --r.second.times == 0) {
                removeRule(ruleId);
                break;
            }
        }
    }
    switch (rule.action) {
    case ResponseRule::Hold: {
        // The entry has no timer and bLongPoll stays false, so neither a time-out nor bump()
        // answers it.
        Held h;
        h.pConnection = connection;
        h.nId = id;
        h.aRequest = request;
        my_aHeld.append(h);
        return;
    }
    case ResponseRule::Close:
    case ResponseRule::Reset: {
        SimHttpResponse r;
        // Even a close goes through respond(), so it takes its turn behind earlier requests on the
        // same connection. It does not count towards answeredCount().
        r.noAnswer = true;
        r.reset = rule.action == ResponseRule::Reset;
        connection->respond(id, r);
        return;
    }
    case ResponseRule::Answer:
        break;
    }
    if (rule.delayMs > 0) {
        QPointer<SimHttpConnection> guard(connection);
        // The connection is the timer's context, so the call is dropped if the connection is
        // destroyed first. The answer is built when the delay ends and shows the state at that
        // time. Until then the request is not in my_aHeld, so heldCount() does not include it.
        QTimer::singleShot(rule.delayMs, connection, [this, guard, id, request, rule]() {
            if (guard)
                produce(guard, id, request, &rule);
        });
        return;
    }
    produce(connection, id, request, &rule);
}

// A poll waits only if the client already has the current version. Without an etag, or with an
// outdated one, it is answered at once so that the client can catch up.
bool SimulatedDevice::isParkedPoll(const LoggedRequest &request) const
{
    if (request.method != QLatin1String("GET") || !my_aLongPollPaths.contains(request.path))
        return false;
    if (!request.hasQueryItem(QStringLiteral("etag")))
        return false;
    return request.queryValue(QStringLiteral("etag")) == etag(request.path);
}

SimHttpResponse SimulatedDevice::ownResponse(const LoggedRequest &request)
{
    SimHttpResponse response;
    if (!answer(request, response)) {
        // answer() may have filled in part of the response before returning false, so the 404
        // starts from a fresh one.
        response = SimHttpResponse();
        response.status = 404;
        response.body = "not found";
        response.contentType = "text/plain";
    }
    return response;
}

void SimulatedDevice::produce(SimHttpConnection *connection, quint64 id,
                              const LoggedRequest &request, const ResponseRule *rule)
{
    // A rule that sets a body or a status is answered straight away, even on a long-poll path. A
    // rule that only delays or adds headers leaves the parking in force.
    const bool ownAnswer = !rule || (!rule->body && rule->status == 0);
    if (ownAnswer && isParkedPoll(request)) {
        Held h;
        h.pConnection = connection;
        h.nId = id;
        h.aRequest = request;
        h.bLongPoll = true;
        int timeoutMs = my_nLongPollTimeoutMs;
        bool ok = false;
        const double asked = request.queryValue(QStringLiteral("timeout")).toDouble(&ok);
        // The request gives seconds and can only shorten the wait. With the default of 60000 ms,
        // timeout=30 waits 30000 ms and timeout=100 stays at 60000; a missing, unreadable or
        // negative value is ignored.
        if (ok && asked >= 0 && asked * 1000 < timeoutMs)
            timeoutMs = int(asked * 1000);
        h.pTimer = new QTimer(this);
        h.pTimer->setSingleShot(true);
        QTimer *timer = h.pTimer;
        connect(timer, &QTimer::timeout, this, [this, timer]() {
            // The entry is looked up by its timer because its index shifts whenever another held
            // request leaves the list.
            for (int i = 0; i < my_aHeld.size(); ++i) {
                if (my_aHeld.at(i).pTimer == timer) {
                    answerHeld(i);
                    return;
                }
            }
        });
        timer->start(timeoutMs);
        my_aHeld.append(h);
        return;
    }

    // The device handles the request before the rule's overrides are applied, so side effects
    // still happen: a POST to /ci_conf stores its document even when a rule turns the answer into
    // a 500.
    SimHttpResponse response = ownResponse(request);
    if (rule) {
        if (rule->status != 0)
            response.status = rule->status;
        if (rule->body)
            response.body = *rule->body;
        if (!rule->contentType.isEmpty())
            response.contentType = rule->contentType;
        response.headers.append(rule->headers);
        if (response.status == 401) {
            bool has = false;
            // Header names are case-insensitive in HTTP. A challenge supplied by the rule is kept,
            // and the default one is added only if there is none.
            for (const auto &h : response.headers)
                has = has || h.first.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0;
            if (!has)
                response.headers.append(qMakePair(QByteArray("WWW-Authenticate"),
                                                  QByteArray("Basic realm=\"Quilo\"")));
        }
    }
    ++my_nAnswered;
    connection->respond(id, response);
}

// Takes the entry out of the list before responding, so that a connection closing in response no
// longer finds it. The answer is computed now from the current state, without the overrides of any
// rule.
void SimulatedDevice::answerHeld(int index)
{
    Held h = my_aHeld.takeAt(index);
    delete h.pTimer;
    if (!h.pConnection)
        return;
    ++my_nAnswered;
    h.pConnection->respond(h.nId, ownResponse(h.aRequest));
}

void SimulatedDevice::releaseHeld(const QString &path)
{
    // Goes backwards because answerHeld removes the entry it answers. Only the path is compared,
    // without the query.
    for (int i = my_aHeld.size() - 1; i >= 0; --i) {
        if (path.isEmpty() || my_aHeld.at(i).aRequest.path == path)
            answerHeld(i);
    }
}

int SimulatedDevice::heldCount(const QString &path) const
{
    int n = 0;
    for (const Held &h : my_aHeld) {
        if (h.pConnection && (path.isEmpty() || h.aRequest.path == path))
            ++n;
    }
    return n;
}

bool SimulatedDevice::waitForHeld(const QString &path, int n, int timeoutMs)
{
    // qWaitFor keeps the event loop running, so the device can go on receiving requests while the
    // test waits.
    return QTest::qWaitFor([&] { return heldCount(path) >= n; }, timeoutMs);
}

void SimulatedDevice::refuseConnections(bool keepExisting)
{
    my_bRefusing = true;
    // Deleting the servers closes the listening sockets, so the system itself turns new clients
    // away. With keepExisting, open connections are still served and held requests stay held.
    qDeleteAll(my_aServers);
    my_aServers.clear();
    if (!keepExisting)
        dropConnections();
}

bool SimulatedDevice::acceptConnections()
{
    my_bRefusing = false;
    return listenAll();
}

bool SimulatedDevice::isRefusing() const
{
    return my_bRefusing;
}

void SimulatedDevice::dropConnections()
{
    // Works on a copy of the set, because connectionClosed removes entries from the original as
    // connections close.
    const QList<SimHttpConnection *> list = my_aConnections.values();
    for (SimHttpConnection *c : list)
        c->closeNow();
}

int SimulatedDevice::connectionCount() const
{
    return my_aConnections.size();
}

// --- Long polls

void SimulatedDevice::setLongPollTimeoutMs(int ms)
{
    // Applies to polls parked from now on; timers already running keep their time.
    my_nLongPollTimeoutMs = ms;
}
int SimulatedDevice::longPollTimeoutMs() const
{
    return my_nLongPollTimeoutMs;
}

void SimulatedDevice::addLongPollPath(const QString &path)
{
    my_aLongPollPaths.insert(path);
    // Registering a path again must not reset its counter, or clients would see an old etag
    // return.
    if (!my_aEtags.contains(path))
        my_aEtags.insert(path, 1);
}

QString SimulatedDevice::etag(const QString &path) const
{
    return QString::number(my_aEtags.value(path, 1));
}

void SimulatedDevice::bump(const QString &path)
{
    // The etag is raised before the parked polls are answered, so their answers already carry the
    // new one: a client waiting with etag=1 receives a document marked 2. Requests held by a Hold
    // rule are not released here.
    my_aEtags[path] = my_aEtags.value(path, 1) + 1;
    for (int i = my_aHeld.size() - 1; i >= 0; --i) {
        if (my_aHeld.at(i).bLongPoll && my_aHeld.at(i).aRequest.path == path)
            answerHeld(i);
    }
}

void SimulatedDevice::documentChanged(const QString &path)
{
    // Parked polls are answered during this call, so a subclass must have finished changing its
    // state before it.
    bump(path);
}

// --- Endpoints every device has

QByteArray SimulatedDevice::ciConf(const QString &type) const
{
    return my_aCiConf.value(type);
}
bool SimulatedDevice::hasCiConf(const QString &type) const
{
    return my_aCiConf.contains(type);
}
QStringList SimulatedDevice::ciConfTypes() const
{
    return my_aCiConf.keys();
}
quint64 SimulatedDevice::answeredCount() const
{
    return my_nAnswered;
}

void SimulatedDevice::setCiConf(const QString &type, const QByteArray &document)
{
    my_aCiConf.insert(type, document);
    // Emitted on every store, even if the document is the same as before.
    emit ciConfChanged(type);
}

void SimulatedDevice::setCiConfEcho(bool echo)
{
    my_bCiConfEcho = echo;
}

void SimulatedDevice::removeCiConf(const QString &type)
{
    // Removing a type that is not stored changes nothing and emits nothing.
    if (my_aCiConf.remove(type))
        emit ciConfChanged(type);
}

bool SimulatedDevice::answer(const LoggedRequest &request, SimHttpResponse &response)
{
    // Requests that came in on another of the device's ports are not handled here; unless a
    // subclass answers them they end as 404.
    if (request.port != my_nPort)
        return false;
    if (request.path == QLatin1String("/ci_conf")) {
        const QString type = request.queryValue(QStringLiteral("type"));
        if (type.isEmpty()) {
            response.status = 400;
            response.body = "missing type";
            response.contentType = "text/plain";
            return true;
        }
        response.contentType = "application/xml";
        if (request.method == QLatin1String("GET")) {
            // An unknown type gives status 200 with an empty body, not a 404.
            response.body = my_aCiConf.value(type);
        } else if (request.method == QLatin1String("POST") || request.method == QLatin1String("PUT")) {
            // Listeners of ciConfChanged are told before the client gets its answer.
            setCiConf(type, request.body);
            if (my_bCiConfEcho)
                response.body = request.body;
        } else if (request.method == QLatin1String("DELETE")) {
            removeCiConf(type);
        } else {
            response.status = 405;
            response.contentType = "text/plain";
        }
        return true;
    }
    if (request.path == QLatin1String("/nodename")) {
        const QString n = request.queryValue(QStringLiteral("nodename"));
        // A non-empty value renames the device, whatever the request method. The reply reads the
        // name afterwards, so it shows the result of the change; without a value this is a plain
        // query.
        if (!n.isEmpty())
            setName(n);
        response.body = "<nodename>" + xmlEscape(my_sName) + "</nodename>";
        return true;
    }
    return false;
}

/*
 * Talks HTTP to one device: it builds the requests, limits the size and time of answers, and turns
 * bodies into upgrade state and signals. The SyncStatus loop runs in a circle: a poll sends, and
 * finishRequestLoop arms the timer for the next poll before it parses the answer. A timeout aborts
 * the reply, which ends in the same place. What is particular to a loop sits in its RequestLoop,
 * so the loop functions are not tied to one path. Upgrade commands are single requests that end in
 * stage0ResponseSlot.
 */
#include "devices/AbstractQuiloDevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// Set on a reply that limitReplySize cut.
const char kTooLargeProperty[] = "quiloTooLarge";

} // namespace

AbstractQuiloDevice::AbstractQuiloDevice(QObject *parent)
    : QObject(parent),
      my_nPort(0),
      my_sVersion(QStringLiteral("")),
      my_nDeviceClass(0),
      my_pNetworkManager(nullptr),
      my_nUpgradeRequestTimeoutMs(kUpgradeRequestTimeoutMs)
{
    my_pNetworkManager = new QNetworkAccessManager(this);

    // The loop refers to its pending reply and timeout timer by pointer into this object. These
    // must be set before initRequestLoop, which already uses the timer.
    my_aSyncStatusLoop.sPath = QStringLiteral("/SyncStatus");
    my_aSyncStatusLoop.pPending = &my_pSyncStatusPending;
    my_aSyncStatusLoop.pTimeout = &my_aSyncStatusTimer;
    my_aSyncStatusLoop.nErrorRearmMs = kSyncStatusErrorRearmMs;
    my_aSyncStatusLoop.sReplyText = QStringLiteral("1syncStatusReplySlot");
    my_aSyncStatusLoop.sTimeoutText = QStringLiteral("1timeoutSyncStatusSlot");
    my_aSyncStatusLoop.pReplySlot = &AbstractQuiloDevice::syncStatusReplySlot;
    my_aSyncStatusLoop.pBody = &AbstractQuiloDevice::parseSyncStatus;
    initRequestLoop(my_aSyncStatusLoop, kSyncStatusTimeoutMs, &AbstractQuiloDevice::timeoutSyncStatusSlot,
                    &AbstractQuiloDevice::pollSyncStatus);

    qRegisterMetaType<AbstractQuiloDevice::UpgradeStatus>("AbstractQuiloDevice::UpgradeStatus");
    qRegisterMetaType<AbstractQuiloDevice::UpgradeState>("AbstractQuiloDevice::UpgradeState");
    // The signals name the types unqualified; queued connections and signal
    // spies look them up by exactly that name.
    qRegisterMetaType<AbstractQuiloDevice::UpgradeStatus>("UpgradeStatus");
    qRegisterMetaType<AbstractQuiloDevice::UpgradeState>("UpgradeState");
}

AbstractQuiloDevice::~AbstractQuiloDevice()
{
    // Cuts a running request off first, so that its finished signal cannot call a slot while the
    // object is being taken apart.
    if (my_pSyncStatusPending)
        my_pSyncStatusPending->disconnect(this);
}

QString AbstractQuiloDevice::getName()
{
    return my_aAnnounceMap.value(QStringLiteral("name"));
}

QString AbstractQuiloDevice::uniqueKeyMAC() const
{
    // The port is part of the key, so two devices that share one address still get different keys.
    return my_sMAC + QLatin1Char(':') + my_sPort;
}

QString AbstractQuiloDevice::uniqueKeyIP() const
{
    return my_sIPAddress + QLatin1Char(':') + my_sPort;
}

bool AbstractQuiloDevice::operator==(const AbstractQuiloDevice &other) const
{
    // The port fields, the version and the upgrade state do not count: two objects that differ
    // only there are equal.
    return my_sIPAddress == other.my_sIPAddress
            && my_sMAC == other.my_sMAC
            && my_nDeviceClass == other.my_nDeviceClass
            && my_aAnnounceMap == other.my_aAnnounceMap;
}

AbstractQuiloDevice &AbstractQuiloDevice::operator=(const AbstractQuiloDevice &other)
{
    if (this == &other)
        return *this;
    // Copies just the four fields that operator== compares. The ports, the network manager, the
    // timers and a running request stay this object's own.
    my_sIPAddress = other.my_sIPAddress;
    my_nDeviceClass = other.my_nDeviceClass;
    my_aAnnounceMap = other.my_aAnnounceMap;
    my_sMAC = other.my_sMAC;
    return *this;
}

// ---------------------------------------------------------------- GET

static QUrl deviceUrl(const QString &sHost, int nPort, const QString &sPath)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(sHost);
    url.setPort(nPort);
    // Takes the path alone: a "?" in it would be escaped as part of the path, so callers set the
    // query separately.
    url.setPath(sPath);
    return url;
}

static QNetworkRequest redirectingRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    // Follow redirects, but never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

QNetworkReply *AbstractQuiloDevice::getRequest(QNetworkRequest request)
{
    // The bearer layer may think the machine is offline (no default route,
    // a private network); the devices are still reachable, so insist.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (my_pNetworkManager->networkAccessible() != QNetworkAccessManager::Accessible) {
        qDebug().noquote() << QStringLiteral("9network not accessible, force it") + getName();
        my_pNetworkManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    }
    QT_WARNING_POP

    request.setRawHeader(QByteArrayLiteral("X-Vorn-Ignore-Header"), QByteArrayLiteral("Accept-Language"));
    return my_pNetworkManager->get(request);
}

int AbstractQuiloDevice::requestPort(int nPort) const
{
    // A request for 11000 goes to the device's own port, and any other port passes unchanged.
    // Example: with my_nPort at 11010, 11000 becomes 11010 while 81 stays 81.
    if (nPort == 11000 && my_nPort != 11000)
        return my_nPort;
    return nPort;
}

QNetworkReply *AbstractQuiloDevice::sendNetworkRequest(QString path, QUrlQuery query, QString host, int port)
{
    // An empty host means the device itself; the overload without a host relies on that.
    QUrl url = deviceUrl(host.isEmpty() ? my_sIPAddress : host, requestPort(port), path);
    url.setQuery(query);
    return getRequest(redirectingRequest(url));
}

QNetworkReply *AbstractQuiloDevice::sendNetworkRequest(QString path, QUrlQuery query, int port)
{
    return sendNetworkRequest(path, query, QString(), port);
}

QNetworkReply *AbstractQuiloDevice::sendNetworkRequest(QString pathAndQuery, QString host, int port)
{
    // With no "?" left(-1) is the whole text and no query is set.
    const int nQuestion = pathAndQuery.indexOf(QLatin1Char('?'));
    // Example: "/nodename?nodename=a" is split at index 9 into the path "/nodename" and the query
    // "nodename=a". The tolerant mode keeps escapes such as %26 as they are, which setPlayerName
    // needs for its encoded name.
    QUrl url = deviceUrl(host.isEmpty() ? my_sIPAddress : host, requestPort(port), pathAndQuery.left(nQuestion));
    if (nQuestion >= 0)
        url.setQuery(pathAndQuery.mid(nQuestion + 1), QUrl::TolerantMode);
    return getRequest(redirectingRequest(url));
}

QNetworkReply *AbstractQuiloDevice::sendNetworkRequest(QNetworkRequest *request)
{
    // Without a request there is still a reply: one that fails at once.
    return getRequest(request ? *request : QNetworkRequest());
}

// ---------------------------------------------------------------- POST, DELETE

QNetworkRequest AbstractQuiloDevice::xmlPostRequest(const QString &path, const QUrlQuery &query) const
{
    // XML posts and deletes take the port from the text my_sPort, JSON, form and plain posts from
    // the number my_nPort. A change of port has to reach both.
    QUrl url = deviceUrl(my_sIPAddress, my_sPort.toInt(), path);
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml"));
    qDebug().noquote() << QStringLiteral("post: ") + url.toString();
    return request;
}

QNetworkReply *AbstractQuiloDevice::postXMLFile(QString path, const QUrlQuery &query, QString fileName)
{
    QFile *pFile = new QFile(fileName);
    if (!pFile->open(QIODevice::ReadOnly)) {
        // A file that cannot be opened sends no request and gives a null reply, so the caller must
        // check before connecting to it.
        qDebug().noquote() << QStringLiteral("0postXMLFile could not open ") + fileName;
        delete pFile;
        return nullptr;
    }

    QNetworkReply *pReply = my_pNetworkManager->post(xmlPostRequest(path, query), pFile);
    // The network layer reads the body from the file while the reply runs.
    pFile->setParent(pReply);
    return pReply;
}

QNetworkReply *AbstractQuiloDevice::postXMLData(QString path, const QUrlQuery &query, const QByteArray &document)
{
    return my_pNetworkManager->post(xmlPostRequest(path, query), document);
}

QNetworkReply *AbstractQuiloDevice::deleteFile(QString path, const QUrlQuery &query)
{
    QUrl url = deviceUrl(my_sIPAddress, my_sPort.toInt(), path);
    url.setQuery(query);
    return my_pNetworkManager->deleteResource(QNetworkRequest(url));
}

QNetworkReply *AbstractQuiloDevice::deleteFile(QString path)
{
    return deleteFile(path, QUrlQuery());
}

QNetworkReply *AbstractQuiloDevice::postJsonData(QString path, QJsonDocument document)
{
    QNetworkRequest request(deviceUrl(my_sIPAddress, my_nPort, path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return postRequest(request, document.toJson(QJsonDocument::Compact));
}

QNetworkReply *AbstractQuiloDevice::postFormDataData(QString pathOrURL, QByteArray data)
{
    QUrl url;
    if (pathOrURL.startsWith(QLatin1String("http://"), Qt::CaseSensitive))
        url = QUrl(pathOrURL, QUrl::TolerantMode);
    else
        url = deviceUrl(my_sIPAddress, my_nPort, pathOrURL);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return postRequest(request, data);
}

QNetworkReply *AbstractQuiloDevice::postRequest(QString path, QByteArray data)
{
    return postRequest(QNetworkRequest(deviceUrl(my_sIPAddress, my_nPort, path)), data);
}

QNetworkReply *AbstractQuiloDevice::postRequest(QNetworkRequest request, QByteArray data)
{
    // JSON, form and plain posts all pass through here and are logged with their body; XML posts
    // go to the manager directly and log only their URL.
    qDebug().noquote() << QStringLiteral("9KVRDevice::postRequest") + request.url().toString()
                    + QString::fromUtf8(data);
    return my_pNetworkManager->post(request, data);
}

// ---------------------------------------------------------------- renaming

void AbstractQuiloDevice::setPlayerName(QString name)
{
    // Every byte outside the unreserved set is escaped, "+" and "&" too, so
    // the name cannot turn into a space or a second query item.
    const QString sPathAndQuery = QStringLiteral("/nodename?nodename=")
            + QString::fromLatin1(QUrl::toPercentEncoding(name));
    QNetworkReply *pReply = sendNetworkRequest(sPathAndQuery, QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    // The name held in the announce map is not changed here, so getName goes on returning the old
    // one until the map is updated.
    connect(pReply, &QNetworkReply::finished, this, &AbstractQuiloDevice::playerNameResponseSlot);
}

void AbstractQuiloDevice::playerNameResponseSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    // A failure is only logged; no signal tells the caller about it.
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0Error setting player name") + networkErrorName(pReply->error());
    }
    pReply->deleteLater();
}

// ---------------------------------------------------------------- body helpers

QString AbstractQuiloDevice::replyBodyText(const QByteArray &bytes)
{
    // The text ends at the first NUL: the five bytes a, b, NUL, c, d give "ab". Without a NUL the
    // whole body is decoded.
    const int nNul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nNul < 0 ? bytes.size() : nNul);
}

void AbstractQuiloDevice::limitReplySize(QNetworkReply *reply, qint64 nMaxBytes)
{
    // Two checks work together. A declared length over the limit stops the answer before its body
    // is taken in, and the count of waiting bytes catches an answer that declares no length or a
    // wrong one. An answer of exactly the limit passes.
    if (!reply)
        return;
    auto tooLarge = [reply]() {
        qDebug().noquote() << QStringLiteral("0answer too large, dropped ") + reply->url().toString();
        // Set before the abort, because abort emits finished at once and a slot run by it may
        // already ask isTooLarge.
        reply->setProperty(kTooLargeProperty, true);
        abortReply(reply);
    };
    // The reply is its own context object here. These connections therefore survive releaseReply,
    // which cuts only those to the receiver, and end with the reply.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, nMaxBytes, tooLarge]() {
        bool bOk = false;
        const qint64 nLength = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&bOk);
        // A missing or unreadable length leaves bOk false and decides nothing.
        if (bOk && nLength > nMaxBytes)
            tooLarge();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, nMaxBytes, tooLarge]() {
        // Counts unread bytes only, so it limits the whole answer as long as nobody reads before
        // finished. The slots in this class read the body only then.
        if (reply->bytesAvailable() > nMaxBytes)
            tooLarge();
    });
}

bool AbstractQuiloDevice::isTooLarge(const QNetworkReply *reply)
{
    // False for a null reply and for one that was never marked, since an unset property converts
    // to false.
    return reply && reply->property(kTooLargeProperty).toBool();
}

QString AbstractQuiloDevice::networkErrorName(QNetworkReply::NetworkError error)
{
    const char *pName = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    // A value without a name in the enum is shown as its number.
    return pName ? QString::fromLatin1(pName) : QString::number(int(error));
}

void AbstractQuiloDevice::releaseReply(QNetworkReply *pReply, const QObject *pReceiver)
{
    if (!pReply)
        return;
    // Only what reaches the receiver: the reply's own wiring to the network
    // layer must stay, or the abort never reaches the connection underneath.
    QObject::disconnect(pReply, nullptr, pReceiver, nullptr);
    // One that is done, or has already failed and finishes on its own, needs
    // no abort; aborting a failed one again only makes Qt complain.
    if (!pReply->isFinished() && pReply->error() == QNetworkReply::NoError)
        abortReply(pReply);
    // Deferred, because this may run inside a signal of the same reply.
    pReply->deleteLater();
}

void AbstractQuiloDevice::abortReply(QNetworkReply *pReply)
{
    // Emits finished before it returns, so connected slots run inside this call. They must release
    // the reply with deleteLater and not delete it, as the next line still uses it.
    pReply->abort();
    // Drops calls still queued for the reply, so that none of them runs on it after the abort.
    QCoreApplication::removePostedEvents(pReply, QEvent::MetaCall);
}

void AbstractQuiloDevice::cutLoose(QPointer<QNetworkReply> &pReply)
{
    QNetworkReply *pOld = pReply.data();
    // Cleared before the release, so that code run during the abort already finds no pending
    // request.
    pReply = nullptr;
    releaseReply(pOld, this);
}

// ---------------------------------------------------------------- keypad-style request loops

void AbstractQuiloDevice::initRequestLoop(RequestLoop &rLoop, int nTimeoutMs,
                                          void (AbstractQuiloDevice::*pTimeoutSlot)(),
                                          void (AbstractQuiloDevice::*pPollSlot)())
{
    // Both timers fire once and are started anew in each round. The next poll is therefore timed
    // from the end of the last answer, and a slow device does not collect overlapping requests.
    rLoop.pTimeout->setSingleShot(true);
    rLoop.pTimeout->setInterval(nTimeoutMs);
    connect(rLoop.pTimeout, &QTimer::timeout, this, pTimeoutSlot);
    rLoop.aRearm.setSingleShot(true);
    connect(&rLoop.aRearm, &QTimer::timeout, this, pPollSlot);
}

void AbstractQuiloDevice::enableRequestLoop(RequestLoop &rLoop, bool bEnable)
{
    // A restart cuts the old request loose instead of letting its aborted
    // answer schedule a second loop beside the new one.
    cutLoose(*rLoop.pPending);
    rLoop.pTimeout->stop();
    rLoop.aRearm.stop();
    // Starts with a request at once instead of waiting for the first re-arm. With false the loop
    // stays silent: request and both timers are gone.
    if (bEnable)
        pollRequestLoop(rLoop);
}

void AbstractQuiloDevice::pollRequestLoop(RequestLoop &rLoop)
{
    // After a finished round there is nothing to cut. This matters when a poll is asked for while
    // a request is still running, as it keeps one request per loop.
    cutLoose(*rLoop.pPending);
    rLoop.aRearm.stop();

    QNetworkReply *pReply = sendNetworkRequest(rLoop.sPath, QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    *rLoop.pPending = pReply;
    // Connecting after sending loses nothing, since the reply finishes from the event loop.
    connect(pReply, &QNetworkReply::finished, this, rLoop.pReplySlot);
    // Limits this one request; finishRequestLoop stops it when the answer comes.
    rLoop.pTimeout->start();
}

void AbstractQuiloDevice::timeOutRequestLoop(RequestLoop &rLoop)
{
    // The abort emits finished, which takes the loop through finishRequestLoop as an error, and
    // that arms the next poll. The timeout itself must not schedule one, or two would be due.
    if (*rLoop.pPending)
        abortReply(*rLoop.pPending);
    qDebug().noquote() << rLoop.sTimeoutText;
}

void AbstractQuiloDevice::finishRequestLoop(RequestLoop &rLoop, QNetworkReply *pReply)
{
    if (!pReply)
        return;

    qDebug().noquote() << rLoop.sReplyText + pReply->errorString();

    // This delay holds for a good answer and for a reply that is no longer the pending one, whose
    // body is not read.
    int nDelay = kRearmMs;
    bool bParse = false;
    QString sBody;
    if (pReply == *rLoop.pPending) {
        // Assumes failure until the error check below says otherwise. A timed-out or oversized
        // answer was aborted, so it counts as an error and waits this long too.
        nDelay = rLoop.nErrorRearmMs;
        if (pReply->error() == QNetworkReply::NoError) {
            sBody = replyBodyText(pReply->readAll());
            bParse = true;
            nDelay = kRearmMs;
        }
        *rLoop.pPending = nullptr;
    }
    // Left running, the timeout of this request could fire during the next one and abort it.
    rLoop.pTimeout->stop();
    rLoop.aRearm.start(nDelay);
    pReply->deleteLater();

    // Last, so a receiver of what the reader emits finds the loop consistent.
    if (bParse)
        (this->*rLoop.pBody)(sBody);
}

// ---------------------------------------------------------------- keypad-style /SyncStatus loop

void AbstractQuiloDevice::enableSyncStatusPolling(bool bEnable)
{
    enableRequestLoop(my_aSyncStatusLoop, bEnable);
}

void AbstractQuiloDevice::pollSyncStatus()
{
    pollRequestLoop(my_aSyncStatusLoop);
}

void AbstractQuiloDevice::timeoutSyncStatusSlot()
{
    timeOutRequestLoop(my_aSyncStatusLoop);
}

void AbstractQuiloDevice::syncStatusReplySlot()
{
    finishRequestLoop(my_aSyncStatusLoop, qobject_cast<QNetworkReply *>(sender()));
}

QVector<AbstractQuiloDevice::SyncStatusItem> AbstractQuiloDevice::parseSyncStatusItems(const QString &body)
{
    return parseSyncStatusDocument(body).aItems;
}

void AbstractQuiloDevice::parseSyncStatus(QString &body)
{
    // Taken before the items are read, so enterStage can tell an upgrade known from an earlier
    // document from one that began in this one.
    const bool bWasInProgress = my_aUpgradeState.bInProgress;
    bool bChanged = false;

    // The first stage item sets the flag and marks a change. A second one in the same document is
    // silent, while one in a later document only logs that the upgrade goes on.
    auto enterStage = [&](const QString &sAgainText, const QString &sEnteredText) {
        if (my_aUpgradeState.bInProgress) {
            if (bWasInProgress)
                qDebug().noquote() << sAgainText + getName();
            return;
        }
        my_aUpgradeState.bInProgress = true;
        qDebug().noquote() << QStringLiteral("1") + getName() + sEnteredText;
        bChanged = true;
    };
    // Returns whether the value was new, so the percent is logged only when it moves: 40, 40, 41
    // from a start of 0 logs 40 and 41.
    auto store = [&](int &nField, int nValue) {
        if (nField == nValue)
            return false;
        nField = nValue;
        bChanged = true;
        return true;
    };

    const QVector<SyncStatusItem> aItems = parseSyncStatusItems(body);
    // Items are applied in document order, so of two of the same kind the later one stands.
    for (const SyncStatusItem &item : aItems) {
        switch (item.eKind) {
        case SyncStatusItem::Model:
            // A new model is stored without marking a change, so it does not cause the signal by
            // itself.
            if (item.sModel != my_sModel)
                my_sModel = item.sModel;
            break;
        case SyncStatusItem::Stage2:
            enterStage(QStringLiteral("1UpgraeStatusStage2"), QStringLiteral(" entered stage 2"));
            break;
        case SyncStatusItem::Stage1:
            enterStage(QStringLiteral("1UpgradeStatusStage1"), QStringLiteral(" entered stage 1"));
            break;
        case SyncStatusItem::Total:
            store(my_aUpgradeState.nTotal, item.nValue);
            break;
        case SyncStatusItem::Step:
            store(my_aUpgradeState.nStep, item.nValue);
            break;
        case SyncStatusItem::Percent:
            if (store(my_aUpgradeState.nPercent, item.nValue))
                qDebug().noquote() << QStringLiteral("upgrade percent ") + QString::number(item.nValue);
            break;
        case SyncStatusItem::Retry:
            store(my_aUpgradeState.nRetry, item.nValue);
            break;
        case SyncStatusItem::Error:
            store(my_aUpgradeState.nError, item.nValue);
            break;
        case SyncStatusItem::Abortable:
            store(my_aUpgradeState.nAbortable, item.nValue);
            break;
        default:
            // What only a player's document means.
            break;
        }
    }

    // One signal for the whole document, after every item is stored, so receivers do not see a
    // half-updated state. A document that repeats the known values emits nothing.
    if (bChanged)
        emit QuiloUpgradingStatusChanged(my_aUpgradeState);
}

// ---------------------------------------------------------------- upgrade service

AbstractQuiloDevice::UpgradeStatus AbstractQuiloDevice::classifyUpgradeAnswer(const QString &body)
{
    // A plain text search, so quotes and case must match exactly. The order decides when several
    // match: a body with both available="false" and inProgress="true" counts as
    // NoUpgradeAvailable. An empty body matches none and ends as UpgradeCheckFailed.
    if (body.contains(QLatin1String("available=\"false\""), Qt::CaseSensitive))
        return NoUpgradeAvailable;
    if (body.contains(QLatin1String("available=\"true\""), Qt::CaseSensitive))
        return UpgradeAvailable;
    if (body.contains(QLatin1String("inProgress=\"true\""), Qt::CaseSensitive))
        return UpgradeInProgress;
    return UpgradeCheckFailed;
}

QNetworkReply *AbstractQuiloDevice::sendUpgradeRequest(const QString &sMode)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("upgrade"), sMode);
    // Port 81 is not remapped by requestPort, so each upgrade request goes to that port whatever
    // the device's own port is.
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/upgrade"), query, 81);
    limitReplySize(pReply, kMaxAnswerBytes);

    // The page waits for exactly one answer; a service that holds the
    // request must still end in one.
    QTimer::singleShot(my_nUpgradeRequestTimeoutMs, pReply, [pReply]() {
        // The reply is also the timer's context, so a deleted reply cancels the call. This check
        // covers one that has finished but still waits for its deletion.
        if (pReply->isFinished())
            return;
        qDebug().noquote() << QStringLiteral("2upgrade request timed out");
        // Emits finished, so a timeout reaches stage0ResponseSlot like any other answer.
        pReply->abort();
    });

    connect(pReply, &QNetworkReply::finished, this, &AbstractQuiloDevice::stage0ResponseSlot);
    return pReply;
}

void AbstractQuiloDevice::upgradeCheckSlot()
{
    sendUpgradeRequest(QStringLiteral("check"));
}

void AbstractQuiloDevice::upgradeThis()
{
    sendUpgradeRequest(QStringLiteral("this"));
    // Clears the progress of an earlier run at once, without waiting for the device to answer. The
    // in-progress flag is not touched: parseSyncStatus sets it when the device reports a stage.
    my_aUpgradeState.nTotal = 0;
    my_aUpgradeState.nStep = 0;
    my_aUpgradeState.nPercent = 0;
    // Sent even if the counters were already zero, unlike in parseSyncStatus.
    emit QuiloUpgradingStatusChanged(my_aUpgradeState);
}

void AbstractQuiloDevice::upgradeAVRSlot()
{
    sendUpgradeRequest(QStringLiteral("avr"));
}

void AbstractQuiloDevice::stage0ResponseSlot()
{
    // The check, "this" and "avr" requests all end here, and the signal does not say which of them
    // was answered.
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;

    const QString sBody = replyBodyText(pReply->readAll());
    qDebug().noquote() << QStringLiteral("2stage0Response() ") + sBody;

    // The reply's error is not asked for: a failed request without a recognisable body comes out
    // as UpgradeCheckFailed, so the page still gets its one answer.
    const UpgradeStatus eStatus = classifyUpgradeAnswer(sBody);
    switch (eStatus) {
    case NoUpgradeAvailable:
        qDebug().noquote() << QStringLiteral("2No upgrade available");
        break;
    case UpgradeAvailable:
        qDebug().noquote() << QStringLiteral("2Upgrade Available!");
        break;
    case UpgradeInProgress:
        qDebug().noquote() << QStringLiteral("2Upgrade Started");
        break;
    case UpgradeCheckFailed:
        qDebug().noquote() << QStringLiteral("2Unable to check");
        break;
    }

    // Released before the signal: a receiver may drop the whole device.
    pReply->deleteLater();
    emit PlayerUpgradeStateChanged(eStatus);
}

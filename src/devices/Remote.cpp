/*
 * Talks to one player over HTTP, one ordinary request at a time. sendCommand() sends at once while
 * my_pReply is null and otherwise files the URL as a command, a playlist window or an image;
 * flushQueue() later picks the next one. A request's kind travels as the user name or text of its
 * URL and becomes a flag when it is sent, which finishedNetworkRequestSlot() reads to decide what
 * the body is for. Flags left over from one request would therefore misdirect the next answer.
 * Upgrade commands go past this line as parallel requests, and volume changes are repeated by a
 * timer until the player reports the wanted level.
 */
#include "devices/Remote.h"

#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/SettingItem.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace {

const int kNetworkTimeoutMs = 8000;
const int kErrorPauseMs = 3000;
const int kHoldOffMs = 3000;
const int kCheckStatesMs = 1000;
const int kDelayPauseMs = 2000;
// Sends allowed for one requested volume before checkRequestedStates() gives up.
const int kCheckStatesLimit = 4;
// Command answers are a few lines of XML; a body past this is no answer of ours.
const qint64 kMaxReplyBytes = 4 * 1024 * 1024;

// Caller and device texts go into a query as values, never as syntax.
QString queryValue(const QString &sValue)
{
    // "Kitchen & Bar" becomes "Kitchen%20%26%20Bar", so its "&" cannot start a new parameter. The
    // encoded text is plain ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(sValue));
}

QString encodedQuery(const QList<QPair<QString, QString>> &aItems)
{
    QStringList aParts;
    for (const QPair<QString, QString> &aItem : aItems)
        aParts.append(queryValue(aItem.first) + QLatin1Char('=') + queryValue(aItem.second));
    return aParts.join(QLatin1Char('&'));
}

QByteArray untilNul(const QByteArray &aBytes)
{
    const int nNul = aBytes.indexOf('\0');
    return nNul < 0 ? aBytes : aBytes.left(nNul);
}

} // namespace

QString requestKindTag(RequestKind eKind)
{
    switch (eKind) {
    case RequestKind::ArtworkImageCache:
        return QStringLiteral("ArtworkImageCache");
    case RequestKind::ServiceImageCache:
        return QStringLiteral("ServiceImageCache");
    case RequestKind::ExternalImageCache:
        return QStringLiteral("ExternalImageCache");
    case RequestKind::PlaylistItem:
        return QStringLiteral("PlaylistItem");
    case RequestKind::Notification:
        return QStringLiteral("Notification");
    case RequestKind::NotificationAction:
        return QStringLiteral("NotificationAction");
    case RequestKind::Command:
        break;
    }
    // A plain command has no tag, so its URL carries no user name.
    return QStringLiteral("");
}

RequestKind requestKindOf(const QUrl &aUrl)
{
    const QString sUser = aUrl.userName(QUrl::FullyDecoded);
    static const RequestKind aKinds[] = {
            RequestKind::ArtworkImageCache, RequestKind::ServiceImageCache, RequestKind::ExternalImageCache,
            RequestKind::PlaylistItem, RequestKind::Notification, RequestKind::NotificationAction};
    for (RequestKind eKind : aKinds) {
        if (sUser == requestKindTag(eKind))
            return eKind;
    }
    // No user name, or one that is not a known tag, means a plain command.
    return RequestKind::Command;
}

bool isImageRequestKind(RequestKind eKind)
{
    return eKind == RequestKind::ArtworkImageCache || eKind == RequestKind::ServiceImageCache
            || eKind == RequestKind::ExternalImageCache;
}

// A parent that is not a MUSCDevice leaves my_pDevice null; commands are then discarded when they
// are sent.
Remote::Remote(QObject *parent)
    : QObject(parent), my_pDevice(qobject_cast<MUSCDevice *>(parent))
{
    my_pNetworkTimeoutTimer = new QTimer(this);
    // Not made single-shot like the others: it keeps ticking until checkRequestedStates() stops
    // it.
    my_pCheckStatesTimer = new QTimer(this);
    my_pRepeatTimer = new QTimer(this);
    my_pShuffleTimer = new QTimer(this);
    my_pPlaylistModeTimer = new QTimer(this);
    my_pDelayPauseTimer = new QTimer(this);
    my_pErrorPauseTimer = new QTimer(this);
    my_pNetworkTimeoutTimer->setSingleShot(true);
    // Coarse timers may fire up to 5% early: a slow answer cut short, a pause
    // that is no pause.
    my_pNetworkTimeoutTimer->setTimerType(Qt::PreciseTimer);
    my_pDelayPauseTimer->setTimerType(Qt::PreciseTimer);
    my_pErrorPauseTimer->setTimerType(Qt::PreciseTimer);
    my_pErrorPauseTimer->setSingleShot(true);
    my_pErrorPauseTimer->setInterval(kErrorPauseMs);
    my_pRepeatTimer->setSingleShot(true);
    my_pShuffleTimer->setSingleShot(true);
    my_pPlaylistModeTimer->setSingleShot(true);
    my_pDelayPauseTimer->setSingleShot(true);

    my_pCommandQueue = new QList<QUrl *>();
    my_pArtworkStack = new QVector<QUrl *>();
    my_pPlaylistStack = new QVector<QUrl *>();
    my_pParallelRequests = new QMap<QString, QNetworkReply *>();

    connect(my_pNetworkTimeoutTimer, &QTimer::timeout, this, &Remote::networkTimeoutSlot);
    connect(my_pCheckStatesTimer, &QTimer::timeout, this, &Remote::checkRequestedStates);
    if (my_pDevice)
        connect(my_pDevice, &MUSCDevice::PlayerExitedUpgradeMode, this, &Remote::exitedUpgradeModeSlot);
    connect(my_pDelayPauseTimer, &QTimer::timeout, this, &Remote::delayPauseTimeoutSlot);
    connect(my_pErrorPauseTimer, &QTimer::timeout, this, &Remote::errorPauseEndedSlot);
}

Remote::~Remote()
{
    my_pNetworkTimeoutTimer->stop();
    // The lists own the URLs waiting in them, and my_pCurrentUrl owns the one sent last. A URL
    // moves from one to the other when it is sent, so it is freed once.
    qDeleteAll(*my_pCommandQueue);
    qDeleteAll(*my_pArtworkStack);
    qDeleteAll(*my_pPlaylistStack);
    delete my_pCommandQueue;
    delete my_pArtworkStack;
    delete my_pPlaylistStack;
    delete my_pParallelRequests;
    delete my_pCurrentUrl;
}

QUrl Remote::deviceUrl(const QString &sPathAndQuery, bool bFixedPort) const
{
    const QString sAddress = my_pDevice ? my_pDevice->my_sIPAddress : QStringLiteral("127.0.0.1");
    // Some requests go to port 11000 whatever port the device was found on. The pattern below adds
    // the slash after the port, so callers pass the path without a leading one.
    const int nPort = bFixedPort ? 11000 : (my_pDevice ? my_pDevice->my_nPort : 11000);
    return QUrl(QStringLiteral("http://%1:%2/%3").arg(sAddress).arg(nPort).arg(sPathAndQuery));
}

// ---- request builders ------------------------------------------------------

void Remote::sendCommand(QString sCommand)
{
    sendCommand(new QUrl(deviceUrl(sCommand, false)));
}

void Remote::sendCommand(QString sCommand, QString sHost, QString sPort)
{
    sendCommand(new QUrl(QStringLiteral("http://%1:%2/%3").arg(sHost, sPort, sCommand)));
}

void Remote::sendCommand(QString sPath, QList<QPair<QString, QString>> &aQuery)
{
    // deviceUrl() adds the slash itself; a second one would change the path.
    if (sPath.startsWith(QLatin1Char('/')))
        sPath.remove(0, 1);
    QUrl *pUrl = new QUrl(deviceUrl(sPath, true));
    pUrl->setQuery(encodedQuery(aQuery));
    sendCommand(pUrl);
}

void Remote::sendCommand(QString sPath, QList<QPair<QByteArray, QByteArray>> &aQuery)
{
    QList<QPair<QString, QString>> aItems;
    for (const QPair<QByteArray, QByteArray> &aItem : aQuery)
        aItems.append(qMakePair(QString::fromLatin1(aItem.first), QString::fromLatin1(aItem.second)));
    QUrl *pUrl = new QUrl(deviceUrl(sPath, true));
    pUrl->setQuery(encodedQuery(aItems));
    sendCommand(pUrl);
}

void Remote::startRequest(const QUrl &aUrl, const QString &sMyURL)
{
    QNetworkRequest aRequest(aUrl);
    my_pReply = my_pDevice->getRequest(aRequest);
    AbstractQuiloDevice::limitReplySize(my_pReply, kMaxReplyBytes);
    // The URL by which the answer is judged. After a redirect it is still the one first asked for,
    // so an ending such as "GitVersion" is recognised on the final answer.
    my_pReply->setProperty("myURL", sMyURL);
    connect(my_pReply, &QNetworkReply::errorOccurred, this, &Remote::networkRequestErrorSlot);
    connect(my_pReply, &QNetworkReply::finished, this, &Remote::finishedNetworkRequestSlot);
    // Starting a running timer restarts it, so a redirected request gets the full 8 seconds again.
    my_pNetworkTimeoutTimer->start(kNetworkTimeoutMs);
}

void Remote::sendCommand(QUrl *pUrl)
{
    if (!pUrl)
        return;
    // This method owns the URL from the call on, whether it is sent, filed or, as here, thrown
    // away.
    if (!my_pDevice) {
        delete pUrl;
        return;
    }

    if (!my_pReply) {
        // The previous URL is kept until now because networkTimeoutSlot() still logs it.
        delete my_pCurrentUrl;
        my_pCurrentUrl = nullptr;
        // Reads the kind from the user name, so it has to run before the name is removed. The name
        // must be gone when the request is sent, since HTTP would take it for a login.
        setRequestTypeFromUser(pUrl);
        qDebug().noquote() << QStringLiteral("sendCommand ") + pUrl->toString();
        pUrl->setUserName(QString());
        // A new command starts its own count; redirected requests bypass this method and so keep
        // counting.
        my_nRedirectCount = 0;
        startRequest(*pUrl, pUrl->toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo));
        my_pCurrentUrl = pUrl;
        return;
    }

    // A reply is pending, so the URL waits. It keeps its user name while it does, and its kind is
    // read from it again when its turn comes.
    const RequestKind eKind = requestKindOf(*pUrl);
    if (isImageRequestKind(eKind)) {
        my_pArtworkStack->append(pUrl);
    } else if (eKind == RequestKind::PlaylistItem) {
        qDebug().noquote() << QStringLiteral("adding to playlist stack: ") + pUrl->toString();
        my_pPlaylistStack->append(pUrl);
    } else {
        // Only the newest volume level is worth sending.
        for (auto it = my_pCommandQueue->begin(); it != my_pCommandQueue->end();) {
            if ((*it)->path(QUrl::FullyDecoded).contains(QLatin1String("Volume"))) {
                delete *it;
                it = my_pCommandQueue->erase(it);
            } else {
                ++it;
            }
        }
        my_pCommandQueue->append(pUrl);
    }
}

void Remote::setRequestTypeFromUser(QUrl *pUrl)
{
    const QString sText = pUrl->toString();
    const QString sUser = pUrl->userName(QUrl::FullyDecoded);
    // Both playlist requests are known by their text, the others by user name. The wording built
    // in getANewCurrentPlaylistSlot() and getPlaylistItems() must therefore stay in step with
    // these strings, or their answers lose their kind. A plain command sets no flag.
    if (sText.endsWith(QLatin1String("Playlist?&length=1")))
        my_bPlaylistLengthRequest = true;
    else if (sText.contains(QLatin1String("Playlist?&start")))
        my_bPlaylistRangeRequest = true;
    else if (sUser == QLatin1String("ServiceImageCache"))
        my_bServiceImageRequest = true;
    else if (sUser == QLatin1String("ArtworkImageCache"))
        my_bArtworkImageRequest = true;
    else if (sUser == QLatin1String("ExternalImageCache"))
        my_bExternalImageRequest = true;
    else if (sUser == QLatin1String("Notification"))
        my_bNotificationRequest = true;
    else if (sUser == QLatin1String("NotificationAction"))
        my_bNotificationActionRequest = true;
}

void Remote::sendParallelCommand(QUrl *pUrl)
{
    // The URL is only read here and stays the caller's, so the address of a local variable will
    // do, in contrast to sendCommand().
    if (!pUrl || !my_pDevice)
        return;
    QNetworkRequest aRequest(*pUrl);
    QNetworkReply *pReply = my_pDevice->getRequest(aRequest);
    AbstractQuiloDevice::limitReplySize(pReply, kMaxReplyBytes);
    const QString sEncoded = pUrl->toString(QUrl::FullyEncoded | QUrl::RemoveUserInfo);
    pReply->setProperty("myURL", sEncoded);
    qDebug().noquote() << QStringLiteral("sending parallelCommand ") + sEncoded;
    const QString sKey = QString::fromLatin1(untilNul(pUrl->toEncoded()));
    // Filed by its encoded URL, so a second request for the same URL pushes the first out of the
    // map while that one is still running; the finished slot deals with such a reply.
    my_pParallelRequests->insert(sKey, pReply);
    connect(pReply, &QNetworkReply::errorOccurred, this, &Remote::parallelNetworkRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &Remote::finishedParallelNetworkRequestSlot);
}

// ---- queue -----------------------------------------------------------------

void Remote::flushQueue()
{
    // Commands go first and in the order they were given. Playlist windows come next and pictures
    // last, as each step is reached only when the lists before it are empty.
    if (!my_pCommandQueue->isEmpty()) {
        sendCommand(my_pCommandQueue->takeFirst());
        return;
    }
    if (!my_pPlaylistStack->isEmpty()) {
        emit commandQueueEmptySignal();
        // Taken from the end: after a fast scroll the window asked for last is loaded before those
        // already scrolled past.
        sendCommand(my_pPlaylistStack->takeLast());
        return;
    }
    emit commandQueueEmptySignal();
    emit playlistCommandStackEmptySignal();
    if (my_pArtworkStack->isEmpty()) {
        emit artworkCommandStackEmptySignal();
        return;
    }
    // Newest picture first, as with the playlist windows.
    sendCommand(my_pArtworkStack->takeLast());
}

QUrl Remote::redirectUrl(const QUrl &aPossibleRedirect, const QUrl &aOldRedirect)
{
    if (!aPossibleRedirect.isEmpty() && aPossibleRedirect != aOldRedirect)
        return aPossibleRedirect;
    // An empty URL tells the caller there is no redirect to follow.
    return QUrl();
}

// A command that cannot go on counts as failed: pause, then the line moves on.
// No answer will clear its kind, and a kind left set would claim the next
// command's answer.
void Remote::failPendingCommand()
{
    clearLastRequestFlag();
    // During an upgrade no pause is started, so the line stands still until
    // exitedUpgradeModeSlot() sets it going again.
    if (my_pDevice && !my_pDevice->my_bUpgrading)
        my_pErrorPauseTimer->start();
}

// A command sent during the pause now holds the line; its own answer moves
// the line on. Sending from here would file the oldest waiting command
// again, behind the newer ones.
void Remote::errorPauseEndedSlot()
{
    if (my_pReply)
        return;
    flushQueue();
}

void Remote::finishedNetworkRequestSlot()
{
    // The answer is in, whatever it says; left running, the timer could cut short a later request.
    my_pNetworkTimeoutTimer->stop();
    qDebug().noquote() << QStringLiteral("finishedNetworkRequestSlot()");

    if (my_pReply) {
        QNetworkReply *pReply = my_pReply;
        const QString sMyURL = pReply->property("myURL").toString();

        if (pReply->error() != QNetworkReply::NoError) {
            qDebug().noquote() << QStringLiteral("http finishedNetworkRequestSlot Error ") + AbstractQuiloDevice::networkErrorName(pReply->error())
                            + QStringLiteral(" ") + sMyURL;
            // Comes before abort(), so that nothing the reply still emits can lead back into this
            // object.
            disconnect(pReply, nullptr, this, nullptr);
            pReply->abort();
            pReply->deleteLater();
            // Frees the line before the pause, so a command given meanwhile is sent at once and
            // not filed.
            my_pReply = nullptr;
            failPendingCommand();
            return;
        }

        my_aRedirectUrl = redirectUrl(pReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(),
                                      my_aRedirectUrl);
        if (!my_aRedirectUrl.isEmpty()) {
            disconnect(pReply, nullptr, this, nullptr);
            pReply->deleteLater();
            my_pReply = nullptr;
            // A relative target has no scheme or host and takes those of sMyURL; an absolute one
            // comes through as it is.
            const QUrl aTarget = QUrl(sMyURL).resolved(my_aRedirectUrl);
            // Emptied so that the next answer is not compared with this target: a redirect to the
            // same place again counts as a redirect, and the counter below ends such a loop.
            my_aRedirectUrl.clear();

            if (sMyURL.contains(QLatin1String(":11000/Info?"))) {
                // Nothing is sent for these; the line must not wait on them.
                qDebug().noquote() << QStringLiteral("not following redirect of ") + sMyURL;
                // Has to come before flushQueue(), which may set the flags of the next request.
                clearLastRequestFlag();
                if (!my_pDevice->my_bUpgrading)
                    flushQueue();
                return;
            }
            const QString sScheme = aTarget.scheme().toLower();
            // Other schemes, such as "file" or "ftp", do not lead to a player's answer and count
            // as a failed command.
            if (sScheme != QLatin1String("http") && sScheme != QLatin1String("https")) {
                qDebug().noquote() << QStringLiteral("refusing redirect of ") + sMyURL + QStringLiteral(" to ")
                                + aTarget.toString();
                failPendingCommand();
                return;
            }
            if (my_nRedirectCount >= kMaxRedirects) {
                qDebug().noquote() << QStringLiteral("too many redirects for ") + sMyURL;
                failPendingCommand();
                return;
            }
            // The flags are left as they are on this path, so the answer from the new place is
            // still handled as the kind first asked for.
            ++my_nRedirectCount;
            QUrl aRedirected(aTarget);
            sendRedirectedRequest(&aRedirected, sMyURL);
            return;
        }

        QString sBody = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        // The flags are tested in a fixed order and the one that matches is cleared, which leaves
        // the next request a clean start. For a length request nothing more is done with the body
        // here.
        if (my_bPlaylistLengthRequest) {
            my_bPlaylistLengthRequest = false;
        } else if (my_bPlaylistRangeRequest) {
            my_bPlaylistRangeRequest = false;
            qDebug().noquote() << QStringLiteral("emit parsePlaylistItems");
            if (my_pDevice)
                my_pDevice->parsePlaylistItems(sBody);
        } else if (my_bNotificationRequest) {
            my_bNotificationRequest = false;
            qDebug().noquote() << QStringLiteral("emit receivedNotification ") + sBody;
            emit receivedNotification(sBody);
        } else if (my_bNotificationActionRequest) {
            my_bNotificationActionRequest = false;
            qDebug().noquote() << QStringLiteral("NotifcationActionRequest ");
            if (sBody.contains(QLatin1String("<update>updating</update>")))
                my_pDevice->startUpgrade();
        } else if (!my_pCheckStatesTimer->isActive()) {
            if (sMyURL.endsWith(QLatin1String("GitVersion")))
                parseXML(sBody, this);
            else
                qDebug().noquote() << QStringLiteral("processXML() unknown response") + sMyURL;
        } else {
            // During a volume check the answer may carry the level the player has now set. It is
            // stored first, so that checkRequestedStates() compares the new value and can stop.
            parseXML(sBody, this);
            // my_pReply is still set at this point, so a Volume command sent by the check is filed
            // and leaves through flushQueue() below.
            checkRequestedStates();
        }

        my_aRedirectUrl.clear();
        disconnect(pReply, nullptr, this, nullptr);
        pReply->deleteLater();
        // The handlers above may have let go of this reply and started another request; that newer
        // reply must not be forgotten here.
        if (my_pReply == pReply)
            my_pReply = nullptr;
    }

    // An upgrading player gets nothing more from the line; exitedUpgradeModeSlot() resumes it.
    if (my_pDevice && !my_pDevice->my_bUpgrading)
        flushQueue();
}

void Remote::sendRedirectedRequest(QUrl *pTarget, QString sMyURL)
{
    setRequestTypeFromUser(pTarget);
    // A user name in the target is removed for the same reason as in sendCommand().
    pTarget->setUserName(QString());
    startRequest(*pTarget, sMyURL);
}

void Remote::networkRequestErrorSlot(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
    my_bServiceImageRequest = false;
    my_bArtworkImageRequest = false;
    my_bExternalImageRequest = false;
    flushQueue();
}

void Remote::networkTimeoutSlot()
{
    if (my_pCurrentUrl)
        qDebug().noquote() << QStringLiteral("networkTimeoutSlot() ") + my_pCurrentUrl->toString()
                        + QStringLiteral(" Remote(0x%1)").arg(quintptr(this), 0, 16);
    if (my_pReply) {
        QNetworkReply *pReply = my_pReply;
        // Cleared before flushQueue(), which could otherwise do no more than file the next command
        // again.
        my_pReply = nullptr;
        // Only what reaches us: the reply's own wiring carries the abort down
        // to the connection, which would otherwise stay busy for good.
        disconnect(pReply, nullptr, this, nullptr);
        AbstractQuiloDevice::abortReply(pReply);
        pReply->deleteLater();
    }
    clearLastRequestFlag();
    // After a timeout the line moves on at once, without the 3 second pause that follows a failed
    // command.
    flushQueue();
    // As long as my_bSyncStatusSeen is unset, a timeout also makes the device start its querying
    // again.
    if (my_pDevice && !my_pDevice->my_bSyncStatusSeen)
        my_pDevice->startQueryingDevice();
}

// ---- parallel requests -----------------------------------------------------

void Remote::finishedParallelNetworkRequestSlot()
{
    qDebug().noquote() << QStringLiteral("Remote::finishedParallelNetworkRequestSlot");
    QNetworkReply *pSender = qobject_cast<QNetworkReply *>(sender());
    // A second request for the same URL takes the first one's place in the map.
    const bool bSenderFiled = pSender && !my_pParallelRequests->key(pSender).isNull();
    for (auto it = my_pParallelRequests->constBegin(); it != my_pParallelRequests->constEnd(); ++it) {
        QNetworkReply *pReply = it.value();
        // Looks for a finished reply without error, which need not be the sender. Its body is
        // logged and not used further.
        if (pReply->isFinished() && pReply->error() == QNetworkReply::NoError) {
            const QString sKey = it.key();
            qDebug().noquote() << QStringLiteral("found a finished response ")
                            + AbstractQuiloDevice::replyBodyText(pReply->readAll());
            my_pParallelRequests->remove(sKey);
            pReply->deleteLater();
            // remove() has made the iterator invalid, so the loop cannot go on.
            break;
        }
    }
    if (!pSender)
        return;
    // A failed reply reports its error before it counts as finished; drop it here.
    if (pSender->error() != QNetworkReply::NoError) {
        const QString sKey = my_pParallelRequests->key(pSender);
        // A reply pushed out of the map by a later request has no key, so the newer entry under
        // the same URL stays.
        if (!sKey.isNull() && my_pParallelRequests->value(sKey) == pSender)
            my_pParallelRequests->remove(sKey);
        pSender->deleteLater();
    } else if (!bSenderFiled) {
        pSender->deleteLater();
    }
}

void Remote::parallelNetworkRequestErrorSlot(QNetworkReply::NetworkError error)
{
    qDebug().noquote() << QStringLiteral("Remote::parallelNetworkRequestErrorSlot network error ") + AbstractQuiloDevice::networkErrorName(error);
    for (auto it = my_pParallelRequests->begin(); it != my_pParallelRequests->end(); ++it) {
        QNetworkReply *pReply = it.value();
        // The reply that raised this error does not count as finished yet and is left to
        // finishedParallelNetworkRequestSlot(). What matches here is one that failed and finished
        // earlier.
        if (pReply->isFinished() && pReply->error() != QNetworkReply::NoError) {
            my_pParallelRequests->erase(it);
            pReply->abort();
            pReply->deleteLater();
            // One entry per call: erase() has made the iterator invalid.
            break;
        }
    }
}

// ---- reply contents --------------------------------------------------------

void Remote::parseXML(QString &sResponse, QObject *pRemoteObject)
{
    // The object is passed in untyped; anything but a Remote with a device is ignored.
    Remote *pRemote = qobject_cast<Remote *>(pRemoteObject);
    if (!pRemote || !pRemote->my_pDevice)
        return;
    MUSCDevice *pDevice = pRemote->my_pDevice;

    QXmlStreamReader aReader(sResponse);
    while (!aReader.atEnd()) {
        aReader.readNext();
        if (aReader.hasError())
            break;
        if (!aReader.isStartElement())
            continue;
        if (aReader.name() == QLatin1String("volume")) {
            // Steps from the start tag to its text: "<volume>35</volume>" sets my_nVolume to 35.
            // Text that is no number leaves the known volume alone.
            aReader.readNext();
            bool bOk = false;
            const int nVolume = aReader.text().toString().toInt(&bOk);
            if (bOk && pDevice->my_pPlayerStatus)
                pDevice->my_pPlayerStatus->my_nVolume = nVolume;
        } else if (aReader.name() == QLatin1String("version")) {
            aReader.readNext();
            // An empty element has no text token, so the version already known is kept.
            if (aReader.isCharacters()) {
                pDevice->my_sVersion = aReader.text().toString();
                if (SettingItem *pSetting = pDevice->my_aSettings.value(QStringLiteral("quiloversion"), nullptr))
                    pSetting->setAttribute(QStringLiteral("value"), pDevice->my_sVersion);
                qDebug().noquote() << QStringLiteral("set player version to ") + pDevice->my_sVersion;
            }
        }
    }
}

// ---- requested volume ------------------------------------------------------

void Remote::setVolume(int nLevel)
{
    if (!my_pDevice || !my_pDevice->my_pPlayerStatus)
        return;
    // This level is already being worked on or was reached, so the retries are not started over.
    if (nLevel == my_pDevice->my_pPlayerStatus->my_nVolumeRequested)
        return;
    my_pDevice->setVolumeRequested(nLevel);
    // A new level gets its full number of tries, even if the last one had used up some.
    my_nCheckStatesRetryCount = 0;
    // While the timer runs, the new level waits for the next check. Dragging a slider thus does
    // not send a command for each step.
    if (my_pCheckStatesTimer->isActive())
        return;
    my_pCheckStatesTimer->start(kCheckStatesMs);
    // The first command goes out now and not after the first second.
    checkRequestedStates();
}

void Remote::setMasterVolume(int nLevel)
{
    if (!my_pDevice || !my_pDevice->my_pPlayerStatus)
        return;
    // Tested here as well as in setVolume(): otherwise my_bTellSlaves would be set with nothing
    // sent, and would affect a later volume command.
    if (nLevel == my_pDevice->my_pPlayerStatus->my_nVolumeRequested)
        return;
    // Must be set before setVolume(), which may send the command before it returns.
    my_bTellSlaves = true;
    setVolume(nLevel);
}

void Remote::checkRequestedStates()
{
    // Counts timer ticks and answers alike. Runs 0 to 3 may send the level; the fifth call sees 4,
    // resets the counter and stops the timer, so an unreachable level does not keep the player
    // busy.
    const int nRuns = my_nCheckStatesRetryCount++;
    if (nRuns >= kCheckStatesLimit) {
        qDebug().noquote() << QStringLiteral("my_nCheckStatesRetryCount reached");
        my_nCheckStatesRetryCount = 0;
        my_pCheckStatesTimer->stop();
        return;
    }
    PlayerStatus *pStatus = my_pDevice ? my_pDevice->my_pPlayerStatus : nullptr;
    // Ends the check when the current volume is unknown (-1), when no level was requested, or when
    // the player has reached the requested one.
    if (!pStatus || pStatus->my_nVolume == -1 || pStatus->my_nVolumeRequested < 0
        || pStatus->my_nVolume == pStatus->my_nVolumeRequested) {
        my_nCheckStatesRetryCount = 0;
        my_pCheckStatesTimer->stop();
        return;
    }
    if (my_bTellSlaves && my_pDevice->isMaster())
        sendCommand(QStringLiteral("Volume?level=%1&tell_slaves=1").arg(pStatus->my_nVolumeRequested));
    else
        sendCommand(QStringLiteral("Volume?level=%1").arg(pStatus->my_nVolumeRequested));
    my_bTellSlaves = false;
}

// ---- commands --------------------------------------------------------------

void Remote::gitVersion()
{
    sendCommand(QStringLiteral("GitVersion"));
}

void Remote::previous()
{
    sendCommand(QStringLiteral("Back"));
}

void Remote::next()
{
    const QString sUrl = my_pDevice && my_pDevice->my_pPlayerStatus ? my_pDevice->my_pPlayerStatus->my_sSkipURL
                                                                    : QString();
    // The player's own skip path takes precedence over the plain command. Its leading slash is cut
    // off because deviceUrl() adds one: "/Next?x=1" is sent as "Next?x=1".
    if (!sUrl.isEmpty())
        sendCommand(sUrl.mid(1));
    else
        sendCommand(QStringLiteral("Skip"));
}

void Remote::loveAction()
{
    if (my_pDevice && my_pDevice->my_pPlayerStatus)
        sendCommand(my_pDevice->my_pPlayerStatus->my_sLoveURL.mid(1));
}

void Remote::banAction()
{
    if (my_pDevice && my_pDevice->my_pPlayerStatus)
        sendCommand(my_pDevice->my_pPlayerStatus->my_sBanURL.mid(1));
}

void Remote::pause()
{
    // While the delay runs a pause is swallowed, since delayPauseTimeoutSlot() sends one at its
    // end.
    if (my_pDelayPauseTimer->isActive())
        return;
    sendCommand(QStringLiteral("Pause"));
}

void Remote::issueAndDelayAllPauses()
{
    // A further call restarts the 2 seconds, so a burst of calls ends in a single pause after the
    // last one.
    my_pDelayPauseTimer->start(kDelayPauseMs);
}

void Remote::delayPauseTimeoutSlot()
{
    // A single-shot timer is no longer active when its timeout slot runs, so the test in pause()
    // lets this one through.
    pause();
}

void Remote::stop()
{
    sendCommand(QStringLiteral("Stop"));
}

void Remote::play()
{
    sendCommand(QStringLiteral("Play"));
}

void Remote::play(int nId)
{
    sendCommand(QStringLiteral("Play?id=%1").arg(nId));
}

void Remote::seekSong(int nPosition)
{
    sendCommand(QStringLiteral("Play?seek=%1").arg(nPosition));
}

void Remote::sendKeyPress(int nKey)
{
    sendCommand(QStringLiteral("keypress?key=%1").arg(nKey));
}

void Remote::repeat(int nState)
{
    // Stored before the player has answered, so a quick second toggleRepeat() goes on from the
    // state just asked for.
    if (my_pDevice && my_pDevice->my_pPlayerStatus)
        my_pDevice->my_pPlayerStatus->my_nRepeatRequested = nState;
    my_pRepeatTimer->start(kHoldOffMs);
    sendCommand(QStringLiteral("Repeat?state=%1").arg(nState));
}

void Remote::toggleRepeat()
{
    if (!my_pDevice || !my_pDevice->my_pPlayerStatus)
        return;
    // Goes through the states in the order 0, 2, 1 and back to 0. Another value, such as the
    // initial -1, sends nothing.
    switch (my_pDevice->my_pPlayerStatus->my_nRepeatRequested) {
    case 0:
        repeat(2);
        break;
    case 1:
        repeat(0);
        break;
    case 2:
        repeat(1);
        break;
    default:
        break;
    }
}

void Remote::shuffle(int nState)
{
    if (my_pDevice && my_pDevice->my_pPlayerStatus)
        my_pDevice->my_pPlayerStatus->my_nShuffleRequested = nState;
    my_pShuffleTimer->start(kHoldOffMs);
    sendCommand(QStringLiteral("Shuffle?state=%1").arg(nState));
}

void Remote::toggleShuffle()
{
    if (!my_pDevice || !my_pDevice->my_pPlayerStatus)
        return;
    // Whatever is not 0 turns to 0, the initial -1 included; 0 turns to 1.
    shuffle(my_pDevice->my_pPlayerStatus->my_nShuffleRequested != 0 ? 0 : 1);
}

void Remote::toggleMute()
{
}

void Remote::setPlaylistMode(int nMode)
{
    if (my_pDevice && my_pDevice->my_pPlayerStatus)
        my_pDevice->my_pPlayerStatus->my_nPlaylistMode = nMode;
    my_pPlaylistModeTimer->start(kHoldOffMs);
    sendCommand(QStringLiteral("PlaylistMode?value=%1").arg(nMode));
}

void Remote::sleep(QString sMinutes)
{
    sendCommand(QStringLiteral("Sleep?minutes=") + queryValue(sMinutes));
}

void Remote::toggleSleep()
{
    bool bOk = false;
    const int nMinutes = my_pDevice ? my_pDevice->my_sSleep.toInt(&bOk) : 0;
    QString sNext;
    // Moves up to the next step of 15, 30, 45, 60 and 90 minutes: 20 left gives "30", 75 gives
    // "90", and 90 or more gives "0". Text that is no number starts at "15".
    if (!bOk || nMinutes <= 14)
        sNext = QStringLiteral("15");
    else if (nMinutes <= 29)
        sNext = QStringLiteral("30");
    else if (nMinutes <= 44)
        sNext = QStringLiteral("45");
    else if (nMinutes <= 59)
        sNext = QStringLiteral("60");
    else if (nMinutes <= 89)
        sNext = QStringLiteral("90");
    else
        sNext = QStringLiteral("0");
    sleep(sNext);
}

void Remote::reindex()
{
    sendCommand(QStringLiteral("Reindex?logall=0"));
}

void Remote::allSongsRandom()
{
    sendCommand(QStringLiteral("ASR?service=LocalMusic"));
}

void Remote::getGenresForService(QString sService)
{
    sendCommand(QStringLiteral("Genres?service=") + queryValue(sService));
}

void Remote::groupAddSlavePlayer(MUSCDevice *pSlave)
{
    if (!pSlave || !my_pDevice)
        return;
    // The group name may hold spaces or "&", so it is encoded before it joins the query.
    sendCommand(QStringLiteral("AddSlave?slave=") + queryValue(pSlave->my_sIPAddress) + QStringLiteral("&group=")
                + queryValue(my_pDevice->getName()));
}

void Remote::groupRemoveSlavePlayer(MUSCDevice *pSlave)
{
    if (!pSlave)
        return;
    sendCommand(QStringLiteral("RemoveSlave?slave=") + queryValue(pSlave->my_sIPAddress));
}

void Remote::getANewCurrentPlaylistSlot()
{
    qDebug().noquote() << QStringLiteral("9getANewCurrentPlaylistSlot()");
    sendCommand(QStringLiteral("Playlist?&length=1"));
}

void Remote::getPlaylistItems(int nStart, int nEnd)
{
    QUrl *pUrl = new QUrl(deviceUrl(QStringLiteral("Playlist?&start=%1&end=%2").arg(nStart).arg(nEnd), true));
    // With this tag sendCommand() files a waiting URL on the playlist stack, behind commands and
    // ahead of pictures.
    pUrl->setUserName(requestKindTag(RequestKind::PlaylistItem));
    sendCommand(pUrl);
}

void Remote::getLimitedPlaylistItems(int nStart, int nEnd)
{
    // Cuts the stack to nine, so at most ten windows wait once the new one is filed. The oldest
    // lie at the front and go first.
    while (my_pPlaylistStack->size() > 9)
        delete my_pPlaylistStack->takeFirst();
    getPlaylistItems(nStart, nEnd);
}

void Remote::doneParsingPlaylist(PlaylistObject *pPlaylist)
{
    Q_UNUSED(pPlaylist)
}

// The path is the player's own text; it may only name a path on the player.
QUrl *Remote::notificationUrl(const QString &sPath, RequestKind eKind) const
{
    // The path is joined straight to the port below. Without its slash the text would run into the
    // number: "5/x" after 11000 would read as port 110005.
    if (!my_pDevice || !sPath.startsWith(QLatin1Char('/'))) {
        qDebug().noquote() << QStringLiteral("ignoring notification path ") + sPath;
        return nullptr;
    }
    const QString sText = QStringLiteral("http://%1:11000%2").arg(my_pDevice->my_sIPAddress, sPath);
    QUrl *pUrl = new QUrl(QUrl::fromEncoded(untilNul(sText.toUtf8()), QUrl::TolerantMode));
    // Checks after parsing that host and port are still the player's. The device's address goes
    // through QUrl too, so both sides are compared in the same normalised form.
    if (!pUrl->isValid() || pUrl->host() != QUrl(QStringLiteral("http://") + my_pDevice->my_sIPAddress).host()
        || pUrl->port() != 11000 || !pUrl->userInfo().isEmpty()) {
        qDebug().noquote() << QStringLiteral("ignoring notification path ") + sPath;
        delete pUrl;
        return nullptr;
    }
    // Set after the check above, which turns down a URL that already has user information.
    pUrl->setUserName(requestKindTag(eKind));
    return pUrl;
}

void Remote::getNotification(QString sPath)
{
    if (QUrl *pUrl = notificationUrl(sPath, RequestKind::Notification))
        sendCommand(pUrl);
}

void Remote::sendNotificationAction(QString sPath)
{
    if (QUrl *pUrl = notificationUrl(sPath, RequestKind::NotificationAction))
        sendCommand(pUrl);
}

void Remote::sendUpgradeStart()
{
    QUrl aUrl = QUrl::fromEncoded(untilNul(deviceUrl(QStringLiteral("Start"), true).toString().toUtf8()));
    // Sent as a parallel request, so it does not wait behind a pending reply or the filed
    // commands. The device is told right away, without waiting for the player's answer.
    sendParallelCommand(&aUrl);
    if (my_pDevice)
        my_pDevice->startUpgrade();
}

void Remote::sendUpgradeTryAgain()
{
    QUrl aUrl = QUrl::fromEncoded(untilNul(deviceUrl(QStringLiteral("TryAgain"), true).toString().toUtf8()));
    sendParallelCommand(&aUrl);
}

void Remote::sendUpgradeAbort()
{
    QUrl aUrl = QUrl::fromEncoded(untilNul(deviceUrl(QStringLiteral("Abort"), true).toString().toUtf8()));
    // Goes past the line as well, which stands still while the device is upgrading.
    sendParallelCommand(&aUrl);
    if (my_pDevice)
        my_pDevice->abortUpgrade();
}

void Remote::abortNetworkConnections()
{
    if (!my_pReply)
        return;
    QNetworkReply *pReply = my_pReply;
    // Frees the line, so the next sendCommand() sends at once. The waiting URLs are kept, and none
    // of them is sent from here.
    my_pReply = nullptr;
    // As the device lets go of its own: a reply that already failed is not
    // aborted again, which only makes Qt complain.
    AbstractQuiloDevice::releaseReply(pReply, this);
}

void Remote::clearLastRequestFlag()
{
    // Covers the flags setRequestTypeFromUser() can set. A kind added there needs its line here,
    // or its flag would outlast a failed request and claim the next answer.
    my_bPlaylistLengthRequest = false;
    my_bPlaylistRangeRequest = false;
    my_bServiceImageRequest = false;
    my_bArtworkImageRequest = false;
    my_bExternalImageRequest = false;
    my_bNotificationRequest = false;
    my_bNotificationActionRequest = false;
}

void Remote::exitedUpgradeModeSlot(MUSCDevice *pDevice)
{
    Q_UNUSED(pDevice)
    qDebug().noquote() << QStringLiteral("exitedUpgradeModeSlot");
    // The line stood still during the upgrade and gets its push here. The version is asked for
    // again afterwards, since an upgrade may have changed it; with a command already on its way,
    // that request is filed behind the others.
    flushQueue();
    gitVersion();
}

#include "devices/MUSCDevice.h"

#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "devices/Services2.h"
#include "devices/SettingItem.h"
#include "devices/SyncStatusDocument.h"

#include <QDebug>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QUrlQuery>

MUSCDevice *MUSCDevice::my_pStaticInstance = nullptr;

namespace {

const int kStatusRetryMs = 1000;
const int kLongPollGuardMs = 65000;
const int kShortGuardMs = 1000;
const int kSyncStatusRearmMs = 1000;
const int kStatusRearmWithEtagMs = 1;
const int kStartingUpgradeMs = 20000;
const int kSubscribedSettingsFirstMs = 2000;
const int kOfflineMisses = 10;
const int kGoneMisses = 30;

// The long-poll query. The etag is the device's own text, so it is percent
// encoded to keep it inside its one query value.
QUrlQuery longPollQuery(const QString &sEtag)
{
    QUrlQuery aQuery;
    aQuery.addQueryItem(QStringLiteral("etag"), QString::fromLatin1(QUrl::toPercentEncoding(sEtag)));
    aQuery.addQueryItem(QStringLiteral("timeout"), QStringLiteral("60.0"));
    return aQuery;
}

// The long polls do not follow redirects, so a 3xx ends without a network
// error and without a document; only a 2xx answer carries one.
bool isDocumentAnswer(QNetworkReply *pReply)
{
    if (!pReply || pReply->error() != QNetworkReply::NoError)
        return false;
    const QVariant aStatus = pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return !aStatus.isValid() || (aStatus.toInt() >= 200 && aStatus.toInt() < 300);
}

} // namespace

MUSCDevice::MUSCDevice(QObject *parent)
    : AbstractQuiloDevice(parent)
{
    my_pSlaves = new QStringList();
#ifdef Q_OS_MACOS
    my_sIPAddress = QStringLiteral("192.168.1.2");
#else
    my_sIPAddress = QStringLiteral("127.0.0.1");
#endif
    my_nPort = 11000;
    my_sModel = QStringLiteral("");
    my_sStatusEtag = QStringLiteral("");
    my_sSyncStatusEtag = QStringLiteral("");

    my_aDefaultImage.load(QStringLiteral(":/images-hdmiwidget/noartwork.jpg"));
    my_aNowPlayingImage = my_aDefaultImage;

    my_pRemote = new Remote(this);
    my_pPlayerStatus = new PlayerStatus(this);
    my_pStatusPollTimer = new QTimer(this);
    my_pSyncStatusPollTimer = new QTimer(this);
    my_pStatusTimeoutTimer = new QTimer(this);
    my_pSyncStatusTimeoutTimer = new QTimer(this);
    my_pStartingUpgradeTimer = new QTimer(this);
    my_pTrackTimeTimer = new QTimer(this);

    my_pStatusPollTimer->setSingleShot(true);
    my_pSyncStatusPollTimer->setSingleShot(true);
    my_pStatusTimeoutTimer->setSingleShot(true);
    my_pSyncStatusTimeoutTimer->setSingleShot(true);
    my_pStartingUpgradeTimer->setSingleShot(true);
    my_aSubscribedSettingsTimer.setSingleShot(true);

    connect(my_pStatusPollTimer, &QTimer::timeout, this, &MUSCDevice::pollMUSCDeviceStatusSlot);
    connect(my_pSyncStatusPollTimer, &QTimer::timeout, this, &MUSCDevice::pollMUSCDeviceSyncStatusSlot);
    connect(my_pStatusTimeoutTimer, &QTimer::timeout, this, &MUSCDevice::pollMUSCDeviceStatusTimeoutSlot);
    connect(my_pSyncStatusTimeoutTimer, &QTimer::timeout, this, &MUSCDevice::pollMUSCDeviceSyncStatusTimeoutSlot);
    connect(my_pStartingUpgradeTimer, &QTimer::timeout, this, &MUSCDevice::startingUpgradeTimeoutSlot);
    connect(my_pTrackTimeTimer, &QTimer::timeout, this, &MUSCDevice::updateTrackTimeTimeout);
    connect(&my_aSubscribedSettingsTimer, &QTimer::timeout, this, &MUSCDevice::pollSubscribedSettingsSlot,
            Qt::UniqueConnection);
}

MUSCDevice::~MUSCDevice()
{
    // Nothing of ours may hear from a reply that outlives us in the manager.
    dropReply(my_pSyncStatusReply);
    dropReply(my_pStatusReply);
    delete my_pSlaves;
    delete my_pStatusURL;
    delete my_pSyncStatusURL;
}

void MUSCDevice::dropReply(QNetworkReply *&pReply)
{
    if (!pReply)
        return;
    QNetworkReply *pOld = pReply;
    pReply = nullptr;
    releaseReply(pOld, this);
}

void MUSCDevice::dropReply(QPointer<QNetworkReply> &pReply)
{
    QNetworkReply *pOld = pReply.data();
    pReply.clear();
    dropReply(pOld);
}

// ---------------------------------------------------------------- lifecycle

void MUSCDevice::startQueryingDevice()
{
    qDebug().noquote() << QStringLiteral("8startQueryingDevice()");
    my_nStatusMissCount = 0;
    my_nSyncStatusMissCount = 0;

    const QString sStatus = QStringLiteral("http://%1:%2/Status").arg(my_sIPAddress).arg(my_nPort);
    const QString sSyncStatus = QStringLiteral("http://%1:%2/SyncStatus").arg(my_sIPAddress).arg(my_nPort);
    delete my_pStatusURL;
    my_pStatusURL = new QUrl(sStatus);
    delete my_pSyncStatusURL;
    my_pSyncStatusURL = new QUrl(sSyncStatus);
    // A restart asks for fresh documents: an old etag would park the first polls.
    my_sStatusEtag = QStringLiteral("");
    my_sSyncStatusEtag = QStringLiteral("");

    dropReply(my_pSyncStatusReply);
    dropReply(my_pStatusReply);

    pollMUSCDeviceStatusTimeoutSlot();

    dropReply(my_pSyncStatusReply);
    pollMUSCDeviceSyncStatusSlot();
    ++my_nSyncStatusMissCount;
    checkIfPlayerIsOffline();

    if (!my_pServices)
        updateServicesObject();

    if (!my_pTrackTimeTimer->isActive())
        my_pTrackTimeTimer->start(300);
}

void MUSCDevice::stopQueryingDevice()
{
    my_pStatusPollTimer->stop();
    my_pSyncStatusPollTimer->stop();
    my_pTrackTimeTimer->stop();
}

void MUSCDevice::abortNetworkConnections()
{
    dropReply(my_pSyncStatusReply);
    dropReply(my_pStatusReply);
}

void MUSCDevice::updateServicesObject()
{
    if (my_pPendingServices) {
        QObject::disconnect(my_pPendingServices, nullptr, nullptr, nullptr);
        my_pPendingServices->deleteLater();
        my_pPendingServices = nullptr;
    }
    if (!isAuthenticated())
        return;
    my_pPendingServices = new Services2(this);
    connect(my_pPendingServices, &Services2::ServicesDataModelFinishedChanged, this,
            &MUSCDevice::processNewServicesSlot);
}

void MUSCDevice::processNewServicesSlot()
{
    if (!my_pPendingServices || !my_pPendingServices->isParsed())
        return;
    if (my_pServices)
        my_pServices->deleteLater();
    my_pServices = my_pPendingServices;
    my_pPendingServices = nullptr;
    checkIfReadySlot();
    emit PlayerServicesUpdatedSignal();
}

void MUSCDevice::checkIfReadySlot()
{
    if (!my_bSyncStatusSeen || my_bReadyReported)
        return;
    if (my_pServices && my_pServices->isParsed()) {
        my_bReadyReported = true;
        my_pRemote->gitVersion();
        emit MUSCDeviceReady(this);
        qDebug().noquote() << QStringLiteral("8KVRDevice ready");
        updateQualityImage();
        my_aSubscribedSettingsTimer.start(kSubscribedSettingsFirstMs);
        return;
    }
    if (my_bRequiresAuthentication && !my_bAuthenticated) {
        my_bReadyReported = true;
        emit MUSCDeviceRequiresAuthentication(this);
    }
}

bool MUSCDevice::isAuthenticated()
{
    return !my_bRequiresAuthentication || my_bAuthenticated;
}

bool MUSCDevice::requiresAuthentication()
{
    return !isAuthenticated();
}

// ---------------------------------------------------------------- /Status long poll

void MUSCDevice::pollMUSCDeviceStatusSlot()
{
    dropReply(my_pStatusReply);
    if (my_bUpgrading) {
        qDebug().noquote() << QStringLiteral("upgrading, don't poll status this time");
        my_pStatusTimeoutTimer->start(kShortGuardMs);
        return;
    }
    if (!my_pStatusURL)
        return;
    if (!my_sStatusEtag.isEmpty()) {
        my_pStatusURL->setQuery(longPollQuery(my_sStatusEtag));
        my_pStatusTimeoutTimer->start(kLongPollGuardMs);
    } else {
        my_pStatusTimeoutTimer->start(kShortGuardMs);
    }
    my_pStatusReply = getRequest(QNetworkRequest(*my_pStatusURL));
    limitReplySize(my_pStatusReply, kMaxAnswerBytes);
    connect(my_pStatusReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::networkStatusRequestErrorSlot);
    connect(my_pStatusReply, &QNetworkReply::finished, this, &MUSCDevice::finishedStatusSlot);
}

void MUSCDevice::finishedStatusSlot()
{
    const int nGuardLeftMs = my_pStatusTimeoutTimer->remainingTime();
    my_pStatusTimeoutTimer->stop();
    QNetworkReply *pReply = my_pStatusReply;
    // With no pending reply there is no error code to read: a plain failure.
    const QNetworkReply::NetworkError eError = pReply ? pReply->error() : QNetworkReply::UnknownNetworkError;
    if (!isDocumentAnswer(pReply)) {
        qDebug().noquote() << QStringLiteral("http Status Error ") + getName();
        if (eError == QNetworkReply::AuthenticationRequiredError) {
            my_bRequiresAuthentication = true;
            my_bAuthenticated = false;
            checkIfReadySlot();
        } else {
            my_pStatusPollTimer->start(kStatusRetryMs);
        }
    } else {
        const QString sSentEtag = QUrlQuery(pReply->request().url()).queryItemValue(QStringLiteral("etag"), QUrl::FullyDecoded);
        const QString sBody = replyBodyText(pReply->readAll());
        // Online before the answer is read: a services list it makes (a new
        // "sid") must be free to send its request. The signals still follow
        // the answer's own.
        const bool bWasOffline = my_bOffline;
        my_bOffline = false;
        parseStatusXML(sBody);
        if (bWasOffline) {
            emit PlayerStateChanged(this);
            emit PlayerReadyStateChanged(this);
        }
        my_nStatusMissCount = 0;
        int nNextMs = my_sStatusEtag.isEmpty() ? kStatusRetryMs : kStatusRearmWithEtagMs;
        // The same etag back at once: the player did not hold the poll and
        // nothing changed, so asking again at once would only spin.
        if (!my_sStatusEtag.isEmpty() && my_sStatusEtag == sSentEtag
            && nGuardLeftMs > kLongPollGuardMs - kStatusRetryMs)
            nNextMs = kStatusRetryMs;
        my_pStatusPollTimer->start(nNextMs);
    }
    // A receiver may have restarted the loop meanwhile; its new request stays.
    if (pReply && my_pStatusReply == pReply)
        dropReply(my_pStatusReply);
}

void MUSCDevice::pollMUSCDeviceStatusTimeoutSlot()
{
    if (!my_bOffline)
        qDebug().noquote() << QStringLiteral("8pollKVRDeviceStatusTimeoutSlot() ") + getName();
    dropReply(my_pStatusReply);
    pollMUSCDeviceStatusSlot();
    if (my_bUpgrading)
        my_nStatusMissCount = 0;
    else
        ++my_nStatusMissCount;
    checkIfPlayerIsOffline();
}

void MUSCDevice::networkStatusRequestErrorSlot(QNetworkReply::NetworkError error)
{
    if (QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender())) {
        qDebug().noquote() << QStringLiteral("9network error ") + getName() + QStringLiteral(" ")
                        + networkErrorName(error) + pReply->request().url().toString();
    } else {
        qDebug().noquote() << QStringLiteral("9network error2 ") + getName() + QStringLiteral(" ")
                        + QString::number(int(error));
    }
    checkIfPlayerIsOffline();
}

// ---------------------------------------------------------------- /SyncStatus long poll

void MUSCDevice::pollMUSCDeviceSyncStatusSlot()
{
    dropReply(my_pSyncStatusReply);
    if (!my_pSyncStatusURL)
        return;
    if (!my_sSyncStatusEtag.isEmpty()) {
        my_pSyncStatusURL->setQuery(longPollQuery(my_sSyncStatusEtag));
        my_pSyncStatusTimeoutTimer->start(kLongPollGuardMs);
    } else {
        my_pSyncStatusTimeoutTimer->start(kShortGuardMs);
    }
    my_pSyncStatusReply = getRequest(QNetworkRequest(*my_pSyncStatusURL));
    limitReplySize(my_pSyncStatusReply, kMaxAnswerBytes);
    connect(my_pSyncStatusReply, &QNetworkReply::errorOccurred, this,
            &MUSCDevice::networkSyncStatusRequestErrorSlot);
    connect(my_pSyncStatusReply, &QNetworkReply::finished, this, &MUSCDevice::finishedSyncStatusSlot);
}

void MUSCDevice::finishedSyncStatusSlot()
{
    my_pSyncStatusTimeoutTimer->stop();
    QNetworkReply *pReply = my_pSyncStatusReply;
    if (isDocumentAnswer(pReply)) {
        parseSyncStatusXML(replyBodyText(pReply->readAll()));
        my_bSyncStatusSeen = true;
        if (my_bOffline) {
            my_bOffline = false;
            emit PlayerStateChanged(this);
            emit PlayerReadyStateChanged(this);
        }
        my_nSyncStatusMissCount = 0;
    } else if (pReply && pReply->error() == QNetworkReply::NoError) {
        // No network error but no document either (a redirect): a miss like any failure.
        ++my_nSyncStatusMissCount;
        checkIfPlayerIsOffline();
    }
    my_pSyncStatusPollTimer->start(kSyncStatusRearmMs);
    if (pReply && my_pSyncStatusReply == pReply)
        dropReply(my_pSyncStatusReply);
    checkIfReadySlot();
}

void MUSCDevice::pollMUSCDeviceSyncStatusTimeoutSlot()
{
    dropReply(my_pSyncStatusReply);
    pollMUSCDeviceSyncStatusSlot();
    ++my_nSyncStatusMissCount;
    checkIfPlayerIsOffline();
}

void MUSCDevice::networkSyncStatusRequestErrorSlot(QNetworkReply::NetworkError)
{
    ++my_nSyncStatusMissCount;
    checkIfPlayerIsOffline();
}

void MUSCDevice::checkIfPlayerIsOffline()
{
    if (my_bUpgrading)
        return;
    for (int nMisses : {my_nStatusMissCount, my_nSyncStatusMissCount}) {
        if (nMisses > kGoneMisses) {
            emit PlayerWentOffline(this);
        } else if (nMisses > kOfflineMisses) {
            my_bOffline = true;
            emit PlayerStateChanged(this);
            emit PlayerReadyStateChanged(this);
        }
    }
}

// ---------------------------------------------------------------- SyncStatus document

void MUSCDevice::parseSyncStatusXML(QString sBody)
{
    bool bModelChanged = false;
    bool bGroupingChanged = false;
    bool bZoneChanged = false;
    bool bUpgradingChanged = false;
    bool bVolumeChanged = false;
    bool bOutLevelChanged = false;
    bool bOutputChanged = false;
    bool bMasterSeen = false;
    bool bSlaveSeen = false;
    bool bBluetoothSeen = false;
    bool bZoneSlaveSeen = false;
    bool bZoneMasterSeen = false;
    QSet<QString> aSlavesSeen;
    QSet<QString> aSlavesKnown(my_pSlaves->cbegin(), my_pSlaves->cend());

    auto storeCounter = [&bUpgradingChanged](int &rCounter, int nValue) {
        if (nValue == rCounter)
            return false;
        rCounter = nValue;
        bUpgradingChanged = true;
        return true;
    };

    const SyncStatusDocument aDocument = parseSyncStatusDocument(sBody);
    for (const SyncStatusItem &aItem : aDocument.aItems) {
        switch (aItem.eKind) {
        case SyncStatusItem::Etag:
            my_sSyncStatusEtag = aItem.sText;
            break;
        case SyncStatusItem::Model:
            if (aItem.sModel != my_sModel) {
                my_sModel = aItem.sModel;
                bModelChanged = true;
            }
            break;
        case SyncStatusItem::Group:
            if (aItem.sText != my_sGroupName) {
                my_sGroupName = aItem.sText;
                bGroupingChanged = true;
            }
            break;
        case SyncStatusItem::Volume:
            if (aItem.nValue != my_pPlayerStatus->my_nVolume) {
                qDebug().noquote() << QStringLiteral("9volume:") + QString::number(aItem.nValue);
                my_pPlayerStatus->my_nVolume = aItem.nValue;
                bVolumeChanged = true;
            }
            break;
        case SyncStatusItem::OutLevel:
            if (aItem.nValue != my_pPlayerStatus->my_nOutLevel) {
                my_pPlayerStatus->my_nOutLevel = aItem.nValue;
                bOutLevelChanged = true;
            }
            break;
        case SyncStatusItem::Icon:
            my_sIconURL = aItem.sText;
            break;
        case SyncStatusItem::ZoneSlave:
            bZoneSlaveSeen = true;
            if (aItem.bTrue && !my_bZoneSlave) {
                my_bZoneSlave = true;
                bZoneChanged = true;
            }
            break;
        case SyncStatusItem::ZoneMaster:
            bZoneMasterSeen = true;
            if (aItem.bTrue && !my_bZoneMaster) {
                my_bZoneMaster = true;
                bZoneChanged = true;
            }
            break;
        case SyncStatusItem::Zone:
            my_sZoneName = aItem.sText;
            break;
        case SyncStatusItem::Bluetooth:
            if (aItem.bHasName)
                my_sBluetoothName = aItem.sName;
            if (my_sBluetoothID.isNull() || my_sBluetoothID != aItem.sText) {
                my_sBluetoothID = aItem.sText;
                emit PlayerBTOutputStateChanged(this);
                if (aItem.sText.isEmpty() && my_bBluetoothOutput) {
                    my_bBluetoothOutput = false;
                    bOutputChanged = true;
                } else if (!aItem.sText.isEmpty() && !my_bBluetoothOutput) {
                    my_bBluetoothOutput = true;
                    bOutputChanged = true;
                }
            }
            if (my_sBluetoothCodec != aItem.sCodec) {
                my_sBluetoothCodec = aItem.sCodec;
                emit PlayerBTOutputCodecChanged(my_sBluetoothCodec);
                updateQualityImage();
            }
            bBluetoothSeen = true;
            break;
        case SyncStatusItem::Slave:
            bSlaveSeen = true;
            if (aItem.bHasId) {
                aSlavesSeen.insert(aItem.sText);
                if (!aSlavesKnown.contains(aItem.sText)) {
                    aSlavesKnown.insert(aItem.sText);
                    my_pSlaves->append(aItem.sText);
                    bGroupingChanged = true;
                }
            }
            break;
        case SyncStatusItem::Master:
            bMasterSeen = true;
            if (aItem.bText && aItem.sText != my_sMasterIP) {
                my_sMasterIP = aItem.sText;
                bGroupingChanged = true;
            }
            break;
        case SyncStatusItem::Stage2:
        case SyncStatusItem::Stage1: {
            const int nStage = aItem.eKind == SyncStatusItem::Stage2 ? 2 : 1;
            if (!(my_bUpgrading && my_nUpgradeStage == nStage)) {
                my_bUpgrading = true;
                my_nUpgradeStage = nStage;
                my_pPlayerStatus->my_sNotifyURL = QStringLiteral("");
                qDebug().noquote() << getName() + (nStage == 2 ? QStringLiteral(" entered stage 2") : QStringLiteral(" entered stage 1"));
                bUpgradingChanged = true;
            }
            break;
        }
        case SyncStatusItem::Git:
            if (aItem.sText != my_sGit) {
                my_sGit = aItem.sText;
                bUpgradingChanged = true;
            }
            break;
        case SyncStatusItem::Total:
            storeCounter(my_nUpgradeTotal, aItem.nValue);
            break;
        case SyncStatusItem::Step:
            storeCounter(my_nUpgradeStep, aItem.nValue);
            break;
        case SyncStatusItem::Percent:
            if (storeCounter(my_nUpgradePercent, aItem.nValue))
                qDebug().noquote() << QStringLiteral("upgrade percent ") + QString::number(aItem.nValue);
            break;
        case SyncStatusItem::Retry:
            storeCounter(my_nUpgradeRetry, aItem.nValue);
            break;
        case SyncStatusItem::Error:
            storeCounter(my_nUpgradeError, aItem.nValue);
            break;
        case SyncStatusItem::Abortable:
            storeCounter(my_nUpgradeAbortable, aItem.nValue);
            break;
        }
    }

    for (int i = 0; i < my_pSlaves->size();) {
        if (aSlavesSeen.contains(my_pSlaves->at(i))) {
            ++i;
            continue;
        }
        const QString sAddress = my_pSlaves->takeAt(i);
        qDebug().noquote() << QStringLiteral("Removed slave: ") + sAddress;
        qDebug().noquote() << QStringLiteral("Count ") + QString::number(my_pSlaves->size());
        bGroupingChanged = true;
    }
    if (!bMasterSeen && !my_sMasterIP.isEmpty()) {
        my_sMasterIP = QStringLiteral("");
        bGroupingChanged = true;
    }
    if (!bSlaveSeen && !my_pSlaves->isEmpty()) {
        my_pSlaves->clear();
        bGroupingChanged = true;
    }
    if (!bZoneSlaveSeen && my_bZoneSlave) {
        my_bZoneSlave = false;
        bZoneChanged = true;
    }
    if (!bZoneMasterSeen && my_bZoneMaster) {
        my_bZoneMaster = false;
        bZoneChanged = true;
    }
    if (!bBluetoothSeen && my_bBluetoothOutput) {
        my_bBluetoothOutput = false;
        if (!my_sBluetoothID.isEmpty()) {
            my_sBluetoothID = QStringLiteral("");
            emit PlayerBTOutputStateChanged(this);
        }
        bOutputChanged = true;
        if (my_sBluetoothCodec != QLatin1String("None")) {
            my_sBluetoothCodec = QStringLiteral("None");
            emit PlayerBTOutputCodecChanged(my_sBluetoothCodec);
        }
    }

    if (bModelChanged)
        emit PlayerModelChanged(this);
    if (bGroupingChanged)
        emit PlayerGroupingChanged(this);
    if (bZoneChanged)
        emit PlayerZoneChanged(this);
    if (bUpgradingChanged)
        emit PlayerUpgradingStatusChanged(this);
    if (bVolumeChanged)
        emit PlayerVolumeChanged(this);
    if (bOutLevelChanged) {
        const int nLevel = my_pPlayerStatus->my_nOutLevel;
        qDebug().noquote() << QStringLiteral("9outLevelChanged from syncStatus") + QString::number(nLevel);
        emit PlayerOutLevelChanged(nLevel);
    }
    if (bOutputChanged) {
        emit PlayerOutputChanged(this);
        qDebug().noquote() << QStringLiteral("5PlayerOutputChanged")
                        + (my_bBluetoothOutput ? QStringLiteral("true") : QStringLiteral("false"));
    }
}

// ---------------------------------------------------------------- grouping

bool MUSCDevice::isMaster()
{
    return !my_pSlaves->isEmpty() || my_bZoneMaster;
}

bool MUSCDevice::isSlave()
{
    return !my_sMasterIP.isEmpty() || my_bZoneSlave;
}

QString MUSCDevice::getName()
{
    const bool bGrouped = isMaster() || isSlave();
    if (bGrouped && !my_sGroupName.isEmpty())
        return my_sGroupName;
    if (my_bZoneSlave || my_bZoneMaster)
        return my_sZoneName;
    return AbstractQuiloDevice::getName();
}

QString MUSCDevice::getMasterIP()
{
    if (!my_sMasterIP.isEmpty() || my_bZoneSlave)
        return my_sMasterIP;
    return QStringLiteral("");
}

int MUSCDevice::getSlaveCount()
{
    return my_pSlaves->size();
}

QString MUSCDevice::getSlaveIP(int nIndex)
{
    if (nIndex < 0 || nIndex >= my_pSlaves->size())
        return QStringLiteral("");
    return my_pSlaves->at(nIndex);
}

void MUSCDevice::removeSlave(MUSCDevice *)
{
    // The slave list follows the SyncStatus document alone.
}

bool MUSCDevice::isMusicAvailable()
{
    return !my_pPlayerStatus->my_sTitle1.isEmpty() || !my_pPlayerStatus->my_sTitle2.isEmpty();
}

// ---------------------------------------------------------------- upgrades

void MUSCDevice::startUpgrade()
{
    my_bUpgrading = true;
    my_pStartingUpgradeTimer->start(kStartingUpgradeMs);
    emit PlayerUpgradingStatusChanged(this);
}

void MUSCDevice::abortUpgrade()
{
    my_bUpgrading = true;
    my_pStartingUpgradeTimer->start(kStartingUpgradeMs);
    emit PlayerUpgradingStatusChanged(this);
}

void MUSCDevice::startingUpgradeTimeoutSlot()
{
    my_pStartingUpgradeTimer->stop();
}

void MUSCDevice::stage0ToVornHalResponseSlot(QString sStatus)
{
    qDebug().noquote() << QStringLiteral("8stage0ToVornHalResponseSlot") + sStatus;
    if (sStatus == QLatin1String("NotAvailable"))
        emit PlayerUpgradeStateChanged(NoUpgradeAvailable);
    else if (sStatus == QLatin1String("Available"))
        emit PlayerUpgradeStateChanged(UpgradeAvailable);
    else if (sStatus == QLatin1String("InProgress"))
        emit PlayerUpgradeStateChanged(UpgradeInProgress);
}

// ---------------------------------------------------------------- small operations

MUSCDevice *MUSCDevice::instance()
{
    return my_pStaticInstance;
}

void MUSCDevice::setStaticInstance(MUSCDevice *pDevice)
{
    my_pStaticInstance = pDevice;
}

void MUSCDevice::ipAddressChangedSlot(QString ipAddress)
{
    SettingItem *pSetting = my_aSettings.value(QStringLiteral("ipaddress"));
    if (!pSetting)
        return;
    pSetting->setAttribute(QStringLiteral("value"), ipAddress);
    emit PlayerSettingChanged(pSetting);
}

void MUSCDevice::ejectCDSlot()
{
    qDebug().noquote() << QStringLiteral("ejectCDSlot()");
    // The fixed command text, split into program and arguments as the
    // one-string form of QProcess::execute did.
    QProcess::execute(QStringLiteral("killall"),
                      {QStringLiteral("-1"), QStringLiteral("cdromd"), QStringLiteral("||"), QStringLiteral("eject")});
}

void MUSCDevice::PlayButtonPressed()
{
    const QString &sState = my_pPlayerStatus->my_sState;
    if (sState != QLatin1String("play") && sState != QLatin1String("stream"))
        my_pRemote->play();
    else
        my_pRemote->pause();
}

void MUSCDevice::PreviousButtonPressed()
{
    my_pRemote->previous();
}

void MUSCDevice::NextButtonPressed()
{
    my_pRemote->next();
}

void MUSCDevice::triggerResetSlot()
{
    QUrlQuery aQuery;
    aQuery.addQueryItem(QStringLiteral("reset"), QStringLiteral("1"));
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/trigger"), aQuery, 11000);
    connect(pReply, &QNetworkReply::finished, pReply, &QObject::deleteLater);
}

void MUSCDevice::updatePlaylist()
{
}

void MUSCDevice::invalidateSong()
{
    my_pPlayerStatus->my_nSong = -1;
}

void MUSCDevice::setVolumeRequested(int nVolume)
{
    my_pPlayerStatus->my_nVolumeRequested = nVolume;
    emit PlayerVolumeChanged(this);
}

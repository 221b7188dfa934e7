#include "devices/MUSCDevice.h"

#include "devices/ImageCache.h"
#include "devices/PlayerStatus.h"
#include "devices/Preset.h"
#include "devices/PresetsListModel.h"
#include "devices/Remote.h"
#include "devices/Service.h"
#include "devices/Services2.h"
#include "devices/StatusDocument.h"

#include <QDebug>
#include <QDomDocument>
#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QProcess>
#include <QSet>
#include <QSslConfiguration>
#include <QUrlQuery>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

MUSCDevice *MUSCDevice::my_pStaticInstance = nullptr;

namespace {

const int kStatusRetryMs = 1000;
const int kLongPollGuardMs = 65000;
const int kShortGuardMs = 1000;
const int kSyncStatusRearmMs = 1000;
const int kStatusRearmWithEtagMs = 1;
const int kStartingUpgradeMs = 20000;
const int kSubscribedSettingsFirstMs = 2000;
const int kSubscribedSettingsPollMs = 205000;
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

// Nearest integer, halves upward; false for a value no int can hold.
bool roundedLevel(double dValue, int &nLevel)
{
    if (!std::isfinite(dValue))
        return false;
    const double dRounded = std::floor(dValue + 0.5);
    if (dRounded < std::numeric_limits<int>::min() || dRounded > std::numeric_limits<int>::max())
        return false;
    nLevel = static_cast<int>(dRounded);
    return true;
}

bool roundedLevel(const QString &sText, int &nLevel)
{
    bool bOk = false;
    const double dValue = sText.toDouble(&bOk);
    return bOk && roundedLevel(dValue, nLevel);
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

// Text content: the token right after the start element, when it is character data.
bool readText(QXmlStreamReader &xml, QString &sText)
{
    if (xml.readNext() != QXmlStreamReader::Characters)
        return false;
    sText = xml.text().toString();
    return true;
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
        parseStatusXML(sBody);
        if (my_bOffline) {
            my_bOffline = false;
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

    QXmlStreamReader xml(sBody);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef sName = xml.name();
        if (sName == QLatin1String("SyncStatus")) {
            const QXmlStreamAttributes aAttributes = xml.attributes();
            for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                const QStringRef sAttr = aAttribute.name();
                const QString sValue = aAttribute.value().toString();
                if (sAttr == QLatin1String("etag")) {
                    my_sSyncStatusEtag = sValue;
                } else if (sAttr == QLatin1String("model")) {
                    if (sValue != my_sModel) {
                        my_sModel = sValue;
                        bModelChanged = true;
                    }
                } else if (sAttr == QLatin1String("group")) {
                    if (sValue != my_sGroupName) {
                        my_sGroupName = sValue;
                        bGroupingChanged = true;
                    }
                } else if (sAttr == QLatin1String("volume")) {
                    bool bOk = false;
                    const int nVolume = sValue.toInt(&bOk, 10);
                    if (bOk && nVolume != my_pPlayerStatus->my_nVolume) {
                        qDebug().noquote() << QStringLiteral("9volume:") + QString::number(nVolume);
                        my_pPlayerStatus->my_nVolume = nVolume;
                        bVolumeChanged = true;
                    }
                } else if (sAttr == QLatin1String("outlevel") || sAttr == QLatin1String("db")) {
                    int nLevel = 0;
                    if (roundedLevel(sValue, nLevel) && nLevel != my_pPlayerStatus->my_nOutLevel) {
                        my_pPlayerStatus->my_nOutLevel = nLevel;
                        bOutLevelChanged = true;
                    }
                } else if (sAttr == QLatin1String("icon")) {
                    my_sIconURL = sValue;
                } else if (sAttr == QLatin1String("zoneSlave")) {
                    bZoneSlaveSeen = true;
                    if (sValue == QLatin1String("true") && !my_bZoneSlave) {
                        my_bZoneSlave = true;
                        bZoneChanged = true;
                    }
                } else if (sAttr == QLatin1String("zoneMaster")) {
                    bZoneMasterSeen = true;
                    if (sValue == QLatin1String("true") && !my_bZoneMaster) {
                        my_bZoneMaster = true;
                        bZoneChanged = true;
                    }
                } else if (sAttr == QLatin1String("zone")) {
                    my_sZoneName = sValue;
                }
            }
        } else if (sName == QLatin1String("bluetoothOutput")) {
            QString sID = QStringLiteral("");
            QString sCodec = QStringLiteral("None");
            const QXmlStreamAttributes aAttributes = xml.attributes();
            for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                const QStringRef sAttr = aAttribute.name();
                if (sAttr == QLatin1String("codec"))
                    sCodec = aAttribute.value().toString();
                else if (sAttr == QLatin1String("name"))
                    my_sBluetoothName = aAttribute.value().toString();
                else if (sAttr == QLatin1String("id"))
                    sID = aAttribute.value().toString();
            }
            // An empty attribute must still count as "set" for the next document.
            if (sID.isNull())
                sID = QStringLiteral("");
            if (sCodec.isNull())
                sCodec = QStringLiteral("");
            if (my_sBluetoothID.isNull() || my_sBluetoothID != sID) {
                my_sBluetoothID = sID;
                emit PlayerBTOutputStateChanged(this);
                if (sID.isEmpty() && my_bBluetoothOutput) {
                    my_bBluetoothOutput = false;
                    bOutputChanged = true;
                } else if (!sID.isEmpty() && !my_bBluetoothOutput) {
                    my_bBluetoothOutput = true;
                    bOutputChanged = true;
                }
            }
            if (my_sBluetoothCodec != sCodec) {
                my_sBluetoothCodec = sCodec;
                emit PlayerBTOutputCodecChanged(my_sBluetoothCodec);
                updateQualityImage();
            }
            bBluetoothSeen = true;
        } else if (sName == QLatin1String("slave")) {
            bSlaveSeen = true;
            const QXmlStreamAttributes aAttributes = xml.attributes();
            for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                if (aAttribute.name() != QLatin1String("id"))
                    continue;
                const QString sAddress = aAttribute.value().toString();
                aSlavesSeen.insert(sAddress);
                if (!aSlavesKnown.contains(sAddress)) {
                    aSlavesKnown.insert(sAddress);
                    my_pSlaves->append(sAddress);
                    bGroupingChanged = true;
                }
            }
        } else if (sName == QLatin1String("master")) {
            bMasterSeen = true;
            QString sText;
            if (readText(xml, sText) && sText != my_sMasterIP) {
                my_sMasterIP = sText;
                bGroupingChanged = true;
            }
        } else if (sName == QLatin1String("UpgradeStatusStage2") || sName == QLatin1String("UpgradeStatusStage1")) {
            const int nStage = sName == QLatin1String("UpgradeStatusStage2") ? 2 : 1;
            if (!(my_bUpgrading && my_nUpgradeStage == nStage)) {
                my_bUpgrading = true;
                my_nUpgradeStage = nStage;
                my_pPlayerStatus->my_sNotifyURL = QStringLiteral("");
                qDebug().noquote() << getName() + (nStage == 2 ? QStringLiteral(" entered stage 2") : QStringLiteral(" entered stage 1"));
                bUpgradingChanged = true;
            }
        } else if (sName == QLatin1String("git")) {
            QString sText;
            if (readText(xml, sText) && sText != my_sGit) {
                my_sGit = sText;
                bUpgradingChanged = true;
            }
        } else {
            int *pCounter = nullptr;
            if (sName == QLatin1String("total"))
                pCounter = &my_nUpgradeTotal;
            else if (sName == QLatin1String("step"))
                pCounter = &my_nUpgradeStep;
            else if (sName == QLatin1String("percent"))
                pCounter = &my_nUpgradePercent;
            else if (sName == QLatin1String("retry"))
                pCounter = &my_nUpgradeRetry;
            else if (sName == QLatin1String("error"))
                pCounter = &my_nUpgradeError;
            else if (sName == QLatin1String("abortable"))
                pCounter = &my_nUpgradeAbortable;
            if (!pCounter)
                continue;
            const bool bPercent = pCounter == &my_nUpgradePercent;
            QString sText;
            if (!readText(xml, sText))
                continue;
            bool bOk = false;
            const int nValue = sText.toInt(&bOk, 10);
            if (bOk && nValue != *pCounter) {
                *pCounter = nValue;
                bUpgradingChanged = true;
                if (bPercent)
                    qDebug().noquote() << QStringLiteral("upgrade percent ") + QString::number(nValue);
            }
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
    Q_UNUSED(ipAddress)
    // Settings items are not built yet; nothing can have filed one.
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

// ---------------------------------------------------------------- settings

void MUSCDevice::pollSettingsSlot()
{
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Settings?schemaVersion=25"), QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processSettingsSlot);
}

void MUSCDevice::processSettingsSlot()
{
    // The settings model is not built yet: the answer is only released.
    if (QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender()))
        pReply->deleteLater();
}

void MUSCDevice::pollSubscribedSettingsSlot()
{
    my_aSubscribedSettingsTimer.start(kSubscribedSettingsPollMs);
    QJsonObject aBody;
    aBody.insert(QStringLiteral("timeout"), 200);
    aBody.insert(QStringLiteral("settings"), QJsonObject());
    my_aSubscribedSettingsDoc = QJsonDocument(aBody);
    // Nothing is subscribed until the settings model files items.
    if (my_aSubscribedSettings.isEmpty())
        return;
}

void MUSCDevice::parseSubscribedSettingsJsonSlot()
{
    if (QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender()))
        pReply->deleteLater();
}

void MUSCDevice::processNewPlaylistSlot()
{
}

// ---------------------------------------------------------------- now playing, artwork, presets, volume

// ---- Status document ---------------------------------------------------------

namespace {

// What one Status document changed; each flag leads to its signal at the end.
struct StatusChanges
{
    bool bQuality = false;
    bool bAutofill = false;
    bool bTime = false;
    bool bCursor = false;
    bool bPlayState = false;
    bool bActions = false;
    bool bIndex = false;
    bool bPlaylist = false;
    bool bPresets = false;
    bool bShuffle = false;
    bool bInputId = false;
    bool bIndexing = false;
    bool bSong = false;
    bool bService = false;
    bool bServiceDisplayName = false;
    bool bImage = false;
    bool bNowPlaying = false;
    bool bRepeat = false;
    bool bStreamUrl = false;
    bool bSleep = false;
};

bool readLongLong(const StatusElement &aElement, qint64 *pValue)
{
    if (!aElement.bCharacters)
        return false;
    bool bOk = false;
    const qint64 nValue = aElement.sText.toLongLong(&bOk);
    if (bOk)
        *pValue = nValue;
    return bOk;
}

bool readInt(const StatusElement &aElement, int *pValue)
{
    if (!aElement.bCharacters)
        return false;
    bool bOk = false;
    const int nValue = aElement.sText.toInt(&bOk);
    if (bOk)
        *pValue = nValue;
    return bOk;
}

// 64-bit numbers that land in int members are clamped rather than wrapped.
int clampToInt(qint64 nValue)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), nValue, std::numeric_limits<int>::max()));
}

template<typename T>
void storeIfDifferent(T &rMember, const T &aValue, bool &rMark)
{
    if (rMember != aValue) {
        rMember = aValue;
        rMark = true;
    }
}

} // namespace

void MUSCDevice::parseStatusXML(QString sDocument)
{
    PlayerStatus *pStatus = my_pPlayerStatus;
    if (!pStatus)
        return;

    const StatusDocument aDocument = parseStatusDocument(sDocument, my_bReadyReported);
    if (aDocument.bError)
        qDebug().noquote() << QStringLiteral("9Status document error ") + aDocument.sError;

    StatusChanges aChanged;
    bool bActionsOpen = false;
    QMap<QString, QXmlStreamAttributes> aCollectedActions;

    for (const StatusElement &aElement : aDocument.aElements) {
        const QString &sName = aElement.sName;
        if (sName == QLatin1String("status")) {
            my_sStatusEtag = aElement.aAttributes.value(QLatin1String("etag")).toString();
        } else if (sName == QLatin1String("actions")) {
            bActionsOpen = true;
        } else if (sName == QLatin1String("action")) {
            if (!bActionsOpen)
                continue;
            const QXmlStreamAttributes &aAttributes = aElement.aAttributes;
            const QString sAction = aAttributes.value(QLatin1String("name")).toString();
            const QString sUrl = aAttributes.value(QLatin1String("url")).toString();
            const int nState = aAttributes.hasAttribute(QLatin1String("state"))
                    ? aAttributes.value(QLatin1String("state")).toInt()
                    : -1;
            const int nCount = aAttributes.hasAttribute(QLatin1String("count"))
                    ? aAttributes.value(QLatin1String("count")).toInt()
                    : -1;
            aCollectedActions.insert(sAction, aAttributes);

            if (sAction == QLatin1String("back") || sAction == QLatin1String("skip")) {
                bool &rEnabled = sAction == QLatin1String("back") ? pStatus->my_bBackEnabled : pStatus->my_bSkipEnabled;
                QString &rUrl = sAction == QLatin1String("back") ? pStatus->my_sBackURL : pStatus->my_sSkipURL;
                if (sAction == QLatin1String("skip"))
                    storeIfDifferent(pStatus->my_nSkipCount, nCount, aChanged.bActions);
                const bool bEnabled = !sUrl.isEmpty();
                if (bEnabled != rEnabled || sUrl != rUrl) {
                    rEnabled = bEnabled;
                    rUrl = bEnabled ? sUrl : QStringLiteral("");
                    aChanged.bActions = true;
                }
            } else if (sAction == QLatin1String("love")) {
                storeIfDifferent(pStatus->my_bLoveEnabled, true, aChanged.bActions);
                storeIfDifferent(pStatus->my_sLoveURL, sUrl, aChanged.bActions);
                storeIfDifferent(pStatus->my_nLoveState, nState, aChanged.bActions);
            } else if (sAction == QLatin1String("ban")) {
                storeIfDifferent(pStatus->my_sBanURL, sUrl, aChanged.bActions);
                storeIfDifferent(pStatus->my_bBanEnabled, true, aChanged.bActions);
                storeIfDifferent(pStatus->my_nBanState, nState, aChanged.bActions);
            }
        } else if (sName == QLatin1String("quality")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_sQuality, aElement.sText, aChanged.bQuality);
        } else if (sName == QLatin1String("autofill")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_nAutofill, aElement.sText.toInt(), aChanged.bAutofill);
        } else if (sName == QLatin1String("totlen")) {
            if (aElement.bCharacters) {
                bool bOk = false;
                const float fLength = aElement.sText.toFloat(&bOk);
                if (bOk && (fLength != pStatus->my_fTotLen || qIsNaN(fLength) || qIsNaN(pStatus->my_fTotLen))) {
                    pStatus->my_fTotLen = fLength;
                    aChanged.bTime = true;
                }
            }
        } else if (sName == QLatin1String("cursor")) {
            int nValue = 0;
            if (readInt(aElement, &nValue))
                storeIfDifferent(pStatus->my_nCursor, nValue, aChanged.bCursor);
        } else if (sName == QLatin1String("state")) {
            if (aElement.bCharacters && aElement.sText != pStatus->my_sState) {
                pStatus->my_sState = aElement.sText;
                aChanged.bPlayState = true;
                aChanged.bActions = true;
            }
        } else if (sName == QLatin1String("mid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue) && clampToInt(nValue) != pStatus->my_nMid) {
                const bool bFirst = pStatus->my_nMid == -1;
                pStatus->my_nMid = clampToInt(nValue);
                if (!bFirst)
                    aChanged.bIndex = true;
            }
        } else if (sName == QLatin1String("pid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nPid, nValue, aChanged.bPlaylist);
        } else if (sName == QLatin1String("prid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nPrid, nValue, aChanged.bPresets);
        } else if (sName == QLatin1String("sid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue) && nValue != pStatus->my_nSid) {
                pStatus->my_nSid = nValue;
                qDebug().noquote() << getName() + QStringLiteral("service ID changed ") + QString::number(nValue);
                updateServicesObject();
            }
        } else if (sName == QLatin1String("shuffle") || sName == QLatin1String("repeat")) {
            const bool bShuffle = sName == QLatin1String("shuffle");
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue)) {
                const int nState = clampToInt(nValue);
                storeIfDifferent(bShuffle ? pStatus->my_nShuffle : pStatus->my_nRepeat, nState,
                                 bShuffle ? aChanged.bShuffle : aChanged.bRepeat);
                // While our own request is fresh the player may still report the old state.
                QTimer *pHoldOff = my_pRemote ? (bShuffle ? my_pRemote->my_pShuffleTimer : my_pRemote->my_pRepeatTimer)
                                              : nullptr;
                if (!pHoldOff || !pHoldOff->isActive())
                    (bShuffle ? pStatus->my_nShuffleRequested : pStatus->my_nRepeatRequested) = nState;
            }
        } else if (sName == QLatin1String("inputId")) {
            if (aElement.bCharacters)
                storeIfDifferent(my_sInputID, aElement.sText, aChanged.bInputId);
        } else if (sName == QLatin1String("indexing")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nIndexing, nValue, aChanged.bIndexing);
        } else if (sName == QLatin1String("song")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nSong, clampToInt(nValue), aChanged.bSong);
        } else if (sName == QLatin1String("secs")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue)) {
                const int nSecs = clampToInt(nValue);
                my_aPlaybackReferenceTime = QDateTime::currentDateTime().addSecs(-qint64(nSecs));
                storeIfDifferent(pStatus->my_nSecs, nSecs, aChanged.bTime);
            }
        } else if (sName == QLatin1String("service")) {
            storeIfDifferent(pStatus->my_sService, aElement.sText, aChanged.bService);
        } else if (sName == QLatin1String("serviceName")) {
            storeIfDifferent(pStatus->my_sServiceName, aElement.sText, aChanged.bServiceDisplayName);
        } else if (sName == QLatin1String("image")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_sImage, aElement.sText, aChanged.bImage);
        } else if (sName == QLatin1String("canSeek")) {
            int nValue = 0;
            if (readInt(aElement, &nValue))
                storeIfDifferent(pStatus->my_nCanSeek, nValue, aChanged.bNowPlaying);
        } else if (sName == QLatin1String("title1") || sName == QLatin1String("title2")
                   || sName == QLatin1String("title3") || sName == QLatin1String("artist")
                   || sName == QLatin1String("album")) {
            QString &rText = sName == QLatin1String("title1") ? pStatus->my_sTitle1
                    : sName == QLatin1String("title2")        ? pStatus->my_sTitle2
                    : sName == QLatin1String("title3")        ? pStatus->my_sTitle3
                    : sName == QLatin1String("artist")        ? pStatus->my_sArtist
                                                              : pStatus->my_sAlbum;
            if (aElement.bCharacters)
                storeIfDifferent(rText, aElement.sText, aChanged.bNowPlaying);
        } else if (sName == QLatin1String("notifyurl")) {
            // Only present once the player is ready (the reader drops it before).
            if (aElement.bCharacters && aElement.sText != pStatus->my_sNotifyURL) {
                pStatus->my_sNotifyURL = aElement.sText;
                if (my_pRemote)
                    my_pRemote->getNotification(pStatus->my_sNotifyURL);
            }
        } else if (sName == QLatin1String("streamUrl")) {
            if (aElement.sText != pStatus->my_sStreamURL) {
                pStatus->my_sStreamURL = aElement.sText;
                if (!aElement.sText.startsWith(QLatin1String("Capture:")))
                    pStatus->my_sLastStreamURL = aElement.sText;
                aChanged.bStreamUrl = true;
                aChanged.bService = true;
            }
        } else if (sName == QLatin1String("sleep")) {
            my_bHasSleep = true;
            const QString sSleep = aElement.bCharacters ? aElement.sText : QStringLiteral("Off");
            storeIfDifferent(my_sSleep, sSleep, aChanged.bSleep);
        }
    }

    // Elements a document leaves out reset what they stand for.
    const QString sNoArtwork = QStringLiteral(":/images-hdmiwidget/noartwork.jpg");
    if (!aDocument.has(QStringLiteral("streamUrl")) && !pStatus->my_sStreamURL.isEmpty()) {
        pStatus->my_sStreamURL = QStringLiteral("");
        aChanged.bStreamUrl = true;
    }
    const bool bTotLenSeen = aDocument.has(QStringLiteral("totlen"));
    if (!bTotLenSeen)
        pStatus->my_fTotLen = -1.0f;
    if (!aDocument.has(QStringLiteral("service")) && !pStatus->my_sService.isEmpty()) {
        pStatus->my_sService = QStringLiteral("");
        aChanged.bService = true;
    }
    if (!aDocument.has(QStringLiteral("serviceName")) && !pStatus->my_sServiceName.isEmpty()) {
        pStatus->my_sServiceName = QStringLiteral("");
        aChanged.bServiceDisplayName = true;
    }
    const bool bTitlesSeen = aDocument.has(QStringLiteral("title1")) && aDocument.has(QStringLiteral("title2"))
            && aDocument.has(QStringLiteral("title3"));
    if (!aDocument.has(QStringLiteral("title1")))
        pStatus->my_sTitle1 = QStringLiteral("");
    if (!aDocument.has(QStringLiteral("title2")))
        pStatus->my_sTitle2 = QStringLiteral("");
    if (!aDocument.has(QStringLiteral("title3")))
        pStatus->my_sTitle3 = QStringLiteral("");
    if (!aDocument.has(QStringLiteral("artist")))
        pStatus->my_sArtist = QStringLiteral("");
    if (!aDocument.has(QStringLiteral("album")))
        pStatus->my_sAlbum = QStringLiteral("");
    if (!aDocument.has(QStringLiteral("image")) && pStatus->my_sImage != sNoArtwork) {
        pStatus->my_sImage = sNoArtwork;
        aChanged.bImage = true;
    }
    if (!aDocument.has(QStringLiteral("notifyurl")) && !pStatus->my_sNotifyURL.isEmpty()) {
        pStatus->my_sNotifyURL = QStringLiteral("");
        emit PlayerNotificationClearedSignal();
    }
    if (!aDocument.has(QStringLiteral("actions"))) {
        storeIfDifferent(pStatus->my_bSkipEnabled, true, aChanged.bActions);
        storeIfDifferent(pStatus->my_bBackEnabled, true, aChanged.bActions);
        storeIfDifferent(pStatus->my_bLoveEnabled, false, aChanged.bActions);
        storeIfDifferent(pStatus->my_bBanEnabled, false, aChanged.bActions);
        storeIfDifferent(pStatus->my_sSkipURL, QStringLiteral(""), aChanged.bActions);
        storeIfDifferent(pStatus->my_sBackURL, QStringLiteral(""), aChanged.bActions);
        storeIfDifferent(pStatus->my_sLoveURL, QStringLiteral(""), aChanged.bActions);
        storeIfDifferent(pStatus->my_sBanURL, QStringLiteral(""), aChanged.bActions);
        storeIfDifferent(pStatus->my_nSkipCount, -1, aChanged.bActions);
        storeIfDifferent(pStatus->my_nLoveState, -1, aChanged.bActions);
        storeIfDifferent(pStatus->my_nBanState, -1, aChanged.bActions);
    }
    if (!aDocument.has(QStringLiteral("quality")) && !pStatus->my_sQuality.isEmpty()) {
        pStatus->my_sQuality = QStringLiteral("");
        aChanged.bQuality = true;
    }
    if (!aDocument.has(QStringLiteral("autofill")) && pStatus->my_nAutofill != -1) {
        pStatus->my_nAutofill = -1;
        aChanged.bAutofill = true;
    }
    if (!aDocument.has(QStringLiteral("inputId")) && !my_sInputID.isEmpty()) {
        my_sInputID = QStringLiteral("");
        emit PlayerInputIDChanged(my_sInputID);
    }

    if (!bTitlesSeen || aChanged.bSong || aChanged.bNowPlaying)
        emit PlayerStateChanged(this);
    if (aChanged.bPlayState)
        emit PlayerPlayStateChanged(this);
    if (aChanged.bSong)
        emit PlayerSongChanged(this);
    if (aChanged.bRepeat)
        emit PlayerRepeatStateChanged(this);
    if (aChanged.bShuffle)
        emit PlayerShuffleStateChanged(this);
    if (aChanged.bPlaylist)
        emit PlaylistChanged(this);
    if (aChanged.bIndexing) {
        emit PlayerIndexingChanged(this);
        if (SettingItem *pSetting = my_aSettings.value(QStringLiteral("reindex"), nullptr))
            emit PlayerSettingChanged(pSetting);
    }
    if (aChanged.bTime || !bTotLenSeen) {
        emit PlayerTimeChanged(this);
        updateNowPlayingTime();
    }
    if (aChanged.bCursor)
        emit PlayerCursorChanged(this);
    if (aChanged.bService) {
        emit PlayerServiceNameChanged(this);
        if (pStatus->my_sService != QLatin1String("Capture"))
            emit PlayerServiceNameChanged(pStatus->my_sService);
        updateServiceImage();
    }
    if (aChanged.bServiceDisplayName)
        emit PlayerServiceDisplayNameChanged(pStatus->my_sServiceName);
    if (aChanged.bActions || aCollectedActions != pStatus->my_aActions) {
        pStatus->my_aActions = aCollectedActions;
        pStatus->my_bLoveEnabled = aCollectedActions.contains(QStringLiteral("love"));
        pStatus->my_bBanEnabled = aCollectedActions.contains(QStringLiteral("ban"));
        emit PlayerActionsChanged(this);
    }
    if (aChanged.bPresets)
        updatePresets();
    if (aChanged.bSleep) {
        emit PlayerSleepTimerChanged(this);
        if (SettingItem *pSetting = my_aSettings.value(QStringLiteral("sleep"), nullptr))
            emit PlayerSettingChanged(pSetting);
    }
    if (aChanged.bIndex)
        emit PlayerIndexChanged(this);
    if (aChanged.bQuality) {
        emit PlayerQualityChanged(this);
        updateQualityImage();
    }
    if (aChanged.bAutofill)
        emit PlayerAutofillChanged(this);
    if (aChanged.bStreamUrl)
        emit PlayerStreamURLChanged(this);
    if (aChanged.bImage)
        getNewImage();
    if (aChanged.bInputId) {
        emit PlayerInputIDChanged(my_sInputID);
        if (pStatus->my_sService == QLatin1String("Capture") && my_sInputID != QLatin1String("bluetooth")
            && my_pServices) {
            if (Service *pService = my_pServices->getActiveService()) {
                emit PlayerServiceNameChanged(pService->my_sDisplayName);
                updateServiceImage();
            }
        }
    }
}

void MUSCDevice::updateNowPlayingTime()
{
    // An unknown length (empty total text) blanks the elapsed text too.
    my_sTotalTime = my_pPlayerStatus ? my_pPlayerStatus->getTotalTime() : QStringLiteral("");
    my_sElapsedTime = my_sTotalTime.isEmpty() ? QStringLiteral("") : my_pPlayerStatus->getElapsedTime();
    emit PlayerTimeChanged(my_sElapsedTime, my_sTotalTime);
}

void MUSCDevice::updateTrackTimeTimeout()
{
    if (!my_pPlayerStatus || my_bOffline || my_bUpgrading)
        return;
    const QString &sState = my_pPlayerStatus->my_sState;
    if (sState != QLatin1String("play") && sState != QLatin1String("stream"))
        return;
    const int nElapsed = clampToInt(my_aPlaybackReferenceTime.secsTo(QDateTime::currentDateTime()));
    if (nElapsed != my_pPlayerStatus->my_nSecs) {
        my_pPlayerStatus->my_nSecs = nElapsed;
        emit PlayerTimeChanged(this);
        updateNowPlayingTime();
    }
}

// ---- Artwork, icons and badges -----------------------------------------------

namespace {

// Bodies beyond this are cut off: no picture of ours is that large.
const qint64 kMaxImageBytes = 16 * 1024 * 1024;

// Pictures come from the player or from the places it names; other schemes
// (local files, data) are not ours to open.
bool isWebUrl(const QUrl &aUrl)
{
    const QString sScheme = aUrl.scheme().toLower();
    return aUrl.isValid() && !aUrl.host().isEmpty()
            && (sScheme == QLatin1String("http") || sScheme == QLatin1String("https"));
}

// Decodes an image reply by its Content-Type; the unknown-type line is the
// caller's, the jpeg/png lines only where bLogFormat is set.
QPixmap decodeImageReply(QNetworkReply *pReply, const QString &sUnknownLine, bool bLogFormat)
{
    const QString sContentType = QString::fromLatin1(pReply->rawHeader("Content-Type"));
    const QByteArray aBody = pReply->readAll();
    switch (ImageCache::formatRule(sContentType)) {
    case ImageCache::FormatJpeg:
        if (bLogFormat)
            qDebug().noquote() << QStringLiteral("9loading jpeg ") + pReply->url().toString();
        return ImageCache::decodePicture(aBody, "JPEG");
    case ImageCache::FormatPng:
        if (bLogFormat)
            qDebug().noquote() << QStringLiteral("9loading png ") + pReply->url().toString();
        return ImageCache::decodePicture(aBody, "PNG");
    case ImageCache::FormatRefused:
        return QPixmap();
    case ImageCache::FormatGuess:
        break;
    }
    qDebug().noquote() << sUnknownLine + sContentType;
    return ImageCache::decodePicture(aBody, nullptr);
}

} // namespace

void MUSCDevice::getNewImage()
{
    const QString sImage = my_pPlayerStatus ? my_pPlayerStatus->my_sImage : QString();
    qDebug().noquote() << QStringLiteral("8getNewImage() ") + sImage;
    if (sImage.isEmpty())
        return;

    // A newer picture replaces whatever is still on its way.
    dropReply(my_pArtworkReply);

    if (sImage.startsWith(QLatin1String(":/"))) {
        my_aNowPlayingImage = QPixmap(sImage);
        emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
        emit PlayerImageChanged(this);
        return;
    }

    QUrl aUrl;
    if (sImage.startsWith(QLatin1Char('/'))) {
        QString sText = QStringLiteral("http://%1:%2%3").arg(my_sIPAddress).arg(my_nPort).arg(sImage);
        if (sImage.startsWith(QLatin1String("/Artwork")))
            sText += QStringLiteral("&followRedirects=1");
        aUrl = QUrl(sText);
    } else {
        aUrl = QUrl(sImage);
    }
    if (!isWebUrl(aUrl)) {
        qDebug().noquote() << QStringLiteral("9loading now playing image failed ") + sImage;
        my_aNowPlayingImage = my_aDefaultImage;
        emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
        emit PlayerImageChanged(this);
        return;
    }
    qDebug().noquote() << QStringLiteral("8getNewImage() ") + aUrl.toString();

    QNetworkRequest aRequest(aUrl);
    aRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    aRequest.setMaximumRedirectsAllowed(16);
    QNetworkReply *pReply = getRequest(aRequest);
    my_pArtworkReply = pReply;
    limitReplySize(pReply, kMaxImageBytes);
    if (connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processImageSlot))
        qDebug().noquote() << QStringLiteral("8connected finished slot");
    if (connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::imageRequestErrorSlot))
        qDebug().noquote() << QStringLiteral("8connected error slot");
#ifndef QT_NO_SSL
    if (connect(pReply, &QNetworkReply::sslErrors, this, &MUSCDevice::onSslError))
        qDebug().noquote() << QStringLiteral("8connected onSsslErrors");
    qDebug().noquote() << QStringLiteral("Default SSL configuration isNull: ")
                    + (QSslConfiguration::defaultConfiguration().isNull() ? QStringLiteral("true") : QStringLiteral("false"));
    qDebug().noquote() << QStringLiteral("SSL configuration used by QNAM isNull: ")
                    + (aRequest.sslConfiguration().isNull() ? QStringLiteral("true") : QStringLiteral("false"));
#endif
}

void MUSCDevice::processImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    qDebug().noquote() << QStringLiteral("9processImageSlot() ") + pReply->url().query();
    pReply->deleteLater();
    if (pReply != my_pArtworkReply)
        return;
    my_pArtworkReply = nullptr;

    const QString sImage = my_pPlayerStatus ? my_pPlayerStatus->my_sImage : QString();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("9loading image network error ") + sImage;
        return;
    }
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load now playing image, unknown image format, attempt anyways "), true);
    if (!aPicture.isNull()) {
        my_aNowPlayingImage = aPicture;
    } else {
        qDebug().noquote() << QStringLiteral("9loading now playing image failed ") + sImage;
        my_aNowPlayingImage = my_aDefaultImage;
    }
    emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
    emit PlayerImageChanged(this);
}

void MUSCDevice::updateNowPlayingImage(QPixmap aImage)
{
    my_aNowPlayingImage = aImage;
    emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
    emit PlayerImageChanged(this);
}

void MUSCDevice::getServiceImage(Service *pService)
{
    if (!pService)
        return;
    const QString sIcon = pService->my_sIcon;
    if (sIcon.isEmpty() || my_aServiceIcons.contains(sIcon) || my_aPendingServiceIcons.contains(sIcon))
        return;

    if (sIcon.startsWith(QLatin1String(":/images-vorn-ui/"))) {
        my_aServiceIcons.insert(sIcon, QPixmap(sIcon));
        emit PlayerServiceImagesChanged(this);
        updateServiceImage();
        return;
    }

    QUrl aUrl;
    if (sIcon.startsWith(QLatin1Char('/'))) {
        aUrl = QUrl(QStringLiteral("http://%1:%2%3?service=%4&style=Sorvane")
                            .arg(my_sIPAddress)
                            .arg(my_nPort)
                            .arg(sIcon, QString::fromLatin1(QUrl::toPercentEncoding(pService->my_sName))));
    } else {
        aUrl = QUrl(sIcon);
    }
    if (!isWebUrl(aUrl)) {
        qDebug().noquote() << QStringLiteral("0loading service image network error ") + sIcon;
        return;
    }

    QNetworkReply *pReply = getRequest(QNetworkRequest(aUrl));
    limitReplySize(pReply, kMaxImageBytes);
    pReply->setProperty("serviceURL", sIcon);
    my_aPendingServiceIcons.append(sIcon);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processServiceImageSlot);
}

void MUSCDevice::processServiceImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    const QString sIcon = pReply->property("serviceURL").toString();
    my_aPendingServiceIcons.removeAll(sIcon);
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0loading service image network error ") + pReply->url().query();
        return;
    }
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load now playing image, unknown image format, attempt anyways "), false);
    if (aPicture.isNull())
        return;
    my_aServiceIcons.insert(sIcon, aPicture);
    emit PlayerServiceImagesChanged(this);
    updateServiceImage();
}

void MUSCDevice::updateServiceImage()
{
    QPixmap aPicture;
    if (my_pServices && my_bReadyReported) {
        if (Service *pService = my_pServices->getActiveService())
            aPicture = my_aServiceIcons.value(pService->my_sIcon);
    }
    if (aPicture.isNull()) {
        aPicture = QPixmap(40, 40);
        aPicture.fill(Qt::transparent);
    }
    emit PlayerServiceImageChanged(aPicture);
}

void MUSCDevice::getSettingImage(SettingItem *pSetting)
{
    Q_UNUSED(pSetting)
}

void MUSCDevice::processSettingImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0loading setting image network error ") + pReply->url().query();
        return;
    }
    const QString sId = pReply->property("id").toString();
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load setting image, unknown image format, attempt anyways "), false);
    if (aPicture.isNull()) {
        qDebug().noquote() << QStringLiteral("9loading setting image failed ") + pReply->url().toString();
        return;
    }
    qDebug().noquote() << QStringLiteral("5loaded setting icon ") + sId;
    my_aSettingIcons.insert(sId, aPicture);
}

void MUSCDevice::getPresetImage(const QModelIndex &index)
{
    if (!my_pPresets)
        return;
    Preset *pPreset = my_pPresets->getPreset(index.row());
    if (!pPreset || pPreset->my_sPresetImage.isEmpty())
        return;
    const QString sKey = pPreset->imageKey();
    if (my_aPendingPresetImages.contains(sKey)) {
        qDebug().noquote() << QStringLiteral("already a pending request");
        return;
    }
    QNetworkReply *pReply = nullptr;
    const QString sImage = pPreset->my_sPresetImage;
    if (sImage.startsWith(QLatin1String("/Artwork"))) {
        pReply = sendNetworkRequest(sImage, QString(), 11000);
    } else {
        const QUrl aUrl(sImage);
        if (!isWebUrl(aUrl)) {
            // Kept as pending like any failed picture, so repaints do not ask again.
            qDebug().noquote() << QStringLiteral("9loading preset image failed ") + sImage;
            my_aPendingPresetImages.append(sKey);
            return;
        }
        QNetworkRequest aRequest(aUrl);
        aRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        pReply = getRequest(aRequest);
    }
    limitReplySize(pReply, kMaxImageBytes);
    pReply->setProperty("imagekey", sKey);
    connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::imageRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processPresetImageSlot);
    my_aPendingPresetImages.append(sKey);
}

namespace {

// Preset and playlist pictures share one road into the pixmap cache.
bool storeListPicture(QNetworkReply *pReply, int nSize, QStringList &rPending, const QString &sFailedLine)
{
    const QString sKey = pReply->property("imagekey").toString();
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("5could not load now playing image, unknown image format, attempt anyways "), true);
    if (aPicture.isNull()) {
        qDebug().noquote() << sFailedLine + pReply->url().toString();
        return false;
    }
    const QPixmap aScaled = aPicture.scaled(nSize, nSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const bool bInserted = QPixmapCache::insert(sKey, aScaled);
    qDebug().noquote() << QStringLiteral("5inserted image ") + sKey
                    + (bInserted ? QStringLiteral("true") : QStringLiteral("false"));
    rPending.removeAll(sKey);
    return true;
}

} // namespace

void MUSCDevice::processPresetImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    qDebug().noquote() << QStringLiteral("5processPresetImageSlot() ") + pReply->url().query();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("5loading preset image network error ");
        return;
    }
    storeListPicture(pReply, 140, my_aPendingPresetImages, QStringLiteral("9loading preset image failed "));
    emit PlayerPresetImageLoaded(pReply->property("imagekey").toString());
}

void MUSCDevice::processPlaylistImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    qDebug().noquote() << QStringLiteral("5processPlaylistImageSlot() ") + pReply->url().query();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("5loading playlist image network error ");
        return;
    }
    storeListPicture(pReply, 180, my_aPendingPlaylistImages, QStringLiteral("9loading playlist image failed "));
    emit PlayerPlaylistImageLoaded(pReply->property("imagekey").toString());
}

void MUSCDevice::updateQualityImage()
{
    const QString sQuality = my_pPlayerStatus ? my_pPlayerStatus->my_sQuality : QString();
    QPixmap aBadge;
    if (sQuality == QLatin1String("cd"))
        aBadge = ImageCache::getImage(10);
    else if (sQuality == QLatin1String("hd"))
        aBadge = ImageCache::getImage(12);
    else if (sQuality == QLatin1String("hifi"))
        aBadge = ImageCache::getImage(13);
    else if (sQuality == QLatin1String("mqa"))
        aBadge = ImageCache::getImage(14);
    else if (sQuality == QLatin1String("mqaAuthored"))
        aBadge = ImageCache::getImage(15);
    emit PlayerQualityImageChanged(aBadge);

    const QString sCodec = (!my_sBluetoothID.isEmpty() && !my_sBluetoothCodec.isEmpty()) ? my_sBluetoothCodec : sQuality;
    QPixmap aCodecBadge;
    if (sCodec == QLatin1String("AAC"))
        aCodecBadge = ImageCache::getImage(47);
    else if (sCodec == QLatin1String("APTX"))
        aCodecBadge = ImageCache::getImage(48);
    else if (sCodec == QLatin1String("APTXHD"))
        aCodecBadge = ImageCache::getImage(49);
    emit PlayerBluetoothCodecChanged(aCodecBadge);
}

void MUSCDevice::onSslError(QList<QSslError> errors)
{
    // The errors stay in force: a failed handshake ends the reply with an error.
    for (const QSslError &aError : errors)
        qDebug().noquote() << QStringLiteral("9ssl error ") + aError.errorString();
}

void MUSCDevice::imageRequestErrorSlot(QNetworkReply::NetworkError error)
{
    qDebug().noquote() << QStringLiteral("5imageRequestErrorSlot()") + networkErrorName(error);
}

// ---- Presets ---------------------------------------------------------------------

void MUSCDevice::updatePresets()
{
    if (my_pPendingPresets) {
        my_pPendingPresets->deleteLater();
        my_pPendingPresets = nullptr;
    }
    // Only the answer to the newest preset id may fill the list.
    dropReply(my_pPresetsReply);
    my_pPendingPresets = new PresetsListModel(this);
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Presets"), QUrlQuery(), QString(), 11000);
    my_pPresetsReply = pReply;
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::networkStatusRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processNewPresetsSlot);
}

void MUSCDevice::processNewPresetsSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    QString sBody = replyBodyText(pReply->readAll());
    if (pReply != my_pPresetsReply) {
        qDebug().noquote() << QStringLiteral("9ignoring a stale /Presets answer");
        return;
    }
    my_pPresetsReply = nullptr;
    if (!my_pPendingPresets)
        return;
    if (pReply->error() != QNetworkReply::NoError) {
        // Keep what the player showed before rather than an empty list.
        qDebug().noquote() << QStringLiteral("0/Presets request failed, keeping the current presets ")
                        + networkErrorName(pReply->error());
        my_pPendingPresets->deleteLater();
        my_pPendingPresets = nullptr;
        return;
    }

    my_pPendingPresets->parsePresetXML(sBody);
    if (my_pPresets)
        my_pPresets->deleteLater();
    my_pPresets = my_pPendingPresets;
    my_pPendingPresets = nullptr;
    emit PlayerPresetsChanged(my_pPresets);
    connect(this, &MUSCDevice::PlayerPresetImageLoaded, my_pPresets, &PresetsListModel::imageLoadedSlot);
}

// ---- Volume long poll ---------------------------------------------------------

void MUSCDevice::startVolumePoll()
{
    dropReply(my_pVolumeReply);
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Volume"), QUrlQuery(), QString(), 11000);
    my_pVolumeReply = pReply;
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processVolumeResponse);
}

void MUSCDevice::processVolumeResponse()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    // A failed answer counts as an empty one: it ends the poll.
    const QString sBody = pReply->error() == QNetworkReply::NoError ? replyBodyText(pReply->readAll()) : QString();

    QDomDocument aDocument;
    if (!aDocument.setContent(sBody)) {
        qDebug().noquote() << QStringLiteral("0error parsing /Volume xml");
        aDocument = QDomDocument();
    }
    const QDomElement aRoot = aDocument.documentElement();
    const QString sDb = aRoot.attribute(QStringLiteral("db"));
    const QString sMute = aRoot.attribute(QStringLiteral("mute"));
    const QString sEtag = aRoot.attribute(QStringLiteral("etag"));
    qDebug().noquote() << QStringLiteral("9volume ") + sDb + QStringLiteral(" ") + sMute + QStringLiteral(" ") + sEtag;
    pReply->deleteLater();
    if (pReply == my_pVolumeReply)
        my_pVolumeReply = nullptr;

    my_sVolumeEtag = sEtag;
    if (my_sVolumeEtag.isEmpty())
        return;

    bool bOk = false;
    const float fDb = sDb.toFloat(&bOk);
    int nLevel = 0;
    if (bOk && my_pPlayerStatus && roundedLevel(double(fDb), nLevel) && nLevel != my_pPlayerStatus->my_nOutLevel) {
        my_pPlayerStatus->my_nOutLevel = nLevel;
        emit PlayerOutLevelChanged(nLevel);
    }

    QUrlQuery aQuery;
    // The player's etag goes back as a value, whatever it holds.
    aQuery.addQueryItem(QStringLiteral("etag"), QString::fromLatin1(QUrl::toPercentEncoding(my_sVolumeEtag)));
    aQuery.addQueryItem(QStringLiteral("timeout"), QStringLiteral("120"));
    QNetworkReply *pNext = sendNetworkRequest(QStringLiteral("/Volume"), aQuery, QString(), 11000);
    my_pVolumeReply = pNext;
    limitReplySize(pNext, kMaxAnswerBytes);
    connect(pNext, &QNetworkReply::finished, this, &MUSCDevice::processVolumeResponse);
}

void MUSCDevice::getPlaylistImage(const QModelIndex &index)
{
    Q_UNUSED(index)
}

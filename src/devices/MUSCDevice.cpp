#include "MUSCDevice.h"

#include "PlayerStatus.h"
#include "Remote.h"
#include "Service.h"
#include "Services2.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

MUSCDevice* MUSCDevice::my_pStaticInstance = nullptr;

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

QString errorName(QNetworkReply::NetworkError error)
{
    return QLatin1String(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The long-poll query. The etag is the device's own text, so it is percent
// encoded to keep it inside its one query value.
QUrlQuery longPollQuery(const QString& sEtag)
{
    QUrlQuery aQuery;
    aQuery.addQueryItem(QStringLiteral("etag"), QString::fromLatin1(QUrl::toPercentEncoding(sEtag)));
    aQuery.addQueryItem(QStringLiteral("timeout"), QStringLiteral("60.0"));
    return aQuery;
}

// Nearest integer, halves upward; false for text that is no usable number.
bool roundedLevel(const QString& sText, int& nLevel)
{
    bool bOk = false;
    const double dValue = sText.toDouble(&bOk);
    if (!bOk || !std::isfinite(dValue))
        return false;
    const double dRounded = std::floor(dValue + 0.5);
    if (dRounded < std::numeric_limits<int>::min() || dRounded > std::numeric_limits<int>::max())
        return false;
    nLevel = static_cast<int>(dRounded);
    return true;
}

// Text content: the token right after the start element, when it is character data.
bool readText(QXmlStreamReader& xml, QString& sText)
{
    if (xml.readNext() != QXmlStreamReader::Characters)
        return false;
    sText = xml.text().toString();
    return true;
}

} // namespace

MUSCDevice::MUSCDevice(QObject* parent)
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

void MUSCDevice::dropReply(QNetworkReply*& pReply)
{
    if (!pReply)
        return;
    QNetworkReply* pOld = pReply;
    pReply = nullptr;
    // Only what reaches us: the reply's own wiring to the network layer must
    // stay, or the abort never reaches the connection underneath.
    QObject::disconnect(pOld, nullptr, this, nullptr);
    pOld->abort();
    pOld->deleteLater();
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
    QNetworkReply** aPending[] = { &my_pSyncStatusReply, &my_pStatusReply };
    for (QNetworkReply** ppReply : aPending) {
        QNetworkReply* pReply = *ppReply;
        if (!pReply)
            continue;
        if (!pReply->isFinished()) {
            QObject::disconnect(pReply, nullptr, this, nullptr);
            pReply->abort();
        }
        pReply->deleteLater();
        *ppReply = nullptr;
    }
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
    my_pStatusTimeoutTimer->stop();
    QNetworkReply* pReply = my_pStatusReply;
    // With no pending reply there is no error code to read: a plain failure.
    const QNetworkReply::NetworkError eError = pReply ? pReply->error() : QNetworkReply::UnknownNetworkError;
    if (eError != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("http Status Error ") + getName();
        if (pReply && eError == QNetworkReply::AuthenticationRequiredError) {
            my_bRequiresAuthentication = true;
            my_bAuthenticated = false;
            checkIfReadySlot();
        } else {
            my_pStatusPollTimer->start(kStatusRetryMs);
        }
    } else {
        const QString sBody = replyBodyText(pReply->readAll());
        parseStatusXML(sBody);
        if (my_bOffline) {
            my_bOffline = false;
            emit PlayerStateChanged(this);
            emit PlayerReadyStateChanged(this);
        }
        my_nStatusMissCount = 0;
        my_pStatusPollTimer->start(my_sStatusEtag.isEmpty() ? kStatusRetryMs : kStatusRearmWithEtagMs);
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
    if (QNetworkReply* pReply = qobject_cast<QNetworkReply*>(sender())) {
        qDebug().noquote() << QStringLiteral("9network error ") + getName() + QStringLiteral(" ")
                + errorName(error) + pReply->request().url().toString();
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
    QNetworkReply* pReply = my_pSyncStatusReply;
    if (pReply && pReply->error() == QNetworkReply::NoError) {
        parseSyncStatusXML(replyBodyText(pReply->readAll()));
        my_bSyncStatusSeen = true;
        if (my_bOffline) {
            my_bOffline = false;
            emit PlayerStateChanged(this);
            emit PlayerReadyStateChanged(this);
        }
        my_nSyncStatusMissCount = 0;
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
    for (int nMisses : { my_nStatusMissCount, my_nSyncStatusMissCount }) {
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
            for (const QXmlStreamAttribute& aAttribute : aAttributes) {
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
            for (const QXmlStreamAttribute& aAttribute : aAttributes) {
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
            for (const QXmlStreamAttribute& aAttribute : aAttributes) {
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
                qDebug().noquote() << getName() + (nStage == 2 ? QStringLiteral(" entered stage 2")
                                                               : QStringLiteral(" entered stage 1"));
                bUpgradingChanged = true;
            }
        } else if (sName == QLatin1String("git")) {
            QString sText;
            if (readText(xml, sText) && sText != my_sGit) {
                my_sGit = sText;
                bUpgradingChanged = true;
            }
        } else {
            int* pCounter = nullptr;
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

    for (int i = my_pSlaves->size() - 1; i >= 0; --i) {
        if (aSlavesSeen.contains(my_pSlaves->at(i)))
            continue;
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

void MUSCDevice::removeSlave(MUSCDevice*)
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

MUSCDevice* MUSCDevice::instance()
{
    return my_pStaticInstance;
}

void MUSCDevice::setStaticInstance(MUSCDevice* pDevice)
{
    my_pStaticInstance = pDevice;
}

void MUSCDevice::ipAddressChangedSlot(QString ipAddress)
{
    SettingItem* pSetting = my_aSettings.value(QStringLiteral("ipaddress"));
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
                      { QStringLiteral("-1"), QStringLiteral("cdromd"), QStringLiteral("||"), QStringLiteral("eject") });
}

void MUSCDevice::PlayButtonPressed()
{
    const QString& sState = my_pPlayerStatus->my_sState;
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
    QNetworkReply* pReply = sendNetworkRequest(QStringLiteral("/trigger"), aQuery, 11000);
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
    QNetworkReply* pReply = sendNetworkRequest(QStringLiteral("/Settings?schemaVersion=25"), QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processSettingsSlot);
}

void MUSCDevice::processSettingsSlot()
{
    // The settings model is not built yet: the answer is only released.
    if (QNetworkReply* pReply = qobject_cast<QNetworkReply*>(sender()))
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
    if (QNetworkReply* pReply = qobject_cast<QNetworkReply*>(sender()))
        pReply->deleteLater();
}

void MUSCDevice::processNewPlaylistSlot()
{
}

// ---------------------------------------------------------------- now playing, artwork, presets, volume

void MUSCDevice::parseStatusXML(QString sDocument)
{
    Q_UNUSED(sDocument)
}

void MUSCDevice::updateTrackTimeTimeout()
{
}

void MUSCDevice::getServiceImage(Service* pService)
{
    Q_UNUSED(pService)
}

void MUSCDevice::updateQualityImage()
{
}

void MUSCDevice::processNewPresetsSlot()
{
}

void MUSCDevice::processVolumeResponse()
{
}

void MUSCDevice::onSslError(QList<QSslError> errors)
{
    Q_UNUSED(errors)
}

void MUSCDevice::processImageSlot()
{
}

void MUSCDevice::processSettingImageSlot()
{
}

void MUSCDevice::processServiceImageSlot()
{
}

void MUSCDevice::processPresetImageSlot()
{
}

void MUSCDevice::processPlaylistImageSlot()
{
}

void MUSCDevice::imageRequestErrorSlot(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
}

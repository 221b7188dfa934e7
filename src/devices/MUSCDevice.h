#ifndef MUSCDEVICE_H
#define MUSCDEVICE_H

#include "devices/AbstractQuiloDevice.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QNetworkReply>
#include <QPixmap>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class PlayerStatus;
class Remote;
class Services2;
class Service;
class PlaylistObject;
class PresetsListModel;
class SettingItem;
class HALVolatileSettingItem;
struct StatusDocument;

// One player (or one zone of a multi-zone player): its "/Status" and
// "/SyncStatus" long polls, offline and readiness rules, and the per-player
// helpers. Members are read directly by the pages and the helpers.
// MUSCDevice.cpp holds the link, the SyncStatus document and grouping;
// MUSCDeviceStatus.cpp the Status document; MUSCDeviceMedia.cpp the
// artwork, icons, badges, presets and the volume poll.
class MUSCDevice : public AbstractQuiloDevice
{
    Q_OBJECT

public:
    explicit MUSCDevice(QObject *parent);
    ~MUSCDevice() override;

    QString getName() override;

    // Lifecycle of the two long polls.
    void stopQueryingDevice();
    void abortNetworkConnections();
    void updateServicesObject();

    bool isAuthenticated();
    bool requiresAuthentication();

    // Grouping, from the SyncStatus document.
    bool isMaster();
    bool isSlave();
    QString getMasterIP();
    int getSlaveCount();
    QString getSlaveIP(int nIndex);
    void removeSlave(MUSCDevice *pDevice);
    bool isMusicAvailable();

    // Reads one "/SyncStatus" body; callable without a network.
    void parseSyncStatusXML(QString sBody);

    // Reads one "/Status" body (now-playing record).
    void parseStatusXML(QString sDocument);

    // The offline rule, run after every miss and every /Status error.
    void checkIfPlayerIsOffline();

    void startUpgrade();
    void abortUpgrade();

    static MUSCDevice *instance();
    static void setStaticInstance(MUSCDevice *pDevice);

    void updatePlaylist();
    void invalidateSong();
    void setVolumeRequested(int nVolume);

    // Artwork and badges.
    void getServiceImage(Service *pService);
    void updateQualityImage();
    void getNewImage();
    void updateNowPlayingImage(QPixmap aImage);
    void updateServiceImage();
    void getSettingImage(SettingItem *pSetting);
    void getPresetImage(const QModelIndex &index);
    void getPlaylistImage(const QModelIndex &index);

    // Settings: one "/Settings" body read into the settings map, and one
    // "/GetSettings" answer taken into it; callable without a network.
    void processSettingsDocument(const QString &sBody);
    void applySubscribedSettings(const QByteArray &aBody);
    void createStaticSettingItems();

    // Play queue: a window answer handed to the pending model (which becomes
    // current), and the header answer that sizes it.
    void parsePlaylistItems(QString sResponse);
    void parsePlaylistHeader(const QString &sBody);

    // Now-playing time texts, from the status record.
    void updateNowPlayingTime();

    // Fetches "/Presets" after a preset-id change.
    void updatePresets();

    // First "/Volume" request of the volume long poll; nothing in the program
    // starts the poll, its answers re-arm it.
    void startVolumePoll();

    QString my_sIconURL;
    QUrl *my_pStatusURL = nullptr;
    QUrl *my_pSyncStatusURL = nullptr;
    QNetworkReply *my_pStatusReply = nullptr;
    QNetworkReply *my_pSyncStatusReply = nullptr;
    bool my_bOffline = false;
    bool my_bUpgrading = false;
    bool my_bZoneMaster = false;
    bool my_bZoneSlave = false;
    PlayerStatus *my_pPlayerStatus = nullptr;
    Remote *my_pRemote = nullptr;
    bool my_bRequiresAuthentication = false;
    bool my_bAuthenticated = false;
    QString my_sGit;
    QString my_sSleep;
    QString my_sElapsedTime = QStringLiteral("");
    QString my_sTotalTime = QStringLiteral("");
    QString my_sInputID = QStringLiteral("");
    QString my_sVolumeEtag;
    int my_nUpgradeTotal = 0;
    int my_nUpgradeStep = 0;
    int my_nUpgradePercent = -1;
    int my_nUpgradeRetry = 0;
    int my_nUpgradeError = 0;
    int my_nUpgradeAbortable = 0;
    int my_nUpgradeStage = 0;
    bool my_bSyncStatusSeen = false;
    Services2 *my_pServices = nullptr;
    PlaylistObject *my_pPlaylist = nullptr;
    QMap<QString, SettingItem *> my_aSettings;
    bool my_bBluetoothOutput = false;
    QString my_sBluetoothCodec;
    QString my_sBluetoothName;
    QString my_sBluetoothID;
    QPixmap my_aNowPlayingImage;
    QPixmap my_aDefaultImage;
    QMap<QString, QPixmap> my_aServiceIcons;
    QMap<QString, QPixmap> my_aSettingIcons;
    QTimer *my_pStatusPollTimer = nullptr;
    QTimer *my_pSyncStatusPollTimer = nullptr;
    QTimer *my_pStatusTimeoutTimer = nullptr;
    QTimer *my_pSyncStatusTimeoutTimer = nullptr;
    QTimer *my_pStartingUpgradeTimer = nullptr;
    QTimer my_aSubscribedSettingsTimer;
    int my_nSyncStatusMissCount = 0;
    int my_nStatusMissCount = 0;
    bool my_bReadyReported = false;
    QStringList *my_pSlaves = nullptr;
    QString my_sGroupName;
    QString my_sMasterIP;
    QString my_sStatusEtag;
    QString my_sSyncStatusEtag;
    QString my_sZoneName;
    Services2 *my_pPendingServices = nullptr;
    QJsonDocument my_aSubscribedSettingsDoc;
    QList<SettingItem *> my_aSubscribedSettings;
    QDateTime my_aPlaybackReferenceTime;
    QTimer *my_pTrackTimeTimer = nullptr;
    QStringList my_aPendingPlaylistImages;
    QStringList my_aPendingPresetImages;
    PlaylistObject *my_pPendingPlaylist = nullptr;
    PresetsListModel *my_pPresets = nullptr;
    PresetsListModel *my_pPendingPresets = nullptr;
    bool my_bHasAlarms = false;
    bool my_bHasSleep = false;
    // The "/Presets" request whose answer fills the pending model; any other answer is stale.
    QPointer<QNetworkReply> my_pPresetsReply;
    // Only the newest artwork request may set the picture.
    QPointer<QNetworkReply> my_pArtworkReply;
    // Icon URLs asked for and not yet answered: one request per icon.
    QStringList my_aPendingServiceIcons;
    QPointer<QNetworkReply> my_pVolumeReply;
    // The subscribed-settings poll waiting for its answer.
    QPointer<QNetworkReply> my_pSubscribedSettingsReply;

    static MUSCDevice *my_pStaticInstance;

signals:
    void PlayerReadyStateChanged(MUSCDevice *aDevice);
    void PlayerStateChanged(MUSCDevice *aDevice);
    void PlayerPlayStateChanged(MUSCDevice *aDevice);
    void PlaylistChanged(MUSCDevice *aDevice);
    void PlayerSongChanged(MUSCDevice *aDevice);
    void PlayerModelChanged(MUSCDevice *aDevice);
    void PlayerActionsChanged(MUSCDevice *aDevice);
    void PlayerRepeatStateChanged(MUSCDevice *aDevice);
    void PlayerShuffleStateChanged(MUSCDevice *aDevice);
    void PlayerInsertStateChanged(MUSCDevice *aDevice);
    void PlayerIndexingChanged(MUSCDevice *aDevice);
    void PlayerTimeChanged(MUSCDevice *aDevice);
    void PlayerVolumeChanged(MUSCDevice *aDevice);
    void PlayerGroupingChanged(MUSCDevice *aDevice);
    void PlayerZoneChanged(MUSCDevice *aDevice);
    void PlayerUpgradingStatusChanged(MUSCDevice *aDevice);
    void PlayerExitedUpgradeMode(MUSCDevice *aDevice);
    void PlayerCursorChanged(MUSCDevice *aDevice);
    void PlayerServiceNameChanged(MUSCDevice *aDevice);
    void MUSCDeviceReady(MUSCDevice *aDevice);
    void MUSCDeviceRequiresAuthentication(MUSCDevice *aDevice);
    void MUSCDeviceAuthenticated(MUSCDevice *aDevice);
    void PlayerWentOffline(MUSCDevice *aDevice);
    void PlayerPresetsChanged(PresetsListModel *model);
    void PlayerServicesChanged(MUSCDevice *aDevice);
    void PlayerSleepTimerChanged(MUSCDevice *aDevice);
    void PlayerIndexChanged(MUSCDevice *aDevice);
    void PlayerQualityChanged(MUSCDevice *aDevice);
    void PlayerServicesUpdatedSignal();
    void PlayerImageChanged(MUSCDevice *aDevice);
    void PlayerServiceImagesChanged(MUSCDevice *aDevice);
    void PlayerNotificationClearedSignal();
    void PlayerAutofillChanged(MUSCDevice *pDevice);
    void PlayerArtworkChanged(QPixmap image);
    void PlayerServiceImageChanged(QPixmap image);
    void PlayerQualityImageChanged(QPixmap image);
    void PlayerBluetoothCodecChanged(QPixmap image);
    void PlayerPlaylistChanged(PlaylistObject *pPlaylist);
    void PlayerPlaylistImageLoaded(QString sID);
    void PlayerPresetImageLoaded(QString sID);
    void PlayerTimeChanged(QString sElapsed, QString sTotal);
    void PlayerServiceNameChanged(QString sName);
    void PlayerServiceDisplayNameChanged(QString sName);
    void PlayerSettingChanged(SettingItem *pSetting);
    void PlayerSettingAdded(SettingItem *pSetting);
    void PlayerInputIDChanged(QString sInputId);
    void PlayerOutputChanged(MUSCDevice *pDevice);
    void PlayerBTOutputStateChanged(MUSCDevice *pDevice);
    void PlayerBTOutputCodecChanged(QString sCodec);
    void PlayerOutLevelChanged(int nLevel);
    void PlayerSettingDisabled(SettingItem *pSetting);
    void PlayerSettingEnabled(SettingItem *pSetting);
    void PlayerSettingsUpdated(MUSCDevice *pDevice);
    void PlayerStreamURLChanged(MUSCDevice *pDevice);
    void PlayerAuthenticationRequired(MUSCDevice *pDevice);

private slots:
    void processNewServicesSlot();
    void checkIfReadySlot();
    void processSettingsSlot();
    void processNewPlaylistSlot();
    void processNewPresetsSlot();
    void processVolumeResponse();
    void onSslError(QList<QSslError> errors);
    void finishedStatusSlot();
    void finishedSyncStatusSlot();
    void networkStatusRequestErrorSlot(QNetworkReply::NetworkError error);
    void networkSyncStatusRequestErrorSlot(QNetworkReply::NetworkError error);
    void pollMUSCDeviceStatusSlot();
    void pollMUSCDeviceSyncStatusSlot();
    void pollMUSCDeviceStatusTimeoutSlot();
    void pollMUSCDeviceSyncStatusTimeoutSlot();
    void startingUpgradeTimeoutSlot();
    void updateTrackTimeTimeout();
    void processImageSlot();
    void processSettingImageSlot();
    void processServiceImageSlot();
    void processPresetImageSlot();
    void processPlaylistImageSlot();
    void imageRequestErrorSlot(QNetworkReply::NetworkError error);
    void parseSubscribedSettingsJsonSlot();

public slots:
    void pollSettingsSlot();
    void pollSubscribedSettingsSlot();
    void ejectCDSlot();
    void PlayButtonPressed();
    void PreviousButtonPressed();
    void NextButtonPressed();
    void startQueryingDevice();
    void ipAddressChangedSlot(QString ipAddress);
    void stage0ToVornHalResponseSlot(QString sStatus);
    void triggerResetSlot();

private:
    // Cuts a pending request loose: no slot of ours hears from it again.
    void dropReply(QNetworkReply *&pReply);
    void dropReply(QPointer<QNetworkReply> &pReply);

    // The steps of parseStatusXML; StatusChanges is what one document changed.
    struct StatusChanges;
    void applyStatusElements(const StatusDocument &aDocument, StatusChanges &rChanged);
    void resetAbsentStatus(const StatusDocument &aDocument, StatusChanges &rChanged);
    void emitStatusChanges(const StatusChanges &aChanged);
};

#endif // MUSCDEVICE_H

/*
 * Declares the object that sits between the devices and the pages. Devices are handed in through
 * the public slots, pages listen to the signals, and the private slots in between mostly forward
 * one device signal each. The map and the active player are public fields, so readers must allow
 * for null and must not keep a pointer past the removal signals.
 */
#ifndef PLAYERMANAGER_H
#define PLAYERMANAGER_H

#include <QMap>
#include <QObject>
#include <QString>

class MUSCDevice;

// The registry of ready players and the relay of their signals to the pages.
class PlayerManager : public QObject
{
    Q_OBJECT

public:
    explicit PlayerManager(QObject *parent = nullptr);
    ~PlayerManager() override;

    // Both lookups return null when nothing matches, and the caller does not own the result.
    MUSCDevice *checkIfPlayerDiscoveredByIP(QString sIPAddress);
    MUSCDevice *checkIfPlayerDiscoveredByUniqueID(QString sUniqueID);

    // Null when no player is selected. Change it through ActivePlayerChanged: a direct assignment
    // would leave the relays connected to the previous device.
    MUSCDevice *my_pActivePlayer;
    // Read in place by the iPort and Lutron pages; holds pointers only.
    QMap<QString, MUSCDevice *> *playerMap;
    // True once processNewPlayerSignal has gone out for the current active player; each new
    // selection resets it.
    bool my_bNewPlayerProcessed;

signals:
    // Emitted when the player is already in playerMap.
    void PlayerManagerAddedKVRDevice(MUSCDevice *aDevice);
    void PlayerManagerMUSCDeviceRequiresAuthentication(MUSCDevice *aDevice);
    void artworkCommandStackEmptySignal();
    void commandQueueEmptySignal();
    void playlistCommandStackEmptySignal();
    void repeatStateChangedSignal();
    void shuffleStateChangedSignal();
    void insertStateChangedSignal();
    void indexingStateChangedSignal(MUSCDevice *aDevice);
    void timeChangedSignal(MUSCDevice *aDevice);
    void activePlayerVolumeChangedSignal(MUSCDevice *aDevice);
    // Comes from every filed player, unlike the activePlayer signal above it.
    void playerVolumeChangedSignal(MUSCDevice *aDevice);
    void playerExtSourceChangedSignal(MUSCDevice *aDevice);
    // The argument is null when the selection is cleared.
    void activePlayerChangedSignal(MUSCDevice *aDevice);
    void activePlayerReceivedNotificationSignal(QString sNotificationXML);
    void activePlayerUpgradeStatusChangedSignal(MUSCDevice *aDevice);
    void activePlayerExitedUpgradeModeSignal(MUSCDevice *aDevice);
    void activePlayerServicesFinishedSignal(MUSCDevice *aDevice);
    void activePlayerServiceNameChangedSignal(MUSCDevice *aDevice);
    void activePlayerActionsChangedSignal(MUSCDevice *aDevice);
    // Emitted just before removeKVRDeviceSignal with the same pointer. The device is already out
    // of the map and is deleted later from the event loop, so receivers must drop the pointer now.
    void removePlayerSignal(MUSCDevice *aDevice);
    void removeKVRDeviceSignal(MUSCDevice *aDevice);
    void activePlayerPresetsChangedSignal(MUSCDevice *aDevice);
    void activePlayerServicesChangedSignal(MUSCDevice *aDevice);
    void activePlayerServicesUpdatedSignal(MUSCDevice *aDevice);
    void activePlayerSleepTimerChangedSignal(MUSCDevice *aDevice);
    void activePlayerIndexChangedSignal(MUSCDevice *aDevice);
    void activePlayerQualityChangedSignal(MUSCDevice *aDevice);
    void activePlayerStateChangedSignal(MUSCDevice *aDevice);
    // Follows activePlayerChangedSignal, at once if the services are already parsed or the device
    // is null, otherwise when they finish.
    void processNewPlayerSignal(MUSCDevice *aDevice);
    void activePlayerAutofillChangedSignal(MUSCDevice *aDevice);
    void activePlayerBatteryChangedSignal(MUSCDevice *aDevice);

public slots:
    void ActivePlayerChanged(MUSCDevice *aDevice);
    // The entry point for a device that is ready; null is ignored.
    void MUSCDeviceReadySlot(MUSCDevice *aDevice);
    void MUSCDeviceRequiresAuthenticationSlot(MUSCDevice *aDevice);
    void activePlayerServicesFinishedSlot();
    void activePlayerServicesUpdatedSlot();
    void removeActivePlayerSlot();
    // Schedules the device for deletion as well as unfiling it, so callers must not delete it
    // themselves.
    void removePlayerSlot(MUSCDevice *aDevice);

private slots:
    void pauseAll();
    void groupAll();
    void artworkCommandStackEmptySlot();
    void playlistCommandStackEmptySlot();
    void repeatStateChangedSlot();
    void shuffleStateChangedSlot();
    void insertStateChangedSlot();
    void indexingStateChangedSlot(MUSCDevice *aDevice);
    void timeChangedSlot(MUSCDevice *aDevice);
    void activePlayerVolumeChangedSlot(MUSCDevice *aDevice);
    void playerVolumeChangedSlot(MUSCDevice *aDevice);
    void commandQueueEmptySlot();
    void activePlayerReceivedNotificationSlot(QString sNotificationXML);
    void activePlayerUpgradeStatusChangedSlot(MUSCDevice *aDevice);
    void activePlayerExitedUpgradeModeSlot(MUSCDevice *aDevice);
    void activePlayerServiceNameChangedSlot(MUSCDevice *aDevice);
    void activePlayerActionsChangedSlot(MUSCDevice *aDevice);
    void activePlayerPresetsChangedSlot(MUSCDevice *aDevice);
    void activePlayerServicesChangedSlot(MUSCDevice *aDevice);
    void activePlayerSleepTimerChangedSlot(MUSCDevice *aDevice);
    void activePlayerIndexChangedSlot(MUSCDevice *aDevice);
    void activePlayerQualityChangedSlot(MUSCDevice *aDevice);
    void activePlayerStateChangedSlot(MUSCDevice *aDevice);
    void activePlayerAutofillChangedSlot(MUSCDevice *aDevice);
    void activePlayerBatteryChangedSlot(MUSCDevice *aDevice);
    void playerExtSourceChangedSlot(MUSCDevice *aDevice);

private:
    // Every connection added in ActivePlayerChanged needs its counterpart here.
    void disconnectActivePlayer();
};

// Set by ControllerMainWindow's constructor.
extern PlayerManager *pGlobalPlayerManager;

#endif // PLAYERMANAGER_H

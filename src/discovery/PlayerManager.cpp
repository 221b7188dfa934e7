/*
 * Keeps the ready players in a map by their MAC key and turns their signals into signals of its
 * own. A player enters through MUSCDeviceReadySlot and leaves through removePlayerSlot, which runs
 * when it goes offline. One filed player can also be the active one: ActivePlayerChanged moves a
 * larger set of connections from the old device to the new, with disconnectActivePlayer as its
 * mirror image. The two lists must stay in step, or a former active player would go on reporting
 * as if it were still selected.
 */
#include "discovery/PlayerManager.h"

#include "devices/MUSCDevice.h"
#include "devices/Remote.h"
#include "devices/Services2.h"

#include <QDebug>

// Null until code outside this class assigns it; the constructor does not register the object
// here.
PlayerManager *pGlobalPlayerManager = nullptr;

PlayerManager::PlayerManager(QObject *parent)
    : QObject(parent), my_pActivePlayer(nullptr), playerMap(new QMap<QString, MUSCDevice *>()), my_bNewPlayerProcessed(false)
{
}

PlayerManager::~PlayerManager()
{
    // Frees the map alone. The devices it points at are not deleted here.
    delete playerMap;
}

MUSCDevice *PlayerManager::checkIfPlayerDiscoveredByIP(QString sIPAddress)
{
    // A linear scan in key order, so if two players carry the same address the one with the lower
    // key is returned. The comparison is on exact text.
    for (auto it = playerMap->constBegin(); it != playerMap->constEnd(); ++it) {
        MUSCDevice *pPlayer = it.value();
        if (pPlayer && pPlayer->my_sIPAddress == sIPAddress)
            return pPlayer;
    }
    return nullptr;
}

MUSCDevice *PlayerManager::checkIfPlayerDiscoveredByUniqueID(QString sUniqueID)
{
    // The id must be spelled exactly as uniqueKeyMAC() returns it, since that is the key used for
    // filing. An unknown id gives null.
    return playerMap->value(sUniqueID, nullptr);
}

void PlayerManager::MUSCDeviceReadySlot(MUSCDevice *aDevice)
{
    if (!aDevice)
        return;
    // Filed before the signal goes out, so a receiver can already find the player in the map. A
    // second device with the same key replaces the pointer of the first.
    playerMap->insert(aDevice->uniqueKeyMAC(), aDevice);
    emit PlayerManagerAddedKVRDevice(aDevice);

    // These three connections belong to every filed player, active or not, and last until
    // removePlayerSlot cuts them.
    connect(aDevice, &MUSCDevice::PlayerIndexingChanged, this, &PlayerManager::indexingStateChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerVolumeChanged, this, &PlayerManager::playerVolumeChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerWentOffline, this, &PlayerManager::removePlayerSlot);
}

void PlayerManager::MUSCDeviceRequiresAuthenticationSlot(MUSCDevice *aDevice)
{
    emit PlayerManagerMUSCDeviceRequiresAuthentication(aDevice);
}

void PlayerManager::removePlayerSlot(MUSCDevice *aDevice)
{
    if (!aDevice)
        return;

    // Detach it from every group before any page hears of the removal.
    const QStringList lKeys = playerMap->keys();
    // No master is looked up; every filed player is asked to drop the device, the leaving one
    // included. Working from a copy of the keys keeps the loop independent of changes to the map.
    for (const QString &sKey : lKeys) {
        MUSCDevice *pPlayer = playerMap->value(sKey, nullptr);
        if (pPlayer)
            pPlayer->removeSlave(aDevice);
    }

    // The key is computed afresh, so the entry is found as long as uniqueKeyMAC() still gives the
    // value used for filing.
    playerMap->remove(aDevice->uniqueKeyMAC());
    // Cuts every connection from the device's own signals, whoever the receiver is, so nothing it
    // emits from here on is relayed.
    QObject::disconnect(aDevice, nullptr, nullptr, nullptr);
    // Cleared before the two signals below, so their receivers no longer see the leaving device as
    // active. activePlayerChangedSignal is not emitted on this path; removePlayerSignal is what
    // tells the receivers.
    if (my_pActivePlayer == aDevice)
        my_pActivePlayer = nullptr;

    qDebug().noquote() << QStringLiteral("Remove player Slot activated.");

    emit removePlayerSignal(aDevice);
    emit removeKVRDeviceSignal(aDevice);

    // We are inside the device's own PlayerWentOffline emission and every
    // receiver above may still hold the pointer: never delete it here.
    aDevice->deleteLater();
}

void PlayerManager::removeActivePlayerSlot()
{
    qDebug().noquote() << QStringLiteral("removeActivePlayer");
    // Takes the same path as a player that went offline, so the device also leaves the map and is
    // scheduled for deletion.
    if (my_pActivePlayer)
        removePlayerSlot(my_pActivePlayer);
}

void PlayerManager::disconnectActivePlayer()
{
    // Leaves my_pActivePlayer itself unchanged; the caller sets the new value afterwards.
    MUSCDevice *pOld = my_pActivePlayer;
    if (!pOld)
        return;

    disconnect(pOld, &MUSCDevice::PlayerRepeatStateChanged, this, &PlayerManager::repeatStateChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerShuffleStateChanged, this, &PlayerManager::shuffleStateChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerInsertStateChanged, this, &PlayerManager::insertStateChangedSlot);
    disconnect(pOld, QOverload<MUSCDevice *>::of(&MUSCDevice::PlayerTimeChanged), this, &PlayerManager::timeChangedSlot);
    // Naming the slot matters: the same signal is also connected to playerVolumeChangedSlot by
    // MUSCDeviceReadySlot, and that connection must survive a change of active player.
    disconnect(pOld, &MUSCDevice::PlayerVolumeChanged, this, &PlayerManager::activePlayerVolumeChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerUpgradingStatusChanged, this, &PlayerManager::activePlayerUpgradeStatusChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerExitedUpgradeMode, this, &PlayerManager::activePlayerExitedUpgradeModeSlot);
    disconnect(pOld, QOverload<MUSCDevice *>::of(&MUSCDevice::PlayerServiceNameChanged), this, &PlayerManager::activePlayerServiceNameChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerActionsChanged, this, &PlayerManager::activePlayerActionsChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerServicesChanged, this, &PlayerManager::activePlayerServicesChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerSleepTimerChanged, this, &PlayerManager::activePlayerSleepTimerChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerIndexChanged, this, &PlayerManager::activePlayerIndexChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerQualityChanged, this, &PlayerManager::activePlayerQualityChangedSlot);
    // The services object is a separate sender, so its connection has to be undone on its own, and
    // it may be null.
    if (pOld->my_pServices)
        disconnect(pOld->my_pServices, &Services2::ServicesDataModelFinishedChanged, this, &PlayerManager::activePlayerServicesFinishedSlot);
    disconnect(pOld, &MUSCDevice::PlayerServicesUpdatedSignal, this, &PlayerManager::activePlayerServicesUpdatedSlot);
    disconnect(pOld, &MUSCDevice::PlayerStateChanged, this, &PlayerManager::activePlayerStateChangedSlot);
    disconnect(pOld, &MUSCDevice::PlayerAutofillChanged, this, &PlayerManager::activePlayerAutofillChangedSlot);
    // Null for signal and slot removes everything from this remote to this object, which covers
    // the four connections made in ActivePlayerChanged.
    if (pOld->my_pRemote)
        QObject::disconnect(pOld->my_pRemote, nullptr, this, nullptr);
}

void PlayerManager::ActivePlayerChanged(MUSCDevice *aDevice)
{
    // Must run while my_pActivePlayer still names the old device. It also makes selecting the same
    // device twice harmless: its connections are dropped and made again, so no relay fires twice.
    disconnectActivePlayer();

    my_pActivePlayer = aDevice;
    my_bNewPlayerProcessed = false;

    // Null means no active player. Both signals still go out with null so that receivers can
    // reset, and the flag stays false.
    if (!aDevice) {
        emit activePlayerChangedSignal(nullptr);
        emit processNewPlayerSignal(nullptr);
        return;
    }

    if (Remote *pRemote = aDevice->my_pRemote) {
        connect(pRemote, &Remote::artworkCommandStackEmptySignal, this, &PlayerManager::artworkCommandStackEmptySlot);
        connect(pRemote, &Remote::commandQueueEmptySignal, this, &PlayerManager::commandQueueEmptySlot);
        connect(pRemote, &Remote::playlistCommandStackEmptySignal, this, &PlayerManager::playlistCommandStackEmptySlot);
        connect(pRemote, &Remote::receivedNotification, this, &PlayerManager::activePlayerReceivedNotificationSlot);
    }
    connect(aDevice, &MUSCDevice::PlayerRepeatStateChanged, this, &PlayerManager::repeatStateChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerShuffleStateChanged, this, &PlayerManager::shuffleStateChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerInsertStateChanged, this, &PlayerManager::insertStateChangedSlot);
    // The signal is overloaded, so the variant that carries the device has to be picked by type,
    // here and in the matching disconnect.
    connect(aDevice, QOverload<MUSCDevice *>::of(&MUSCDevice::PlayerTimeChanged), this, &PlayerManager::timeChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerVolumeChanged, this, &PlayerManager::activePlayerVolumeChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerUpgradingStatusChanged, this, &PlayerManager::activePlayerUpgradeStatusChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerExitedUpgradeMode, this, &PlayerManager::activePlayerExitedUpgradeModeSlot);
    connect(aDevice, QOverload<MUSCDevice *>::of(&MUSCDevice::PlayerServiceNameChanged), this, &PlayerManager::activePlayerServiceNameChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerActionsChanged, this, &PlayerManager::activePlayerActionsChangedSlot);
    // Queued, so the relay runs from the event loop after the device's emission has returned. The
    // two other services connections below are queued as well.
    connect(aDevice, &MUSCDevice::PlayerServicesChanged, this, &PlayerManager::activePlayerServicesChangedSlot, Qt::QueuedConnection);
    connect(aDevice, &MUSCDevice::PlayerStateChanged, this, &PlayerManager::activePlayerStateChangedSlot);
    if (aDevice->my_pServices)
        connect(aDevice->my_pServices, &Services2::ServicesDataModelFinishedChanged, this, &PlayerManager::activePlayerServicesFinishedSlot, Qt::QueuedConnection);
    connect(aDevice, &MUSCDevice::PlayerServicesUpdatedSignal, this, &PlayerManager::activePlayerServicesUpdatedSlot, Qt::QueuedConnection);
    connect(aDevice, &MUSCDevice::PlayerSleepTimerChanged, this, &PlayerManager::activePlayerSleepTimerChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerIndexChanged, this, &PlayerManager::activePlayerIndexChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerQualityChanged, this, &PlayerManager::activePlayerQualityChangedSlot);
    connect(aDevice, &MUSCDevice::PlayerAutofillChanged, this, &PlayerManager::activePlayerAutofillChangedSlot);

    // Sent after the wiring is complete, so a change that a receiver provokes in the device is
    // already relayed.
    emit activePlayerChangedSignal(aDevice);

    // A player whose services were parsed earlier can be processed at once. Otherwise the flag
    // stays false and activePlayerServicesFinishedSlot does it when the services finish.
    if (aDevice->my_pServices && aDevice->my_pServices->isParsed()) {
        emit processNewPlayerSignal(aDevice);
        my_bNewPlayerProcessed = true;
    }
}

void PlayerManager::pauseAll()
{
    // Without an active player nothing is paused, even if the map holds players. With one, every
    // filed player that has a remote gets the command, the active one included.
    if (!my_pActivePlayer)
        return;
    for (auto it = playerMap->constBegin(); it != playerMap->constEnd(); ++it) {
        MUSCDevice *pPlayer = it.value();
        if (pPlayer && pPlayer->my_pRemote)
            pPlayer->my_pRemote->pause();
    }
}

void PlayerManager::groupAll()
{
    if (!my_pActivePlayer)
        return;
    // The loop runs over a copy of the keys and looks each player up again, so no live iterator is
    // held while the group calls run. A key that has gone by then gives null and is skipped.
    const QStringList lKeys = playerMap->keys();
    for (const QString &sKey : lKeys) {
        MUSCDevice *pPlayer = playerMap->value(sKey, nullptr);
        if (!pPlayer || pPlayer == my_pActivePlayer)
            continue;
        if (pPlayer->isSlave()) {
            MUSCDevice *pOwner = checkIfPlayerDiscoveredByUniqueID(pPlayer->uniqueKeyMAC());
            if (pOwner && pOwner != my_pActivePlayer)
                pOwner->removeSlave(pPlayer);
        }
        if (my_pActivePlayer->my_pRemote)
            my_pActivePlayer->my_pRemote->groupAddSlavePlayer(pPlayer);
    }
}

void PlayerManager::activePlayerServicesFinishedSlot()
{
    // The flag lets processNewPlayerSignal through once per selection. If the services finish
    // twice, the first call emits both signals and the second emits just the finished one.
    if (!my_bNewPlayerProcessed) {
        emit processNewPlayerSignal(my_pActivePlayer);
        my_bNewPlayerProcessed = true;
    }
    emit activePlayerServicesFinishedSignal(my_pActivePlayer);
}

void PlayerManager::activePlayerServicesUpdatedSlot()
{
    // The signal brings no device, so this passes on whichever player is active when the queued
    // call runs.
    emit activePlayerServicesUpdatedSignal(my_pActivePlayer);
}

void PlayerManager::artworkCommandStackEmptySlot()
{
    emit artworkCommandStackEmptySignal();
}
void PlayerManager::playlistCommandStackEmptySlot()
{
    emit playlistCommandStackEmptySignal();
}
void PlayerManager::commandQueueEmptySlot()
{
    emit commandQueueEmptySignal();
}
void PlayerManager::repeatStateChangedSlot()
{
    emit repeatStateChangedSignal();
}
void PlayerManager::shuffleStateChangedSlot()
{
    emit shuffleStateChangedSignal();
}
void PlayerManager::insertStateChangedSlot()
{
    emit insertStateChangedSignal();
}
void PlayerManager::indexingStateChangedSlot(MUSCDevice *aDevice)
{
    emit indexingStateChangedSignal(aDevice);
}
void PlayerManager::timeChangedSlot(MUSCDevice *aDevice)
{
    emit timeChangedSignal(aDevice);
}
// Connected for the active player alone, while playerVolumeChangedSlot listens to every filed
// player. One volume change of a filed active player therefore produces both signals.
void PlayerManager::activePlayerVolumeChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerVolumeChangedSignal(aDevice);
}
void PlayerManager::playerVolumeChangedSlot(MUSCDevice *aDevice)
{
    emit playerVolumeChangedSignal(aDevice);
}
void PlayerManager::playerExtSourceChangedSlot(MUSCDevice *aDevice)
{
    emit playerExtSourceChangedSignal(aDevice);
}

void PlayerManager::activePlayerReceivedNotificationSlot(QString sNotificationXML)
{
    // Logs just the slot name; the XML text is passed on unparsed.
    qDebug().noquote() << QStringLiteral("activePlayerReceivedNotificationSlot");
    emit activePlayerReceivedNotificationSignal(sNotificationXML);
}

void PlayerManager::activePlayerUpgradeStatusChangedSlot(MUSCDevice *aDevice)
{
    // The name is read for the log line alone, and a null device gives an empty one. The signal is
    // emitted either way.
    const QString sName = aDevice ? aDevice->getName() : QString();
    qDebug().noquote() << QStringLiteral("activePlayerUpgradeStatusChangedSlot ") + sName;
    emit activePlayerUpgradeStatusChangedSignal(aDevice);
}

void PlayerManager::activePlayerExitedUpgradeModeSlot(MUSCDevice *aDevice)
{
    emit activePlayerExitedUpgradeModeSignal(aDevice);
}
void PlayerManager::activePlayerServiceNameChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerServiceNameChangedSignal(aDevice);
}
void PlayerManager::activePlayerActionsChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerActionsChangedSignal(aDevice);
}
void PlayerManager::activePlayerPresetsChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerPresetsChangedSignal(aDevice);
}
// Reached through a queued connection, so the argument is the device that emitted, whichever
// player is active by the time this runs.
void PlayerManager::activePlayerServicesChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerServicesChangedSignal(aDevice);
}
void PlayerManager::activePlayerSleepTimerChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerSleepTimerChangedSignal(aDevice);
}
void PlayerManager::activePlayerIndexChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerIndexChangedSignal(aDevice);
}
void PlayerManager::activePlayerQualityChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerQualityChangedSignal(aDevice);
}
// Carries the emitting device along, as do the relays around it, so receivers need not read
// my_pActivePlayer to know whose state changed.
void PlayerManager::activePlayerStateChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerStateChangedSignal(aDevice);
}
void PlayerManager::activePlayerAutofillChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerAutofillChangedSignal(aDevice);
}
void PlayerManager::activePlayerBatteryChangedSlot(MUSCDevice *aDevice)
{
    emit activePlayerBatteryChangedSignal(aDevice);
}

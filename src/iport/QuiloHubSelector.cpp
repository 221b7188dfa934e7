/*
 * Picks the player that serves as Quilo Hub for a configuration page, keeps the page's player
 * choosers in step as players arrive, leave or change name, and uploads the page's file. The name
 * lists, the hub pointer and its state belong to the page and are reached through the Storage its
 * hook returns; walkPlayers fills the lists from the player map and proposes a hub. An upload
 * saves the file, posts it to the hub, and asks the other players to delete their copy after the
 * hub has accepted it. Message boxes run nested event loops, so state is read again after them.
 */
#include "iport/QuiloHubSelector.h"

#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "devices/MUSCDevice.h"
#include "discovery/KVRBrowser.h"
#include "discovery/PlayerManager.h"
#include "setup/UploadCountdown.h"

#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdlib>

namespace {
// Kept as text because it is compared with my_sPort, which is a string. An MZ-4 on any other port
// counts as a secondary zone and cannot be the hub.
const QString kMainZonePort = QStringLiteral("11000");
// A table row has a player chooser in kPlayerColumn if its column 0 shows exactly this text.
// playerCombos skips the other rows, so changing the text in the table alone would stop their
// choosers from being updated.
const QString kControlRowText = QStringLiteral("delete");
const QString kGreyStyle = QStringLiteral("QComboBox { background-color: grey; }");
const QString kListedStyle = QStringLiteral("QComboBox { background-color: light grey; }");
// Marks an absent player's entry and holds its binding.
constexpr int kAbsentPlayerRole = Qt::UserRole + 7;
const QString kNoHubText = QStringLiteral("No Quilo Hub is selected. Please select a player for Quilo Hub.");
const QString kNotSavedText = QStringLiteral("The configuration was not saved, so nothing was uploaded.");
const QString kUploadTitle = QStringLiteral("Upload XML To Master");
const QString kConfPath = QStringLiteral("/ci_conf");
constexpr int kPlayerColumn = 2;

// Brings a chooser's entries to lWanted. Players come and go one at a time:
// one entry more or less is one insertion or removal, where emptying and
// filling the chooser again for each player cost as much as every player
// listed.
void syncEntries(QComboBox *pCombo, const QStringList &lWanted)
{
    // The lists are matched up to the first difference, then compared again with one entry skipped
    // in the longer one. With A, B, C shown and A, C wanted, nAt stops at 1, entry 2 matches
    // wanted entry 1, and removing entry 1 is enough.
    const int nHave = pCombo->count();
    const int nWant = lWanted.size();
    if (nHave > 0 && std::abs(nHave - nWant) <= 1) {
        const int nCommon = std::min(nHave, nWant);
        int nAt = 0;
        while (nAt < nCommon && pCombo->itemText(nAt) == lWanted.at(nAt))
            ++nAt;
        // With equal counts nothing is skipped, so identical lists return untouched, while a
        // single changed name fails the comparison and leads to the full refill below.
        const int nSkipHave = nHave > nWant ? 1 : 0;
        const int nSkipWant = nWant > nHave ? 1 : 0;
        bool bSame = true;
        for (int i = nAt; bSame && i + nSkipHave < nHave && i + nSkipWant < nWant; ++i)
            bSame = pCombo->itemText(i + nSkipHave) == lWanted.at(i + nSkipWant);
        if (bSame) {
            if (nWant > nHave)
                pCombo->insertItem(nAt, lWanted.at(nAt));
            else if (nHave > nWant)
                pCombo->removeItem(nAt);
            return;
        }
    }
    // Reached for an empty chooser, for counts that differ by more than one, and when more than
    // one insertion or removal separates the lists.
    pCombo->clear();
    pCombo->addItems(lWanted);
}
} // namespace

// ---------------------------------------------------------------- the two pages

QuiloHubSelector::Texts QuiloHubSelector::iPortTexts()
{
    // Most log lines are written only if their text is not empty, so a page silences one by
    // leaving it out. sRemovedLog, sGreyedLog and sUploadLog are used without that test, so a new
    // page has to set them.
    Texts aTexts;
    aTexts.sQueryType = QStringLiteral("iport");
    aTexts.sAddedLog = QStringLiteral("playerAddedSlot: newly added player:");
    aTexts.sRemovedLog = QStringLiteral("iPortSetupWidget::playerRemovedSlot: removed player");
    aTexts.sGreyedLog = QStringLiteral("iPort playerRemovedSlot: configured player ");
    aTexts.sReadBackErrorLog = QStringLiteral("finishedPlayerConnectSlot: http iport_conf.xml query error");
    aTexts.sReadBackEmptyLog = QStringLiteral("finishedPlayerConnectSlot: xml file does not exist, the player is not a master");
    aTexts.sReadBackErrorSlotLog = QStringLiteral("playerConnectErrorSlot ");
    aTexts.sUploadLog = QStringLiteral("iPortSetupWidget::uploadXMLToMasterSlot()");
    aTexts.sMasterPostLog = QStringLiteral("iPort uploadXMLToMasterSlot: master ");
    aTexts.sEmptyQuestion = QStringLiteral("No iPort devices configured.  Uploading will remove any previous "
                                           "configuration from Quilo.\n\nContinue?");
    aTexts.sDeleteErrorLog = QStringLiteral("iPort processiPortErrorSlot: ");
    // With this set, a chooser whose player leaves keeps the binding as an extra grey entry
    // holding name, address, MAC and port, which a returning player can take over. Without it the
    // chooser falls back to its first entry and just turns grey.
    aTexts.bKeepAbsentPlayers = true;
    return aTexts;
}

QuiloHubSelector::Texts QuiloHubSelector::lutronTexts()
{
    Texts aTexts;
    aTexts.sQueryType = QStringLiteral("lutron");
    aTexts.sRemovedLog = QStringLiteral("LutronSetupWidget::playerRemovedSlot: removed player");
    aTexts.sGreyedLog = QStringLiteral("Lutron playerRemovedSlot: configured player ");
    aTexts.sReadBackFoundLog = QStringLiteral("finishedPlayerConnectSlot: xml file exist, master player ");
    aTexts.sReadBackErrorSlotLog = QStringLiteral("playerConnectErrorSlot ");
    aTexts.sPickedLog = QStringLiteral("LutronSetupWidget::updateMasterPlayerSlot: master player is ");
    aTexts.sUploadLog = QStringLiteral("LutronSetupWidget::uploadXMLToMasterSlot()");
    aTexts.sEmptyQuestion = QStringLiteral("Lutron device is not configured.  Uploading will remove any previous "
                                           "configuration from Quilo.\n\nContinue?");
    // Setting this text also makes uploadReplyFinished read the reply body, which it otherwise
    // leaves alone.
    aTexts.sReplyBodyLog = QStringLiteral("LutronSetupWidget::processLutronReplySlot() ");
    aTexts.bConnectDeleteErrors = false;
    return aTexts;
}

// ---------------------------------------------------------------- model roles

const QStringList &QuiloHubSelector::playerOnlyModels()
{
    // These models appear in the player choosers but never among the hub candidates. The
    // comparison is exact, so a model missing from this list is treated as a possible hub.
    static const QStringList lModels = {QStringLiteral("PX-10"), QStringLiteral("PX-20"),
                                        QStringLiteral("PX-30"), QStringLiteral("PX-40"),
                                        QStringLiteral("PX-50")};
    return lModels;
}

const QString &QuiloHubSelector::multiZoneModel()
{
    static const QString sModel = QStringLiteral("MZ-4");
    return sModel;
}

const QStringList &QuiloHubSelector::preferredMasterModels()
{
    // The order is the ranking: walkPlayers uses the index as rank, and a lower one wins. A model
    // that is not listed can still become hub, but only as the fallback.
    static const QStringList lModels = {QStringLiteral("HB-1"), QStringLiteral("HB-2"), multiZoneModel()};
    return lModels;
}

bool QuiloHubSelector::isSecondaryZone(MUSCDevice *pPlayer)
{
    return pPlayer && pPlayer->my_sModel == multiZoneModel() && pPlayer->my_sPort != kMainZonePort;
}

bool QuiloHubSelector::isPlayerOnly(MUSCDevice *pPlayer)
{
    return pPlayer && (playerOnlyModels().contains(pPlayer->my_sModel) || isSecondaryZone(pPlayer));
}

QString QuiloHubSelector::StoredPlayer::deviceKey() const
{
    // Must give the same form as uniqueKeyMAC, since takesArrival compares the two and looks this
    // one up in the player map. MAC 0A:1B:2C with port 11000 becomes 0A_1B_2C:11000. The
    // replacement works on a copy because QString::replace changes the string in place.
    return QString(sMAC).replace(QLatin1Char(':'), QLatin1Char('_')) + QLatin1Char(':') + sPort;
}

void QuiloHubSelector::showAbsentPlayer(QComboBox *pCombo, const StoredPlayer &aPlayer)
{
    if (!pCombo)
        return;
    // The four fields are read back by position in absentPlayerShown, so both places must keep the
    // order name, address, MAC, port. The entry goes after the listed names and therefore shifts
    // none of their indexes.
    pCombo->addItem(aPlayer.sName, QStringList {aPlayer.sName, aPlayer.sIP, aPlayer.sMAC, aPlayer.sPort});
    const int nIndex = pCombo->count() - 1;
    pCombo->setItemData(nIndex, true, kAbsentPlayerRole);
    pCombo->setCurrentIndex(nIndex);
    pCombo->setStyleSheet(kGreyStyle);
}

bool QuiloHubSelector::absentPlayerShown(const QComboBox *pCombo, StoredPlayer *pPlayer)
{
    // Only the current entry is looked at. On false the caller's StoredPlayer stays as it was; on
    // true, fields missing from the stored list come back as empty strings.
    const int nIndex = pCombo ? pCombo->currentIndex() : -1;
    if (nIndex < 0 || !pCombo->itemData(nIndex, kAbsentPlayerRole).toBool())
        return false;
    if (pPlayer) {
        const QStringList lFields = pCombo->itemData(nIndex).toStringList();
        pPlayer->sName = lFields.value(0);
        pPlayer->sIP = lFields.value(1);
        pPlayer->sMAC = lFields.value(2);
        pPlayer->sPort = lFields.value(3);
    }
    return true;
}

QMap<QString, MUSCDevice *> *QuiloHubSelector::playerMapThroughChain(QWidget *pPageParent)
{
    // The stored pointers, not Qt's parents: main detaches the page switcher.
    auto *pSwitcher = qobject_cast<CIConfigWidget *>(pPageParent);
    // Each cast gives null for an object of another type and each step tests the one before, so a
    // page placed under a different parent gets a null map. The users of the map in this class
    // treat that as having no players.
    auto *pWindow = pSwitcher ? qobject_cast<ControllerMainWindow *>(pSwitcher->my_pParent) : nullptr;
    if (!pWindow || !pWindow->my_pPlayerManager)
        return nullptr;
    return pWindow->my_pPlayerManager->playerMap;
}

// ---------------------------------------------------------------- life

QuiloHubSelector::QuiloHubSelector(const Texts &texts, const PageHooks &hooks, QObject *parent)
    : QObject(parent), my_aTexts(texts), my_aHooks(hooks), my_pUploadCountdown(new UploadCountdown(this))
{
    my_pUploadCountdown->setObjectName(QStringLiteral("hubUploadCountdown"));
    my_pUploadCountdown->setRequestTimeout(UploadCountdown::kRequestTimeoutMs);
    connect(my_pUploadCountdown, &UploadCountdown::requestFinished, this, &QuiloHubSelector::uploadRequestEnded);
    connect(my_pUploadCountdown, &UploadCountdown::finished, this, &QuiloHubSelector::finishUpload);
    // A player's announced name changes only in the browser's record.
    if (pGlobalKVRBrowser) {
        // The browser signal carries any kind of device, so the cast drops everything that is not
        // a player. Passing this as context object ends the connection when the selector is
        // destroyed.
        connect(pGlobalKVRBrowser, &KVRBrowser::UpdatedKVRDevice, this, [this](AbstractQuiloDevice *pDevice) {
            if (auto *pPlayer = qobject_cast<MUSCDevice *>(pDevice))
                playerNameMayHaveChanged(pPlayer);
        });
    }
}

QuiloHubSelector::~QuiloHubSelector() = default;

QuiloHubSelector::Storage QuiloHubSelector::storage() const
{
    // Without the hook a default Storage is returned, which is why the pointers in it are tested
    // wherever they are used. It is fetched anew by each method instead of being kept, so the page
    // stays the one owner of this state.
    return my_aHooks.storage ? my_aHooks.storage() : Storage();
}

QMap<QString, MUSCDevice *> *QuiloHubSelector::rereadPlayerMap()
{
    // The result is written back even when it is null. walkPlayers reads the map through the same
    // Storage, so this has to run before a walk that should see the current players.
    QMap<QString, MUSCDevice *> *pMap = my_aHooks.readPlayerMap ? my_aHooks.readPlayerMap() : nullptr;
    const Storage aStorage = storage();
    if (aStorage.ppPlayerMap)
        *aStorage.ppPlayerMap = pMap;
    return pMap;
}

void QuiloHubSelector::log(const QString &sText) const
{
    qDebug().noquote() << sText;
}

// ---------------------------------------------------------------- H1 read-back

void QuiloHubSelector::readXMLFromPlayer(MUSCDevice *pPlayer)
{
    // A secondary zone cannot be the hub, so it is not asked whether it stores a configuration.
    if (!pPlayer || isSecondaryZone(pPlayer) || !pPlayer->my_pNetworkManager)
        return;

    QUrl aUrl;
    aUrl.setScheme(QStringLiteral("http"));
    aUrl.setHost(pPlayer->my_sIPAddress);
    aUrl.setPort(pPlayer->my_sPort.toInt());
    aUrl.setPath(QStringLiteral("/ci_conf"));
    QUrlQuery aQuery;
    aQuery.addQueryItem(QStringLiteral("type"), my_aTexts.sQueryType);
    aUrl.setQuery(aQuery);

    // Straight through the player's manager: the header getRequest adds
    // must not go with this one.
    QNetworkReply *pReply = pPlayer->my_pNetworkManager->get(QNetworkRequest(aUrl));
    // The name carries the player's key through the asynchronous request. readBackFinished finds
    // the player by this key in the map, so one that has left meanwhile is simply not found, where
    // a kept pointer could dangle.
    pReply->setObjectName(pPlayer->uniqueKeyMAC());
    AbstractQuiloDevice::limitReplySize(pReply, AbstractQuiloDevice::kMaxAnswerBytes);
    if (my_fReadBackReply)
        my_fReadBackReply(pReply);
}

void QuiloHubSelector::readBackError(QNetworkReply::NetworkError error)
{
    if (!my_aTexts.sReadBackErrorSlotLog.isEmpty())
        log(my_aTexts.sReadBackErrorSlotLog + AbstractQuiloDevice::networkErrorName(error));
}

void QuiloHubSelector::readBackFinished(QNetworkReply *pReply)
{
    if (!pReply)
        return;
    // Scheduled before the early returns so that each path releases the reply. It stays usable
    // below because the deletion waits for the event loop.
    pReply->deleteLater();

    if (pReply->error() != QNetworkReply::NoError) {
        if (!my_aTexts.sReadBackErrorLog.isEmpty())
            log(my_aTexts.sReadBackErrorLog);
        return;
    }
    // Never parsed: any stored text at all marks a hub.
    const QString sBody = AbstractQuiloDevice::replyBodyText(pReply->readAll());
    if (sBody.isEmpty()) {
        if (!my_aTexts.sReadBackEmptyLog.isEmpty())
            log(my_aTexts.sReadBackEmptyLog);
        return;
    }

    // A stored configuration decides the hub only while the state is still MasterPlayerDefault.
    // The first player to answer with text moves it to MasterPlayerFound, so later answers change
    // nothing, and neither can they replace a hub the user has picked.
    const Storage aStorage = storage();
    if (!aStorage.pMasterPlayerState || *aStorage.pMasterPlayerState != MasterPlayerDefault)
        return;
    *aStorage.pMasterPlayerState = MasterPlayerFound;
    // A lookup that must not file a null player in the registry's map.
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    MUSCDevice *pHub = pMap ? pMap->value(pReply->objectName(), nullptr) : nullptr;
    setMaster(pHub);
    if (pHub && !my_aTexts.sReadBackFoundLog.isEmpty())
        log(my_aTexts.sReadBackFoundLog + pHub->getName());
    refillMasterCombo();
}

// ---------------------------------------------------------------- H2 and H3

QuiloHubSelector::Walk QuiloHubSelector::walkPlayers(QStringList *pNames, QStringList *pCandidates) const
{
    // Visits the players in the map's key order and appends to the lists it is given, so callers
    // must reset them first. Either list may be null when just the proposed hub is wanted, as in
    // playerRemoved. With no map the Walk comes back with no player in it.
    Walk aWalk;
    const Storage aStorage = storage();
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    if (!pMap)
        return aWalk;
    const QStringList &lPreferred = preferredMasterModels();
    int nPreferredRank = -1;
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        MUSCDevice *pPlayer = it.value();
        if (!pPlayer)
            continue;
        const QString sName = pPlayer->getName();
        // Such a player can be chosen in a table row but not as hub. This is why an index into the
        // names does not fit the candidates.
        if (isPlayerOnly(pPlayer)) {
            if (pNames)
                pNames->append(sName);
            continue;
        }
        // The first player able to be hub, whatever its model. Callers use it only when no
        // preferred model was met.
        if (!aWalk.pFallback)
            aWalk.pFallback = pPlayer;
        if (pCandidates)
            pCandidates->append(sName);
        if (pNames)
            pNames->append(sName);
        // Strictly better only: the first of a rank keeps it.
        const int nRank = lPreferred.indexOf(pPlayer->my_sModel);
        // If an MZ-4 (rank 2) comes first and an HB-1 (rank 0) later, the HB-1 replaces it. A
        // second HB-1 does not, since 0 is not below 0, so the choice among equals follows key
        // order.
        if (nRank >= 0 && (!aWalk.pPreferred || nRank < nPreferredRank)) {
            aWalk.pPreferred = pPlayer;
            nPreferredRank = nRank;
        }
    }
    return aWalk;
}

void QuiloHubSelector::setMaster(MUSCDevice *pPlayer)
{
    const Storage aStorage = storage();
    if (aStorage.ppMasterPlayer)
        *aStorage.ppMasterPlayer = pPlayer;
}

void QuiloHubSelector::refillMasterCombo()
{
    QComboBox *pCombo = my_aHooks.pMasterCombo;
    if (!pCombo)
        return;
    const Storage aStorage = storage();
    // The hook is called with false before the chooser is touched and with true once its entries
    // and selection stand. The only early return comes before the first call, so the two calls
    // stay paired.
    if (my_fMasterCombo)
        my_fMasterCombo(pCombo, false);
    // The entries must keep the order of the candidates list, because masterPicked uses the
    // chooser's index to look into that list.
    syncEntries(pCombo, aStorage.pMasterCandidates ? *aStorage.pMasterCandidates : QStringList());
    // Where a refill from empty leaves it: on the first entry, then on the hub.
    pCombo->setCurrentIndex(pCombo->count() > 0 ? 0 : -1);
    MUSCDevice *pHub = aStorage.ppMasterPlayer ? *aStorage.ppMasterPlayer : nullptr;
    // In a chooser that cannot be edited, a name with no matching entry leaves the selection where
    // it is, on the first entry.
    if (pHub)
        pCombo->setCurrentText(pHub->getName());
    if (my_fMasterCombo)
        my_fMasterCombo(pCombo, true);
}

QList<QComboBox *> QuiloHubSelector::playerCombos() const
{
    // Collected anew for each update, since rows and their cell widgets may have changed since the
    // last one. Rows without an item in column 0 or with another kind of widget are passed over.
    QList<QComboBox *> lCombos;
    QTableWidget *pTable = my_aHooks.pTable;
    if (!pTable)
        return lCombos;
    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        QTableWidgetItem *pItem = pTable->item(nRow, 0);
        if (!pItem || pItem->data(Qt::DisplayRole).toString() != kControlRowText)
            continue;
        if (auto *pCombo = qobject_cast<QComboBox *>(pTable->cellWidget(nRow, kPlayerColumn)))
            lCombos.append(pCombo);
    }
    return lCombos;
}

bool QuiloHubSelector::takesArrival(const StoredPlayer &aStored, MUSCDevice *pArrived) const
{
    if (!pArrived)
        return false;
    // The key is the sure match and holds even if the player now has another name. A matching name
    // is the second chance: an absent Den is taken over by a new device called Den, unless the
    // device with the stored key is itself in the map.
    const QString sKey = aStored.deviceKey();
    if (sKey == pArrived->uniqueKeyMAC())
        return true;
    // By name only when its own player is not among the mapped ones.
    const Storage aStorage = storage();
    const QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    return aStored.sName == pArrived->getName() && !(pMap && pMap->contains(sKey));
}

void QuiloHubSelector::updatePlayerCombos(const PlayerChange &aChange)
{
    const Storage aStorage = storage();
    if (!aStorage.pPlayerNames)
        return;
    // One copy serves the whole loop, so the choosers are all filled from the same list. The page
    // is told once, after the last chooser.
    const QStringList lNames = *aStorage.pPlayerNames;
    for (QComboBox *pCombo : playerCombos())
        updatePlayerCombo(pCombo, aChange, lNames);
    if (my_aHooks.playerCombosChanged)
        my_aHooks.playerCombosChanged();
}

void QuiloHubSelector::updatePlayerCombo(QComboBox *pCombo, const PlayerChange &aChange, const QStringList &lNames)
{
    // The absent entry, the current text and the current index must all be read before clear(),
    // which throws them away. What follows restores one of three things: a grey entry for a player
    // now leaving, the grey entry already there, or a selection by name.
    StoredPlayer aAbsent;
    const bool bAbsent = absentPlayerShown(pCombo, &aAbsent);
    const bool bArrives = bAbsent && aChange.eKind == PlayerChange::Arrived && takesArrival(aAbsent, aChange.pPlayer);
    // An arrival that leaves the names as they were touches only the
    // combos that take the player.
    if (aChange.eKind == PlayerChange::Arrived && !aChange.bNamesChanged && !bArrives)
        return;

    if (my_fPlayerCombo)
        my_fPlayerCombo(pCombo, false);
    const QString sCurrent = pCombo->currentText();
    // The chooser still holds the list from before the removal, so the removed index fits its
    // entries. With an empty entry, Den and Kitchen listed, Kitchen leaves as index 2 and only
    // choosers standing on 2 are affected. Index 0 means no player and can never leave.
    const bool bLeaves = !bAbsent && aChange.eKind == PlayerChange::Left && aChange.nRemovedIndex > 0
            && pCombo->currentIndex() == aChange.nRemovedIndex;
    pCombo->clear();
    pCombo->addItems(lNames);
    if (bLeaves) {
        log(my_aTexts.sGreyedLog + sCurrent + QStringLiteral(" does not exist anymore"));
        if (my_aTexts.bKeepAbsentPlayers) {
            // The device data comes from the change, but the name is the one the chooser was
            // showing, so the user's binding does not appear to change.
            StoredPlayer aLeaving = aChange.aLeaving;
            aLeaving.sName = sCurrent;
            showAbsentPlayer(pCombo, aLeaving);
        } else
            pCombo->setStyleSheet(kGreyStyle);
    } else if (bAbsent && !bArrives) {
        // Another player came, left or was renamed. clear() has dropped this chooser's extra
        // entry, so it is added again with the same data and selected.
        showAbsentPlayer(pCombo, aAbsent);
    } else {
        // The old selection is looked up by name because its index may have moved. An arriving or
        // renamed player is looked up under its present name, since the old one may no longer be
        // in the list.
        QString sWanted = sCurrent;
        if (bArrives)
            sWanted = aChange.pPlayer->getName();
        else if (aChange.eKind == PlayerChange::Renamed && sCurrent == aChange.sOldName)
            sWanted = aChange.pPlayer->getName();
        // A name no longer listed leaves it on the empty first entry.
        const int nIndex = pCombo->findText(sWanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
        pCombo->setCurrentIndex(std::max(nIndex, 0));
        if (bArrives)
            pCombo->setStyleSheet(kListedStyle);
    }
    if (my_fPlayerCombo)
        my_fPlayerCombo(pCombo, true);
}

void QuiloHubSelector::rememberNames()
{
    // Records the names the current entries were made with, by player key.
    // playerNameMayHaveChanged compares against them to detect a rename, and playerRemoved uses
    // them to find an entry made under an earlier name, so this must follow each walk that refills
    // the lists.
    my_aListedNames.clear();
    const Storage aStorage = storage();
    const QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    if (!pMap)
        return;
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        if (it.value())
            my_aListedNames.insert(it.key(), it.value()->getName());
    }
}

void QuiloHubSelector::playerAdded(MUSCDevice *pPlayer)
{
    if (!pPlayer)
        return;
    if (!my_aTexts.sAddedLog.isEmpty())
        log(my_aTexts.sAddedLog + QLatin1Char(' ') + pPlayer->getName());

    Storage aStorage = storage();
    if (!aStorage.pPlayerNames || !aStorage.pMasterCandidates)
        return;
    // Taken before the list is reset, so that it can be compared below with the refilled one.
    QStringList lOldNames = *aStorage.pPlayerNames;
    *aStorage.pPlayerNames = QStringList {QString()};
    aStorage.pMasterCandidates->clear();

    // The map has to be read before the walk, or the new player might not be in it. The read-back
    // request below is only sent here; its answer arrives later through the event loop.
    rereadPlayerMap();
    readXMLFromPlayer(pPlayer);
    // Group and zone names are names too.
    connect(pPlayer, &MUSCDevice::PlayerGroupingChanged, this, &QuiloHubSelector::playerNameMayHaveChanged,
            Qt::UniqueConnection);
    // A player can be handed in more than once, and the unique flag keeps its signals from being
    // connected twice. Qt supports that flag for member functions only, so a lambda cannot replace
    // the slot here.
    connect(pPlayer, &MUSCDevice::PlayerZoneChanged, this, &QuiloHubSelector::playerNameMayHaveChanged,
            Qt::UniqueConnection);

    const Walk aWalk = walkPlayers(aStorage.pPlayerNames, aStorage.pMasterCandidates);
    rememberNames();
    // An arrival may move the hub only while nobody has picked one and no player has reported a
    // stored configuration.
    if (aStorage.pMasterPlayerState && *aStorage.pMasterPlayerState == MasterPlayerDefault)
        setMaster(aWalk.pPreferred ? aWalk.pPreferred : aWalk.pFallback);
    refillMasterCombo();

    QStringList lNewNames = *aStorage.pPlayerNames;
    // Sorted so that only the set of names counts and not their order. The sorting is done on
    // copies; the page's own list keeps the map's order, which the choosers are filled in.
    std::sort(lOldNames.begin(), lOldNames.end());
    std::sort(lNewNames.begin(), lNewNames.end());
    const bool bConfigured = my_aHooks.isConfigured && my_aHooks.isConfigured();
    if (bConfigured) {
        PlayerChange aChange(PlayerChange::Arrived);
        aChange.pPlayer = pPlayer;
        aChange.bNamesChanged = lOldNames != lNewNames;
        updatePlayerCombos(aChange);
    }
}

void QuiloHubSelector::playerNameMayHaveChanged(MUSCDevice *pPlayer)
{
    const Storage aStorage = storage();
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    if (!pPlayer || !pMap || !aStorage.pPlayerNames || !aStorage.pMasterCandidates)
        return;
    // Only a listed player: one not ready yet, gone, or not yet handed to
    // this page has no entries.
    const QString sKey = pPlayer->uniqueKeyMAC();
    // value() gives null for an unknown key, so this one comparison covers a missing player as
    // well as another object filed under the same key.
    if (pMap->value(sKey) != pPlayer || !my_aListedNames.contains(sKey))
        return;
    const QString sOldName = my_aListedNames.value(sKey);
    // The grouping and zone signals also come when the shown name stays the same, and then no
    // entry needs touching.
    if (sOldName == pPlayer->getName())
        return;
    *aStorage.pPlayerNames = QStringList {QString()};
    aStorage.pMasterCandidates->clear();
    // The proposed hub is ignored on purpose of the roles: a new name changes neither model nor
    // port, so the hub stays the same player.
    walkPlayers(aStorage.pPlayerNames, aStorage.pMasterCandidates);
    rememberNames();
    refillMasterCombo();
    if (my_aHooks.isConfigured && my_aHooks.isConfigured()) {
        PlayerChange aChange(PlayerChange::Renamed);
        aChange.pPlayer = pPlayer;
        aChange.sOldName = sOldName;
        updatePlayerCombos(aChange);
    }
}

void QuiloHubSelector::playerRemoved(MUSCDevice *pPlayer)
{
    if (!pPlayer)
        return;
    // Nothing of the player is used past this point: the box below runs a
    // nested event loop, in which its deferred deletion may come.
    const QString sName = pPlayer->getName();
    log(my_aTexts.sRemovedLog + QLatin1Char(' ') + sName);
    // The name its entries were made with, should it have changed unseen.
    const QString sListedName = my_aListedNames.take(pPlayer->uniqueKeyMAC());

    const Storage aStorage = storage();
    int nRemovedIndex = -1;
    if (aStorage.pPlayerNames) {
        // Entry 0 is the choice of no player and stays, whatever the name.
        nRemovedIndex = aStorage.pPlayerNames->indexOf(sName, 1);
        if (nRemovedIndex < 0 && !sListedName.isEmpty())
            nRemovedIndex = aStorage.pPlayerNames->indexOf(sListedName, 1);
        if (nRemovedIndex > 0)
            aStorage.pPlayerNames->removeAt(nRemovedIndex);
    }
    // Removes a single entry, so another candidate with the same name stays listed. The earlier
    // name is tried only if the present one was not found.
    if (aStorage.pMasterCandidates && !aStorage.pMasterCandidates->removeOne(sName) && !sListedName.isEmpty())
        aStorage.pMasterCandidates->removeOne(sListedName);

    // Before the box: replies and players handled inside it must find the
    // combos as they are now, not with an index from before.
    const bool bConfigured = my_aHooks.isConfigured && my_aHooks.isConfigured();
    if (bConfigured && my_aHooks.pTable && my_aHooks.pTable->rowCount() > 0) {
        PlayerChange aChange(PlayerChange::Left);
        aChange.nRemovedIndex = nRemovedIndex;
        aChange.aLeaving.sName = sName;
        aChange.aLeaving.sIP = pPlayer->my_sIPAddress;
        // StoredPlayer holds the MAC with colons, and deviceKey turns them back into underscores.
        // 0A_1B is stored as 0A:1B and gives 0A_1B again, so the same player is recognised when it
        // returns.
        aChange.aLeaving.sMAC = QString(pPlayer->my_sMAC).replace(QLatin1Char('_'), QLatin1Char(':'));
        aChange.aLeaving.sPort = pPlayer->my_sPort;
        updatePlayerCombos(aChange);
    }

    // The hub is this very object: a zone sharing its MAC is another player.
    MUSCDevice *pHub = aStorage.ppMasterPlayer ? *aStorage.ppMasterPlayer : nullptr;
    if (!pHub || pHub != pPlayer)
        return;
    // Cleared before the box opens, so that code run by the box's event loop finds no hub instead
    // of a pointer to the leaving player.
    setMaster(nullptr);
    // The box's event loop may also destroy the page and this object with it; after it, no member
    // may be touched until the guard has been tested.
    QPointer<QuiloHubSelector> pSelf(this);
    warnHubLeft(sName);
    if (!pSelf)
        return;
    // Players may have come or gone while the box was open, so the map is read again before a new
    // hub is chosen. The walk gets no lists because the entries were already brought up to date
    // above.
    rereadPlayerMap();
    const Walk aWalk = walkPlayers(nullptr, nullptr);
    setMaster(aWalk.pPreferred ? aWalk.pPreferred : aWalk.pFallback);
    refillMasterCombo();
}

void QuiloHubSelector::warnHubLeft(const QString &sName)
{
    // The parent may go while the box runs: never on the stack.
    QPointer<QMessageBox> pBox = new QMessageBox(QMessageBox::Warning, QStringLiteral("Warning"),
                                                 QStringLiteral("Player ") + sName
                                                         + QStringLiteral(" set as Quilo Hub has left the network. "
                                                                          "Please select another player for Quilo Hub."),
                                                 QMessageBox::Ok, my_aHooks.pBoxParent);
    // A player's name is what the player says: never markup.
    pBox->setTextFormat(Qt::PlainText);
    pBox->exec();
    // If the parent was destroyed while the box ran, it took the box along and the QPointer is
    // null, which makes this delete do nothing.
    delete pBox;
}

// ---------------------------------------------------------------- H4

void QuiloHubSelector::masterPicked(int nIndex)
{
    const Storage aStorage = storage();
    if (!aStorage.pMasterCandidates || nIndex < 0 || nIndex >= aStorage.pMasterCandidates->size())
        return;
    const QString sName = aStorage.pMasterCandidates->at(nIndex);
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    if (!pMap)
        return;
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        MUSCDevice *pPlayer = it.value();
        if (!pPlayer || pPlayer->getName() != sName)
            continue;
        setMaster(pPlayer);
        // Read-back answers and arrivals set the hub only in the default state, so this keeps them
        // from replacing the user's choice.
        if (aStorage.pMasterPlayerState)
            *aStorage.pMasterPlayerState = MasterPlayerChosen;
        if (!my_aTexts.sPickedLog.isEmpty())
            log(my_aTexts.sPickedLog + pPlayer->getName() + QStringLiteral(", index ") + QString::number(nIndex));
        return;
    }
}

// ---------------------------------------------------------------- H5 and H6

bool QuiloHubSelector::ask(const QString &sTitle, const QString &sText)
{
    // The parent may go while the box runs: never on the stack.
    QPointer<QMessageBox> pBox = new QMessageBox(QMessageBox::Question, sTitle, sText,
                                                 QMessageBox::Yes | QMessageBox::No, my_aHooks.pBoxParent);
    const int nAnswer = pBox->exec();
    delete pBox;
    // Escape and closing the window count as No, because No is the box's only rejecting button.
    return nAnswer != QMessageBox::No;
}

void QuiloHubSelector::warn(const QString &sTitle, const QString &sText)
{
    QPointer<QMessageBox> pBox = new QMessageBox(QMessageBox::Warning, sTitle, sText, QMessageBox::Ok,
                                                 my_aHooks.pBoxParent);
    // Texts here can carry a player's name, which is what the player says.
    pBox->setTextFormat(Qt::PlainText);
    pBox->exec();
    delete pBox;
}

void QuiloHubSelector::upload()
{
    log(my_aTexts.sUploadLog);
    // Each box and the save below run an event loop that may destroy this object, so the guard is
    // tested after them before a member is used.
    QPointer<QuiloHubSelector> pSelf(this);
    // These are functions and not stored values because the answers change during the upload: a
    // save can set the path and clear the modified mark, and the hub can leave while a box is
    // open.
    auto configured = [this]() { return my_aHooks.isConfigured && my_aHooks.isConfigured(); };
    auto modified = [this]() { return my_aHooks.isModified && my_aHooks.isModified(); };
    auto path = [this]() { return my_aHooks.filePath ? my_aHooks.filePath() : QString(); };
    auto hub = [this]() {
        const Storage aStorage = storage();
        return aStorage.ppMasterPlayer ? *aStorage.ppMasterPlayer : nullptr;
    };

    QString sPath = path();
    // Nothing is configured and no file exists, so the upload can only remove what players have
    // stored. That is why it asks first.
    if (sPath.isEmpty() && !configured()) {
        if (!ask(kUploadTitle, my_aTexts.sEmptyQuestion) || !pSelf)
            return;
    } else {
        // A configuration must never be removed from the hub, so without a
        // hub nothing is sent, and what is sent is the table as saved now.
        if (configured() && !hub()) {
            warn(kUploadTitle, kNoHubText);
            return;
        }
        bool bSaved = true;
        if (modified() || (configured() && sPath.isEmpty())) {
            if (my_aHooks.save)
                my_aHooks.save();
            if (!pSelf)
                return;
            sPath = path();
            // The save's own outcome is read from the page: if it was cancelled or failed, the
            // page is still modified or has no path, and a configured page then sends nothing.
            bSaved = !configured() || (!modified() && !sPath.isEmpty());
        }
        if (bSaved && configured())
            bSaved = prepareDocument(sPath);
        if (!pSelf)
            return;
        if (!bSaved) {
            log(my_aTexts.sUploadLog + QStringLiteral(": configuration not saved, nothing uploaded"));
            warn(kUploadTitle, kNotSavedText);
            return;
        }
        // The save's boxes ran an event loop: the hub may have left.
        if (configured() && !hub()) {
            warn(kUploadTitle, kNoHubText);
            return;
        }
    }

    // Fetched after the last box, so it reflects what the page holds now.
    const Storage aStorage = storage();
    QProgressDialog *pDialog = showUploadDialog();
    if (aStorage.ppProgressDialog)
        *aStorage.ppProgressDialog = pDialog;

    // A new upload: replies of an earlier one no longer count.
    my_pUploadCountdown->start();
    my_bUploading = true;
    my_bCancelled = false;
    my_bHubStored = false;
    my_bOthersAsked = false;
    // Forgets the POST of an earlier upload, so a late reply to it is not taken for this hub's
    // answer.
    my_pHubPost = nullptr;
    // When false, no file is sent and each mapped player is asked to delete its copy, the hub
    // included.
    my_bPosting = !sPath.isEmpty() && configured();
    my_pUploadHub = my_bPosting ? hub() : nullptr;
    // The name is copied now because the end text still needs it if the hub leaves during the
    // upload.
    my_sUploadHubName = my_pUploadHub ? my_pUploadHub->getName() : QString();
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    const QList<MUSCDevice *> lPlayers = pMap ? pMap->values() : QList<MUSCDevice *>();
    // One request is planned for each player, null entries not counted. With four players
    // including the hub that is one POST and three DELETEs. The plan is needed because the DELETEs
    // are not sent until the POST has succeeded.
    my_nPlanned = int(lPlayers.size()) - int(lPlayers.count(nullptr));
    my_nDoneAtCancel = 0;

    if (!my_bPosting) {
        removeFromOthers();
    } else if (!lPlayers.contains(my_pUploadHub)) {
        // Never asked while it was not mapped: no copy may be removed.
        my_pUploadCountdown->addFailure(my_sUploadHubName, QStringLiteral("not on the network"));
    } else {
        if (!my_aTexts.sMasterPostLog.isEmpty())
            log(my_aTexts.sMasterPostLog + my_sUploadHubName);
        QNetworkReply *pReply = my_pUploadHub->postXMLFile(kConfPath, uploadQuery(), sPath);
        if (pReply) {
            // The page's slot first: it may still read the body.
            if (my_fUploadReply)
                my_fUploadReply(pReply, false);
            AbstractQuiloDevice::limitReplySize(pReply, AbstractQuiloDevice::kMaxAnswerBytes);
            my_pUploadCountdown->track(pReply, my_sUploadHubName);
            // Remembered so that uploadRequestEnded can tell the hub's answer from the others;
            // that answer decides whether the DELETEs are sent.
            my_pHubPost = pReply;
        } else {
            // Without a reply there is nothing to track, so the failure is entered by hand. The
            // other players are then not asked and keep their copies.
            log(QStringLiteral("could not post xml file to player ") + my_sUploadHubName);
            my_pUploadCountdown->addFailure(my_sUploadHubName,
                                            QStringLiteral("the configuration file could not be opened"));
        }
    }
    // With a POST out, the other players are asked once the hub has answered.
    my_pUploadCountdown->sendingDone();
}

bool QuiloHubSelector::prepareDocument(const QString &sPath)
{
    // A page that gives no way to compare or rewrite sends its file as it was saved.
    if (!my_aHooks.document || !my_aHooks.rewriteFile)
        return true;
    // What the hub gets is what the page shows: the file is written again
    // whenever it holds anything else (a merging Load, a player found at a
    // new address, a file changed on disk).
    const QByteArray aShown = my_aHooks.document();
    QFile aFile(sPath);
    // The size is compared first, which spares reading a file that cannot match. A file that
    // cannot be opened counts as different and is therefore written again.
    const bool bSame = aFile.size() == aShown.size() && aFile.open(QIODevice::ReadOnly) && aFile.readAll() == aShown;
    aFile.close();
    if (bSame)
        return true;
    log(my_aTexts.sUploadLog + QStringLiteral(": the file differs from the page, written again"));
    return my_aHooks.rewriteFile();
}

QUrlQuery QuiloHubSelector::uploadQuery() const
{
    QUrlQuery aQuery;
    // Both pages use the same path on the player, and this type tells their configurations apart.
    // The read-back sends the same value.
    aQuery.addQueryItem(QStringLiteral("type"), my_aTexts.sQueryType);
    return aQuery;
}

QProgressDialog *QuiloHubSelector::showUploadDialog()
{
    // One dialog for every upload of the page, made once.
    if (!my_pUploadDialog) {
        QWidget *pPage = my_aHooks.pPage;
        const Qt::WindowFlags aFlags = pPage ? (pPage->windowFlags() & ~Qt::WindowContextHelpButtonHint)
                                             : Qt::WindowFlags();
        auto *pDialog = new QProgressDialog(QStringLiteral("Uploading..."), QStringLiteral("Cancel"), 0, 100,
                                            my_aHooks.pBoxParent, aFlags);
        pDialog->setObjectName(QStringLiteral("hubUploadProgress"));
        // The end names failed players: plain text, whatever they are called.
        auto *pLabel = new QLabel();
        // Replaces the dialog's default label, which would guess the text format from the content.
        // The dialog takes ownership of the label and of the bar.
        pLabel->setTextFormat(Qt::PlainText);
        pDialog->setLabel(pLabel);
        auto *pBar = new QProgressBar();
        pBar->setTextVisible(false);
        pDialog->setBar(pBar);
        pDialog->setRange(0, 100);
        pDialog->setWindowModality(Qt::WindowModal);
        pDialog->setWindowTitle(QStringLiteral("Upload To Quilo"));
        // By default a progress dialog resets and hides itself on reaching its maximum, which
        // would take away the end text before it can be read.
        pDialog->setAutoReset(false);
        // Also raised by Escape and by closing the window.
        connect(pDialog, &QProgressDialog::canceled, this, &QuiloHubSelector::cancelUpload);
        my_pUploadDialog = pDialog;
    }
    QProgressDialog *pDialog = my_pUploadDialog;
    // Clears the value and the cancelled mark left from the previous upload, since the same dialog
    // is used again.
    pDialog->reset();
    pDialog->setLabelText(QStringLiteral("Uploading..."));
    pDialog->setCancelButtonText(QStringLiteral("Cancel"));
    pDialog->setValue(0);
    pDialog->show();
    return pDialog;
}

void QuiloHubSelector::removeFromOthers()
{
    // Set even if there turns out to be no map. finishUpload reads it to decide whether it may say
    // that no other player was changed.
    my_bOthersAsked = true;
    const Storage aStorage = storage();
    QMap<QString, MUSCDevice *> *pMap = aStorage.ppPlayerMap ? *aStorage.ppPlayerMap : nullptr;
    if (!pMap)
        return;
    const QUrlQuery aQuery = uploadQuery();
    // No event loop runs in here: every request leaves before any reply is handled.
    for (auto it = pMap->cbegin(); it != pMap->cend(); ++it) {
        MUSCDevice *pPlayer = it.value();
        // The hub has just stored the new configuration, so it must be left out here. In an upload
        // that only removes, my_bPosting is false and nobody is skipped.
        if (!pPlayer || (my_bPosting && pPlayer == my_pUploadHub))
            continue;
        QNetworkReply *pReply = pPlayer->deleteFile(kConfPath, aQuery);
        if (my_fUploadReply)
            my_fUploadReply(pReply, my_aTexts.bConnectDeleteErrors);
        AbstractQuiloDevice::limitReplySize(pReply, AbstractQuiloDevice::kMaxAnswerBytes);
        my_pUploadCountdown->track(pReply, pPlayer->getName());
    }
}

void QuiloHubSelector::uploadReplyFinished(QNetworkReply *pReply)
{
    if (!pReply)
        return;
    // The body can be read only once, and the page's mask is applied before the text reaches the
    // log.
    if (!my_aTexts.sReplyBodyLog.isEmpty()) {
        QString sBody = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        if (my_aTexts.maskReplyBody)
            sBody = my_aTexts.maskReplyBody(sBody);
        log(my_aTexts.sReplyBodyLog + sBody);
    }
    // Counted by the count-down, which also sees it finish.
    pReply->deleteLater();
}

void QuiloHubSelector::uploadRequestEnded(QNetworkReply *pReply, bool bFailed)
{
    // The null test matters once my_pHubPost has been cleared: a null reply would otherwise equal
    // it and pass for the hub's answer.
    const bool bHubAnswered = pReply && pReply == my_pHubPost;
    if (bHubAnswered) {
        // Both members are set before the progress is shown, because Cancel may be handled in
        // there. The DELETEs follow only a POST that succeeded, so after a failed one the copies
        // on other players remain.
        my_pHubPost = nullptr;
        my_bHubStored = !bFailed;
    }
    // The dialog may run the event loop here, and Cancel with it.
    showProgress();
    // Still counted as running: what is tracked now belongs to this upload.
    if (bHubAnswered && my_bHubStored && !my_bCancelled)
        removeFromOthers();
}

void QuiloHubSelector::showProgress()
{
    // Measured against the plan: with four players the bar stands at 1 * 100 / 4 = 25 after the
    // POST, where the one request sent so far would already give 100. If more requests were sent
    // than planned, the larger count is used.
    const int nOf = std::max(my_nPlanned, my_pUploadCountdown->sentCount());
    if (my_pUploadDialog && nOf > 0)
        my_pUploadDialog->setValue(std::min(100, my_pUploadCountdown->finishedCount() * 100 / nOf));
}

void QuiloHubSelector::cancelUpload()
{
    // The end text's Ok button is the same cancel button and raises the same signal. By then
    // my_bUploading is false, so pressing it only closes the dialog.
    if (!my_bUploading || my_bCancelled)
        return;
    // Set before the aborts, since each of them comes back through uploadRequestEnded, which must
    // not start the DELETEs any more.
    my_bCancelled = true;
    // Taken before the aborts because aborted requests count as finished too. The bar can then
    // show how far the upload really came.
    my_nDoneAtCancel = my_pUploadCountdown->finishedCount();
    log(my_aTexts.sUploadLog + QStringLiteral(": cancelled"));
    // Each abort finishes its request at once; the upload ends with the last.
    my_pUploadCountdown->abortAll();
}

void QuiloHubSelector::finishUpload()
{
    // From here on cancelUpload does nothing, so closing the dialog cannot touch an upload that is
    // over.
    my_bUploading = false;
    my_pHubPost = nullptr;
    if (!my_pUploadDialog)
        return;
    QStringList lLines;
    const QList<UploadCountdown::Failure> lFailures = my_pUploadCountdown->failures();
    for (const UploadCountdown::Failure &aFailure : lFailures)
        lLines << aFailure.sName + QStringLiteral(": ") + aFailure.sError;
    QString sText;
    if (my_bCancelled) {
        sText = QStringLiteral("Upload cancelled.");
        if (!lLines.isEmpty())
            sText += QStringLiteral("\nNot done for:\n") + lLines.join(QLatin1Char('\n'));
    } else if (lLines.isEmpty()) {
        sText = QStringLiteral("Complete");
    } else {
        sText = QStringLiteral("Upload failed for:\n") + lLines.join(QLatin1Char('\n'));
    }
    // Where the configuration is now, whenever the upload did not end whole.
    if (my_bPosting && sText != QLatin1String("Complete")) {
        if (my_bHubStored)
            sText += QStringLiteral("\nThe Quilo Hub ") + my_sUploadHubName + QStringLiteral(" stored the configuration.");
        if (!my_bOthersAsked)
            sText += QStringLiteral("\nNo other player was changed.");
    }
    const int nOf = std::max(my_nPlanned, my_pUploadCountdown->sentCount());
    // After a cancel with 2 of 5 requests done the bar stays at 40. In the other cases it goes to
    // 100, failures included, because then no request is outstanding.
    my_pUploadDialog->setValue(my_bCancelled && nOf > 0 ? std::min(100, my_nDoneAtCancel * 100 / nOf) : 100);
    my_pUploadDialog->setLabelText(sText);
    my_pUploadDialog->setCancelButtonText(QStringLiteral("Ok"));
    // Cancel and Escape hide the dialog; its end is still to be read.
    if (!my_pUploadDialog->isVisible())
        my_pUploadDialog->show();
}

QProgressDialog *QuiloHubSelector::uploadDialog() const
{
    // Null until the first upload has created the dialog; later uploads return the same one.
    return my_pUploadDialog;
}

void QuiloHubSelector::uploadReplyError(QNetworkReply::NetworkError error)
{
    if (!my_aTexts.sDeleteErrorLog.isEmpty())
        log(my_aTexts.sDeleteErrorLog + AbstractQuiloDevice::networkErrorName(error));
}

int QuiloHubSelector::pendingUploadReplies() const
{
    // Counts the requests of the current upload that the count-down is still waiting for.
    return my_pUploadCountdown->pendingReplies().size();
}

// The player's "/Status" document applied to its now-playing record, and the
// running track time built on it.

#include "devices/MUSCDevice.h"

#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "devices/Service.h"
#include "devices/Services2.h"
#include "devices/StatusDocument.h"

#include <QDebug>
#include <QMap>
#include <QXmlStreamAttributes>

#include <limits>

namespace {

// Reads the element's text as a whole number. On missing text, or text such as "12abc", it returns
// false and leaves *pValue alone, so callers keep the value in the record.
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

// Like readLongLong, but a number outside the int range counts as a failure: 3000000000 is refused
// here, while callers that use readLongLong with clampToInt store 2147483647.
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
    // The comparison is done in 64 bits and the cast comes last; casting first would lose the high
    // bits before the limits could act.
    return int(qBound<qint64>(std::numeric_limits<int>::min(), nValue, std::numeric_limits<int>::max()));
}

// Stores the value and raises the mark when it differs. The mark is never lowered here, so several
// members can share one flag without a later equal value wiping out an earlier change.
template<typename T>
void storeIfDifferent(T &rMember, const T &aValue, bool &rMark)
{
    if (rMember != aValue) {
        rMember = aValue;
        rMark = true;
    }
}

} // namespace

// What one Status document changed; each flag leads to its signal at the end.
struct MUSCDevice::StatusChanges
{
    bool bQuality = false;
    bool bAutofill = false;
    // Raised by a new total length as well as by a new elapsed time.
    bool bTime = false;
    bool bCursor = false;
    bool bPlayState = false;
    // Also raised by a new play state, so the actions signal then goes out even if the actions are
    // the same.
    bool bActions = false;
    // Not raised when the record gets its first index; see the "mid" branch.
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
    // Shared by the three titles, the artist, the album and canSeek; it leads to
    // PlayerStateChanged.
    bool bNowPlaying = false;
    bool bRepeat = false;
    bool bStreamUrl = false;
    bool bSleep = false;
    // Which elements the document held, for what the end does.
    bool bTitlesSeen = false;
    // Kept apart from bTime because a missing total length sends the time signal by itself,
    // without any recorded change.
    bool bTotLenSeen = false;
    // The document's actions by name; they replace the record's when different.
    QMap<QString, QXmlStreamAttributes> aCollectedActions;
};

// Works in three steps whose order matters: the elements present are stored, then what is absent
// is reset, and then the collected flags become signals. Receivers of those last signals therefore
// see a record that matches the whole document. A few calls and signals in the first two steps go
// out at once, before that point.
void MUSCDevice::parseStatusXML(QString sDocument)
{
    if (!my_pPlayerStatus)
        return;

    const StatusDocument aDocument = parseStatusDocument(sDocument, my_bReadyReported);
    if (aDocument.bError)
        qDebug().noquote() << QStringLiteral("9Status document error ") + aDocument.sError;

    StatusChanges aChanged;
    applyStatusElements(aDocument, aChanged);
    resetAbsentStatus(aDocument, aChanged);
    emitStatusChanges(aChanged);
}

// Each element the document holds, in document order, into the record.
void MUSCDevice::applyStatusElements(const StatusDocument &aDocument, StatusChanges &rChanged)
{
    // Not checked for null here or in the two steps that follow; parseStatusXML has done so before
    // calling them.
    PlayerStatus *pStatus = my_pPlayerStatus;
    // An action element counts only once an actions element has come before it.
    bool bActionsOpen = false;

    for (const StatusElement &aElement : aDocument.aElements) {
        const QString &sName = aElement.sName;
        if (sName == QLatin1String("status")) {
            // Overwritten by each status element; one without an etag leaves an empty string.
            my_sStatusEtag = aElement.aAttributes.value(QLatin1String("etag")).toString();
        } else if (sName == QLatin1String("actions")) {
            bActionsOpen = true;
        } else if (sName == QLatin1String("action")) {
            if (!bActionsOpen)
                continue;
            const QXmlStreamAttributes &aAttributes = aElement.aAttributes;
            const QString sAction = aAttributes.value(QLatin1String("name")).toString();
            const QString sUrl = aAttributes.value(QLatin1String("url")).toString();
            // -1 means that the attribute is absent, which keeps it apart from a state or count of
            // 0.
            const int nState = aAttributes.hasAttribute(QLatin1String("state"))
                    ? aAttributes.value(QLatin1String("state")).toInt()
                    : -1;
            const int nCount = aAttributes.hasAttribute(QLatin1String("count"))
                    ? aAttributes.value(QLatin1String("count")).toInt()
                    : -1;
            // Every action is collected, including those without members of their own in the
            // record. A repeated name keeps its last attributes.
            rChanged.aCollectedActions.insert(sAction, aAttributes);

            if (sAction == QLatin1String("back") || sAction == QLatin1String("skip")) {
                // The references choose between the back and skip members, so both actions share
                // the comparison below.
                bool &rEnabled = sAction == QLatin1String("back") ? pStatus->my_bBackEnabled : pStatus->my_bSkipEnabled;
                QString &rUrl = sAction == QLatin1String("back") ? pStatus->my_sBackURL : pStatus->my_sSkipURL;
                if (sAction == QLatin1String("skip"))
                    storeIfDifferent(pStatus->my_nSkipCount, nCount, rChanged.bActions);
                // Back and skip are enabled by having a URL: an action listed with an empty one is
                // switched off.
                const bool bEnabled = !sUrl.isEmpty();
                if (bEnabled != rEnabled || sUrl != rUrl) {
                    rEnabled = bEnabled;
                    rUrl = bEnabled ? sUrl : QStringLiteral("");
                    rChanged.bActions = true;
                }
            } else if (sAction == QLatin1String("love")) {
                // Love and ban, in contrast, are enabled by being listed at all, whether or not
                // they carry a URL.
                storeIfDifferent(pStatus->my_bLoveEnabled, true, rChanged.bActions);
                storeIfDifferent(pStatus->my_sLoveURL, sUrl, rChanged.bActions);
                storeIfDifferent(pStatus->my_nLoveState, nState, rChanged.bActions);
            } else if (sAction == QLatin1String("ban")) {
                storeIfDifferent(pStatus->my_sBanURL, sUrl, rChanged.bActions);
                storeIfDifferent(pStatus->my_bBanEnabled, true, rChanged.bActions);
                storeIfDifferent(pStatus->my_nBanState, nState, rChanged.bActions);
            }
        } else if (sName == QLatin1String("quality")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_sQuality, aElement.sText, rChanged.bQuality);
        } else if (sName == QLatin1String("autofill")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_nAutofill, aElement.sText.toInt(), rChanged.bAutofill);
        } else if (sName == QLatin1String("totlen")) {
            if (aElement.bCharacters) {
                bool bOk = false;
                const float fLength = aElement.sText.toFloat(&bOk);
                // NaN differs from everything, itself included, so a NaN on either side counts as
                // a change and sends the time signal again.
                if (bOk && (fLength != pStatus->my_fTotLen || qIsNaN(fLength) || qIsNaN(pStatus->my_fTotLen))) {
                    pStatus->my_fTotLen = fLength;
                    rChanged.bTime = true;
                }
            }
        } else if (sName == QLatin1String("cursor")) {
            int nValue = 0;
            if (readInt(aElement, &nValue))
                storeIfDifferent(pStatus->my_nCursor, nValue, rChanged.bCursor);
        } else if (sName == QLatin1String("state")) {
            // The actions flag is raised as well, so receivers of PlayerActionsChanged also hear
            // about a new play state.
            if (aElement.bCharacters && aElement.sText != pStatus->my_sState) {
                pStatus->my_sState = aElement.sText;
                rChanged.bPlayState = true;
                rChanged.bActions = true;
            }
        } else if (sName == QLatin1String("mid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue) && clampToInt(nValue) != pStatus->my_nMid) {
                // -1 marks a record that has no index yet. Going from -1 to 7 is stored silently,
                // going from 7 to 8 raises the flag.
                const bool bFirst = pStatus->my_nMid == -1;
                pStatus->my_nMid = clampToInt(nValue);
                if (!bFirst)
                    rChanged.bIndex = true;
            }
        } else if (sName == QLatin1String("pid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nPid, nValue, rChanged.bPlaylist);
        } else if (sName == QLatin1String("prid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nPrid, nValue, rChanged.bPresets);
        } else if (sName == QLatin1String("sid")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue) && nValue != pStatus->my_nSid) {
                // Acted on at once and not through a flag, so updateServicesObject runs while
                // later elements of this document are not yet in the record.
                pStatus->my_nSid = nValue;
                qDebug().noquote() << getName() + QStringLiteral("service ID changed ") + QString::number(nValue);
                updateServicesObject();
            }
        } else if (sName == QLatin1String("shuffle") || sName == QLatin1String("repeat")) {
            const bool bShuffle = sName == QLatin1String("shuffle");
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue)) {
                const int nState = clampToInt(nValue);
                // The reported state is stored in any case. The requested state is a separate
                // member, handled below.
                storeIfDifferent(bShuffle ? pStatus->my_nShuffle : pStatus->my_nRepeat, nState,
                                 bShuffle ? rChanged.bShuffle : rChanged.bRepeat);
                // While our own request is fresh the player may still report the old state.
                QTimer *pHoldOff = my_pRemote ? (bShuffle ? my_pRemote->my_pShuffleTimer : my_pRemote->my_pRepeatTimer)
                                              : nullptr;
                // Say shuffle 1 was requested and its timer still runs when a document reports 0:
                // my_nShuffle becomes 0 while my_nShuffleRequested stays 1. Once the timer has run
                // out, or when there is no remote, the requested state follows the report.
                if (!pHoldOff || !pHoldOff->isActive())
                    (bShuffle ? pStatus->my_nShuffleRequested : pStatus->my_nRepeatRequested) = nState;
            }
        } else if (sName == QLatin1String("inputId")) {
            // The input id is a member of the device and not of the status record.
            if (aElement.bCharacters)
                storeIfDifferent(my_sInputID, aElement.sText, rChanged.bInputId);
        } else if (sName == QLatin1String("indexing")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nIndexing, nValue, rChanged.bIndexing);
        } else if (sName == QLatin1String("song")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue))
                storeIfDifferent(pStatus->my_nSong, clampToInt(nValue), rChanged.bSong);
        } else if (sName == QLatin1String("secs")) {
            qint64 nValue = 0;
            if (readLongLong(aElement, &nValue)) {
                const int nSecs = clampToInt(nValue);
                // Works out the moment at which the elapsed time was 0: a report of 30 seconds at
                // 12:00:30 gives 12:00:00. It is set even when the seconds are unchanged, because
                // updateTrackTimeTimeout counts from it and each report corrects that count.
                my_aPlaybackReferenceTime = QDateTime::currentDateTime().addSecs(-qint64(nSecs));
                storeIfDifferent(pStatus->my_nSecs, nSecs, rChanged.bTime);
            }
        } else if (sName == QLatin1String("service")) {
            // Stored without the bCharacters test, unlike most texts here, so an element without
            // text also replaces the old name.
            storeIfDifferent(pStatus->my_sService, aElement.sText, rChanged.bService);
        } else if (sName == QLatin1String("serviceName")) {
            storeIfDifferent(pStatus->my_sServiceName, aElement.sText, rChanged.bServiceDisplayName);
        } else if (sName == QLatin1String("image")) {
            if (aElement.bCharacters)
                storeIfDifferent(pStatus->my_sImage, aElement.sText, rChanged.bImage);
        } else if (sName == QLatin1String("canSeek")) {
            int nValue = 0;
            if (readInt(aElement, &nValue))
                storeIfDifferent(pStatus->my_nCanSeek, nValue, rChanged.bNowPlaying);
        } else if (sName == QLatin1String("title1") || sName == QLatin1String("title2")
                   || sName == QLatin1String("title3") || sName == QLatin1String("artist")
                   || sName == QLatin1String("album")) {
            // Chooses the member for the element, so that the five texts share one comparison and
            // one flag.
            QString &rText = sName == QLatin1String("title1") ? pStatus->my_sTitle1
                    : sName == QLatin1String("title2")        ? pStatus->my_sTitle2
                    : sName == QLatin1String("title3")        ? pStatus->my_sTitle3
                    : sName == QLatin1String("artist")        ? pStatus->my_sArtist
                                                              : pStatus->my_sAlbum;
            if (aElement.bCharacters)
                storeIfDifferent(rText, aElement.sText, rChanged.bNowPlaying);
        } else if (sName == QLatin1String("notifyurl")) {
            // Only present once the player is ready (the reader drops it before).
            if (aElement.bCharacters && aElement.sText != pStatus->my_sNotifyURL) {
                pStatus->my_sNotifyURL = aElement.sText;
                // Fetched only when the URL changes, so a URL repeated in document after document
                // leads to one fetch. resetAbsentStatus empties the member when the element goes
                // away, after which the same URL is fetched again.
                if (my_pRemote)
                    my_pRemote->getNotification(pStatus->my_sNotifyURL);
            }
        } else if (sName == QLatin1String("streamUrl")) {
            if (aElement.sText != pStatus->my_sStreamURL) {
                pStatus->my_sStreamURL = aElement.sText;
                // Capture URLs do not touch my_sLastStreamURL, which therefore keeps the last
                // stream that was not a capture.
                if (!aElement.sText.startsWith(QLatin1String("Capture:")))
                    pStatus->my_sLastStreamURL = aElement.sText;
                rChanged.bStreamUrl = true;
                // A new stream also sends the service signals and refreshes the service image,
                // even if the service name is unchanged.
                rChanged.bService = true;
            }
        } else if (sName == QLatin1String("sleep")) {
            // Set as soon as a document holds the element, and not taken back in resetAbsentStatus
            // when a later one leaves it out.
            my_bHasSleep = true;
            // An element without text stands for a timer that is off.
            const QString sSleep = aElement.bCharacters ? aElement.sText : QStringLiteral("Off");
            storeIfDifferent(my_sSleep, sSleep, rChanged.bSleep);
        }
    }
}

// Elements a document leaves out reset what they stand for.
void MUSCDevice::resetAbsentStatus(const StatusDocument &aDocument, StatusChanges &rChanged)
{
    PlayerStatus *pStatus = my_pPlayerStatus;
    const QString sNoArtwork = QStringLiteral(":/images-hdmiwidget/noartwork.jpg");
    // The test for a non-empty old value keeps the flag down when the element is missing from one
    // document after another. Several resets below do the same.
    if (!aDocument.has(QStringLiteral("streamUrl")) && !pStatus->my_sStreamURL.isEmpty()) {
        pStatus->my_sStreamURL = QStringLiteral("");
        rChanged.bStreamUrl = true;
    }
    rChanged.bTotLenSeen = aDocument.has(QStringLiteral("totlen"));
    // No flag is needed: emitStatusChanges sends the time signal whenever bTotLenSeen is false.
    if (!rChanged.bTotLenSeen)
        pStatus->my_fTotLen = -1.0f;
    if (!aDocument.has(QStringLiteral("service")) && !pStatus->my_sService.isEmpty()) {
        pStatus->my_sService = QStringLiteral("");
        rChanged.bService = true;
    }
    if (!aDocument.has(QStringLiteral("serviceName")) && !pStatus->my_sServiceName.isEmpty()) {
        pStatus->my_sServiceName = QStringLiteral("");
        rChanged.bServiceDisplayName = true;
    }
    // One missing title is enough to make this false, and emitStatusChanges then sends
    // PlayerStateChanged. That is why the titles can be emptied below without raising a flag.
    rChanged.bTitlesSeen = aDocument.has(QStringLiteral("title1")) && aDocument.has(QStringLiteral("title2"))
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
    // The placeholder is stored like any other image, so getNewImage runs when the artwork first
    // goes missing and not again for each document without one.
    if (!aDocument.has(QStringLiteral("image")) && pStatus->my_sImage != sNoArtwork) {
        pStatus->my_sImage = sNoArtwork;
        rChanged.bImage = true;
    }
    if (!aDocument.has(QStringLiteral("notifyurl")) && !pStatus->my_sNotifyURL.isEmpty()) {
        pStatus->my_sNotifyURL = QStringLiteral("");
        // Sent at once; there is no flag for it in StatusChanges.
        emit PlayerNotificationClearedSignal();
    }
    if (!aDocument.has(QStringLiteral("actions"))) {
        // Without an actions element, back and skip fall back to enabled with an empty URL, while
        // love and ban are switched off. The counts and states return to -1, the same value as for
        // an absent attribute.
        storeIfDifferent(pStatus->my_bSkipEnabled, true, rChanged.bActions);
        storeIfDifferent(pStatus->my_bBackEnabled, true, rChanged.bActions);
        storeIfDifferent(pStatus->my_bLoveEnabled, false, rChanged.bActions);
        storeIfDifferent(pStatus->my_bBanEnabled, false, rChanged.bActions);
        storeIfDifferent(pStatus->my_sSkipURL, QStringLiteral(""), rChanged.bActions);
        storeIfDifferent(pStatus->my_sBackURL, QStringLiteral(""), rChanged.bActions);
        storeIfDifferent(pStatus->my_sLoveURL, QStringLiteral(""), rChanged.bActions);
        storeIfDifferent(pStatus->my_sBanURL, QStringLiteral(""), rChanged.bActions);
        storeIfDifferent(pStatus->my_nSkipCount, -1, rChanged.bActions);
        storeIfDifferent(pStatus->my_nLoveState, -1, rChanged.bActions);
        storeIfDifferent(pStatus->my_nBanState, -1, rChanged.bActions);
    }
    if (!aDocument.has(QStringLiteral("quality")) && !pStatus->my_sQuality.isEmpty()) {
        pStatus->my_sQuality = QStringLiteral("");
        rChanged.bQuality = true;
    }
    if (!aDocument.has(QStringLiteral("autofill")) && pStatus->my_nAutofill != -1) {
        pStatus->my_nAutofill = -1;
        rChanged.bAutofill = true;
    }
    if (!aDocument.has(QStringLiteral("inputId")) && !my_sInputID.isEmpty()) {
        my_sInputID = QStringLiteral("");
        // Sent directly and without raising bInputId, so the service name handling tied to that
        // flag does not run when the input id is cleared.
        emit PlayerInputIDChanged(my_sInputID);
    }
}

// One signal per kind of change, in a fixed order.
void MUSCDevice::emitStatusChanges(const StatusChanges &aChanged)
{
    PlayerStatus *pStatus = my_pPlayerStatus;
    // A document that lacks a title sends this each time, even if nothing else changed.
    if (!aChanged.bTitlesSeen || aChanged.bSong || aChanged.bNowPlaying)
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
        // The "reindex" setting is announced along with the indexing state; nothing is sent while
        // no such setting is filed.
        if (SettingItem *pSetting = my_aSettings.value(QStringLiteral("reindex"), nullptr))
            emit PlayerSettingChanged(pSetting);
    }
    // Also taken when the length is missing, since it was then reset to -1 without a flag and the
    // shown times must follow.
    if (aChanged.bTime || !aChanged.bTotLenSeen) {
        emit PlayerTimeChanged(this);
        updateNowPlayingTime();
    }
    if (aChanged.bCursor)
        emit PlayerCursorChanged(this);
    if (aChanged.bService) {
        emit PlayerServiceNameChanged(this);
        // There are two signals of this name, one carrying the device and one the text. The text
        // is held back for "Capture", where the name of the active service is sent further down
        // instead.
        if (pStatus->my_sService != QLatin1String("Capture"))
            emit PlayerServiceNameChanged(pStatus->my_sService);
        updateServiceImage();
    }
    if (aChanged.bServiceDisplayName)
        emit PlayerServiceDisplayNameChanged(pStatus->my_sServiceName);
    // Comparing the maps also catches actions without members of their own, and actions that
    // disappeared. If the last document listed love and skip and this one only skip, the maps
    // differ and love is switched off below.
    if (aChanged.bActions || aChanged.aCollectedActions != pStatus->my_aActions) {
        pStatus->my_aActions = aChanged.aCollectedActions;
        pStatus->my_bLoveEnabled = aChanged.aCollectedActions.contains(QStringLiteral("love"));
        pStatus->my_bBanEnabled = aChanged.aCollectedActions.contains(QStringLiteral("ban"));
        emit PlayerActionsChanged(this);
    }
    if (aChanged.bPresets)
        updatePresets();
    // Sleep works like indexing: the device signal comes first, then the matching setting is
    // announced if it is filed.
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
        // While capturing from an input other than bluetooth, the display name of the active
        // service is shown as the service name. Without an active service the name is left as it
        // is.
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
    // The record is used here without a null check of its own: with no record the total text is
    // empty, and the first branch is taken.
    my_sElapsedTime = my_sTotalTime.isEmpty() ? QStringLiteral("") : my_pPlayerStatus->getElapsedTime();
    emit PlayerTimeChanged(my_sElapsedTime, my_sTotalTime);
}

// Keeps the elapsed time running between two Status documents, but only while the state is "play"
// or "stream". In other states, and while offline or upgrading, the last value stands.
void MUSCDevice::updateTrackTimeTimeout()
{
    if (!my_pPlayerStatus || my_bOffline || my_bUpgrading)
        return;
    const QString &sState = my_pPlayerStatus->my_sState;
    if (sState != QLatin1String("play") && sState != QLatin1String("stream"))
        return;
    // Counted from the reference time and not by adding one per call, so late or skipped calls do
    // not add up to an error. With a reference of 12:00:00, a call at 12:00:45 gives 45 however
    // many calls came before.
    const int nElapsed = clampToInt(my_aPlaybackReferenceTime.secsTo(QDateTime::currentDateTime()));
    // Several calls within the same second send nothing.
    if (nElapsed != my_pPlayerStatus->my_nSecs) {
        my_pPlayerStatus->my_nSecs = nElapsed;
        emit PlayerTimeChanged(this);
        updateNowPlayingTime();
    }
}

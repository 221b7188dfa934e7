/*
 * Serves a player's queue to item views from a cache that fills on demand. Asking data() for a
 * title goes through getSong(), which files "Loading" entries and asks the Remote for a window of
 * rows; parsePlaylistItemsXML() later replaces those entries with the songs of the answer. Title
 * lookups also start a short timer, after which preCache() looks for gaps around the row asked for
 * last. The flags my_bRequested and my_bStale on a song decide whether its row is asked for again.
 * The cache owns its songs, so a pointer taken from it does not outlast an eviction.
 */
#include "devices/PlaylistObject.h"

#include "devices/ImageCache.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "devices/Service.h"
#include "devices/Services2.h"
#include "devices/Song.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

const int kWindow = 25;
const int kMaxCachedSongs = 2000;
const int kPreCacheReach = 100;
const int kDebounceMs = 200;
// Difference between the last and the first row, so a range of up to 100 rows is announced.
const int kMaxAnnouncedSpan = 99;

// Text of the token after a start element; false when that token is an end element.
bool nextText(QXmlStreamReader &xml, QString &sText)
{
    // Moves the reader on by one token. On false the element's end has already been consumed, so
    // the caller must not wait for it.
    if (xml.readNext() == QXmlStreamReader::EndElement)
        return false;
    sText = xml.text().toString();
    return true;
}

} // namespace

PlaylistObject::PlaylistObject(MUSCDevice *pDevice)
    : QAbstractListModel(pDevice), my_pDevice(pDevice)
{
    // Taken once at construction; nothing in this class refreshes my_nID when the status moves on
    // to another my_nPid.
    if (pDevice && pDevice->my_pPlayerStatus)
        my_nID = static_cast<int>(pDevice->my_pPlayerStatus->my_nPid);
    // Songs go in at a cost of 1, so the limit is a number of rows; left alone, QCache would start
    // evicting at 100.
    my_aSongCache.setMaxCost(kMaxCachedSongs);
    my_pRemote = pDevice ? pDevice->my_pRemote : nullptr;
    my_pCacheTimer = new QTimer(this);
    connect(my_pCacheTimer, &QTimer::timeout, this, &PlaylistObject::buildCacheAtLastIndexSlot);
    my_pCacheTimer->setSingleShot(true);
}

PlaylistObject::~PlaylistObject() = default;

int PlaylistObject::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children, and a length from the player is never
    // negative or beyond what an int holds.
    if (parent.isValid())
        return 0;
    return static_cast<int>(qBound<qint64>(0, my_nLength, std::numeric_limits<int>::max()));
}

void PlaylistObject::requestWindow(qint64 nStart, qint64 nEnd) const
{
    if (!my_pRemote)
        return;
    // preCache() adds the window size in 64 bits without looking at the length, so the end can lie
    // past the largest int and is cut back here.
    const qint64 nMax = std::numeric_limits<int>::max();
    my_pRemote->getLimitedPlaylistItems(static_cast<int>(qMin(nStart, nMax)), static_cast<int>(qMin(nEnd, nMax)));
}

Song *PlaylistObject::getSong(int nIndex) const
{
    // Rows beyond what an int holds are none of the model's: their keys
    // would wrap round to negative rows.
    const qint64 nLength = rowCount();
    // Until a length is set rowCount() is 0, so no row passes and nothing is asked for.
    if (nIndex < 0 || nIndex >= nLength)
        return nullptr;
    Song *pSong = my_aSongCache.object(nIndex);
    // A stale song falls through: its row is asked for again, yet the old song is still what the
    // caller gets.
    if (pSong && !pSong->my_bStale)
        return pSong;

    // The window ends at the length or at the first row already asked for.
    qint64 nEnd = qMin<qint64>(qint64(nIndex) + kWindow, nLength);
    // With 100 rows and row 20 already asked for, a lookup of row 10 ends the window at 20. If the
    // row itself has been asked for, nEnd equals nIndex and the marking loop below does nothing.
    for (qint64 j = nIndex; j < nEnd; ++j) {
        const Song *pRow = my_aSongCache.object(static_cast<int>(j));
        if (pRow && pRow->my_bRequested) {
            nEnd = j;
            break;
        }
    }

    // Past the early return a cached song is a stale one. It is asked for once; while
    // my_bRequested is set, further lookups send nothing.
    if (!pSong) {
        requestWindow(nIndex, nEnd);
    } else if (!pSong->my_bRequested) {
        requestWindow(nIndex, nEnd);
        pSong->my_bRequested = true;
    }

    for (qint64 j = nIndex; j < nEnd; ++j) {
        const int nRow = static_cast<int>(j);
        // Cached rows inside the window keep their song; a placeholder in its place would blank a
        // title that can still be shown.
        if (Song *pRow = my_aSongCache.object(nRow)) {
            if (pRow->my_bStale)
                pRow->my_bRequested = true;
            continue;
        }
        // Filed without waiting for the answer, so the next repaint finds an entry and does not
        // ask for the same window again.
        Song *pPlaceholder = new Song();
        pPlaceholder->my_sTitle = QStringLiteral("Loading");
        pPlaceholder->my_bRequested = true;
        my_pNewSong = pPlaceholder;
        my_aSongCache.insert(nRow, pPlaceholder, 1);
    }
    // Looked up again: the insertions may have moved what was there.
    return my_aSongCache.object(nIndex);
}

void PlaylistObject::preCache(int nIndex)
{
    const qint64 nLength = rowCount();
    if (nIndex < 0 || nLength <= 0 || nIndex > nLength)
        return;
    // For row 300 of 1000 the search runs from 300 up to 399, then from 300 down to 200, and ends
    // at the first gap.
    const qint64 nLow = qMax<qint64>(qint64(nIndex) - kPreCacheReach, 0);
    const qint64 nHigh = qMin<qint64>(qint64(nIndex) + kPreCacheReach, nLength);

    for (qint64 j = nIndex; j < nHigh; ++j) {
        const Song *pSong = my_aSongCache.object(static_cast<int>(j));
        // A row still waiting for its answer counts as missing here, so its window is asked for
        // again, unlike in getSong().
        if (!pSong || pSong->my_bRequested) {
            requestWindow(j, j + kWindow);
            return;
        }
    }
    for (qint64 j = nIndex; j >= nLow; --j) {
        const Song *pSong = my_aSongCache.object(static_cast<int>(j));
        if (!pSong || pSong->my_bRequested) {
            // Walking down, the window ends at the gap instead of starting there: a gap at row 130
            // asks for 105 to 130. The test keeps the start from going below zero.
            if (j >= kWindow)
                requestWindow(j - kWindow, j);
            else
                requestWindow(j, j);
            return;
        }
    }
}

void PlaylistObject::setInitialData(PlaylistObject *pOther)
{
    if (!pOther || pOther == this)
        return;
    // keys() returns a copy, so taking entries out does not disturb the loop. take() hands a song
    // over without deleting it, and insert() gives it to this cache, which deletes whatever it
    // held for that row.
    const QList<int> aRows = pOther->my_aSongCache.keys();
    for (int nRow : aRows) {
        Song *pSong = pOther->my_aSongCache.take(nRow);
        if (!pSong)
            continue;
        pSong->my_bStale = true;
        my_aSongCache.insert(nRow, pSong, 1);
    }
}

void PlaylistObject::clearCache()
{
    my_aSongCache.clear();
}

bool PlaylistObject::isModified() const
{
    return my_bModified;
}

void PlaylistObject::announceRows(qint64 nFirst, qint64 nLast, const QVector<int> &aRoles)
{
    // An empty model makes nLast -1, which is below the clamped nFirst, so views hear nothing
    // about rows they do not have.
    nFirst = qMax<qint64>(nFirst, 0);
    nLast = qMin<qint64>(nLast, qint64(rowCount()) - 1);
    if (nFirst > nLast)
        return;
    emit dataChanged(index(static_cast<int>(nFirst)), index(static_cast<int>(nLast)), aRoles);
}

void PlaylistObject::parsePlaylistItemsXML(QString &sResponse)
{
    QXmlStreamReader xml(sResponse);
    bool bInside = false;
    Song *pSong = nullptr;
    // The current song is ours until the cache takes it.
    bool bOwned = false;
    int nRow = -1;
    int nFirst = -1;
    int nLast = 0;
    bool bStored = false;

    // Frees the song unless the cache has taken it; deleting a stored one would leave the cache
    // with a dangling pointer.
    auto dropCurrent = [&]() {
        if (bOwned)
            delete pSong;
        pSong = nullptr;
        bOwned = false;
    };

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError())
            break;
        if (xml.isStartElement()) {
            const QStringRef sName = xml.name();
            if (sName == QLatin1String("playlist")) {
                for (const QXmlStreamAttribute &aAttribute : xml.attributes()) {
                    const QStringRef sAttribute = aAttribute.name();
                    if (sAttribute == QLatin1String("name")) {
                        my_sName = aAttribute.value().isEmpty() ? QStringLiteral("Untitled")
                                                                : aAttribute.value().toString();
                    } else if (sAttribute == QLatin1String("modified")) {
                        my_bModified = aAttribute.value() != QLatin1String("0");
                    }
                }
                bInside = true;
                continue;
            }
            if (!bInside)
                continue;
            if (sName == QLatin1String("song")) {
                dropCurrent();
                pSong = new Song();
                bOwned = true;
                for (const QXmlStreamAttribute &aAttribute : xml.attributes()) {
                    const QStringRef sAttribute = aAttribute.name();
                    const QString sValue = aAttribute.value().toString();
                    if (sAttribute == QLatin1String("artistid")) {
                        pSong->my_sArtistID = sValue;
                    } else if (sAttribute == QLatin1String("songid")) {
                        pSong->my_sSongID = sValue;
                    } else if (sAttribute == QLatin1String("albumid")) {
                        pSong->my_sAlbumID = sValue;
                    } else if (sAttribute == QLatin1String("id")) {
                        bool bOk = false;
                        int nId = sValue.toInt(&bOk, 10);
                        // A negative row is as unusable as no number.
                        if (!bOk || nId < 0)
                            nId = -1;
                        nRow = nId;
                        pSong->my_nID = nId;
                        // The first usable id opens the range and later ones move its end: ids 25
                        // to 49 in order leave nFirst at 25 and nLast at 49.
                        if (nFirst == -1 && nId >= 0)
                            nFirst = nId;
                        else
                            nLast = nId;
                    } else if (sAttribute == QLatin1String("service")) {
                        pSong->my_sService = sValue;
                        Services2 *pServices = my_pDevice ? my_pDevice->my_pServices : nullptr;
                        // A service that is found lends its own my_sName to the song; otherwise
                        // the raw text stays. The item parameter set below keeps the raw text
                        // either way.
                        if (Service *pService = pServices ? pServices->getServiceFromName(sValue) : nullptr)
                            pSong->my_sService = pService->my_sName;
                    }
                    pSong->addItemParameter(aAttribute.name().toString(), sValue);
                }
                continue;
            }
            QString sText;
            if (sName == QLatin1String("modified")) {
                xml.readNext();
                my_bModified = xml.text() != QLatin1String("0");
            } else if (!pSong) {
                continue;
            } else if (sName == QLatin1String("title")) {
                if (nextText(xml, sText))
                    pSong->my_sTitle = sText;
            } else if (sName == QLatin1String("art")) {
                const bool bText = nextText(xml, sText);
                if (bText)
                    pSong->my_sArtist = sText;
                // Filed under the short and the long key alike, and as an empty string when the
                // element has no text; my_sArtist is left as it was in that case.
                pSong->addItemParameter(QStringLiteral("art"), bText ? sText : QStringLiteral(""));
                pSong->addItemParameter(QStringLiteral("artist"), bText ? sText : QStringLiteral(""));
            } else if (sName == QLatin1String("alb")) {
                const bool bText = nextText(xml, sText);
                if (bText)
                    pSong->my_sAlbum = sText;
                pSong->addItemParameter(QStringLiteral("alb"), bText ? sText : QStringLiteral(""));
                pSong->addItemParameter(QStringLiteral("album"), bText ? sText : QStringLiteral(""));
            } else if (sName == QLatin1String("quality")) {
                if (nextText(xml, sText))
                    pSong->my_sQuality = sText;
            }
            continue;
        }
        if (xml.isEndElement() && bInside && xml.name() == QLatin1String("song")) {
            // Without a usable row there is no cache key, so the song is dropped instead of
            // stored.
            if (nRow == -1 || !pSong) {
                dropCurrent();
                continue;
            }
            if (bOwned) {
                // The key is read while the song is still ours. Several rows can share one
                // picture, hence the multimap that imageLoadedSlot() searches.
                my_aImageKeyRows.insert(pSong->imageKey(), nRow);
                // The song stays current after its end, so later fields still
                // reach it; the cache owns it from here.
                my_aSongCache.insert(nRow, pSong, 1);
                bOwned = false;
                bStored = true;
            }
            // Reset so that a following song without an id is not stored over this row.
            nRow = -1;
        }
    }
    // Frees a song cut off by a parse error or by the end of the text; songs closed before that
    // stay in the cache.
    dropCurrent();

    // Rows 25 to 49 give 24 and are announced. The unsigned type turns a negative difference into
    // a huge one, so a reversed range fails the test along with spans above the limit.
    if (bStored && quint32(qint64(nLast) - qint64(nFirst)) <= quint32(kMaxAnnouncedSpan))
        announceRows(nFirst, nLast, {Qt::DisplayRole});
    if (my_pRemote)
        my_pRemote->doneParsingPlaylist(this);
}

void PlaylistObject::imageLoadedSlot(QString sID)
{
    const QList<int> aRows = my_aImageKeyRows.values(sID);
    if (aRows.isEmpty())
        return;
    // One signal covers the lowest to the highest row: rows 3, 8 and 40 announce 3 to 40, those in
    // between included.
    const auto aBounds = std::minmax_element(aRows.cbegin(), aRows.cend());
    announceRows(*aBounds.first, *aBounds.second, {Qt::DecorationRole, Qt::SizeHintRole});
}

void PlaylistObject::buildCacheAtLastIndexSlot()
{
    my_pCacheTimer->stop();
    preCache(my_nLastIndex);
}

void PlaylistObject::activeSongChangedSlot(MUSCDevice *pDevice)
{
    if (!pDevice || !pDevice->my_pPlayerStatus)
        return;
    const int nSong = pDevice->my_pPlayerStatus->my_nSong;
    qint64 nFirst = qMin(nSong, my_nActiveIndex);
    qint64 nLast = qMax(nSong, my_nActiveIndex);
    // Without an earlier active song there is no old row to repaint, so the range is the new row
    // alone; a change from 4 to 9 announces 4 to 9.
    if (my_nActiveIndex == -1)
        nFirst = nLast = qMax(nSong, -1);
    emit layoutAboutToBeChanged();
    // Changed between the two layout signals, which views expect as a pair.
    my_nActiveIndex = nSong;
    emit layoutChanged();
    announceRows(nFirst, nLast, {Qt::DecorationRole, Qt::SizeHintRole});
}

QVariant PlaylistObject::data(const QModelIndex &index, int role) const
{
    const int nRow = index.row();
    const PlayerStatus *pStatus = my_pDevice ? my_pDevice->my_pPlayerStatus : nullptr;
    switch (role) {
    case Qt::DisplayRole: {
        const Song *pSong = getSong(nRow);
        if (!pSong)
            return QStringLiteral("Loading");
        // A new row restarts the running timer, so preCache() waits until titles of new rows have
        // not been asked for during 200 ms. A quick scroll from row 50 to 80 leads to one search,
        // around 80.
        if (nRow != my_nLastIndex) {
            my_nLastIndex = nRow;
            my_pCacheTimer->start(kDebounceMs);
        }
        return pSong->my_sTitle;
    }
    case Qt::DecorationRole: {
        // Looked up directly and not through getSong(), so drawing a picture asks for no playlist
        // window; a row still loading gets the default picture.
        const Song *pSong = my_aSongCache.object(nRow);
        if (pSong && !pSong->my_bRequested) {
            QPixmap aPicture;
            if (QPixmapCache::find(pSong->imageKey(), &aPicture))
                return aPicture;
            // Not in the pixmap cache: the device is asked for the picture and the default one
            // fills in for this call.
            if (my_pDevice)
                my_pDevice->getPlaylistImage(index);
        }
        return ImageCache::getImage(0);
    }
    // This role and the next two describe the player, not the row, so their value is the same for
    // the whole list; -1 stands for no status.
    case Qt::UserRole + 1:
        return pStatus ? pStatus->my_nCursor : -1;
    case Qt::UserRole + 3:
        return pStatus ? pStatus->my_nAutofill : -1;
    case Qt::UserRole + 4:
        return pStatus ? pStatus->my_nSong : -1;
    case Qt::UserRole + 5: {
        const Song *pSong = my_aSongCache.object(nRow);
        if (pSong && !pSong->my_bRequested)
            return pSong->my_sArtist;
        return QStringLiteral("");
    }
    default:
        return QVariant();
    }
}

QVariant PlaylistObject::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("Color %1").arg(section);
    if (section == 0)
        return QStringLiteral("Color");
    return QVariant();
}

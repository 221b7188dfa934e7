// A play-queue header answer and two window answers of one player, through
// the header reader, the hand-over to the pending model and its window reader,
// then the rows a view would ask for, chosen by the input's last part.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/PlaylistObject.h"
#include "devices/Remote.h"
#include "devices/Song.h"

#include <limits>

namespace {

// Windows asked for so far: the one on the line and those waiting for it.
int playlistRequests(const Remote *pRemote)
{
    return pRemote->my_pPlaylistStack->size() + (pRemote->my_pReply ? 1 : 0);
}

// A row near the model's ends or anywhere, from two bytes.
int chooseRow(const PlaylistObject *pModel, uchar nHigh, uchar nLow)
{
    const qint64 nCount = pModel->rowCount();
    const int nOffset = ((nHigh & 0x3f) << 8) | nLow;
    qint64 nRow = 0;
    switch (nHigh >> 6) {
    case 0:
        nRow = nOffset - 30;
        break;
    case 1:
        nRow = nCount - 30 + (nOffset & 0xff);
        break;
    case 2:
        nRow = nOffset;
        break;
    default:
        nRow = nOffset & 1 ? nCount : -1 - (nOffset & 0xff);
        break;
    }
    return int(qBound<qint64>(std::numeric_limits<int>::min(), nRow, std::numeric_limits<int>::max()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MUSCDevice *pDevice = fuzz::newOfflineDevice<MUSCDevice>();
    pDevice->my_pPlayerStatus->my_nSong = 3;
    PlaylistObject *pModel = new PlaylistObject(pDevice);
    pDevice->my_pPendingPlaylist = pModel;

    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 4);
    pDevice->parsePlaylistHeader(AbstractQuiloDevice::replyBodyText(aBodies.value(0)));
    pDevice->parsePlaylistItems(AbstractQuiloDevice::replyBodyText(aBodies.value(1)));
    pDevice->parsePlaylistItems(AbstractQuiloDevice::replyBodyText(aBodies.value(2)));
    FUZZ_CHECK(pDevice->my_pPlaylist == pModel);

    FUZZ_CHECK(pModel->rowCount() >= 0);
    const QList<int> aRows = pModel->my_aSongCache.keys();
    for (int nRow : aRows)
        FUZZ_CHECK(nRow >= 0);
    for (auto it = pModel->my_aImageKeyRows.cbegin(); it != pModel->my_aImageKeyRows.cend(); ++it)
        pModel->imageLoadedSlot(it.key());
    const int nShown = qMin(pModel->rowCount(), 30);
    for (int nRow = 0; nRow < nShown; ++nRow) {
        const QModelIndex aIndex = pModel->index(nRow);
        pModel->data(aIndex, Qt::DisplayRole);
        pModel->data(aIndex, Qt::DecorationRole);
        pModel->data(aIndex, Qt::UserRole + 5);
    }
    emit pDevice->PlayerSongChanged(pDevice);

    // What a scrolling view does: each step is an operation and a row.
    const QByteArray aSteps = aBodies.value(3).left(3 * 24);
    const Remote *pRemote = pDevice->my_pRemote;
    for (int i = 0; i + 2 < aSteps.size(); i += 3) {
        const int nRow = chooseRow(pModel, uchar(aSteps.at(i + 1)), uchar(aSteps.at(i + 2)));
        const int nBefore = playlistRequests(pRemote);
        switch (uchar(aSteps.at(i)) % 6) {
        case 0:
            if (pModel->getSong(nRow))
                FUZZ_CHECK(nRow >= 0 && nRow < pModel->rowCount());
            else
                FUZZ_CHECK(nRow < 0 || nRow >= pModel->rowCount());
            FUZZ_CHECK(pModel->my_aSongCache.totalCost() <= pModel->my_aSongCache.maxCost());
            break;
        case 1:
            pModel->preCache(nRow);
            FUZZ_CHECK(playlistRequests(pRemote) <= nBefore + 1);
            break;
        case 2:
            pModel->data(pModel->index(nRow), Qt::DisplayRole);
            break;
        case 3:
            pModel->data(pModel->index(nRow), Qt::DecorationRole);
            pModel->data(pModel->index(nRow), Qt::UserRole + 5);
            break;
        case 4:
            // The debounce's end, without waiting for it.
            QMetaObject::invokeMethod(pModel, "buildCacheAtLastIndexSlot", Qt::DirectConnection);
            FUZZ_CHECK(playlistRequests(pRemote) <= nBefore + 1);
            break;
        default:
            pDevice->my_pPlayerStatus->my_nSong = nRow;
            emit pDevice->PlayerSongChanged(pDevice);
            break;
        }
    }
    for (int nRow : pModel->my_aSongCache.keys())
        FUZZ_CHECK(nRow >= 0);

    fuzz::drainEvents();
    fuzz::deleteDevice(pDevice);
    return 0;
}

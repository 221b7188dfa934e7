// The player's play-queue models: the header answer that sizes the pending
// model, and the hand-over of window answers that makes it current.

#include "devices/MUSCDevice.h"

#include "devices/PlayerStatus.h"
#include "devices/PlaylistObject.h"

#include <QDebug>
#include <QXmlStreamReader>

// Takes the play queue in two steps: the header answer sets the length and name of the pending
// model and starts preCache around the playing song, and an item answer handed to
// parsePlaylistItems then makes that model the current one. The swap runs once for each pending
// model, because both pointers are equal afterwards and later answers go straight to the item
// parser. An empty queue and a failed request take the same path with an empty body, so the old
// queue is still replaced.
void MUSCDevice::parsePlaylistItems(QString sResponse)
{
    if (!my_pPendingPlaylist)
        return;
    if (my_pPlaylist != my_pPendingPlaylist) {
        if (my_pPlaylist) {
            // The old model lives on until the event loop deletes it, so its connections are cut
            // first; otherwise it would still react to signals of this device.
            disconnect(this, nullptr, my_pPlaylist, nullptr);
            my_pPlaylist->deleteLater();
        }
        my_pPlaylist = my_pPendingPlaylist;
        connect(this, &MUSCDevice::PlayerPlaylistImageLoaded, my_pPlaylist, &PlaylistObject::imageLoadedSlot);
        connect(this, &MUSCDevice::PlayerSongChanged, my_pPlaylist, &PlaylistObject::activeSongChangedSlot);
        // Listeners get the new model before the items of this answer have been parsed into it.
        emit PlayerPlaylistChanged(my_pPlaylist);
    }
    qDebug().noquote() << QStringLiteral("9parsePlaylistItemsXML PlaylistObject(0x%1)")
                                  .arg(reinterpret_cast<quintptr>(my_pPendingPlaylist), 0, 16);
    my_pPendingPlaylist->parsePlaylistItemsXML(sResponse);
}

void MUSCDevice::processNewPlaylistSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0processNewPlaylistSlot network error") + pReply->errorString();
        if (my_pPendingPlaylist) {
            my_pPendingPlaylist->my_nLength = 0;
            parsePlaylistItems(QString());
        }
        return;
    }
    parsePlaylistHeader(replyBodyText(pReply->readAll()));
}

void MUSCDevice::parsePlaylistHeader(const QString &sBody)
{
    QXmlStreamReader xml(sBody);
    PlaylistObject *pTarget = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError())
            break;
        if (xml.isEndElement() && pTarget && xml.name() == QLatin1String("playlist"))
            break;
        if (!xml.isStartElement())
            continue;
        const QStringRef sName = xml.name();
        if (sName == QLatin1String("playlist")) {
            pTarget = my_pPendingPlaylist;
            continue;
        }
        if (!pTarget)
            continue;
        if (sName == QLatin1String("length")) {
            // Steps from the start tag to its text. An empty element lands on its end tag, whose
            // text does not convert, so the length becomes 0.
            xml.readNext();
            bool bOk = false;
            const qint64 nLength = xml.text().toLongLong(&bOk, 10);
            pTarget->my_nLength = bOk ? nLength : 0;
        } else if (sName == QLatin1String("id")) {
            xml.readNext();
            bool bOk = false;
            const qint64 nId = xml.text().toLongLong(&bOk, 10);
            // A bad or foreign id is only logged; the length and name of this answer are still
            // used.
            if (!bOk)
                qDebug().noquote() << QStringLiteral("9error: invalid playlist id in response");
            else if (nId != pTarget->my_nID)
                qDebug().noquote() << QStringLiteral("9error: playlist id doesn't match response");
        } else if (sName == QLatin1String("name")) {
            xml.readNext();
            pTarget->my_sName = xml.isEndElement() ? QStringLiteral("Untitled") : xml.text().toString();
        }
    }
    if (!pTarget)
        return;

    // Without a status record the song is -1.
    const int nSong = my_pPlayerStatus ? my_pPlayerStatus->my_nSong : -1;
    qDebug().noquote() << QStringLiteral("9playlist %1 preCache around %2").arg(pTarget->my_nLength).arg(nSong);
    if (pTarget->my_nLength != 0)
        pTarget->preCache(nSong);
    else
        parsePlaylistItems(QString());
}

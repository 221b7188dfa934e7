#ifndef SONG_H
#define SONG_H

#include "devices/DataItem.h"

#include <QString>

// One row of a player's play queue: a parsed song, or a placeholder while
// its window is on the way.
class Song : public DataItem
{
public:
    Song();
    ~Song() override;

    QString cellTitle() override;
    QString cellSubTitle() override;
    QPixmap cellArtwork() override;
    QString cellURL() override;
    bool hasContextMenu() override;
    QString typeName() override;

    // Key of the song's picture in the pixmap cache and the pending list.
    QString imageKey() const;

    QString my_sTitle;
    QString my_sAlbum;
    QString my_sArtist;
    QString my_sQuality = QStringLiteral("");
    QString my_sSongID;
    QString my_sArtistID;
    QString my_sAlbumID = QStringLiteral("");
    int my_nID = -1;
    bool my_bRequested = false;
    bool my_bStale = false;
};

#endif // SONG_H

/*
 * Fills a list cell from the song's own fields, with a plain 40 by 40 picture as artwork.
 */
#include "devices/Song.h"

#include <QColor>

Song::Song() = default;

Song::~Song() = default;

QString Song::cellTitle()
{
    return my_sTitle;
}

QString Song::cellSubTitle()
{
    return my_sArtist;
}

QPixmap Song::cellArtwork()
{
    QPixmap aPicture(40, 40);
    aPicture.fill(Qt::darkBlue);
    return aPicture;
}

QString Song::cellURL()
{
    return QStringLiteral("");
}

bool Song::hasContextMenu()
{
    return false;
}

QString Song::typeName()
{
    return QStringLiteral("Song");
}

QString Song::imageKey() const
{
    // Songs of one album share a key; the song ID counts only when the album ID is empty.
    if (!my_sAlbumID.isEmpty())
        return my_sAlbumID;
    if (!my_sSongID.isEmpty())
        return my_sSongID;
    return my_sAlbum + my_sArtist;
}

#ifndef PLAYLISTOBJECT_H
#define PLAYLISTOBJECT_H

#include <QAbstractListModel>
#include <QCache>
#include <QMultiMap>
#include <QString>

class MUSCDevice;
class QTimer;
class Remote;
class Song;

// A player's play queue for item views, filled lazily: rows arrive in
// windows of at most 25 songs through the player's command line, are kept in
// a least-recently-used cache and show "Loading" until their window is in.
class PlaylistObject : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PlaylistObject(MUSCDevice *pDevice);
    ~PlaylistObject() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The song of a row, asking for its window when it is not cached. The
    // cache owns the song: the pointer is good only until the next insertion.
    Song *getSong(int nIndex) const;
    // Asks for the first missing window around a row; at most one request.
    void preCache(int nIndex);
    // Takes over every song of another model, marked stale.
    void setInitialData(PlaylistObject *pOther);
    void clearCache();
    bool isModified() const;

    QString my_sName = QStringLiteral("Untitled");
    bool my_bModified = false;
    int my_nID = 0;
    qint64 my_nLength = 0;
    // Lookups reorder the cache and views ask from const data().
    mutable QCache<int, Song> my_aSongCache;
    MUSCDevice *my_pDevice = nullptr;
    Remote *my_pRemote = nullptr;
    mutable Song *my_pNewSong = nullptr;
    mutable int my_nLastIndex = -1;
    QTimer *my_pCacheTimer = nullptr;
    QMultiMap<QString, int> my_aImageKeyRows;
    int my_nActiveIndex = -1;

signals:
    void playlistCacheUpdated(int nStartID, int nEndID);

public slots:
    void parsePlaylistItemsXML(QString &sResponse);
    void imageLoadedSlot(QString sID);

private slots:
    void buildCacheAtLastIndexSlot();
    void activeSongChangedSlot(MUSCDevice *pDevice);

private:
    // The device connects its song changes to activeSongChangedSlot.
    friend class MUSCDevice;

    // dataChanged over the rows the model has; nothing when none of them is.
    void announceRows(qint64 nFirst, qint64 nLast, const QVector<int> &aRoles);
    void requestWindow(qint64 nStart, qint64 nEnd) const;
};

#endif // PLAYLISTOBJECT_H

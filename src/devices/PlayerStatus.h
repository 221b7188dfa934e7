#ifndef PLAYERSTATUS_H
#define PLAYERSTATUS_H

#include <QMap>
#include <QObject>
#include <QString>
#include <QXmlStreamAttributes>

// The now-playing record of one player, filled from its "/Status" documents.
// Members are read and written directly by the device and its helpers.
class PlayerStatus : public QObject
{
    Q_OBJECT

public:
    explicit PlayerStatus(QObject *parent);

    QString getPlayState() const;
    QString getTotalTime() const;
    QString getElapsedTime() const;

    // "m:ss" inside an hour either way, "h:mm:ss" beyond it.
    static QString timeText(int nSeconds);

    // Values no document carries, so the first document reports a change.
    int my_nVolume = -1;
    int my_nOutLevel = -10000;
    int my_nRepeat = -1;
    int my_nShuffle = -1;
    qint64 my_nPid = -1;
    qint64 my_nPrid = -1;
    qint64 my_nSid = -1;
    int my_nSong = -1;
    int my_nSecs = 0;
    float my_fTotLen = 0;
    QString my_sState;
    int my_nCursor = -1;
    qint64 my_nIndexing = -1;
    int my_nMid = -1;
    int my_nCanSeek = -1;
    int my_nAutofill = -1;
    QString my_sService;
    QString my_sServiceName;
    QString my_sImage;
    int my_nVolumeRequested = -1;
    int my_nShuffleRequested = -1;
    int my_nRepeatRequested = -1;
    int my_nPlaylistMode = -1;
    QString my_sTitle1;
    QString my_sTitle2;
    QString my_sTitle3;
    QString my_sArtist;
    QString my_sAlbum;
    QString my_sQuality;
    QString my_sNotifyURL;
    QString my_sStreamURL;
    QString my_sLastStreamURL;
    bool my_bBackEnabled = false;
    bool my_bSkipEnabled = false;
    QString my_sBackURL;
    QString my_sSkipURL;
    int my_nSkipCount = -1;
    int my_nLoveState = -1;
    int my_nBanState = -1;
    bool my_bLoveEnabled = false;
    bool my_bBanEnabled = false;
    QString my_sLoveURL;
    QString my_sBanURL;
    QMap<QString, QXmlStreamAttributes> my_aActions;
    QObject *my_pDevice = nullptr;
};

#endif // PLAYERSTATUS_H

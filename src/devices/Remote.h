#ifndef REMOTE_H
#define REMOTE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVector>

class MUSCDevice;
class PlaylistObject;
class QTimer;

// The kind of a request handed to Remote rides in the URL's user name and is
// taken off before the request goes on the wire.
enum class RequestKind {
    Command, // no tag: an ordinary command
    ArtworkImageCache,
    ServiceImageCache,
    ExternalImageCache,
    PlaylistItem,
    Notification,
    NotificationAction
};

// The user-name text for a kind ("" for a plain command).
QString requestKindTag(RequestKind eKind);
// The kind a URL carries, read from its fully decoded user name.
RequestKind requestKindOf(const QUrl &aUrl);
bool isImageRequestKind(RequestKind eKind);

// One player's command line: commands go out one at a time, later ones wait
// in a queue (commands) or on two stacks (playlist windows, pictures).
class Remote : public QObject
{
    Q_OBJECT

public:
    explicit Remote(QObject *parent);
    ~Remote() override;

    // Longest redirect chain a command may follow before it counts as failed.
    static const int kMaxRedirects = 8;

    void sendCommand(QString sCommand);
    void sendCommand(QString sCommand, QString sHost, QString sPort);
    void sendCommand(QString sPath, QList<QPair<QString, QString>> &aQuery);
    void sendCommand(QString sPath, QList<QPair<QByteArray, QByteArray>> &aQuery);
    void sendCommand(QUrl *pUrl);
    void sendParallelCommand(QUrl *pUrl);

    void gitVersion();
    void previous();
    void next();
    void loveAction();
    void banAction();
    void pause();
    void issueAndDelayAllPauses();
    void stop();
    void play();
    void play(int nId);
    void seekSong(int nPosition);
    void sendKeyPress(int nKey);
    void repeat(int nState);
    void toggleRepeat();
    void shuffle(int nState);
    void toggleShuffle();
    void toggleMute();
    void setPlaylistMode(int nMode);
    void sleep(QString sMinutes);
    void toggleSleep();
    void reindex();
    void allSongsRandom();
    void getGenresForService(QString sService);
    void groupAddSlavePlayer(MUSCDevice *pSlave);
    void groupRemoveSlavePlayer(MUSCDevice *pSlave);
    void setVolume(int nLevel);
    void setMasterVolume(int nLevel);
    void getPlaylistItems(int nStart, int nEnd);
    void getLimitedPlaylistItems(int nStart, int nEnd);
    void doneParsingPlaylist(PlaylistObject *pPlaylist);
    void getNotification(QString sPath);
    void sendNotificationAction(QString sPath);
    void sendUpgradeStart();
    void sendUpgradeTryAgain();
    void sendUpgradeAbort();
    void abortNetworkConnections();
    void clearLastRequestFlag();

    // Reads "volume" and "version" out of a command reply.
    static void parseXML(QString &sResponse, QObject *pRemote);

    QTimer *my_pRepeatTimer = nullptr;
    QTimer *my_pShuffleTimer = nullptr;
    QTimer *my_pPlaylistModeTimer = nullptr;
    MUSCDevice *my_pDevice = nullptr;
    QTimer *my_pNetworkTimeoutTimer = nullptr;
    QTimer *my_pCheckStatesTimer = nullptr;
    QTimer *my_pDelayPauseTimer = nullptr;
    // The pause after a failed command, before the line moves on.
    QTimer *my_pErrorPauseTimer = nullptr;
    QList<QUrl *> *my_pCommandQueue = nullptr;
    QVector<QUrl *> *my_pArtworkStack = nullptr;
    QVector<QUrl *> *my_pPlaylistStack = nullptr;
    QMap<QString, QNetworkReply *> *my_pParallelRequests = nullptr;
    QNetworkReply *my_pReply = nullptr;
    QUrl *my_pCurrentUrl = nullptr;
    bool my_bPlaylistLengthRequest = false;
    bool my_bPlaylistRangeRequest = false;
    bool my_bServiceImageRequest = false;
    bool my_bArtworkImageRequest = false;
    bool my_bExternalImageRequest = false;
    bool my_bNotificationRequest = false;
    bool my_bNotificationActionRequest = false;
    bool my_bTellSlaves = false;
    int my_nCheckStatesRetryCount = 0;
    QUrl my_aRedirectUrl;
    // Hops the pending command has followed so far.
    int my_nRedirectCount = 0;

signals:
    void gotANewPlaylistSignal(PlaylistObject *aPlaylistObject);
    void parsePlaylistItems(QString &sResponse);
    void receivedNotification(QString sResponse);
    void processImageSignal(QUrl pURL, QByteArray aByteArray);
    void artworkCommandStackEmptySignal();
    void commandQueueEmptySignal();
    void playlistCommandStackEmptySignal();

public slots:
    void finishedParallelNetworkRequestSlot();
    void parallelNetworkRequestErrorSlot(QNetworkReply::NetworkError error);
    void finishedNetworkRequestSlot();
    void networkRequestErrorSlot(QNetworkReply::NetworkError error);
    void networkTimeoutSlot();
    void checkRequestedStates();
    void getANewCurrentPlaylistSlot();

private slots:
    void flushQueue();
    void exitedUpgradeModeSlot(MUSCDevice *pDevice);
    void delayPauseTimeoutSlot();
    void errorPauseEndedSlot();

private:
    void setRequestTypeFromUser(QUrl *pUrl);
    void sendRedirectedRequest(QUrl *pTarget, QString sMyURL);
    void startRequest(const QUrl &aUrl, const QString &sMyURL);
    void failPendingCommand();
    QUrl deviceUrl(const QString &sPathAndQuery, bool bFixedPort) const;
    QUrl *notificationUrl(const QString &sPath, RequestKind eKind) const;
    static QUrl redirectUrl(const QUrl &aPossibleRedirect, const QUrl &aOldRedirect);
};

#endif // REMOTE_H

#ifndef ABSTRACTQUILODEVICE_H
#define ABSTRACTQUILODEVICE_H

#include <QByteArray>
#include <QJsonDocument>
#include <QMap>
#include <QMetaType>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrlQuery>
#include <QVector>

#include "devices/SyncStatusDocument.h"

class QNetworkAccessManager;

// Base of every device that discovery creates: its announced identity, its
// own network access manager and the HTTP helpers everything else talks to a
// device through. Also the keypad-style "/SyncStatus" loop and the upgrade
// requests on port 81.
class AbstractQuiloDevice : public QObject
{
    Q_OBJECT

public:
    // Classification of an answer of the upgrade service.
    enum UpgradeStatus {
        UpgradeAvailable = 0,
        NoUpgradeAvailable = 1,
        UpgradeInProgress = 2,
        UpgradeCheckFailed = 3
    };
    Q_ENUM(UpgradeStatus)

    // Progress of a running upgrade, filled from "/SyncStatus".
    struct UpgradeState
    {
        bool bInProgress = false;
        int nTotal = 0;
        int nStep = 0;
        int nPercent = 0;
        int nRetry = 0;
        int nError = 0;
        int nAbortable = 0;
    };

    // One finding of a "/SyncStatus" document; the device applies them one
    // by one (parseSyncStatus).
    using SyncStatusItem = ::SyncStatusItem;

    explicit AbstractQuiloDevice(QObject *parent = nullptr);
    ~AbstractQuiloDevice() override;

    // Identity, filled by discovery right after construction.
    QString my_sIPAddress;
    QString my_sMAC;
    int my_nPort;
    QString my_sPort;
    QString my_sModel;
    QString my_sName;
    QString my_sVersion;
    int my_nDeviceClass;
    QMap<QString, QString> my_aAnnounceMap;
    QNetworkAccessManager *my_pNetworkManager;
    UpgradeState my_aUpgradeState;
    // Tracked, never trusted: the reply may be gone by the time we look.
    QPointer<QNetworkReply> my_pSyncStatusPending;
    QTimer my_aSyncStatusTimer;
    // The wait an upgrade request gets before it counts as failed
    // (kUpgradeRequestTimeoutMs; tests shorten it).
    int my_nUpgradeRequestTimeoutMs;

    virtual QString getName();

    QString uniqueKeyMAC() const;
    QString uniqueKeyIP() const;

    bool operator==(const AbstractQuiloDevice &other) const;
    AbstractQuiloDevice &operator=(const AbstractQuiloDevice &other);

    // GET requests; every one carries "X-Vorn-Ignore-Header".
    QNetworkReply *getRequest(QNetworkRequest request);
    QNetworkReply *sendNetworkRequest(QString path, QUrlQuery query, QString host, int port);
    QNetworkReply *sendNetworkRequest(QString path, QUrlQuery query, int port);
    QNetworkReply *sendNetworkRequest(QString pathAndQuery, QString host, int port);
    QNetworkReply *sendNetworkRequest(QNetworkRequest *request);

    // POST and DELETE requests. Null only when the file does not open.
    QNetworkReply *postXMLFile(QString path, const QUrlQuery &query, QString fileName);
    // The same request with the file's bytes already read: for one file
    // sent to many devices.
    QNetworkReply *postXMLData(QString path, const QUrlQuery &query, const QByteArray &document);
    QNetworkReply *deleteFile(QString path, const QUrlQuery &query);
    QNetworkReply *deleteFile(QString path);
    QNetworkReply *postJsonData(QString path, QJsonDocument document);
    QNetworkReply *postFormDataData(QString pathOrURL, QByteArray data);
    QNetworkReply *postRequest(QString path, QByteArray data);
    QNetworkReply *postRequest(QNetworkRequest request, QByteArray data);

    void setPlayerName(QString name);

    // Keypad-style "/SyncStatus" loop and the upgrade start.
    void enableSyncStatusPolling(bool bEnable);
    void upgradeThis();
    void parseSyncStatus(QString &body);

    // Pure parsers over reply bodies (no device, no network).
    // A reply body as text: UTF-8 up to the first NUL byte.
    static QString replyBodyText(const QByteArray &bytes);
    static QVector<SyncStatusItem> parseSyncStatusItems(const QString &body);
    static UpgradeStatus classifyUpgradeAnswer(const QString &body);

    // Aborts the reply once its body grows past nMaxBytes, so a device that
    // streams without end cannot eat the memory.
    static void limitReplySize(QNetworkReply *reply, qint64 nMaxBytes);
    // Whether limitReplySize cut this reply: its error says only that it
    // was aborted.
    static bool isTooLarge(const QNetworkReply *reply);
    // The bound every answer of a device is read within.
    static constexpr qint64 kMaxAnswerBytes = 1024 * 1024;

    // The enum name of a network error for the log; its number when unnamed.
    static QString networkErrorName(QNetworkReply::NetworkError error);
    // Lets go of a pending reply: nothing more of it reaches pReceiver, a
    // running one is aborted, and it is deleted later.
    static void releaseReply(QNetworkReply *pReply, const QObject *pReceiver);
    // Aborts a running reply. A failure the network thread had already sent
    // it is dropped: delivered after the abort, it made Qt warn of an error
    // reported twice.
    static void abortReply(QNetworkReply *pReply);

signals:
    void PlayerUpgradeStateChanged(UpgradeStatus status);
    void QuiloUpgradingStatusChanged(UpgradeState &state);

private slots:
    void stage0ResponseSlot();
    void timeoutSyncStatusSlot();
    void playerNameResponseSlot();

public slots:
    void upgradeAVRSlot();
    void upgradeCheckSlot();

protected:
    void pollSyncStatus();
    void syncStatusReplySlot();

    // A keypad-style request loop: one GET of sPath at a time on the
    // device's own port, aborted when its time-out fires. Each end re-arms
    // the loop once, through one timer: after kRearmMs when the answer was
    // good (its body then goes to pBody, last, so a receiver of what pBody
    // emits finds the loop consistent), after nErrorRearmMs when it failed.
    // A restart or a new poll cuts the old request loose first, so its
    // aborted answer never schedules a second loop beside the new one.
    // pPending and pTimeout are the device's own members; pReplySlot is the
    // slot that hands finishRequestLoop its sender, pBody the reader.
    struct RequestLoop
    {
        QString sPath;
        QPointer<QNetworkReply> *pPending = nullptr;
        QTimer *pTimeout = nullptr;
        QTimer aRearm;
        int nErrorRearmMs = kRearmMs;
        QString sReplyText; // logged with the error text at every end
        QString sTimeoutText; // logged at every time-out
        void (AbstractQuiloDevice::*pReplySlot)() = nullptr;
        void (AbstractQuiloDevice::*pBody)(QString &) = nullptr;
    };
    // Wires the loop's timers: the time-out (nTimeoutMs) to pTimeoutSlot,
    // the re-arm to pPollSlot; both then call the helpers below.
    void initRequestLoop(RequestLoop &rLoop, int nTimeoutMs, void (AbstractQuiloDevice::*pTimeoutSlot)(),
                         void (AbstractQuiloDevice::*pPollSlot)());
    void enableRequestLoop(RequestLoop &rLoop, bool bEnable);
    void pollRequestLoop(RequestLoop &rLoop);
    void timeOutRequestLoop(RequestLoop &rLoop);
    void finishRequestLoop(RequestLoop &rLoop, QNetworkReply *pReply);

    // Port 11000 means "the device's own port"; anything else is literal.
    int requestPort(int nPort) const;
    QNetworkReply *sendUpgradeRequest(const QString &sMode);
    // Disconnects, aborts and releases a loop's pending request, so its
    // answer can never reach the loop again.
    void cutLoose(QPointer<QNetworkReply> &pReply);

    static constexpr int kSyncStatusTimeoutMs = 5000;
    static constexpr int kRearmMs = 1000;
    static constexpr int kSyncStatusErrorRearmMs = 7000;
    static constexpr int kUpgradeRequestTimeoutMs = 30000;

private:
    // An XML POST to this device, logged as it goes out.
    QNetworkRequest xmlPostRequest(const QString &path, const QUrlQuery &query) const;

    RequestLoop my_aSyncStatusLoop;
};

Q_DECLARE_METATYPE(AbstractQuiloDevice::UpgradeState)

#endif // ABSTRACTQUILODEVICE_H

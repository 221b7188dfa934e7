#ifndef QUILOHUBSELECTOR_H
#define QUILOHUBSELECTOR_H

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>

class MUSCDevice;
class QProgressDialog;
class QTableWidget;
class QWidget;
class UploadCountdown;

// The Quilo Hub of a setup page: which ready player receives the page's
// configuration document, the player lists the page offers, and the upload
// that stores the document on the hub and removes it from every other player.
// The iPort and the Lutron page each own one; the page keeps its own storage
// (lists, hub, state) and this class works on it through the pointers and
// hooks the page hands over, so the rule exists once for both pages.
class QuiloHubSelector : public QObject
{
    Q_OBJECT

public:
    enum MasterPlayerState {
        MasterPlayerDefault = 0,
        MasterPlayerFound = 1,
        MasterPlayerChosen = 2
    };

    // What the hub rule reads and writes, kept by the page.
    struct Storage
    {
        QMap<QString, MUSCDevice *> **ppPlayerMap = nullptr;
        QStringList *pPlayerNames = nullptr;
        QStringList *pMasterCandidates = nullptr;
        MUSCDevice **ppMasterPlayer = nullptr;
        int *pMasterPlayerState = nullptr;
        QProgressDialog **ppProgressDialog = nullptr;
    };

    // The page's widgets and its answers to what the rule asks.
    struct PageHooks
    {
        QWidget *pPage = nullptr; // window flags of the progress dialog
        QWidget *pBoxParent = nullptr; // parent of boxes and the progress dialog
        QComboBox *pMasterCombo = nullptr;
        QTableWidget *pTable = nullptr;
        // Storage may live in an object the page replaces; asked every time.
        std::function<Storage()> storage;
        // The registry's map through the page's parent chain; null when unknown.
        std::function<QMap<QString, MUSCDevice *> *()> readPlayerMap;
        std::function<bool()> isConfigured;
        std::function<bool()> isModified;
        std::function<QString()> filePath;
        std::function<void()> save;
        // The configuration as the page shows it, in the bytes its file
        // holds; a page whose model follows its table brings it up first.
        // Unset: the file is posted as it is.
        std::function<QByteArray()> document;
        // Writes that configuration to the file filePath() names, without a
        // dialog; false (after the page's own box) when it could not.
        std::function<bool()> rewriteFile;
        // After the rule changed what PLAYER combos show (a player came,
        // left or changed its name); may be empty.
        std::function<void()> playerCombosChanged;
    };

    // The player a control is bound to, as the page stores it; the MAC
    // colon-separated.
    struct StoredPlayer
    {
        QString sName;
        QString sIP;
        QString sMAC;
        QString sPort;
        // The device key the player is filed under.
        QString deviceKey() const;
    };

    // Where the two pages differ: query value, log texts, the question, and
    // two points of the upload walk. An empty text logs nothing.
    struct Texts
    {
        QString sQueryType;
        QString sAddedLog;
        QString sRemovedLog;
        QString sGreyedLog;
        QString sReadBackErrorLog;
        QString sReadBackEmptyLog;
        QString sReadBackFoundLog;
        QString sReadBackErrorSlotLog;
        QString sPickedLog;
        QString sUploadLog;
        QString sMasterPostLog;
        QString sEmptyQuestion;
        QString sDeleteErrorLog;
        QString sReplyBodyLog;
        // DELETE replies report their errors to the page's error slot.
        bool bConnectDeleteErrors = true;
        // A PLAYER combo whose player leaves keeps showing it, greyed, as
        // an absent player (the page keeps the binding) instead of falling
        // back to the empty entry.
        bool bKeepAbsentPlayers = false;
        // Applied to a reply body before it is logged (a page may hold secrets).
        std::function<QString(const QString &)> maskReplyBody;
    };

    static Texts iPortTexts();
    static Texts lutronTexts();

    // The model roles, compared exactly and case-sensitively with a player's
    // model text. The one table both pages and the tests read.
    static const QStringList &playerOnlyModels();
    static const QString &multiZoneModel();
    static const QStringList &preferredMasterModels();
    // A zone of the multi-zone model other than the one on port text "11000".
    static bool isSecondaryZone(MUSCDevice *pPlayer);
    // Listed among the players but never a hub candidate.
    static bool isPlayerOnly(MUSCDevice *pPlayer);

    // A control's player that is not on the network (it left, or has not
    // been found yet): one more entry after the listed names, selected, with
    // the stored name and the grey style, until the player is back.
    static void showAbsentPlayer(QComboBox *pCombo, const StoredPlayer &aPlayer);
    // True when the combo's current entry is an absent player; its binding
    // goes to *pPlayer.
    static bool absentPlayerShown(const QComboBox *pCombo, StoredPlayer *pPlayer = nullptr);

    // The registry's map through the page's stored parent: the page
    // switcher, its stored host window, the window's registry.
    static QMap<QString, MUSCDevice *> *playerMapThroughChain(QWidget *pPageParent);

    QuiloHubSelector(const Texts &texts, const PageHooks &hooks, QObject *parent);
    ~QuiloHubSelector() override;

    // The page's slots that the rule connects: the MasterPlayer combo, the
    // PLAYER combos of the table, and the read-back and upload replies.
    template<class Page>
    void wireSlots(Page *pPage, void (Page::*masterSlot)(int), void (Page::*comboSlot)(int),
                   void (Page::*readBackFinishedSlot)(),
                   void (Page::*readBackErrorSlot)(QNetworkReply::NetworkError),
                   void (Page::*replySlot)(), void (Page::*replyErrorSlot)(QNetworkReply::NetworkError))
    {
        const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
        my_fMasterCombo = [pPage, masterSlot, indexChanged](QComboBox *pCombo, bool bConnect) {
            if (bConnect)
                QObject::connect(pCombo, indexChanged, pPage, masterSlot, Qt::UniqueConnection);
            else
                QObject::disconnect(pCombo, indexChanged, pPage, masterSlot);
        };
        my_fPlayerCombo = [pPage, comboSlot, indexChanged](QComboBox *pCombo, bool bConnect) {
            if (bConnect)
                QObject::connect(pCombo, indexChanged, pPage, comboSlot, Qt::UniqueConnection);
            else
                QObject::disconnect(pCombo, indexChanged, pPage, comboSlot);
        };
        my_fReadBackReply = [pPage, readBackFinishedSlot, readBackErrorSlot](QNetworkReply *pReply) {
            QObject::connect(pReply, &QNetworkReply::errorOccurred, pPage, readBackErrorSlot);
            QObject::connect(pReply, &QNetworkReply::finished, pPage, readBackFinishedSlot);
        };
        my_fUploadReply = [pPage, replySlot, replyErrorSlot](QNetworkReply *pReply, bool bErrors) {
            QObject::connect(pReply, &QNetworkReply::finished, pPage, replySlot);
            if (bErrors && replyErrorSlot)
                QObject::connect(pReply, &QNetworkReply::errorOccurred, pPage, replyErrorSlot);
        };
    }

    // H1: the read-back of a new player and its two reply slots.
    void readXMLFromPlayer(MUSCDevice *pPlayer);
    void readBackFinished(QNetworkReply *pReply);
    void readBackError(QNetworkReply::NetworkError error);
    // H2 and H3: a player became ready or left.
    void playerAdded(MUSCDevice *pPlayer);
    void playerRemoved(MUSCDevice *pPlayer);
    // H4: the installer's pick in MasterPlayer.
    void masterPicked(int nIndex);
    // H5 and H6: the upload and its replies.
    void upload();
    void uploadReplyFinished(QNetworkReply *pReply);
    void uploadReplyError(QNetworkReply::NetworkError error);

    // A player's name may have changed (announce, grouping, zoning): the
    // lists, the hub chooser and the PLAYER combos follow it.
    void playerNameMayHaveChanged(MUSCDevice *pPlayer);

    // Requests of the running upload still waiting for their answer.
    int pendingUploadReplies() const;
    // The page's one upload dialog, made by its first upload; null before.
    QProgressDialog *uploadDialog() const;

private:
    struct Walk
    {
        MUSCDevice *pPreferred = nullptr;
        MUSCDevice *pFallback = nullptr;
    };

    Storage storage() const;
    QMap<QString, MUSCDevice *> *rereadPlayerMap();
    Walk walkPlayers(QStringList *pNames, QStringList *pCandidates) const;
    // What happened to one player since the PLAYER combos were filled.
    struct PlayerChange
    {
        enum Kind { Arrived,
                    Left,
                    Renamed };
        explicit PlayerChange(Kind eWhat)
            : eKind(eWhat) { }
        Kind eKind;
        MUSCDevice *pPlayer = nullptr;
        // Arrived: whether the sorted names differ from before.
        bool bNamesChanged = false;
        // Left: the leaving player's former entry; its binding.
        int nRemovedIndex = -1;
        StoredPlayer aLeaving;
        // Renamed: the name it was listed under.
        QString sOldName;
    };

    void refillMasterCombo();
    QList<QComboBox *> playerCombos() const;
    void updatePlayerCombos(const PlayerChange &aChange);
    void updatePlayerCombo(QComboBox *pCombo, const PlayerChange &aChange, const QStringList &lNames);
    bool takesArrival(const StoredPlayer &aStored, MUSCDevice *pArrived) const;
    void rememberNames();
    void setMaster(MUSCDevice *pPlayer);
    void warnHubLeft(const QString &sName);
    bool ask(const QString &sTitle, const QString &sText);
    void warn(const QString &sTitle, const QString &sText);
    void log(const QString &sText) const;

    bool prepareDocument(const QString &sPath);
    QUrlQuery uploadQuery() const;
    QProgressDialog *showUploadDialog();
    void removeFromOthers();
    void uploadRequestEnded(QNetworkReply *pReply, bool bFailed);
    void showProgress();
    void cancelUpload();
    void finishUpload();

    Texts my_aTexts;
    PageHooks my_aHooks;
    std::function<void(QComboBox *, bool)> my_fMasterCombo;
    std::function<void(QComboBox *, bool)> my_fPlayerCombo;
    std::function<void(QNetworkReply *)> my_fReadBackReply;
    std::function<void(QNetworkReply *, bool)> my_fUploadReply;

    // Counts the running upload's requests; an earlier upload's replies no
    // longer count, whatever becomes of them.
    UploadCountdown *my_pUploadCountdown;
    QPointer<QProgressDialog> my_pUploadDialog;
    // Device key -> the name the lists hold for it, to find a player's
    // entries again once its name has changed.
    QHash<QString, QString> my_aListedNames;
    // The running upload. With a configuration, the hub's POST goes first
    // and the other players lose their copy only once the hub has it.
    bool my_bUploading = false;
    bool my_bCancelled = false;
    bool my_bPosting = false;
    bool my_bHubStored = false;
    bool my_bOthersAsked = false;
    int my_nPlanned = 0;
    int my_nDoneAtCancel = 0;
    QPointer<MUSCDevice> my_pUploadHub;
    QNetworkReply *my_pHubPost = nullptr; // compared only
    QString my_sUploadHubName;
};

#endif // QUILOHUBSELECTOR_H

#ifndef QUILOSETUPWIDGET_H
#define QUILOSETUPWIDGET_H

#include <QDialog>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVBoxLayout>

#include "devices/AbstractQuiloDevice.h"
#include "devices/MUSCDevice.h"
#include "setup/DocumentFile.h"
#include "setup/KD300Element.h"
#include "setup/RowData.h"

class KeypadDevice;
class QLabel;
class QMessageBox;
class QNetworkReply;
class QProgressDialog;
class QPushButton;
class QStandardItemModel;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class UploadCountdown;

// The Quilo page: one row per KD300 keypad, the players each keypad
// controls, the assignments file, its upload to every keypad, and the
// keypads' versions and upgrades.
class QuiloSetupWidget : public QDialog
{
    Q_OBJECT

public:
    explicit QuiloSetupWidget(QWidget *parent = nullptr);
    ~QuiloSetupWidget() override;

public slots:
    void playerAddedSlot(MUSCDevice *pDevice);
    void playerZoneChangedSlot(MUSCDevice *pDevice);
    void playerRemovedSlot(MUSCDevice *pDevice);
    void tableWidgetItemChangedSlot(QTableWidgetItem *item);

    // The page lives inside the window's page stack: Escape must not hide it.
    void reject() override;

private slots:
    void itemClickedSlot(QTableWidgetItem *item);
    void itemDoubleClickedSlot(QTableWidgetItem *item);
    void addKD300Slot(KeypadDevice *pKeypad);
    void getAndSetTempFileName();
    void getAndSetFileName();
    void saveSlot();
    void saveAsSlot();
    void loadSlot();
    void uploadSlot();
    void processCurrentKD300ConfigSlot();
    void uploadRequestFinishedSlot(QNetworkReply *pReply, bool bFailed);
    void finishUpload();
    void cancelUploadSlot();
    void kvrDeviceAddedSlot(AbstractQuiloDevice *pDevice);
    void pollGitVersionSlot(KeypadDevice *pKeypad);
    void dataChangedSlot(int nIndex = 0);
    void updateKeypadVersionSlot();
    void addQuiloPlayerSlot();
    void upgradeButtonPressedSlot();
    void updateTableGeometry();
    void removeQuiloPlayerSlot();
    void upgradeStatusChangedSlot(AbstractQuiloDevice::UpgradeStatus status);
    void upgradeStateChangedSlot(AbstractQuiloDevice::UpgradeState state);
    void listArrivedPlayersSlot();

private:
    void initControls();
    void initLayouts();
    void connectSignals();

    void addQuiloPlayerFrom(QObject *pSender);
    void addQuiloPlayer(QString sName, QString sKey, RowData *pRow, QString sKeyLock);
    void removeQuiloPlayer(MUSCDevice *pPlayer);
    void removeQuiloPlayerWidget(QWidget *pLine);
    void updateQuiloPlayerNames();
    void updateQuiloPlayerPresence();
    MUSCDevice *listedPlayerForKey(const QString &sKey) const;

    void addDiscoveredKD300ElementsToKD300Devices();
    void removeQuiloPlayersDiscoveredFromKD300ConfigFiles(RowData *pRow, QString sKey);
    QList<KD300Element> currentAssignments();
    QString shownPlayerName(const RowData *pRow, const QString &sPlayerKey) const;
    bool saveDocument();
    bool writeAssignmentsFile(const QByteArray &document);
    void warn(const QString &sTitle, const QString &sText);

    bool keypadUpgrading();
    void restoreUpgradeRow(RowData *pRow, KeypadDevice *pKeypad);
    void scheduleTableGeometry(int nDelayMs);
    RowData *rowForKeypad(AbstractQuiloDevice *pDevice) const;

    QVBoxLayout my_aMainLayout;
    QLabel *my_pInfoLabel;
    QPushButton *my_pSaveButton;
    QPushButton *my_pSaveAsButton;
    QPushButton *my_pLoadButton;
    QPushButton *my_pUploadButton;
    QLabel *my_pFileLabel;
    QTableWidget *my_pTable;
    QFile my_aFile;
    QProgressDialog *my_pProgressDialog;
    bool my_bUnsaved;
    QMap<QString, RowData *> my_aRows;
    QStandardItemModel *my_pPlayerModel;
    QMessageBox *my_pUpgradeMessageBox;
    QList<KD300Element> my_lReadBack;

    // How my_aFile is named and written whole.
    DocumentFile my_aDocumentFile;
    // The requests of the running upload.
    UploadCountdown *my_pUploadCountdown;
    // Read-back records already in my_lReadBack: every keypad returns the
    // same document, which would otherwise pile up one copy per keypad.
    QSet<QString> my_aReadBackSeen;
    // The read-back body parsed last, with what it gave: after an upload
    // every keypad answers with these same bytes, so each is parsed once,
    // not once per keypad with every keypad's records in it.
    QByteArray my_aParsedReadBack;
    QList<KD300Element> my_lParsedReadBack;
    QString my_sParsedReadBackError;
    // Coalesces the many geometry refreshes a burst of rows asks for.
    QTimer *my_pGeometryTimer;
    // Players that arrived in this pass of the event loop: the choosers take
    // them in one insertion and one sort, as every row's chooser re-measures
    // itself at each change of the shared model.
    QList<QPointer<MUSCDevice>> my_lArrivedPlayers;
    QTimer *my_pArrivalTimer;
    // Keys of the players listed now (ready, or asking for a password), not
    // gone since: a line for any other key is a stored one, shown greyed.
    QSet<QString> my_aListedPlayers;
};

#endif // QUILOSETUPWIDGET_H

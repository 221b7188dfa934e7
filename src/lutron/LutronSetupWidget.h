#ifndef LUTRONSETUPWIDGET_H
#define LUTRONSETUPWIDGET_H

#include <QAbstractSocket>
#include <QDialog>
#include <QMap>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include "lutron/LutronTelnetDialogue.h"

class EventEater;
class LutronDevice;
class LutronDevices;
class MUSCDevice;
class QComboBox;
class QNetworkAccessManager;
class QProgressDialog;
class QTableWidgetItem;
class QTcpSocket;
class QTimer;
class QuiloHubSelector;

namespace Ui {
class LutronSetupWidget;
}

// The Lutron page: reads a Lutron system (Telnet login and the controller's
// database, or a pasted integration report), binds its keypad buttons to
// players and actions, keeps the bindings in a file and uploads them to the
// hub player.
class LutronSetupWidget : public QDialog
{
    Q_OBJECT
    // The host window connects the player slots, which stay private.
    friend class ControllerMainWindow;

public:
    explicit LutronSetupWidget(QWidget *parent = nullptr);
    ~LutronSetupWidget() override;

    // The page lives inside the window's page stack: Escape must not hide it.
    void reject() override;

    // The page switcher that made the page: parent of its boxes and dialogs,
    // first link of the chain to the player registry.
    QWidget *my_pParent = nullptr;
    QNetworkAccessManager *my_pNetworkAccessManager = nullptr;
    QNetworkReply *my_pDbReply = nullptr;
    QString my_sLutronIP;
    QString my_sLutronUsername;
    QString my_sLutronPassword;
    EventEater *my_pEventEater = nullptr;
    QProgressDialog *my_pProgressDialog = nullptr;
    QTcpSocket *my_pSocket = nullptr;
    bool my_bConnected = false;
    QTimer *my_pWatchdogTimer = nullptr;
    Ui::LutronSetupWidget *ui = nullptr;
    QStringList my_lHeaderLabels;
    // What the controller or the report says, plus the hub rule's player lists.
    LutronDevices *my_pLutronDevices = nullptr;
    QMap<QString, LutronDevice *> *my_pLutronDeviceMap = nullptr;
    // What the table and the file bind.
    LutronDevices *my_pConfigDevices = nullptr;
    QMap<QString, LutronDevice *> *my_pConfigDeviceMap = nullptr;
    MUSCDevice *my_pMasterPlayer = nullptr;
    bool my_bModified = false;
    bool my_bUpdating = true;
    int my_nMasterPlayerState = 0;

    // Deadlines of one Add Device: the prompt must come within
    // kAttemptDeadlineMs of the click, the whole database within
    // my_nDatabaseDeadlineMs of its request, however slowly it trickles.
    static constexpr int kWatchdogMs = 3000;
    static constexpr int kAttemptDeadlineMs = 10000;
    static constexpr int kDatabaseTimeoutMs = 30000;
    int my_nDatabaseDeadlineMs = kDatabaseTimeoutMs;
    // Far above any real database export.
    static constexpr qint64 kMaxDatabaseBytes = 64 * 1024 * 1024;
    static constexpr qint64 kSocketChunkBytes = 1024;

    // The password of a system added from a report, from the program's settings.
    static QString defaultCasetaPassword();

    // The Add System checks of a typed address and a pasted report, in the
    // order the page warns; ReportAccepted: the report may be read.
    enum ReportCheck { ReportAccepted,
                       ReportBadAddress,
                       ReportEmpty,
                       ReportBadJson,
                       ReportWithoutDevices };
    static ReportCheck checkReport(const QString &sAddress, const QString &sReport, QString *pJsonError = nullptr);

private slots:
    void playerAddedSlot(MUSCDevice *aDevice);
    void playerRemovedSlot(MUSCDevice *aDevice);
    void connectLutronSlot();
    void connectLutronJsonSlot();
    void finishedLutronConnectSlot();
    void lutronConnectErrorSlot(QNetworkReply::NetworkError error);
    void updateLutronUsrSlot(QString usr);
    void updateLutronPwdSlot(QString pwd);
    void itemClickedSlot(QTableWidgetItem *item);
    void itemDoubleClickedSlot(QTableWidgetItem *item);
    void saveAsXMLSlot();
    void clearConfigSlot();
    void loadConfigSlot();
    void updateComboboxSlot(int index);
    void updateMasterPlayerSlot(int index);
    void uploadXMLToMasterSlot();
    void processLutronReplySlot();
    void finishedPlayerConnectSlot();
    void playerConnectErrorSlot(QNetworkReply::NetworkError error);
    void checkConnectionSocketSlot();
    void readDataSocketSlot();
    void processErrorSocketSlot(QAbstractSocket::SocketError error);
    void connectedSocketSlot();
    void disconnectedSocketSlot();

private:
    void loadDataToUI();
    void saveDataFromUI();
    bool readConfigFromXML();
    // The configuration to this file, no dialog; true when written whole.
    bool writeConfiguration(const QString &sFileName);
    void readXMLFromPlayer(MUSCDevice *aDevice);

    // One Add Device ends without a system: the button back to "Add Device".
    void endAttempt();
    // Add Device given up without a word: its socket and database request
    // are cut, so nothing of it arrives later.
    void abandonAttempt();
    void attemptDeadlineReached();
    void databaseDeadlineReached();
    void warn(const QString &title, const QString &text);
    // Which system the live model holds: the road and the address. A read
    // of another one starts from an empty live model.
    void startSystemRead(const QString &key);
    // Whether the configuration holds bindings of a system other than this
    // one (another GUID; for a pasted report, another address).
    bool configIsOfAnotherSystem(const QString &sGUID, const QString &sAddress) const;
    // Bindings of one system never land on another: the configuration, the
    // table and the file path start empty.
    void startNewConfiguration();
    // The system just read into the live model takes the credentials of the
    // read and is shown; its unsaved bindings stay unsaved.
    void showSystemRead(const QString &sAddress, const QString &sUsername, const QString &sPassword);
    // The table, the configuration's devices and the file path emptied; the
    // configuration's identity and credentials stay.
    void emptyConfiguration();
    // "Configuration has been changed": Yes saves it.
    void askToSaveConfiguration();
    // Address and credentials a read proved: into both models. True when
    // they change a configuration that holds devices, which must then be
    // saved again.
    bool adoptCredentials(const QString &sAddress, const QString &sUsername, const QString &sPassword);
    void setConfigButtonsEnabled(bool enabled);

    // Table pieces: the "add"/"delete" marker of column 0, the three
    // choosers of a control row, and a control row of a live device.
    static QTableWidgetItem *newMarkerItem(const QString &sIcon, const QString &sText);
    QComboBox *newTableCombo(const QStringList &lItems);
    QComboBox *tableCombo(int nRow, int nColumn) const;
    QString rowMarker(int nRow) const;
    void insertControlRow(int nRow, LutronDevice *pLiveDevice);

    QTimer *my_pAttemptTimer = nullptr;
    QTimer *my_pDatabaseTimer = nullptr;
    LutronTelnetDialogue my_aDialogue;
    QString my_sLiveSystemKey;
    QuiloHubSelector *my_pHubSelector = nullptr;
};

#endif // LUTRONSETUPWIDGET_H

#ifndef IPORTSETUPWIDGET_H
#define IPORTSETUPWIDGET_H

#include <QAbstractSocket>
#include <QDialog>
#include <QList>
#include <QMap>
#include <QMessageBox>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include "iport/QuiloHubSelector.h"
#include "iport/iPortProbeReader.h"

class EventEater;
class MUSCDevice;
class QIODevice;
class QComboBox;
class QProgressDialog;
class QTableWidgetItem;
class QTcpSocket;
class QTimer;
class iPortButton;
class iPortDevice;

namespace Ui {
class iPortSetupWidget;
}

// The iPort page: keypads probed over TCP, their keys bound to players and
// actions in a table, the bindings saved to a file and uploaded to a hub.
class iPortSetupWidget : public QDialog
{
    Q_OBJECT
    // The host window connects the player slots, which stay private.
    friend class ControllerMainWindow;

public:
    // How the hub was chosen.
    enum MasterPlayerState { MasterPlayerDefault,
                             MasterPlayerFound,
                             MasterPlayerChosen };

    explicit iPortSetupWidget(QWidget *parent = nullptr);
    ~iPortSetupWidget() override;

    // The page lives inside the window's page stack: Escape must not hide it.
    void reject() override;

    void readXMLFromPlayer(MUSCDevice *aDevice);
    void loadDataToUI();
    void addiPortToUI(iPortDevice *pDevice);
    void deleteiPortFromUI(iPortDevice *pDevice);
    QList<iPortButton *> copyListButtons(QList<iPortButton *> lButtons);
    void saveDataFromUI();
    bool readConfigFromXML();

    // The CIConfigWidget that made the page; first link to the registry.
    QWidget *my_pParent = nullptr;
    QTcpSocket *my_pSocket = nullptr;
    QTimer *my_pWatchdogTimer = nullptr;
    QStringList my_lActionNames;
    QMap<QString, QString> my_aActionMap;
    QMap<QString, MUSCDevice *> *my_pPlayerMap = nullptr;
    QStringList my_lPlayerNames;
    QStringList my_lMasterCandidates;
    MUSCDevice *my_pMasterPlayer = nullptr;
    iPortDevice *my_pProbeDevice = nullptr;
    // Both lists own their records.
    QList<iPortDevice *> my_lLiveDevices;
    QList<iPortDevice *> my_lConfigDevices;
    EventEater *my_pEventEater = nullptr;
    QProgressDialog *my_pProgressDialog = nullptr;
    Ui::iPortSetupWidget *ui = nullptr;
    QStringList my_lHeaderLabels;
    bool my_bModified = false;
    bool my_bUpdating = true;
    int my_nMasterPlayerState = MasterPlayerDefault;
    // The hub rule and the upload, shared with the Lutron page; a child.
    QuiloHubSelector *my_pHubSelector = nullptr;

private slots:
    void playerAddedSlot(MUSCDevice *aDevice);
    void playerRemovedSlot(MUSCDevice *aDevice);
    void updateMasterPlayerSlot(int index);
    void addiPortSlot();
    void deleteiPortSlot();
    void readDataSlot();
    void iPortConnectedSlot();
    void iPortDisconnectedSlot();
    void iPortConnectErrorSlot(QAbstractSocket::SocketError error);
    void itemClickedSlot(QTableWidgetItem *item);
    void itemDoubleClickedSlot(QTableWidgetItem *item);
    void saveAsXMLSlot();
    void clearConfigSlot();
    void loadConfigSlot();
    void updateComboboxSlot(int index);
    void uploadXMLToMasterSlot();
    void processiPortReplySlot();
    void processiPortErrorSlot(QNetworkReply::NetworkError error);
    void finishedPlayerConnectSlot();
    void playerConnectErrorSlot(QNetworkReply::NetworkError error);
    void checkConnectionSocketSlot();

    // A keypad that connected but sent no complete answer in time.
    void answerTimeoutSlot();

private:
    void resetProbeButtons();
    // Ends a probe whose answer cannot complete: logged, socket closed.
    void abandonAnswer();
    void warn(const QString &sTitle, const QString &sText);
    void warnUnreadable();

    // Table rows: a keypad row, and a control row with its three combos.
    void writeKeypadRow(int nRow, const iPortDevice *pDevice);
    void writeControlRow(int nRow, iPortDevice *pDevice, iPortButton *pButton,
                         const QString &sLogPrefix);
    // Inserts and fills the rows of every control below the keypad row.
    void writeControlRows(int nKeypadRow, iPortDevice *pDevice, const QString &sLogPrefix);
    QComboBox *makeCombo(const QStringList &lItems);
    void connectCombo(QComboBox *pCombo);
    QComboBox *comboAt(int nRow, int nColumn) const;
    // The configured keypad whose section holds the row, found by position,
    // as two keypads may show the same label (one replaced at its address);
    // *pControl is the row's control index, -1 on the keypad row itself.
    iPortDevice *sectionOfRow(int nRow, int *pControl = nullptr) const;
    // The configured keypad whose keypad row this is.
    iPortDevice *keypadAtRow(int nRow) const;
    // The first mapped player, in key order, with the name.
    MUSCDevice *playerNamed(const QString &sName) const;
    static QuiloHubSelector::StoredPlayer storedPlayerOf(const iPortButton *pButton);
    static void bindStored(iPortButton *pButton, const QuiloHubSelector::StoredPlayer &aPlayer);
    // The mapped player a control with this PLAYER text is bound to: the
    // control's own (by its key), else the first of that name; null for none.
    MUSCDevice *boundPlayer(const iPortButton *pButton, const QString &sName) const;
    // Gives the control the player's address, MAC, port and name.
    void bindPlayer(iPortButton *pButton, MUSCDevice *pPlayer) const;
    // The control's player as its PLAYER combo shows it (pOld: the control
    // the row held so far); a combo on no player leaves the fields as they are.
    void bindFromCombo(iPortButton *pButton, const iPortButton *pOld, const QComboBox *pPlayer) const;
    // The controls take what the PLAYER combos show after players came,
    // left or were renamed: no edit, so the page stays as modified as it was.
    void followPlayerCombos();
    void clearConfiguredDevices();
    // Yes and No; a question that destroys bindings has No as its default.
    bool ask(const QString &sTitle, const QString &sText, QMessageBox::StandardButton eDefault = QMessageBox::NoButton);
    // Save As; true when the file was written whole.
    bool saveConfiguration();
    // The configuration to this file, no dialog; true when written whole.
    bool writeConfiguration(const QString &sFileName);

    // The joined answer of the running probe connection.
    iPortProbeReader my_aProbeReader;
    // Set while a connected keypad owes its answer.
    bool my_bAwaitingAnswer = false;
    QTimer *my_pAnswerTimer = nullptr;
};

#endif // IPORTSETUPWIDGET_H

/*
 * Probes keypads over TCP, lets the user tie their keys to players and actions in a table, and
 * keeps the result as XML. addiPortSlot starts a probe, the socket slots carry it to readDataSlot,
 * and addiPortToUI copies the finished record into my_lConfigDevices, which the table mirrors row
 * by row. A combo change goes the other way: saveDataFromUI builds new records from the table, and
 * my_bUpdating holds that off while code fills the rows. Work on players, the master and uploads
 * is passed to QuiloHubSelector, which reaches this page's fields through hooks.
 */
#include "iport/iPortSetupWidget.h"
#include "ui_iPortSetupWidget.h"

#include "app/EventEater.h"
#include "app/TableCellDelegate.h"
#include "app/XmlFileDialog.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "setup/DocumentFile.h"
#include "iport/ControlActionTable.h"
#include "iport/QuiloHubSelector.h"
#include "iport/iPortConfigFile.h"
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QMetaEnum>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Both the cell text and the row marker: itemClickedSlot, itemDoubleClickedSlot and saveDataFromUI
// tell a keypad row from a control row by comparing column 0 with this text and the next one.
const QString kAddText = QStringLiteral("add");
const QString kDeleteText = QStringLiteral("delete");
// Given to a player combo whose player is in the list, and by updateComboboxSlot to a combo that
// has just changed, where it replaces the style set before.
const QString kListedStyle = QStringLiteral("QComboBox { background-color: light grey; }");

// A keypad that connected owes its answer within this time.
constexpr int kAnswerTimeoutMs = 5000;

// Needs an enum registered with Qt's meta-object system. For a value that has no key, valueToKey
// gives null and the result is an empty string, so the log line simply ends early.
template<typename Enum>
QString enumName(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(int(value)));
}

} // namespace

// The selector gets the address of my_nMasterPlayerState as a plain number, so both enums must
// give the same number to the same state. A reordered enumerator stops the build here instead of
// being read as another state.
static_assert(int(iPortSetupWidget::MasterPlayerDefault) == int(QuiloHubSelector::MasterPlayerDefault)
                      && int(iPortSetupWidget::MasterPlayerFound) == int(QuiloHubSelector::MasterPlayerFound)
                      && int(iPortSetupWidget::MasterPlayerChosen) == int(QuiloHubSelector::MasterPlayerChosen),
              "one state for both pages");

// The order matters in places: the event filter and the action names must exist before a row is
// written, and the selector is made near the end because its hooks lead back into this page.
iPortSetupWidget::iPortSetupWidget(QWidget *parent)
    : QDialog(parent), ui(new Ui::iPortSetupWidget)
{
    ui->setupUi(this);

    my_pParent = parent;
    my_pProbeDevice = new iPortDevice();
    my_pPlayerMap = nullptr;

    ui->configurationFilePath->clear();
    ui->iPortIP->setPlaceholderText(QStringLiteral("e.g. 192.168.1.120"));

    my_bModified = false;
    // Starts raised, so updateComboboxSlot ignores combo changes until the first table work, such
    // as loadDataToUI or addiPortToUI, lowers it.
    my_bUpdating = true;
    my_pMasterPlayer = nullptr;
    my_pProgressDialog = nullptr;
    my_nMasterPlayerState = MasterPlayerDefault;
    // Entry 0 is a blank name that stands for "no player". A control with an empty PlayerName is
    // found at index 0, and itemClickedSlot counts on the first real player being at index 1.
    my_lPlayerNames = QStringList {QString()};
    my_lMasterCandidates.clear();

    // Limits the time for making the connection. The time for the answer is limited separately by
    // my_pAnswerTimer, which starts once the connection stands.
    my_pWatchdogTimer = new QTimer(this);
    my_pWatchdogTimer->setInterval(3000);
    my_pWatchdogTimer->setSingleShot(true);
    connect(my_pWatchdogTimer, &QTimer::timeout, this, &iPortSetupWidget::checkConnectionSocketSlot);

    my_pSocket = new QTcpSocket(this);

    connect(ui->iPortAdd, &QPushButton::clicked, this, &iPortSetupWidget::addiPortSlot);
    connect(ui->iPortDelete, &QPushButton::clicked, this, &iPortSetupWidget::deleteiPortSlot);
    connect(my_pSocket, &QTcpSocket::readyRead, this, &iPortSetupWidget::readDataSlot);
    connect(my_pSocket, &QTcpSocket::connected, this, &iPortSetupWidget::iPortConnectedSlot);
    connect(my_pSocket, &QTcpSocket::disconnected, this, &iPortSetupWidget::iPortDisconnectedSlot);
    connect(my_pSocket, &QTcpSocket::errorOccurred, this, &iPortSetupWidget::iPortConnectErrorSlot);
    connect(ui->clearConfiguration, &QPushButton::clicked, this, &iPortSetupWidget::clearConfigSlot);
    connect(ui->loadConfiguration, &QPushButton::clicked, this, &iPortSetupWidget::loadConfigSlot);
    connect(ui->saveAsConfiguration, &QPushButton::clicked, this, &iPortSetupWidget::saveAsXMLSlot);
    connect(ui->uploadXMLToMaster, &QPushButton::clicked, this,
            &iPortSetupWidget::uploadXMLToMasterSlot);

    QTableWidget *pTable = ui->tableWidget;
    pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pTable->clearContents();

    // One filter object serves the master combo here and the combos that makeCombo builds later.
    my_pEventEater = new EventEater(this);
    ui->MasterPlayer->installEventFilter(my_pEventEater);

    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Column 0 holds the marker item, column 1 the keypad's modelIP text or a control's key combo,
    // column 2 the player combo and column 3 the action combo. The comboAt calls rely on these
    // numbers.
    pTable->setColumnCount(4);
    pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The call before this one sets the mode of all columns, so the exception for the narrow icon
    // column has to come after it.
    pTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    my_lHeaderLabels << QString() << QStringLiteral("KEY") << QStringLiteral("PLAYER")
                     << QStringLiteral("ACTION");
    pTable->setHorizontalHeaderLabels(my_lHeaderLabels);
    pTable->setColumnWidth(0, 25);
    pTable->setColumnWidth(1, 230);
    pTable->setColumnWidth(2, 230);
    pTable->setColumnWidth(3, 140);
    pTable->verticalHeader()->hide();
    pTable->setShowGrid(false);
    TableCellDelegate::install(pTable, 0);
    connect(pTable, &QTableWidget::itemClicked, this, &iPortSetupWidget::itemClickedSlot);
    connect(pTable, &QTableWidget::itemDoubleClicked, this,
            &iPortSetupWidget::itemDoubleClickedSlot);

    // Fills the names offered in the action combos together with the map that iPortConfigFile
    // needs for reading and writing, so both come from one source.
    ControlActionTable::fillActions(my_lActionNames, my_aActionMap);

    my_pAnswerTimer = new QTimer(this);
    my_pAnswerTimer->setInterval(kAnswerTimeoutMs);
    my_pAnswerTimer->setSingleShot(true);
    connect(my_pAnswerTimer, &QTimer::timeout, this, &iPortSetupWidget::answerTimeoutSlot);

    QuiloHubSelector::PageHooks aHooks;
    aHooks.pPage = this;
    aHooks.pBoxParent = my_pParent;
    aHooks.pMasterCombo = ui->MasterPlayer;
    aHooks.pTable = ui->tableWidget;
    // Hands out the addresses of this page's fields, so the selector reads and changes the very
    // values used here. The page must outlive any use of them.
    aHooks.storage = [this]() {
        QuiloHubSelector::Storage aStorage;
        aStorage.ppPlayerMap = &my_pPlayerMap;
        aStorage.pPlayerNames = &my_lPlayerNames;
        aStorage.pMasterCandidates = &my_lMasterCandidates;
        aStorage.ppMasterPlayer = &my_pMasterPlayer;
        aStorage.pMasterPlayerState = &my_nMasterPlayerState;
        aStorage.ppProgressDialog = &my_pProgressDialog;
        return aStorage;
    };
    aHooks.readPlayerMap = [this]() { return QuiloHubSelector::playerMapThroughChain(my_pParent); };
    // The hooks capture the page and read its fields at the time of the call, so the selector sees
    // the current configuration without being told of changes.
    aHooks.isConfigured = [this]() { return !my_lConfigDevices.isEmpty(); };
    aHooks.isModified = [this]() { return my_bModified; };
    aHooks.filePath = [this]() { return ui->configurationFilePath->text(); };
    aHooks.save = [this]() { saveAsXMLSlot(); };
    aHooks.playerCombosChanged = [this]() { followPlayerCombos(); };
    // Builds the document from the records in memory, which may hold changes that the file on disk
    // does not have yet.
    aHooks.document = [this]() { return iPortConfigFile::write(my_lConfigDevices, my_aActionMap); };
    aHooks.rewriteFile = [this]() { return writeConfiguration(ui->configurationFilePath->text()); };
    my_pHubSelector = new QuiloHubSelector(QuiloHubSelector::iPortTexts(), aHooks, this);
    // The slots are members of this page, but they pass the call straight back to the selector.
    // The exception is updateComboboxSlot, which does the page's own work on the table.
    my_pHubSelector->wireSlots(this, &iPortSetupWidget::updateMasterPlayerSlot,
                               &iPortSetupWidget::updateComboboxSlot,
                               &iPortSetupWidget::finishedPlayerConnectSlot,
                               &iPortSetupWidget::playerConnectErrorSlot,
                               &iPortSetupWidget::processiPortReplySlot,
                               &iPortSetupWidget::processiPortErrorSlot);
}

iPortSetupWidget::~iPortSetupWidget()
{
    // The socket goes first, so that closing it reaches no slot of a page
    // that is half gone.
    delete my_pSocket;
    my_pSocket = nullptr;
    delete ui;
    // Null after a completed probe, when the record has gone to my_lLiveDevices, so it is not
    // freed twice.
    delete my_pProbeDevice;
    delete my_pWatchdogTimer;
    delete my_pEventEater;
    // The two lists share no records, because addiPortToUI copies what it takes over, so each list
    // can free its own.
    qDeleteAll(my_lLiveDevices);
    qDeleteAll(my_lConfigDevices);
}

void iPortSetupWidget::reject()
{
    // Escape would hide the page inside the window's stack and leave a hole.
}

// Blocks until the box is closed but keeps the event loop running, so socket and timer signals can
// arrive meanwhile. The probe slots therefore put flags, timers and socket in order before they
// call this.
void iPortSetupWidget::warn(const QString &sTitle, const QString &sText)
{
    QMessageBox aBox(QMessageBox::Warning, sTitle, sText, QMessageBox::Ok, my_pParent);
    // Texts can come from keypads and files: never read as markup.
    aBox.setTextFormat(Qt::PlainText);
    aBox.exec();
}

// ------------------------------------------------------------------ players

void iPortSetupWidget::playerAddedSlot(MUSCDevice *aDevice)
{
    my_pHubSelector->playerAdded(aDevice);
}

void iPortSetupWidget::playerRemovedSlot(MUSCDevice *aDevice)
{
    my_pHubSelector->playerRemoved(aDevice);
}

void iPortSetupWidget::readXMLFromPlayer(MUSCDevice *aDevice)
{
    my_pHubSelector->readXMLFromPlayer(aDevice);
}

void iPortSetupWidget::updateMasterPlayerSlot(int index)
{
    my_pHubSelector->masterPicked(index);
}

void iPortSetupWidget::uploadXMLToMasterSlot()
{
    my_pHubSelector->upload();
}

// sender() yields the reply only while a signal of that reply is running this slot. Called
// directly, it would pass null on.
void iPortSetupWidget::processiPortReplySlot()
{
    my_pHubSelector->uploadReplyFinished(qobject_cast<QNetworkReply *>(sender()));
}

void iPortSetupWidget::processiPortErrorSlot(QNetworkReply::NetworkError error)
{
    my_pHubSelector->uploadReplyError(error);
}

// Depends on sender() in the same way as processiPortReplySlot.
void iPortSetupWidget::finishedPlayerConnectSlot()
{
    my_pHubSelector->readBackFinished(qobject_cast<QNetworkReply *>(sender()));
}

void iPortSetupWidget::playerConnectErrorSlot(QNetworkReply::NetworkError error)
{
    my_pHubSelector->readBackError(error);
}

// -------------------------------------------------------------------- probe

void iPortSetupWidget::resetProbeButtons()
{
    // Undoes the lock that addiPortSlot puts on both buttons. It runs as soon as the connection
    // stands, so Add Device can be pressed while an answer is still awaited; that drops the old
    // connection and starts over.
    ui->iPortAdd->setText(QStringLiteral("Add Device"));
    ui->iPortAdd->setEnabled(true);
    ui->iPortDelete->setEnabled(true);
}

// Starts one probe: old state is dropped, the address goes into the probe record, and the rest
// happens in the socket and timer slots. An empty address ends here with the earlier probe dropped
// and the buttons untouched.
void iPortSetupWidget::addiPortSlot()
{
    const QString sIP = ui->iPortIP->text().trimmed();
    // A new probe starts from nothing: what an earlier connection sent is gone.
    my_bAwaitingAnswer = false;
    my_pAnswerTimer->stop();
    my_aProbeReader.clear();
    // Closing can run iPortDisconnectedSlot, which frees the buttons and stops the watchdog. It
    // has to happen before both are set up for the new attempt further down.
    if (my_pSocket->isOpen())
        my_pSocket->close();
    if (sIP.isEmpty()) {
        qDebug().noquote() << QStringLiteral("0addiPortSlot invalid IP address");
        return;
    }
    // Null when the previous probe succeeded, because its record was handed to my_lLiveDevices.
    // After a failed probe the old record is used again.
    if (!my_pProbeDevice)
        my_pProbeDevice = new iPortDevice();
    my_pProbeDevice->IP = sIP;
    my_pSocket->connectToHost(sIP, quint16(my_pProbeDevice->port), QIODevice::ReadWrite,
                              QAbstractSocket::AnyIPProtocol);
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
    my_pWatchdogTimer->start();
    ui->iPortAdd->setText(QStringLiteral("Adding..."));
    ui->iPortAdd->setEnabled(false);
    ui->iPortDelete->setEnabled(false);
}

// Also runs after a connection that succeeded quickly, since connecting does not stop the
// watchdog; the state test then ends it quietly. A slow answer is left to my_pAnswerTimer.
void iPortSetupWidget::checkConnectionSocketSlot()
{
    qDebug().noquote() << QStringLiteral("checkConnectionSocketSlot: 3 seconds timeout, socket connection state ")
                    + enumName(my_pSocket->state());
    if (my_pSocket->state() == QAbstractSocket::ConnectedState)
        return;
    qDebug().noquote() << QStringLiteral(
            "checkConnectionSocketSlot: socket not connected within 3 seconds timeout, abort socket and pop up error message");
    if (my_pSocket->isOpen())
        my_pSocket->abort();
    resetProbeButtons();
    warn(QStringLiteral("Connection Error"),
         QStringLiteral("Could not connect to host. Please verify the IP address of your iPort Device is correct."));
}

// Opens the second phase of a probe. The reader is emptied and the flag raised here, and until
// then readDataSlot throws away whatever arrives.
void iPortSetupWidget::iPortConnectedSlot()
{
    qDebug().noquote() << QStringLiteral("iPortConnectedSlot");
    resetProbeButtons();
    my_aProbeReader.clear();
    my_bAwaitingAnswer = true;
    my_pAnswerTimer->start();
}

void iPortSetupWidget::iPortDisconnectedSlot()
{
    qDebug().noquote() << QStringLiteral("0iPortDisconnectedSlot, reset buttons ");
    resetProbeButtons();
    // The page's own close after a complete answer also leads here. A watchdog left running would
    // find the socket unconnected and report a failure for a probe that worked.
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
}

// Handles two cases. Without an awaited answer, as when the host refuses the connection, it goes
// straight to the warning. With one, as when the keypad hangs up, the buffered bytes get a last
// chance to complete the document first.
void iPortSetupWidget::iPortConnectErrorSlot(QAbstractSocket::SocketError error)
{
    qDebug().noquote() << QStringLiteral("iPortConnectErrorSlot ") + enumName(error);
    if (my_bAwaitingAnswer) {
        // A keypad may write its answer and close at once: what it wrote is
        // still buffered.
        readDataSlot();
        // The flag is down either because the answer was complete or because it was too long and
        // has had its own warning. Both are settled, so a second box would be wrong.
        if (!my_bAwaitingAnswer)
            return;
        abandonAnswer();
    }
    const QString sError = my_pSocket->errorString();
    resetProbeButtons();
    if (my_pSocket->isOpen())
        my_pSocket->abort();
    // Stopped before the box opens, or the watchdog could fire while it is shown and report the
    // same failure again.
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
    warn(QStringLiteral("Connection Error"),
         sError
                 + QStringLiteral("!\n\nOnly one connection is allowed at a time. Quilo may be connected from a "
                                  "previous setup. Upload an empty configuration and try again."));
}

void iPortSetupWidget::readDataSlot()
{
    qDebug().noquote() << QStringLiteral("readDataSlot: ");
    if (!my_bAwaitingAnswer) {
        // Nothing more is read from a connection whose answer is done.
        if (my_pSocket->isOpen())
            my_pSocket->readAll();
        return;
    }
    // Takes what has arrived so far, chunk by chunk: 10000 waiting bytes are read as 4096, 4096
    // and 1808, with the reader judging after each piece. If the document is still incomplete when
    // the buffer is empty, the flag stays up and the next readyRead goes on from there.
    while (my_pSocket->bytesAvailable() > 0) {
        const QByteArray aChunk = my_pSocket->read(iPortProbeReader::chunkSize);
        const iPortProbeReader::Status eStatus = my_aProbeReader.append(aChunk);
        if (eStatus == iPortProbeReader::TooLong) {
            abandonAnswer();
            warnUnreadable();
            return;
        }
        if (eStatus == iPortProbeReader::Complete) {
            my_bAwaitingAnswer = false;
            my_pAnswerTimer->stop();
            iPortDevice *pDevice = my_pProbeDevice;
            iPortProbeReader::readAnswer(my_aProbeReader.document(), pDevice);
            my_aProbeReader.clear();
            // The list owns the record from here on. pDevice stays usable for addiPortToUI, which
            // copies from it and does not take it over.
            my_lLiveDevices.append(pDevice);
            // Done with before the table work, which may ask a question and
            // so run the event loop: the next Add Device makes a new record,
            // and a keypad hanging up meanwhile is no connection error.
            my_pProbeDevice = nullptr;
            if (my_pSocket->isOpen())
                my_pSocket->close();
            addiPortToUI(pDevice);
            return;
        }
    }
}

// Ends the wait without a message, so that each caller can show its own. The parser's text is
// logged before the reader is cleared, and the flag is lowered before the abort, so that signals
// from the abort find no answer awaited.
void iPortSetupWidget::abandonAnswer()
{
    qDebug().noquote() << QStringLiteral("readDataSlot: read error ") + my_aProbeReader.errorString();
    my_bAwaitingAnswer = false;
    my_pAnswerTimer->stop();
    my_aProbeReader.clear();
    if (my_pSocket->isOpen())
        my_pSocket->abort();
}

void iPortSetupWidget::warnUnreadable()
{
    warn(QStringLiteral("Connection Error"),
         QStringLiteral("The iPort device did not send a readable answer. Please verify the IP address of "
                        "your iPort Device is correct and try again."));
}

// Reached when the connection stood but no complete document came in time. Data does not restart
// the timer, so a keypad that sends half an answer and then stalls ends here too.
void iPortSetupWidget::answerTimeoutSlot()
{
    if (!my_bAwaitingAnswer)
        return;
    abandonAnswer();
    warnUnreadable();
}

// Looks the keypad up by the address in the input field, then removes the configured record and
// the live record of the same identity. The table is rebuilt afterwards, because the row numbers
// of later keypads change.
void iPortSetupWidget::deleteiPortSlot()
{
    ui->iPortDelete->setText(QStringLiteral("Deleting..."));
    ui->iPortAdd->setEnabled(false);
    ui->iPortDelete->setEnabled(false);

    const QString sIP = ui->iPortIP->text();
    iPortDevice *pConfigured = nullptr;
    for (iPortDevice *pDevice : qAsConst(my_lConfigDevices)) {
        if (pDevice->IP == sIP) {
            pConfigured = pDevice;
            break;
        }
    }
    if (pConfigured) {
        // The live record is matched by identity and not by address, as both records of one keypad
        // come from the same answer but may differ in address after a later probe.
        const QString sIdentity = pConfigured->identity();
        for (int i = 0; i < my_lLiveDevices.size(); ++i) {
            if (my_lLiveDevices.at(i)->identity() == sIdentity) {
                iPortDevice *pLive = my_lLiveDevices.takeAt(i);
                pLive->cleariPortDevice();
                delete pLive;
                break;
            }
        }
        my_lConfigDevices.removeOne(pConfigured);
        pConfigured->cleariPortDevice();
        delete pConfigured;
        loadDataToUI();
        // Must follow loadDataToUI, which lowers the flag as if the records had just been read
        // from a file.
        my_bModified = true;
    } else {
        warn(QStringLiteral("Can Not Delete"),
             QStringLiteral("The device to be deleted either doesn't exist or is not connected."));
    }

    ui->iPortDelete->setText(QStringLiteral("Delete Device"));
    ui->iPortAdd->setEnabled(true);
    ui->iPortDelete->setEnabled(true);
}

// -------------------------------------------------------------------- table

void iPortSetupWidget::writeKeypadRow(int nRow, const iPortDevice *pDevice)
{
    QTableWidget *pTable = ui->tableWidget;
    pTable->setIconSize(QSize(18, 18));
    auto *pAdd = new QTableWidgetItem(QIcon(QStringLiteral(":/images/Images/add.png")), kAddText);
    pAdd->setSizeHint(QSize(18, 18));
    pAdd->setFlags(pAdd->flags() & ~Qt::ItemIsEditable);
    // The text in this cell marks the row as a keypad row. The table takes ownership of the item
    // and frees it with the row.
    pTable->setItem(nRow, 0, pAdd);
    pTable->setItem(nRow, 1, new QTableWidgetItem(pDevice->modelIP));
}

QComboBox *iPortSetupWidget::makeCombo(const QStringList &lItems)
{
    // Made without a parent: the table takes it as a cell widget.
    auto *pCombo = new QComboBox();
    pCombo->setEditable(false);
    pCombo->addItems(lItems);
    pCombo->installEventFilter(my_pEventEater);
    return pCombo;
}

// Called after the combo's first index has been set, so filling a row does not look like a choice
// by the user.
void iPortSetupWidget::connectCombo(QComboBox *pCombo)
{
    connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &iPortSetupWidget::updateComboboxSlot);
}

// Shows one stored control in a row that already exists. It may also refresh the stored player
// data on the way, when the bound player is found in the player map.
void iPortSetupWidget::writeControlRow(int nRow, iPortDevice *pDevice, iPortButton *pButton,
                                       const QString &sLogPrefix)
{
    QTableWidget *pTable = ui->tableWidget;
    pTable->setIconSize(QSize(18, 18));
    auto *pTrash = new QTableWidgetItem(QIcon(QStringLiteral(":/images/Images/trash.png")), kDeleteText);
    pTrash->setSizeHint(QSize(18, 18));
    pTrash->setFlags(pTrash->flags() & ~Qt::ItemIsEditable);
    pTable->setItem(nRow, 0, pTrash);

    QComboBox *pKey = makeCombo(pDevice->keyLabels);
    const int nKey = pDevice->keyLabels.indexOf(pButton->label);
    // A label the keypad does not list shows the first key instead. The stored label is not
    // changed by this; it follows the combo at the next saveDataFromUI.
    pKey->setCurrentIndex(nKey >= 0 ? nKey : 0);
    connectCombo(pKey);
    pTable->setCellWidget(nRow, 1, pKey);

    QComboBox *pPlayer = makeCombo(my_lPlayerNames);
    // Its own player by its key, else one of its name.
    if (MUSCDevice *pBound = boundPlayer(pButton, pButton->PlayerName))
        bindPlayer(pButton, pBound);
    // Looked up after the rebinding above, so a player that was renamed is found by its new name.
    // An unbound control has an empty name, which matches the blank entry at index 0.
    const int nPlayer = my_lPlayerNames.indexOf(pButton->PlayerName);
    if (nPlayer >= 0) {
        pPlayer->setCurrentIndex(nPlayer);
        pPlayer->setStyleSheet(kListedStyle);
    } else {
        qDebug().noquote() << sLogPrefix + QStringLiteral(": configed button ") + pButton->label
                        + QStringLiteral(" player ") + pButton->PlayerName
                        + QStringLiteral(" does not exist anymore");
        // Not found yet, or away for now: the binding stays, shown greyed.
        QuiloHubSelector::showAbsentPlayer(pPlayer, storedPlayerOf(pButton));
    }
    connectCombo(pPlayer);
    pTable->setCellWidget(nRow, 2, pPlayer);

    QComboBox *pAction = makeCombo(my_lActionNames);
    // An action that is not in the list gives -1, which leaves the combo with nothing selected.
    pAction->setCurrentIndex(my_lActionNames.indexOf(pButton->action));
    connectCombo(pAction);
    pTable->setCellWidget(nRow, 3, pAction);
}

void iPortSetupWidget::writeControlRows(int nKeypadRow, iPortDevice *pDevice,
                                        const QString &sLogPrefix)
{
    // Each inserted row pushes the keypad's separator row, and all rows reserved for later
    // keypads, down by one.
    for (int i = 0; i < pDevice->buttons.size(); ++i) {
        ui->tableWidget->insertRow(nKeypadRow + 1 + i);
        writeControlRow(nKeypadRow + 1 + i, pDevice, pDevice->buttons.at(i), sLogPrefix);
    }
}

// Rebuilds the whole table from my_lConfigDevices and sets each controlCount to the number of rows
// really written, which sectionOfRow depends on.
void iPortSetupWidget::loadDataToUI()
{
    my_bUpdating = true;
    QTableWidget *pTable = ui->tableWidget;
    pTable->clearContents();
    if (my_lConfigDevices.isEmpty()) {
        pTable->setRowCount(0);
        my_bUpdating = false;
        return;
    }
    pTable->setRowCount(0);
    // Reserves a keypad row and a separator row for each keypad; control rows are inserted later.
    // With two keypads of 3 and 1 controls the table starts with 4 rows and ends with 8: keypads
    // at rows 0 and 5, separators at rows 4 and 7.
    pTable->setRowCount(2 * my_lConfigDevices.size());
    int nRow = 0;
    for (iPortDevice *pDevice : qAsConst(my_lConfigDevices)) {
        writeKeypadRow(nRow, pDevice);
        if (pDevice->buttons.isEmpty())
            qDebug().noquote() << QStringLiteral("loadDataToUI: buttons empty");
        else
            writeControlRows(nRow, pDevice, QStringLiteral("iPort loadDataToUI"));
        pDevice->controlCount = pDevice->buttons.size();
        nRow += 2 + pDevice->controlCount;
    }
    // The table now shows exactly the records, so nothing counts as changed. A caller that did
    // change something raises the flag again afterwards.
    my_bModified = false;
    my_bUpdating = false;
}

// Takes a probed keypad into the configuration. A new identity is added at the bottom and leaves
// existing rows alone. A known identity needs the user's consent, then loses its controls and gets
// the fresh data, while the record itself stays at its place in the list.
void iPortSetupWidget::addiPortToUI(iPortDevice *pDevice)
{
    qDebug().noquote() << QStringLiteral("addiPortToUI: device ") + pDevice->macaddr
                    + QStringLiteral("is added");
    const QString sIdentity = pDevice->identity();
    iPortDevice *pExisting = nullptr;
    for (iPortDevice *pConfigured : qAsConst(my_lConfigDevices)) {
        if (pConfigured->identity() == sIdentity) {
            pExisting = pConfigured;
            break;
        }
    }
    QTableWidget *pTable = ui->tableWidget;

    if (pExisting) {
        qDebug().noquote() << QStringLiteral("addiPortToUI: device already exists");
        QMessageBox aBox(QMessageBox::Question, QStringLiteral("Add Device"),
                         QStringLiteral("Device already exist. Adding it will clear the existing "
                                        "configuration.\nDo you want to replace it?"),
                         QMessageBox::Yes | QMessageBox::No, my_pParent);
        aBox.setTextFormat(Qt::PlainText);
        // Enter must not drop the keypad's bindings.
        aBox.setDefaultButton(QMessageBox::No);
        if (aBox.exec() != QMessageBox::Yes)
            return;
        // The question ran the event loop: the configuration may have changed.
        if (!my_lConfigDevices.contains(pExisting))
            return;
        my_bModified = true;
        my_bUpdating = true;
        pTable->clearContents();
        pTable->setRowCount(0);
        pTable->setRowCount(2 * my_lConfigDevices.size());
        int nRow = 0;
        // The replaced keypad stays at a controlCount of 0 and takes just two rows. The others get
        // their controls written again from their records, so their bindings survive the rebuild.
        for (iPortDevice *pConfigured : qAsConst(my_lConfigDevices)) {
            pConfigured->controlCount = 0;
            if (pConfigured == pExisting) {
                qDeleteAll(pConfigured->buttons);
                pConfigured->buttons.clear();
                pConfigured->keyLabels = pDevice->keyLabels;
                qDeleteAll(pConfigured->rawButtons);
                // A deep copy, because the live record keeps its own buttons and both records free
                // theirs separately.
                pConfigured->rawButtons = copyListButtons(pDevice->rawButtons);
                pConfigured->deviceid = pDevice->deviceid;
                pConfigured->macaddr = pDevice->macaddr;
                pConfigured->model = pDevice->model;
                pConfigured->modelIP = pDevice->modelIP;
                pConfigured->IP = pDevice->IP;
                pConfigured->port = pDevice->port;
                writeKeypadRow(nRow, pConfigured);
            } else {
                writeKeypadRow(nRow, pConfigured);
                writeControlRows(nRow, pConfigured, QStringLiteral("iPort addiPortToUI"));
                pConfigured->controlCount = pConfigured->buttons.size();
            }
            nRow += 2 + pConfigured->controlCount;
        }
        my_bUpdating = false;
        return;
    }

    qDebug().noquote() << QStringLiteral("addiPortToUI: device doesn't exist ")
                    + QString::number(my_lConfigDevices.size());
    my_bModified = true;
    my_bUpdating = true;
    auto *pConfigured = new iPortDevice();
    pConfigured->keyLabels = pDevice->keyLabels;
    pConfigured->rawButtons = copyListButtons(pDevice->rawButtons);
    pConfigured->controlCount = 0;
    pConfigured->deviceid = pDevice->deviceid;
    pConfigured->macaddr = pDevice->macaddr;
    pConfigured->model = pDevice->model;
    pConfigured->modelIP = pDevice->modelIP;
    pConfigured->IP = pDevice->IP;
    pConfigured->port = pDevice->port;
    // Finds the first row below the existing sections. With keypads of 3 and 1 controls this is 5
    // + 3 = 8, so the table grows to 10 rows: the new keypad at row 8 and its separator at row 9.
    int nRows = 0;
    for (const iPortDevice *pOther : qAsConst(my_lConfigDevices))
        nRows += 2 + pOther->controlCount;
    pTable->setRowCount(nRows + 2);
    writeKeypadRow(nRows, pConfigured);
    my_lConfigDevices.append(pConfigured);
    my_bUpdating = false;
}

// Copies the buttons themselves and not just the pointers. The caller owns the result and has to
// store it in a record or delete it.
QList<iPortButton *> iPortSetupWidget::copyListButtons(QList<iPortButton *> lButtons)
{
    QList<iPortButton *> lCopy;
    for (const iPortButton *pButton : qAsConst(lButtons)) {
        auto *pNew = new iPortButton(nullptr);
        pNew->label = pButton->label;
        pNew->state = pButton->state;
        pNew->PlayerName = pButton->PlayerName;
        pNew->PlayerIP = pButton->PlayerIP;
        pNew->PlayerMAC = pButton->PlayerMAC;
        pNew->PlayerPort = pButton->PlayerPort;
        pNew->action = pButton->action;
        lCopy.append(pNew);
    }
    return lCopy;
}

void iPortSetupWidget::deleteiPortFromUI(iPortDevice *pDevice)
{
    Q_UNUSED(pDevice)
}

// Returns the first player of that name in the map's order, or null if there is none or no map has
// been set yet. Names need not be unique, so boundPlayer tries the stored key first.
MUSCDevice *iPortSetupWidget::playerNamed(const QString &sName) const
{
    if (!my_pPlayerMap)
        return nullptr;
    for (MUSCDevice *pPlayer : qAsConst(*my_pPlayerMap)) {
        if (pPlayer->getName() == sName)
            return pPlayer;
    }
    return nullptr;
}

// Repackages a control's player fields for the selector, which can derive the player map's key
// from them and show a player that is away.
QuiloHubSelector::StoredPlayer iPortSetupWidget::storedPlayerOf(const iPortButton *pButton)
{
    QuiloHubSelector::StoredPlayer aStored;
    aStored.sName = pButton->PlayerName;
    aStored.sIP = pButton->PlayerIP;
    aStored.sMAC = pButton->PlayerMAC;
    aStored.sPort = pButton->PlayerPort;
    return aStored;
}

// Finds the player meant by a name shown for a control. Null means a blank name or no such player
// at present; callers then leave the binding as it is.
MUSCDevice *iPortSetupWidget::boundPlayer(const iPortButton *pButton, const QString &sName) const
{
    if (sName.isEmpty())
        return nullptr;
    // Two players may share a name: the one the control had stays.
    if (pButton && my_pPlayerMap) {
        MUSCDevice *pOwn = my_pPlayerMap->value(storedPlayerOf(pButton).deviceKey(), nullptr);
        // The first test covers two players called "Kitchen": the one with the stored key wins
        // over the first in the map. The second covers a rename: a control stored as "Kitchen"
        // whose player is now "Den" still finds it. Another name picked in the combo passes
        // neither test and is looked up by name.
        if (pOwn && (pOwn->getName() == sName || sName == pButton->PlayerName))
            return pOwn;
    }
    return playerNamed(sName);
}

void iPortSetupWidget::bindPlayer(iPortButton *pButton, MUSCDevice *pPlayer) const
{
    pButton->PlayerIP = pPlayer->my_sIPAddress;
    // Works on a copy, so the player's own text stays as it is. A stored "00_1A_2B" would be
    // written to the control as "00:1A:2B".
    pButton->PlayerMAC = QString(pPlayer->my_sMAC).replace(QLatin1Char('_'), QLatin1Char(':'));
    pButton->PlayerPort = pPlayer->my_sPort;
    pButton->PlayerName = pPlayer->getName();
}

// Takes over the data of a player that is away unchanged, so the binding can be matched again by
// its key when the player returns.
void iPortSetupWidget::bindStored(iPortButton *pButton, const QuiloHubSelector::StoredPlayer &aPlayer)
{
    pButton->PlayerName = aPlayer.sName;
    pButton->PlayerIP = aPlayer.sIP;
    pButton->PlayerMAC = aPlayer.sMAC;
    pButton->PlayerPort = aPlayer.sPort;
}

// An entry for an absent player is asked about first, because its data can't be looked up in the
// player map. If neither branch finds a player, pButton keeps what it had: nothing for a new
// button, the earlier binding for an existing one.
void iPortSetupWidget::bindFromCombo(iPortButton *pButton, const iPortButton *pOld, const QComboBox *pPlayer) const
{
    QuiloHubSelector::StoredPlayer aAbsent;
    if (QuiloHubSelector::absentPlayerShown(pPlayer, &aAbsent))
        bindStored(pButton, aAbsent);
    else if (MUSCDevice *pBound = boundPlayer(pOld, pPlayer->currentText()))
        bindPlayer(pButton, pBound);
}

// Updates the stored bindings in place after the selector has changed the combos, without building
// new records. Keypad rows give control -1 and separator rows an index past the last button, so
// value() returns null and they are skipped.
void iPortSetupWidget::followPlayerCombos()
{
    for (int nRow = 0; nRow < ui->tableWidget->rowCount(); ++nRow) {
        int nControl = -1;
        iPortDevice *pDevice = sectionOfRow(nRow, &nControl);
        iPortButton *pButton = pDevice ? pDevice->buttons.value(nControl) : nullptr;
        const QComboBox *pPlayer = comboAt(nRow, 2);
        if (pButton && pPlayer)
            bindFromCombo(pButton, pButton, pPlayer);
    }
}

// Maps a table row to its keypad by adding up section heights. With keypads of 3 and 1 controls,
// the sections cover rows 0 to 4 and 5 to 7. Row 6 gives the second keypad and control 6 - 5 - 1 =
// 0, row 5 gives -1 for the keypad row, and row 7 gives 1, the separator. A row beyond the
// sections returns null and leaves pControl untouched.
iPortDevice *iPortSetupWidget::sectionOfRow(int nRow, int *pControl) const
{
    int nFirst = 0;
    for (iPortDevice *pConfigured : qAsConst(my_lConfigDevices)) {
        if (nFirst <= nRow && nRow < nFirst + pConfigured->controlCount + 2) {
            if (pControl)
                *pControl = nRow - nFirst - 1;
            return pConfigured;
        }
        nFirst += 2 + pConfigured->controlCount;
    }
    return nullptr;
}

iPortDevice *iPortSetupWidget::keypadAtRow(int nRow) const
{
    // Starts at 0 and not at -1, so that a row outside all sections is not taken for a keypad row.
    int nControl = 0;
    iPortDevice *pDevice = sectionOfRow(nRow, &nControl);
    return nControl < 0 ? pDevice : nullptr;
}

// A click on a keypad's add cell appends a control below its last one. The new control continues
// from that one: next key, same player, first action. The row and the record are extended
// together, which keeps controlCount true.
void iPortSetupWidget::itemClickedSlot(QTableWidgetItem *item)
{
    // An item that is no longer in the table has no row; -1 then makes the slot return without
    // doing anything.
    const int nRow = item->tableWidget() ? item->row() : -1;
    const int nColumn = item->tableWidget() ? item->column() : -1;
    qDebug().noquote() << QStringLiteral("itemClickedSlot: ") + item->text() + QStringLiteral(", row ")
                    + QString::number(nRow) + QStringLiteral(", column ") + QString::number(nColumn);
    if (item->text() != kAddText || nRow < 0)
        return;
    my_bUpdating = true;
    QTableWidget *pTable = ui->tableWidget;
    iPortDevice *pDevice = keypadAtRow(nRow);
    if (!pDevice || pDevice->keyLabels.isEmpty()) {
        my_bUpdating = false;
        return;
    }

    const int n = pDevice->controlCount;
    auto *pButton = new iPortButton(nullptr);
    // Directly after the last control and before the separator. For a keypad at row 5 with 1
    // control, that is row 7, and the separator moves to row 8.
    const int nNewRow = nRow + n + 1;
    pTable->insertRow(nNewRow);
    pTable->setIconSize(QSize(18, 18));
    auto *pTrash = new QTableWidgetItem(QIcon(QStringLiteral(":/images/Images/trash.png")), kDeleteText);
    pTrash->setSizeHint(QSize(18, 18));
    pTrash->setFlags(pTrash->flags() & ~Qt::ItemIsEditable);
    pTable->setItem(nNewRow, 0, pTrash);

    const QComboBox *pLastKey = n > 0 ? comboAt(nRow + n, 1) : nullptr;
    const QComboBox *pLastPlayer = n > 0 ? comboAt(nRow + n, 2) : nullptr;

    // Goes on to the key after the last control's and wraps around: with 6 keys, index 5 leads to
    // 6 and so back to 0.
    int nKey = 0;
    if (pLastKey) {
        nKey = pLastKey->currentIndex() + 1;
        if (nKey >= pDevice->keyLabels.size())
            nKey = 0;
    }
    QComboBox *pKey = makeCombo(pDevice->keyLabels);
    pKey->setCurrentIndex(nKey);
    // One index is used for both lists, so rawButtons must keep the order of keyLabels. value()
    // returns null if there is no such raw button, and the label and state then stay unset.
    if (const iPortButton *pRaw = pDevice->rawButtons.value(nKey)) {
        pButton->label = pRaw->label;
        pButton->state = pRaw->state;
    }
    connectCombo(pKey);
    pTable->setCellWidget(nNewRow, 1, pKey);

    // Index 0 is the blank entry, so a keypad's first control starts with the first real player.
    // While the list holds just the blank entry, the name looked up below is empty and no player
    // is bound.
    int nPlayer = 1;
    if (pLastPlayer && !pLastPlayer->currentText().isEmpty())
        nPlayer = pLastPlayer->currentIndex();
    QComboBox *pPlayer = makeCombo(my_lPlayerNames);
    QuiloHubSelector::StoredPlayer aAbsent;
    if (QuiloHubSelector::absentPlayerShown(pLastPlayer, &aAbsent)) {
        // The last control's player, away for now.
        QuiloHubSelector::showAbsentPlayer(pPlayer, aAbsent);
        bindStored(pButton, aAbsent);
    } else {
        pPlayer->setCurrentIndex(nPlayer);
        // For a keypad without controls this asks for index -1, which value() answers with null;
        // boundPlayer then goes by the name alone.
        const iPortButton *pLast = pDevice->buttons.value(n - 1);
        if (MUSCDevice *pBound = boundPlayer(pLast, my_lPlayerNames.value(nPlayer)))
            bindPlayer(pButton, pBound);
    }
    connectCombo(pPlayer);
    pTable->setCellWidget(nNewRow, 2, pPlayer);

    QComboBox *pAction = makeCombo(my_lActionNames);
    pAction->setCurrentIndex(0);
    pButton->action = my_lActionNames.value(0);
    connectCombo(pAction);
    pTable->setCellWidget(nNewRow, 3, pAction);

    pDevice->buttons.append(pButton);
    pDevice->controlCount += 1;
    my_bModified = true;
    my_bUpdating = false;
}

// Removes a control by a double click on its delete cell. The section is looked up while
// controlCount and the rows still agree; after that the button, the count and the row go together.
void iPortSetupWidget::itemDoubleClickedSlot(QTableWidgetItem *item)
{
    const int nRow = item->tableWidget() ? item->row() : -1;
    const int nColumn = item->tableWidget() ? item->column() : -1;
    qDebug().noquote() << QStringLiteral("itemDoubleClickedSlot: ") + item->text() + QStringLiteral(", row ")
                    + QString::number(nRow) + QStringLiteral(", column ") + QString::number(nColumn);
    if (item->text() != kDeleteText || nRow < 0)
        return;
    my_bUpdating = true;
    int nControl = -1;
    iPortDevice *pDevice = sectionOfRow(nRow, &nControl);
    if (pDevice && nControl >= 0) {
        // Guards takeAt, which needs a valid index. Deleting the button here is right because the
        // keypad's list owned it.
        if (nControl < pDevice->buttons.size())
            delete pDevice->buttons.takeAt(nControl);
        pDevice->controlCount -= 1;
        my_bModified = true;
    }
    my_bUpdating = false;
    ui->tableWidget->removeRow(nRow);
}

// Null for a cell without a widget or with another kind of widget, such as those of keypad and
// separator rows, so callers have to test the result.
QComboBox *iPortSetupWidget::comboAt(int nRow, int nColumn) const
{
    return qobject_cast<QComboBox *>(ui->tableWidget->cellWidget(nRow, nColumn));
}

// Serves the combos of all columns. sender() tells which one changed, for its style; the data is
// then read again from the whole table, so the index is not needed.
void iPortSetupWidget::updateComboboxSlot(int index)
{
    Q_UNUSED(index)
    if (auto *pCombo = qobject_cast<QComboBox *>(sender()))
        pCombo->setStyleSheet(kListedStyle);
    if (!my_bUpdating)
        saveDataFromUI();
}

// Builds a new set of records from the table and swaps it for the old one. The old records must
// stay alive during the walk: they supply the keypad data, the raw buttons and the players that
// controls keep. Pointers to configured records held from before this call are invalid afterwards.
void iPortSetupWidget::saveDataFromUI()
{
    QTableWidget *pTable = ui->tableWidget;
    QList<iPortDevice *> lNew;
    // Owned here until the separator row files them with their keypad.
    std::unique_ptr<iPortDevice> pCurrent;
    const iPortDevice *pSource = nullptr;
    QList<iPortButton *> lControls;
    int nCount = 0;
    // Closes the section being gathered: the keypad gets its controls and count, and lNew becomes
    // the owner. Doing this twice is harmless, since pCurrent is empty after the release.
    const auto fileCurrent = [&]() {
        if (pCurrent) {
            if (!lControls.isEmpty())
                pCurrent->buttons = lControls;
            else
                qDeleteAll(lControls);
            lControls.clear();
            pCurrent->controlCount = nCount;
            lNew.append(pCurrent.release());
        }
        // Frees controls that were gathered without a keypad to own them; after a normal filing
        // the list is already empty.
        qDeleteAll(lControls);
        lControls.clear();
    };

    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        const QTableWidgetItem *pItem = pTable->item(nRow, 0);
        // A separator row has no item in column 0, and that is how the end of a section is
        // recognised.
        if (!pItem) {
            qDebug().noquote() << QStringLiteral("saveDataFromUI: no item in row ") + QString::number(nRow);
            fileCurrent();
            continue;
        }
        const QString sText = pItem->text();
        if (sText == kAddText) {
            const QTableWidgetItem *pModelIP = pTable->item(nRow, 1);
            const QString sModelIP = pModelIP ? pModelIP->text() : QString();
            qDebug().noquote() << QStringLiteral("saveDataFromUI: modelIP ") + sModelIP
                            + QStringLiteral(", current row") + QString::number(nRow);
            // Looked up in the old records, whose controlCount values still describe the table
            // being read. The fields that the table does not show are copied from there.
            if (const iPortDevice *pConfigured = keypadAtRow(nRow)) {
                // A keypad row without a separator before it still keeps
                // what was gathered so far.
                fileCurrent();
                pCurrent.reset(new iPortDevice());
                pCurrent->IP = pConfigured->IP;
                pCurrent->port = pConfigured->port;
                pCurrent->model = pConfigured->model;
                pCurrent->deviceid = pConfigured->deviceid;
                pCurrent->macaddr = pConfigured->macaddr;
                pCurrent->keyLabels = pConfigured->keyLabels;
                pCurrent->rawButtons = copyListButtons(pConfigured->rawButtons);
                pCurrent->modelIP = sModelIP;
                nCount = 0;
                pSource = pConfigured;
            }
        } else if (sText == kDeleteText) {
            auto *pButton = new iPortButton(nullptr);
            if (const QComboBox *pKey = comboAt(nRow, 1)) {
                const int nKey = pKey->currentIndex();
                const QString sKey = pKey->currentText();
                const int nRaw = pSource ? pSource->rawButtons.size() : 0;
                qDebug().noquote() << QStringLiteral("saveDataFromUI: raw button size ") + QString::number(nRaw)
                                + QStringLiteral(", button count ") + QString::number(nRaw);
                const iPortButton *pRaw = pSource ? pSource->rawButtons.value(nKey) : nullptr;
                // The state is taken over just when position and label both agree, so a control
                // does not get the state of another key.
                if (pRaw && pRaw->label == sKey) {
                    pButton->label = sKey;
                    if (!pRaw->state.isEmpty())
                        pButton->state = pRaw->state;
                }
            }
            // The control this row showed so far, whose player it may keep.
            const iPortButton *pOld = pSource ? pSource->buttons.value(nCount) : nullptr;
            // nCount still names this row's position among the keypad's controls, which is why it
            // is raised after this step. It relies on rows and old buttons being in the same
            // order.
            if (const QComboBox *pPlayer = comboAt(nRow, 2))
                bindFromCombo(pButton, pOld, pPlayer);
            if (const QComboBox *pAction = comboAt(nRow, 3))
                pButton->action = pAction->currentText();
            lControls.append(pButton);
            ++nCount;
        } else {
            qDebug().noquote() << QStringLiteral("saveDataFromUI: no item in row ") + QString::number(nRow)
                            + QStringLiteral(", item") + sText;
        }
    }
    // Files the last keypad if no separator row followed it; otherwise this changes nothing.
    fileCurrent();

    const auto counts = [&lNew, this]() -> QString {
        return QString::number(lNew.size()) + QStringLiteral(", cfg")
                + QString::number(my_lConfigDevices.size());
    };
    qDebug().noquote() << QStringLiteral("saveDataFromUI: device size before clear") + counts();
    // First possible here, as pSource and pOld pointed into these records during the loop.
    clearConfiguredDevices();
    qDebug().noquote() << QStringLiteral("saveDataFromUI: device size before copy") + counts();
    my_lConfigDevices.append(lNew);
    qDebug().noquote() << QStringLiteral("saveDataFromUI: device size after copy") + counts();
    my_bModified = true;
    my_bUpdating = false;
}

void iPortSetupWidget::clearConfigSlot()
{
    // With no keypads there is nothing to lose, so the path is cleared without a question.
    if (my_lConfigDevices.isEmpty()) {
        ui->configurationFilePath->clear();
        return;
    }
    if (!ask(QStringLiteral("Clear Configuration"),
             QStringLiteral("Configuration will be completely deleted.\nAre you sure to continue?"), QMessageBox::No))
        return;
    my_bUpdating = true;
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    clearConfiguredDevices();
    my_bUpdating = false;
    ui->configurationFilePath->clear();
}

// Frees the configured records and empties the list, without touching the table or the live
// records. Callers bring the table in line themselves or already have.
void iPortSetupWidget::clearConfiguredDevices()
{
    for (iPortDevice *pDevice : qAsConst(my_lConfigDevices)) {
        pDevice->cleariPortDevice();
        delete pDevice;
    }
    my_lConfigDevices.clear();
}

// Anything but a click on Yes counts as no. Like warn, it runs the event loop while the box is
// open.
bool iPortSetupWidget::ask(const QString &sTitle, const QString &sText, QMessageBox::StandardButton eDefault)
{
    QMessageBox aBox(QMessageBox::Question, sTitle, sText, QMessageBox::Yes | QMessageBox::No, my_pParent);
    aBox.setTextFormat(Qt::PlainText);
    // NoButton leaves the choice of the default button to Qt.
    if (eDefault != QMessageBox::NoButton)
        aBox.setDefaultButton(eDefault);
    return aBox.exec() == QMessageBox::Yes;
}

// --------------------------------------------------------------------- file

void iPortSetupWidget::saveAsXMLSlot()
{
    saveConfiguration();
}

// Returns true after a completed write and false for a cancelled dialog or an error.
// loadConfigSlot needs that difference to avoid dropping unsaved work.
bool iPortSetupWidget::saveConfiguration()
{
    const QString sFileName = XmlFileDialog::saveFileName(this, QStringLiteral("Save As"),
                                                          ui->configurationFilePath->text());
    if (sFileName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: fileName is not specified");
        return false;
    }
    return writeConfiguration(sFileName);
}

// Shared by Save As and by the selector's rewriteFile hook, which passes the current path. The
// document is built completely in memory first, so a writer error is known before the file is
// touched.
bool iPortSetupWidget::writeConfiguration(const QString &sFileName)
{
    const QString sWriteError = QStringLiteral("Cannot close the XML file after write!");
    QString sWriterError;
    const QByteArray aDocument = iPortConfigFile::write(my_lConfigDevices, my_aActionMap, &sWriterError);
    // A document the writer broke would load nowhere, the hub included.
    if (!sWriterError.isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: ") + sWriterError;
        warn(QStringLiteral("File Close Error"), sWriteError);
        return false;
    }
    DocumentFile aFile;
    aFile.setErrorTexts(QStringLiteral("Cannot open the XML file to write to"), sWriteError);
    aFile.setChosenName(sFileName);
    // The old file stays whole until the new one is complete; a save that
    // failed leaves the page modified and the path as it was.
    const QString sError = aFile.save(aDocument);
    if (!sError.isEmpty()) {
        warn(aFile.failure() == DocumentFile::OpenFailure ? QStringLiteral("File Open Error")
                                                          : QStringLiteral("File Close Error"),
             sError);
        return false;
    }
    // The path and the flag change after a successful save and not before, so they describe what
    // is really on disk.
    ui->configurationFilePath->setText(sFileName);
    my_bModified = false;
    return true;
}

void iPortSetupWidget::loadConfigSlot()
{
    // The tests run from left to right and stop early. Answering No to the question goes on to
    // load and gives up the changes; answering Yes and then cancelling the file dialog stops the
    // load.
    if (my_bModified && !my_lConfigDevices.isEmpty()
        && ask(QStringLiteral("Load Configuration"),
               QStringLiteral("Current configuration has been changed.\nDo you want to save it before load a XML?"))
        && !saveConfiguration()) {
        // The installer asked to keep these bindings: they are not dropped unsaved.
        qDebug().noquote() << QStringLiteral("iPortSetupWidget::loadConfigSlot: configuration not saved, nothing loaded");
        return;
    }
    if (readConfigFromXML())
        loadDataToUI();
    else
        qDebug().noquote() << QStringLiteral("iPortSetupWidget::loadConfigSlot: not able to load xml file ");
}

// Replaces the configured records but leaves the table alone; loadConfigSlot follows with
// loadDataToUI. False means that the current configuration was kept.
bool iPortSetupWidget::readConfigFromXML()
{
    const QString sFileName = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"),
                                                           ui->configurationFilePath->text(),
                                                           QStringLiteral("XML files (*.xml)"));
    if (sFileName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("readConfigFromXML: file name is not specified");
        return false;
    }
    QFile aFile(sFileName);
    if (!aFile.open(QIODevice::ReadWrite | QIODevice::Text)) {
        warn(QStringLiteral("File Open Error"), QStringLiteral("Cannot open the XML file to read!"));
        return false;
    }
    // The records are gathered in a separate list, so that a damaged or foreign file cannot
    // disturb the present ones.
    QList<iPortDevice *> lRead;
    const iPortConfigFile::ReadResult eResult = iPortConfigFile::read(&aFile, my_aActionMap, &lRead);
    aFile.close();
    // Kept apart from the read result: a file that was read properly is still taken over when
    // closing it reports an error, and the warning comes in addition.
    const bool bCloseError = aFile.error() != QFileDevice::NoError;
    if (eResult != iPortConfigFile::Read) {
        if (eResult == iPortConfigFile::NotIPort)
            warn(QStringLiteral("Load Configuration"),
                 QStringLiteral("The XML file is not for iPort. Please select the right XML file."));
        else
            warn(QStringLiteral("Load Configuration"),
                 QStringLiteral("The XML file is damaged and could not be read. The current configuration "
                                "is kept."));
        if (bCloseError)
            warn(QStringLiteral("File Close Error"), QStringLiteral("Cannot close the XML file after read!"));
        return false;
    }
    // The old records go once the new ones are known to be complete. The list then takes ownership
    // of what was read.
    clearConfiguredDevices();
    my_lConfigDevices = lRead;
    if (bCloseError)
        warn(QStringLiteral("File Close Error"), QStringLiteral("Cannot close the XML file after read!"));
    ui->configurationFilePath->setText(sFileName);
    return true;
}

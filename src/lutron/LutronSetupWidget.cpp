/*
 * Shows the devices of a Lutron controller in a table and lets the user bind their keys to a
 * player and an action. my_pLutronDevices holds what the controller or a pasted report described,
 * my_pConfigDevices what goes to the file and the hub. Add Device logs in over a socket and then
 * fetches the database by HTTP, Add System parses pasted JSON, and both end in showSystemRead().
 * loadDataToUI() builds the rows from both models, and saveDataFromUI() rebuilds the configuration
 * from the rows, finding live devices by my_nTableRow, so row numbers must stay exact.
 * my_bUpdating holds back saves while rows are being built, and my_bModified marks bindings not
 * yet in a file.
 */
#include "lutron/LutronSetupWidget.h"

#include "app/EventEater.h"
#include "app/TableCellDelegate.h"
#include "app/XmlFileDialog.h"
#include "devices/AbstractQuiloDevice.h"
#include "devices/MUSCDevice.h"
#include "iport/QuiloHubSelector.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "setup/DocumentFile.h"

#include "ui_LutronSetupWidget.h"

#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMessageBox>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QScrollBar>
#include <QSettings>
#include <QTableWidgetItem>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// The style is a signal to the user: grey marks a control whose stored player is not in the
// current player list. updateComboboxSlot() paints the combo box normal again as soon as its index
// changes.
const QString kNormalComboStyle = QStringLiteral("QComboBox { background-color: light grey; }");
const QString kGreyComboStyle = QStringLiteral("QComboBox { background-color: grey; }");

// Kept as a plain char array because it passes through tr() where it is shown. The connection,
// login and database time-outs and the wrong-controller case share it.
const char kConnectionErrorText[] = "Could not connect to host. Please verify the IP address of your Lutron Controller is correct.";

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// For the log only. A value the enum knows gives its name, such as "ConnectedState"; valueToKey()
// returns null for one it does not know, and the bare number is logged instead.
QString socketStateName(QAbstractSocket::SocketState state)
{
    const char *pName = QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state);
    return pName ? QString::fromLatin1(pName) : QString::number(int(state));
}

// Works as socketStateName() does, with the same fallback to the number for a value without a
// name.
QString socketErrorName(QAbstractSocket::SocketError error)
{
    const char *pName = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return pName ? QString::fromLatin1(pName) : QString::number(int(error));
}

} // namespace

// Builds the page with both models empty and the table without rows. The order counts in places:
// the models must exist before their maps are cached, and the timers, the event eater and the
// hooks before the hub selector gets wired to the slots.
LutronSetupWidget::LutronSetupWidget(QWidget *parent)
    : QDialog(parent)
{
    ui = new Ui::LutronSetupWidget;
    ui->setupUi(this);
    // Kept apart from QObject's own parent: it is the parent of the message boxes and the start of
    // the search for the player map.
    my_pParent = parent;

    my_pLutronDevices = new LutronDevices();
    my_pConfigDevices = new LutronDevices();
    // Shortcuts to the maps inside the models. They hold only while a model empties its map in
    // place; code that might have changed a map takes the pointer again.
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;

    ui->configurationFilePath->setText(QString());
    my_bModified = false;
    // Starts true, so a combo box that changes before the first table is built cannot trigger
    // saveDataFromUI(). loadDataToUI() sets it to false at its end.
    my_bUpdating = true;
    my_nMasterPlayerState = QuiloHubSelector::MasterPlayerDefault;
    my_pMasterPlayer = nullptr;
    my_pProgressDialog = nullptr;
    // Null means that no database request is under way. Each path that finishes or drops a request
    // must set it back to null, since the slots and the destructor test it.
    my_pDbReply = nullptr;

    my_pNetworkAccessManager = new QNetworkAccessManager(this);
    ui->lutronIP->setPlaceholderText(tr("e.g. ") + QStringLiteral("192.168.1.20"));

    my_pSocket = new QTcpSocket(this);
    connect(my_pSocket, &QTcpSocket::readyRead, this, &LutronSetupWidget::readDataSocketSlot);
    connect(my_pSocket, &QTcpSocket::errorOccurred, this, &LutronSetupWidget::processErrorSocketSlot);
    connect(my_pSocket, &QTcpSocket::connected, this, &LutronSetupWidget::connectedSocketSlot);
    connect(my_pSocket, &QTcpSocket::disconnected, this, &LutronSetupWidget::disconnectedSocketSlot);

    // Each stage of Add Device has its own timer: this one covers the TCP connection,
    // my_pAttemptTimer the time up to the login prompt, my_pDatabaseTimer the HTTP transfer. Each
    // is single-shot, so a stage reports its time-out at most once per start.
    my_pWatchdogTimer = new QTimer(this);
    my_pWatchdogTimer->setInterval(kWatchdogMs);
    my_pWatchdogTimer->setSingleShot(true);
    connect(my_pWatchdogTimer, &QTimer::timeout, this, &LutronSetupWidget::checkConnectionSocketSlot);

    connect(ui->lutronConnect, &QPushButton::clicked, this, &LutronSetupWidget::connectLutronSlot);
    connect(ui->lutronUsername, &QLineEdit::textChanged, this, &LutronSetupWidget::updateLutronUsrSlot);
    connect(ui->lutronPassword, &QLineEdit::textChanged, this, &LutronSetupWidget::updateLutronPwdSlot);
    connect(ui->clearConfiguration, &QPushButton::clicked, this, &LutronSetupWidget::clearConfigSlot);
    // Clear, Load and Save As stay disabled until a system was read, because loading compares the
    // file with the live system and the table has no rows before that.
    ui->clearConfiguration->setEnabled(false);
    connect(ui->casetaAddSystemButton, &QPushButton::clicked, this, &LutronSetupWidget::connectLutronJsonSlot);
    connect(ui->loadConfiguration, &QPushButton::clicked, this, &LutronSetupWidget::loadConfigSlot);
    ui->loadConfiguration->setEnabled(false);
    connect(ui->saveAsConfiguration, &QPushButton::clicked, this, &LutronSetupWidget::saveAsXMLSlot);
    ui->saveAsConfiguration->setEnabled(false);
    connect(ui->uploadXMLToMaster, &QPushButton::clicked, this, &LutronSetupWidget::uploadXMLToMasterSlot);

    QTableWidget *pTable = ui->tableWidget;
    pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pTable->clearContents();
    my_pEventEater = new EventEater(this);
    // The same event filter goes on each combo box of the table, see newTableCombo().
    ui->MasterPlayer->installEventFilter(my_pEventEater);
    // A double click on a marker is a command here, handled by itemDoubleClickedSlot(), so it must
    // not open a cell editor as well.
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    my_lHeaderLabels = QStringList {QString(), tr("KEY"), tr("PLAYER"), tr("ACTION")};
    pTable->setColumnCount(4);
    // Has to come after the call that sets Stretch for the whole header, since that call would
    // overwrite the mode of a single column. Columns 2 and 3 keep Stretch and share the width that
    // is left.
    pTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    pTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    pTable->setColumnWidth(0, 25);
    pTable->setColumnWidth(1, 230);
    pTable->setColumnWidth(2, 230);
    pTable->setColumnWidth(3, 140);
    pTable->setHorizontalHeaderLabels(my_lHeaderLabels);
    pTable->verticalHeader()->setVisible(false);
    pTable->setShowGrid(false);
    TableCellDelegate::install(pTable, 0);
    pTable->setIconSize(QSize(18, 18));
    connect(pTable, &QTableWidget::itemClicked, this, &LutronSetupWidget::itemClickedSlot);
    connect(pTable, &QTableWidget::itemDoubleClicked, this, &LutronSetupWidget::itemDoubleClickedSlot);

    // A controller that accepts the connection and then stays silent would
    // otherwise keep the page at "Adding..." for good.
    my_pAttemptTimer = new QTimer(this);
    my_pAttemptTimer->setInterval(kAttemptDeadlineMs);
    my_pAttemptTimer->setSingleShot(true);
    connect(my_pAttemptTimer, &QTimer::timeout, this, &LutronSetupWidget::attemptDeadlineReached);
    // The transfer time-out of a request only sees silence: a controller
    // that trickles a byte now and then would keep the page waiting.
    my_pDatabaseTimer = new QTimer(this);
    my_pDatabaseTimer->setSingleShot(true);
    connect(my_pDatabaseTimer, &QTimer::timeout, this, &LutronSetupWidget::databaseDeadlineReached);

    // The hub rule shared with the iPort page, on the live model's player lists.
    QuiloHubSelector::PageHooks aHooks;
    // The hooks are lambdas that look at the page when they are called, so the selector sees the
    // current file path, flags and models, not those at construction time.
    aHooks.pPage = this;
    aHooks.pBoxParent = my_pParent;
    aHooks.pMasterCombo = ui->MasterPlayer;
    aHooks.pTable = ui->tableWidget;
    aHooks.storage = [this]() {
        // Hands out addresses of the live model's lists and of the page's own members, so what the
        // selector changes there is changed for the table as well, with no copying back.
        QuiloHubSelector::Storage aStorage;
        aStorage.ppPlayerMap = &my_pLutronDevices->my_pPlayerMap;
        aStorage.pPlayerNames = &my_pLutronDevices->my_lPlayerNames;
        aStorage.pMasterCandidates = &my_pLutronDevices->my_lMasterCandidates;
        aStorage.ppMasterPlayer = &my_pMasterPlayer;
        aStorage.pMasterPlayerState = &my_nMasterPlayerState;
        aStorage.ppProgressDialog = &my_pProgressDialog;
        return aStorage;
    };
    aHooks.readPlayerMap = [this]() { return QuiloHubSelector::playerMapThroughChain(my_pParent); };
    // Configured means that at least one device is filed in the configuration model. A system that
    // was read but has no bindings yet does not count.
    aHooks.isConfigured = [this]() { return !my_pConfigDevices->my_pDeviceMap->isEmpty(); };
    aHooks.isModified = [this]() { return my_bModified; };
    aHooks.filePath = [this]() { return ui->configurationFilePath->text(); };
    aHooks.save = [this]() { saveAsXMLSlot(); };
    // The table is what the installer sees: a merging Load leaves the model
    // (and its file) behind it, with keypads and player addresses the table
    // no longer shows.
    aHooks.document = [this]() {
        const QByteArray aBefore = my_pConfigDevices->writeConfigToXML();
        const bool bModified = my_bModified;
        saveDataFromUI();
        const QByteArray aShown = my_pConfigDevices->writeConfigToXML();
        // saveDataFromUI() sets the flag in any case, so it is worked out again here: it stays set
        // if it was set before, or becomes set if the rebuilt document differs by a byte. Asking
        // for the document of an unchanged table thus leaves the configuration saved.
        my_bModified = bModified || aShown != aBefore;
        return aShown;
    };
    aHooks.rewriteFile = [this]() { return writeConfiguration(ui->configurationFilePath->text()); };
    QuiloHubSelector::Texts aTexts = QuiloHubSelector::lutronTexts();
    // A player may answer the upload with the document, password and all.
    // As typed and as the document writes it; the live and the saved
    // password may differ until the next save.
    aTexts.maskReplyBody = [this](const QString &sBody) {
        QString sMasked = sBody;
        for (const QString &sPassword : {my_pConfigDevices->my_sPassword, my_pLutronDevices->my_sPassword}) {
            // An empty search text matches at each position, so replacing it would scatter masks
            // through the whole body.
            if (sPassword.isEmpty())
                continue;
            // The escaped form goes first. With the password "&", masking the raw form first would
            // turn "&amp;" into the mask followed by "amp;", and the escaped form would no longer
            // be found.
            sMasked.replace(sPassword.toHtmlEscaped(), QStringLiteral("********"));
            sMasked.replace(sPassword, QStringLiteral("********"));
        }
        return sMasked;
    };
    my_pHubSelector = new QuiloHubSelector(aTexts, aHooks, this);
    my_pHubSelector->wireSlots(this, &LutronSetupWidget::updateMasterPlayerSlot, &LutronSetupWidget::updateComboboxSlot,
                               &LutronSetupWidget::finishedPlayerConnectSlot,
                               &LutronSetupWidget::playerConnectErrorSlot, &LutronSetupWidget::processLutronReplySlot,
                               static_cast<void (LutronSetupWidget::*)(QNetworkReply::NetworkError)>(nullptr));
}

// Tears down in two steps: first cut the signals that could still call into the page, then delete.
// The objects deleted here are children of the page too; deleting a child takes it off its parent,
// so QObject does not delete it a second time.
LutronSetupWidget::~LutronSetupWidget()
{
    // Closing the socket below must not run the page's slots on a page half gone.
    my_pSocket->disconnect(this);
    // The reply is a child of the network manager and goes with it further down; its error and
    // finished signals must not reach the page then.
    if (my_pDbReply)
        my_pDbReply->disconnect(this);
    delete ui;
    ui = nullptr;
    delete my_pNetworkAccessManager;
    delete my_pLutronDevices;
    delete my_pConfigDevices;
    delete my_pEventEater;
    delete my_pSocket;
    delete my_pWatchdogTimer;
    delete my_pAttemptTimer;
    delete my_pDatabaseTimer;
}

void LutronSetupWidget::reject()
{
    // Escape would hide the page inside the window's stack and leave a hole.
}

// Password for a system added by report, where the user types none. A value stored in the settings
// under this key wins; the built-in one counts only while the key is absent.
QString LutronSetupWidget::defaultCasetaPassword()
{
    return QSettings().value(QStringLiteral("defaultCasetaPassword"), QStringLiteral("quokkaframe")).toString();
}

// Blocks in an event loop of its own, so timers, socket signals and replies can run while the box
// is open. Callers therefore put the buttons, timers and pointers in order first and warn last.
void LutronSetupWidget::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(my_pParent, title, text, QMessageBox::Ok);
}

// Switches the buttons that work on a configuration. endAttempt() leaves them alone, so a path
// that wants them back calls this as well.
void LutronSetupWidget::setConfigButtonsEnabled(bool enabled)
{
    ui->clearConfiguration->setEnabled(enabled);
    ui->loadConfiguration->setEnabled(enabled);
    ui->saveAsConfiguration->setEnabled(enabled);
}

// Ends the visible part of an Add Device attempt and gives the button back. Touches neither the
// socket nor a database request; the caller stops those, or uses abandonAttempt().
void LutronSetupWidget::endAttempt()
{
    my_pAttemptTimer->stop();
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
}

// Drops an Add Device at whatever stage it is: connecting, logging in or waiting for the database.
// Does nothing harmful when none is running, so it can be called without a test.
void LutronSetupWidget::abandonAttempt()
{
    my_pWatchdogTimer->stop();
    my_pDatabaseTimer->stop();
    // The state is tested too, because a socket can be on its way to a connection or out of one.
    if (my_pSocket->isOpen() || my_pSocket->state() != QAbstractSocket::UnconnectedState)
        my_pSocket->abort();
    if (my_pDbReply) {
        // Must come before abort(), which emits finished() and would run
        // finishedLutronConnectSlot() on the answer being dropped.
        my_pDbReply->disconnect(this);
        my_pDbReply->abort();
        my_pDbReply->deleteLater();
        my_pDbReply = nullptr;
    }
    endAttempt();
}

// Must run before the parse, because the parsers merge into whatever the live model holds. The key
// joins the way of reading and the address: "database X" followed by "report X" counts as another
// system even at the same address, while the same key again merges a fresh read into the earlier
// one. The first read finds an empty key and drops nothing.
void LutronSetupWidget::startSystemRead(const QString &key)
{
    // Devices of two systems must never mix: the file and the hub would get
    // one system's address with another's devices.
    if (key != my_sLiveSystemKey && !my_sLiveSystemKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("startSystemRead: another Lutron system, the earlier one is dropped");
        // The devices leave the map but stay alive until loadDataToUI() has rebuilt the rows and
        // calls releaseReplacedDevices().
        my_pLutronDevices->clearSystem();
    }
    my_sLiveSystemKey = key;
}

// ---------------------------------------------------------------- hub player

void LutronSetupWidget::playerAddedSlot(MUSCDevice *aDevice)
{
    // The rules for the hub player live in QuiloHubSelector. The slots of this section only pass
    // the event on, so that signals can be connected to the page.
    my_pHubSelector->playerAdded(aDevice);
}

void LutronSetupWidget::playerRemovedSlot(MUSCDevice *aDevice)
{
    my_pHubSelector->playerRemoved(aDevice);
}

void LutronSetupWidget::updateMasterPlayerSlot(int index)
{
    my_pHubSelector->masterPicked(index);
}

void LutronSetupWidget::uploadXMLToMasterSlot()
{
    my_pHubSelector->upload();
}

void LutronSetupWidget::processLutronReplySlot()
{
    // sender() is valid only while the slot runs from a signal. Called in another way it gives
    // null, and the selector receives a null reply.
    my_pHubSelector->uploadReplyFinished(qobject_cast<QNetworkReply *>(sender()));
}

void LutronSetupWidget::finishedPlayerConnectSlot()
{
    my_pHubSelector->readBackFinished(qobject_cast<QNetworkReply *>(sender()));
}

void LutronSetupWidget::playerConnectErrorSlot(QNetworkReply::NetworkError error)
{
    my_pHubSelector->readBackError(error);
}

void LutronSetupWidget::readXMLFromPlayer(MUSCDevice *aDevice)
{
    my_pHubSelector->readXMLFromPlayer(aDevice);
}

// ---------------------------------------------------------------- Add Device

void LutronSetupWidget::connectLutronSlot()
{
    // Taken once at the click and kept for the whole attempt. Edits in the fields while the login
    // or the database read is running do not change what is sent, nor what
    // finishedLutronConnectSlot() adopts at the end.
    my_sLutronIP = ui->lutronIP->text().trimmed();
    my_sLutronUsername = ui->lutronUsername->text().trimmed();
    my_sLutronPassword = ui->lutronPassword->text().trimmed();
    qDebug().noquote() << QStringLiteral("connectLutronSlot: usr ") + my_sLutronUsername;

    // A control character would let a typed or loaded credential write a
    // second line to the controller.
    if (my_sLutronIP.isEmpty() || !LutronTelnetDialogue::isSendable(my_sLutronUsername)
        || !LutronTelnetDialogue::isSendable(my_sLutronPassword)) {
        warn(tr("Refresh Lutron"),
             tr("Please enter the IP, Username, and Password of Lutron Main Repeater\nand click Refresh to get Lutron device information."));
        return;
    }

    // Asked before anything starts, since the read may turn out to be of another system, which
    // empties the configuration. Answering No, or leaving the file dialog, does not stop the
    // attempt.
    if (my_bModified && !my_pConfigDeviceMap->isEmpty())
        askToSaveConfiguration();

    ui->lutronConnect->setText(tr("Adding..."));
    // With the button disabled no second attempt can start from it and share the socket, the
    // dialogue and the timers with this one.
    ui->lutronConnect->setEnabled(false);
    setConfigButtonsEnabled(false);

    if (my_pSocket->isOpen())
        my_pSocket->close();

    qDebug().noquote() << QStringLiteral("connectLutronSlot: connecting to Lutron ") + my_sLutronIP;
    // Reset together with the dialogue and before connecting: readDataSocketSlot() closes the
    // socket once the flag is set, so a value left from the last login would end this one after
    // its first chunk.
    my_bConnected = false;
    my_aDialogue.reset();
    // Port 23 is telnet. It serves only to check the login; the device data comes over HTTP
    // afterwards.
    my_pSocket->connectToHost(my_sLutronIP, 23, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);

    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
    // Both start now but watch different things. The watchdog asks whether the connection stands
    // at all, the attempt timer whether the login got as far as the prompt.
    my_pWatchdogTimer->start();
    my_pAttemptTimer->start();
}

// Yes opens the Save As dialog. The caller gets no answer back and goes on in either case.
void LutronSetupWidget::askToSaveConfiguration()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
            my_pParent, tr("Save Configuration"), tr("Configuration has been changed.\nDo you want to save it?"),
            QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        saveAsXMLSlot();
}

// Feeds the received bytes chunk by chunk to my_aDialogue and carries out the step it returns:
// ignore, send a credential, give up, or start the database request at the prompt. The steps that
// give up return at once, since the socket is aborted by then.
void LutronSetupWidget::readDataSocketSlot()
{
    while (my_pSocket->bytesAvailable() > 0) {
        const QByteArray aChunk = my_pSocket->read(kSocketChunkBytes);
        // Asked before next(), so it tells how the dialogue stood when this chunk arrived. next()
        // may move it on, and the log line would then judge the chunk by the wrong state.
        const bool bHidden = my_aDialogue.hidesReceived();
        const LutronTelnetDialogue::Step eStep = my_aDialogue.next(aChunk);
        // An echoing controller would send the password back.
        qDebug().noquote() << QStringLiteral("readDataSocketSlot: ")
                        + LutronTelnetDialogue::logText(aChunk, eStep, my_sLutronPassword, bHidden)
                        + QStringLiteral(" bConnected state ") + boolText(my_bConnected);

        switch (eStep) {
        case LutronTelnetDialogue::Drop:
        case LutronTelnetDialogue::Blank:
        case LutronTelnetDialogue::Echo:
            break;
        case LutronTelnetDialogue::BadLogin:
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: bad login");
            // Aborted before the box: its event loop must not read on.
            my_pSocket->abort();
            endAttempt();
            warn(tr("Bad Login"), tr("Could not login to host. Please verify the Lutron Controller username/password."));
            return;
        case LutronTelnetDialogue::SendUsername:
        case LutronTelnetDialogue::SendPassword: {
            const QByteArray aLine = LutronTelnetDialogue::reply(eStep, my_sLutronUsername, my_sLutronPassword);
            my_pSocket->write(aLine);
            // The dialogue is told exactly which bytes went out, the line as built by reply(), and
            // not just the bare credential.
            my_aDialogue.sent(aLine);
            break;
        }
        case LutronTelnetDialogue::Prompt: {
            // The prompt proves the login, so the attempt deadline ends here and the database
            // deadline takes over further down. The flag also makes the code after the loop close
            // the socket.
            my_bConnected = true;
            my_pAttemptTimer->stop();
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: connected, state ")
                            + socketStateName(my_pSocket->state());
            // Built with setters, not by joining strings, so the typed address can only become the
            // host and cannot add a path or a query.
            QUrl url;
            url.setScheme(QStringLiteral("http"));
            url.setHost(my_sLutronIP);
            url.setPath(QStringLiteral("/DbXmlInfo.xml"));
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: network request url ") + url.toString();
            // The bearer layer may think the machine is offline (no default
            // route, a private network); the controller is still reachable.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            if (my_pNetworkAccessManager->networkAccessible() != QNetworkAccessManager::Accessible) {
                qDebug().noquote() << QStringLiteral("readDataSocketSlot http network not accessible");
                my_pNetworkAccessManager->setNetworkAccessible(QNetworkAccessManager::Accessible);
            }
            QT_WARNING_POP
            if (my_pDbReply) {
                // Disconnected first, as abort() emits finished(). A request left from an earlier
                // attempt then cannot be taken for the new one.
                my_pDbReply->disconnect(this);
                my_pDbReply->abort();
                my_pDbReply->deleteLater();
            }
            my_pDbReply = my_pNetworkAccessManager->get(QNetworkRequest(url));
            // Caps the size of the answer. A reply cut off for its size ends as an error, which
            // lutronConnectErrorSlot() recognises by isTooLarge().
            AbstractQuiloDevice::limitReplySize(my_pDbReply, kMaxDatabaseBytes);
            connect(my_pDbReply, &QNetworkReply::errorOccurred, this, &LutronSetupWidget::lutronConnectErrorSlot);
            connect(my_pDbReply, &QNetworkReply::finished, this, &LutronSetupWidget::finishedLutronConnectSlot);
            // A deadline for the whole transfer, however slowly the data comes in.
            // finishedLutronConnectSlot() and abandonAttempt() stop it.
            my_pDatabaseTimer->start(my_nDatabaseDeadlineMs);
            break;
        }
        case LutronTelnetDialogue::WrongController:
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: wrong Controller");
            my_pSocket->abort();
            endAttempt();
            warn(tr("Connection Error"), tr(kConnectionErrorText));
            return;
        }
    }
    // Reached when no more bytes are waiting. The HTTP request runs on its own connection, so
    // closing this one does not disturb it.
    if (my_bConnected && my_pSocket->isOpen()) {
        qDebug().noquote() << QStringLiteral("readDataSocketSlot: connected, close socket");
        my_pSocket->close();
    }
}

// Runs once, when the watchdog expires. A socket that is connected by then is left to
// my_pAttemptTimer, which waits for the prompt; in any other state the attempt is ended here.
void LutronSetupWidget::checkConnectionSocketSlot()
{
    qDebug().noquote() << QStringLiteral("checkConnectionSocketSlot: 3 seconds timeout, socket connection state ")
                    + socketStateName(my_pSocket->state());
    if (my_pSocket->state() == QAbstractSocket::ConnectedState)
        return;
    qDebug().noquote() << QStringLiteral(
            "checkConnectionSocketSlot: socket not connected within 3 seconds timeout, abort socket and pop up error message");
    if (my_pSocket->isOpen())
        my_pSocket->abort();
    endAttempt();
    warn(tr("Connection Error"), tr(kConnectionErrorText));
}

// Covers a controller that accepts the connection but never gets to the prompt. After the prompt
// there is nothing to do, because the database timer watches the rest.
void LutronSetupWidget::attemptDeadlineReached()
{
    if (my_bConnected)
        return;
    qDebug().noquote() << QStringLiteral("connectLutronSlot: no prompt within 10 seconds, abort socket");
    my_pWatchdogTimer->stop();
    my_pSocket->abort();
    endAttempt();
    warn(tr("Connection Error"), tr(kConnectionErrorText));
}

// Ends a database transfer that takes too long. Nothing was parsed at this point, so the table and
// both models keep what they had.
void LutronSetupWidget::databaseDeadlineReached()
{
    if (!my_pDbReply)
        return;
    // Divided by 1000.0 and not by 1000, so that 1500 ms is logged as 1.5 seconds.
    qDebug().noquote() << QStringLiteral("databaseDeadlineReached: no database within %1 seconds, abort request")
                                  .arg(my_nDatabaseDeadlineMs / 1000.0);
    AbstractQuiloDevice::releaseReply(my_pDbReply, this);
    // Cleared before the message box opens, since its event loop could deliver events that test
    // this pointer.
    my_pDbReply = nullptr;
    // As any other failed database request: the models stay as they were.
    endAttempt();
    setConfigButtonsEnabled(true);
    warn(tr("Connection Error"), tr(kConnectionErrorText));
}

// Handles what the socket itself reports, such as a refused connection or an unknown host, and
// shows Qt's own text for it.
void LutronSetupWidget::processErrorSocketSlot(QAbstractSocket::SocketError error)
{
    qDebug().noquote() << QStringLiteral("processErrorSocketSlot: error ") + socketErrorName(error)
                    + QStringLiteral(", state ") + boolText(my_bConnected);
    // Copied before the abort, because closing a QIODevice resets its error string and the box
    // would be empty.
    const QString sText = my_pSocket->errorString();
    if (my_pSocket->isOpen())
        my_pSocket->abort();
    endAttempt();
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
    warn(tr("Connection Error"), sText);
}

void LutronSetupWidget::connectedSocketSlot()
{
    qDebug().noquote() << QStringLiteral("connectedSocketSlot: lutron ") + my_sLutronIP + QStringLiteral(" is connected");
}

// Stopping the watchdog matters after a quick login. The socket is closed at the prompt, perhaps
// within the watchdog's time, and checkConnectionSocketSlot() would then find it unconnected and
// report a failure.
void LutronSetupWidget::disconnectedSocketSlot()
{
    qDebug().noquote() << QStringLiteral("disconnectedSocketSlot: lutron ") + my_sLutronIP
                    + QStringLiteral(" is disconnected");
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
}

// Takes the database answer into the live model and shows it. Also runs for a failed request,
// after lutronConnectErrorSlot(), and then only cleans up; the messages below concern an answer
// that arrived but could not be read fully or holds no device.
void LutronSetupWidget::finishedLutronConnectSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    // A late signal of a request that was replaced or dropped is ignored. Without this test it
    // would clear the pointer of the current one.
    if (!pReply || pReply != my_pDbReply)
        return;
    LutronDevices::ReadResult result;
    bool bRead = false;
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("finishedLutronConnectSlot: http /DbXmlInfo.xml query error");
    } else {
        const QString sBody = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        startSystemRead(QStringLiteral("database ") + my_sLutronIP);
        // Parsed before the question of another system is asked, because the GUID that answers it
        // comes out of the database.
        result = my_pLutronDevices->parseLutronXML(sBody);
        // A database of which nothing was read names no system to switch to.
        if (result.nDevices > 0 && configIsOfAnotherSystem(my_pLutronDevices->my_sGUID, my_sLutronIP))
            startNewConfiguration();
        showSystemRead(my_sLutronIP, my_sLutronUsername, my_sLutronPassword);
        bRead = true;
    }
    // The cleanup comes before the warnings: their event loop could otherwise see the deadline
    // fire for a request that is already done.
    my_pDatabaseTimer->stop();
    pReply->deleteLater();
    my_pDbReply = nullptr;
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
    setConfigButtonsEnabled(true);

    if (!bRead)
        return;
    // A read that broke off can still have filed devices. With none filed it is reported as
    // unreadable, with some filed as partial, and the devices read so far stay in the table.
    if (!result.bComplete && result.nDevices == 0) {
        // Nothing was read, so no "devices read before the error" are shown.
        warn(tr("Lutron Database"),
             tr("The device database of the Lutron Controller could not be read (%1).").arg(result.sError));
    } else if (!result.bComplete) {
        warn(tr("Lutron Database"),
             tr("The device database of the Lutron Controller could only be read in part (%1). "
                "The devices read before the error are shown.")
                     .arg(result.sError));
    } else if (result.nDevices == 0) {
        warn(tr("Lutron Database"), tr("The device database of the Lutron Controller holds no device."));
    }
}

// Only gives back the button and tells the user. The reply, its timer and the configuration
// buttons are left to finishedLutronConnectSlot(), since finished() follows the error signal.
void LutronSetupWidget::lutronConnectErrorSlot(QNetworkReply::NetworkError error)
{
    qDebug().noquote() << QStringLiteral("lutronConnectErrorSlot ") + AbstractQuiloDevice::networkErrorName(error);
    auto *pReply = qobject_cast<QNetworkReply *>(sender());
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
    if (AbstractQuiloDevice::isTooLarge(pReply)) {
        // The abort that cut it says only "Operation canceled".
        warn(tr("Lutron Database"),
             tr("The device database of the Lutron Controller is larger than %1 MiB and was not read.")
                     .arg(kMaxDatabaseBytes / (1024 * 1024)));
        return;
    }
    warn(tr("Connection Error"), pReply ? pReply->errorString() : QString());
}

// ---------------------------------------------------------------- Add System

LutronSetupWidget::ReportCheck LutronSetupWidget::checkReport(const QString &sAddress, const QString &sReport,
                                                              QString *pJsonError)
{
    if (sAddress.size() < 7 || sAddress.count(QLatin1Char('.')) != 3)
        return ReportBadAddress;
    if (sReport.isEmpty())
        return ReportEmpty;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(sReport.toUtf8(), &parseError);
    // fromJson() returns a null document when the text does not parse. An empty object or array is
    // not null and goes on to the device test.
    if (document.isNull()) {
        if (pJsonError)
            *pJsonError = parseError.errorString();
        return ReportBadJson;
    }
    // A report without a device (another answer of the bridge, a wrapped
    // report) must not look like a system read, nor drop the one shown.
    if (!LutronDevices::reportHasDevices(document))
        return ReportWithoutDevices;
    return ReportAccepted;
}

// Adds a system from a pasted report, without contacting the controller. Everything that can
// refuse the input comes first, so a bad report changes neither model nor an attempt under way.
void LutronSetupWidget::connectLutronJsonSlot()
{
    const QString sAddress = ui->casetaIPAddress->text();
    const QString sReport = ui->casetaPlainTextBox->toPlainText();
    QString sJsonError;
    switch (checkReport(sAddress, sReport, &sJsonError)) {
    case ReportAccepted:
        break;
    case ReportBadAddress:
        qDebug().noquote() << QStringLiteral("3invalid IP address");
        warn(tr("Invalid IP Address"),
             tr("Invalid IP.  Please ensure the IP address of your Lutron Controller is a valid IPv4 IP (eg. 192.168.0.1)"));
        return;
    case ReportEmpty:
        qDebug().noquote() << QStringLiteral("3no integration report");
        warn(tr("No Integration Report"),
             tr("No integration report found.  You must paste the Integration report into the text box before adding the system.                                          The integration report can be emailed from the Lutron App."));
        return;
    case ReportBadJson:
        qDebug().noquote() << QStringLiteral("3invalid JSON");
        warn(tr("Invalid JSON"),
             tr("JSON parse error: ") + sJsonError
                     + tr(".  Please ensure to only paste the JSON from the Integration Report obtained from the Lutron App."));
        return;
    case ReportWithoutDevices:
        qDebug().noquote() << QStringLiteral("3no device in the integration report");
        warn(tr("No Devices"),
             tr("The integration report holds no device with buttons.  Please ensure to paste the whole Integration Report obtained from the Lutron App."));
        return;
    }

    // The bindings of another system are about to go: the question Add
    // Device asks before it reads.
    if (my_bModified && !my_pConfigDeviceMap->isEmpty() && configIsOfAnotherSystem(QString(), sAddress))
        askToSaveConfiguration();

    // An Add Device still under way would replace this system with its late
    // answer, and the bindings made on it meanwhile with it.
    abandonAttempt();
    // Comes after abandonAttempt(), so no database answer can reach the live model between this
    // and the parse.
    startSystemRead(QStringLiteral("report ") + sAddress);
    // The result is not looked at: checkReport() already made sure that the text parses and holds
    // at least one device with a button.
    my_pLutronDevices->parseLutronJSON(sReport);
    // Has to happen before showSystemRead(), as adoptCredentials() leaves a configuration of
    // another system untouched. Once emptied, the configuration takes the new address and login.
    if (configIsOfAnotherSystem(QString(), sAddress))
        startNewConfiguration();
    showSystemRead(sAddress, QStringLiteral("lutron"), defaultCasetaPassword());
    setConfigButtonsEnabled(true);
}

// Typed credentials stay in their fields until a read proves them: a
// refused password must never reach the file or the hub, nor typing alone
// mark the configuration of a system shown modified.
void LutronSetupWidget::updateLutronUsrSlot(QString usr)
{
    qDebug().noquote() << QStringLiteral("updateLutronUsrSlot: lutron usr changed ") + usr.trimmed();
}

// Logs that the password changed, never its text. Nothing is stored; connectLutronSlot() reads the
// field at the click.
void LutronSetupWidget::updateLutronPwdSlot(QString pwd)
{
    Q_UNUSED(pwd)
    qDebug().noquote() << QStringLiteral("updateLutronPwdSlot: lutron password changed");
}

// Writes the login of the system just read into the live model and, if the configuration belongs
// to that system, into the configuration too. Returns true when this changed a configuration that
// has devices, which then needs saving.
bool LutronSetupWidget::adoptCredentials(const QString &sAddress, const QString &sUsername, const QString &sPassword)
{
    // The login trims what it sends; the file and the hub must get the same.
    const QString sUser = sUsername.trimmed();
    const QString sPass = sPassword.trimmed();
    LutronDevices *pLive = my_pLutronDevices;
    pLive->my_sIP = sAddress;
    pLive->my_sUsername = sUser;
    pLive->my_sPassword = sPass;
    // Those of another system stay with its bindings.
    LutronDevices *pConfig = my_pConfigDevices;
    if (configIsOfAnotherSystem(pLive->my_sGUID, sAddress))
        return false;
    // Worked out before the assignments below, after which both sides would be equal. An empty
    // configuration has nothing to save and never counts as changed.
    const bool bChanged = !pConfig->my_pDeviceMap->isEmpty()
            && (pConfig->my_sIP != sAddress || pConfig->my_sUsername != sUser || pConfig->my_sPassword != sPass);
    pConfig->my_sGUID = pLive->my_sGUID;
    pConfig->my_sIP = sAddress;
    pConfig->my_sUsername = sUser;
    pConfig->my_sPassword = sPass;
    return bChanged;
}

// Decides whether a read may keep the current bindings. With no device filed and no file path
// there is nothing to lose, hence false. If either side has a GUID the two must match, so a
// configuration made from a database differs from a pasted report, which passes an empty GUID,
// even at the same address. The addresses decide only when neither side has a GUID.
bool LutronSetupWidget::configIsOfAnotherSystem(const QString &sGUID, const QString &sAddress) const
{
    const LutronDevices *pConfig = my_pConfigDevices;
    if (pConfig->my_pDeviceMap->isEmpty() && ui->configurationFilePath->text().isEmpty())
        return false;
    // A database names its system; a pasted report only has its address.
    if (!pConfig->my_sGUID.isEmpty() || !sGUID.isEmpty())
        return pConfig->my_sGUID != sGUID;
    return pConfig->my_sIP != sAddress;
}

// Common last step of both ways to add a system. The credentials go first: loadDataToUI() copies
// the configuration's login over the live one where they differ, and the old login would replace
// the new.
void LutronSetupWidget::showSystemRead(const QString &sAddress, const QString &sUsername, const QString &sPassword)
{
    // The table build marks the configuration saved; bindings of this
    // system that were not saved before the read are still not saved.
    const bool bUnsaved = my_bModified;
    const bool bChanged = adoptCredentials(sAddress, sUsername, sPassword);
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;
    loadDataToUI();
    if (bUnsaved || bChanged)
        my_bModified = true;
}

// Called when the system just read is not the one the bindings belong to. The empty configuration
// counts as saved, so nobody is asked to save it.
void LutronSetupWidget::startNewConfiguration()
{
    qDebug().noquote() << QStringLiteral("startNewConfiguration: another Lutron system, the configuration starts empty");
    emptyConfiguration();
    my_bModified = false;
}

// ---------------------------------------------------------------- table

QTableWidgetItem *LutronSetupWidget::newMarkerItem(const QString &sIcon, const QString &sText)
{
    // The text is more than a label: the click slots act on "add" and "delete", and rowMarker()
    // returns it to saveDataFromUI() to tell the rows apart.
    auto *pItem = new QTableWidgetItem(QIcon(sIcon), sText);
    pItem->setSizeHint(QSize(18, 18));
    pItem->setFlags(pItem->flags() & ~Qt::ItemIsEditable);
    return pItem;
}

// Creates a chooser for one cell of a control row. Adding items to an empty combo box selects the
// first, so a chooser filled from a list that is not empty starts at index 0.
QComboBox *LutronSetupWidget::newTableCombo(const QStringList &lItems)
{
    // No parent: the table takes the combo box when it becomes a cell widget.
    auto *pCombo = new QComboBox();
    pCombo->setEditable(false);
    pCombo->installEventFilter(my_pEventEater);
    // Connected first: the filling itself gives the combo box its style.
    connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LutronSetupWidget::updateComboboxSlot);
    pCombo->addItems(lItems);
    return pCombo;
}

// Null when the cell holds no combo box, as in device rows and separator rows. Callers that walk
// rows of unknown kind must test it.
QComboBox *LutronSetupWidget::tableCombo(int nRow, int nColumn) const
{
    return qobject_cast<QComboBox *>(ui->tableWidget->cellWidget(nRow, nColumn));
}

// Gives "add" for a device row, "delete" for a control row and an empty text for the separator
// row, which has no item in column 0.
QString LutronSetupWidget::rowMarker(int nRow) const
{
    QTableWidgetItem *pItem = ui->tableWidget->item(nRow, 0);
    return pItem ? pItem->text() : QString();
}

// Pushes the rows from nRow on down by one. It changes neither my_nControlCount nor my_nTableRow,
// so the caller has to bring both up to date. The KEY chooser takes the live device's labels in
// their order, so its index can serve as a button index.
void LutronSetupWidget::insertControlRow(int nRow, LutronDevice *pLiveDevice)
{
    QTableWidget *pTable = ui->tableWidget;
    pTable->insertRow(nRow);
    pTable->setItem(nRow, 0, newMarkerItem(QStringLiteral(":/images/Images/trash.png"), QStringLiteral("delete")));
    pTable->setCellWidget(nRow, 1, newTableCombo(pLiveDevice->my_lKeyLabels));
    pTable->setCellWidget(nRow, 2, newTableCombo(my_pLutronDevices->my_lPlayerNames));
    pTable->setCellWidget(nRow, 3, newTableCombo(my_pLutronDevices->my_lActionNames));
}

// Rebuilds the table from the live devices and puts the stored bindings under them. Each device
// takes one "add" row, its control rows and one empty separator row. Whatever in the configuration
// no longer fits the live system sets bResave, and the configuration is then rebuilt from the
// finished table.
void LutronSetupWidget::loadDataToUI()
{
    // Each combo box filled below raises updateComboboxSlot(). Without the flag that would save
    // from a half-built table and drop the bindings not shown yet.
    my_bUpdating = true;
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;

    // Showing a text raises the credential slots, which write both models.
    if (my_pConfigDevices->my_sUsername != my_pLutronDevices->my_sUsername) {
        my_pLutronDevices->my_sUsername = my_pConfigDevices->my_sUsername;
        ui->lutronUsername->setText(my_pConfigDevices->my_sUsername);
    }
    if (my_pConfigDevices->my_sPassword != my_pLutronDevices->my_sPassword) {
        my_pLutronDevices->my_sPassword = my_pConfigDevices->my_sPassword;
        ui->lutronPassword->setText(my_pConfigDevices->my_sPassword);
    }

    QTableWidget *pTable = ui->tableWidget;
    pTable->clearContents();
    // Two rows per device, its own and the separator; the control rows are inserted later. Three
    // devices start with 6 rows.
    pTable->setRowCount(2 * my_pLutronDeviceMap->size());

    bool bResave = false;
    int row = 0;
    for (LutronDevice *pDevice : qAsConst(*my_pLutronDeviceMap)) {
        pTable->setItem(row, 0, newMarkerItem(QStringLiteral(":/images/Images/add.png"), QStringLiteral("add")));
        auto *pName = new QTableWidgetItem(pDevice->my_sName);
        pName->setFlags(pName->flags() & ~Qt::ItemIsEditable);
        pTable->setItem(row, 1, pName);
        // Ties the row to the device. saveDataFromUI() and both click slots find the device by
        // this number, not by a pointer in the table.
        pDevice->my_nTableRow = row;
        pDevice->my_nControlCount = 0;

        LutronDevice *pConfig = my_pConfigDeviceMap->value(pDevice->my_sIntegrationID, nullptr);
        // With nothing configured the devices are only shown. The configuration stays empty, and
        // isConfigured false, until the user adds a control.
        if (my_pConfigDeviceMap->isEmpty()) {
            qDebug().noquote() << QStringLiteral("loadDataToUI: config data model is empty, don't save anything");
        } else if (!pConfig) {
            qDebug().noquote() << QStringLiteral("loadDataToUI: row ") + QString::number(row + 1)
                            + QStringLiteral(", new device added but configed data doesn't have it");
            bResave = true;
        } else {
            for (const LutronButton *pButton : qAsConst(pConfig->my_lButtons)) {
                // The next free row under the device: with the device in row 5 and two controls
                // placed, the third goes to row 8.
                const int nRow = row + 1 + pDevice->my_nControlCount;
                insertControlRow(nRow, pDevice);

                // The stored key is found by what the file keeps of it, so a
                // label the reader builds ("Button 2 (Favorite)") or a name
                // holding " (" still finds its button.
                QString sWanted = pButton->my_sName;
                if (!pButton->my_sEngraving.isEmpty())
                    sWanted += QStringLiteral(" (") + pButton->my_sEngraving + QLatin1Char(')');
                QComboBox *pKey = tableCombo(nRow, 1);
                const int nKey = pDevice->indexOfKey(*pButton);
                const int nLabel = pKey->findText(sWanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
                // The index from the live device is used only if the chooser has such an item;
                // otherwise the label is tried.
                if (nKey >= 0 && nKey < pKey->count()) {
                    pKey->setCurrentIndex(nKey);
                } else if (nLabel >= 0) {
                    // Split otherwise between Name and Engraving, same label.
                    pKey->setCurrentIndex(nLabel);
                } else {
                    // The key is gone: the control moves to the first key.
                    sWanted += QStringLiteral(" ( )");
                    bResave = true;
                    // If this label is missing too, the chooser stays on the first item, which
                    // filling it had selected.
                    const int nFound = pKey->findText(sWanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
                    if (nFound >= 0)
                        pKey->setCurrentIndex(nFound);
                }

                QComboBox *pPlayer = tableCombo(nRow, 2);
                if (my_pLutronDevices->my_lPlayerNames.contains(pButton->my_sPlayerName)) {
                    pPlayer->setCurrentIndex(
                            pPlayer->findText(pButton->my_sPlayerName, Qt::MatchExactly | Qt::MatchCaseSensitive));
                    pPlayer->setStyleSheet(kNormalComboStyle);
                } else {
                    // The chooser keeps the item it got when it was filled; the grey style tells
                    // the user that this is not the stored player.
                    qDebug().noquote() << QStringLiteral("Lutron loadDataToUI: configed button ") + sWanted
                                    + QStringLiteral(" player ") + pButton->my_sPlayerName
                                    + QStringLiteral(" does not exist anymore");
                    pPlayer->setStyleSheet(kGreyComboStyle);
                    bResave = true;
                }

                QComboBox *pAction = tableCombo(nRow, 3);
                // An action the table does not know gives -1 from findText(), and the chooser
                // shows no selection.
                pAction->setCurrentIndex(
                        pAction->findText(pButton->my_sActionName, Qt::MatchExactly | Qt::MatchCaseSensitive));
                ++pDevice->my_nControlCount;
            }
            pConfig->my_nControlCount = pDevice->my_nControlCount;
        }
        // Skips the device row, its controls and the separator. A device in row 0 with 3 controls
        // uses rows 1 to 3 and separator 4, so the next device is in row 5.
        row += pDevice->my_nControlCount + 2;
    }

    // Looks the other way round, for configured devices that the live system lacks. They have no
    // row, so the rebuild drops them; one is enough to need it.
    for (auto it = my_pConfigDeviceMap->constBegin(); it != my_pConfigDeviceMap->constEnd(); ++it) {
        if (!my_pLutronDeviceMap->contains(it.key())) {
            qDebug().noquote() << QStringLiteral("loadDataToUI: lutron device does not contain device with ID ") + it.key();
            bResave = true;
            break;
        }
    }

    // Set before the rebuild below, which turns it on again. A table that matched the
    // configuration therefore ends up unmodified, one that had to be adjusted as modified.
    my_bModified = false;
    my_bUpdating = false;
    if (bResave) {
        qDebug().noquote() << QStringLiteral("loadDataToUI: save to data model");
        saveDataFromUI();
    }
    // No row points at a device of an earlier read any more.
    my_pLutronDevices->releaseReplacedDevices();
}

// Rebuilds the configuration from nothing but the table and the live model: identity, lists and
// actions are copied, the devices are made anew. What has no row is gone afterwards, so the table
// must be complete when this runs. Marks the configuration modified even if nothing differs.
void LutronSetupWidget::saveDataFromUI()
{
    // Without live devices no row could be matched, and the rebuild would empty the configuration.
    if (!my_pLutronDeviceMap || my_pLutronDeviceMap->isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveDataFromUI: nothing to save");
        return;
    }
    LutronDevices *pLive = my_pLutronDevices;
    LutronDevices *pConfig = my_pConfigDevices;
    pConfig->my_sGUID = pLive->my_sGUID;
    pConfig->my_sIP = pLive->my_sIP;
    pConfig->my_sUsername = pLive->my_sUsername;
    pConfig->my_sPassword = pLive->my_sPassword;
    // Copies the pointer, not the map: both models look at the same player map from here on.
    pConfig->my_pPlayerMap = pLive->my_pPlayerMap;
    pConfig->my_lPlayerNames = pLive->my_lPlayerNames;
    pConfig->my_lMasterCandidates = pLive->my_lMasterCandidates;
    pConfig->my_lActionNames = pLive->my_lActionNames;
    pConfig->my_aActionMap = pLive->my_aActionMap;
    // In place: the cached map pointers stay good.
    pConfig->clearDevices();
    my_pConfigDeviceMap = pConfig->my_pDeviceMap;

    QTableWidget *pTable = ui->tableWidget;
    LutronDevice *pCurrent = nullptr;
    LutronDevice *pCurrentLive = nullptr;
    QList<LutronButton *> lButtons;
    int nControls = 0;
    // Closes the device being collected and files it in the configuration, which owns it from then
    // on. A device without controls is filed too. For the rows add, delete, delete, empty it runs
    // at the empty row and files one device with two buttons. With nothing collected it has no
    // effect, so the extra call after the loop does no harm.
    auto fileCurrent = [&]() {
        if (pCurrent) {
            if (!lButtons.isEmpty()) {
                pCurrent->my_lButtons = lButtons;
                pCurrent->my_nControlCount = nControls;
            }
            pConfig->insertDevice(pCurrent);
        } else {
            // Controls under a row that names no device of the system.
            qDeleteAll(lButtons);
        }
        pCurrent = nullptr;
        pCurrentLive = nullptr;
        lButtons.clear();
        nControls = 0;
    };

    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        const QString sMarker = rowMarker(nRow);
        if (sMarker == QLatin1String("add")) {
            const QString sName = pTable->item(nRow, 1) ? pTable->item(nRow, 1)->text() : QString();
            LutronDevice *pFound = nullptr;
            for (LutronDevice *pLiveDevice : qAsConst(*my_pLutronDeviceMap)) {
                // The row number finds the device and the name confirms it, so a my_nTableRow that
                // no longer fits the table does not bind controls to the wrong device.
                if (pLiveDevice->my_nTableRow == nRow && pLiveDevice->my_sName == sName) {
                    pFound = pLiveDevice;
                    break;
                }
            }
            if (pFound) {
                // Two device rows without a separator between them.
                if (pCurrent)
                    fileCurrent();
                pCurrentLive = pFound;
                // A new object and not the live one, since each model deletes its own devices.
                pCurrent = new LutronDevice();
                pCurrent->my_sArea = pCurrentLive->my_sArea;
                pCurrent->my_sName = pCurrentLive->my_sName;
                pCurrent->my_sIntegrationID = pCurrentLive->my_sIntegrationID;
                if (!pCurrentLive->my_sOutputType.isEmpty())
                    pCurrent->my_sOutputType = pCurrentLive->my_sOutputType;
                if (!pCurrentLive->my_sDeviceType.isEmpty())
                    pCurrent->my_sDeviceType = pCurrentLive->my_sDeviceType;
                pCurrent->my_nTableRow = nRow;
                nControls = 0;
            }
        } else if (sMarker == QLatin1String("delete")) {
            // Belongs to the list until fileCurrent() hands it to a device or deletes it.
            auto *pButton = new LutronButton();
            // Item i of the KEY chooser is button i of the live device; the
            // whole key goes into the file, so it reads back as the same key.
            QComboBox *pKey = tableCombo(nRow, 1);
            if (pKey && pCurrentLive) {
                if (const LutronButton *pLiveButton = pCurrentLive->buttonAt(pKey->currentIndex()))
                    pButton->copyKeyFrom(*pLiveButton);
            }
            QComboBox *pPlayerCombo = tableCombo(nRow, 2);
            const QString sPlayer = pPlayerCombo ? pPlayerCombo->currentText() : QString();
            if (pLive->my_pPlayerMap) {
                for (MUSCDevice *pPlayer : qAsConst(*pLive->my_pPlayerMap)) {
                    // The first player with the chosen name supplies the address data. If none has
                    // it, the player fields of the button, the name included, stay as a new button
                    // has them.
                    if (pPlayer && pPlayer->getName() == sPlayer) {
                        pButton->my_sPlayerIP = pPlayer->my_sIPAddress;
                        // Works on a copy, because replace() changes the string it is called on
                        // and the player must keep its own form. A1_B2 becomes A1:B2 in the file.
                        pButton->my_sPlayerMAC = QString(pPlayer->my_sMAC).replace(QLatin1Char('_'), QLatin1Char(':'));
                        pButton->my_sPlayerPort = pPlayer->my_sPort;
                        pButton->my_sPlayerName = sPlayer;
                        break;
                    }
                }
            }
            QComboBox *pAction = tableCombo(nRow, 3);
            pButton->my_sActionName = pAction ? pAction->currentText() : QString();
            lButtons.append(pButton);
            ++nControls;
        } else {
            fileCurrent();
        }
    }
    // A table that ends without its separator row.
    fileCurrent();
    // The old devices can go at once: table rows refer to devices of the live model, not to those
    // of the configuration.
    pConfig->releaseReplacedDevices();

    my_bModified = true;
    my_bUpdating = false;
}

// A click on an "add" marker puts a new control under that device, after the ones it has. Choices
// are preset from the control above, the row numbers are corrected, and the configuration is then
// rebuilt.
void LutronSetupWidget::itemClickedSlot(QTableWidgetItem *item)
{
    if (!item)
        return;
    qDebug().noquote() << QStringLiteral("ItemClickedSlot: ") + item->text() + QStringLiteral(", row ")
                    + QString::number(item->row()) + QStringLiteral(", column ") + QString::number(item->column());
    if (item->text() != QLatin1String("add"))
        return;
    const int nClicked = item->row();
    LutronDevice *pDevice = nullptr;
    for (LutronDevice *pLive : qAsConst(*my_pLutronDeviceMap)) {
        // A device without key labels is passed over, as its KEY chooser would have nothing to
        // offer.
        if (pLive->my_nTableRow == nClicked && !pLive->my_lKeyLabels.isEmpty()) {
            pDevice = pLive;
            break;
        }
    }
    if (!pDevice) {
        qDebug().noquote() << QStringLiteral("itemClickedSlot: no device available");
        return;
    }

    // Presetting the new choosers raises updateComboboxSlot(), which would save before the row
    // numbers are right. saveDataFromUI() at the end clears the flag.
    my_bUpdating = true;
    const int n = pDevice->my_nControlCount;
    // Below the last control and above the separator: a device in row 5 with 2 controls gets the
    // new one in row 8.
    const int nRow = nClicked + n + 1;
    insertControlRow(nRow, pDevice);

    int nKey = 0;
    int nPlayer = 1;
    if (n > 0) {
        QComboBox *pKeyAbove = tableCombo(nRow - 1, 1);
        // Suggests the key after the one above and starts again after the last: with 4 labels,
        // index 3 leads to 4, which becomes 0. If no key is chosen above, -1 leads to 0.
        nKey = pKeyAbove ? pKeyAbove->currentIndex() + 1 : 0;
        if (nKey >= pDevice->my_lKeyLabels.size())
            nKey = 0;
        QComboBox *pPlayerAbove = tableCombo(nRow - 1, 2);
        nPlayer = pPlayerAbove && !pPlayerAbove->currentText().isEmpty() ? pPlayerAbove->currentIndex() : 1;
    }
    tableCombo(nRow, 1)->setCurrentIndex(nKey);
    QComboBox *pPlayer = tableCombo(nRow, 2);
    // A list too short for the suggested player gets -1, so the chooser is empty and no player is
    // bound.
    pPlayer->setCurrentIndex(nPlayer < pPlayer->count() ? nPlayer : -1);
    if (nPlayer < my_pLutronDevices->my_lPlayerNames.size()) {
        qDebug().noquote() << QStringLiteral("itemclickedSlot: player added ")
                        + my_pLutronDevices->my_lPlayerNames.at(nPlayer);
    }
    tableCombo(nRow, 3)->setCurrentIndex(0);

    ++pDevice->my_nControlCount;
    // Must come before the save, which looks devices up by row. Devices below the clicked one
    // moved down by one; the clicked one stays where it is.
    for (LutronDevice *pLive : qAsConst(*my_pLutronDeviceMap)) {
        if (pLive->my_nTableRow > nClicked)
            ++pLive->my_nTableRow;
    }
    saveDataFromUI();
}

// A double click on a "delete" marker removes that control at once, without a question, and
// rebuilds the configuration. Other cells are ignored.
void LutronSetupWidget::itemDoubleClickedSlot(QTableWidgetItem *item)
{
    if (!item)
        return;
    qDebug().noquote() << QStringLiteral("itemDoubleClickedSlot: ") + item->text() + QStringLiteral(", row ")
                    + QString::number(item->row()) + QStringLiteral(", column ") + QString::number(item->column());
    if (item->text() != QLatin1String("delete"))
        return;
    const int nClicked = item->row();
    my_bUpdating = true;
    LutronDevice *pOwner = nullptr;
    for (LutronDevice *pLive : qAsConst(*my_pLutronDeviceMap)) {
        // The owner is the nearest device row above the clicked row, that is the largest
        // my_nTableRow below it. With devices in rows 0 and 5, a click on row 7 belongs to the one
        // in row 5.
        if (pLive->my_nTableRow < nClicked && (!pOwner || pLive->my_nTableRow > pOwner->my_nTableRow))
            pOwner = pLive;
    }
    if (!pOwner) {
        for (LutronDevice *pLive : qAsConst(*my_pLutronDeviceMap)) {
            if (pLive->my_nTableRow == 0) {
                pOwner = pLive;
                break;
            }
        }
    }
    if (pOwner && pOwner->my_nControlCount > 0)
        --pOwner->my_nControlCount;
    ui->tableWidget->removeRow(nClicked);
    // The opposite of the shift after an insert: with devices in rows 0 and 5, removing row 2
    // moves the second device to row 4.
    for (LutronDevice *pLive : qAsConst(*my_pLutronDeviceMap)) {
        if (pLive->my_nTableRow > nClicked)
            --pLive->my_nTableRow;
    }
    saveDataFromUI();
}

// Runs for each index change, whether by the user or by code. The style is set in both cases, so a
// new chooser gets its look; the save is only for changes made while no table is being built.
void LutronSetupWidget::updateComboboxSlot(int index)
{
    if (auto *pCombo = qobject_cast<QComboBox *>(sender()))
        pCombo->setStyleSheet(kNormalComboStyle);
    if (my_bUpdating)
        return;
    qDebug().noquote() << QStringLiteral("updateComboboxSlot: combo box changed index ") + QString::number(index)
                    + QStringLiteral(", save to data model");
    saveDataFromUI();
}

// With no device configured only the rows and the file path go, and there is nothing to ask about.
// Otherwise the user has to confirm. The live model is kept in both cases.
void LutronSetupWidget::clearConfigSlot()
{
    QTableWidget *pTable = ui->tableWidget;
    if (my_pConfigDeviceMap->isEmpty()) {
        pTable->clearContents();
        pTable->setRowCount(0);
        ui->configurationFilePath->setText(QString());
        return;
    }
    // One key must not wipe the bindings.
    const QMessageBox::StandardButton answer = QMessageBox::question(
            my_pParent, tr("Clear Configuration"), tr("Configuration will be completely deleted.\nAre you sure to continue?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    emptyConfiguration();
}

// Takes away rows, bindings and file path without asking; clearConfigSlot() and
// startNewConfiguration() decide whether that is right. The file on disk is not touched.
void LutronSetupWidget::emptyConfiguration()
{
    QTableWidget *pTable = ui->tableWidget;
    my_bUpdating = true;
    pTable->clearContents();
    pTable->setRowCount(0);
    my_pConfigDevices->clearDevices();
    // Safe to release here, since the rows that were just removed referred to live devices only.
    my_pConfigDevices->releaseReplacedDevices();
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;
    my_bUpdating = false;
    // Belongs to the emptying: configIsOfAnotherSystem() returns false only when both the map and
    // this path are empty, and adoptCredentials() depends on that to take over the next system's
    // login.
    ui->configurationFilePath->setText(QString());
}

// ---------------------------------------------------------------- file

void LutronSetupWidget::saveAsXMLSlot()
{
    // Asks for a name and writes the file. With an empty configuration, or when the dialog is left
    // without a name, nothing is written and the modified flag stays.
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;
    if (my_pConfigDeviceMap->isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: nothing to save");
        return;
    }
    const QString sFileName = XmlFileDialog::saveFileName(this, tr("Save As"), ui->configurationFilePath->text());
    if (sFileName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: fileName is not specified");
        return;
    }
    writeConfiguration(sFileName);
}

// Returns true only when the document was stored. Used by Save As and by the hub selector's
// rewriteFile hook, which passes the path shown on the page.
bool LutronSetupWidget::writeConfiguration(const QString &sFileName)
{
    // Written whole or not at all; the file holds the controller password,
    // so only its owner may read it, a file saved over included.
    DocumentFile aFile;
    aFile.setErrorTexts(tr("Cannot open the XML file to write to!"), tr("Cannot close the XML file after write!"));
    aFile.setOwnerOnly(true);
    aFile.setChosenName(sFileName);
    const QString sError = aFile.save(my_pConfigDevices->writeConfigToXML());
    // An empty text means success. After a failure the path and my_bModified keep their values, so
    // the configuration still counts as unsaved.
    if (!sError.isEmpty()) {
        warn(aFile.failure() == DocumentFile::OpenFailure ? tr("File Open Error") : tr("File Close Error"), sError);
        return false;
    }
    ui->configurationFilePath->setText(sFileName);
    my_bModified = false;
    return true;
}

// Needs a system that was read before, because the file is accepted only if it belongs to that
// system. Only an accepted file causes the table to be rebuilt.
void LutronSetupWidget::loadConfigSlot()
{
    qDebug().noquote() << QStringLiteral("loadConfigSlot");
    if (!my_pLutronDeviceMap || my_pLutronDeviceMap->isEmpty()) {
        warn(tr("Load Configuration"), tr("Lutron Device Not Availalbe!\nPlease click \"Refresh\" to load devices"));
        return;
    }
    if (readConfigFromXML())
        loadDataToUI();
    else
        qDebug().noquote() << QStringLiteral("loadConfigSlot: not able to load xml file ");
}

// Lets the user pick a file and merges it into the configuration. Returns false on cancel, on an
// open failure and for a damaged or foreign file; the configuration is then as before.
bool LutronSetupWidget::readConfigFromXML()
{
    const QString sFileName = QFileDialog::getOpenFileName(this, tr("Open File"), ui->configurationFilePath->text(),
                                                           tr("XML files (*.xml)"));
    if (sFileName.isEmpty()) {
        qDebug().noquote() << QStringLiteral("readConfigFromXML: file name is not specified");
        return false;
    }
    QFile aFile(sFileName);
    if (!aFile.open(QIODevice::ReadWrite | QIODevice::Text)) {
        warn(tr("File Open Error"), tr("Cannot open the XML file to read!"));
        return false;
    }
    // Read into a scratch model first: a refused or damaged file must not
    // reach the configuration, or the next save would write it.
    const LutronDevices::ConfigLoad eLoad = my_pConfigDevices->loadConfigFrom(&aFile, *my_pLutronDevices);
    aFile.close();
    // Only a warning: what was read is already judged by eLoad, and the steps below go by that.
    if (aFile.error() != QFileDevice::NoError)
        warn(tr("File Close Error"), tr("Cannot close the XML file after read!"));
    qDebug().noquote() << QStringLiteral("readConfigFromXML: GUID ") + my_pConfigDevices->my_sGUID;

    if (eLoad == LutronDevices::ConfigDamaged) {
        qDebug().noquote() << QStringLiteral("readConfigFromXML: the xml file is damaged, nothing loaded");
        warn(tr("Load Configuration"),
             tr("The XML file is damaged and could not be read completely. The configuration was not changed."));
        return false;
    }
    if (eLoad == LutronDevices::ConfigRefused) {
        qDebug().noquote() << QStringLiteral(
                "readConfigFromXML: the xml file to be loaded is not for the lutron on the network");
        warn(tr("Load Configuration"),
             tr("XML file doesn't match existing Lutron system! Please double check if Lutron IP, username, and password entered are correct, or simply re-configure Lutron devices."));
        return false;
    }
    // Set only for an accepted file, as this path is the suggestion for the next save and the
    // target when the hub selector rewrites the file.
    ui->configurationFilePath->setText(sFileName);
    return true;
}

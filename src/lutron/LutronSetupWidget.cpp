#include "lutron/LutronSetupWidget.h"

#include "app/EventEater.h"
#include "devices/AbstractQuiloDevice.h"
#include "devices/MUSCDevice.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"

#include "ui_LutronSetupWidget.h"

#include <QDebug>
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

const char kConnectionErrorText[] = "Could not connect to host. Please verify the IP address of your Lutron Controller is correct.";

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString socketStateName(QAbstractSocket::SocketState state)
{
    const char *pName = QMetaEnum::fromType<QAbstractSocket::SocketState>().valueToKey(state);
    return pName ? QString::fromLatin1(pName) : QString::number(int(state));
}

QString socketErrorName(QAbstractSocket::SocketError error)
{
    const char *pName = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    return pName ? QString::fromLatin1(pName) : QString::number(int(error));
}

// CR, LF and their kin would end a line to the controller early and start another.
bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

LutronSetupWidget::LutronSetupWidget(QWidget *parent)
    : QDialog(parent)
{
    ui = new Ui::LutronSetupWidget;
    ui->setupUi(this);
    my_pParent = parent;

    my_pLutronDevices = new LutronDevices();
    my_pConfigDevices = new LutronDevices();
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;

    ui->configurationFilePath->setText(QString());
    my_bModified = false;
    my_bUpdating = true;
    my_nMasterPlayerState = 0;
    my_pMasterPlayer = nullptr;
    my_pProgressDialog = nullptr;
    my_pDbReply = nullptr;

    my_pNetworkAccessManager = new QNetworkAccessManager(this);
    ui->lutronIP->setPlaceholderText(tr("e.g. ") + QStringLiteral("192.168.1.20"));

    my_pSocket = new QTcpSocket(this);
    connect(my_pSocket, &QTcpSocket::readyRead, this, &LutronSetupWidget::readDataSocketSlot);
    connect(my_pSocket, &QTcpSocket::errorOccurred, this, &LutronSetupWidget::processErrorSocketSlot);
    connect(my_pSocket, &QTcpSocket::connected, this, &LutronSetupWidget::connectedSocketSlot);
    connect(my_pSocket, &QTcpSocket::disconnected, this, &LutronSetupWidget::disconnectedSocketSlot);

    my_pWatchdogTimer = new QTimer(this);
    my_pWatchdogTimer->setInterval(kWatchdogMs);
    my_pWatchdogTimer->setSingleShot(true);
    connect(my_pWatchdogTimer, &QTimer::timeout, this, &LutronSetupWidget::checkConnectionSocketSlot);

    connect(ui->lutronConnect, &QPushButton::clicked, this, &LutronSetupWidget::connectLutronSlot);
    connect(ui->lutronUsername, &QLineEdit::textChanged, this, &LutronSetupWidget::updateLutronUsrSlot);
    connect(ui->lutronPassword, &QLineEdit::textChanged, this, &LutronSetupWidget::updateLutronPwdSlot);
    connect(ui->clearConfiguration, &QPushButton::clicked, this, &LutronSetupWidget::clearConfigSlot);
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
    ui->MasterPlayer->installEventFilter(my_pEventEater);
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    my_lHeaderLabels = QStringList {QString(), tr("KEY"), tr("PLAYER"), tr("ACTION")};
    pTable->setColumnCount(4);
    pTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    pTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    pTable->setColumnWidth(0, 25);
    pTable->setColumnWidth(1, 230);
    pTable->setColumnWidth(2, 230);
    pTable->setColumnWidth(3, 140);
    pTable->setHorizontalHeaderLabels(my_lHeaderLabels);
    pTable->verticalHeader()->setVisible(false);
    pTable->setShowGrid(false);
    pTable->setIconSize(QSize(18, 18));
    connect(pTable, &QTableWidget::itemClicked, this, &LutronSetupWidget::itemClickedSlot);
    connect(pTable, &QTableWidget::itemDoubleClicked, this, &LutronSetupWidget::itemDoubleClickedSlot);

    // A controller that accepts the connection and then stays silent would
    // otherwise keep the page at "Adding..." for good.
    my_pAttemptTimer = new QTimer(this);
    my_pAttemptTimer->setInterval(kAttemptDeadlineMs);
    my_pAttemptTimer->setSingleShot(true);
    connect(my_pAttemptTimer, &QTimer::timeout, this, &LutronSetupWidget::attemptDeadlineReached);
}

LutronSetupWidget::~LutronSetupWidget()
{
    // Closing the socket below must not run the page's slots on a page half gone.
    my_pSocket->disconnect(this);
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
}

void LutronSetupWidget::reject()
{
    // Escape would hide the page inside the window's stack and leave a hole.
}

QString LutronSetupWidget::defaultCasetaPassword()
{
    return QSettings().value(QStringLiteral("defaultCasetaPassword"), QStringLiteral("quokkaframe")).toString();
}

void LutronSetupWidget::warn(const QString &title, const QString &text)
{
    QMessageBox::warning(my_pParent, title, text, QMessageBox::Ok);
}

void LutronSetupWidget::setConfigButtonsEnabled(bool enabled)
{
    ui->clearConfiguration->setEnabled(enabled);
    ui->loadConfiguration->setEnabled(enabled);
    ui->saveAsConfiguration->setEnabled(enabled);
}

void LutronSetupWidget::endAttempt()
{
    my_pAttemptTimer->stop();
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
}

void LutronSetupWidget::startSystemRead(const QString &key)
{
    // Devices of two systems must never mix: the file and the hub would get
    // one system's address with another's devices.
    if (key != my_sLiveSystemKey && !my_sLiveSystemKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("startSystemRead: another Lutron system, the earlier one is dropped");
        my_pLutronDevices->clearSystem();
    }
    my_sLiveSystemKey = key;
}

// ---------------------------------------------------------------- hub player

void LutronSetupWidget::playerAddedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

void LutronSetupWidget::playerRemovedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

void LutronSetupWidget::updateMasterPlayerSlot(int index)
{
    Q_UNUSED(index)
}

void LutronSetupWidget::uploadXMLToMasterSlot()
{
}

void LutronSetupWidget::processLutronReplySlot()
{
}

void LutronSetupWidget::finishedPlayerConnectSlot()
{
}

void LutronSetupWidget::playerConnectErrorSlot(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
}

void LutronSetupWidget::readXMLFromPlayer(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

// ---------------------------------------------------------------- Add Device

void LutronSetupWidget::connectLutronSlot()
{
    my_sLutronIP = ui->lutronIP->text().trimmed();
    my_sLutronUsername = ui->lutronUsername->text().trimmed();
    my_sLutronPassword = ui->lutronPassword->text().trimmed();
    qDebug().noquote() << QStringLiteral("connectLutronSlot: usr ") + my_sLutronUsername;

    // A control character would let a typed or loaded credential write a
    // second line to the controller.
    if (my_sLutronIP.isEmpty() || my_sLutronUsername.isEmpty() || my_sLutronPassword.isEmpty()
        || hasControlCharacter(my_sLutronUsername) || hasControlCharacter(my_sLutronPassword)) {
        warn(tr("Refresh Lutron"),
             tr("Please enter the IP, Username, and Password of Lutron Main Repeater\nand click Refresh to get Lutron device information."));
        return;
    }

    if (my_bModified && !my_pConfigDeviceMap->isEmpty()) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
                my_pParent, tr("Save Configuration"), tr("Configuration has been changed.\nDo you want to save it?"),
                QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes)
            saveAsXMLSlot();
    }

    ui->lutronConnect->setText(tr("Adding..."));
    ui->lutronConnect->setEnabled(false);
    setConfigButtonsEnabled(false);

    if (my_pSocket->isOpen())
        my_pSocket->close();

    qDebug().noquote() << QStringLiteral("connectLutronSlot: connecting to Lutron ") + my_sLutronIP;
    my_bConnected = false;
    my_aDialogue.reset();
    my_pSocket->connectToHost(my_sLutronIP, 23, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);

    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
    my_pWatchdogTimer->start();
    my_pAttemptTimer->start();
}

void LutronSetupWidget::readDataSocketSlot()
{
    while (my_pSocket->bytesAvailable() > 0) {
        const QByteArray aChunk = my_pSocket->read(kSocketChunkBytes);
        // An echoing controller would send the password back.
        qDebug().noquote() << QStringLiteral("readDataSocketSlot: ")
                        + LutronTelnetDialogue::maskedText(aChunk, my_sLutronPassword)
                        + QStringLiteral(" bConnected state ") + boolText(my_bConnected);

        switch (my_aDialogue.next(aChunk)) {
        case LutronTelnetDialogue::Drop:
            break;
        case LutronTelnetDialogue::BadLogin:
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: bad login");
            // Aborted before the box: its event loop must not read on.
            my_pSocket->abort();
            endAttempt();
            warn(tr("Bad Login"), tr("Could not login to host. Please verify the Lutron Controller username/password."));
            return;
        case LutronTelnetDialogue::SendUsername:
            my_pSocket->write(LutronTelnetDialogue::line(my_sLutronUsername));
            break;
        case LutronTelnetDialogue::SendPassword:
            my_pSocket->write(LutronTelnetDialogue::line(my_sLutronPassword));
            break;
        case LutronTelnetDialogue::Prompt: {
            my_bConnected = true;
            my_pAttemptTimer->stop();
            qDebug().noquote() << QStringLiteral("readDataSocketSlot: connected, state ")
                            + socketStateName(my_pSocket->state());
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
                my_pDbReply->disconnect(this);
                my_pDbReply->abort();
                my_pDbReply->deleteLater();
            }
            QNetworkRequest request(url);
            request.setTransferTimeout(kDatabaseTimeoutMs);
            my_pDbReply = my_pNetworkAccessManager->get(request);
            AbstractQuiloDevice::limitReplySize(my_pDbReply, kMaxDatabaseBytes);
            connect(my_pDbReply, &QNetworkReply::errorOccurred, this, &LutronSetupWidget::lutronConnectErrorSlot);
            connect(my_pDbReply, &QNetworkReply::finished, this, &LutronSetupWidget::finishedLutronConnectSlot);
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
    if (my_bConnected && my_pSocket->isOpen()) {
        qDebug().noquote() << QStringLiteral("readDataSocketSlot: connected, close socket");
        my_pSocket->close();
    }
}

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

void LutronSetupWidget::processErrorSocketSlot(QAbstractSocket::SocketError error)
{
    qDebug().noquote() << QStringLiteral("processErrorSocketSlot: error ") + socketErrorName(error)
                    + QStringLiteral(", state ") + boolText(my_bConnected);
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

void LutronSetupWidget::disconnectedSocketSlot()
{
    qDebug().noquote() << QStringLiteral("disconnectedSocketSlot: lutron ") + my_sLutronIP
                    + QStringLiteral(" is disconnected");
    if (my_pWatchdogTimer->isActive())
        my_pWatchdogTimer->stop();
}

void LutronSetupWidget::finishedLutronConnectSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply || pReply != my_pDbReply)
        return;
    LutronDevices::ReadResult result;
    bool bRead = false;
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("finishedLutronConnectSlot: http /DbXmlInfo.xml query error");
    } else {
        const QString sBody = AbstractQuiloDevice::replyBodyText(pReply->readAll());
        startSystemRead(QStringLiteral("database ") + my_sLutronIP);
        result = my_pLutronDevices->parseLutronXML(sBody);
        my_pLutronDevices->my_sIP = my_sLutronIP;
        my_pLutronDevices->my_sUsername = my_sLutronUsername;
        my_pLutronDevices->my_sPassword = my_sLutronPassword;
        my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;
        loadDataToUI();
        bRead = true;
    }
    pReply->deleteLater();
    my_pDbReply = nullptr;
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
    setConfigButtonsEnabled(true);

    if (!bRead)
        return;
    if (!result.bComplete) {
        warn(tr("Lutron Database"),
             tr("The device database of the Lutron Controller could only be read in part (%1). "
                "The devices read before the error are shown.")
                     .arg(result.sError));
    } else if (result.nDevices == 0) {
        warn(tr("Lutron Database"), tr("The device database of the Lutron Controller holds no device."));
    }
}

void LutronSetupWidget::lutronConnectErrorSlot(QNetworkReply::NetworkError error)
{
    qDebug().noquote() << QStringLiteral("lutronConnectErrorSlot ") + AbstractQuiloDevice::networkErrorName(error);
    auto *pReply = qobject_cast<QNetworkReply *>(sender());
    ui->lutronConnect->setText(tr("Add Device"));
    ui->lutronConnect->setEnabled(true);
    warn(tr("Connection Error"), pReply ? pReply->errorString() : QString());
}

// ---------------------------------------------------------------- Add System

void LutronSetupWidget::connectLutronJsonSlot()
{
    const QString sAddress = ui->casetaIPAddress->text();
    if (sAddress.size() < 7 || sAddress.count(QLatin1Char('.')) != 3) {
        qDebug().noquote() << QStringLiteral("3invalid IP address");
        warn(tr("Invalid IP Address"),
             tr("Invalid IP.  Please ensure the IP address of your Lutron Controller is a valid IPv4 IP (eg. 192.168.0.1)"));
        return;
    }
    const QString sReport = ui->casetaPlainTextBox->toPlainText();
    if (sReport.isEmpty()) {
        qDebug().noquote() << QStringLiteral("3no integration report");
        warn(tr("No Integration Report"),
             tr("No integration report found.  You must paste the Integration report into the text box before adding the system.                                          The integration report can be emailed from the Lutron App."));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(sReport.toUtf8(), &parseError);
    if (document.isNull()) {
        qDebug().noquote() << QStringLiteral("3invalid JSON");
        warn(tr("Invalid JSON"),
             tr("JSON parse error: ") + parseError.errorString()
                     + tr(".  Please ensure to only paste the JSON from the Integration Report obtained from the Lutron App."));
        return;
    }

    // A report without a device (another answer of the bridge, a wrapped
    // report) must not look like a system read, nor drop the one shown.
    {
        LutronDevices scratch;
        if (scratch.parseLutronJSON(sReport).nDevices == 0) {
            qDebug().noquote() << QStringLiteral("3no device in the integration report");
            warn(tr("No Devices"),
                 tr("The integration report holds no device with buttons.  Please ensure to paste the whole Integration Report obtained from the Lutron App."));
            return;
        }
    }

    startSystemRead(QStringLiteral("report ") + sAddress);
    my_pLutronDevices->parseLutronJSON(sReport);
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;
    my_pLutronDevices->my_sIP = sAddress;

    updateLutronUsrSlot(QStringLiteral("lutron"));
    updateLutronPwdSlot(defaultCasetaPassword());

    loadDataToUI();
    setConfigButtonsEnabled(true);
}

void LutronSetupWidget::updateLutronUsrSlot(QString usr)
{
    // The login trims what it sends; the file and the hub must get the same.
    const QString sUser = usr.trimmed();
    qDebug().noquote() << QStringLiteral("updateLutronUsrSlot: lutron usr changed ") + sUser;
    my_pLutronDevices->my_sUsername = sUser;
    my_pConfigDevices->my_sUsername = sUser;
    my_bModified = true;
}

void LutronSetupWidget::updateLutronPwdSlot(QString pwd)
{
    const QString sPassword = pwd.trimmed();
    qDebug().noquote() << QStringLiteral("updateLutronPwdSlot: lutron password changed");
    my_pLutronDevices->my_sPassword = sPassword;
    my_pConfigDevices->my_sPassword = sPassword;
    my_bModified = true;
}

// ---------------------------------------------------------------- table

void LutronSetupWidget::loadDataToUI()
{
    my_bUpdating = true;
    my_pConfigDeviceMap = my_pConfigDevices->my_pDeviceMap;
    my_pLutronDeviceMap = my_pLutronDevices->my_pDeviceMap;

    QTableWidget *pTable = ui->tableWidget;
    pTable->clearContents();
    pTable->setRowCount(2 * my_pLutronDeviceMap->size());
    int row = 0;
    for (LutronDevice *pDevice : qAsConst(*my_pLutronDeviceMap)) {
        auto *pAdd = new QTableWidgetItem(QIcon(QStringLiteral(":/images/Images/add.png")), QStringLiteral("add"));
        pAdd->setSizeHint(QSize(18, 18));
        pAdd->setFlags(pAdd->flags() & ~Qt::ItemIsEditable);
        pTable->setItem(row, 0, pAdd);
        auto *pName = new QTableWidgetItem(pDevice->my_sName);
        pName->setFlags(pName->flags() & ~Qt::ItemIsEditable);
        pTable->setItem(row, 1, pName);
        pDevice->my_nTableRow = row;
        pDevice->my_nControlCount = 0;
        row += 2;
    }
    my_bModified = false;
    my_bUpdating = false;
    my_pLutronDevices->releaseReplacedDevices();
}

void LutronSetupWidget::saveDataFromUI()
{
}

void LutronSetupWidget::itemClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void LutronSetupWidget::itemDoubleClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void LutronSetupWidget::updateComboboxSlot(int index)
{
    Q_UNUSED(index)
}

void LutronSetupWidget::clearConfigSlot()
{
}

// ---------------------------------------------------------------- file

void LutronSetupWidget::saveAsXMLSlot()
{
}

void LutronSetupWidget::loadConfigSlot()
{
}

bool LutronSetupWidget::readConfigFromXML()
{
    return false;
}

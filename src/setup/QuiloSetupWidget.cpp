#include "setup/QuiloSetupWidget.h"

#include "discovery/KVRBrowser.h"
#include "devices/KeypadDevice.h"
#include "devices/MUSCDevice.h"
#include "setup/UploadCountdown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QUrlQuery>

namespace {

const int kNameItemType = 1999;
const int kPlayerKeyRole = Qt::UserRole + 1;
const int kKeypadRole = Qt::UserRole + 2;
const int kMaxNameLength = 32;
// Stored documents and version texts are small; a device that streams
// without end is cut off here.
const qint64 kMaxAnswerBytes = 1024 * 1024;

AbstractQuiloDevice *deviceForKey(const QString &sKey)
{
    return pGlobalKVRBrowser ? pGlobalKVRBrowser->getDeviceFromMac(sKey) : nullptr;
}

KeypadDevice *keypadForKey(const QString &sKey)
{
    return qobject_cast<KeypadDevice *>(deviceForKey(sKey));
}

MUSCDevice *playerForKey(const QString &sKey)
{
    return qobject_cast<MUSCDevice *>(deviceForKey(sKey));
}

// A device that is known and no player: a line can never stand for it.
bool namesOtherDevice(const QString &sKey)
{
    AbstractQuiloDevice *pDevice = deviceForKey(sKey);
    return pDevice && !qobject_cast<MUSCDevice *>(pDevice);
}

QLabel *lineLabel(const QWidget *pLine)
{
    return qobject_cast<QLabel *>(pLine->property("label").value<QObject *>());
}

QString pointerText(const void *p)
{
    return QStringLiteral("0x") + QString::number(reinterpret_cast<quintptr>(p), 16);
}

QUrlQuery kd300Query()
{
    QUrlQuery aQuery;
    aQuery.addQueryItem(QStringLiteral("type"), QStringLiteral("kd300"));
    return aQuery;
}

} // namespace

QuiloSetupWidget::QuiloSetupWidget(QWidget *parent)
    : QDialog(parent), my_pInfoLabel(nullptr), my_pSaveButton(nullptr), my_pSaveAsButton(nullptr), my_pLoadButton(nullptr), my_pUploadButton(nullptr), my_pFileLabel(nullptr), my_pTable(nullptr), my_pProgressDialog(nullptr), my_bUnsaved(false), my_pPlayerModel(nullptr), my_pUpgradeMessageBox(nullptr), my_aDocumentFile(&my_aFile), my_pUploadCountdown(nullptr), my_pGeometryTimer(nullptr), my_pArrivalTimer(nullptr)
{
    qRegisterMetaType<RowData *>("RowData*");

    my_pGeometryTimer = new QTimer(this);
    my_pGeometryTimer->setSingleShot(true);
    connect(my_pGeometryTimer, &QTimer::timeout, this, &QuiloSetupWidget::updateTableGeometry);
    my_pArrivalTimer = new QTimer(this);
    my_pArrivalTimer->setSingleShot(true);
    my_pArrivalTimer->setInterval(0);
    connect(my_pArrivalTimer, &QTimer::timeout, this, &QuiloSetupWidget::listArrivedPlayersSlot);

    my_pUploadCountdown = new UploadCountdown(this);
    my_pUploadCountdown->setObjectName(QStringLiteral("uploadCountdown"));
    // A keypad that takes the POST and never answers must not hold the dialog.
    my_pUploadCountdown->setRequestTimeout(UploadCountdown::kRequestTimeoutMs);
    connect(my_pUploadCountdown, &UploadCountdown::requestFinished, this,
            &QuiloSetupWidget::uploadRequestFinishedSlot);
    connect(my_pUploadCountdown, &UploadCountdown::finished, this, &QuiloSetupWidget::finishUpload);

    initControls();
    initLayouts();

    if (pGlobalKVRBrowser)
        connect(pGlobalKVRBrowser, &KVRBrowser::AddedKVRDevice, this,
                &QuiloSetupWidget::kvrDeviceAddedSlot);
    else
        qDebug().noquote() << QStringLiteral("0no discovery browser for the Quilo page");
}

QuiloSetupWidget::~QuiloSetupWidget()
{
    // The choosers use the shared model: they go first, then the model.
    delete my_pProgressDialog;
    delete my_pTable;
    my_pTable = nullptr;
    delete my_pPlayerModel;
    qDeleteAll(my_aRows);
    my_aRows.clear();
    delete my_pSaveButton;
    delete my_pSaveAsButton;
    delete my_pLoadButton;
    delete my_pFileLabel;
}

void QuiloSetupWidget::reject()
{
    // Escape would hide the page inside the window's stack and leave a hole.
}

void QuiloSetupWidget::connectSignals()
{
    if (pGlobalKVRBrowser)
        connect(pGlobalKVRBrowser, &KVRBrowser::AddedKVRDevice, this,
                &QuiloSetupWidget::kvrDeviceAddedSlot, Qt::UniqueConnection);
}

void QuiloSetupWidget::initControls()
{
    my_pUpgradeMessageBox = new QMessageBox(this);
    my_pUpgradeMessageBox->setObjectName(QStringLiteral("upgradeMessageBox"));
    my_pUpgradeMessageBox->setWindowModality(Qt::WindowModal);
    my_pUpgradeMessageBox->setIcon(QMessageBox::Information);
    my_pUpgradeMessageBox->setStandardButtons(QMessageBox::Ok);
    my_pUpgradeMessageBox->setDefaultButton(QMessageBox::Ok);
    my_pUpgradeMessageBox->setTextFormat(Qt::PlainText);
    my_pProgressDialog = nullptr;

    my_pInfoLabel = new QLabel(QStringLiteral(
            "Make sure your Quilo products are online and on the same network before using this "
            "utility.\n \nYour KD300 devices will appear in the list below when discovered.  Assign a "
            "Quilo player for it to control.\n\nIf using groups, be sure to setup presets on each "
            "player in the group"));
    my_pInfoLabel->setObjectName(QStringLiteral("infoLabel"));

    my_pTable = new QTableWidget(this);
    my_pTable->setObjectName(QStringLiteral("keypadTable"));
    my_pTable->clearContents();
    my_pTable->setColumnCount(4);
    my_pTable->setHorizontalHeaderLabels({QStringLiteral("KD300 Name"), QStringLiteral("Quilo Player"),
                                          QStringLiteral("Keypad Lock"), QStringLiteral("Version")});
    my_pTable->setColumnWidth(0, 200);
    my_pTable->setColumnWidth(1, 200);
    my_pTable->setColumnWidth(2, 80);
    my_pTable->setColumnWidth(3, 120);
    my_pTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    my_pTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    my_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    my_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    my_pTable->verticalHeader()->hide();
    my_pTable->setShowGrid(false);
    connect(my_pTable, &QTableWidget::itemClicked, this, &QuiloSetupWidget::itemClickedSlot);
    connect(my_pTable, &QTableWidget::itemDoubleClicked, this, &QuiloSetupWidget::itemDoubleClickedSlot);
    connect(my_pTable, &QTableWidget::itemChanged, this, &QuiloSetupWidget::tableWidgetItemChangedSlot);

    my_pSaveButton = new QPushButton(tr("Save"));
    my_pSaveAsButton = new QPushButton(tr("Save As"));
    my_pLoadButton = new QPushButton(tr("Load"));
    my_pUploadButton = new QPushButton(tr("Upload"));
    my_pUploadButton->setObjectName(QStringLiteral("uploadButton"));
    connect(my_pSaveButton, &QPushButton::clicked, this, &QuiloSetupWidget::saveSlot);
    connect(my_pSaveAsButton, &QPushButton::clicked, this, &QuiloSetupWidget::saveAsSlot);
    connect(my_pLoadButton, &QPushButton::clicked, this, &QuiloSetupWidget::loadSlot);
    connect(my_pUploadButton, &QPushButton::clicked, this, &QuiloSetupWidget::uploadSlot);
    my_pFileLabel = new QLabel(QStringLiteral("Untitled file"));
    my_pFileLabel->setTextFormat(Qt::PlainText);
    my_pPlayerModel = new QStandardItemModel();
}

void QuiloSetupWidget::initLayouts()
{
    setLayout(&my_aMainLayout);
    my_aMainLayout.addWidget(my_pInfoLabel);
    my_aMainLayout.addSpacing(20);
    my_aMainLayout.addLayout(new QHBoxLayout());
    my_aMainLayout.addWidget(my_pTable);
    auto *pUploadLine = new QHBoxLayout();
    pUploadLine->addStretch();
    pUploadLine->addWidget(my_pUploadButton);
    my_aMainLayout.addLayout(pUploadLine);
    auto *pBottomLine = new QHBoxLayout();
    pBottomLine->addSpacing(10);
    my_aMainLayout.addLayout(pBottomLine);
}

// ---------------------------------------------------------------- rows

void QuiloSetupWidget::kvrDeviceAddedSlot(AbstractQuiloDevice *pDevice)
{
    auto *pKeypad = qobject_cast<KeypadDevice *>(pDevice);
    if (!pKeypad)
        return;
    pollGitVersionSlot(pKeypad);
    addKD300Slot(pKeypad);
}

RowData *QuiloSetupWidget::rowForKeypad(AbstractQuiloDevice *pDevice) const
{
    if (!pDevice)
        return nullptr;
    RowData *pRow = my_aRows.value(pDevice->uniqueKeyMAC());
    return (pRow && pRow->pKeypad == pDevice) ? pRow : nullptr;
}

void QuiloSetupWidget::addKD300Slot(KeypadDevice *pKeypad)
{
    if (!pKeypad) {
        qDebug().noquote() << QStringLiteral("0not a valid keypad device");
        return;
    }
    const QString sKey = pKeypad->uniqueKeyMAC();
    // One row per keypad: a second registration must not orphan the first row.
    if (my_aRows.contains(sKey))
        return;

    // Headers that size to contents measure every row again at each change
    // below, so each new row cost as much as the whole table. With plain
    // headers while the row is built, the table is measured once, later.
    QHeaderView *pColumnHeader = my_pTable->horizontalHeader();
    QHeaderView *pRowHeader = my_pTable->verticalHeader();
    pColumnHeader->setSectionResizeMode(QHeaderView::Interactive);
    pRowHeader->setSectionResizeMode(QHeaderView::Interactive);

    const int n = my_pTable->rowCount();
    my_pTable->setRowCount(n + 1);

    auto *pNameItem = new QTableWidgetItem(pKeypad->getName(), kNameItemType);
    pNameItem->setData(kKeypadRole, QVariant::fromValue<QObject *>(pKeypad));

    auto *pRow = new RowData;
    pRow->pKeypad = pKeypad;
    pRow->sSentName = pKeypad->getName();
    // Made on its own and moved into its cell below: sizing to contents
    // builds the chooser's popup, whose list moves from the chooser's window
    // into the popup's, and leaving the page's window would walk the focus
    // chain of every widget on it.
    pRow->pPlayerCombo = new QComboBox();
    pRow->pPlayerCombo->setObjectName(QStringLiteral("playerCombo"));
    pRow->pPlayerCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pRow->pKeyLockBox = new QCheckBox(my_pTable);
    pRow->pKeyLockBox->setObjectName(QStringLiteral("keyLockBox"));
    pRow->pKeyLockBox->setChecked(false);

    // The cells are made inside the table's window, where they end up: a
    // widget moved in from another window (the chooser and the box are made
    // on the table) walks the whole focus chain of the one it leaves, so each
    // row cost as much as every widget of the page.
    auto *pPlayerCell = new QWidget(my_pTable->viewport());
    pPlayerCell->setObjectName(QStringLiteral("playerCell"));
    pRow->pPlayersLayout = new QVBoxLayout(pPlayerCell);
    pRow->pPlayersLayout->setSpacing(0);
    pRow->pPlayersLayout->setContentsMargins(0, 0, 0, 0);
    auto *pChooserLine = new QHBoxLayout();
    pChooserLine->setSpacing(0);
    pChooserLine->setContentsMargins(0, 0, 0, 0);
    pChooserLine->setAlignment(Qt::AlignCenter);
    pChooserLine->addWidget(pRow->pPlayerCombo);
    pChooserLine->addSpacing(5);
    auto *pAddButton = new QPushButton(tr("Add"));
    pAddButton->setObjectName(QStringLiteral("addButton"));
    pAddButton->setFixedWidth(60);
    pChooserLine->addWidget(pAddButton);
    pRow->pPlayersLayout->addLayout(pChooserLine);
    pAddButton->setProperty("KD300ID", sKey);
    pAddButton->setProperty("layout", QVariant::fromValue<QObject *>(pRow->pPlayersLayout));
    pAddButton->setProperty("widget", QVariant::fromValue<QObject *>(pPlayerCell));
    // The button is handed over: sender() walks every connection made to
    // the page, several per row, so each Add cost as much as the rows.
    connect(pAddButton, &QPushButton::clicked, this, [this, pAddButton]() { addQuiloPlayerFrom(pAddButton); });

    auto *pLockCell = new QWidget(my_pTable->viewport());
    auto *pLockLayout = new QHBoxLayout(pLockCell);
    pLockLayout->setAlignment(Qt::AlignCenter);
    pLockLayout->addWidget(pRow->pKeyLockBox);

    pRow->pVersionCell = new QWidget(my_pTable->viewport());
    auto *pVersionLayout = new QVBoxLayout(pRow->pVersionCell);
    pRow->pVersionLabel = new QLabel(QString());
    pRow->pVersionLabel->setObjectName(QStringLiteral("versionLabel"));
    pRow->pVersionLabel->setTextFormat(Qt::PlainText);
    pRow->pVersionLabel->setAlignment(Qt::AlignCenter);
    pVersionLayout->addWidget(pRow->pVersionLabel);
    pRow->pUpgradeButton = new QPushButton(tr("Check for Upgrade"));
    pRow->pUpgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    pVersionLayout->addWidget(pRow->pUpgradeButton);
    pRow->pUpgradeButton->setProperty("KD300ID", sKey);
    pRow->pUpgradeButton->setProperty("upgrade", 1);
    connect(pRow->pUpgradeButton, &QPushButton::clicked, this,
            &QuiloSetupWidget::upgradeButtonPressedSlot);

    connect(pRow->pPlayerCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &QuiloSetupWidget::dataChangedSlot, Qt::UniqueConnection);
    connect(pRow->pKeyLockBox, &QCheckBox::stateChanged, this, &QuiloSetupWidget::dataChangedSlot,
            Qt::UniqueConnection);
    pRow->pPlayerCombo->setModel(my_pPlayerModel);
    my_pTable->setItem(n, 0, pNameItem);
    my_pTable->setCellWidget(n, 1, pPlayerCell);
    my_pTable->setCellWidget(n, 2, pLockCell);
    my_pTable->setCellWidget(n, 3, pRow->pVersionCell);
    pColumnHeader->setSectionResizeMode(QHeaderView::ResizeToContents);
    pRowHeader->setSectionResizeMode(QHeaderView::ResizeToContents);

    my_aRows.insert(sKey, pRow);
    dataChangedSlot();

    pKeypad->enableSyncStatusPolling(true);
    pKeypad->enableKeypadPolling(true);
    connect(pKeypad, &AbstractQuiloDevice::QuiloUpgradingStatusChanged, this,
            &QuiloSetupWidget::upgradeStateChangedSlot, Qt::UniqueConnection);

    QNetworkReply *pReply = pKeypad->sendNetworkRequest(QStringLiteral("/ci_conf"), kd300Query(),
                                                        QString(), 11000);
    if (pReply) {
        pReply->setProperty("KD300ID", sKey);
        AbstractQuiloDevice::limitReplySize(pReply, kMaxAnswerBytes);
        connect(pReply, &QNetworkReply::finished, this,
                &QuiloSetupWidget::processCurrentKD300ConfigSlot);
    }
    addDiscoveredKD300ElementsToKD300Devices();

    qDebug().noquote() << QStringLiteral("inserted row ") + QString::number(n);
}

void QuiloSetupWidget::tableWidgetItemChangedSlot(QTableWidgetItem *item)
{
    if (!item)
        return;
    qDebug().noquote() << QStringLiteral("tableWidgetItemChangedSlot ") + pointerText(item)
                    + QStringLiteral(" ") + item->text();
    if (item->type() != kNameItemType)
        return;
    auto *pKeypad = qobject_cast<KeypadDevice *>(item->data(kKeypadRole).value<QObject *>());
    RowData *pRow = rowForKeypad(pKeypad);
    if (!pRow)
        return;
    const QString sText = item->text();
    if (sText == pRow->sSentName)
        return;
    if (sText.trimmed().isEmpty()) {
        // A keypad without a name cannot be told apart; the cell takes back
        // the name it has (and comes back here with it, which sends nothing).
        item->setText(pRow->sSentName);
        return;
    }
    if (sText.size() > kMaxNameLength) {
        int nLength = kMaxNameLength;
        // Never split a surrogate pair: half a character would go out as '?'.
        if (sText.at(nLength - 1).isHighSurrogate())
            --nLength;
        // The cut edit comes back through this slot and is sent from there.
        item->setText(sText.left(nLength));
        return;
    }
    pRow->sSentName = sText;
    pKeypad->setPlayerName(sText);
}

void QuiloSetupWidget::itemClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

void QuiloSetupWidget::itemDoubleClickedSlot(QTableWidgetItem *item)
{
    Q_UNUSED(item)
}

// ---------------------------------------------------------------- players

void QuiloSetupWidget::playerAddedSlot(MUSCDevice *pDevice)
{
    if (!pDevice)
        return;
    connect(pDevice, &MUSCDevice::PlayerZoneChanged, this, &QuiloSetupWidget::playerZoneChangedSlot,
            Qt::UniqueConnection);
    connect(pDevice, &MUSCDevice::PlayerGroupingChanged, this,
            &QuiloSetupWidget::playerZoneChangedSlot, Qt::UniqueConnection);

    if (pDevice->isSlave()) {
        qDebug().noquote() << QStringLiteral("0skipping slave player ") + pDevice->getName();
        return;
    }

    if (!my_lArrivedPlayers.contains(pDevice))
        my_lArrivedPlayers.append(pDevice);
    if (!my_pArrivalTimer->isActive())
        my_pArrivalTimer->start();
}

void QuiloSetupWidget::listArrivedPlayersSlot()
{
    const QList<QPointer<MUSCDevice>> lArrived = my_lArrivedPlayers;
    my_lArrivedPlayers.clear();

    QHash<QString, QStandardItem *> aEntries;
    for (int i = 0; i < my_pPlayerModel->rowCount(); ++i) {
        QStandardItem *pItem = my_pPlayerModel->item(i);
        if (pItem)
            aEntries.insert(pItem->data(kPlayerKeyRole).toString(), pItem);
    }
    QList<QStandardItem *> lNew;
    bool bChanged = false;
    for (const QPointer<MUSCDevice> &pDevice : lArrived) {
        // Gone, or grouped under another player, since it arrived.
        if (!pDevice || pDevice->isSlave())
            continue;
        bChanged = true;
        const QString sKey = pDevice->uniqueKeyMAC();
        my_aListedPlayers.insert(sKey);
        if (QStandardItem *pEntry = aEntries.value(sKey)) {
            // Found again after going offline: one entry per key.
            pEntry->setText(pDevice->getName());
            continue;
        }
        auto *pEntry = new QStandardItem(pDevice->getName());
        pEntry->setData(sKey, kPlayerKeyRole);
        pEntry->setEditable(false);
        aEntries.insert(sKey, pEntry);
        lNew.append(pEntry);
    }
    if (!bChanged)
        return;
    if (!lNew.isEmpty())
        my_pPlayerModel->invisibleRootItem()->appendRows(lNew);
    my_pPlayerModel->sort(0, Qt::AscendingOrder);

    scheduleTableGeometry(0);
    addDiscoveredKD300ElementsToKD300Devices();
    updateQuiloPlayerPresence();
}

void QuiloSetupWidget::playerRemovedSlot(MUSCDevice *pDevice)
{
    // Entries and assignments are kept by key: the player may come back.
    // One that leaves before it was listed is not listed at all.
    my_lArrivedPlayers.removeAll(pDevice);
    if (pDevice && my_aListedPlayers.remove(pDevice->uniqueKeyMAC()))
        updateQuiloPlayerPresence();
}

void QuiloSetupWidget::playerZoneChangedSlot(MUSCDevice *pDevice)
{
    if (!pDevice)
        return;
    const QString sKey = pDevice->uniqueKeyMAC();
    bool bFound = false;
    for (int i = 0; i < my_pPlayerModel->rowCount(); ++i) {
        QStandardItem *pItem = my_pPlayerModel->item(i);
        if (!pItem || pItem->data(kPlayerKeyRole).toString() != sKey)
            continue;
        if (pDevice->isSlave()) {
            my_aListedPlayers.remove(sKey);
            my_pPlayerModel->removeRow(i);
            scheduleTableGeometry(0);
            removeQuiloPlayer(pDevice);
            return;
        }
        bFound = true;
        if (pDevice->isMaster()) {
            pItem->setText(pDevice->getName());
            updateQuiloPlayerNames();
        }
    }
    if (bFound)
        return;
    if (pDevice->isSlave())
        return;

    playerAddedSlot(pDevice);
    for (int i = 0; i < my_pPlayerModel->rowCount(); ++i) {
        QStandardItem *pItem = my_pPlayerModel->item(i);
        if (!pItem)
            continue;
        if (AbstractQuiloDevice *pKnown = deviceForKey(pItem->data(kPlayerKeyRole).toString()))
            pItem->setText(pKnown->getName());
    }
    updateQuiloPlayerNames();
}

void QuiloSetupWidget::addQuiloPlayerSlot()
{
    addQuiloPlayerFrom(sender());
}

void QuiloSetupWidget::addQuiloPlayerFrom(QObject *pSender)
{
    if (!pSender)
        return;
    RowData *pRow = my_aRows.value(pSender->property("KD300ID").toString());
    if (!pRow || !pRow->pPlayerCombo)
        return;
    // Nothing chosen (no players yet): there is nothing to assign.
    if (pRow->pPlayerCombo->currentIndex() < 0)
        return;
    const QString sKey = pRow->pPlayerCombo->currentData(kPlayerKeyRole).toString();
    if (sKey.isEmpty())
        return;
    if (pRow->lPlayerKeys.contains(sKey)) {
        warn(QStringLiteral("Add Error"), QStringLiteral("Quilo player already being controlled by KD300!"));
        return;
    }
    addQuiloPlayer(pRow->pPlayerCombo->currentText(), sKey, pRow, QStringLiteral("No"));
}

void QuiloSetupWidget::addQuiloPlayer(QString sName, QString sKey, RowData *pRow, QString sKeyLock)
{
    if (!pRow || !pRow->pPlayersLayout)
        return;
    auto *pLine = new QWidget();
    pLine->setObjectName(QStringLiteral("playerLine"));
    auto *pLineLayout = new QHBoxLayout(pLine);
    pLineLayout->setSpacing(0);
    pLineLayout->setContentsMargins(0, 0, 0, 0);
    pLineLayout->addSpacing(10);
    auto *pName = new QLabel(sName);
    pName->setObjectName(QStringLiteral("playerName"));
    pName->setTextFormat(Qt::PlainText);
    pLineLayout->addWidget(pName);
    auto *pRemove = new QPushButton(tr("Remove"));
    pRemove->setObjectName(QStringLiteral("removeButton"));
    pRemove->setFixedWidth(60);
    pLineLayout->addWidget(pRemove);
    connect(pRemove, &QPushButton::clicked, this, &QuiloSetupWidget::removeQuiloPlayerSlot);
    pRemove->setProperty("widget", QVariant::fromValue<QObject *>(pLine));
    pRemove->setProperty("quiloid", sKey);
    pRemove->setProperty("rowdata", QVariant::fromValue<RowData *>(pRow));
    pLine->setProperty("label", QVariant::fromValue<QObject *>(pName));
    pLine->setProperty("quiloid", sKey);
    pLine->setProperty("rowdata", QVariant::fromValue<RowData *>(pRow));

    // A stored player not listed now is shown all the same, greyed: it
    // stays in every upload until the installer removes it.
    pName->setEnabled(listedPlayerForKey(sKey) != nullptr);

    pRow->pPlayersLayout->addWidget(pLine);
    pRow->lPlayerWidgets.append(pLine);
    pRow->lPlayerKeys.append(sKey);

    if (sKeyLock == QLatin1String("Yes"))
        pRow->pKeyLockBox->setChecked(true);

    scheduleTableGeometry(50);
    dataChangedSlot();
}

void QuiloSetupWidget::removeQuiloPlayerSlot()
{
    auto *pButton = qobject_cast<QPushButton *>(sender());
    if (!pButton) {
        qDebug().noquote() << QStringLiteral("unexpected sending object type, expects QPushButton");
        return;
    }
    removeQuiloPlayerWidget(qobject_cast<QWidget *>(pButton->property("widget").value<QObject *>()));
}

void QuiloSetupWidget::removeQuiloPlayerWidget(QWidget *pLine)
{
    if (!pLine)
        return;
    const QString sKey = pLine->property("quiloid").toString();
    auto *pRow = pLine->property("rowdata").value<RowData *>();
    if (!pRow || !pRow->lPlayerWidgets.contains(pLine))
        return;
    pRow->pPlayersLayout->removeWidget(pLine);
    pRow->lPlayerWidgets.removeAll(pLine);
    pRow->lPlayerKeys.removeAll(sKey);
    pLine->hide();
    pLine->deleteLater();
    removeQuiloPlayersDiscoveredFromKD300ConfigFiles(pRow, sKey);
    scheduleTableGeometry(0);
    dataChangedSlot();
}

void QuiloSetupWidget::removeQuiloPlayer(MUSCDevice *pPlayer)
{
    if (!pPlayer)
        return;
    const QList<RowData *> lRows = my_aRows.values();
    for (RowData *pRow : lRows) {
        const QList<QWidget *> lLines = pRow->lPlayerWidgets;
        for (QWidget *pLine : lLines) {
            if (deviceForKey(pLine->property("quiloid").toString()) == pPlayer) {
                removeQuiloPlayerWidget(pLine);
                break;
            }
        }
    }
}

void QuiloSetupWidget::updateQuiloPlayerNames()
{
    for (RowData *pRow : qAsConst(my_aRows)) {
        for (QWidget *pLine : qAsConst(pRow->lPlayerWidgets)) {
            MUSCDevice *pPlayer = listedPlayerForKey(pLine->property("quiloid").toString());
            QLabel *pLabel = lineLabel(pLine);
            if (pPlayer && pLabel)
                pLabel->setText(pPlayer->getName());
        }
    }
}

void QuiloSetupWidget::updateQuiloPlayerPresence()
{
    for (RowData *pRow : qAsConst(my_aRows)) {
        for (QWidget *pLine : qAsConst(pRow->lPlayerWidgets)) {
            if (QLabel *pLabel = lineLabel(pLine))
                pLabel->setEnabled(listedPlayerForKey(pLine->property("quiloid").toString()) != nullptr);
        }
    }
}

MUSCDevice *QuiloSetupWidget::listedPlayerForKey(const QString &sKey) const
{
    return my_aListedPlayers.contains(sKey) ? playerForKey(sKey) : nullptr;
}

void QuiloSetupWidget::dataChangedSlot(int nIndex)
{
    Q_UNUSED(nIndex)
    const QString sText = my_pFileLabel->text();
    if (sText != QLatin1String("Untitled file") && !sText.startsWith(QLatin1Char('*')))
        my_pFileLabel->setText(QStringLiteral("* ") + sText);
    my_bUnsaved = true;
}

void QuiloSetupWidget::scheduleTableGeometry(int nDelayMs)
{
    if (!my_pGeometryTimer->isActive() || my_pGeometryTimer->remainingTime() > nDelayMs)
        my_pGeometryTimer->start(nDelayMs);
}

void QuiloSetupWidget::updateTableGeometry()
{
    if (!my_pTable)
        return;
    my_pTable->resizeColumnsToContents();
    my_pTable->resizeRowsToContents();
    my_pTable->updateGeometry();
}

void QuiloSetupWidget::warn(const QString &sTitle, const QString &sText)
{
    QMessageBox::warning(parentWidget(), sTitle, sText);
}

// ---------------------------------------------------------------- file

QList<KD300Element> QuiloSetupWidget::currentAssignments()
{
    QList<KD300Element> lElements;
    for (auto it = my_aRows.cbegin(); it != my_aRows.cend(); ++it) {
        const RowData *pRow = it.value();
        if (!pRow->pKeypad)
            continue;
        const QString sKeyLock = pRow->pKeyLockBox->isChecked() ? QStringLiteral("Yes")
                                                                : QStringLiteral("No");
        for (const QString &sPlayerKey : pRow->lPlayerKeys) {
            KD300Element aElement;
            aElement.KD300Name = pRow->pKeypad->getName();
            aElement.KD300ID = it.key();
            aElement.PlayerID = sPlayerKey;
            aElement.KeyLock = sKeyLock;
            if (MUSCDevice *pPlayer = listedPlayerForKey(sPlayerKey)) {
                aElement.PlayerName = pPlayer->getName();
            } else if (!namesOtherDevice(sPlayerKey)) {
                // Offline, or found and not ready yet (a reboot): the upload
                // goes to every keypad, and leaving the line out would erase
                // it on all of them. Only the installer's Remove drops it.
                aElement.PlayerName = shownPlayerName(pRow, sPlayerKey);
            } else {
                continue;
            }
            lElements.append(aElement);
        }
    }
    return lElements;
}

QString QuiloSetupWidget::shownPlayerName(const RowData *pRow, const QString &sPlayerKey) const
{
    for (QWidget *pLine : pRow->lPlayerWidgets) {
        if (pLine->property("quiloid").toString() != sPlayerKey)
            continue;
        if (QLabel *pLabel = lineLabel(pLine))
            return pLabel->text();
    }
    return QString();
}

void QuiloSetupWidget::getAndSetTempFileName()
{
    qDebug().noquote() << QStringLiteral("path: ") + DocumentFile::temporaryFolder();
    const QString sName = my_aDocumentFile.chooseTemporaryName(QStringLiteral("KD300-"));
    my_pFileLabel->setText(sName);
    qDebug().noquote() << sName;
}

void QuiloSetupWidget::getAndSetFileName()
{
    const QString sStart = my_aFile.fileName().isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            : my_aFile.fileName();
    const QString sChoice = QFileDialog::getSaveFileName(this, tr("Save As"), sStart,
                                                         QStringLiteral("XML files (*.xml)"));
    qDebug().noquote() << QStringLiteral("saveAsXMLSlot: file path ") + sChoice;
    if (sChoice.isEmpty()) {
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: fileName is not specified");
        return;
    }
    my_aDocumentFile.setChosenName(sChoice);
    my_pFileLabel->setText(sChoice);
}

bool QuiloSetupWidget::writeAssignmentsFile(const QByteArray &document)
{
    const QString sError = my_aDocumentFile.save(document);
    if (sError.isEmpty())
        return true;
    // A name someone else held is gone: the next save picks a fresh one.
    if (my_aDocumentFile.fileName().isEmpty())
        my_pFileLabel->setText(QStringLiteral("Untitled file"));
    warn(my_aDocumentFile.failure() == DocumentFile::OpenFailure ? QStringLiteral("File Open Error")
                                                                 : QStringLiteral("File Close Error"),
         sError);
    return false;
}

bool QuiloSetupWidget::saveDocument()
{
    if (my_aFile.fileName().isEmpty())
        getAndSetTempFileName();
    if (my_aFile.fileName().isEmpty()) {
        qDebug().noquote() << QStringLiteral("cannot save empty file");
        return false;
    }
    QString sWriterError;
    const QByteArray aDocument = utils_writeKD300Document(currentAssignments(), &sWriterError);
    if (!sWriterError.isEmpty())
        qDebug().noquote() << QStringLiteral("0error writing the kd300 document: ") + sWriterError;
    // A truncated file must never count as saved: the upload would spread it.
    if (!writeAssignmentsFile(aDocument))
        return false;
    my_bUnsaved = false;
    my_pFileLabel->setText(my_aFile.fileName());
    return true;
}

void QuiloSetupWidget::saveSlot()
{
    saveDocument();
}

void QuiloSetupWidget::saveAsSlot()
{
    getAndSetFileName();
    if (!my_aFile.fileName().isEmpty())
        saveSlot();
}

void QuiloSetupWidget::loadSlot()
{
    QMessageBox::information(parentWidget(), QStringLiteral("TODO"),
                             QStringLiteral("Implementation not done"));
}

// ---------------------------------------------------------------- read-back

void QuiloSetupWidget::processCurrentKD300ConfigSlot()
{
    auto *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError)
        return;

    const QString sKey = pReply->property("KD300ID").toString();
    if (keypadForKey(sKey)) {
        const QByteArray aBody = pReply->readAll();
        if (aBody.isNull() || aBody != my_aParsedReadBack) {
            my_sParsedReadBackError.clear();
            my_lParsedReadBack = utils_parseKD300Document(aBody, &my_sParsedReadBackError);
            my_aParsedReadBack = aBody;
        }
        const QString sError = my_sParsedReadBackError;
        const QList<KD300Element> lElements = my_lParsedReadBack;
        // An empty body is a keypad that was never sent a document.
        if (!sError.isEmpty() && !aBody.isEmpty())
            qDebug().noquote() << QStringLiteral("0unreadable kd300 config from ") + sKey
                            + QStringLiteral(": ") + sError;
        for (const KD300Element &aElement : lElements) {
            qDebug().noquote() << QStringLiteral("found KD300 ") + aElement.KD300ID
                            + QStringLiteral(" ") + aElement.PlayerID;
            // Each keypad returns the same document; one copy of a pair is enough.
            const QString sPair = aElement.KD300ID + QLatin1Char('\n') + aElement.PlayerID;
            if (my_aReadBackSeen.contains(sPair))
                continue;
            my_aReadBackSeen.insert(sPair);
            my_lReadBack.append(aElement);
        }
    }
    addDiscoveredKD300ElementsToKD300Devices();
}

void QuiloSetupWidget::addDiscoveredKD300ElementsToKD300Devices()
{
    const QList<KD300Element> lElements = my_lReadBack;
    for (const KD300Element &aElement : lElements) {
        RowData *pRow = my_aRows.value(aElement.KD300ID);
        if (!pRow || aElement.PlayerID.isEmpty())
            continue;
        if (pRow->lPlayerKeys.contains(aElement.PlayerID))
            continue;
        // Only a player can be assigned; the file would drop anything else.
        // One not listed yet, or not at all, gets its line at once, greyed,
        // so that the installer sees what every upload keeps.
        if (namesOtherDevice(aElement.PlayerID))
            continue;
        addQuiloPlayer(aElement.PlayerName, aElement.PlayerID, pRow, aElement.KeyLock);
    }
}

void QuiloSetupWidget::removeQuiloPlayersDiscoveredFromKD300ConfigFiles(RowData *pRow, QString sKey)
{
    if (!pRow || !pRow->pKeypad)
        return;
    const QString sKeypadKey = pRow->pKeypad->uniqueKeyMAC();
    // Every copy: a copy left behind would bring the player back at the next
    // re-application. The pair stays marked as seen, so a late keypad's stale
    // document does not bring it back either.
    for (int i = my_lReadBack.size() - 1; i >= 0; --i) {
        const KD300Element &aElement = my_lReadBack.at(i);
        if (aElement.KD300ID == sKeypadKey && aElement.PlayerID == sKey)
            my_lReadBack.removeAt(i);
    }
}

// ---------------------------------------------------------------- upload

bool QuiloSetupWidget::keypadUpgrading()
{
    for (auto it = my_aRows.cbegin(); it != my_aRows.cend(); ++it) {
        KeypadDevice *pKeypad = keypadForKey(it.key());
        if (pKeypad && pKeypad->my_aUpgradeState.bInProgress)
            return true;
    }
    return false;
}

void QuiloSetupWidget::uploadSlot()
{
    if (keypadUpgrading()) {
        warn(QStringLiteral("Upgrade In Progress"),
             QStringLiteral("Please wait for all keypads to finish upgrading before uploading"));
        return;
    }
    if (!saveDocument() || my_bUnsaved) {
        warn(QStringLiteral("Unsaved Changes"), QStringLiteral("Please save configuration file before uploading."));
        return;
    }
    my_pUploadButton->setEnabled(false);

    if (!my_pProgressDialog) {
        my_pProgressDialog = new QProgressDialog(QStringLiteral("Uploading..."), QStringLiteral("Cancel"),
                                                 0, 100, parentWidget() ? parentWidget() : this,
                                                 windowFlags() & ~Qt::WindowContextHelpButtonHint);
        my_pProgressDialog->setObjectName(QStringLiteral("uploadProgress"));
        // The error text can carry what a keypad answered: never rich text.
        // The dialog's own label stays, so the layout below keeps it above its button.
        if (auto *pLabel = my_pProgressDialog->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            pLabel->setTextFormat(Qt::PlainText);
        auto *pBar = new QProgressBar();
        pBar->setTextVisible(false);
        my_pProgressDialog->setBar(pBar);
        connect(my_pProgressDialog, &QProgressDialog::canceled, this, &QuiloSetupWidget::cancelUploadSlot);
        auto *pLayout = new QVBoxLayout();
        const QObjectList lChildren = my_pProgressDialog->children();
        for (QObject *pChild : lChildren) {
            auto *pWidget = qobject_cast<QWidget *>(pChild);
            if (!pWidget)
                continue;
            if (qobject_cast<QPushButton *>(pWidget)) {
                pWidget->setMaximumWidth(100);
                pLayout->addWidget(pWidget, 0, Qt::AlignCenter);
            } else {
                pLayout->addWidget(pWidget);
            }
        }
        my_pProgressDialog->setLayout(pLayout);
    }

    my_pProgressDialog->reset();
    my_pUploadCountdown->start();
    my_pProgressDialog->setWindowModality(Qt::WindowModal);
    my_pProgressDialog->setWindowTitle(QStringLiteral("Upload To Quilo"));
    my_pProgressDialog->setLabelText(QStringLiteral("Uploading..."));
    my_pProgressDialog->setAutoReset(false);
    my_pProgressDialog->setValue(0);
    my_pProgressDialog->setCancelButtonText(QStringLiteral("Cancel"));
    my_pProgressDialog->show();

    const QUrlQuery aQuery = kd300Query();
    if (!saveDocument()) {
        // The file on disk may be cut short: send it nowhere.
        my_pUploadCountdown->addFailure(QString(), my_aDocumentFile.errorText());
        my_pUploadCountdown->sendingDone();
        return;
    }

    const QString sFileName = my_aFile.fileName();
    QByteArray aLastDocument;
    for (auto it = my_aRows.cbegin(); it != my_aRows.cend(); ++it) {
        KeypadDevice *pKeypad = keypadForKey(it.key());
        if (!pKeypad)
            continue;
        // Every keypad gets the whole document, whatever its chooser shows.
        qDebug().noquote() << QStringLiteral("uploading config to master player ") + pKeypad->getName()
                        + QStringLiteral(", path ") + sFileName;
        // Read whole for each keypad, as the file is now: a file body reaches
        // the network thread in 16 KiB pieces, each asked for through this
        // thread, and every keypad's request waited behind the others'
        // pieces. A file that cannot be read goes the file's own road, which
        // says why.
        QFile aSaved(sFileName);
        const bool bRead = aSaved.open(QIODevice::ReadOnly);
        QByteArray aDocument = bRead ? aSaved.readAll() : QByteArray();
        const bool bHaveDocument = bRead && aSaved.error() == QFileDevice::NoError;
        aSaved.close();
        // Held once for all the requests while it stays the same.
        if (aDocument == aLastDocument)
            aDocument = aLastDocument;
        aLastDocument = aDocument;
        QNetworkReply *pReply = bHaveDocument
                ? pKeypad->postXMLData(QStringLiteral("/ci_conf"), aQuery, aDocument)
                : pKeypad->postXMLFile(QStringLiteral("/ci_conf"), aQuery, sFileName);
        if (!pReply) {
            const QString sText = QStringLiteral("could not post xml file to player ") + pKeypad->getName();
            qDebug().noquote() << sText;
            my_pUploadCountdown->addFailure(pKeypad->getName(), sText);
            continue;
        }
        my_pUploadCountdown->track(pReply, pKeypad->getName());
        if (my_pProgressDialog->wasCanceled())
            break;
    }
    my_pUploadCountdown->sendingDone();
}

void QuiloSetupWidget::uploadRequestFinishedSlot(QNetworkReply *pReply, bool bFailed)
{
    if (bFailed)
        qDebug().noquote() << QStringLiteral("0error uploading kd300 config ") + pReply->url().query();
}

void QuiloSetupWidget::finishUpload()
{
    if (my_pProgressDialog) {
        if (!my_pProgressDialog->wasCanceled()) {
            // The last failure is the one shown, as it always was.
            const QList<UploadCountdown::Failure> lFailures = my_pUploadCountdown->failures();
            my_pProgressDialog->setValue(100);
            my_pProgressDialog->setLabelText(!lFailures.isEmpty()
                                                     ? QStringLiteral("Error: %1").arg(lFailures.last().sError)
                                                     : QStringLiteral("Successfully Uploaded"));
        }
        my_pProgressDialog->setCancelButtonText(QStringLiteral("Ok"));
    }
    my_pUploadButton->setEnabled(true);
}

void QuiloSetupWidget::cancelUploadSlot()
{
    my_pUploadCountdown->abortAll();
}

// ---------------------------------------------------------------- versions

void QuiloSetupWidget::pollGitVersionSlot(KeypadDevice *pKeypad)
{
    if (!pKeypad)
        return;
    QNetworkReply *pReply = pKeypad->sendNetworkRequest(QStringLiteral("/GitVersion"), QUrlQuery(),
                                                        QString(), 11000);
    if (!pReply)
        return;
    pReply->setProperty("KD300ID", pKeypad->uniqueKeyMAC());
    AbstractQuiloDevice::limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &QuiloSetupWidget::updateKeypadVersionSlot);
}

void QuiloSetupWidget::updateKeypadVersionSlot()
{
    auto *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    KeypadDevice *pKeypad = keypadForKey(pReply->property("KD300ID").toString());
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0error getting KD300 version ")
                        + pReply->request().url().toString();
        if (pKeypad) {
            QPointer<KeypadDevice> pGuard(pKeypad);
            QTimer::singleShot(1000, this, [this, pGuard]() {
                if (pGuard)
                    pollGitVersionSlot(pGuard);
            });
        }
        return;
    }
    RowData *pRow = rowForKeypad(pKeypad);
    if (!pRow)
        return;
    QByteArray aBody = pReply->readAll();
    const int nNul = aBody.indexOf('\0');
    if (nNul >= 0)
        aBody.truncate(nNul);
    pRow->pVersionLabel->setText(QString::fromLatin1(aBody));
    qDebug().noquote() << QStringLiteral("0GitVersion ") + pRow->pVersionLabel->text();
    qDebug().noquote() << QStringLiteral("0updated GitVersion ") + pKeypad->getName();
}

// ---------------------------------------------------------------- upgrades

void QuiloSetupWidget::upgradeButtonPressedSlot()
{
    auto *pButton = qobject_cast<QPushButton *>(sender());
    if (!pButton)
        return;
    const QString sKey = pButton->property("KD300ID").toString();
    const int nMode = pButton->property("upgrade").toInt();
    RowData *pRow = my_aRows.value(sKey);
    KeypadDevice *pKeypad = keypadForKey(sKey);
    if (!pKeypad || !pRow)
        return;
    connect(pKeypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged, this,
            &QuiloSetupWidget::upgradeStatusChangedSlot, Qt::UniqueConnection);
    if (nMode != 0) {
        pKeypad->upgradeCheckSlot();
        my_pUpgradeMessageBox->setText(QStringLiteral("Checking for Upgrade..."));
        my_pUpgradeMessageBox->show();
        return;
    }
    // Kept for a start the service turns down.
    pRow->pUpgradeButton->setProperty("versionText", pRow->pVersionLabel->text());
    pKeypad->upgradeThis();
    pRow->pUpgradeButton->setEnabled(false);
    pRow->pUpgradeButton->setProperty("starting", true);
    my_pUploadButton->setEnabled(false);
    pRow->pVersionLabel->setText(QStringLiteral("Upgrading..."));
}

void QuiloSetupWidget::restoreUpgradeRow(RowData *pRow, KeypadDevice *pKeypad)
{
    pRow->pUpgradeButton->setProperty("starting", false);
    pRow->pUpgradeButton->setProperty("upgrade", 1);
    pRow->pUpgradeButton->setText(QStringLiteral("Check for Upgrade"));
    pRow->pUpgradeButton->setEnabled(true);
    pRow->pVersionLabel->setText(pKeypad->my_sVersion.isEmpty()
                                         ? pRow->pUpgradeButton->property("versionText").toString()
                                         : pKeypad->my_sVersion);
    if (!keypadUpgrading() && !my_pUploadCountdown->isRunning())
        my_pUploadButton->setEnabled(true);
}

void QuiloSetupWidget::upgradeStatusChangedSlot(AbstractQuiloDevice::UpgradeStatus status)
{
    auto *pKeypad = qobject_cast<KeypadDevice *>(sender());
    RowData *pRow = rowForKeypad(pKeypad);
    if (!pRow)
        return;
    const bool bStarting = pRow->pUpgradeButton->property("starting").toBool()
            && !pKeypad->my_aUpgradeState.bInProgress;
    switch (status) {
    case AbstractQuiloDevice::UpgradeAvailable:
        my_pUpgradeMessageBox->setText(QStringLiteral("Upgrade Available"));
        // After a start this is no refusal: an answer that also says the
        // upgrade runs is classified so, and the keypad may be flashing.
        if (bStarting)
            break;
        pRow->pUpgradeButton->setText(QStringLiteral("Upgrade Now"));
        pRow->pUpgradeButton->setProperty("upgrade", 0);
        break;
    case AbstractQuiloDevice::NoUpgradeAvailable:
        my_pUpgradeMessageBox->setText(QStringLiteral("No update available"));
        if (bStarting)
            restoreUpgradeRow(pRow, pKeypad);
        pRow->pUpgradeButton->setText(QStringLiteral("Check for Upgrade"));
        break;
    case AbstractQuiloDevice::UpgradeInProgress:
        my_pUpgradeMessageBox->setText(QStringLiteral("Upgrade in progress"));
        break;
    case AbstractQuiloDevice::UpgradeCheckFailed:
        my_pUpgradeMessageBox->setText(QStringLiteral("Could not check for upgrade, try again later"));
        if (bStarting) {
            // Refused or unreachable: no upgrade runs, so the row must not wait for one.
            restoreUpgradeRow(pRow, pKeypad);
            my_pUpgradeMessageBox->show();
        }
        break;
    default:
        break;
    }
}

void QuiloSetupWidget::upgradeStateChangedSlot(AbstractQuiloDevice::UpgradeState state)
{
    auto *pKeypad = qobject_cast<KeypadDevice *>(sender());
    RowData *pRow = rowForKeypad(pKeypad);
    if (!pRow)
        return;
    if (!state.bInProgress) {
        pRow->pVersionLabel->setText(pKeypad->my_sVersion);
        pRow->pUpgradeButton->setEnabled(true);
        // Not while an upload runs: a second one would cut into its count-down.
        if (!keypadUpgrading() && !my_pUploadCountdown->isRunning())
            my_pUploadButton->setEnabled(true);
        pRow->pUpgradeButton->setProperty("upgrade", 1);
    } else {
        pRow->pUpgradeButton->setProperty("starting", false);
        pRow->pVersionLabel->setText(QStringLiteral("Step %1 of %2 - %3%")
                                             .arg(state.nStep)
                                             .arg(state.nTotal)
                                             .arg(state.nPercent));
    }
}

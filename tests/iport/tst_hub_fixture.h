#ifndef TST_HUB_FIXTURE_H
#define TST_HUB_FIXTURE_H

// Simulated players found by a discovery browser and filed in a registry,
// feeding a small stand-in page that owns a QuiloHubSelector the way the
// setup pages do (its own lists, hub and state, a MasterPlayer combo and a
// table whose control rows hold PLAYER combos), or one of the two real
// setup pages inside a host window.

#include "DeviceFarm.h"
#include "ModalAnswerer.h"
#include "ScopedEnvironment.h"
#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "devices/MUSCDevice.h"
#include "discovery/KVRBrowser.h"
#include "discovery/PlayerManager.h"
#include "iport/QuiloHubSelector.h"
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"
#include "iport/iPortSetupWidget.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "lutron/LutronSetupWidget.h"
#include "SimulatedLutronController.h"

#include <QAction>

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

// Plain member functions serve as its slots: no moc needed in a header.
class HubTestPage : public QWidget
{
public:
    // The hub works through the hooks set up here, which hold `this` and read members when called.
    // A test can therefore change bConfigured, sFilePath or my_bModified after construction and
    // the hub sees the new value at its next call.
    HubTestPage(QWidget *pBoxParent, PlayerManager *pManager, const QuiloHubSelector::Texts &texts)
        : QWidget(pBoxParent), my_pManager(pManager)
    {
        auto *pLayout = new QVBoxLayout(this);
        masterCombo = new QComboBox(this);
        masterCombo->setObjectName(QStringLiteral("MasterPlayer"));
        table = new QTableWidget(0, 4, this);
        pLayout->addWidget(masterCombo);
        pLayout->addWidget(table);

        QuiloHubSelector::PageHooks aHooks;
        aHooks.pPage = this;
        aHooks.pBoxParent = pBoxParent;
        aHooks.pMasterCombo = masterCombo;
        aHooks.pTable = table;
        aHooks.storage = [this]() {
            // Holds addresses of the page's own members, so what the hub stores there is what the
            // page and the fixture's accessors read. Pointer members are passed by address too,
            // which lets the hub replace the pointer itself.
            QuiloHubSelector::Storage aStorage;
            aStorage.ppPlayerMap = &my_pPlayerMap;
            aStorage.pPlayerNames = &my_lPlayerNames;
            aStorage.pMasterCandidates = &my_lMasterCandidates;
            aStorage.ppMasterPlayer = &my_pMasterPlayer;
            aStorage.pMasterPlayerState = &my_nMasterPlayerState;
            aStorage.ppProgressDialog = &my_pProgressDialog;
            return aStorage;
        };
        aHooks.readPlayerMap = [this]() { return my_pManager ? my_pManager->playerMap : nullptr; };
        aHooks.isConfigured = [this]() { return bConfigured; };
        aHooks.isModified = [this]() { return my_bModified; };
        aHooks.filePath = [this]() { return sFilePath; };
        // Counts the request even when no fSave is set. The page itself writes no file and leaves
        // my_bModified as it is; a test that needs either does it in fSave.
        aHooks.save = [this]() {
            ++nSaves;
            if (fSave)
                fSave();
        };
        hub = new QuiloHubSelector(texts, aHooks, this);
        // The hub is given the page's slots, and those call straight into the hub again. The reply
        // slots depend on being reached by a signal, as they take the reply from sender().
        hub->wireSlots(this, &HubTestPage::updateMasterPlayerSlot, &HubTestPage::updateComboboxSlot,
                       &HubTestPage::finishedPlayerConnectSlot, &HubTestPage::playerConnectErrorSlot,
                       &HubTestPage::processReplySlot, &HubTestPage::processErrorSlot);
    }

    // A control row per name: "delete" in column 0, a PLAYER combo in column 2.
    void addControlRows(const QStringList &lSelected)
    {
        for (const QString &sName : lSelected) {
            const int nRow = table->rowCount();
            table->insertRow(nRow);
            table->setItem(nRow, 0, new QTableWidgetItem(QStringLiteral("delete")));
            auto *pCombo = new QComboBox();
            pCombo->addItems(my_lPlayerNames);
            // On a combo that is not editable this selects a matching entry and otherwise changes
            // nothing, so a name that is not yet in my_lPlayerNames leaves the row on the first
            // entry.
            pCombo->setCurrentText(sName);
            // Connected after the combo is filled and set, so that neither counts as an
            // installer's edit.
            connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &HubTestPage::updateComboboxSlot);
            table->setCellWidget(nRow, 2, pCombo);
        }
    }

    QMap<QString, MUSCDevice *> *my_pPlayerMap = nullptr;
    QStringList my_lPlayerNames {QString()};
    QStringList my_lMasterCandidates;
    MUSCDevice *my_pMasterPlayer = nullptr;
    int my_nMasterPlayerState = QuiloHubSelector::MasterPlayerDefault;
    QProgressDialog *my_pProgressDialog = nullptr;
    bool my_bModified = false;
    bool bConfigured = false;
    QString sFilePath;
    std::function<void()> fSave;
    int nSaves = 0;
    QComboBox *masterCombo = nullptr;
    QTableWidget *table = nullptr;
    QuiloHubSelector *hub = nullptr;

    // The page's slots.
    void playerAddedSlot(MUSCDevice *aDevice) { hub->playerAdded(aDevice); }
    void playerRemovedSlot(MUSCDevice *aDevice) { hub->playerRemoved(aDevice); }
    void updateMasterPlayerSlot(int index) { hub->masterPicked(index); }
    // As on a page: an installer's change is an edit.
    void updateComboboxSlot(int) { my_bModified = true; }
    void uploadXMLToMasterSlot() { hub->upload(); }
    void finishedPlayerConnectSlot() { hub->readBackFinished(qobject_cast<QNetworkReply *>(sender())); }
    void playerConnectErrorSlot(QNetworkReply::NetworkError error) { hub->readBackError(error); }
    void processReplySlot() { hub->uploadReplyFinished(qobject_cast<QNetworkReply *>(sender())); }
    void processErrorSlot(QNetworkReply::NetworkError error) { hub->uploadReplyError(error); }

private:
    PlayerManager *my_pManager;
};

// What a page says, as the installer and the log see it.
struct HubPageTexts
{
    // Value of `type` in the page's read-back request, by which readBack() tells the two real
    // pages apart.
    QString sQuery;
    QString sRemovedLog;
    QString sGreyedLog;
    QString sUploadLog;
    QString sQuestion;
    // Empty where the page logs nothing.
    QString sNotStoredLog;
    QString sFoundLog;
    QString sPickedLog;
    QString sMasterPostLog;
    QString sReplyBodyLog;
    QString sDeleteErrorLog;
};

// The pages under test: the stand-in above, or a real setup page inside a
// host window built as the program builds it (its registry reached through
// the page's parent chain), the page switcher detached and shown as main does.
// The other real page is cut off from the registry, so boxes and requests
// come from the page under test alone, unless both pages are asked for.
class HubFixture
{
public:
    enum Kind { StandIn,
                IPortPage,
                LutronPage };

    explicit HubFixture(Kind eKind = StandIn, bool bBothPages = false)
        : kind(eKind)
    {
        // Done before the farm and the page are built, so that whatever they look up through these
        // variables points into the temporary directory.
        for (const char *pName : {"HOME", "TMPDIR", "XDG_CONFIG_HOME"})
            my_aEnvironment.set(pName, my_aDir.path().toUtf8());
        farm = new DeviceFarm();
        if (kind == StandIn) {
            root = new QObject();
            manager = new PlayerManager(root);
            browser = new KVRBrowser(root);
            pGlobalKVRBrowser = browser;
            auto *pStack = new QStackedWidget();
            pStack->resize(700, 500);
            standIn = new HubTestPage(pStack, manager, QuiloHubSelector::iPortTexts());
            pStack->addWidget(standIn);
            pStack->show();
            boxParent = pStack;
            // A signal reaches its receivers in connection order, so the page hears of a removal
            // before the browser does.
            QObject::connect(manager, &PlayerManager::PlayerManagerAddedKVRDevice, standIn,
                             &HubTestPage::playerAddedSlot);
            QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, standIn,
                             &HubTestPage::playerRemovedSlot);
            QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, browser,
                             &KVRBrowser::removeKVRDeviceSlot);
            selector = standIn->hub;
            masterCombo = standIn->masterCombo;
            table = standIn->table;
        } else {
            window = new ControllerMainWindow();
            manager = window->my_pPlayerManager;
            CIConfigWidget *pSwitcher = window->my_pConfigWidget;
            // Taken out of the window, the switcher becomes a top-level widget that the window no
            // longer deletes, hence its own delete in the destructor. Changing the parent also
            // hides a widget, so it needs show() afterwards.
            pSwitcher->setParent(nullptr);
            pSwitcher->resize(900, 900);
            pSwitcher->show();
            boxParent = pSwitcher;
            iport = window->my_piPortSetupWidget;
            lutron = window->my_pLutronSetupWidget;
            QWidget *pOther = kind == IPortPage ? static_cast<QWidget *>(lutron) : iport;
            if (!bBothPages)
                QObject::disconnect(manager, nullptr, pOther, nullptr);
            if (kind == IPortPage) {
                pSwitcher->my_piPortAction->trigger();
                page = iport;
                // With both pages kept, both pointers stay set. The accessors still find the page
                // under test, because they check for LutronPage before they look at `iport`.
                if (!bBothPages)
                    lutron = nullptr;
            } else {
                pSwitcher->my_pLutronAction->trigger();
                page = lutron;
                if (!bBothPages)
                    iport = nullptr;
            }
            selector = page->findChild<QuiloHubSelector *>();
            masterCombo = page->findChild<QComboBox *>(QStringLiteral("MasterPlayer"));
            table = page->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
            uploadButton = page->findChild<QPushButton *>(QStringLiteral("uploadXMLToMaster"));
            pathEdit = page->findChild<QLineEdit *>(QStringLiteral("configurationFilePath"));
        }
        boxes = new ModalAnswerer();
        boxes->setHandler([this](QWidget *pModal) { return answerFileDialog(pModal); });
        boxes->start();
    }

    // The answerer goes first, as its handler uses this object. Then the page goes, while the
    // registry it refers to still exists, and after it the registry and browser, or the window.
    // The farm is last, so the players outlive what talks to them. The global browser pointer is
    // cleared before `root` deletes the browser.
    ~HubFixture()
    {
        delete boxes;
        if (kind == StandIn) {
            delete boxParent;
            pGlobalKVRBrowser = nullptr;
            delete root;
        } else {
            delete boxParent;
            delete window;
        }
        delete farm;
    }

    HubPageTexts texts() const
    {
        HubPageTexts t;
        if (kind == LutronPage) {
            t.sQuery = QStringLiteral("lutron");
            t.sRemovedLog = QStringLiteral("LutronSetupWidget::playerRemovedSlot: removed player ");
            t.sGreyedLog = QStringLiteral("Lutron playerRemovedSlot: configured player ");
            t.sUploadLog = QStringLiteral("LutronSetupWidget::uploadXMLToMasterSlot()");
            t.sQuestion = QStringLiteral("Lutron device is not configured.  Uploading will remove any previous "
                                         "configuration from Quilo.\n\nContinue?");
            t.sFoundLog = QStringLiteral("finishedPlayerConnectSlot: xml file exist, master player ");
            t.sPickedLog = QStringLiteral("LutronSetupWidget::updateMasterPlayerSlot: master player is ");
            t.sReplyBodyLog = QStringLiteral("LutronSetupWidget::processLutronReplySlot() ");
            return t;
        }
        t.sQuery = QStringLiteral("iport");
        t.sRemovedLog = QStringLiteral("iPortSetupWidget::playerRemovedSlot: removed player ");
        t.sGreyedLog = QStringLiteral("iPort playerRemovedSlot: configured player ");
        t.sUploadLog = QStringLiteral("iPortSetupWidget::uploadXMLToMasterSlot()");
        t.sQuestion = QStringLiteral("No iPort devices configured.  Uploading will remove any previous "
                                     "configuration from Quilo.\n\nContinue?");
        t.sNotStoredLog = QStringLiteral("finishedPlayerConnectSlot: xml file does not exist, the player is not a master");
        t.sMasterPostLog = QStringLiteral("iPort uploadXMLToMasterSlot: master ");
        t.sDeleteErrorLog = QStringLiteral("iPort processiPortErrorSlot: ");
        return t;
    }

    // A PLAYER combo whose player leaves shows it on as absent.
    bool keepsAbsentPlayers() const { return kind != LutronPage; }

    // ------------------------------------------------ the page's storage
    QStringList names() const
    {
        // The Lutron page keeps its name lists in my_pLutronDevices, while hub, state and flag are
        // members of the page.
        if (kind == LutronPage)
            return lutron->my_pLutronDevices->my_lPlayerNames;
        return iport ? iport->my_lPlayerNames : standIn->my_lPlayerNames;
    }
    QStringList candidates() const
    {
        if (kind == LutronPage)
            return lutron->my_pLutronDevices->my_lMasterCandidates;
        return iport ? iport->my_lMasterCandidates : standIn->my_lMasterCandidates;
    }
    MUSCDevice *hub() const
    {
        if (kind == LutronPage)
            return lutron->my_pMasterPlayer;
        return iport ? iport->my_pMasterPlayer : standIn->my_pMasterPlayer;
    }
    QString hubName() const { return hub() ? hub()->getName() : QString(); }
    int state() const
    {
        if (kind == LutronPage)
            return lutron->my_nMasterPlayerState;
        return iport ? iport->my_nMasterPlayerState : standIn->my_nMasterPlayerState;
    }
    QProgressDialog *pageDialog() const
    {
        if (kind == LutronPage)
            return lutron->my_pProgressDialog;
        return iport ? iport->my_pProgressDialog : standIn->my_pProgressDialog;
    }
    bool modified() const
    {
        if (kind == LutronPage)
            return lutron->my_bModified;
        return iport ? iport->my_bModified : standIn->my_bModified;
    }
    void setModified(bool bModified)
    {
        if (kind == LutronPage)
            lutron->my_bModified = bModified;
        else if (iport)
            iport->my_bModified = bModified;
        else
            standIn->my_bModified = bModified;
    }
    void setFilePath(const QString &sPath)
    {
        if (pathEdit)
            pathEdit->setText(sPath);
        else
            standIn->sFilePath = sPath;
    }
    QString filePath() const { return pathEdit ? pathEdit->text() : standIn->sFilePath; }

    // A configuration with one control per name, bound to that player (an
    // empty name: to no player); with no name, still something configured.
    void configure(const QStringList &lPlayers)
    {
        if (kind == StandIn) {
            // Set by hand, because with no names there are no rows to show that something is
            // configured. Players must be known already, since the rows are filled from
            // my_lPlayerNames.
            standIn->bConfigured = true;
            standIn->addControlRows(lPlayers);
            standIn->my_bModified = false;
        } else if (kind == LutronPage) {
            configureLutron(lPlayers);
        } else {
            configureIPort(lPlayers);
        }
    }
    // Counts only rows whose first cell says "delete", from 0. For nControl 1 the first such row
    // raises nSeen to 1, and the second one matches and gives its combo; other rows are passed
    // over. Null when there are fewer controls.
    QComboBox *playerCombo(int nControl) const
    {
        int nSeen = 0;
        for (int nRow = 0; nRow < table->rowCount(); ++nRow) {
            QTableWidgetItem *pItem = table->item(nRow, 0);
            if (pItem && pItem->text() == QLatin1String("delete") && nSeen++ == nControl)
                return qobject_cast<QComboBox *>(table->cellWidget(nRow, 2));
        }
        return nullptr;
    }
    QStringList masterItems() const
    {
        QStringList lItems;
        for (int i = 0; i < masterCombo->count(); ++i)
            lItems << masterCombo->itemText(i);
        return lItems;
    }
    void upload()
    {
        // click() does nothing on a disabled button, so an upload that the page does not allow at
        // the moment is not forced.
        if (uploadButton)
            uploadButton->click();
        else
            standIn->uploadXMLToMasterSlot();
    }
    // A player the registry already holds, announced to the page once more.
    void announceToPage(MUSCDevice *pPlayer)
    {
        if (page)
            QMetaObject::invokeMethod(page, "playerAddedSlot", Q_ARG(MUSCDevice *, pPlayer));
        else
            standIn->playerAddedSlot(pPlayer);
    }

    // ------------------------------------------------ players
    static QHostAddress host(int nLastOctet) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(nLastOctet)); }

    SimulatedPlayer *addPlayer(int nLastOctet, const QString &sName, const QString &sModel = QString(),
                               quint16 nPort = 11000, const QString &sMac = QString())
    {
        SimulatedPlayer *pPlayer = farm->addPlayer(host(nLastOctet), sName, sMac, nPort);
        if (pPlayer && !sModel.isEmpty())
            pPlayer->setModel(sModel);
        return pPlayer;
    }

    // Announces the players and waits until the registry holds n players.
    bool waitPlayers(int n, int nTimeoutMs = 20000)
    {
        // Players that went offline stay gone.
        for (SimulatedDevice *pDevice : farm->devices())
            if (pDevice->answersQueries() && pDevice->kind() == SimulatedDevice::Player)
                farm->announce(pDevice);
        // n is the size of the whole registry, not the number of new players: with two filed and
        // one added, pass 3. The comparison is >=, so a number already reached returns at once.
        return QTest::qWaitFor([&]() { return manager->playerMap->size() >= n; }, nTimeoutMs);
    }
    // Relies on deviceKey() having the same form as the key the registry files under; null when
    // the player is not filed.
    MUSCDevice *device(const SimulatedDevice *pSim) const
    {
        return manager->playerMap->value(pSim->deviceKey(), nullptr);
    }
    // A player leaves as when its link gives up on it, and stays away.
    void goOffline(SimulatedDevice *pSim)
    {
        // Silenced before the signal, so that it does not answer a query and get filed again;
        // waitPlayers() skips it for the same reason.
        pSim->setAnswersQueries(false);
        MUSCDevice *pDevice = device(pSim);
        // On failure this leaves goOffline() but not the calling test, which is marked as failed
        // and goes on.
        QVERIFY(pDevice);
        // The registry schedules the device for deletion in response, so a pointer from device()
        // must not be used once events have run.
        emit pDevice->PlayerWentOffline(pDevice);
    }
    // The read-back this page sent to a player, or an empty request.
    LoggedRequest readBack(const SimulatedDevice *pSim) const
    {
        const QList<LoggedRequest> lAll = pSim->requestLog()->requests();
        for (const LoggedRequest &aRequest : lAll)
            if (aRequest.path == QLatin1String("/ci_conf") && aRequest.method == QLatin1String("GET")
                && aRequest.queryValue(QStringLiteral("type")) == texts().sQuery)
                return aRequest;
        // An empty method is the mark for "not sent", which waitReadBack() tests. A second
        // read-back to the same player goes unnoticed, as the first match wins.
        return LoggedRequest();
    }
    bool waitReadBack(const SimulatedDevice *pSim, int nTimeoutMs = 5000) const
    {
        return QTest::qWaitFor([&]() { return !readBack(pSim).method.isEmpty(); }, nTimeoutMs);
    }

    // The configuration file the page would have saved.
    QString writeFile(const QByteArray &aBytes)
    {
        // One path for every call, so a second call replaces the first file. The caller still has
        // to pass the path on with setFilePath() or queueFile(). The file is closed, and so
        // written out, on return.
        const QString sPath = my_aDir.filePath(QStringLiteral("config.xml"));
        QFile aFile(sPath);
        if (!aFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        aFile.write(aBytes);
        return sPath;
    }
    static QByteArray readFile(const QString &sPath)
    {
        QFile aFile(sPath);
        return aFile.open(QIODevice::ReadOnly) ? aFile.readAll() : QByteArray();
    }
    QString dir() const { return my_aDir.path(); }

    // Save dialogs: the next answers, in order; an empty path cancels.
    void queueFile(const QString &sPath) { my_lFiles.append(sPath); }
    int fileDialogs() const { return my_nFileDialogs; }

    // The hub's view of the upload dialog; pageDialog() reads the pointer the page itself stores,
    // so a test can compare the two.
    QProgressDialog *dialog() const { return selector->uploadDialog(); }
    QString dialogButtonText() const
    {
        QPushButton *pButton = dialog() ? dialog()->findChild<QPushButton *>() : nullptr;
        return pButton ? pButton->text() : QString();
    }

    Kind kind;
    DeviceFarm *farm = nullptr;
    QObject *root = nullptr;
    PlayerManager *manager = nullptr;
    // Null for the real pages, as are `root` and `standIn`; `manager` is set for every kind.
    KVRBrowser *browser = nullptr;
    ControllerMainWindow *window = nullptr;
    QWidget *boxParent = nullptr;
    HubTestPage *standIn = nullptr;
    QWidget *page = nullptr;
    iPortSetupWidget *iport = nullptr;
    LutronSetupWidget *lutron = nullptr;
    SimulatedLutronController *controller = nullptr;
    QuiloHubSelector *selector = nullptr;
    QComboBox *masterCombo = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *uploadButton = nullptr;
    QLineEdit *pathEdit = nullptr;
    ModalAnswerer *boxes = nullptr;

private:
    void configureIPort(const QStringList &lPlayers)
    {
        auto *pKeypad = new iPortDevice();
        pKeypad->IP = QStringLiteral("127.0.0.200");
        pKeypad->modelIP = QStringLiteral("Test Keypad (127.0.0.200)");
        pKeypad->macaddr = QStringLiteral("00:11:22:33:44:55");
        pKeypad->keyLabels = QStringList {QStringLiteral("1"), QStringLiteral("2")};
        for (const QString &sLabel : qAsConst(pKeypad->keyLabels)) {
            auto *pRaw = new iPortButton();
            pRaw->label = sLabel;
            pKeypad->rawButtons.append(pRaw);
        }
        for (const QString &sPlayer : lPlayers) {
            auto *pButton = new iPortButton();
            // Every control sits on key "1", one of the two raw keys made above, and takes the
            // first action the page offers.
            pButton->label = QStringLiteral("1");
            pButton->PlayerName = sPlayer;
            pButton->action = iport->my_lActionNames.value(0);
            pKeypad->buttons.append(pButton);
        }
        pKeypad->controlCount = pKeypad->buttons.size();
        // The keypad is complete before the page loads it, and the flag is cleared last, so the
        // setup does not pass for an installer's edit. Nothing here deletes the keypad: the page's
        // list holds the pointer.
        iport->my_lConfigDevices.append(pKeypad);
        iport->loadDataToUI();
        iport->my_bModified = false;
    }

    // The controller's system read through Add Device, then a control of
    // one keypad per name.
    void configureLutron(const QStringList &lPlayers)
    {
        // Connecting is done once; a later call finds the controller set and goes straight to the
        // keypad.
        if (!controller) {
            controller = farm->addLutronController(QHostAddress(QStringLiteral("127.0.0.250")));
            QVERIFY(controller);
            QVERIFY(controller->setDatabaseFile(QStringLiteral(QUILO_SOURCE_DIR)
                                                + QStringLiteral("/tests/lutron/data/pylutron-test_complex_xml-COMPLEX_XML.xml")));
            controller->setCredentials(QStringLiteral("installer"), kLutronPassword);
            lutron->findChild<QLineEdit *>(QStringLiteral("lutronIP"))->setText(controller->address().toString());
            lutron->findChild<QLineEdit *>(QStringLiteral("lutronUsername"))->setText(controller->username());
            lutron->findChild<QLineEdit *>(QStringLiteral("lutronPassword"))->setText(controller->password());
            auto *pAdd = lutron->findChild<QPushButton *>(QStringLiteral("lutronConnect"));
            pAdd->click();
            // Waits for both conditions, since a filled map alone does not show that the page has
            // finished and enabled the button again.
            QTRY_VERIFY_WITH_TIMEOUT(!lutron->my_pLutronDevices->my_pDeviceMap->isEmpty() && pAdd->isEnabled(), 15000);
        }
        LutronDevice *pKeypad = lutron->my_pLutronDevices->my_pDeviceMap->value(QStringLiteral("40"), nullptr);
        QVERIFY(pKeypad);
        // At least one control, so that an empty list still configures something. value(i) then
        // gives an empty name, and a name that findText() does not find gives -1, which max()
        // turns into entry 0.
        const int nControls = std::max(1, int(lPlayers.size()));
        for (int i = 0; i < nControls; ++i) {
            // A click on the keypad's row adds a control below those made before: with the keypad
            // at row 5 the first combo is in row 6 and the second in row 7. my_nTableRow is read
            // again on each pass.
            emit table->itemClicked(table->item(pKeypad->my_nTableRow, 0));
            QComboBox *pCombo = qobject_cast<QComboBox *>(table->cellWidget(pKeypad->my_nTableRow + 1 + i, 2));
            QVERIFY(pCombo);
            pCombo->setCurrentIndex(std::max(0, pCombo->findText(lPlayers.value(i))));
        }
        QVERIFY(!lutron->my_pConfigDevices->my_pDeviceMap->isEmpty());
        lutron->my_bModified = false;
    }

    bool answerFileDialog(QWidget *pModal)
    {
        auto *pDialog = qobject_cast<QFileDialog *>(pModal);
        if (!pDialog)
            return false;
        ++my_nFileDialogs;
        // With nothing queued the dialog is cancelled, as it is for an empty path. The count goes
        // up either way.
        ModalAnswerer::answerFileDialog(pDialog, my_lFiles.isEmpty() ? QString() : my_lFiles.takeFirst());
        return true;
    }

public:
    // With characters the document writes escaped.
    inline static const QString kLutronPassword = QStringLiteral("s3cr&t\"pw");

private:
    QTemporaryDir my_aDir;
    ScopedEnvironment my_aEnvironment;
    QStringList my_lFiles;
    int my_nFileDialogs = 0;
};

#endif // TST_HUB_FIXTURE_H

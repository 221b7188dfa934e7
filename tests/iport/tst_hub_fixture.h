#ifndef TST_HUB_FIXTURE_H
#define TST_HUB_FIXTURE_H

// Simulated players found by a discovery browser and filed in a registry,
// feeding a small stand-in page that owns a QuiloHubSelector the way the
// setup pages do: its own lists, hub and state, a MasterPlayer combo and a
// table whose control rows hold PLAYER combos.

#include "DeviceFarm.h"
#include "ModalAnswerer.h"
#include "devices/MUSCDevice.h"
#include "discovery/KVRBrowser.h"
#include "discovery/PlayerManager.h"
#include "iport/QuiloHubSelector.h"

#include <QComboBox>
#include <QFile>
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
        aHooks.save = [this]() {
            ++nSaves;
            if (fSave)
                fSave();
        };
        hub = new QuiloHubSelector(texts, aHooks, this);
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
            pCombo->setCurrentText(sName);
            connect(pCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                    &HubTestPage::updateComboboxSlot);
            table->setCellWidget(nRow, 2, pCombo);
        }
    }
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
    int nComboSlotCalls = 0;
    QComboBox *masterCombo = nullptr;
    QTableWidget *table = nullptr;
    QuiloHubSelector *hub = nullptr;

    // The page's slots.
    void playerAddedSlot(MUSCDevice *aDevice) { hub->playerAdded(aDevice); }
    void playerRemovedSlot(MUSCDevice *aDevice) { hub->playerRemoved(aDevice); }
    void updateMasterPlayerSlot(int index) { hub->masterPicked(index); }
    void updateComboboxSlot(int) { ++nComboSlotCalls; }
    void uploadXMLToMasterSlot() { hub->upload(); }
    void finishedPlayerConnectSlot() { hub->readBackFinished(qobject_cast<QNetworkReply *>(sender())); }
    void playerConnectErrorSlot(QNetworkReply::NetworkError error) { hub->readBackError(error); }
    void processReplySlot() { hub->uploadReplyFinished(qobject_cast<QNetworkReply *>(sender())); }
    void processErrorSlot(QNetworkReply::NetworkError error) { hub->uploadReplyError(error); }

private:
    PlayerManager *my_pManager;
};

class HubFixture
{
public:
    explicit HubFixture(const QuiloHubSelector::Texts &texts = QuiloHubSelector::iPortTexts())
    {
        farm = new DeviceFarm();
        root = new QObject();
        manager = new PlayerManager(root);
        browser = new KVRBrowser(root);
        pGlobalKVRBrowser = browser;
        stack = new QStackedWidget();
        stack->resize(700, 500);
        page = new HubTestPage(stack, manager, texts);
        stack->addWidget(page);
        stack->show();
        QObject::connect(manager, &PlayerManager::PlayerManagerAddedKVRDevice, page,
                         &HubTestPage::playerAddedSlot);
        QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, page, &HubTestPage::playerRemovedSlot);
        QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, browser,
                         &KVRBrowser::removeKVRDeviceSlot);
        boxes = new ModalAnswerer();
        boxes->start();
    }

    ~HubFixture()
    {
        delete boxes;
        delete stack;
        pGlobalKVRBrowser = nullptr;
        delete root;
        delete farm;
    }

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
            if (pDevice->answersQueries())
                farm->announce(pDevice);
        return QTest::qWaitFor([&]() { return manager->playerMap->size() >= n; }, nTimeoutMs);
    }
    MUSCDevice *device(const SimulatedDevice *pSim) const
    {
        return manager->playerMap->value(pSim->deviceKey(), nullptr);
    }
    // A player leaves as when its link gives up on it, and stays away.
    void goOffline(SimulatedDevice *pSim)
    {
        pSim->setAnswersQueries(false);
        MUSCDevice *pDevice = device(pSim);
        QVERIFY(pDevice);
        emit pDevice->PlayerWentOffline(pDevice);
    }
    QString hubName() const { return page->my_pMasterPlayer ? page->my_pMasterPlayer->getName() : QString(); }

    // The configuration file the page would have saved.
    QString writeFile(const QByteArray &aBytes)
    {
        const QString sPath = my_aDir.filePath(QStringLiteral("config.xml"));
        QFile aFile(sPath);
        if (!aFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        aFile.write(aBytes);
        return sPath;
    }
    QString dir() const { return my_aDir.path(); }

    QProgressDialog *dialog() const { return page->hub->uploadDialog(); }
    QString dialogButtonText() const
    {
        QPushButton *pButton = dialog() ? dialog()->findChild<QPushButton *>() : nullptr;
        return pButton ? pButton->text() : QString();
    }

    DeviceFarm *farm = nullptr;
    QObject *root = nullptr;
    PlayerManager *manager = nullptr;
    KVRBrowser *browser = nullptr;
    QStackedWidget *stack = nullptr;
    HubTestPage *page = nullptr;
    ModalAnswerer *boxes = nullptr;

private:
    QTemporaryDir my_aDir;
};

#endif // TST_HUB_FIXTURE_H

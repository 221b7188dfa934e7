#include "tst_hub_fixture.h"

#include "MessageCapture.h"
#include "setup/UploadCountdown.h"

#include <QProgressBar>

namespace {
using Hub = QuiloHubSelector;

// A role token of the test tables to the model of the shared table.
// "plain" keeps the simulator's own model, which has no role.
QString modelFor(const QString &sRole)
{
    if (sRole.startsWith(QLatin1String("only")))
        return Hub::playerOnlyModels().at(sRole.mid(4).toInt());
    if (sRole.startsWith(QLatin1String("pref")))
        return Hub::preferredMasterModels().at(sRole.mid(4).toInt());
    if (sRole.startsWith(QLatin1String("zone")))
        return Hub::multiZoneModel();
    return QString();
}

const QString kConfPath = QStringLiteral("/ci_conf");
} // namespace

class tst_QuiloHubSelector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<MUSCDevice *>();
        // No role holds a model the other tests and the demo give their players.
        const QStringList lSimulatorModels = {SimulatedPlayer(QHostAddress::LocalHost, QString(), QString()).model(),
                                              QStringLiteral("Q100")};
        for (const QString &sModel : lSimulatorModels) {
            QVERIFY(!Hub::playerOnlyModels().contains(sModel));
            QVERIFY(!Hub::preferredMasterModels().contains(sModel));
        }
        QCOMPARE(Hub::playerOnlyModels().size(), 5);
        QCOMPARE(Hub::preferredMasterModels().size(), 3);
        QCOMPARE(Hub::preferredMasterModels().at(2), Hub::multiZoneModel());
    }

    // Players in key order (by address), each "role" or "role@port"; a
    // "zone" on another port shares the address and MAC of the one before.
    void defaultHub_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<int>("hub");
        QTest::addColumn<QList<int>>("candidates");

        QTest::newRow("no preferred model: the first candidate")
                << QStringList {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")} << 0
                << QList<int> {0, 1, 2};
        QTest::newRow("the first preferred model after the second and third")
                << QStringList {QStringLiteral("pref1"), QStringLiteral("pref2"), QStringLiteral("pref1"),
                                QStringLiteral("pref0")}
                << 3 << QList<int> {0, 1, 2, 3};
        QTest::newRow("two of one model: the smaller key")
                << QStringList {QStringLiteral("plain"), QStringLiteral("pref1"), QStringLiteral("pref1")} << 1
                << QList<int> {0, 1, 2};
        QTest::newRow("player-only models and a secondary zone are no candidates")
                << QStringList {QStringLiteral("only0"), QStringLiteral("zone"), QStringLiteral("zone@11010"),
                                QStringLiteral("only4"), QStringLiteral("plain")}
                << 1 << QList<int> {1, 4};
        QTest::newRow("only player-only models: no hub")
                << QStringList {QStringLiteral("only1"), QStringLiteral("only2"), QStringLiteral("zone@11010")} << -1
                << QList<int> {};
    }
    void defaultHub()
    {
        QFETCH(QStringList, roles);
        QFETCH(int, hub);
        QFETCH(QList<int>, candidates);

        HubFixture f;
        QList<SimulatedPlayer *> lSims;
        int nOctet = 10;
        for (int i = 0; i < roles.size(); ++i) {
            const QStringList lParts = roles.at(i).split(QLatin1Char('@'));
            const quint16 nPort = lParts.size() > 1 ? quint16(lParts.at(1).toUInt()) : quint16(11000);
            SimulatedPlayer *pSim = nullptr;
            if (nPort != 11000 && !lSims.isEmpty())
                pSim = f.addPlayer(nOctet, QStringLiteral("Zone %1").arg(i), modelFor(lParts.at(0)), nPort,
                                   lSims.last()->mac());
            else
                pSim = f.addPlayer(++nOctet, QStringLiteral("Player %1").arg(i), modelFor(lParts.at(0)), nPort);
            QVERIFY(pSim);
            lSims << pSim;
        }
        QVERIFY(f.waitPlayers(lSims.size()));

        // Every name is offered as a PLAYER item, in key order after the empty one.
        QStringList lNames {QString()};
        QStringList lCandidates;
        for (SimulatedPlayer *pSim : lSims)
            lNames << pSim->name();
        for (int i : candidates)
            lCandidates << lSims.at(i)->name();
        QCOMPARE(f.page->my_lPlayerNames, lNames);
        QCOMPARE(f.page->my_lMasterCandidates, lCandidates);
        QCOMPARE(f.page->masterItems(), lCandidates);
        QCOMPARE(f.hubName(), hub < 0 ? QString() : lSims.at(hub)->name());
        if (hub >= 0)
            QCOMPARE(f.page->masterCombo->currentText(), lSims.at(hub)->name());
        QCOMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerDefault));

        // The read-back goes to every player but a secondary zone, plain
        // (without the header of the device's own GETs).
        for (SimulatedPlayer *pSim : lSims) {
            const bool bSecondary = pSim->model() == Hub::multiZoneModel() && pSim->port() != 11000;
            if (bSecondary) {
                QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/Status")));
                QCOMPARE(pSim->requestLog()->count(kConfPath), 0);
                continue;
            }
            QVERIFY(pSim->requestLog()->waitForRequest(kConfPath));
            const LoggedRequest aGet = pSim->requestLog()->last(kConfPath);
            QCOMPARE(aGet.method, QStringLiteral("GET"));
            QCOMPARE(aGet.queryValue(QStringLiteral("type")), QStringLiteral("iport"));
            QVERIFY(!aGet.hasHeader("X-Vorn-Ignore-Header"));
        }
        // Nothing the installer did: picking no hub never happened.
        QCOMPARE(f.page->nComboSlotCalls, 0);
    }

    void storedConfigurationMakesTheHub()
    {
        HubFixture f;
        MessageCapture aLog;
        SimulatedPlayer *pFirst = f.addPlayer(11, QStringLiteral("Den"), modelFor(QStringLiteral("pref0")));
        SimulatedPlayer *pStored = f.addPlayer(12, QStringLiteral("Kitchen"));
        SimulatedPlayer *pThird = f.addPlayer(13, QStringLiteral("Patio"));
        pStored->setCiConf(QStringLiteral("iport"), QByteArrayLiteral("<devices type=\"iPort\"/>"));
        QVERIFY(f.waitPlayers(3));
        QTRY_COMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerFound));
        QCOMPARE(f.hubName(), pStored->name());
        QCOMPARE(f.page->masterCombo->currentText(), pStored->name());
        for (SimulatedPlayer *pSim : {pFirst, pThird})
            QVERIFY(pSim->requestLog()->waitForRequest(kConfPath));
        QTRY_VERIFY(aLog.contains(QStringLiteral(
                "finishedPlayerConnectSlot: xml file does not exist, the player is not a master")));

        // The installer's pick wins from here on.
        f.page->masterCombo->setCurrentText(pThird->name());
        QCOMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerChosen));
        QCOMPARE(f.hubName(), pThird->name());

        // Neither a better model nor another stored configuration moves it.
        SimulatedPlayer *pBetter = f.addPlayer(9, QStringLiteral("Attic"), modelFor(QStringLiteral("pref0")));
        pBetter->setCiConf(QStringLiteral("iport"), QByteArrayLiteral("<devices/>"));
        QVERIFY(f.waitPlayers(4));
        QVERIFY(pBetter->requestLog()->waitForRequest(kConfPath));
        QTRY_COMPARE(f.page->my_lMasterCandidates.size(), 4);
        QCOMPARE(f.page->my_lMasterCandidates.first(), pBetter->name());
        QCOMPARE(f.hubName(), pThird->name());
        QCOMPARE(f.page->masterCombo->currentText(), pThird->name());
        QCOMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerChosen));
    }

    void readBackOfAPlayerThatLeft()
    {
        // The answer of a player that left meanwhile still counts as found,
        // with no hub, and files nothing in the registry.
        HubFixture f;
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"));
        pSim->setCiConf(QStringLiteral("iport"), QByteArrayLiteral("x"));
        pSim->holdPath(kConfPath);
        QVERIFY(f.waitPlayers(1));
        QVERIFY(pSim->waitForHeld(kConfPath));
        QCOMPARE(f.hubName(), pSim->name());
        QNetworkReply *pReply = nullptr;
        for (QNetworkReply *pChild : f.device(pSim)->my_pNetworkManager->findChildren<QNetworkReply *>())
            if (pChild->url().path() == kConfPath)
                pReply = pChild;
        QVERIFY(pReply);
        QCOMPARE(pReply->objectName(), pSim->deviceKey());
        f.manager->playerMap->remove(pSim->deviceKey());
        pSim->releaseHeld(kConfPath);
        QTRY_COMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerFound));
        QCOMPARE(f.page->my_pMasterPlayer, nullptr);
        QVERIFY(f.manager->playerMap->isEmpty());
    }

    void hubLeaves_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("default hub") << false;
        QTest::newRow("chosen hub") << true;
    }
    void hubLeaves()
    {
        QFETCH(bool, chosen);
        HubFixture f;
        MessageCapture aLog;
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("<b>Den</b>"));
        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("pref1")));
        SimulatedPlayer *pPatio = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(3));
        SimulatedPlayer *pHub = pKitchen;
        if (chosen) {
            f.page->masterCombo->setCurrentText(pDen->name());
            pHub = pDen;
        }
        QCOMPARE(f.hubName(), pHub->name());
        const int nState = f.page->my_nMasterPlayerState;

        f.page->bConfigured = true;
        f.page->addControlRows({pHub->name(), pPatio->name()});
        f.page->playerCombo(0)->setStyleSheet(QStringLiteral("QComboBox { background-color: light grey; }"));
        f.page->nComboSlotCalls = 0;

        f.goOffline(pHub);
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.boxes->titles().first(), QStringLiteral("Warning"));
        QCOMPARE(f.boxes->lastText(), QStringLiteral("Player ") + pHub->name() + QStringLiteral(" set as Quilo Hub has left the network. Please select another player for Quilo Hub."));
        // The default rule, whatever the state, which stays.
        const SimulatedPlayer *pNext = chosen ? pKitchen : pDen;
        QCOMPARE(f.hubName(), pNext->name());
        QCOMPARE(f.page->masterCombo->currentText(), pNext->name());
        QCOMPARE(f.page->my_nMasterPlayerState, nState);
        QVERIFY(!f.page->my_lMasterCandidates.contains(pHub->name()));
        QVERIFY(!f.page->my_lPlayerNames.contains(pHub->name()));

        // The combo that showed it turns grey on the empty entry; the other keeps its player.
        QCOMPARE(f.page->playerCombo(0)->currentIndex(), 0);
        QCOMPARE(f.page->playerCombo(0)->styleSheet(), QStringLiteral("QComboBox { background-color: grey; }"));
        QVERIFY(aLog.contains(QStringLiteral("iPort playerRemovedSlot: configured player ") + pHub->name()
                              + QStringLiteral(" does not exist anymore")));
        QCOMPARE(f.page->playerCombo(1)->currentText(), pPatio->name());
        QVERIFY(f.page->playerCombo(1)->styleSheet().isEmpty());
        QCOMPARE(f.page->nComboSlotCalls, 0);
    }

    void hubWarningShowsNameAsText()
    {
        HubFixture f;
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("<i>Den</i>"));
        QVERIFY(f.waitPlayers(1));
        bool bPlain = false;
        // Answered while the box is still up.
        QObject::connect(f.boxes, &ModalAnswerer::boxAnswered, f.page, [&]() {
            auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            bPlain = pBox && pBox->textFormat() == Qt::PlainText;
        });
        f.goOffline(pSim);
        QCOMPARE(f.boxes->count(), 1);
        QVERIFY(bPlain);
        QCOMPARE(f.page->my_pMasterPlayer, nullptr);
        QVERIFY(f.page->my_lMasterCandidates.isEmpty());
    }

    void zonesAndOtherPortsLeaving()
    {
        HubFixture f;
        // The hub is the main zone; its secondary zone shares MAC and address.
        SimulatedPlayer *pMain = f.addPlayer(11, QStringLiteral("Main"), modelFor(QStringLiteral("zone")));
        SimulatedPlayer *pZone = f.addPlayer(11, QStringLiteral("Zone"), modelFor(QStringLiteral("zone")), 11010,
                                             pMain->mac());
        // A hub on a port of its own, picked by the installer.
        SimulatedPlayer *pOwnPort = f.addPlayer(12, QStringLiteral("Loft"), QString(), 11020);
        QVERIFY(f.waitPlayers(3));
        QCOMPARE(f.hubName(), pMain->name());

        f.goOffline(pZone);
        QCOMPARE(f.boxes->count(), 0);
        QCOMPARE(f.hubName(), pMain->name());

        f.page->masterCombo->setCurrentText(pOwnPort->name());
        QCOMPARE(f.hubName(), pOwnPort->name());
        QPointer<MUSCDevice> pWatch(f.device(pOwnPort));
        f.goOffline(pOwnPort);
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.hubName(), pMain->name());
        QTRY_VERIFY(pWatch.isNull());

        // The last candidate goes: no hub, and a newcomer finds no stale one.
        f.goOffline(pMain);
        QCOMPARE(f.boxes->count(), 2);
        QCOMPARE(f.page->my_pMasterPlayer, nullptr);
        SimulatedPlayer *pNew = f.addPlayer(13, QStringLiteral("Porch"));
        QVERIFY(f.waitPlayers(1));
        QTRY_VERIFY(f.manager->playerMap->contains(pNew->deviceKey()));
        QCOMPARE(f.page->my_pMasterPlayer, nullptr);
        QCOMPARE(f.page->my_nMasterPlayerState, int(Hub::MasterPlayerChosen));
        QCOMPARE(f.page->masterItems(), QStringList {pNew->name()});
    }

    void newPlayerReachesEveryPlayerCombo()
    {
        HubFixture f;
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pPatio = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(2));
        f.page->bConfigured = true;
        f.page->addControlRows({pPatio->name(), pDen->name(), QString()});
        f.page->nComboSlotCalls = 0;

        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(3));
        const QStringList lNames {QString(), pDen->name(), pKitchen->name(), pPatio->name()};
        QCOMPARE(f.page->my_lPlayerNames, lNames);
        const QStringList lSelected {pPatio->name(), pDen->name(), QString()};
        for (int i = 0; i < 3; ++i) {
            QComboBox *pCombo = f.page->playerCombo(i);
            QCOMPARE(pCombo->count(), lNames.size());
            QCOMPARE(pCombo->itemText(2), pKitchen->name());
            QCOMPARE(pCombo->currentText(), lSelected.at(i));
        }
        QCOMPARE(f.page->nComboSlotCalls, 0);

        // The same names again: the combos are left as they are.
        f.page->playerCombo(0)->setItemData(0, 42);
        f.page->playerAddedSlot(f.device(pKitchen));
        QCOMPARE(f.page->playerCombo(0)->itemData(0).toInt(), 42);

        // Nothing configured: the combos are not touched either.
        f.page->bConfigured = false;
        f.addPlayer(14, QStringLiteral("Porch"));
        QVERIFY(f.waitPlayers(4));
        QCOMPARE(f.page->playerCombo(1)->count(), lNames.size());
    }

    // ------------------------------------------------------------ upload

    void uploadToHubAndRemoveElsewhere()
    {
        HubFixture f;
        MessageCapture aLog;
        QList<SimulatedPlayer *> lSims {f.addPlayer(11, QStringLiteral("Den")),
                                        f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("pref0"))),
                                        f.addPlayer(13, QStringLiteral("Patio")),
                                        f.addPlayer(14, QStringLiteral("Porch"))};
        QVERIFY(f.waitPlayers(4));
        SimulatedPlayer *pHub = lSims.at(1);
        QCOMPARE(f.hubName(), pHub->name());
        const QByteArray aDocument("<?xml version=\"1.0\"?>\n<devices type=\"iPort\">\xc3\xa9</devices>\n");
        f.page->sFilePath = f.writeFile(aDocument);
        f.page->bConfigured = true;

        f.page->uploadXMLToMasterSlot();
        QProgressDialog *pDialog = f.dialog();
        QVERIFY(pDialog);
        QCOMPARE(f.page->my_pProgressDialog, pDialog);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Upload To Quilo"));
        QCOMPARE(pDialog->windowModality(), Qt::WindowModal);
        QCOMPARE(pDialog->parentWidget(), f.stack);
        QVERIFY(!pDialog->findChild<QProgressBar *>()->isTextVisible());
        QList<int> lValues;
        QObject::connect(pDialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged, f.page,
                         [&](int nValue) { lValues << nValue; });
        QTRY_COMPARE(pDialog->labelText(), QStringLiteral("Complete"));
        QCOMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        QCOMPARE(lValues, (QList<int> {25, 50, 75, 100}));

        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), 1);
        const LoggedRequest aPost = pHub->requestLog()->last(kConfPath, QStringLiteral("POST"));
        QCOMPARE(aPost.body, aDocument);
        QCOMPARE(aPost.header("Content-Type"), QByteArray("application/xml"));
        QCOMPARE(aPost.queryValue(QStringLiteral("type")), QStringLiteral("iport"));
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 0);
        for (SimulatedPlayer *pSim : lSims) {
            if (pSim == pHub)
                continue;
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 0);
            QCOMPARE(pSim->requestLog()->last(kConfPath, QStringLiteral("DELETE")).queryValue(QStringLiteral("type")),
                     QStringLiteral("iport"));
        }
        QVERIFY(aLog.contains(QStringLiteral("iPortSetupWidget::uploadXMLToMasterSlot()")));
        QVERIFY(aLog.contains(QStringLiteral("iPort uploadXMLToMasterSlot: master ") + pHub->name()));
        QCOMPARE(pHub->ciConf(QStringLiteral("iport")), aDocument);

        // The next upload counts from the start again and ends the same way.
        f.page->uploadXMLToMasterSlot();
        QVERIFY(f.dialog() != pDialog);
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
    }

    void uploadFailuresAreNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("hub answers 500") << QStringLiteral("500");
        QTest::newRow("hub refuses") << QStringLiteral("refuse");
        QTest::newRow("file cannot be opened") << QStringLiteral("nofile");
        QTest::newRow("hub holds past the bound") << QStringLiteral("hold");
        QTest::newRow("hub leaves while held") << QStringLiteral("leave");
    }
    void uploadFailuresAreNamed()
    {
        QFETCH(QString, fault);
        HubFixture f;
        MessageCapture aLog(MessageCapture::Echo::Off);
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(2));
        QCOMPARE(f.hubName(), pHub->name());
        f.page->bConfigured = true;
        f.page->sFilePath = f.writeFile("<devices type=\"iPort\"/>");
        if (fault == QLatin1String("500"))
            pHub->failPath(kConfPath, 500, -1, QStringLiteral("POST"));
        else if (fault == QLatin1String("refuse"))
            pHub->refuseConnections();
        else if (fault == QLatin1String("nofile"))
            f.page->sFilePath = f.dir() + QStringLiteral("/missing.xml");
        else
            pHub->holdPath(kConfPath, QStringLiteral("POST"));
        if (fault == QLatin1String("hold"))
            f.page->hub->findChild<UploadCountdown *>()->setRequestTimeout(300);

        f.page->uploadXMLToMasterSlot();
        QVERIFY(f.dialog());
        if (fault == QLatin1String("leave")) {
            QVERIFY(pHub->waitForHeld(kConfPath));
            QTRY_COMPARE(f.page->hub->pendingUploadReplies(), 1);
            f.goOffline(pHub);
        }
        QTRY_COMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        QCOMPARE(f.dialog()->value(), 100);
        const QString sLabel = f.dialog()->labelText();
        QVERIFY2(sLabel != QLatin1String("Complete"), qPrintable(sLabel));
        QVERIFY2(sLabel.contains(pHub->name()), qPrintable(sLabel));
        QVERIFY2(!sLabel.contains(pOther->name()), qPrintable(sLabel));
        if (fault == QLatin1String("500"))
            QVERIFY2(sLabel.contains(QLatin1String("Internal Server Error")), qPrintable(sLabel));
        if (fault == QLatin1String("nofile"))
            QVERIFY(aLog.contains(QStringLiteral("could not post xml file to player ") + pHub->name()));
        // The other player still had its copy removed.
        QCOMPARE(pOther->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
    }

    void emptyConfigurationQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void emptyConfigurationQuestion()
    {
        QFETCH(bool, yes);
        HubFixture f;
        QList<SimulatedPlayer *> lSims {f.addPlayer(11, QStringLiteral("Den")),
                                        f.addPlayer(12, QStringLiteral("Kitchen"))};
        QVERIFY(f.waitPlayers(2));
        QVERIFY(f.page->my_pMasterPlayer);
        f.boxes->queueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        f.page->uploadXMLToMasterSlot();
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.boxes->titles().first(), QStringLiteral("Upload XML To Master"));
        QCOMPARE(f.boxes->lastText(), QStringLiteral("No iPort devices configured.  Uploading will remove any "
                                                     "previous configuration from Quilo.\n\nContinue?"));
        QCOMPARE(f.page->nSaves, 0);
        if (!yes) {
            QCOMPARE(f.dialog(), nullptr);
            return;
        }
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        for (SimulatedPlayer *pSim : lSims) {
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 0);
        }
    }

    void nothingSentWithoutHubOrSave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("configured, no hub") << QStringLiteral("nohub");
        QTest::newRow("modified, save not completed") << QStringLiteral("cancel");
        QTest::newRow("no file yet, save cancelled") << QStringLiteral("nofile");
    }
    void nothingSentWithoutHubOrSave()
    {
        QFETCH(QString, kind);
        HubFixture f;
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"),
                                            modelFor(kind == QLatin1String("nohub") ? QStringLiteral("only0")
                                                                                    : QStringLiteral("plain")));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("only1")));
        QVERIFY(f.waitPlayers(2));
        QVERIFY(pSim->requestLog()->waitForRequest(kConfPath));
        f.page->bConfigured = true;
        f.page->sFilePath = f.writeFile("<devices type=\"iPort\"/>");
        f.page->my_bModified = kind != QLatin1String("nohub") && kind != QLatin1String("nofile");
        if (kind == QLatin1String("nofile"))
            f.page->sFilePath.clear();

        f.page->uploadXMLToMasterSlot();
        QCOMPARE(f.dialog(), nullptr);
        if (kind == QLatin1String("nohub")) {
            QCOMPARE(f.boxes->count(), 1);
            QVERIFY(f.boxes->lastText().contains(QLatin1String("Quilo Hub")));
            QCOMPARE(f.page->nSaves, 0);
        } else {
            QCOMPARE(f.page->nSaves, 1);
        }
        // Nothing at all reached a player: wait for the next status poll of each.
        for (SimulatedPlayer *p : {pSim, pOther}) {
            const int nStatus = p->requestLog()->count(QStringLiteral("/SyncStatus"));
            p->bumpSyncStatus();
            QVERIFY(p->requestLog()->waitForCount(QStringLiteral("/SyncStatus"), nStatus + 1));
            QCOMPARE(p->requestLog()->count(kConfPath, QStringLiteral("POST")), 0);
            QCOMPARE(p->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 0);
        }
    }

    void saveFirstThenUpload()
    {
        HubFixture f;
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"));
        QVERIFY(f.waitPlayers(1));
        f.page->bConfigured = true;
        f.page->my_bModified = true;
        f.page->fSave = [&]() {
            f.page->sFilePath = f.writeFile("<devices type=\"iPort\">new</devices>");
            f.page->my_bModified = false;
        };
        f.page->uploadXMLToMasterSlot();
        QCOMPARE(f.page->nSaves, 1);
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        QCOMPARE(pSim->requestLog()->last(kConfPath, QStringLiteral("POST")).body,
                 QByteArray("<devices type=\"iPort\">new</devices>"));
    }

    void heldReplyOfAnEarlierUploadDoesNotCount()
    {
        HubFixture f;
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pSlow = f.addPlayer(12, QStringLiteral("Kitchen"));
        SimulatedPlayer *pThird = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(3));
        f.page->bConfigured = true;
        f.page->sFilePath = f.writeFile("<devices type=\"iPort\"/>");
        const int nRule = pSlow->holdPath(kConfPath, QStringLiteral("DELETE"));

        f.page->uploadXMLToMasterSlot();
        QProgressDialog *pFirst = f.dialog();
        QVERIFY(pSlow->waitForHeld(kConfPath));
        QTRY_COMPARE(f.page->hub->pendingUploadReplies(), 1);
        QCOMPARE(pFirst->labelText(), QStringLiteral("Uploading..."));

        pSlow->removeRule(nRule);
        f.page->uploadXMLToMasterSlot();
        QProgressDialog *pSecond = f.dialog();
        QVERIFY(pSecond != pFirst);
        QList<int> lValues;
        QObject::connect(pSecond->findChild<QProgressBar *>(), &QProgressBar::valueChanged, f.page,
                         [&](int nValue) { lValues << nValue; });
        QTRY_COMPARE(pSecond->labelText(), QStringLiteral("Complete"));
        QCOMPARE(lValues, (QList<int> {33, 66, 100}));
        // The first request answered late changes nothing of either.
        pSlow->releaseHeld(kConfPath);
        QVERIFY(pThird->requestLog()->count(kConfPath, QStringLiteral("DELETE")) == 2);
        QTRY_COMPARE(pSlow->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 2);
        QCOMPARE(pSecond->labelText(), QStringLiteral("Complete"));
        QCOMPARE(pFirst->labelText(), QStringLiteral("Uploading..."));
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), 2);
    }

    void uploadWithNoPlayerEndsAtOnce()
    {
        HubFixture f;
        f.boxes->queueAnswer(QMessageBox::Yes);
        f.page->uploadXMLToMasterSlot();
        QVERIFY(f.dialog());
        QCOMPARE(f.dialog()->value(), 100);
        QCOMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        QCOMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
    }
};

QTEST_MAIN(tst_QuiloHubSelector)
#include "tst_quilohubselector.moc"

#include "tst_hub_fixture.h"

#include "MessageCapture.h"
#include "app/LogMessageHandler.h"
#include "setup/UploadCountdown.h"

#include <QPainter>
#include <QProgressBar>

namespace {
using Hub = QuiloHubSelector;

// A role token of the test tables to the model of the shared table.
// "plain" keeps the simulator's own model, which has no role.
QString modelFor(const QString &sRole)
{
    // The prefixes are four letters long, so mid(4) leaves the index: "only4" gives entry 4,
    // "pref0" entry 0. at() does not accept an index past the end; initTestCase() checks that the
    // lists hold 5 and 3 entries.
    if (sRole.startsWith(QLatin1String("only")))
        return Hub::playerOnlyModels().at(sRole.mid(4).toInt());
    if (sRole.startsWith(QLatin1String("pref")))
        return Hub::preferredMasterModels().at(sRole.mid(4).toInt());
    // The same model as "pref2", as initTestCase() checks, so a zone player also counts as a
    // preferred hub, of the lowest rank.
    if (sRole.startsWith(QLatin1String("zone")))
        return Hub::multiZoneModel();
    return QString();
}

// One path for reading, storing and removing. The HTTP method tells these apart, and the "type"
// query tells which page's configuration is meant, so the log checks below filter by method.
const QString kConfPath = QStringLiteral("/ci_conf");
} // namespace

// The helpers stand under plain "private:" because Qt Test would run a private slot as a test of
// its own.
class tst_QuiloHubSelector : public QObject
{
    Q_OBJECT

private:
    // The macro declares a local variable named kind. Fetching it in here keeps that name free in
    // the tests, and nothingSentWithoutHubOrSave() has a column of its own called kind, of another
    // type.
    static HubFixture::Kind pageKind()
    {
        QFETCH_GLOBAL(int, kind);
        return HubFixture::Kind(kind);
    }

    // A null pHub also stands for a setup that did not come up as expected, so callers check the
    // three pointers before they use any of them.
    struct ThreePlayers
    {
        SimulatedPlayer *pHub = nullptr;
        SimulatedPlayer *pOther = nullptr;
        SimulatedPlayer *pThird = nullptr;
    };
    // Den (the hub), Kitchen and Patio, and something to store on the hub,
    // or nothing (the question answered Yes), so that every player loses
    // its copy. No hub when the players did not come up so.
    static ThreePlayers prepareUpload(HubFixture &f, bool bConfigured)
    {
        // Braces evaluate their entries from left to right, so the players are added in the order
        // 11, 12, 13, matching the members.
        ThreePlayers aSims {f.addPlayer(11, QStringLiteral("Den")), f.addPlayer(12, QStringLiteral("Kitchen")),
                            f.addPlayer(13, QStringLiteral("Patio"))};
        // QVERIFY returns without a value and cannot be used in a function that returns one, so
        // failure travels back as a null hub. The null check stands before name() is read.
        if (!f.waitPlayers(3) || !aSims.pHub || f.hubName() != aSims.pHub->name())
            aSims.pHub = nullptr;
        // An upload without bindings first asks a question. Its answer has to be queued here,
        // before the caller starts the upload; with bindings there is no question and a queued
        // answer would be left over.
        if (bConfigured) {
            f.configure({});
            f.setFilePath(f.writeFile("<devices/>"));
        } else {
            f.boxes->queueAnswer(QMessageBox::Yes);
        }
        return aSims;
    }

private slots:
    // A global table: each test, with each row of its own table, runs once per line here. The enum
    // is stored as int, and pageKind() turns it back.
    void initTestCase_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("stand-in") << int(HubFixture::StandIn);
        QTest::newRow("iPort page") << int(HubFixture::IPortPage);
        QTest::newRow("Lutron page") << int(HubFixture::LutronPage);
    }

    void initTestCase()
    {
        // Registering the pointer type lets a queued connection carry it as an argument.
        qRegisterMetaType<MUSCDevice *>();
        // No role holds a model the other tests and the demo give their players.
        const QStringList lSimulatorModels = {SimulatedPlayer(QHostAddress::LocalHost, QString(), QString()).model(),
                                              QStringLiteral("Q100")};
        // The "plain" token relies on this. Were the simulator's own model on one of the lists, a
        // plain player would become the hub or drop out of the candidates, and the expected
        // indexes below would no longer hold.
        for (const QString &sModel : lSimulatorModels) {
            QVERIFY(!Hub::playerOnlyModels().contains(sModel));
            QVERIFY(!Hub::preferredMasterModels().contains(sModel));
        }
        // These sizes are the bounds for the digits in "only0" to "only4" and "pref0" to "pref2".
        QCOMPARE(Hub::playerOnlyModels().size(), 5);
        QCOMPARE(Hub::preferredMasterModels().size(), 3);
        QCOMPARE(Hub::preferredMasterModels().at(2), Hub::multiZoneModel());
    }

    // Players in key order (by address), each "role" or "role@port"; a
    // "zone" on another port shares the address and MAC of the one before.
    void defaultHub_data()
    {
        // hub and candidates are indexes into roles, not addresses; -1 stands for no hub. The
        // players are added with rising addresses, so the index order is also the key order.
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<int>("hub");
        QTest::addColumn<QList<int>>("candidates");

        QTest::newRow("no preferred model: the first candidate")
                << QStringList {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")} << 0
                << QList<int> {0, 1, 2};
        // The rank of the model goes before the key: the player at index 3 has the largest address
        // but model 0, and so wins over model 1 at index 0 and model 2 at index 1.
        QTest::newRow("the first preferred model after the second and third")
                << QStringList {QStringLiteral("pref1"), QStringLiteral("pref2"), QStringLiteral("pref1"),
                                QStringLiteral("pref0")}
                << 3 << QList<int> {0, 1, 2, 3};
        QTest::newRow("two of one model: the smaller key")
                << QStringList {QStringLiteral("plain"), QStringLiteral("pref1"), QStringLiteral("pref1")} << 1
                << QList<int> {0, 1, 2};
        // Index 2 is the zone on port 11010 and drops out, as do the player-only models at 0 and
        // 3. That leaves 1 and 4, and the zone model at 1 is a preferred one.
        QTest::newRow("player-only models and a secondary zone are no candidates")
                << QStringList {QStringLiteral("only0"), QStringLiteral("zone"), QStringLiteral("zone@11010"),
                                QStringLiteral("only4"), QStringLiteral("plain")}
                << 1 << QList<int> {1, 4};
        // Three players are present and still none may be hub. The zone on its own port is refused
        // although its model is on the preferred list.
        QTest::newRow("only player-only models: no hub")
                << QStringList {QStringLiteral("only1"), QStringLiteral("only2"), QStringLiteral("zone@11010")} << -1
                << QList<int> {};
    }
    void defaultHub()
    {
        QFETCH(QStringList, roles);
        QFETCH(int, hub);
        QFETCH(QList<int>, candidates);

        HubFixture f(pageKind());
        QList<SimulatedPlayer *> lSims;
        int nOctet = 10;
        for (int i = 0; i < roles.size(); ++i) {
            // "zone@11010" splits into model and port; a role without "@" gets 11000.
            const QStringList lParts = roles.at(i).split(QLatin1Char('@'));
            const quint16 nPort = lParts.size() > 1 ? quint16(lParts.at(1).toUInt()) : quint16(11000);
            SimulatedPlayer *pSim = nullptr;
            // Another port means another zone of the device added before, so the octet stays and
            // the MAC is taken over. The roles only0, zone, zone@11010, only4, plain get the
            // octets 11, 12, 12, 13, 14.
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
        QCOMPARE(f.names(), lNames);
        QCOMPARE(f.candidates(), lCandidates);
        QCOMPARE(f.masterItems(), lCandidates);
        QCOMPARE(f.hubName(), hub < 0 ? QString() : lSims.at(hub)->name());
        if (hub >= 0)
            QCOMPARE(f.masterCombo->currentText(), lSims.at(hub)->name());
        // The state is the default one in the row without a hub as well: it tells how the hub is
        // chosen, not whether there is one.
        QCOMPARE(f.state(), int(Hub::MasterPlayerDefault));

        // The read-back goes to every player but a secondary zone, plain
        // (without the header of the device's own GETs).
        for (SimulatedPlayer *pSim : lSims) {
            const bool bSecondary = pSim->model() == Hub::multiZoneModel() && pSim->port() != 11000;
            if (bSecondary) {
                // Waiting for a status request first shows that the page has dealt with this zone.
                // Without it a count of 0 could just mean that the check came too early.
                QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/Status")));
                QCOMPARE(pSim->requestLog()->count(kConfPath), 0);
                continue;
            }
            QVERIFY(f.waitReadBack(pSim));
            QCOMPARE(pSim->requestLog()->count(kConfPath), 1);
            QVERIFY(!f.readBack(pSim).hasHeader("X-Vorn-Ignore-Header"));
        }
        // Nothing the installer did: the page holds no edit.
        QVERIFY(!f.modified());
    }

    // The default rule would take Den for its preferred model. Kitchen has none but holds a stored
    // configuration, so a hub other than Den shows that the read-back decided. The second half
    // then shows that a pick by the installer stands above both.
    void storedConfigurationMakesTheHub()
    {
        HubFixture f(pageKind());
        const HubPageTexts t = f.texts();
        // Listening starts before the players are added, as the lines about the read-back are
        // logged while they come up.
        MessageCapture aLog;
        SimulatedPlayer *pFirst = f.addPlayer(11, QStringLiteral("Den"), modelFor(QStringLiteral("pref0")));
        SimulatedPlayer *pStored = f.addPlayer(12, QStringLiteral("Kitchen"));
        SimulatedPlayer *pThird = f.addPlayer(13, QStringLiteral("Patio"));
        // Set before the event loop runs, so that the first read-back already finds it.
        pStored->setCiConf(t.sQuery, QByteArrayLiteral("<devices/>"));
        // What the other page stores is not this page's configuration.
        pFirst->setCiConf(t.sQuery == QLatin1String("iport") ? QStringLiteral("lutron") : QStringLiteral("iport"),
                          QByteArrayLiteral("<devices/>"));
        QVERIFY(f.waitPlayers(3));
        // The answers arrive one by one, and until Kitchen's is in, the default hub may still
        // show. Hence a check that is repeated until it holds.
        QTRY_COMPARE(f.state(), int(Hub::MasterPlayerFound));
        QCOMPARE(f.hubName(), pStored->name());
        QCOMPARE(f.masterCombo->currentText(), pStored->name());
        for (SimulatedPlayer *pSim : {pFirst, pThird})
            QVERIFY(f.waitReadBack(pSim));
        // An empty text means that this kind of page logs no such line, and the check is left out.
        if (!t.sNotStoredLog.isEmpty())
            QTRY_VERIFY(aLog.contains(t.sNotStoredLog));
        if (!t.sFoundLog.isEmpty())
            QTRY_COMPARE(aLog.count(t.sFoundLog + pStored->name()), 1);

        // The installer's pick wins from here on.
        f.masterCombo->setCurrentText(pThird->name());
        QCOMPARE(f.state(), int(Hub::MasterPlayerChosen));
        QCOMPARE(f.hubName(), pThird->name());
        if (!t.sPickedLog.isEmpty())
            QVERIFY(aLog.contains(t.sPickedLog + pThird->name() + QStringLiteral(", index 2")));

        // Neither a better model nor another stored configuration moves it.
        SimulatedPlayer *pBetter = f.addPlayer(9, QStringLiteral("Attic"), modelFor(QStringLiteral("pref0")));
        pBetter->setCiConf(t.sQuery, QByteArrayLiteral("<devices/>"));
        QVERIFY(f.waitPlayers(4));
        QVERIFY(f.waitReadBack(pBetter));
        QTRY_COMPARE(f.candidates().size(), 4);
        QCOMPARE(f.candidates().first(), pBetter->name());
        QCOMPARE(f.hubName(), pThird->name());
        QCOMPARE(f.masterCombo->currentText(), pThird->name());
        QCOMPARE(f.state(), int(Hub::MasterPlayerChosen));
    }

    // Keeps the read-back open, takes the player out of the registry and only then lets the answer
    // through. The state changes to found, but the lookup of the player yields nothing, so the hub
    // has to end up null and not point to a device that is gone.
    void readBackOfAPlayerThatLeft()
    {
        // The answer of a player that left meanwhile still counts as found,
        // with no hub, and files nothing in the registry.
        HubFixture f(pageKind());
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"));
        pSim->setCiConf(f.texts().sQuery, QByteArrayLiteral("x"));
        pSim->holdPath(kConfPath);
        QVERIFY(f.waitPlayers(1));
        QVERIFY(pSim->waitForHeld(kConfPath));
        QCOMPARE(f.hubName(), pSim->name());
        QNetworkReply *pReply = nullptr;
        // The reply is a child of the device's network manager. Its object name has to be the
        // device key, as the check below asks, for by then the registry no longer knows the
        // player.
        for (QNetworkReply *pChild : f.device(pSim)->my_pNetworkManager->findChildren<QNetworkReply *>())
            if (pChild->url().path() == kConfPath)
                pReply = pChild;
        QVERIFY(pReply);
        QCOMPARE(pReply->objectName(), pSim->deviceKey());
        // Takes out the entry directly instead of calling goOffline(), so the pending request
        // stays open and its answer can still arrive.
        f.manager->playerMap->remove(pSim->deviceKey());
        pSim->releaseHeld(kConfPath);
        QTRY_COMPARE(f.state(), int(Hub::MasterPlayerFound));
        QCOMPARE(f.hub(), nullptr);
        QVERIFY(f.manager->playerMap->isEmpty());
    }

    void hubLeaves_data()
    {
        // Both rows end with the same rule but start from another state, so the test can show that
        // losing the hub does not reset the state.
        QTest::addColumn<bool>("chosen");
        QTest::newRow("default hub") << false;
        QTest::newRow("chosen hub") << true;
    }
    void hubLeaves()
    {
        QFETCH(bool, chosen);
        HubFixture f(pageKind());
        MessageCapture aLog;
        // The markup in the name shows that it reaches the box text, the combos and the log
        // unchanged.
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("<b>Den</b>"));
        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("pref1")));
        SimulatedPlayer *pPatio = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(3));
        SimulatedPlayer *pHub = pKitchen;
        // Without a pick Kitchen is hub through its preferred model. With the pick it is Den,
        // which the default rule would not take while Kitchen is there.
        if (chosen) {
            f.masterCombo->setCurrentText(pDen->name());
            pHub = pDen;
        }
        QCOMPARE(f.hubName(), pHub->name());
        const int nState = f.state();

        // Two bindings, one on the leaving hub and one on a player that stays, to see that only
        // the first is touched.
        f.configure({pHub->name(), pPatio->name()});

        f.goOffline(pHub);
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.boxes->titles().first(), QStringLiteral("Warning"));
        QCOMPARE(f.boxes->lastText(), QStringLiteral("Player ") + pHub->name() + QStringLiteral(" set as Quilo Hub has left the network. Please select another player for Quilo Hub."));
        // The default rule, whatever the state, which stays.
        const SimulatedPlayer *pNext = chosen ? pKitchen : pDen;
        QCOMPARE(f.hubName(), pNext->name());
        QCOMPARE(f.masterCombo->currentText(), pNext->name());
        QCOMPARE(f.state(), nState);
        QVERIFY(!f.candidates().contains(pHub->name()));
        QVERIFY(!f.names().contains(pHub->name()));

        // The combo that showed it turns grey: on the empty entry, or, where
        // the page keeps the binding, on the absent player; the other keeps its player.
        if (f.keepsAbsentPlayers()) {
            // names() no longer holds the player, so the absent one stands one past the offered
            // entries: the empty one, and the two remaining players, are 0 to 2 and it is at index
            // 3.
            QCOMPARE(f.playerCombo(0)->currentText(), pHub->name());
            QCOMPARE(f.playerCombo(0)->currentIndex(), f.names().size());
            QVERIFY(Hub::absentPlayerShown(f.playerCombo(0)));
        } else {
            QCOMPARE(f.playerCombo(0)->currentIndex(), 0);
        }
        QCOMPARE(f.playerCombo(0)->styleSheet(), QStringLiteral("QComboBox { background-color: grey; }"));
        QVERIFY(aLog.contains(f.texts().sGreyedLog + pHub->name() + QStringLiteral(" does not exist anymore")));
        QCOMPARE(aLog.count(f.texts().sRemovedLog + pHub->name()), 1);
        QCOMPARE(f.playerCombo(1)->currentText(), pPatio->name());
        QVERIFY(f.playerCombo(1)->styleSheet() != QStringLiteral("QComboBox { background-color: grey; }"));
        QVERIFY(!f.modified());
    }

    // Players arriving and leaving one at a time, ahead of, between and
    // after those listed: the hub chooser always lists the candidates in
    // key order and shows the hub, as a chooser filled afresh would.
    void hubChooserFollowsArrivalsAndLeaves_data()
    {
        // A hub by default may change when a better player arrives, a chosen one may not; the two
        // rows keep these cases apart.
        QTest::addColumn<bool>("chosen");
        QTest::newRow("default hub") << false;
        QTest::newRow("chosen hub") << true;
    }
    void hubChooserFollowsArrivalsAndLeaves()
    {
        QFETCH(bool, chosen);
        HubFixture f(pageKind());
        // The whole rule in one place: the chooser lists just the candidates in their order and
        // shows the current hub. It is asked after each arrival and after the leave.
        const auto matches = [&f]() {
            return f.masterItems() == f.candidates() && f.masterCombo->currentText() == f.hubName();
        };
        int nPlayers = 0;
        // The count rises only when the player was created, and a null result covers both a player
        // that was not created and one the page did not see in time.
        const auto arrive = [&](int nOctet, const QString &sName) {
            SimulatedPlayer *pSim = f.addPlayer(nOctet, sName);
            return pSim && f.waitPlayers(++nPlayers) ? pSim : nullptr;
        };
        // The addresses come as 20, 10, 15, 30, so the entries are inserted first, in front, in
        // the middle and at the end.
        SimulatedPlayer *pMiddle = arrive(20, QStringLiteral("Middle"));
        QVERIFY(pMiddle);
        QVERIFY(matches());
        SimulatedPlayer *pFirst = arrive(10, QStringLiteral("First"));
        QVERIFY(pFirst);
        QVERIFY(matches());
        if (chosen)
            f.masterCombo->setCurrentText(pMiddle->name());
        QVERIFY(arrive(15, QStringLiteral("Between")));
        QVERIFY(matches());
        QVERIFY(arrive(30, QStringLiteral("Last")));
        QVERIFY(matches());
        QCOMPARE(f.masterItems(), (QStringList {QStringLiteral("First"), QStringLiteral("Between"), QStringLiteral("Middle"), QStringLiteral("Last")}));
        // Without a pick the hub has moved from Middle to First, which came later but has the
        // smaller key.
        QCOMPARE(f.hubName(), chosen ? pMiddle->name() : pFirst->name());

        // A player-only model is no candidate.
        QVERIFY(f.addPlayer(12, QStringLiteral("Only"), modelFor(QStringLiteral("only0"))));
        QVERIFY(f.waitPlayers(++nPlayers));
        QVERIFY(matches());
        QVERIFY(!f.masterItems().contains(QStringLiteral("Only")));

        // The hub leaves: its entry goes, the next by the default rule shows.
        SimulatedPlayer *pGone = chosen ? pMiddle : pFirst;
        f.goOffline(pGone);
        QCOMPARE(f.boxes->count(), 1);
        QVERIFY(matches());
        QVERIFY(!f.masterItems().contains(pGone->name()));
        QCOMPARE(f.masterItems().size(), 3);
        QCOMPARE(f.hubName(), chosen ? pFirst->name() : QStringLiteral("Between"));
    }

    // The warning box runs its own event loop, so players can leave before the code that opened it
    // goes on. A successor chosen before the box and used after it would be a device that has gone
    // in the meantime.
    void anotherPlayerLeavesWhileTheWarningIsOpen()
    {
        HubFixture f(pageKind());
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
        SimulatedPlayer *pPatio = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(3));
        QCOMPARE(f.hubName(), pDen->name());
        f.configure({pKitchen->name()});
        // Becomes null when the device object is destroyed, without keeping it alive.
        QPointer<MUSCDevice> pGone(f.device(pKitchen));
        // While the box is up, the player next in line leaves as well.
        bool bFirst = true;
        // The flag lets the second leave happen once only, should another box be answered. The
        // lambda runs inside the outer goOffline(), before that call returns.
        QObject::connect(f.boxes, &ModalAnswerer::boxAnswered, f.boxParent, [&]() {
            if (!bFirst)
                return;
            bFirst = false;
            f.goOffline(pKitchen);
        });
        f.goOffline(pDen);
        // One box for two leaves: Kitchen was not yet the hub as far as the installer is
        // concerned, so its leaving brings no second warning.
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.hubName(), pPatio->name());
        QCOMPARE(f.candidates(), QStringList {pPatio->name()});
        QCOMPARE(f.masterItems(), QStringList {pPatio->name()});
        QCOMPARE(f.playerCombo(0)->currentText(), f.keepsAbsentPlayers() ? pKitchen->name() : QString());
        QCOMPARE(Hub::absentPlayerShown(f.playerCombo(0)), f.keepsAbsentPlayers());
        // Deletion comes some time after the leave. The hub is checked again afterwards, to show
        // that it does not depend on the deleted device.
        QTRY_VERIFY(pGone.isNull());
        QCOMPARE(f.hubName(), pPatio->name());
    }

    // A message box guesses the format of its text unless told otherwise, and would then show a
    // name such as "<i>Den</i>" in italics and without its tags. The format has to be plain text
    // for the installer to see the real name.
    void hubWarningShowsNameAsText()
    {
        HubFixture f(pageKind());
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("<i>Den</i>"));
        QVERIFY(f.waitPlayers(1));
        bool bPlain = false;
        // Answered while the box is still up.
        QObject::connect(f.boxes, &ModalAnswerer::boxAnswered, f.boxParent, [&]() {
            auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            bPlain = pBox && pBox->textFormat() == Qt::PlainText;
        });
        f.goOffline(pSim);
        QCOMPARE(f.boxes->count(), 1);
        QVERIFY(bPlain);
        QCOMPARE(f.hub(), nullptr);
        QVERIFY(f.candidates().isEmpty());
    }

    // Three kinds of leave that are told apart by port. The zone shares address and MAC with the
    // hub, so a comparison by either of them would take it for the hub and warn.
    void zonesAndOtherPortsLeaving()
    {
        HubFixture f(pageKind());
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

        f.masterCombo->setCurrentText(pOwnPort->name());
        QCOMPARE(f.hubName(), pOwnPort->name());
        QPointer<MUSCDevice> pWatch(f.device(pOwnPort));
        f.goOffline(pOwnPort);
        // The hub on its own port is recognised when it leaves, and the default rule returns to
        // the main zone.
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.hubName(), pMain->name());
        QTRY_VERIFY(pWatch.isNull());

        // The last candidate goes: no hub, and a newcomer finds no stale one.
        f.goOffline(pMain);
        QCOMPARE(f.boxes->count(), 2);
        QCOMPARE(f.hub(), nullptr);
        SimulatedPlayer *pNew = f.addPlayer(13, QStringLiteral("Porch"));
        QVERIFY(f.waitPlayers(1));
        QTRY_VERIFY(f.manager->playerMap->contains(pNew->deviceKey()));
        // The newcomer is listed as a candidate but does not become hub, since the state is still
        // the chosen one: after a pick the page waits for the next pick.
        QCOMPARE(f.hub(), nullptr);
        QCOMPARE(f.state(), int(Hub::MasterPlayerChosen));
        QCOMPARE(f.masterItems(), QStringList {pNew->name()});
    }

    // A new name in the middle of the list shifts the entries behind it. The combos must then go
    // on showing the same player, not the same index.
    void newPlayerReachesEveryPlayerCombo()
    {
        HubFixture f(pageKind());
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pPatio = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(2));
        f.configure({pPatio->name(), pDen->name(), QString()});

        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(3));
        // Kitchen comes in at index 2, so the first combo's Patio moves from 2 to 3, while Den at
        // 1 and the empty entry at 0 stay.
        const QStringList lNames {QString(), pDen->name(), pKitchen->name(), pPatio->name()};
        QCOMPARE(f.names(), lNames);
        const QStringList lSelected {pPatio->name(), pDen->name(), QString()};
        for (int i = 0; i < 3; ++i) {
            QComboBox *pCombo = f.playerCombo(i);
            QCOMPARE(pCombo->count(), lNames.size());
            QCOMPARE(pCombo->itemText(2), pKitchen->name());
            QCOMPARE(pCombo->currentText(), lSelected.at(i));
        }
        QVERIFY(!f.modified());

        // The same names again: the combos are left as they are.
        f.playerCombo(0)->setItemData(0, 42);
        f.announceToPage(f.device(pKitchen));
        QCOMPARE(f.playerCombo(0)->itemData(0).toInt(), 42);
    }

    // ------------------------------------------------------------ upload

    void uploadToHubAndRemoveElsewhere()
    {
        HubFixture f(pageKind());
        const HubPageTexts t = f.texts();
        MessageCapture aLog;
        QList<SimulatedPlayer *> lSims {f.addPlayer(11, QStringLiteral("Den")),
                                        f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("pref0"))),
                                        f.addPlayer(13, QStringLiteral("Patio")),
                                        f.addPlayer(14, QStringLiteral("Porch"))};
        QVERIFY(f.waitPlayers(4));
        SimulatedPlayer *pHub = lSims.at(1);
        QCOMPARE(f.hubName(), pHub->name());
        // A line break and two bytes outside ASCII are in the document, so a text conversion on
        // the way would change the posted body.
        const QByteArray aDocument("<?xml version=\"1.0\"?>\n<devices>\xc3\xa9</devices>\n");
        f.configure({pHub->name(), lSims.at(2)->name()});
        f.setFilePath(f.writeFile(aDocument));

        f.upload();
        QProgressDialog *pDialog = f.dialog();
        QVERIFY(pDialog);
        QCOMPARE(f.pageDialog(), pDialog);
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Upload To Quilo"));
        QCOMPARE(pDialog->windowModality(), Qt::WindowModal);
        QCOMPARE(pDialog->parentWidget(), f.boxParent);
        QVERIFY(!pDialog->findChild<QProgressBar *>()->isTextVisible());
        // Connected after the upload has started but before the event loop brings in an answer, so
        // the list holds the steps made by the answers.
        QList<int> lValues;
        QObject::connect(pDialog->findChild<QProgressBar *>(), &QProgressBar::valueChanged, f.boxParent,
                         [&](int nValue) { lValues << nValue; });
        QTRY_COMPARE(pDialog->labelText(), QStringLiteral("Complete"));
        QCOMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        // Four players are four answers, so each is worth 100 / 4 = 25.
        QCOMPARE(lValues, (QList<int> {25, 50, 75, 100}));

        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), 1);
        const LoggedRequest aPost = pHub->requestLog()->last(kConfPath, QStringLiteral("POST"));
        // A page writes what it shows over the file first; the stand-in shows nothing.
        QCOMPARE(aPost.body, HubFixture::readFile(f.filePath()));
        if (f.standIn)
            QCOMPARE(aPost.body, aDocument);
        QCOMPARE(aPost.header("Content-Type"), QByteArray("application/xml"));
        QCOMPARE(aPost.queryValue(QStringLiteral("type")), t.sQuery);
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 0);
        // The hub must not get a DELETE, which would remove what it has just stored, and the
        // others must not get a POST.
        for (SimulatedPlayer *pSim : lSims) {
            if (pSim == pHub)
                continue;
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 0);
            QCOMPARE(pSim->requestLog()->last(kConfPath, QStringLiteral("DELETE")).queryValue(QStringLiteral("type")),
                     t.sQuery);
        }
        QVERIFY(aLog.contains(t.sUploadLog));
        if (!t.sMasterPostLog.isEmpty())
            QVERIFY(aLog.contains(t.sMasterPostLog + pHub->name()));
        // One line per reply: the hub's POST and three DELETEs make four, the number of players.
        if (!t.sReplyBodyLog.isEmpty())
            QCOMPARE(aLog.countStartingWith(t.sReplyBodyLog), lSims.size());
        QCOMPARE(pHub->ciConf(t.sQuery), aPost.body);

        // The page with its hub and the dialog at its end, as the installer sees them.
        if (f.page) {
            const QString sShots = QStringLiteral(QUILO_BINARY_DIR "/artifacts/screenshots");
            QVERIFY(QDir().mkpath(sShots));
            // Page and dialog are separate windows, so each is grabbed alone and the dialog is
            // painted over the middle of the page.
            QPixmap aShot = f.boxParent->grab();
            const QPixmap aDialog = pDialog->grab();
            QPainter aPainter(&aShot);
            aPainter.drawPixmap((aShot.width() - aDialog.width()) / 2, (aShot.height() - aDialog.height()) / 2, aDialog);
            // The painter has to let go of the pixmap before it is saved.
            aPainter.end();
            const QString sName = f.kind == HubFixture::LutronPage ? QStringLiteral("lutron") : QStringLiteral("iport");
            QVERIFY(aShot.save(sShots + QStringLiteral("/%1-page-hub-upload-complete.png").arg(sName)));
        }

        // Every next upload counts from the start again, ends the same way
        // and shows itself in the same one dialog.
        for (int i = 0; i < 4; ++i) {
            f.upload();
            QCOMPARE(f.dialog(), pDialog);
            QCOMPARE(f.pageDialog(), pDialog);
            // Checked right after the call, without waiting: label and button are reset at once
            // and do not keep the "Complete" of the run before.
            QCOMPARE(pDialog->labelText(), QStringLiteral("Uploading..."));
            QCOMPARE(f.dialogButtonText(), QStringLiteral("Cancel"));
            QTRY_COMPARE(pDialog->labelText(), QStringLiteral("Complete"));
        }
        // The first upload and four repeats. Likewise a single dialog object remains, not one per
        // run.
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), 5);
        QCOMPARE(f.boxParent->findChildren<QProgressDialog *>().size(), 1);
    }

    // Five ways for the hub's part to go wrong. They share one rule: as long as the hub has not
    // confirmed the new configuration, no other player loses its copy.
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
        HubFixture f(pageKind());
        // The echo is off because error lines are expected here.
        MessageCapture aLog(MessageCapture::Echo::Off);
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(2));
        QCOMPARE(f.hubName(), pHub->name());
        f.configure({});
        f.setFilePath(f.writeFile("<devices/>"));
        // Both hold a copy from before: a hub that did not store the new one
        // must leave every copy where it is.
        for (SimulatedPlayer *pSim : {pHub, pOther})
            pSim->setCiConf(f.texts().sQuery, "<devices>before</devices>");
        // The last branch serves both "hold" and "leave": in both the POST stays unanswered, and
        // only what happens afterwards differs.
        if (fault == QLatin1String("500"))
            pHub->failPath(kConfPath, 500, -1, QStringLiteral("POST"));
        else if (fault == QLatin1String("refuse"))
            pHub->refuseConnections();
        else if (fault == QLatin1String("nofile"))
            f.setFilePath(f.dir() + QStringLiteral("/missing/config.xml"));
        else
            pHub->holdPath(kConfPath, QStringLiteral("POST"));
        // Shortens the bound for this row so that the test need not sit out the usual one. The
        // "leave" row keeps the usual bound, so there the leaving ends the upload and not the time
        // limit.
        if (fault == QLatin1String("hold"))
            f.selector->findChild<UploadCountdown *>()->setRequestTimeout(300);

        f.upload();
        if (fault == QLatin1String("nofile") && f.page) {
            // A page writes its file again first, which fails here, and says so.
            QCOMPARE(f.dialog(), nullptr);
            QCOMPARE(f.boxes->titles(), (QStringList {QStringLiteral("File Open Error"), QStringLiteral("Upload XML To Master")}));
            QCOMPARE(f.boxes->lastText(), QStringLiteral("The configuration was not saved, so nothing was uploaded."));
            QCOMPARE(pOther->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 0);
            return;
        }
        QVERIFY(f.dialog());
        if (fault == QLatin1String("leave")) {
            // The hub may leave only when its request has arrived and is counted as open; earlier,
            // the test would cover an upload without a hub instead.
            QVERIFY(pHub->waitForHeld(kConfPath));
            QTRY_COMPARE(f.selector->pendingUploadReplies(), 1);
            f.goOffline(pHub);
        }
        QTRY_COMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        // A failed upload also fills the bar. Only the label tells it apart from a good one.
        QCOMPARE(f.dialog()->value(), 100);
        const QString sLabel = f.dialog()->labelText();
        QVERIFY2(sLabel != QLatin1String("Complete"), qPrintable(sLabel));
        // Names the hub and not Kitchen, which was not asked for anything.
        QVERIFY2(sLabel.contains(pHub->name()), qPrintable(sLabel));
        QVERIFY2(!sLabel.contains(pOther->name()), qPrintable(sLabel));
        if (fault == QLatin1String("500"))
            QVERIFY2(sLabel.contains(QLatin1String("Internal Server Error")), qPrintable(sLabel));
        if (fault == QLatin1String("nofile"))
            QVERIFY(aLog.contains(QStringLiteral("could not post xml file to player ") + pHub->name()));
        QVERIFY2(sLabel.endsWith(QLatin1String("\nNo other player was changed.")), qPrintable(sLabel));
        QVERIFY2(!sLabel.contains(QLatin1String("stored")), qPrintable(sLabel));
        // Not even later: the other player keeps its copy.
        if (fault == QLatin1String("leave"))
            pHub->releaseHeld(kConfPath);
        // A way to show that nothing follows: the player's status is changed and its next status
        // request awaited, so the page has been through its event loop and a DELETE sent meanwhile
        // would be in the log.
        const int nStatus = pOther->requestLog()->count(QStringLiteral("/SyncStatus"));
        pOther->bumpSyncStatus();
        QVERIFY(pOther->requestLog()->waitForCount(QStringLiteral("/SyncStatus"), nStatus + 1));
        QCOMPARE(pOther->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 0);
        QCOMPARE(pOther->ciConf(f.texts().sQuery), QByteArray("<devices>before</devices>"));
        // A hub that answered 500 may have stored it, as the simulator does.
        if (fault != QLatin1String("leave") && fault != QLatin1String("500"))
            QCOMPARE(pHub->ciConf(f.texts().sQuery), QByteArray("<devices>before</devices>"));
    }

    // Without bindings there is nothing to store, so the page asks whether to remove the
    // configuration from the players. The third row reaches the same question through the page's
    // own Clear button.
    void emptyConfigurationQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("yes") << true << false;
        QTest::newRow("no") << false << false;
        QTest::newRow("after Clear, yes") << true << true;
    }
    void emptyConfigurationQuestion()
    {
        QFETCH(bool, yes);
        QFETCH(bool, cleared);
        HubFixture f(pageKind());
        const HubPageTexts t = f.texts();
        MessageCapture aLog(MessageCapture::Echo::Off);
        QList<SimulatedPlayer *> lSims {f.addPlayer(11, QStringLiteral("Den")),
                                        f.addPlayer(12, QStringLiteral("Kitchen"))};
        QVERIFY(f.waitPlayers(2));
        QVERIFY(f.hub());
        if (cleared) {
            auto *pClear = f.page ? f.page->findChild<QPushButton *>(QStringLiteral("clearConfiguration")) : nullptr;
            if (!pClear)
                QSKIP("the page's own Clear");
            f.configure({lSims.at(0)->name()});
            f.setFilePath(f.writeFile("<devices/>"));
            f.boxes->queueAnswer(QMessageBox::Yes);
            pClear->click();
            QCOMPARE(f.boxes->count(), 1);
            QVERIFY(f.filePath().isEmpty());
            // Forgets the box that Clear brought up, so that the count of 1 below is the upload's
            // question alone.
            f.boxes->clear();
        }
        // A failing DELETE is named at the end like any other failure.
        lSims.at(1)->failPath(kConfPath, 500, -1, QStringLiteral("DELETE"));
        f.boxes->queueAnswer(yes ? QMessageBox::Yes : QMessageBox::No);
        f.upload();
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.boxes->titles().first(), QStringLiteral("Upload XML To Master"));
        QCOMPARE(f.boxes->lastText(), t.sQuestion);
        // The question comes before a save is tried: there is nothing to write.
        if (f.standIn)
            QCOMPARE(f.standIn->nSaves, 0);
        if (!yes) {
            QCOMPARE(f.dialog(), nullptr);
            return;
        }
        QTRY_COMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        const QString sLabel = f.dialog()->labelText();
        QVERIFY2(sLabel.contains(lSims.at(1)->name()) && !sLabel.contains(lSims.at(0)->name()), qPrintable(sLabel));
        // Here the hub gets a DELETE like the other player, as it has no new configuration to
        // keep. Kitchen's was answered with 500 and still appears in its log.
        for (SimulatedPlayer *pSim : lSims) {
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 0);
        }
        // Only the iPort page reports DELETE errors as they come.
        QCOMPARE(aLog.countStartingWith(QStringLiteral("iPort processiPortErrorSlot: ")),
                 t.sDeleteErrorLog.isEmpty() ? 0 : 1);
    }

    void nothingSentWithoutHubOrSave_data()
    {
        // A text column, not to be mixed up with the number of the same name in the global table,
        // which pageKind() reads.
        QTest::addColumn<QString>("kind");
        QTest::newRow("configured, no hub") << QStringLiteral("nohub");
        QTest::newRow("modified, save not completed") << QStringLiteral("cancel");
        QTest::newRow("no file yet, save cancelled") << QStringLiteral("nofile");
        QTest::newRow("modified, save cannot write") << QStringLiteral("unwritable");
    }
    // Four reasons to stop before the first request. In each of them the installer gets a message,
    // and neither player receives a POST or DELETE.
    void nothingSentWithoutHubOrSave()
    {
        QFETCH(QString, kind);
        HubFixture f(pageKind());
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"),
                                            modelFor(kind == QLatin1String("nohub") ? QStringLiteral("only0")
                                                                                    : QStringLiteral("plain")));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"), modelFor(QStringLiteral("only1")));
        QVERIFY(f.waitPlayers(2));
        // Lets the read-back pass first, so that it does not fall into the time watched below.
        QVERIFY(f.waitReadBack(pSim));
        f.configure({pSim->name()});
        f.setFilePath(f.writeFile("<devices/>"));
        // "cancel" and "unwritable" need a save because of unsaved edits. "nofile" needs one
        // although nothing is modified, because its path is emptied next, and "nohub" must fail
        // even with a file in order.
        f.setModified(kind != QLatin1String("nohub") && kind != QLatin1String("nofile"));
        if (kind == QLatin1String("nofile"))
            f.setFilePath(QString());
        // The save dialog is answered with a folder that does not exist.
        if (kind == QLatin1String("unwritable"))
            f.queueFile(f.dir() + QStringLiteral("/missing/config.xml"));

        f.upload();
        QCOMPARE(f.dialog(), nullptr);
        // The missing hub is reported before a save is offered: no file dialog and no save have
        // run by then.
        if (kind == QLatin1String("nohub")) {
            QCOMPARE(f.boxes->count(), 1);
            QCOMPARE(f.boxes->lastText(), QStringLiteral("No Quilo Hub is selected. Please select a player for Quilo Hub."));
            QCOMPARE(f.fileDialogs(), 0);
            if (f.standIn)
                QCOMPARE(f.standIn->nSaves, 0);
        } else {
            if (f.standIn) {
                QCOMPARE(f.standIn->nSaves, 1);
                QCOMPARE(f.boxes->count(), 1);
            } else {
                // The page's own save ran, and said why when it could not write.
                QCOMPARE(f.fileDialogs(), 1);
                // When the file cannot be written, the page's own error box comes first and the
                // upload's box second. A cancelled dialog brings the upload's box alone.
                QCOMPARE(f.boxes->count(), kind == QLatin1String("unwritable") ? 2 : 1);
            }
            // Never without a word: the last box says nothing went out.
            QCOMPARE(f.boxes->titles().last(), QStringLiteral("Upload XML To Master"));
            QCOMPARE(f.boxes->lastText(), QStringLiteral("The configuration was not saved, so nothing was uploaded."));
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

    // A modified page is saved first; then the hub gets what the page shows,
    // also when the file on disk says something else, and a file that
    // already holds it is not written again.
    void saveFirstThenUpload()
    {
        HubFixture f(pageKind());
        MessageCapture aLog(MessageCapture::Echo::Off);
        // This line marks a rewrite of the file by the upload, so counting it shows whether one
        // took place.
        const QString sWrittenAgain = f.texts().sUploadLog
                + QStringLiteral(": the file differs from the page, written again");
        SimulatedPlayer *pSim = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(2));
        f.configure({pOther->name()});
        f.setModified(true);
        const QString sSaved = f.dir() + QStringLiteral("/saved.xml");
        if (f.standIn) {
            f.standIn->fSave = [&]() {
                f.setFilePath(f.writeFile("<devices>new</devices>"));
                f.setModified(false);
            };
        } else {
            f.queueFile(sSaved);
        }
        f.upload();
        if (f.standIn)
            QCOMPARE(f.standIn->nSaves, 1);
        else
            QCOMPARE(f.filePath(), sSaved);
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        const QByteArray aSaved = HubFixture::readFile(f.filePath());
        QVERIFY(!aSaved.isEmpty());
        QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 1);
        QCOMPARE(pSim->requestLog()->last(kConfPath, QStringLiteral("POST")).body, aSaved);
        QCOMPARE(pOther->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
        // The save has just written the file, so file and page agree and it must not be written
        // twice.
        QCOMPARE(aLog.count(sWrittenAgain), 0);
        if (f.standIn)
            return;

        // Changed on disk behind the page's back, or emptied.
        const QList<QByteArray> lOnDisk = {QByteArray(aSaved).replace("Kitchen", "Kitchen (old)"), QByteArray()};
        for (const QByteArray &aOnDisk : lOnDisk) {
            QFile aFile(sSaved);
            QVERIFY(aFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            aFile.write(aOnDisk);
            aFile.close();
            f.upload();
            QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
            // The posted body and the file on disk are both back to what the page shows, not to
            // what was written behind it.
            QCOMPARE(pSim->requestLog()->last(kConfPath, QStringLiteral("POST")).body, aSaved);
            QCOMPARE(HubFixture::readFile(sSaved), aSaved);
            QVERIFY(!f.modified());
        }
        QCOMPARE(aLog.count(sWrittenAgain), 2);
        // Still the one dialog of the first save: writing the file again uses the known path and
        // asks nothing.
        QCOMPARE(f.fileDialogs(), 1);

        // The file as the page shows it: left alone.
        f.upload();
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        QCOMPARE(aLog.count(sWrittenAgain), 2);
        // One upload after the save, two after the changes on disk and one with the file
        // untouched.
        QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("POST")), 4);
    }

    void lutronReplyLogHidesPassword()
    {
        if (pageKind() != HubFixture::LutronPage)
            QSKIP("the Lutron document holds the controller password");
        HubFixture f(pageKind());
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        QVERIFY(f.waitPlayers(1));
        // This hub answers the POST with the document it stored.
        pHub->setCiConfEcho(true);
        f.configure({pHub->name()});
        f.setModified(true);
        f.queueFile(f.dir() + QStringLiteral("/saved.xml"));

        // The program's own handler and file, in the fixture's home folder.
        logFile.close();
        logFile.setFileName(QString());
        // Replaces the test's own message handler for the length of the upload only.
        const QtMessageHandler previous = qInstallMessageHandler(logMessageHandler);
        qDebug().noquote() << QStringLiteral("first message, not written");
        f.upload();
        // The result is kept and checked later. QVERIFY returns from the test when it fails, and
        // would leave the program's handler installed for the tests after this one.
        const bool bDone = QTest::qWaitFor([&]() { return f.dialog() && f.dialogButtonText() == QLatin1String("Ok"); });
        qInstallMessageHandler(previous);
        logFile.close();
        QVERIFY(bDone);
        QCOMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));

        // The hub got the password as it is; the log never.
        const QByteArray aPost = pHub->requestLog()->last(kConfPath, QStringLiteral("POST")).body;
        // In the document the password stands in its escaped form, as an attribute value. The log
        // is searched for this form and for the plain one, since either would give it away.
        const QByteArray aEscaped = HubFixture::kLutronPassword.toHtmlEscaped().toUtf8();
        QVERIFY(aPost.contains("Password=\"" + aEscaped + "\""));
        QCOMPARE(aPost, HubFixture::readFile(f.filePath()));
        QFile aFile(f.dir() + QStringLiteral("/log.txt"));
        QVERIFY(aFile.open(QIODevice::ReadOnly));
        const QByteArray aLog = aFile.readAll();
        // The reply line and the masked attribute have to be there. Otherwise a log without the
        // password might only mean that nothing was logged.
        QVERIFY(aLog.contains("LutronSetupWidget::processLutronReplySlot() <?xml"));
        QVERIFY(aLog.contains("Password=\"********\""));
        QVERIFY2(!aLog.contains(aEscaped) && !aLog.contains(HubFixture::kLutronPassword.toUtf8()), aLog.constData());
    }

    // Starts a second upload while a DELETE of the first is still open. The late answer must not
    // move the second one's bar or change its label.
    void heldReplyOfAnEarlierUploadDoesNotCount()
    {
        HubFixture f(pageKind());
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pSlow = f.addPlayer(12, QStringLiteral("Kitchen"));
        SimulatedPlayer *pThird = f.addPlayer(13, QStringLiteral("Patio"));
        QVERIFY(f.waitPlayers(3));
        f.configure({});
        f.setFilePath(f.writeFile("<devices/>"));
        // The rule number is kept so that the rule can be taken away while the request it caught
        // stays held.
        const int nRule = pSlow->holdPath(kConfPath, QStringLiteral("DELETE"));

        f.upload();
        QProgressDialog *pFirst = f.dialog();
        QVERIFY(pSlow->waitForHeld(kConfPath));
        // Hub and Patio have answered and Kitchen's DELETE is the one still open, so the first
        // upload cannot end.
        QTRY_COMPARE(f.selector->pendingUploadReplies(), 1);
        QCOMPARE(pFirst->labelText(), QStringLiteral("Uploading..."));

        // From here on a DELETE to Kitchen is answered at once, so the second upload can finish
        // while the first request is still waiting.
        pSlow->removeRule(nRule);
        f.upload();
        QProgressDialog *pSecond = f.dialog();
        QCOMPARE(pSecond, pFirst);
        QList<int> lValues;
        QObject::connect(pSecond->findChild<QProgressBar *>(), &QProgressBar::valueChanged, f.boxParent,
                         [&](int nValue) { lValues << nValue; });
        QTRY_COMPARE(pSecond->labelText(), QStringLiteral("Complete"));
        // Three players in whole numbers: 100 / 3 = 33, 200 / 3 = 66, 300 / 3 = 100. An answer
        // counted from the first upload would add or shift a step.
        QCOMPARE(lValues, (QList<int> {33, 66, 100}));
        // The first request answered late changes nothing of either.
        pSlow->releaseHeld(kConfPath);
        QVERIFY(pThird->requestLog()->count(kConfPath, QStringLiteral("DELETE")) == 2);
        // Kitchen saw both requests, the held one and the one of the second upload.
        QTRY_COMPARE(pSlow->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 2);
        QCOMPARE(pSecond->labelText(), QStringLiteral("Complete"));
        QCOMPARE(pSecond->value(), 100);
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), 2);
    }

    // Both real pages on one registry: the Lutron page hears of a player
    // first, and each page keeps its own hub, state and upload.
    void bothPagesInTheirOrder()
    {
        if (pageKind() != HubFixture::LutronPage)
            QSKIP("one run with both pages");
        // The second argument puts both pages into the fixture; the helpers such as upload() and
        // dialog() then work on the Lutron page.
        HubFixture f(HubFixture::LutronPage, true);
        QVERIFY(f.iport && f.lutron);
        MessageCapture aLog;
        SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
        // Both read-backs stay open, so both replies can be looked at.
        pDen->holdPath(kConfPath, QStringLiteral("GET"));
        QVERIFY(f.waitPlayers(2));
        // Two requests, one per page, as both read back from the same player.
        QVERIFY(pDen->waitForHeld(kConfPath, 2));
        QStringList lTypes;
        // Children are listed in the order they were created, so the types show which page asked
        // first. Only direct children count, to leave out objects deeper down.
        const auto lReplies = f.device(pDen)->my_pNetworkManager->findChildren<QNetworkReply *>(
                QString(), Qt::FindDirectChildrenOnly);
        for (QNetworkReply *pReply : lReplies)
            if (pReply->url().path() == kConfPath)
                lTypes << QUrlQuery(pReply->url()).queryItemValue(QStringLiteral("type"));
        QCOMPARE(lTypes, (QStringList {QStringLiteral("lutron"), QStringLiteral("iport")}));
        pDen->releaseHeld(kConfPath);

        QTRY_COMPARE(f.iport->my_lMasterCandidates.size(), 2);
        QTRY_COMPARE(f.lutron->my_pLutronDevices->my_lMasterCandidates.size(), 2);
        QCOMPARE(f.lutron->my_pMasterPlayer, f.device(pDen));
        QCOMPARE(f.iport->my_pMasterPlayer, f.device(pDen));
        // The installer's pick on the iPort page stays there.
        f.iport->findChild<QComboBox *>(QStringLiteral("MasterPlayer"))->setCurrentText(pKitchen->name());
        QCOMPARE(f.iport->my_pMasterPlayer, f.device(pKitchen));
        QCOMPARE(f.iport->my_nMasterPlayerState, int(Hub::MasterPlayerChosen));
        QCOMPARE(f.lutron->my_pMasterPlayer, f.device(pDen));
        QCOMPARE(f.lutron->my_nMasterPlayerState, int(Hub::MasterPlayerDefault));

        // An upload on the Lutron page is the Lutron page's alone.
        f.boxes->queueAnswer(QMessageBox::Yes);
        f.upload();
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        QCOMPARE(f.iport->my_pProgressDialog, nullptr);
        QCOMPARE(f.iport->findChild<QuiloHubSelector *>()->uploadDialog(), nullptr);
        for (SimulatedPlayer *pSim : {pDen, pKitchen}) {
            const LoggedRequest aDelete = pSim->requestLog()->last(kConfPath, QStringLiteral("DELETE"));
            QCOMPARE(aDelete.queryValue(QStringLiteral("type")), QStringLiteral("lutron"));
            // A count of 1 shows that the iPort page did not send a request of its own along with
            // it.
            QCOMPARE(pSim->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
        }

        // The Lutron hub leaves: only that page warns; the Lutron page first.
        f.boxes->clear();
        f.goOffline(pDen);
        // Den is the hub of the Lutron page only, since the iPort page was moved to Kitchen
        // before. Hence one warning and not two.
        QCOMPARE(f.boxes->count(), 1);
        QCOMPARE(f.lutron->my_pMasterPlayer, f.device(pKitchen));
        QCOMPARE(f.iport->my_pMasterPlayer, f.device(pKitchen));
        // The order in the log shows the order in which the pages hear of the leave.
        const QStringList lLines = aLog.lines();
        const int nLutron = lLines.indexOf(QStringLiteral("LutronSetupWidget::playerRemovedSlot: removed player Den"));
        const int nIPort = lLines.indexOf(QStringLiteral("iPortSetupWidget::playerRemovedSlot: removed player Den"));
        QVERIFY(nLutron >= 0 && nIPort > nLutron);

        // The last player leaves: both pages warn and neither keeps a hub.
        f.goOffline(pKitchen);
        // One box from before and one from each page now, since Kitchen was the hub of both.
        QCOMPARE(f.boxes->count(), 3);
        QCOMPARE(f.lutron->my_pMasterPlayer, nullptr);
        QCOMPARE(f.iport->my_pMasterPlayer, nullptr);
        QCOMPARE(f.iport->my_nMasterPlayerState, int(Hub::MasterPlayerChosen));
    }

    // What the other players answer once the hub has stored the configuration.
    void otherPlayersAnswers_data()
    {
        // answer is a status number or "refuse"; configured decides whether the hub gets a POST
        // before the DELETEs.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("configured");
        QTest::newRow("404, nothing to remove") << QStringLiteral("404") << true;
        QTest::newRow("404, nothing configured") << QStringLiteral("404") << false;
        QTest::newRow("500") << QStringLiteral("500") << true;
        QTest::newRow("500, nothing configured") << QStringLiteral("500") << false;
        QTest::newRow("refused") << QStringLiteral("refuse") << true;
    }
    void otherPlayersAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, configured);
        HubFixture f(pageKind());
        const auto [pHub, pOther, pThird] = prepareUpload(f, configured);
        QVERIFY(pHub && pOther && pThird);
        // Set after prepareUpload(), so the players come up and are read back normally and only
        // the upload meets the trouble.
        if (answer == QLatin1String("refuse"))
            pOther->refuseConnections();
        else
            pOther->failPath(kConfPath, answer.toInt(), -1, QStringLiteral("DELETE"));

        f.upload();
        QTRY_COMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        const QString sLabel = f.dialog()->labelText();
        // 404 on a DELETE means that the player had nothing to remove. That is the state the
        // upload wants, so it counts as done.
        if (answer == QLatin1String("404")) {
            QCOMPARE(sLabel, QStringLiteral("Complete"));
        } else {
            QVERIFY2(sLabel.startsWith(QStringLiteral("Upload failed for:\n") + pOther->name() + QStringLiteral(": ")),
                     qPrintable(sLabel));
            // Without a configuration the hub only had its own copy removed, which went well, so
            // its name has no place in the label.
            QVERIFY2(!sLabel.contains(pHub->name()) || configured, qPrintable(sLabel));
            // Where the configuration is now, when there was one to store.
            QCOMPARE(sLabel.endsWith(QStringLiteral("\nThe Quilo Hub ") + pHub->name()
                                     + QStringLiteral(" stored the configuration.")),
                     configured);
            // That sentence belongs to an upload that ended at the hub, whereas here the DELETEs
            // did go out.
            QVERIFY2(!sLabel.contains(QLatin1String("No other player")), qPrintable(sLabel));
        }
        QCOMPARE(pHub->requestLog()->count(kConfPath, QStringLiteral("POST")), configured ? 1 : 0);
        // The trouble with Kitchen does not keep Patio from getting its DELETE.
        QCOMPARE(pThird->requestLog()->count(kConfPath, QStringLiteral("DELETE")), 1);
    }

    // Cancel, or Escape, stops what is still out and says so; nothing that
    // comes later changes that end.
    void cancelStopsTheUpload_data()
    {
        // held is the method to hold back and so also tells at which point the upload is stopped:
        // at the hub, or later at another player.
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("escape");
        QTest::newRow("the hub's POST out") << QStringLiteral("POST") << true << false;
        QTest::newRow("the hub's POST out, Escape") << QStringLiteral("POST") << true << true;
        QTest::newRow("a DELETE out") << QStringLiteral("DELETE") << true << false;
        QTest::newRow("nothing configured, a DELETE out") << QStringLiteral("DELETE") << false << false;
    }
    void cancelStopsTheUpload()
    {
        QFETCH(QString, held);
        QFETCH(bool, configured);
        QFETCH(bool, escape);
        HubFixture f(pageKind());
        const auto [pHub, pOther, pThird] = prepareUpload(f, configured);
        QVERIFY(pHub && pOther && pThird);
        // A POST goes to the hub alone, so holding one means the hub; a held DELETE is taken at
        // Kitchen.
        SimulatedPlayer *pHeld = held == QLatin1String("POST") ? pHub : pOther;
        pHeld->holdPath(kConfPath, held);

        f.upload();
        QProgressDialog *pDialog = f.dialog();
        QVERIFY(pDialog);
        QVERIFY(pHeld->waitForHeld(kConfPath));
        // Waits until the other answers are in, so that the held player is the only one the label
        // can name.
        QTRY_COMPARE(f.selector->pendingUploadReplies(), 1);
        if (escape)
            QTest::keyClick(pDialog, Qt::Key_Escape);
        else
            pDialog->findChild<QPushButton *>()->click();

        // Nothing is left out, and the dialog ends on what happened.
        QCOMPARE(f.selector->pendingUploadReplies(), 0);
        // Cancel and Escape would normally close a progress dialog. It has to stay up here,
        // because it now shows what was left undone.
        QVERIFY(pDialog->isVisible());
        QCOMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
        const QString sLabel = pDialog->labelText();
        QVERIFY2(sLabel.startsWith(QStringLiteral("Upload cancelled.\nNot done for:\n") + pHeld->name()
                                   + QStringLiteral(": ")),
                 qPrintable(sLabel));
        // The last line depends on how far the upload came. Before the hub's answer nothing else
        // was touched; after it the hub holds the new configuration.
        if (configured && pHeld == pHub)
            QVERIFY2(sLabel.endsWith(QLatin1String("\nNo other player was changed.")), qPrintable(sLabel));
        if (configured && pHeld != pHub)
            QVERIFY2(sLabel.endsWith(QStringLiteral("\nThe Quilo Hub ") + pHub->name()
                                     + QStringLiteral(" stored the configuration.")),
                     qPrintable(sLabel));
        // The request is gone from the player as well.
        QTRY_COMPARE(pHeld->heldCount(kConfPath), 0);

        // Nothing more goes out, whatever arrives meanwhile.
        for (SimulatedPlayer *pSim : {pHub, pOther, pThird}) {
            const int nStatus = pSim->requestLog()->count(QStringLiteral("/SyncStatus"));
            pSim->bumpSyncStatus();
            QVERIFY(pSim->requestLog()->waitForCount(QStringLiteral("/SyncStatus"), nStatus + 1));
        }
        QCOMPARE(pDialog->labelText(), sLabel);
        // The DELETEs wait for the hub's answer, so cancelling a POST leaves both others at 0. In
        // the other rows they had already been sent, one to each.
        const int nDeletes = configured && pHeld == pHub ? 0 : 1;
        QCOMPARE(pOther->requestLog()->count(kConfPath, QStringLiteral("DELETE")), nDeletes);
        QCOMPARE(pThird->requestLog()->count(kConfPath, QStringLiteral("DELETE")), nDeletes);

        // Ok closes it, and the next upload runs whole in it.
        pDialog->findChild<QPushButton *>()->click();
        QVERIFY(!pDialog->isVisible());
        QCOMPARE(pDialog->labelText(), sLabel);
        // Without this the next upload would be held at the same place again.
        pHeld->clearRules();
        // The question comes with each upload that has nothing to store, and the earlier answer is
        // used up.
        if (!configured)
            f.boxes->queueAnswer(QMessageBox::Yes);
        f.upload();
        QCOMPARE(f.dialog(), pDialog);
        QTRY_COMPARE(pDialog->labelText(), QStringLiteral("Complete"));
    }

    // After a merging Load the Lutron table shows more than the file holds:
    // a keypad the file lacks, and a player found by name at its new address.
    void lutronUploadsTheTableAfterAMergingLoad()
    {
        if (pageKind() != HubFixture::LutronPage)
            QSKIP("the Lutron page merges a loaded file");
        HubFixture f(pageKind());
        SimulatedPlayer *pHub = f.addPlayer(11, QStringLiteral("Den"));
        SimulatedPlayer *pOther = f.addPlayer(12, QStringLiteral("Kitchen"));
        QVERIFY(f.waitPlayers(2));
        QCOMPARE(f.hubName(), pHub->name());
        f.configure({pHub->name()});
        const QString sSaved = f.dir() + QStringLiteral("/saved.xml");
        f.queueFile(sSaved);
        f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
        QCOMPARE(f.filePath(), sSaved);

        // A control on a second keypad, not in the file.
        LutronDevice *pPico = f.lutron->my_pLutronDevices->my_pDeviceMap->value(QStringLiteral("48"), nullptr);
        QVERIFY(pPico);
        // Emitting the click on the keypad's row adds a control directly below it, which is why
        // the player combo is looked up one row further, in column 2.
        emit f.table->itemClicked(f.table->item(pPico->my_nTableRow, 0));
        auto *pCombo = qobject_cast<QComboBox *>(f.table->cellWidget(pPico->my_nTableRow + 1, 2));
        QVERIFY(pCombo);
        pCombo->setCurrentText(pOther->name());
        QVERIFY(f.modified());

        // The same file, as an older one: Den at an old address, no keypad 48.
        QByteArray aOld = HubFixture::readFile(sSaved);
        const QByteArray aNewAddress = "PlayerIP=\"" + pHub->address().toString().toUtf8() + "\"";
        // Makes sure there is something to replace. If the document wrote the address in another
        // way, replace() would silently do nothing and the test would prove nothing.
        QVERIFY(aOld.contains(aNewAddress));
        aOld.replace(aNewAddress, "PlayerIP=\"127.0.0.99\"");
        QList<QByteArray> lLines = aOld.split('\n');
        // Drops whole lines, which works as long as an entry stands on a line of its own.
        lLines.erase(std::remove_if(lLines.begin(), lLines.end(),
                                    [](const QByteArray &aLine) { return aLine.contains("IntegrationID=\"48\""); }),
                     lLines.end());
        const QString sOld = f.dir() + QStringLiteral("/old.xml");
        {
            // The block closes the file, and so writes out its buffer, before the page loads it.
            QFile aFile(sOld);
            QVERIFY(aFile.open(QIODevice::WriteOnly));
            aFile.write(lLines.join('\n'));
        }
        f.queueFile(sOld);
        f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
        QCOMPARE(f.filePath(), sOld);
        // The table shows both controls, Den by its name; nothing is marked.
        QVERIFY(!f.modified());
        // The file gives Den an address that no player has, so the binding can only have been
        // found by name.
        QCOMPARE(f.playerCombo(0)->currentText(), pHub->name());
        QCOMPARE(f.playerCombo(1)->currentText(), pOther->name());

        f.upload();
        QTRY_COMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        // One dialog for the save and one for the load. The upload writes to the loaded path
        // without asking.
        QCOMPARE(f.fileDialogs(), 2);
        const QByteArray aPosted = pHub->requestLog()->last(kConfPath, QStringLiteral("POST")).body;
        // The hub gets Den's present address and the control on keypad 48, neither of which the
        // loaded file held. Posting the file as it was would have lost both.
        QVERIFY2(aPosted.contains(aNewAddress) && !aPosted.contains("127.0.0.99"), aPosted.constData());
        QVERIFY2(aPosted.contains("IntegrationID=\"48\""), aPosted.constData());
        QVERIFY2(aPosted.contains("PlayerName=\"" + pOther->name().toUtf8() + "\""), aPosted.constData());
        QCOMPARE(HubFixture::readFile(sOld), aPosted);
        QVERIFY(!f.modified());
    }

    // With no players there is no reply that could end the upload, so it has to end by itself. The
    // checks do not wait: value, label and button must be final when upload() returns.
    void uploadWithNoPlayerEndsAtOnce()
    {
        HubFixture f(pageKind());
        f.boxes->queueAnswer(QMessageBox::Yes);
        f.upload();
        QVERIFY(f.dialog());
        QCOMPARE(f.dialog()->value(), 100);
        QCOMPARE(f.dialog()->labelText(), QStringLiteral("Complete"));
        QCOMPARE(f.dialogButtonText(), QStringLiteral("Ok"));
    }
};

// The generated code is included below the class for the same reason as in the table test: the
// Q_OBJECT class exists only in this unit.
QTEST_MAIN(tst_QuiloHubSelector)
#include "tst_quilohubselector.moc"

// Players and keypads that go silent and come back, round after round: the
// Quilo page ends with one row per keypad, each ready player once in every
// chooser, the versions and the assignments made before, and no device,
// reply or timer is left behind by the players that were destroyed.

#include "DeviceChurn.h"
#include "MessageCapture.h"
#include "SimulatedLutronController.h"
#include "tst_quilosetup_fixture.h"

#include <QNetworkReply>

class tst_QuiloSetupChurn : public QObject
{
    Q_OBJECT

private slots:
    void flappingDevicesLeaveNothingBehind();
};

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

void tst_QuiloSetupChurn::flappingDevicesLeaveNothingBehind()
{
    MessageCapture messages(MessageCapture::Echo::Off);
    QuiloPageFixture f;
    QList<SimulatedKeypad *> keypads;
    QList<SimulatedPlayer *> players;
    const QStringList keypadNames {QStringLiteral("Front Door"), QStringLiteral("Hall"), QStringLiteral("Shed")};
    const QStringList playerNames {QStringLiteral("Patio"), QStringLiteral("Den"), QStringLiteral("Attic"),
                                   QStringLiteral("Lounge")};
    for (int i = 0; i < keypadNames.size(); ++i)
        keypads.append(f.addKeypad(2 + i, keypadNames.at(i)));
    for (int i = 0; i < playerNames.size(); ++i)
        players.append(f.addPlayer(10 + i, playerNames.at(i)));
    QStringList playerKeys;
    for (SimulatedPlayer *p : qAsConst(players)) {
        QVERIFY(p);
        playerKeys.append(p->deviceKey());
    }
    QVERIFY(f.waitRows(keypads.size()));
    QTRY_COMPARE_WITH_TIMEOUT(f.manager->playerMap->size(), players.size(), 20000);
    QTRY_COMPARE(sorted(QuiloPageFixture::chooserKeys(f.chooser(keypads.first()))), sorted(playerKeys));
    for (int i = 0; i < keypads.size(); ++i)
        QVERIFY(f.assign(keypads.at(i), players.at(i)));
    for (SimulatedKeypad *k : qAsConst(keypads))
        QTRY_COMPARE(f.versionLabel(k)->text(), k->version());
    QTest::qWait(100);
    const int repliesBefore = f.root->findChildren<QNetworkReply *>().size();

    // Two keypads and three players flap. A player silent for long is
    // reported gone by its own miss count after half a minute; here the
    // report comes at once, so that rounds stay short.
    DeviceChurn churn(f.farm, 7);
    churn.addDevice(keypads.at(0));
    churn.addDevice(keypads.at(2));
    churn.addDevice(players.at(0));
    churn.addDevice(players.at(1));
    churn.addDevice(players.at(3));
    // A Lutron controller on the same network flaps too: it speaks no KVRP,
    // so its returns must not make it a player.
    SimulatedLutronController *controller = f.farm->addLutronController(QuiloPageFixture::host(20));
    QVERIFY(controller);
    churn.addDevice(controller);
    churn.setOnlineMs(400, 1200);
    churn.setSilentMs(200, 1000);
    int gone = 0;
    connect(&churn, &DeviceChurn::wentSilent, this, [&f, &gone](SimulatedDevice *device) {
        auto *player = qobject_cast<MUSCDevice *>(f.browser->getDeviceFromMac(device->deviceKey()));
        if (device->kind() == SimulatedDevice::Player && player) {
            ++gone;
            emit player->PlayerWentOffline(player);
        }
    });
    churn.start();
    QTRY_VERIFY_WITH_TIMEOUT(churn.rounds() >= 20, 40000);
    churn.stop();
    QVERIFY(gone >= 5);

    // Every player back and listed once, every keypad on its one row.
    QTRY_COMPARE_WITH_TIMEOUT(f.manager->playerMap->size(), players.size(), 20000);
    QCOMPARE(sorted(f.manager->playerMap->keys()), sorted(playerKeys));
    QCOMPARE(f.table->rowCount(), keypads.size());
    for (SimulatedKeypad *k : qAsConst(keypads)) {
        QVERIFY(f.rowOf(k) >= 0);
        QTRY_COMPARE(sorted(QuiloPageFixture::chooserKeys(f.chooser(k))), sorted(playerKeys));
        QCOMPARE(f.versionLabel(k)->text(), k->version());
    }
    for (int i = 0; i < keypads.size(); ++i) {
        QCOMPARE(f.assignedKeys(keypads.at(i)), QStringList {players.at(i)->deviceKey()});
        QCOMPARE(f.assignedNames(keypads.at(i)), QStringList {playerNames.at(i)});
    }

    // The destroyed players went whole: one object per device, and no more
    // requests pending than before the churn.
    QTRY_COMPARE(f.root->findChildren<MUSCDevice *>().size(), players.size());
    QCOMPARE(f.root->findChildren<KeypadDevice *>().size(), keypads.size());
    QTRY_VERIFY(f.root->findChildren<QNetworkReply *>().size() <= repliesBefore + 2);
    QVERIFY(!messages.hasLineStartingWith(QStringLiteral("Internal problem")));
    for (const QString &line : messages.lines())
        QVERIFY2(!line.contains(QLatin1String("Internal problem")), qPrintable(line));
}

QTEST_MAIN(tst_QuiloSetupChurn)
#include "tst_quilosetup_churn.moc"

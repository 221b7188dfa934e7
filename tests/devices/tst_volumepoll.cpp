// The "/Volume" long poll against a simulated player: output level rounding,
// the re-arm query, and the answers that end the poll.

#include "DeviceAim.h"
#include "DeviceFarm.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"

#include <QSignalSpy>
#include <QtTest>

class tst_VolumePoll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rearmsWithTheAnswersEtag();
    void unreadableLevelStillRearms();
    void answerWithoutEtagEndsThePoll_data();
    void answerWithoutEtagEndsThePoll();

private:
    LoggedRequest lastVolumeRequest() const { return my_pPlayer->requestLog()->last(QStringLiteral("/Volume")); }
    int volumeRequests() const { return my_pPlayer->requestLog()->count(QStringLiteral("/Volume")); }

    DeviceFarm *my_pFarm = nullptr;
    // Set by init() and never deleted here, because cleanup() deletes only the farm and the
    // device.
    SimulatedPlayer *my_pPlayer = nullptr;
    MUSCDevice *my_pDevice = nullptr;
};

void tst_VolumePoll::init()
{
    my_pFarm = new DeviceFarm(nullptr, false);
    my_pPlayer = my_pFarm->addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
    QVERIFY(my_pPlayer);
    my_pDevice = new MUSCDevice(nullptr);
    aimDevice(my_pDevice, my_pPlayer);
}

void tst_VolumePoll::cleanup()
{
    // The device goes first, so its open poll ends while the simulated player still exists.
    delete my_pDevice;
    my_pDevice = nullptr;
    delete my_pFarm;
    my_pFarm = nullptr;
}

void tst_VolumePoll::rearmsWithTheAnswersEtag()
{
    // Each takeFirst() below empties the spy again, so the zero count near the end covers only the
    // last level change.
    QSignalSpy aLevel(my_pDevice, &MUSCDevice::PlayerOutLevelChanged);
    my_pDevice->startVolumePoll();
    QVERIFY(aLevel.wait(5000));
    QCOMPARE(aLevel.takeFirst().first().toInt(), -20);
    // A held request proves that the answer was handled and the poll sent again, so the log's last
    // entry is the re-arm.
    QVERIFY(my_pPlayer->waitForHeld(QStringLiteral("/Volume")));
    const QString sEtag = my_pPlayer->etag(QStringLiteral("/Volume"));
    QCOMPARE(my_pDevice->my_sVolumeEtag, sEtag);
    // The whole list is compared, so an extra parameter or another order fails too.
    QCOMPARE(lastVolumeRequest().query.queryItems(),
             (QList<QPair<QString, QString>> {qMakePair(QStringLiteral("etag"), sEtag),
                                              qMakePair(QStringLiteral("timeout"), QStringLiteral("120"))}));

    // Halves round upward on both sides of zero.
    my_pPlayer->setDb(2.5);
    QVERIFY(aLevel.wait(5000));
    QCOMPARE(aLevel.takeFirst().first().toInt(), 3);
    my_pPlayer->setDb(-2.5);
    QVERIFY(aLevel.wait(5000));
    // Adding a half and rounding down gives 3 for 2.5 and -2 for -2.5. Rounding halves away from
    // zero would give -3 here.
    QCOMPARE(aLevel.takeFirst().first().toInt(), -2);
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_nOutLevel, -2);

    // The same level again re-arms without a signal.
    const int nBefore = volumeRequests();
    // -2.4 also rounds to -2, so the player has a new answer while the device's level stays the
    // same.
    my_pPlayer->setDb(-2.4);
    QVERIFY(my_pPlayer->requestLog()->waitForCount(QStringLiteral("/Volume"), nBefore + 1));
    QVERIFY(my_pPlayer->waitForHeld(QStringLiteral("/Volume")));
    // This count means something only after the wait for the held request, which shows that the
    // -2.4 answer has been processed.
    QCOMPARE(aLevel.count(), 0);
    QCOMPARE(lastVolumeRequest().queryValue(QStringLiteral("etag")), my_pPlayer->etag(QStringLiteral("/Volume")));
}

void tst_VolumePoll::unreadableLevelStillRearms()
{
    QSignalSpy aLevel(my_pDevice, &MUSCDevice::PlayerOutLevelChanged);
    ResponseRule aRule = ResponseRule::forPath(QStringLiteral("/Volume"));
    // The XML escape decodes to a bare ampersand. Unless it is escaped again in the query, the
    // player would read etag "e" and a separate parameter "9".
    aRule.body = QByteArray("<volume db=\"loud\" mute=\"0\" etag=\"e&amp;9\">20</volume>");
    // The rule serves one answer, so the second request gets the player's own.
    aRule.times = 1;
    my_pPlayer->addRule(aRule);
    my_pDevice->startVolumePoll();
    QVERIFY(my_pPlayer->requestLog()->waitForCount(QStringLiteral("/Volume"), 2));
    // The odd etag goes back whole, as one value.
    const LoggedRequest aRearm = my_pPlayer->requestLog()->requests(QStringLiteral("/Volume")).at(1);
    QCOMPARE(aRearm.queryValue(QStringLiteral("etag")), QStringLiteral("e&9"));
    QCOMPARE(aRearm.queryValue(QStringLiteral("timeout")), QStringLiteral("120"));
    // That etag is not the player's, so it answers at once with its level.
    QVERIFY(aLevel.wait(5000));
    // One signal for two answers: the unreadable level emitted nothing, not even a zero.
    QCOMPARE(aLevel.count(), 1);
    QCOMPARE(aLevel.first().first().toInt(), -20);
}

void tst_VolumePoll::answerWithoutEtagEndsThePoll_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no etag") << 200 << QByteArray("<volume db=\"-5\" mute=\"0\">20</volume>");
    QTest::newRow("empty etag") << 200 << QByteArray("<volume db=\"-5\" mute=\"0\" etag=\"\">20</volume>");
    QTest::newRow("not xml") << 200 << QByteArray("volume -5");
    // This body carries both a level and an etag, so only the status can end the poll.
    QTest::newRow("failed answer") << 500 << QByteArray("<volume db=\"-5\" etag=\"3\"/>");
}

void tst_VolumePoll::answerWithoutEtagEndsThePoll()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    my_pPlayer->setResponse(QStringLiteral("/Volume"), body, status);
    my_pDevice->startVolumePoll();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Volume")));
    // The request is logged before its answer is handled, so the end of the poll has to be waited
    // for.
    QTRY_VERIFY(my_pDevice->my_pVolumeReply.isNull());
    QVERIFY(my_pDevice->my_sVolumeEtag.isEmpty());
    // Still one request, so none of these answers led to a re-arm.
    QCOMPARE(volumeRequests(), 1);
}

QTEST_MAIN(tst_VolumePoll)
#include "tst_volumepoll.moc"

// The player's two long polls against a simulated player: the etag rule,
// the re-poll cadences and time-out guards, and the freeze of the Status
// poll while the player upgrades.

#include "MessageCapture.h"
#include "PlayerRig.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <memory>

namespace {

// Drives a device against a simulated player on loopback and checks when its two long polls go out
// and what they carry. Each test starts from a new rig, calls startQueryingDevice, waits on the
// simulator's request log or on device fields, and then compares requests and timer intervals.
// Changing the simulator's state answers a parked poll, which makes the device send the next one.
// Times taken from the monotonic clock here are compared with the monotonicMs of logged requests,
// so both have to count from the same reference.
qint64 now()
{
    QElapsedTimer aClock;
    aClock.start();
    return aClock.msecsSinceReference();
}

} // namespace

// Qt Test runs init and cleanup around each test function and each data row, so request counts and
// miss counters start afresh every time and the indexes into the request log can be fixed numbers.
class tst_MUSCDeviceLongPoll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusEtagRule();
    void syncStatusEtagRule();
    void statusAnswerWithoutEtag_data();
    void statusAnswerWithoutEtag();
    void etagTravelsAsOneQueryValue();
    void playerIgnoringEtagIsNotAskedAtOnce();
    void bodyIsUtf8UpToFirstNul();
    void upgradeFreezesStatusPoll();

private:
    std::unique_ptr<PlayerRig> my_pRig;
};

// A failed check in init makes Qt Test skip the test function, so no test runs against a simulator
// that didn't start.
void tst_MUSCDeviceLongPoll::init()
{
    my_pRig.reset(new PlayerRig());
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
}

// Destroying the rig aborts the device's connections first, then deletes the device and last the
// simulator, so the device never outlives the player it polls.
void tst_MUSCDeviceLongPoll::cleanup()
{
    my_pRig.reset();
}

void tst_MUSCDeviceLongPoll::statusEtagRule()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sPath = QStringLiteral("/Status");

    d->startQueryingDevice();
    // One held request means the first poll was answered and the second is parked at the player.
    // That is why exactly two requests are expected next.
    QVERIFY(p->waitForHeld(sPath, 1, 5000));
    QList<LoggedRequest> aList = my_pRig->requests(sPath);
    QCOMPARE(aList.size(), 2);
    // The first poll has no etag to offer, so it goes out without a query and the player answers
    // it straight away.
    QVERIFY(aList.at(0).query.isEmpty());
    // The etag of the answer comes back with the long-poll time-out, in that order.
    const QList<QPair<QString, QString>> aItems = aList.at(1).query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(aItems.size(), 2);
    QCOMPARE(aItems.at(0), qMakePair(QStringLiteral("etag"), p->statusEtag()));
    QCOMPARE(aItems.at(1), qMakePair(QStringLiteral("timeout"), QStringLiteral("60.0")));
    QCOMPARE(d->my_sStatusEtag, p->statusEtag());
    // With an etag the next poll follows the answer at once.
    QVERIFY2(my_pRig->gap(sPath, 0, 1) < 800, qPrintable(QString::number(my_pRig->gap(sPath, 0, 1))));
    // The guard is longer than the wait asked of the player: 60.0 seconds in the query against
    // 65000 ms here, which leaves 5 seconds for an answer that comes at the very end of the wait.
    QVERIFY(d->my_pStatusTimeoutTimer->isActive());
    QCOMPARE(d->my_pStatusTimeoutTimer->interval(), 65000);

    // A change answers the parked poll; the next one carries the new etag.
    const qint64 nChanged = now();
    // The time was taken before this call, so the difference below covers the change, the answer
    // to the parked poll and the sending of the next one.
    p->setPlayState(QStringLiteral("play"));
    QVERIFY(my_pRig->log()->waitForCount(sPath, 3));
    aList = my_pRig->requests(sPath);
    QVERIFY(aList.at(2).monotonicMs - nChanged < 800);
    QCOMPARE(aList.at(2).queryValue(QStringLiteral("etag")), p->statusEtag());
    // A poll that was parked and then answered must leave no miss behind, or a quiet player would
    // drift towards offline.
    QCOMPARE(d->my_nStatusMissCount, 0);
    QCOMPARE(d->my_pStatusTimeoutTimer->interval(), 65000);
}

// Same course as the Status test, but the gap has a lower bound too, because this loop paces
// itself even when the answer brings a new etag.
void tst_MUSCDeviceLongPoll::syncStatusEtagRule()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sPath = QStringLiteral("/SyncStatus");

    d->startQueryingDevice();
    // Read before the test waits for anything: the first poll carries no etag, so it gets the
    // one-second guard. Once an etag is known the interval grows to 65000.
    QCOMPARE(d->my_pSyncStatusTimeoutTimer->interval(), 1000);
    QVERIFY(p->waitForHeld(sPath, 1, 5000));
    QList<LoggedRequest> aList = my_pRig->requests(sPath);
    QCOMPARE(aList.size(), 2);
    QVERIFY(aList.at(0).query.isEmpty());
    const QList<QPair<QString, QString>> aItems = aList.at(1).query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(aItems.size(), 2);
    QCOMPARE(aItems.at(0), qMakePair(QStringLiteral("etag"), p->syncStatusEtag()));
    QCOMPARE(aItems.at(1), qMakePair(QStringLiteral("timeout"), QStringLiteral("60.0")));
    // This loop always waits a second after an answer.
    const qint64 nGap = my_pRig->gap(sPath, 0, 1);
    // The lower bound sits a little under a full second so that timer inaccuracy doesn't fail the
    // test. The upper one leaves room for a slow machine.
    QVERIFY2(nGap >= 900 && nGap < 3000, qPrintable(QString::number(nGap)));
    QCOMPARE(d->my_pSyncStatusTimeoutTimer->interval(), 65000);
    QCOMPARE(d->my_nSyncStatusMissCount, 0);

    const qint64 nChanged = now();
    p->setVolume(33);
    // The third request follows the answer to the second by about a second, so the new volume has
    // been read by the time this returns and can be compared below without another wait.
    QVERIFY(my_pRig->log()->waitForCount(sPath, 3));
    aList = my_pRig->requests(sPath);
    const qint64 nAfter = aList.at(2).monotonicMs - nChanged;
    QVERIFY2(nAfter >= 900 && nAfter < 3000, qPrintable(QString::number(nAfter)));
    QCOMPARE(aList.at(2).queryValue(QStringLiteral("etag")), p->syncStatusEtag());
    QCOMPARE(d->my_pPlayerStatus->my_nVolume, 33);
}

void tst_MUSCDeviceLongPoll::statusAnswerWithoutEtag_data()
{
    QTest::addColumn<bool>("etagFirst");
    QTest::newRow("never an etag") << false;
    QTest::newRow("etag, then none") << true;
}

// The device must fall back to slow polling when an answer has no etag, whether it never had one
// or had one and lost it. The two rows differ in which request gets the bare document.
void tst_MUSCDeviceLongPoll::statusAnswerWithoutEtag()
{
    QFETCH(bool, etagFirst);
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sPath = QStringLiteral("/Status");
    const QByteArray aNoEtag("<status><state>play</state></status>");

    QString sOldEtag;
    if (etagFirst) {
        d->startQueryingDevice();
        QVERIFY(p->waitForHeld(sPath, 1, 5000));
        // Read before the document is swapped, while it is still the etag that the parked poll
        // carries.
        sOldEtag = p->statusEtag();
        p->setStatusDocument(aNoEtag); // answers the parked poll
    } else {
        // Set before the start, so that the very first answer already lacks the etag.
        p->setStatusDocument(aNoEtag);
        d->startQueryingDevice();
    }
    // Index of the request that gets the answer without an etag. With an etag first, request 0
    // fetches it, request 1 is parked and gets the bare document, and request 2 is the follow-up,
    // so three requests are awaited. Otherwise requests 0 and 1 are enough.
    const int nFirst = etagFirst ? 1 : 0;
    QVERIFY(my_pRig->log()->waitForCount(sPath, nFirst + 2, 5000));
    // The stored etag is cleared even though the URL may keep the old one, so the two can differ
    // from here on.
    QVERIFY(d->my_sStatusEtag.isEmpty());

    // A second between answer and poll, and a one-second guard.
    const qint64 nGap = my_pRig->gap(sPath, nFirst, nFirst + 1);
    QVERIFY2(nGap >= 900 && nGap < 3000, qPrintable(QString::number(nGap)));
    QCOMPARE(d->my_pStatusTimeoutTimer->interval(), 1000);
    // Only a non-empty etag rewrites the query: the old one stays on the URL.
    const LoggedRequest aNext = my_pRig->requests(sPath).at(nFirst + 1);
    if (etagFirst) {
        QCOMPARE(aNext.queryValue(QStringLiteral("etag")), sOldEtag);
        QCOMPARE(aNext.queryValue(QStringLiteral("timeout")), QStringLiteral("60.0"));
    } else {
        QVERIFY(aNext.query.isEmpty());
    }
    QCOMPARE(d->my_nStatusMissCount, 0);
}

// An etag is opaque text and may hold characters that mean something in a URL. Sent raw, the &
// would split it into two items and the # would cut off the rest of the query, time-out included.
void tst_MUSCDeviceLongPoll::etagTravelsAsOneQueryValue()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sPath = QStringLiteral("/Status");
    // The long polls that follow are parked, so the loop waits.
    ResponseRule aHold = ResponseRule::forPath(QStringLiteral("/Status?timeout=60.0"));
    aHold.action = ResponseRule::Hold;
    // Added before the start, since the second poll follows the first answer at once and would
    // otherwise miss the rule.
    p->addRule(aHold);
    p->setStatusDocument("<status etag=\"a&amp;b=c d+e%25#f\"><state>play</state></status>");

    d->startQueryingDevice();
    QVERIFY(p->waitForHeld(sPath, 1, 5000));
    const LoggedRequest aPoll = my_pRig->requests(sPath).at(1);
    const QList<QPair<QString, QString>> aItems = aPoll.query.queryItems(QUrl::FullyDecoded);
    QCOMPARE(aItems.size(), 2);
    // Only the XML layer is undone: &amp; becomes &, while %25 is plain text to XML and stays
    // three characters. The device has to encode its percent sign, or decoding here would give a
    // lone %.
    QCOMPARE(aItems.at(0), qMakePair(QStringLiteral("etag"), QStringLiteral("a&b=c d+e%25#f")));
    QCOMPARE(aItems.at(1), qMakePair(QStringLiteral("timeout"), QStringLiteral("60.0")));
    QCOMPARE(aPoll.path, sPath);
}

// Without this brake, a player that answers at once with an unchanged etag would keep the device
// sending requests in a tight loop.
void tst_MUSCDeviceLongPoll::playerIgnoringEtagIsNotAskedAtOnce()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sPath = QStringLiteral("/Status");
    // Always the same etag, and never a held answer.
    p->setStatusDocument("<status etag=\"fixed\"><state>play</state></status>");

    d->startQueryingDevice();
    // Request 0 has no etag and learns "fixed", request 1 follows at once and gets "fixed" again,
    // and request 2 has to wait.
    QVERIFY(my_pRig->log()->waitForCount(sPath, 3, 5000));
    // The first etag is news and is asked for at once; the same one coming
    // straight back is not.
    QVERIFY(my_pRig->gap(sPath, 0, 1) < 800);
    const qint64 nGap = my_pRig->gap(sPath, 1, 2);
    QVERIFY2(nGap >= 900 && nGap < 3000, qPrintable(QString::number(nGap)));
    QCOMPARE(my_pRig->requests(sPath).at(2).queryValue(QStringLiteral("etag")), QStringLiteral("fixed"));
    QCOMPARE(d->my_nStatusMissCount, 0);
}

void tst_MUSCDeviceLongPoll::bodyIsUtf8UpToFirstNul()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    // The literal is broken inside the group name because a hex escape takes in every hex digit
    // that follows: the c of "che" would become part of \xbc. The r after the first one is no hex
    // digit, so that name needs no break.
    const QByteArray aDocument = QByteArray("<SyncStatus etag=\"{etag}\" model=\"Z\xc3\xbcrich\" group=\"K\xc3\xbc"
                                            "che\">"
                                            "<slave id=\"127.0.0.9\"/></SyncStatus>")
            + QByteArray(1, '\0') + QByteArray("<SyncStatus model=\"Tail\"/>");
    p->setSyncStatusDocument(aDocument);

    d->startQueryingDevice();
    QTRY_VERIFY(d->my_bSyncStatusSeen);
    // The model comes from before the NUL. Had the reading gone on past it, "Tail" could have
    // replaced it.
    QCOMPARE(d->my_sModel, QString::fromUtf8("Z\xc3\xbcrich"));
    QCOMPARE(d->getName(), QString::fromUtf8("K\xc3\xbc"
                                             "che"));
    QCOMPARE(d->my_sSyncStatusEtag, p->syncStatusEtag());
}

void tst_MUSCDeviceLongPoll::upgradeFreezesStatusPoll()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    QSignalSpy aReady(d, &MUSCDevice::MUSCDeviceReady);
    d->startQueryingDevice();
    QVERIFY(aReady.wait(5000));
    QVERIFY(p->waitForHeld(QStringLiteral("/Status"), 1, 5000));

    MessageCapture aLog;
    p->setUpgradeStage(1, 10, 1, 5);
    // Awaited before the Status poll is released, so that its answer finds the flag already set.
    // In the other order the device could send one more Status request.
    QTRY_VERIFY(d->my_bUpgrading);
    // The parked Status poll comes back; from then on the loop only ticks.
    p->bumpStatus();
    QTRY_VERIFY(aLog.count(QStringLiteral("upgrading, don't poll status this time")) >= 1);
    // Taken after the first tick has been logged. The count must still be the same at the end.
    const int nStatus = my_pRig->log()->count(QStringLiteral("/Status"));

    // The SyncStatus loop keeps failing and its counter is far past "gone".
    p->failPath(QStringLiteral("/SyncStatus"), 500);
    // Answers the parked SyncStatus poll, so the loop sends its next request, and that one meets
    // the failure rule.
    p->bumpSyncStatus();
    const int nSync = my_pRig->log()->count(QStringLiteral("/SyncStatus"));
    QVERIFY(my_pRig->log()->waitForCount(QStringLiteral("/SyncStatus"), nSync + 1, 5000));
    QSignalSpy aGone(d, &MUSCDevice::PlayerWentOffline);
    QSignalSpy aState(d, &MUSCDevice::PlayerReadyStateChanged);
    // Past both limits, 10 for offline and 30 for gone. Two more failures make 42, which shows
    // that misses are still counted during an upgrade while nothing is reported.
    d->my_nSyncStatusMissCount = 40;
    QVERIFY(my_pRig->log()->waitForCount(QStringLiteral("/SyncStatus"), nSync + 3, 5000));
    QTRY_VERIFY(d->my_nSyncStatusMissCount >= 42);

    QCOMPARE(my_pRig->log()->count(QStringLiteral("/Status")), nStatus);
    QCOMPARE(d->my_nStatusMissCount, 0);
    // A second tick shows that the Status loop is still running on its one-second timer and hasn't
    // just stopped.
    QVERIFY(aLog.count(QStringLiteral("upgrading, don't poll status this time")) >= 2);
    QCOMPARE(d->my_pStatusTimeoutTimer->interval(), 1000);
    QCOMPARE(aGone.count(), 0);
    QCOMPARE(aState.count(), 0);
    QVERIFY(!d->my_bOffline);
}

QTEST_MAIN(tst_MUSCDeviceLongPoll)
#include "tst_muscdevice_longpoll.moc"

// Missed answers of the player's long polls: which failures count, the
// counts that take a player offline and report it gone, and answers no
// player should give.

#include "MessageCapture.h"
#include "PlayerRig.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>
#include <QSignalSpy>

#include <memory>

// Checks how missed answers add up to a player being offline or gone, and that bad answers don't
// speed up the polls. One test sets the two miss counters by hand and calls the check itself; the
// others start the device and let a simulated player hold, refuse, fail or garble its answers.
// Both loops have their own counter, and the limits are more than 10 misses for offline and more
// than 30 for gone. A good answer sets the counter back to zero. Tests that would take long write
// a value just under a limit into the counters and let real time-outs do the last steps.
class tst_MUSCDeviceMisses : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void offlineRule_data();
    void offlineRule();
    void timeOutsTakePlayerOfflineThenGone();
    void failuresThatCount_data();
    void failuresThatCount();
    void badAnswersKeepLoopsPaced_data();
    void badAnswersKeepLoopsPaced();

private:
    std::unique_ptr<PlayerRig> my_pRig;
};

// A new rig for each data row matters here, since counters, the offline flag and the simulator's
// failure rules would otherwise carry over to the next row.
void tst_MUSCDeviceMisses::init()
{
    my_pRig.reset(new PlayerRig());
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
}

void tst_MUSCDeviceMisses::cleanup()
{
    my_pRig.reset();
}

// The last two columns are the signals expected per check. Each counter is judged by itself and
// the results add up: 31 and 11 give one "gone" for Status and one state change for SyncStatus. At
// 31 "gone" replaces the state change instead of adding to it.
void tst_MUSCDeviceMisses::offlineRule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("sync");
    QTest::addColumn<bool>("upgrading");
    QTest::addColumn<int>("gone");
    QTest::addColumn<int>("changed");

    QTest::newRow("10 and 10: nothing") << 10 << 10 << false << 0 << 0;
    QTest::newRow("status 11: offline") << 11 << 0 << false << 0 << 1;
    QTest::newRow("sync 11: offline") << 0 << 11 << false << 0 << 1;
    QTest::newRow("both 11: one signal pair each") << 11 << 11 << false << 0 << 2;
    QTest::newRow("30: still only offline") << 30 << 0 << false << 0 << 1;
    QTest::newRow("31: gone") << 31 << 0 << false << 1 << 0;
    QTest::newRow("both 31: gone twice") << 31 << 31 << false << 2 << 0;
    QTest::newRow("31 and 11") << 31 << 11 << false << 1 << 1;
    QTest::newRow("upgrading: silent") << 40 << 40 << true << 0 << 0;
}

// Polling is never started, so no timer or answer touches the counters and only the direct calls
// below send signals.
void tst_MUSCDeviceMisses::offlineRule()
{
    QFETCH(int, status);
    QFETCH(int, sync);
    QFETCH(bool, upgrading);
    QFETCH(int, gone);
    QFETCH(int, changed);
    MUSCDevice *d = my_pRig->device;
    QSignalSpy aGone(d, &MUSCDevice::PlayerWentOffline);
    QSignalSpy aState(d, &MUSCDevice::PlayerStateChanged);
    QSignalSpy aReadyState(d, &MUSCDevice::PlayerReadyStateChanged);
    d->my_nStatusMissCount = status;
    d->my_nSyncStatusMissCount = sync;
    d->my_bUpgrading = upgrading;

    // Every check reports again: receivers see repeats.
    for (int nCheck = 1; nCheck <= 2; ++nCheck) {
        d->checkIfPlayerIsOffline();
        QCOMPARE(aGone.count(), gone * nCheck);
        QCOMPARE(aState.count(), changed * nCheck);
        QCOMPARE(aReadyState.count(), changed * nCheck);
    }
    // The flag goes with the state change, not with "gone": in the row with 31 alone it stays
    // false.
    QCOMPARE(d->my_bOffline, changed > 0);
}

void tst_MUSCDeviceMisses::timeOutsTakePlayerOfflineThenGone()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    // The returned number identifies the hold rule, which is removed further down to let the
    // player answer again.
    const int nHold = p->holdPath();
    QSignalSpy aGone(d, &MUSCDevice::PlayerWentOffline);
    QSignalSpy aState(d, &MUSCDevice::PlayerReadyStateChanged);

    d->startQueryingDevice();
    // Both counters stand at 1 before the test has waited for anything: a poll counts as missed
    // from the start, until an answer clears it.
    QCOMPARE(d->my_nStatusMissCount, 1);
    QCOMPARE(d->my_nSyncStatusMissCount, 1);
    // Skip the first misses; each time-out after this is one more.
    d->my_nStatusMissCount = 9;
    d->my_nSyncStatusMissCount = 9;
    // The macro looks many times a second while the counter moves about once a second, so the
    // exact value 10 isn't skipped. Ten misses are still within the limit, hence no offline flag
    // and no signal below.
    QTRY_COMPARE_WITH_TIMEOUT(d->my_nSyncStatusMissCount, 10, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(d->my_nStatusMissCount, 10, 3000);
    QVERIFY(!d->my_bOffline);
    QCOMPARE(aState.count(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(d->my_nSyncStatusMissCount, 11, 3000);
    QTRY_VERIFY(d->my_bOffline);
    // At least one and not exactly one, because each later check reports the state again.
    QVERIFY(aState.count() >= 1);
    QCOMPARE(aGone.count(), 0);

    // Held requests give up after the one-second guard of a poll without an etag.
    const QList<LoggedRequest> aSync = my_pRig->requests(QStringLiteral("/SyncStatus"));
    const qint64 nGap = aSync.last().monotonicMs - aSync.at(aSync.size() - 2).monotonicMs;
    QVERIFY2(nGap >= 800 && nGap < 3000, qPrintable(QString::number(nGap)));

    // Two time-outs lead from 29 to 31, the first value over the limit, and the wait of four
    // seconds covers both.
    d->my_nStatusMissCount = 29;
    d->my_nSyncStatusMissCount = 29;
    QVERIFY(aGone.wait(4000));
    // The signal can come from either loop, and the other one may still be at 30.
    QVERIFY(d->my_nStatusMissCount > 30 || d->my_nSyncStatusMissCount > 30);

    // The player answers again: the next good answer brings it back.
    p->removeRule(nHold);
    // Drops the signals from going offline, so that the one found below must belong to the return.
    aState.clear();
    QTRY_VERIFY_WITH_TIMEOUT(!d->my_bOffline, 4000);
    QVERIFY(aState.count() >= 1);
    QTRY_COMPARE(d->my_nSyncStatusMissCount, 0);
    QTRY_COMPARE(d->my_nStatusMissCount, 0);
}

void tst_MUSCDeviceMisses::failuresThatCount_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("500 and 503") << QStringLiteral("status");
    QTest::newRow("connection refused") << QStringLiteral("refuse");
    QTest::newRow("connection closed") << QStringLiteral("close");
    QTest::newRow("connection reset") << QStringLiteral("reset");
    QTest::newRow("redirect") << QStringLiteral("redirect");
}

// Each kind of failure is set up for both paths before polling starts. The loops treat it
// differently: SyncStatus counts it, while Status only logs it and tries again.
void tst_MUSCDeviceMisses::failuresThatCount()
{
    QFETCH(QString, failure);
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sStatus = QStringLiteral("/Status");
    const QString sSync = QStringLiteral("/SyncStatus");
    if (failure == QLatin1String("status")) {
        p->failPath(sStatus, 500);
        p->failPath(sSync, 503);
    } else if (failure == QLatin1String("refuse")) {
        p->refuseConnections();
    } else if (failure == QLatin1String("close") || failure == QLatin1String("reset")) {
        // The second argument chooses between the two rows: true for a reset, false for an
        // ordinary close.
        p->closeOnPath(sStatus, failure == QLatin1String("reset"));
        p->closeOnPath(sSync, failure == QLatin1String("reset"));
    } else {
        for (const QString &sPath : {sStatus, sSync}) {
            ResponseRule aRule = ResponseRule::forPath(sPath);
            aRule.status = 302;
            aRule.body = QByteArray();
            // The target is the same path again, so a device that followed the redirect would only
            // meet the same rule. The 302 itself has to be treated as the failed answer.
            aRule.headers.append(qMakePair(QByteArray("Location"), (p->baseUrl() + sPath).toUtf8()));
            p->addRule(aRule);
        }
    }
    MessageCapture aLog;

    d->startQueryingDevice();
    // An etag as if an earlier answer had given one: a failed answer must
    // still wait a second, never re-poll at once.
    d->my_sStatusEtag = QStringLiteral("7");
    QTRY_VERIFY_WITH_TIMEOUT(d->my_nSyncStatusMissCount >= 3, 6000);
    QTRY_VERIFY_WITH_TIMEOUT(aLog.countStartingWith(QStringLiteral("http Status Error Den")) >= 2, 6000);

    // Only time-outs count on /Status; every SyncStatus failure counts.
    QCOMPARE(d->my_nStatusMissCount, 1);
    QVERIFY(!d->my_bSyncStatusSeen);
    // A failed Status answer is re-polled after a second (the network layer
    // itself may resend once on a closed connection, so count our failures).
    const QList<qint64> aFailures = aLog.times(QStringLiteral("http Status Error Den"));
    // The pairwise check below needs at least two entries. The upper limit catches a loop that
    // runs too fast.
    QVERIFY2(aFailures.size() >= 2 && aFailures.size() <= 5, qPrintable(QString::number(aFailures.size())));
    for (int i = 1; i < aFailures.size(); ++i) {
        const qint64 nGap = aFailures.at(i) - aFailures.at(i - 1);
        QVERIFY2(nGap >= 900 && nGap < 3000, qPrintable(QString::number(nGap)));
    }
    // A redirect that isn't followed ends without an error in QNetworkReply, so that row can't be
    // expected to log a network error.
    if (failure != QLatin1String("redirect"))
        QVERIFY(aLog.countStartingWith(QStringLiteral("9network error Den ")) >= 1);
}

// The bodies cover nothing at all, text that isn't XML, XML cut off inside a tag, stray bytes and
// sheer size.
void tst_MUSCDeviceMisses::badAnswersKeepLoopsPaced_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("HTTP/1.1 200 OK\r\n\r\n{\"json\": true}");
    QTest::newRow("truncated") << QByteArray("<SyncStatus etag=\"3\" model=\"Q9\"><slave id=");
    // The size is passed because the constructor would otherwise stop at the first NUL. The
    // literal has 39 characters, and the 40 takes in its terminator as well.
    QTest::newRow("nul inside") << QByteArray("<SyncStatus etag=\"\0\" model=\"Q9\"/>\0\0junk", 40);
    QTest::newRow("invalid utf-8") << QByteArray("<SyncStatus model=\"\xff\xfe\xc3\"/>");
    // 600000 bytes of elements that are opened and never closed, which would exhaust the stack of
    // a parser that recurses once per level.
    QTest::newRow("deep nesting") << QByteArray("<a>").repeated(200000);
    QTest::newRow("2 MiB") << QByteArray(2 * 1024 * 1024, 'x');
}

// Both paths return the same body, so the Status loop also gets documents with a SyncStatus root.
void tst_MUSCDeviceMisses::badAnswersKeepLoopsPaced()
{
    QFETCH(QByteArray, body);
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    const QString sSync = QStringLiteral("/SyncStatus");
    p->setResponse(QStringLiteral("/Status"), body);
    p->setResponse(sSync, body);

    d->startQueryingDevice();
    QVERIFY(my_pRig->log()->waitForCount(sSync, 2, 6000));
    // A second between SyncStatus polls; the Status loop no faster.
    const qint64 nGap = my_pRig->gap(sSync, 0, 1);
    // Only too early is an error here; a large body may make the gap longer.
    QVERIFY2(nGap >= 900, qPrintable(QString::number(nGap)));
    const int nStatus = my_pRig->log()->count(QStringLiteral("/Status"));
    QVERIFY2(nStatus <= 3, qPrintable(QString::number(nStatus)));
    // At most the poll now under way may be open. A higher count would mean that answers with a
    // bad body are taken for time-outs.
    QVERIFY(d->my_nStatusMissCount <= 1);
    QVERIFY(d->my_nSyncStatusMissCount <= 3);
    // Keeps a body such as the 2 MiB one from ending up as the model name.
    QVERIFY(d->my_sModel.size() < 100);
}

QTEST_MAIN(tst_MUSCDeviceMisses)
#include "tst_muscdevice_misses.moc"

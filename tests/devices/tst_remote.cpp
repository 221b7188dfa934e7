// The per-player command line against a simulated player: one request at a
// time, queue and stacks, time-out and error pause, bounded redirects, the
// volume re-send bound, query encoding, the version read at readiness and
// notification requests.

#include "DeviceAim.h"
#include "DeviceFarm.h"
#include "devices/MUSCDevice.h"
#include "MessageCapture.h"
#include "devices/PlayerStatus.h"
#include "devices/Remote.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

namespace {

// Answers a path with a 302 and an empty body. The location is passed on as written, so tests can
// give a relative path, a full URL or a scheme that is not for the web.
ResponseRule redirect(const QString &sPath, const QByteArray &aLocation)
{
    ResponseRule aRule = ResponseRule::forPath(sPath);
    aRule.status = 302;
    aRule.body = QByteArray();
    aRule.headers.append(qMakePair(QByteArray("Location"), aLocation));
    return aRule;
}

} // namespace

class tst_Remote : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void queueKeepsOrderAndOnlyTheNewestVolume();
    void stacksGoNewestFirstAfterTheQueue();
    void limitedPlaylistRequestsKeepTheNewestNine();
    void delayedPauseSendsOnePause();
    void timeOutAbortsAndMovesOn();
    void errorPausesBeforeTheNextCommand();
    void failedTaggedCommandDoesNotClaimTheNextAnswer_data();
    void failedTaggedCommandDoesNotClaimTheNextAnswer();
    void errorPauseKeepsTheQueueOrder();
    void redirectChainIsBounded();
    void redirectIsFollowedToTheAnswer();
    void droppedInfoRedirectDoesNotStall();
    void volumeIsResentAtMostFourTimes();
    void volumeStopsOnceReported();
    void masterVolumeTellsSlavesOnce();
    void textIsPercentEncoded_data();
    void textIsPercentEncoded();
    void oddNotificationPaths_data();
    void oddNotificationPaths();
    void versionReadAtReadinessAndNotificationAfterIt();
    void upgradingHoldsTheQueue();

private:
    // Paths of the commands the player received, in order.
    QStringList commandPaths() const
    {
        QStringList aPaths;
        for (const LoggedRequest &aRequest : my_pPlayer->requestLog()->all())
            aPaths.append(aRequest.path);
        return aPaths;
    }
    // Puts the line in the busy state with a "/Pause" the player holds.
    void makeBusy()
    {
        // The hold has to be in place before pause() sends its request, or the player could answer
        // at once and the line would be idle again.
        my_nHoldRule = my_pPlayer->holdPath(QStringLiteral("/Pause"));
        my_pRemote->pause();
        QVERIFY(my_pPlayer->waitForHeld(QStringLiteral("/Pause")));
        // my_pReply is non-null exactly while a request is under way, and the tests use it
        // throughout to tell busy from idle. Commands given from here on have to wait.
        QVERIFY(my_pRemote->my_pReply);
    }
    // The rule is removed before the held request is released, so that a later "/Pause" is
    // answered normally.
    void releaseBusy()
    {
        my_pPlayer->removeRule(my_nHoldRule);
        my_pPlayer->releaseHeld(QStringLiteral("/Pause"));
    }

    DeviceFarm *my_pFarm = nullptr;
    SimulatedPlayer *my_pPlayer = nullptr;
    MUSCDevice *my_pDevice = nullptr;
    // Taken from my_pDevice in init(). It is not deleted in cleanup(), which deletes only the
    // device and the farm.
    Remote *my_pRemote = nullptr;
    // Set by makeBusy() and needed by releaseBusy(), so the two are called as a pair.
    int my_nHoldRule = 0;
    std::optional<MessageCapture> my_aLog;
};

void tst_Remote::init()
{
    my_aLog.emplace(MessageCapture::Echo::On);
    my_pFarm = new DeviceFarm(nullptr, false);
    my_pPlayer = my_pFarm->addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
    QVERIFY(my_pPlayer);
    my_pDevice = new MUSCDevice(nullptr);
    aimDevice(my_pDevice, my_pPlayer);
    my_pRemote = my_pDevice->my_pRemote;
    // Keep the line from restarting the long polls after a time-out.
    my_pDevice->my_bSyncStatusSeen = true;
}

void tst_Remote::cleanup()
{
    // The device goes first, while the player it may still have a request open to exists.
    delete my_pDevice;
    my_pDevice = nullptr;
    delete my_pFarm;
    my_pFarm = nullptr;
    my_aLog.reset();
}

void tst_Remote::queueKeepsOrderAndOnlyTheNewestVolume()
{
    makeBusy();
    my_pRemote->play();
    my_pRemote->sendCommand(QStringLiteral("Volume?level=10"));
    my_pRemote->stop();
    my_pRemote->sendCommand(QStringLiteral("Volume?level=20"));
    my_pRemote->sendCommand(QStringLiteral("Volume?level=30"));
    // Five commands were given but three wait: each new "Volume" removes the one already waiting
    // and goes to the end. Level 10 came before Stop, yet the result is Play, Stop, Volume 30.
    QCOMPARE(my_pRemote->my_pCommandQueue->size(), 3);

    releaseBusy();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Volume")));
    // The log shows a request as soon as it arrives, so this waits for its answer to be handled as
    // well.
    QTRY_VERIFY(!my_pRemote->my_pReply);
    QCOMPARE(commandPaths(), (QStringList {QStringLiteral("/Pause"), QStringLiteral("/Play"), QStringLiteral("/Stop"), QStringLiteral("/Volume")}));
    QCOMPARE(my_pPlayer->requestLog()->last(QStringLiteral("/Volume")).queryValue(QStringLiteral("level")),
             QStringLiteral("30"));
}

void tst_Remote::stacksGoNewestFirstAfterTheQueue()
{
    QStringList aEmpties;
    connect(my_pRemote, &Remote::commandQueueEmptySignal, this,
            [&aEmpties]() { aEmpties.append(QStringLiteral("queue")); });
    connect(my_pRemote, &Remote::playlistCommandStackEmptySignal, this,
            [&aEmpties]() { aEmpties.append(QStringLiteral("playlist")); });
    connect(my_pRemote, &Remote::artworkCommandStackEmptySignal, this,
            [&aEmpties]() { aEmpties.append(QStringLiteral("artwork")); });

    // With the line busy all four requests below are stacked. Filed as A, B, C, D, they must leave
    // as B, A, D, C: the playlist stack is emptied before the artwork stack, each from its newest
    // entry.
    makeBusy();
    my_pRemote->getPlaylistItems(0, 9); // A
    my_pRemote->getPlaylistItems(10, 19); // B
    for (const char *pName : {"C", "D"}) {
        QUrl *pUrl = new QUrl(QStringLiteral("http://127.0.0.2:11000/Artwork?n=") + QLatin1String(pName));
        // The user name part of the URL carries the request kind, and the kind decides that these
        // two go to the artwork stack.
        pUrl->setUserName(requestKindTag(RequestKind::ArtworkImageCache));
        my_pRemote->sendCommand(pUrl);
    }
    releaseBusy();
    QVERIFY(my_pPlayer->requestLog()->waitForCount(QStringLiteral("/Artwork"), 2));
    QTRY_VERIFY(!my_pRemote->my_pReply);

    QStringList aOrder;
    for (const LoggedRequest &aRequest : my_pPlayer->requestLog()->all()) {
        // Playlist requests are told apart by "start" and artwork ones by "n". The initial
        // "/Pause" matches neither and is left out.
        if (aRequest.path == QLatin1String("/Playlist"))
            aOrder.append(aRequest.queryValue(QStringLiteral("start")));
        else if (aRequest.path == QLatin1String("/Artwork"))
            aOrder.append(aRequest.queryValue(QStringLiteral("n")));
        // The kind travels in the URL only: nothing of it reaches the wire.
        QVERIFY(!aRequest.hasHeader("Authorization"));
    }
    QCOMPARE(aOrder, (QStringList {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("D"), QStringLiteral("C")}));
    // The signals may also have fired earlier, so only the last three are compared.
    QCOMPARE(aEmpties.mid(aEmpties.size() - 3),
             (QStringList {QStringLiteral("queue"), QStringLiteral("playlist"), QStringLiteral("artwork")}));
}

void tst_Remote::limitedPlaylistRequestsKeepTheNewestNine()
{
    makeBusy();
    // Starts run 0, 10, up to 110, which puts twelve requests on the stack. Plain
    // getPlaylistItems() does not trim it.
    for (int i = 0; i < 12; ++i)
        my_pRemote->getPlaylistItems(i * 10, i * 10 + 9);
    // The limited call first drops the oldest entries until nine are left, then adds its own: 12 -
    // 3 + 1 = 10. Starts 0, 10 and 20 go, so the bottom of the stack is 30 and the top is 500.
    my_pRemote->getLimitedPlaylistItems(500, 509);
    QCOMPARE(my_pRemote->my_pPlaylistStack->size(), 10);
    QVERIFY(my_pRemote->my_pPlaylistStack->first()->query().contains(QLatin1String("start=30")));
    QVERIFY(my_pRemote->my_pPlaylistStack->last()->query().contains(QLatin1String("start=500")));
}

void tst_Remote::delayedPauseSendsOnePause()
{
    QElapsedTimer aClock;
    aClock.start();
    // From here a pause is delayed. The pause() that follows must neither go out at once nor add a
    // second request.
    my_pRemote->issueAndDelayAllPauses();
    my_pRemote->pause();
    QVERIFY(!my_pRemote->my_pReply);
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Pause"), 4000));
    // The delay is about two seconds. The bound sits a little lower because timers may fire
    // slightly early.
    QVERIFY(aClock.elapsed() >= 1900);
    QTRY_VERIFY(!my_pRemote->my_pReply);
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Pause")), 1);
}

void tst_Remote::timeOutAbortsAndMovesOn()
{
    // init() sets this to true to keep the long polls quiet. Here their restart is part of the
    // test, so it is switched back.
    my_pDevice->my_bSyncStatusSeen = false;
    // The player never answers "/Play", so only the time-out can free the line for the waiting
    // Stop.
    my_pPlayer->holdPath(QStringLiteral("/Play"));
    my_pRemote->play();
    my_pRemote->stop();
    QVERIFY(my_pPlayer->waitForHeld(QStringLiteral("/Play")));
    // Both times come from the player's own log, so the difference is the gap between the two
    // arrivals, whatever the test itself spent waiting.
    const qint64 nSent = my_pPlayer->requestLog()->last(QStringLiteral("/Play")).monotonicMs;

    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Stop"), 12000));
    const qint64 nWaited = my_pPlayer->requestLog()->last(QStringLiteral("/Stop")).monotonicMs - nSent;
    // The time-out is about eight seconds, and the next command follows directly. The upper bound
    // also shows that no error pause was added: with its three seconds the gap would be near 11000
    // ms.
    QVERIFY2(nWaited >= 7800 && nWaited < 9500, qPrintable(QString::number(nWaited)));
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("networkTimeoutSlot() http://127.0.0.2:11000/Play")));
    // The abort reaches the connection: the player sees it close.
    QTRY_COMPARE(my_pPlayer->heldCount(QStringLiteral("/Play")), 0);
    // No SyncStatus answer yet: the time-out restarts the long polls.
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/SyncStatus")));
}

void tst_Remote::errorPausesBeforeTheNextCommand()
{
    // Only the first request fails. Were Play sent again it would succeed, and the count at the
    // end would show it.
    my_pPlayer->failPath(QStringLiteral("/Play"), 500, 1);
    my_pRemote->play();
    my_pRemote->stop();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Stop"), 6000));
    const qint64 nWaited = my_pPlayer->requestLog()->last(QStringLiteral("/Stop")).monotonicMs
            - my_pPlayer->requestLog()->last(QStringLiteral("/Play")).monotonicMs;
    // After an error the line rests for about three seconds before it sends the next waiting
    // command.
    QVERIFY2(nWaited >= 2900 && nWaited < 4500, qPrintable(QString::number(nWaited)));
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("http finishedNetworkRequestSlot Error ")));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Play")), 1);
}

// Two ways for a notification request to end without a usable answer: an error status, and a
// redirect that is dropped.
void tst_Remote::failedTaggedCommandDoesNotClaimTheNextAnswer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("dropRedirect");
    QTest::newRow("answered 404") << QStringLiteral("/Notify") << false;
    QTest::newRow("redirect that is never followed") << QStringLiteral("/Info") << true;
}

void tst_Remote::failedTaggedCommandDoesNotClaimTheNextAnswer()
{
    QFETCH(QString, path);
    QFETCH(bool, dropRedirect);
    // getNotification() marks its request so that the answer is passed on as a notification. If
    // that mark outlived the failure, the version answer below would raise this signal and
    // my_sVersion would not be set.
    QSignalSpy aNotification(my_pRemote, &Remote::receivedNotification);
    if (dropRedirect)
        my_pPlayer->addRule(redirect(path, "http://127.0.0.2:11000/Elsewhere"));
    else
        my_pPlayer->failPath(path, 404, 1);
    my_pRemote->getNotification(path + QStringLiteral("?id=1"));
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(path));
    // The line must be idle first, so that the version request is the very next one after the
    // failure.
    QTRY_VERIFY(!my_pRemote->my_pReply);

    my_pPlayer->setGitVersion(QStringLiteral("5.1.0"));
    my_pRemote->gitVersion();
    QTRY_COMPARE(my_pDevice->my_sVersion, QStringLiteral("5.1.0"));
    QCOMPARE(aNotification.count(), 0);
}

void tst_Remote::errorPauseKeepsTheQueueOrder()
{
    // A failure with nothing waiting: the line pauses, idle.
    my_pPlayer->failPath(QStringLiteral("/Fail"), 500, 1);
    my_pRemote->sendCommand(QStringLiteral("Fail"));
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Fail")));
    QTRY_VERIFY(my_pRemote->my_pErrorPauseTimer->isActive());
    QVERIFY(!my_pRemote->my_pReply);

    // During the pause a new command takes the line and two more wait.
    QSignalSpy aPauseEnded(my_pRemote->my_pErrorPauseTimer, &QTimer::timeout);
    makeBusy();
    my_pRemote->sendCommand(QStringLiteral("First"));
    my_pRemote->sendCommand(QStringLiteral("Second"));
    // The pause ends while "/Pause" is still held. The timer must then leave the queue alone:
    // sending or refiling an entry at this point would break the order of First and Second.
    QVERIFY(aPauseEnded.wait(6000));
    QStringList aQueued;
    // qAsConst keeps the range-for from detaching the shared Qt container.
    for (const QUrl *pUrl : qAsConst(*my_pRemote->my_pCommandQueue))
        aQueued.append(pUrl->path());
    QCOMPARE(aQueued, (QStringList {QStringLiteral("/First"), QStringLiteral("/Second")}));

    releaseBusy();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Second")));
    QCOMPARE(commandPaths(), (QStringList {QStringLiteral("/Fail"), QStringLiteral("/Pause"), QStringLiteral("/First"), QStringLiteral("/Second")}));
}

void tst_Remote::redirectChainIsBounded()
{
    // The path redirects to itself, so only the limit can end the chain.
    my_pPlayer->addRule(redirect(QStringLiteral("/Loop"), "/Loop"));
    my_pRemote->sendCommand(QStringLiteral("Loop"));
    my_pRemote->stop();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Stop"), 8000));
    // The original request plus kMaxRedirects followed ones. The redirect after that is not
    // followed.
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Loop")), 1 + Remote::kMaxRedirects);
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("too many redirects for ")));
    const qint64 nWaited = my_pPlayer->requestLog()->last(QStringLiteral("/Stop")).monotonicMs
            - my_pPlayer->requestLog()->last(QStringLiteral("/Loop")).monotonicMs;
    // Giving up counts as an error, so Stop waits out the same three-second pause as after a
    // status 500.
    QVERIFY2(nWaited >= 2900, qPrintable(QString::number(nWaited)));

    // A target that is no web address counts as failed at once.
    my_aLog->clear();
    my_pPlayer->addRule(redirect(QStringLiteral("/Elsewhere"), "file:///etc/passwd"));
    my_pRemote->sendCommand(QStringLiteral("Elsewhere"));
    QTRY_VERIFY(my_aLog->hasLineStartingWith(QStringLiteral("refusing redirect of ")));
    // A refused redirect must also let go of the reply, or the line would stay busy and nothing
    // after it could be sent.
    QTRY_VERIFY(!my_pRemote->my_pReply);
}

void tst_Remote::redirectIsFollowedToTheAnswer()
{
    // Two hops, first with a relative location and then with a full URL. The final answer must
    // still be read as a version, so the kind of the request has to survive both.
    my_pPlayer->addRule(redirect(QStringLiteral("/GitVersion"), "/Hop"));
    my_pPlayer->addRule(redirect(QStringLiteral("/Hop"), "http://127.0.0.2:11000/Version2"));
    my_pPlayer->setResponse(QStringLiteral("/Version2"), "<gitVersion><version>9.9</version></gitVersion>");
    my_pRemote->gitVersion();
    QTRY_COMPARE(my_pDevice->my_sVersion, QStringLiteral("9.9"));
    QCOMPARE(commandPaths(),
             (QStringList {QStringLiteral("/GitVersion"), QStringLiteral("/Hop"), QStringLiteral("/Version2")}));
}

void tst_Remote::droppedInfoRedirectDoesNotStall()
{
    my_pPlayer->addRule(redirect(QStringLiteral("/Info"), "http://127.0.0.2:11000/Elsewhere"));
    my_pRemote->sendCommand(QStringLiteral("Info?id=1"));
    my_pRemote->stop();
    // The limit of 2000 ms is shorter than the error pause of about three seconds, so it also
    // shows that dropping this redirect is not treated as an error.
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Stop"), 2000));
    // "/Elsewhere" is missing: the redirect was not followed.
    QCOMPARE(commandPaths(), (QStringList {QStringLiteral("/Info"), QStringLiteral("/Stop")}));
}

void tst_Remote::volumeIsResentAtMostFourTimes()
{
    // The player keeps reporting 20 whatever it is asked for, so level 30 is never confirmed and
    // the repeats run to their limit.
    my_pPlayer->setResponse(QStringLiteral("/Volume"), "<volume>20</volume>");
    // A known volume is needed here, because setVolume() sends nothing while the volume is
    // unknown.
    my_pDevice->my_pPlayerStatus->my_nVolume = 20;
    QSignalSpy aVolumeSpy(my_pDevice, &MUSCDevice::PlayerVolumeChanged);
    my_pRemote->setVolume(30);
    // The change is signalled inside setVolume(), before any answer has come back.
    QCOMPARE(aVolumeSpy.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(my_aLog->hasLineStartingWith(QStringLiteral("my_nCheckStatesRetryCount reached")), 8000);
    QVERIFY(!my_pRemote->my_pCheckStatesTimer->isActive());
    QTRY_VERIFY(!my_pRemote->my_pReply);
    const QList<LoggedRequest> aSent = my_pPlayer->requestLog()->requests(QStringLiteral("/Volume"));
    // Four requests in all, the first one and three repeats, each asking for 30.
    QCOMPARE(aSent.size(), 4);
    for (const LoggedRequest &aRequest : aSent)
        QCOMPARE(aRequest.queryValue(QStringLiteral("level")), QStringLiteral("30"));

    // The same level again asks for nothing.
    my_pRemote->setVolume(30);
    // This holds although every answer so far has reported 20.
    QVERIFY(!my_pRemote->my_pCheckStatesTimer->isActive());
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Volume")), 4);
}

void tst_Remote::volumeStopsOnceReported()
{
    // Unknown volume: no command at all.
    my_pRemote->setVolume(25);
    QVERIFY(!my_pRemote->my_pReply);
    QVERIFY(!my_pRemote->my_pCheckStatesTimer->isActive());

    my_pDevice->my_pPlayerStatus->my_nVolume = 20;
    my_pRemote->setVolume(30);
    // Here the player has no fixed response and takes the new level, so one request is enough:
    // once 30 is reported the check timer stops.
    QTRY_VERIFY(!my_pRemote->my_pCheckStatesTimer->isActive());
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_nVolume, 30);
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Volume")), 1);
}

void tst_Remote::masterVolumeTellsSlavesOnce()
{
    // Again a fixed 20, to force the repeats that this test is about.
    my_pPlayer->setResponse(QStringLiteral("/Volume"), "<volume>20</volume>");
    my_pDevice->my_pPlayerStatus->my_nVolume = 20;
    // One entry in the slave list makes this device the master of a group.
    my_pDevice->my_pSlaves->append(QStringLiteral("127.0.0.3"));
    my_pRemote->setMasterVolume(30);
    QTRY_VERIFY_WITH_TIMEOUT(!my_pRemote->my_pCheckStatesTimer->isActive(), 8000);
    const QList<LoggedRequest> aSent = my_pPlayer->requestLog()->requests(QStringLiteral("/Volume"));
    QCOMPARE(aSent.size(), 4);
    QCOMPARE(aSent.first().queryValue(QStringLiteral("tell_slaves")), QStringLiteral("1"));
    // Only the first request tells the slaves. The three repeats concern the master's own level
    // and must leave the item out.
    for (int i = 1; i < aSent.size(); ++i)
        QVERIFY(!aSent.at(i).hasQueryItem(QStringLiteral("tell_slaves")));
}

// "operation" picks the call in the switch of the test below, "path" and "key" say where to look,
// and "value" is the text the player should see after decoding.
void tst_Remote::textIsPercentEncoded_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // Each odd character would change an unencoded query: "&" starts a new item, "#" ends the
    // query, "+" may be read as a space, "%" starts an escape and "=" separates key and value.
    const QString sOdd = QStringLiteral("Kitchen & Dining #1 +50% a=b");
    // AddSlave sends two items, so it has one row for each of them.
    QTest::newRow("AddSlave group") << 0 << "/AddSlave"
                                    << "group" << sOdd;
    QTest::newRow("AddSlave slave") << 0 << "/AddSlave"
                                    << "slave"
                                    << "127.0.0.3";
    QTest::newRow("RemoveSlave slave") << 1 << "/RemoveSlave"
                                       << "slave" << sOdd;
    QTest::newRow("Sleep minutes") << 2 << "/Sleep"
                                   << "minutes" << sOdd;
    QTest::newRow("Genres service") << 3 << "/Genres"
                                    << "service" << sOdd;
    QTest::newRow("query items") << 4 << "/Search"
                                 << "expr" << sOdd;
    QTest::newRow("Latin-1 query items") << 5 << "/Search"
                                         << "expr" << sOdd;
}

void tst_Remote::textIsPercentEncoded()
{
    QFETCH(int, operation);
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const QString sOdd = QStringLiteral("Kitchen & Dining #1 +50% a=b");
    // The group name for AddSlave is taken from the "name" entry of the announce map.
    my_pDevice->my_aAnnounceMap.insert(QStringLiteral("name"), sOdd);
    MUSCDevice aSlave(nullptr);
    // For AddSlave the group name is the odd text and the slave has a normal address. RemoveSlave
    // has only the address to send, so there the address itself is the odd text.
    aSlave.my_sIPAddress = operation == 0 ? QStringLiteral("127.0.0.3") : sOdd;
    QList<QPair<QString, QString>> aItems {qMakePair(QStringLiteral("expr"), sOdd)};
    // The second overload takes byte arrays. The text is plain ASCII, so toLatin1() loses nothing
    // and both overloads must give the same value.
    QList<QPair<QByteArray, QByteArray>> aLatin1 {qMakePair(QByteArray("expr"), sOdd.toLatin1())};
    switch (operation) {
    case 0:
        my_pRemote->groupAddSlavePlayer(&aSlave);
        break;
    case 1:
        my_pRemote->groupRemoveSlavePlayer(&aSlave);
        break;
    case 2:
        my_pRemote->sleep(sOdd);
        break;
    case 3:
        my_pRemote->getGenresForService(sOdd);
        break;
    case 4:
        my_pRemote->sendCommand(QStringLiteral("/Search"), aItems);
        break;
    case 5:
        // No leading slash here, unlike the call above: both forms must reach "/Search".
        my_pRemote->sendCommand(QStringLiteral("Search"), aLatin1);
        break;
    }
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(path));
    const LoggedRequest aRequest = my_pPlayer->requestLog()->last(path);
    QCOMPARE(aRequest.queryValue(key), value);
    // An "&" left unencoded would split the value and raise this count. AddSlave has group and
    // slave, the others a single item.
    QCOMPARE(aRequest.query.queryItems().size(), operation == 0 ? 2 : 1);
}

void tst_Remote::oddNotificationPaths_data()
{
    QTest::addColumn<QString>("notifyUrl");
    QTest::addColumn<bool>("sent");
    QTest::newRow("player path") << "/Notify?id=1" << true;
    QTest::newRow("absolute URL") << "http://127.0.0.9/Notify" << false;
    QTest::newRow("user info turns the host") << "@127.0.0.9/Notify" << false;
    QTest::newRow("port text") << ":81/Notify" << false;
    QTest::newRow("no leading slash") << "Notify" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Remote::oddNotificationPaths()
{
    QFETCH(QString, notifyUrl);
    QFETCH(bool, sent);
    my_pRemote->getNotification(notifyUrl);
    // getNotification() decides before it returns, so no waiting is needed: either a request is
    // under way or the refusal has been logged, never both.
    QCOMPARE(my_pRemote->my_pReply != nullptr, sent);
    QCOMPARE(my_aLog->hasLineStartingWith(QStringLiteral("ignoring notification path ")), !sent);
    if (sent) {
        QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Notify")));
        QCOMPARE(my_pPlayer->requestLog()->last(QStringLiteral("/Notify")).port, quint16(11000));
    }
}

void tst_Remote::versionReadAtReadinessAndNotificationAfterIt()
{
    // The device has to go through its whole start-up here, so it must not appear to have had its
    // SyncStatus answer already.
    my_pDevice->my_bSyncStatusSeen = false;
    my_pPlayer->setGitVersion(QStringLiteral("4.2.0"));
    my_pPlayer->setStatusElement(QStringLiteral("notifyurl"), QStringLiteral("/Notify?id=7"));
    my_pPlayer->setResponse(QStringLiteral("/Notify"), "<notification>hello</notification>");
    // Holding "/Services" stops the device just short of ready, which gives the test time to look
    // at the state before readiness.
    const int nHold = my_pPlayer->holdPath(QStringLiteral("/Services"));
    QSignalSpy aReady(my_pDevice, &MUSCDevice::MUSCDeviceReady);
    QSignalSpy aNotification(my_pRemote, &Remote::receivedNotification);

    my_pDevice->startQueryingDevice();
    // A Status answer before readiness: its "notifyurl" is not taken.
    QTRY_VERIFY(!my_pDevice->my_sStatusEtag.isEmpty());
    QVERIFY(my_pPlayer->waitForHeld(QStringLiteral("/Services")));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Notify")), 0);
    // The version is not asked for until the device is ready either.
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/GitVersion")), 0);

    // The rule goes first, so that only the request already held was delayed and any later one is
    // answered at once.
    my_pPlayer->removeRule(nHold);
    my_pPlayer->releaseHeld(QStringLiteral("/Services"));
    QVERIFY(aReady.wait(5000));
    QTRY_COMPARE(my_pDevice->my_sVersion, QStringLiteral("4.2.0"));
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("set player version to 4.2.0")));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/GitVersion")), 1);

    // A new status makes the player answer the long poll again with the same "notifyurl". The
    // device is ready now, so this time it is fetched.
    my_pPlayer->bumpStatus();
    QVERIFY(aNotification.wait(5000));
    // The signal carries the answer's text as received, not a parsed form.
    QCOMPARE(aNotification.first().first().toString(), QStringLiteral("<notification>hello</notification>"));
    const LoggedRequest aRequest = my_pPlayer->requestLog()->last(QStringLiteral("/Notify"));
    QCOMPARE(aRequest.port, quint16(11000));
    // The query in "notifyurl" is kept when the request is built.
    QCOMPARE(aRequest.queryValue(QStringLiteral("id")), QStringLiteral("7"));
    QVERIFY(!aRequest.hasHeader("Authorization"));

    // An empty "version" element leaves the version alone.
    my_pPlayer->setResponse(QStringLiteral("/GitVersion"), "<gitVersion><version/></gitVersion>");
    my_pRemote->gitVersion();
    // One request came from readiness and this is the second. The wait for idle after it ensures
    // that the empty answer has been handled before the version is compared.
    QVERIFY(my_pPlayer->requestLog()->waitForCount(QStringLiteral("/GitVersion"), 2));
    QTRY_VERIFY(!my_pRemote->my_pReply);
    QCOMPARE(my_pDevice->my_sVersion, QStringLiteral("4.2.0"));
    // Ends the long polls that startQueryingDevice() began.
    my_pDevice->stopQueryingDevice();
}

void tst_Remote::upgradingHoldsTheQueue()
{
    // An "update" element reading "updating" in the answer to an action is what sets
    // my_bUpgrading.
    my_pPlayer->setResponse(QStringLiteral("/Act"), "<r><update>updating</update></r>");
    my_pRemote->sendNotificationAction(QStringLiteral("/Act"));
    // Given while "/Act" is still under way, so it goes into the queue.
    my_pRemote->stop();
    QTRY_VERIFY(my_pDevice->my_bUpgrading);
    QTRY_VERIFY(!my_pRemote->my_pReply);
    // The line is idle and Stop has still not gone out. Without the upgrade, the end of a request
    // would have sent it.
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Stop")), 0);

    // Filed while idle: sent at once; its answer still does not flush.
    my_pRemote->play();
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Play")));
    QTRY_VERIFY(!my_pRemote->my_pReply);
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Stop")), 0);
    // Stop is kept rather than thrown away: it is the one command still waiting.
    QCOMPARE(my_pRemote->my_pCommandQueue->size(), 1);
}

QTEST_MAIN(tst_Remote)
#include "tst_remote.moc"

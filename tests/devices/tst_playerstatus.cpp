// The player's "/Status" reader and now-playing record, fed with small
// documents from data/ (no player answers; the requests a document starts
// go nowhere and are not looked at here).

#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "TestData.h"

#include <QPixmap>
#include <QStringList>
#include <QtTest>

namespace {

// Maps a short name such as "full" to status-full.xml and reads it as UTF-8. The words in the
// "prior" and "fed" columns below are these short names.
QString fixture(const QString &sName)
{
    return QString::fromUtf8(testData(QStringLiteral("status-%1.xml").arg(sName)));
}

// Lets the data rows write their lists as plain literals; each text goes through fromUtf8(), so
// non-ASCII text in a row would survive.
QStringList L(std::initializer_list<const char *> aTexts)
{
    QStringList aList;
    for (const char *pText : aTexts)
        aList.append(QString::fromUtf8(pText));
    return aList;
}

// field() hands out everything as text, so booleans become "1" or "0" and can be written straight
// into a "name=value" check.
QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The class has Q_OBJECT but lives in a .cpp file, so the moc output has to be included at the
// end, after the class. Each private slot is a test, apart from init(), cleanup() and the *_data()
// functions, which Qt Test pairs by name with the test they feed.
class tst_PlayerStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void document_data();
    void document();
    void notifyUrlOnlyOnceReady();
    void holdOffKeepsRequestedShuffleAndRepeat();
    void timeText_data();
    void timeText();
    void getters();
    void trackTickAdvancesOnlyWhilePlaying();

private:
    // The list is emptied before parsing, so afterwards my_aSignals holds just what this one
    // document caused. That is what lets a test read several documents and judge the last one
    // alone.
    void feed(const QString &sFixture)
    {
        my_aSignals.clear();
        my_pDevice->parseStatusXML(fixture(sFixture));
    }
    QString field(const QString &sName) const;

    MUSCDevice *my_pDevice = nullptr;
    // Signal names in the order they were emitted, some with their arguments added. The lambdas
    // connected in init() write here through a pointer.
    QStringList my_aSignals;
};

// Qt Test runs this before every test function and before every data row, so no row sees state
// left by another. Rows that need earlier state have to build it through their "prior" documents.
void tst_PlayerStatus::init()
{
    my_pDevice = new MUSCDevice(nullptr);
    my_pDevice->my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Den"));
    // Nothing listens there: the artwork, presets and services requests fail quietly.
    my_pDevice->my_nPort = 9;
    my_aSignals.clear();

    // The lambdas below outlive this function, so they capture these two pointers by value;
    // capturing the locals by reference would leave them dangling once init() returns.
    MUSCDevice *d = my_pDevice;
    QStringList *s = &my_aSignals;
    // Takes a signal of any signature: Qt lets a functor accept fewer arguments than the signal
    // sends, so one lambda without parameters serves them all. Sender and receiver share a thread,
    // so the name is appended during the emit and the list keeps the true order.
    auto plain = [this, d, s](auto pSignal, const char *pName) {
        const QString sName = QLatin1String(pName);
        connect(d, pSignal, this, [s, sName]() { s->append(sName); });
    };
    plain(&MUSCDevice::PlayerStateChanged, "State");
    plain(&MUSCDevice::PlayerPlayStateChanged, "PlayState");
    plain(&MUSCDevice::PlayerSongChanged, "Song");
    plain(&MUSCDevice::PlayerRepeatStateChanged, "Repeat");
    plain(&MUSCDevice::PlayerShuffleStateChanged, "Shuffle");
    plain(&MUSCDevice::PlaylistChanged, "Playlist");
    plain(&MUSCDevice::PlayerIndexingChanged, "Indexing");
    // PlayerTimeChanged has two overloads, and qOverload picks the one carrying the device. The
    // text overload is connected further down, so one time update shows up as "Time" and as
    // "TimeText:...".
    plain(qOverload<MUSCDevice *>(&MUSCDevice::PlayerTimeChanged), "Time");
    plain(&MUSCDevice::PlayerCursorChanged, "Cursor");
    plain(qOverload<MUSCDevice *>(&MUSCDevice::PlayerServiceNameChanged), "Service");
    plain(&MUSCDevice::PlayerServiceImageChanged, "ServiceImage");
    plain(&MUSCDevice::PlayerActionsChanged, "Actions");
    plain(&MUSCDevice::PlayerSleepTimerChanged, "Sleep");
    plain(&MUSCDevice::PlayerIndexChanged, "Index");
    plain(&MUSCDevice::PlayerQualityChanged, "Quality");
    plain(&MUSCDevice::PlayerQualityImageChanged, "QualityImage");
    plain(&MUSCDevice::PlayerBluetoothCodecChanged, "Codec");
    plain(&MUSCDevice::PlayerAutofillChanged, "Autofill");
    plain(&MUSCDevice::PlayerStreamURLChanged, "StreamURL");
    plain(&MUSCDevice::PlayerNotificationClearedSignal, "NotificationCleared");
    plain(&MUSCDevice::PlayerArtworkChanged, "Artwork");
    plain(&MUSCDevice::PlayerImageChanged, "Image");
    // The arguments become part of the entry, so the expected lists check values as well as order:
    // 65 seconds of 3725 reads "TimeText:1:05/1:02:05", and two empty texts read "TimeText:/".
    connect(d, qOverload<QString, QString>(&MUSCDevice::PlayerTimeChanged), this,
            [s](QString sElapsed, QString sTotal) { s->append(QStringLiteral("TimeText:") + sElapsed + QLatin1Char('/') + sTotal); });
    connect(d, qOverload<QString>(&MUSCDevice::PlayerServiceNameChanged), this,
            [s](QString sName) { s->append(QStringLiteral("ServiceName:") + sName); });
    connect(d, &MUSCDevice::PlayerServiceDisplayNameChanged, this,
            [s](QString sName) { s->append(QStringLiteral("DisplayName:") + sName); });
    connect(d, &MUSCDevice::PlayerInputIDChanged, this,
            [s](QString sId) { s->append(QStringLiteral("InputID:") + sId); });
}

void tst_PlayerStatus::cleanup()
{
    // Deleting the device also drops its connections, so nothing can append to my_aSignals between
    // two rows.
    delete my_pDevice;
    my_pDevice = nullptr;
}

// Gives one value of the device or its status record as text, under the name the data rows use. A
// new field needs an entry in this map before a row can check it.
QString tst_PlayerStatus::field(const QString &sName) const
{
    const PlayerStatus *p = my_pDevice->my_pPlayerStatus;
    // Some entries join several members with colons: "skip=1:/Action?service=X&skip=1:3" is
    // enabled flag, URL and skip count, and love and ban end in their state instead.
    // QString::number() keeps six significant digits, so the float 3725.4 reads "3725.4" and not
    // its longer binary value.
    const QMap<QString, QString> aFields = {
            {QStringLiteral("etag"), my_pDevice->my_sStatusEtag},
            {QStringLiteral("title1"), p->my_sTitle1},
            {QStringLiteral("title2"), p->my_sTitle2},
            {QStringLiteral("title3"), p->my_sTitle3},
            {QStringLiteral("artist"), p->my_sArtist},
            {QStringLiteral("album"), p->my_sAlbum},
            {QStringLiteral("state"), p->my_sState},
            {QStringLiteral("secs"), QString::number(p->my_nSecs)},
            {QStringLiteral("totlen"), QString::number(double(p->my_fTotLen))},
            {QStringLiteral("elapsed"), my_pDevice->my_sElapsedTime},
            {QStringLiteral("total"), my_pDevice->my_sTotalTime},
            {QStringLiteral("service"), p->my_sService},
            {QStringLiteral("serviceName"), p->my_sServiceName},
            {QStringLiteral("image"), p->my_sImage},
            {QStringLiteral("quality"), p->my_sQuality},
            {QStringLiteral("pid"), QString::number(p->my_nPid)},
            {QStringLiteral("prid"), QString::number(p->my_nPrid)},
            {QStringLiteral("sid"), QString::number(p->my_nSid)},
            {QStringLiteral("song"), QString::number(p->my_nSong)},
            {QStringLiteral("shuffle"), QString::number(p->my_nShuffle)},
            {QStringLiteral("shuffleRequested"), QString::number(p->my_nShuffleRequested)},
            {QStringLiteral("repeat"), QString::number(p->my_nRepeat)},
            {QStringLiteral("repeatRequested"), QString::number(p->my_nRepeatRequested)},
            {QStringLiteral("cursor"), QString::number(p->my_nCursor)},
            {QStringLiteral("indexing"), QString::number(p->my_nIndexing)},
            {QStringLiteral("mid"), QString::number(p->my_nMid)},
            {QStringLiteral("canSeek"), QString::number(p->my_nCanSeek)},
            {QStringLiteral("autofill"), QString::number(p->my_nAutofill)},
            {QStringLiteral("inputId"), my_pDevice->my_sInputID},
            {QStringLiteral("streamUrl"), p->my_sStreamURL},
            {QStringLiteral("lastStreamUrl"), p->my_sLastStreamURL},
            {QStringLiteral("sleep"), my_pDevice->my_sSleep},
            {QStringLiteral("hasSleep"), flag(my_pDevice->my_bHasSleep)},
            {QStringLiteral("notifyUrl"), p->my_sNotifyURL},
            {QStringLiteral("back"), flag(p->my_bBackEnabled) + QLatin1Char(':') + p->my_sBackURL},
            {QStringLiteral("skip"), flag(p->my_bSkipEnabled) + QLatin1Char(':') + p->my_sSkipURL + QLatin1Char(':') + QString::number(p->my_nSkipCount)},
            {QStringLiteral("love"), flag(p->my_bLoveEnabled) + QLatin1Char(':') + p->my_sLoveURL + QLatin1Char(':') + QString::number(p->my_nLoveState)},
            {QStringLiteral("ban"), flag(p->my_bBanEnabled) + QLatin1Char(':') + p->my_sBanURL + QLatin1Char(':') + QString::number(p->my_nBanState)},
            {QStringLiteral("actions"), QStringList(p->my_aActions.keys()).join(QLatin1Char(','))},
            {QStringLiteral("pendingServices"), flag(my_pDevice->my_pPendingServices != nullptr)},
            {QStringLiteral("pendingPresets"), flag(my_pDevice->my_pPendingPresets != nullptr)},
    };
    // value() would return an empty string for a name that is not in the map, and a misspelt check
    // such as "titel2=" would then pass. Aborting makes the typo visible.
    if (!aFields.contains(sName))
        qFatal("unknown field");
    return aFields.value(sName);
}

// prior: fixtures read first; fed: the one whose signals count. fields:
// "name=value" checks after it. signals: every signal in order, or
// {"?"} when they are not the point of the row.
void tst_PlayerStatus::document_data()
{
    // Column names and types have to match the QFETCH lines in document(), as Qt Test looks them
    // up by name at run time.
    QTest::addColumn<QStringList>("prior");
    QTest::addColumn<QString>("fed");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("expected");

    const QStringList aAny = {QStringLiteral("?")};

    // Starts from a fresh device, so nearly everything changes and the list shows the complete
    // emit order. The length 3725.4 is 1 h, 2 min and 5 s, hence "1:02:05". The mid goes from
    // unset to 11 without an "Index" entry, because a first mid is not announced.
    QTest::newRow("full document")
            << QStringList() << "full"
            << L({"etag=e1", "title1=Blue Train", "title2=John Coltrane", "title3=Blue Train & More",
                  "artist=John Coltrane", "album=Blue Train", "state=play", "secs=65", "totlen=3725.4",
                  "elapsed=1:05", "total=1:02:05", "service=LocalMusic", "serviceName=Library",
                  "image=/Artwork?service=LocalMusic&songid=7", "quality=cd", "pid=21", "prid=31", "sid=41",
                  "song=5", "shuffle=1", "shuffleRequested=1", "repeat=2", "repeatRequested=2", "cursor=4",
                  "indexing=0", "mid=11", "canSeek=1", "autofill=2", "inputId=input1", "streamUrl=Tidal:123",
                  "lastStreamUrl=Tidal:123", "sleep=15", "hasSleep=1", "back=1:/Back",
                  "skip=1:/Action?service=X&skip=1:3", "love=1:/Love:1", "ban=1:/Ban:0",
                  "actions=back,ban,love,share,skip", "pendingServices=1", "pendingPresets=1"})
            << L({"State", "PlayState", "Song", "Repeat", "Shuffle", "Playlist", "Indexing", "Time",
                  "TimeText:1:05/1:02:05", "Cursor", "Service", "ServiceName:LocalMusic", "ServiceImage",
                  "DisplayName:Library", "Actions", "Sleep", "Quality", "QualityImage", "Codec", "Autofill",
                  "StreamURL", "InputID:input1"});

    // Not everything resets. Texts, length and actions go back to their defaults, while state,
    // secs, sleep, song and the last stream URL keep what "full" set. An absent back or skip
    // action leaves the button enabled without a URL, whereas love and ban become disabled. The
    // cleared input id is announced ahead of "State".
    QTest::newRow("absent elements reset")
            << L({"full"}) << "bare"
            << L({"etag=e2", "title1=", "title2=", "title3=", "artist=", "album=", "totlen=-1", "elapsed=",
                  "total=", "service=", "serviceName=", "image=:/images-hdmiwidget/noartwork.jpg", "quality=",
                  "autofill=-1", "inputId=", "streamUrl=", "lastStreamUrl=Tidal:123", "back=1:",
                  "skip=1::-1", "love=0::-1", "ban=0::-1", "actions=", "state=play", "secs=65", "sleep=15",
                  "song=5"})
            << L({"InputID:", "State", "Time", "TimeText:/", "Service", "ServiceName:", "ServiceImage",
                  "DisplayName:", "Actions", "Quality", "QualityImage", "Codec", "Autofill", "StreamURL",
                  "Artwork", "Image"});

    // The same document is read twice, so no value differs the second time, and "State" still
    // comes because title2 is missing.
    QTest::newRow("no title2 announces even unchanged")
            << L({"no-title2"}) << "no-title2" << L({"title2="}) << L({"State"});
    // Without a length both texts stay empty, the elapsed one too, although secs holds 59. The
    // time signals come again even though the document is the same as the one before.
    QTest::newRow("no totlen: unknown length, empty texts")
            << L({"no-totlen"}) << "no-totlen" << L({"totlen=-1", "secs=59", "elapsed=", "total="})
            << L({"Time", "TimeText:/"});
    QTest::newRow("first mid is stored quietly")
            << L({"quiet"}) << "mid3" << L({"mid=3"}) << QStringList();
    // Together with the row above this fixes the rule: going from no mid to 3 is silent, going
    // from 3 to 4 emits "Index".
    QTest::newRow("later mid change is announced")
            << L({"mid3"}) << "mid4" << L({"mid=4"}) << L({"Index"});
    QTest::newRow("action outside actions ignored, no actions resets")
            << L({"quiet"}) << "action-outside"
            << L({"love=0::-1", "back=1:", "skip=1::-1", "actions="}) << L({"Actions"});
    // Compare with the next row: an empty URL keeps "back" among the actions but turns the flag
    // off, while an action that is absent altogether leaves the flag on.
    QTest::newRow("back with url enables back")
            << L({"quiet"}) << "back-url" << L({"back=1:/Back", "actions=back"})
            << L({"Actions"});
    QTest::newRow("back with empty url disables back")
            << L({"back-url"}) << "back-empty" << L({"back=0:", "actions=back"})
            << L({"Actions"});
    QTest::newRow("empty sleep reads Off")
            << L({"quiet"}) << "sleep-empty" << L({"sleep=Off", "hasSleep=1"})
            << L({"Sleep"});
    // An empty element differs from a missing one here: "absent elements reset" clears the
    // quality, this row keeps "cd" and emits nothing.
    QTest::newRow("empty quality keeps the old one")
            << L({"quality-cd"}) << "quality-empty" << L({"quality=cd"}) << QStringList();
    // The current stream URL follows the document to the capture input, but the last stream URL
    // stays at Tidal:1, so the two members deliberately differ afterwards.
    QTest::newRow("capture stream keeps the last stream")
            << L({"stream-tidal"}) << "stream-capture"
            << L({"streamUrl=Capture:hw:1", "lastStreamUrl=Tidal:1"})
            << L({"Service", "ServiceName:", "ServiceImage", "StreamURL"});
    // A number that cannot be parsed leaves song, pid and cursor as "numbers" set them. Autofill
    // is the exception: it drops to 0, and that change is announced.
    QTest::newRow("unreadable numbers keep their values, autofill reads 0")
            << L({"numbers"}) << "numbers-junk" << L({"song=5", "pid=7", "cursor=2", "autofill=0"})
            << L({"Autofill"});
    // "full" is read first so that the empty artist, album and service prove a reset; on a fresh
    // device they would be empty anyway.
    QTest::newRow("malformed document keeps what was read, resets apply")
            << L({"full"}) << "malformed"
            << L({"etag=m", "title1=Partial", "title2=x", "artist=", "album=", "totlen=-1", "service=",
                  "image=:/images-hdmiwidget/noartwork.jpg"})
            << aAny;
    QTest::newRow("entity expansion is cut short")
            << QStringList {QStringLiteral("full")} << "entities" << L({"etag=x", "title2=", "album="}) << aAny;
}

// Replays the prior documents, then the one under test, and compares fields before signals. feed()
// clears the signal list each time, so the prior documents only contribute state.
void tst_PlayerStatus::document()
{
    QFETCH(QStringList, prior);
    QFETCH(QString, fed);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, expected);

    for (const QString &sPrior : prior)
        feed(sPrior);
    feed(fed);

    for (const QString &sCheck : fields) {
        // Split at the first equals sign only, since values may contain more:
        // "image=/Artwork?service=LocalMusic&songid=7" gives the name "image" and keeps the rest
        // whole.
        const int nEquals = sCheck.indexOf(QLatin1Char('='));
        const QString sName = sCheck.left(nEquals);
        QVERIFY2(field(sName) == sCheck.mid(nEquals + 1),
                 qPrintable(sName + QStringLiteral(" is \"") + field(sName) + QStringLiteral("\"")));
    }
    // The whole list is compared, so an extra, missing, repeated or reordered signal fails the
    // row.
    if (expected != QStringList {QStringLiteral("?")})
        QCOMPARE(my_aSignals, expected);
}

void tst_PlayerStatus::notifyUrlOnlyOnceReady()
{
    Remote *pRemote = my_pDevice->my_pRemote;

    // Before the player has reported ready the element is not read, and a
    // stored URL counts as gone.
    my_pDevice->my_pPlayerStatus->my_sNotifyURL = QStringLiteral("/old");
    feed(QStringLiteral("notify"));
    QCOMPARE(field(QStringLiteral("notifyUrl")), QString());
    QVERIFY(my_aSignals.contains(QStringLiteral("NotificationCleared")));
    QVERIFY(!pRemote->my_pCurrentUrl);

    // Set by hand, as no player is there to report ready. The same document now has its notify
    // element read.
    my_pDevice->my_bReadyReported = true;
    feed(QStringLiteral("notify"));
    QCOMPARE(field(QStringLiteral("notifyUrl")), QStringLiteral("/Notify?id=1"));
    QVERIFY(pRemote->my_pCurrentUrl);
    // init() gave the device port 9, yet the notification request goes to 11000, so this request
    // does not use the device's port.
    QCOMPARE(pRemote->my_pCurrentUrl->port(), 11000);
    QCOMPARE(pRemote->my_pCurrentUrl->path(), QStringLiteral("/Notify"));
    QVERIFY(pRemote->my_bNotificationRequest);

    // Unchanged: no second request; gone: cleared once.
    QUrl *pFirst = pRemote->my_pCurrentUrl;
    feed(QStringLiteral("notify"));
    QCOMPARE(pRemote->my_pCurrentUrl, pFirst);
    QVERIFY(pRemote->my_pCommandQueue->isEmpty());
    feed(QStringLiteral("quiet"));
    // feed() emptied the list just before, so the count of one belongs to "quiet" alone.
    QCOMPARE(my_aSignals.count(QStringLiteral("NotificationCleared")), 1);
    QCOMPARE(field(QStringLiteral("notifyUrl")), QString());
}

void tst_PlayerStatus::holdOffKeepsRequestedShuffleAndRepeat()
{
    feed(QStringLiteral("full"));
    // Only the running timer creates the hold-off; no shuffle command is sent. Three seconds is
    // far longer than the parsing that follows, so it does not run out in between.
    my_pDevice->my_pRemote->my_pShuffleTimer->start(3000);
    feed(QStringLiteral("shuffle0"));
    // "full" left both shuffle values at 1. While the timer runs, the reported value follows the
    // player to 0 and the requested one stays at 1.
    QCOMPARE(field(QStringLiteral("shuffle")), QStringLiteral("0"));
    QCOMPARE(field(QStringLiteral("shuffleRequested")), QStringLiteral("1"));
    // The repeat timer is idle, so the player's repeat is taken as requested too.
    QCOMPARE(field(QStringLiteral("repeat")), QStringLiteral("1"));
    QCOMPARE(field(QStringLiteral("repeatRequested")), QStringLiteral("1"));
}

void tst_PlayerStatus::timeText_data()
{
    // The rows cover each side of the points where the format changes: seconds always have two
    // places, the hour appears from 3600 on, and only then are minutes padded, as in 3725 = 3600 +
    // 2 * 60 + 5, "1:02:05".
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "0:00";
    QTest::newRow("59") << 59 << "0:59";
    QTest::newRow("65") << 65 << "1:05";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("3600") << 3600 << "1:00:00";
    QTest::newRow("3725") << 3725 << "1:02:05";
    QTest::newRow("-5 keeps its sign on the seconds") << -5 << "0:-5";
    QTest::newRow("36000") << 36000 << "10:00:00";
}

void tst_PlayerStatus::timeText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(PlayerStatus::timeText(seconds), text);
}

void tst_PlayerStatus::getters()
{
    PlayerStatus *p = my_pDevice->my_pPlayerStatus;
    // A fresh record has no state from a player yet, and that reads as stopped.
    QCOMPARE(p->getPlayState(), QStringLiteral("Stopped"));
    p->my_sState = QStringLiteral("pause");
    QCOMPARE(p->getPlayState(), QStringLiteral("Paused"));
    p->my_sState = QStringLiteral("stream");
    QCOMPARE(p->getPlayState(), QStringLiteral("Playing"));
    // The state is still "stream" here, so this shows that being offline overrides it.
    my_pDevice->my_bOffline = true;
    QCOMPARE(p->getPlayState(), QStringLiteral("Stopped"));

    p->my_fTotLen = -1;
    QCOMPARE(p->getTotalTime(), QString());
    // The fraction is cut off, not rounded: 3725.9 gives 1:02:05, not 1:02:06.
    p->my_fTotLen = 3725.9f;
    QCOMPARE(p->getTotalTime(), QStringLiteral("1:02:05"));
    // Lengths no int can hold, as a document may send them, read as unknown.
    for (const QString &sLength : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("1e30")}) {
        my_pDevice->parseStatusXML(QStringLiteral("<status><totlen>%1</totlen></status>").arg(sLength));
        QCOMPARE(p->getTotalTime(), QString());
    }
    // The length is still unknown after the loop, and the elapsed time is given all the same. The
    // text member my_sElapsedTime behaves differently: the "no totlen" row expects it empty.
    p->my_nSecs = 61;
    QCOMPARE(p->getElapsedTime(), QStringLiteral("1:01"));
}

void tst_PlayerStatus::trackTickAdvancesOnlyWhilePlaying()
{
    PlayerStatus *p = my_pDevice->my_pPlayerStatus;
    p->my_fTotLen = 100;
    // The position is worked out from this reference time and the clock, so a reference ten
    // seconds back should give about 10. The paused and the offline tick must both leave the
    // position at 0.
    my_pDevice->my_aPlaybackReferenceTime = QDateTime::currentDateTime().addSecs(-10);

    p->my_sState = QStringLiteral("pause");
    // Calls the slot by name, so no timer has to run out. The compiler does not check the name; if
    // the slot is renamed, invokeMethod() returns false and QVERIFY reports it.
    QVERIFY(QMetaObject::invokeMethod(my_pDevice, "updateTrackTimeTimeout"));
    QCOMPARE(p->my_nSecs, 0);

    p->my_sState = QStringLiteral("play");
    my_pDevice->my_bOffline = true;
    QVERIFY(QMetaObject::invokeMethod(my_pDevice, "updateTrackTimeTimeout"));
    QCOMPARE(p->my_nSecs, 0);

    my_pDevice->my_bOffline = false;
    my_aSignals.clear();
    QVERIFY(QMetaObject::invokeMethod(my_pDevice, "updateTrackTimeTimeout"));
    // One second of slack, because the clock may pass a full second between setting the reference
    // and the tick.
    QVERIFY(qAbs(p->my_nSecs - 10) <= 1);
    QCOMPARE(my_aSignals.first(), QStringLiteral("Time"));
    QCOMPARE(my_pDevice->my_sTotalTime, QStringLiteral("1:40"));
}

QTEST_MAIN(tst_PlayerStatus)
#include "tst_playerstatus.moc"

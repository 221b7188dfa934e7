// The play-queue model on its own, under the model tester: which windows it
// asks for, how window answers fill it and what it announces, pictures, the
// now-playing row, take-over from another model, and its items.

#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/PlaylistObject.h"
#include "devices/Remote.h"
#include "devices/Song.h"
#include "MessageCapture.h"
#include "PlayerRig.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>
#include <QAbstractItemModelTester>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QUrlQuery>

#include <memory>

namespace {

// Windows the model has asked its command line for and that have not left
// it yet: the request on the wire, then the stacked ones.
QStringList askedWindows(const Remote *pRemote)
{
    QList<const QUrl *> aUrls;
    // The current URL counts only while a reply is pending. A current request without start and
    // end would show up as "-" in the result, so a stray request makes the comparison fail.
    if (pRemote->my_pReply && pRemote->my_pCurrentUrl)
        aUrls.append(pRemote->my_pCurrentUrl);
    for (const QUrl *pUrl : *pRemote->my_pPlaylistStack)
        aUrls.append(pUrl);
    QStringList aWindows;
    for (const QUrl *pUrl : aUrls) {
        const QUrlQuery aQuery(*pUrl);
        // Gives "10-35" for start=10 and end=35. For windows asked by getSong() the end is one
        // past the last row wanted, so that text means rows 10 to 34.
        aWindows.append(aQuery.queryItemValue(QStringLiteral("start")) + QLatin1Char('-')
                        + aQuery.queryItemValue(QStringLiteral("end")));
    }
    return aWindows;
}

// "a-b" rows as parsed songs ("p") or placeholders ("l"), ";"-separated.
void fill(PlaylistObject *pModel, const QString &sSpec)
{
    for (const QString &sPart : sSpec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Any part that does not start with "l" is taken as parsed songs. Both ends belong to the
        // range, so "l15-39" makes 25 placeholders.
        const bool bPlaceholder = sPart.startsWith(QLatin1Char('l'));
        const QStringList aRange = sPart.mid(1).split(QLatin1Char('-'));
        for (int nRow = aRange.at(0).toInt(); nRow <= aRange.at(1).toInt(); ++nRow) {
            Song *pSong = new Song();
            pSong->my_nID = nRow;
            pSong->my_sTitle = bPlaceholder ? QStringLiteral("Loading") : QStringLiteral("Song %1").arg(nRow);
            pSong->my_bRequested = bPlaceholder;
            // The cache owns the song from here on and deletes one it already held for that row.
            // The cost of 1 makes the cache limit a number of rows. Writing to the cache directly
            // emits no signal and adds no image key; tests that need keys go through
            // parsePlaylistItemsXML().
            pModel->my_aSongCache.insert(nRow, pSong, 1);
        }
    }
}

// Builds a player's answer for rows nFirst to nLast, both included. Every %1 takes the row number,
// so row 3 has id 3, album id "al3", title "T3" and artist "A3".
QString window(int nFirst, int nLast)
{
    QString sSongs;
    for (int nRow = nFirst; nRow <= nLast; ++nRow)
        sSongs += QStringLiteral("<song id=\"%1\" albumid=\"al%1\"><title>T%1</title><art>A%1</art></song>").arg(nRow);
    return QStringLiteral("<playlist name=\"Queue\" modified=\"1\">") + sSongs + QStringLiteral("</playlist>");
}

// Rows holding a parsed song; the model tester's own reads may add
// placeholders beside them.
QList<int> parsedRows(PlaylistObject *pModel)
{
    QList<int> aRows;
    for (int nRow : pModel->my_aSongCache.keys()) {
        // Stale songs that were asked for again carry this flag too and are left out. object()
        // also marks the song as recently used, which changes what QCache evicts next, so this
        // helper does not belong ahead of an eviction check.
        if (!pModel->my_aSongCache.object(nRow)->my_bRequested)
            aRows.append(nRow);
    }
    // keys() comes in no fixed order; sorting lets the tests compare with a plain list.
    std::sort(aRows.begin(), aRows.end());
    return aRows;
}

// One dataChanged signal reduced to its row range, both ends included, and its roles.
struct Changed
{
    int nFirst;
    int nLast;
    QVector<int> aRoles;
};

// Unpacks what the spy recorded: top-left index, bottom-right index, roles. A spy connected to any
// other signal does not fit, as the arguments are taken by position.
QList<Changed> changes(const QSignalSpy &aSpy)
{
    QList<Changed> aList;
    for (const QList<QVariant> &aArgs : aSpy) {
        aList.append({aArgs.at(0).toModelIndex().row(), aArgs.at(1).toModelIndex().row(),
                      aArgs.at(2).value<QVector<int>>()});
    }
    return aList;
}

} // namespace

// Each test works on a fresh model attached to a simulated player. Most of them set my_nLength and
// the cache by hand, call one entry point and read back the requests, the cache and the signals.
// askedWindows() reads the command line before the event loop runs, so the simulator only matters
// where a test waits for it.
class tst_PlaylistObject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshModel();
    void windows_data();
    void windows();
    void windowAnswer_data();
    void windowAnswer();
    void windowAnswerFields();
    void badWindowAnswers_data();
    void badWindowAnswers();
    void debounceFillsAroundTheLastShownRow();
    void imageLoaded();
    void activeSongChanged();
    void roles();
    void headerData_data();
    void headerData();
    void takeOverMarksStale();
    void cacheKeepsTheNewest2000();
    void imageKey_data();
    void imageKey();
    void itemParameters();

private:
    std::unique_ptr<PlayerRig> my_pRig;
    // A child of the rig's device, as freshModel() checks, so it is not deleted here and the
    // pointer is only good as long as the rig lives.
    PlaylistObject *my_pModel = nullptr;
    // Declared after the rig so that, if cleanup() did not run, it would still be destroyed before
    // the model it watches.
    std::unique_ptr<QAbstractItemModelTester> my_pTester;
};

void tst_PlaylistObject::init()
{
    my_pRig.reset(new PlayerRig());
    // A failure here makes Qt Test skip the test itself, so nothing runs against a player that did
    // not start.
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
    // Has to come before the model is made: the constructor takes its my_nID from the player's
    // pid, and freshModel() expects the 7.
    my_pRig->device->my_pPlayerStatus->my_nPid = 7;
    my_pModel = new PlaylistObject(my_pRig->device);
    // Attached while empty, so its own reads ask for nothing; it watches every
    // signal from here on.
    my_pTester.reset(new QAbstractItemModelTester(my_pModel, QAbstractItemModelTester::FailureReportingMode::QtTest));
}

void tst_PlaylistObject::cleanup()
{
    // The tester goes first because it is connected to the model, and the model goes down with the
    // rig's device. The plain pointer is cleared last so it does not dangle into the next init().
    my_pTester.reset();
    my_pRig.reset();
    my_pModel = nullptr;
}

void tst_PlaylistObject::freshModel()
{
    QCOMPARE(my_pModel->parent(), my_pRig->device);
    QCOMPARE(my_pModel->my_nID, 7);
    QCOMPARE(my_pModel->my_sName, QStringLiteral("Untitled"));
    QCOMPARE(my_pModel->my_nLength, 0);
    // Every song is stored at cost 1, so this is a limit of 2000 rows.
    QCOMPARE(my_pModel->my_aSongCache.maxCost(), 2000);
    QCOMPARE(my_pModel->my_pRemote, my_pRig->device->my_pRemote);
    QVERIFY(my_pModel->my_pCacheTimer->isSingleShot());
    QVERIFY(!my_pModel->my_pCacheTimer->isActive());
    QCOMPARE(my_pModel->my_nActiveIndex, -1);
    QVERIFY(!my_pModel->isModified());
    QCOMPARE(my_pModel->rowCount(), 0);
    // Lengths no row count can show.
    my_pModel->my_nLength = -5;
    // my_nLength is a 64-bit value that may come out negative or larger than an int. rowCount()
    // clamps it at both ends: -5 gives 0 and 2^40 gives 2147483647.
    QCOMPARE(my_pModel->rowCount(), 0);
    my_pModel->my_nLength = qint64(1) << 40;
    QCOMPARE(my_pModel->rowCount(), std::numeric_limits<int>::max());
    // Needed for the next check: index(0) is valid only if the model has rows, and an invalid
    // parent would mean the root and return 10. With a valid parent the count is 0, as in any flat
    // list.
    my_pModel->my_nLength = 10;
    QCOMPARE(my_pModel->rowCount(my_pModel->index(0)), 0);
}

void tst_PlaylistObject::windows_data()
{
    // "get" rows call getSong() and "pre" rows call preCache(). Only getSong() puts placeholders
    // into the cache, so in the "pre" rows cachedAfter equals what "cached" put there. The title
    // is left empty where no song is expected or none is looked at.
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("cached");
    QTest::addColumn<bool>("preCache");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("cachedAfter");
    QTest::addColumn<QString>("title");

    const QStringList none;
    QTest::newRow("get -1") << qint64(100) << "" << false << -1 << none << 0 << "";
    QTest::newRow("get the length") << qint64(100) << "" << false << 100 << none << 0 << "";
    // A window is 25 rows: 10 + 25 = 35, and the placeholders for rows 10 to 34 make the 25 cached
    // songs.
    QTest::newRow("get 10 of 100") << qint64(100) << "" << false << 10 << QStringList {QStringLiteral("10-35")} << 25 << "Loading";
    // Clipped at the length: 20 + 25 would be 45, so the window ends at 30 and only rows 20 to 29
    // get placeholders.
    QTest::newRow("get 20 of 30") << qint64(30) << "" << false << 20 << QStringList {QStringLiteral("20-30")} << 10 << "Loading";
    // The window stops at the first row already in the cache. Rows 10 to 14 are added to the 25
    // placeholders that were there, which makes 30.
    QTest::newRow("get 10, placeholders from 15") << qint64(100) << "l15-39" << false << 10 << QStringList {QStringLiteral("10-15")} << 30
                                                  << "Loading";
    QTest::newRow("get a parsed row") << qint64(100) << "p10-10" << false << 10 << none << 1 << "Song 10";
    // A placeholder means its row was asked for already, so reading it again sends nothing.
    // Without this, each repaint would repeat the request.
    QTest::newRow("get a placeholder") << qint64(100) << "l10-12" << false << 10 << none << 3 << "Loading";
    QTest::newRow("pre 0 of 500") << qint64(500) << "" << true << 0 << QStringList {QStringLiteral("0-25")} << 0 << "";
    // The search runs forward from the given row past everything parsed, so from 50 it stops at
    // 100 and asks for the 25 rows from there.
    QTest::newRow("pre 50, 0-99 parsed") << qint64(500) << "p0-99" << true << 50 << QStringList {QStringLiteral("100-125")} << 100 << "";
    // Row 90 is the first one missing and 90 + 25 = 115 is sent as it is, although the length is
    // 100. getSong() would have stopped at 100.
    QTest::newRow("pre forward is not clipped") << qint64(100) << "p0-89" << true << 60 << QStringList {QStringLiteral("90-115")} << 90 << "";
    // Unlike getSong(), preCache() does not take a placeholder as present, so row 10 starts the
    // window even though a placeholder sits there.
    QTest::newRow("pre counts a placeholder as missing") << qint64(100) << "p0-9;l10-10" << true << 5 << QStringList {QStringLiteral("10-35")}
                                                         << 11 << "";
    // Rows 161 to 199 are missing too but are not asked for, so the forward search from row 60
    // ends before it gets there. Going up instead, row 39 is the first one missing, and 39 - 25 =
    // 14.
    QTest::newRow("pre backward") << qint64(200) << "p40-160" << true << 60 << QStringList {QStringLiteral("14-39")} << 121 << "";
    QTest::newRow("pre backward near the top") << qint64(200) << "p10-160" << true << 60 << QStringList {QStringLiteral("9-9")} << 151 << "";
    QTest::newRow("pre with everything cached") << qint64(10) << "p0-9" << true << 0 << none << 10 << "";
    QTest::newRow("pre -1") << qint64(100) << "" << true << -1 << none << 0 << "";
    QTest::newRow("pre beyond the length") << qint64(100) << "" << true << 101 << none << 0 << "";
    QTest::newRow("pre at the length") << qint64(100) << "p0-99" << true << 100 << QStringList {QStringLiteral("75-100")} << 100 << "";
    // A queue longer than an int counts: rows past what the model shows
    // would wrap round to negative ones.
    QTest::newRow("get near the int limit of a longer queue")
            << (qint64(1) << 40) << "" << false << std::numeric_limits<int>::max() - 10
            << QStringList {QStringLiteral("%1-%2").arg(std::numeric_limits<int>::max() - 10).arg(std::numeric_limits<int>::max())}
            << 10 << "Loading";
    // The model shows at most 2147483647 rows, numbered from 0, so this row number is already one
    // past the last row, however long the queue is.
    QTest::newRow("get past the rows a longer queue shows")
            << (qint64(1) << 40) << "" << false << std::numeric_limits<int>::max() << none << 0 << "";
    QTest::newRow("pre of an empty queue") << qint64(0) << "" << true << 0 << none << 0 << "";
    // Adding 25 to this row would overflow an int, so here the forward window is cut at 2147483647
    // although it is otherwise not clipped.
    QTest::newRow("pre near the int limit") << qint64(std::numeric_limits<int>::max()) << "" << true
                                            << std::numeric_limits<int>::max() - 10
                                            << QStringList {QStringLiteral("%1-%2").arg(std::numeric_limits<int>::max() - 10).arg(std::numeric_limits<int>::max())}
                                            << 0 << "";
}

void tst_PlaylistObject::windows()
{
    QFETCH(qint64, length);
    QFETCH(QString, cached);
    QFETCH(bool, preCache);
    QFETCH(int, row);
    QFETCH(QStringList, asked);
    QFETCH(int, cachedAfter);
    QFETCH(QString, title);

    // Set directly, so the model emits no insert signals. The cache is filled before the call
    // under test because its gaps decide which window is asked for.
    my_pModel->my_nLength = length;
    fill(my_pModel, cached);
    if (preCache) {
        my_pModel->preCache(row);
    } else {
        Song *pSong = my_pModel->getSong(row);
        // A null result is turned into an empty text, which is what the out-of-range rows expect.
        QCOMPARE(pSong ? pSong->my_sTitle : QString(), title);
        if (pSong && title == QLatin1String("Loading"))
            QVERIFY(pSong->my_bRequested);
    }
    // Read straight after the call, while the request is still on the wire or stacked; once the
    // event loop ran, it could have left both places.
    QCOMPARE(askedWindows(my_pModel->my_pRemote), asked);
    QCOMPARE(my_pModel->my_aSongCache.size(), cachedAfter);
    // A row number that overflowed would be stored as a negative key, and the size check alone
    // would not notice it.
    for (int nRow : my_pModel->my_aSongCache.keys())
        QVERIFY2(nRow >= 0 && nRow < my_pModel->rowCount(), qPrintable(QString::number(nRow)));
    // The last placeholder made is the one the model remembers.
    if (!preCache && !asked.isEmpty()) {
        // The end is not part of the window: for "10-35" the last placeholder is row 34.
        const int nEnd = asked.at(0).section(QLatin1Char('-'), 1).toInt();
        QCOMPARE(my_pModel->my_pNewSong, my_pModel->my_aSongCache.object(nEnd - 1));
    }
}

void tst_PlaylistObject::windowAnswer_data()
{
    // "stored" counts the songs expected in the cache. "first" and "last" are the rows of the one
    // expected dataChanged, and -1 stands for no signal at all.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("rows 0 to 24") << window(0, 24) << 25 << 0 << 24;
    // With the next row this marks the limit: 100 rows are announced, 101 are stored without a
    // signal.
    QTest::newRow("rows 0 to 99") << window(0, 99) << 100 << 0 << 99;
    QTest::newRow("rows 0 to 100") << window(0, 100) << 101 << -1 << -1;
    QTest::newRow("single row 5") << window(5, 5) << 1 << -1 << -1;
    QTest::newRow("single row 0") << window(0, 0) << 1 << 0 << 0;
    QTest::newRow("rows 10 to 34") << window(10, 34) << 25 << 10 << 34;
    QTest::newRow("first row after a later one")
            << QStringLiteral("<playlist><song id=\"0\"/><song id=\"7\"/><song id=\"3\"/></playlist>") << 3 << 0 << 3;
    QTest::newRow("rows beyond the length are stored, not announced") << window(0, 150) << 151 << -1 << -1;
    // windowAnswer() sets a length of 120, so row 119 is the last one that may be named, while all
    // 21 rows from 110 to 130 are stored.
    QTest::newRow("announced only as far as the model reaches") << window(110, 130) << 21 << 110 << 119;
    QTest::newRow("no songs") << QStringLiteral("<playlist name=\"\"/>") << 0 << -1 << -1;
}

void tst_PlaylistObject::windowAnswer()
{
    QFETCH(QString, answer);
    QFETCH(int, stored);
    QFETCH(int, first);
    QFETCH(int, last);
    my_pModel->my_nLength = 120;
    // Connected after the length is set and before the answer is read, so everything it counts
    // comes from the parser.
    QSignalSpy aChanged(my_pModel, &QAbstractItemModel::dataChanged);

    my_pModel->parsePlaylistItemsXML(answer);
    // Stored rows are not limited by the length: the answer with rows 0 to 150 leaves 151 songs in
    // a model of 120 rows.
    QCOMPARE(parsedRows(my_pModel).size(), stored);
    if (first < 0) {
        QCOMPARE(aChanged.count(), 0);
    } else {
        QCOMPARE(aChanged.count(), 1);
        const Changed aOne = changes(aChanged).at(0);
        QCOMPARE(aOne.nFirst, first);
        QCOMPARE(aOne.nLast, last);
        QCOMPARE(aOne.aRoles, QVector<int> {Qt::DisplayRole});
    }
    // Every stored song adds one entry, even the ones without an album id or any other text, whose
    // key is empty.
    QCOMPARE(my_pModel->my_aImageKeyRows.size(), stored);
}

void tst_PlaylistObject::windowAnswerFields()
{
    my_pModel->my_nLength = 50;
    // A placeholder sits in row 3 first, so the checks below also show that the parsed song takes
    // its place and clears my_bRequested.
    fill(my_pModel, QStringLiteral("l3-3"));
    QString sAnswer = QStringLiteral(
            "<playlist name=\"\" id=\"7\" modified=\"0\">"
            "<song id=\"3\" songid=\"s3\" artistid=\"ar3\" albumid=\"al3\" service=\"Tidal\">"
            "<title>Night</title><art>Band</art><alb>Record</alb><quality>hd</quality></song>"
            "<title>After the end</title>"
            "<song id=\"4\"><title></title><art/><alb></alb></song>"
            "<modified>1</modified></playlist>");
    my_pModel->parsePlaylistItemsXML(sAnswer);
    // The answer carries an empty name, and that does not overwrite the default.
    QCOMPARE(my_pModel->my_sName, QStringLiteral("Untitled"));
    // The playlist element says modified="0" and the later modified element says 1; the one read
    // last wins.
    QVERIFY(my_pModel->isModified());

    Song *pSong = my_pModel->my_aSongCache.object(3);
    QVERIFY(pSong);
    QVERIFY(!pSong->my_bRequested);
    // The song stays current after its end element.
    QCOMPARE(pSong->my_sTitle, QStringLiteral("After the end"));
    QCOMPARE(pSong->my_sArtist, QStringLiteral("Band"));
    QCOMPARE(pSong->my_sAlbum, QStringLiteral("Record"));
    QCOMPARE(pSong->my_sQuality, QStringLiteral("hd"));
    QCOMPARE(pSong->my_sSongID, QStringLiteral("s3"));
    QCOMPARE(pSong->my_sArtistID, QStringLiteral("ar3"));
    QCOMPARE(pSong->my_sAlbumID, QStringLiteral("al3"));
    QCOMPARE(pSong->my_nID, 3);
    QCOMPARE(pSong->my_sService, QStringLiteral("Tidal"));
    QCOMPARE(pSong->getItemParameter(QStringLiteral("service")), QStringLiteral("Tidal"));
    QCOMPARE(pSong->getItemParameter(QStringLiteral("songid")), QStringLiteral("s3"));
    // The answer has no "artist" or "album"; these names are filled from the art and alb elements,
    // as itemParameters() checks in detail.
    QCOMPARE(pSong->getItemParameter(QStringLiteral("artist")), QStringLiteral("Band"));
    QCOMPARE(pSong->getItemParameter(QStringLiteral("album")), QStringLiteral("Record"));
    QCOMPARE(my_pModel->my_aImageKeyRows.values(QStringLiteral("al3")), QList<int> {3});

    Song *pEmpty = my_pModel->my_aSongCache.object(4);
    QVERIFY(pEmpty);
    // Empty elements leave the song's members null but are still recorded as item parameters, so
    // "empty" and "not sent" can be told apart only through the parameters.
    QVERIFY(pEmpty->my_sTitle.isNull());
    QVERIFY(pEmpty->my_sArtist.isNull());
    QCOMPARE(pEmpty->getItemParameter(QStringLiteral("art")), QStringLiteral(""));
    // getItemParameter() returns an empty text for an unknown name as well, so the map itself is
    // asked whether the empty alb element was recorded.
    QVERIFY(pEmpty->my_aItemParameters.contains(QStringLiteral("album")));

    // A second answer for the same rows replaces them; the key list only grows.
    my_pModel->parsePlaylistItemsXML(sAnswer);
    QCOMPARE(parsedRows(my_pModel), (QList<int> {3, 4}));
    // Reading the answer again adds row 3 a second time under the same key. Code that walks these
    // rows has to cope with duplicates.
    QCOMPARE(my_pModel->my_aImageKeyRows.values(QStringLiteral("al3")), (QList<int> {3, 3}));
    my_pModel->clearCache();
    QCOMPARE(my_pModel->my_aSongCache.size(), 0);
    // clearCache() drops the songs but not the image keys: two songs read twice leave four
    // entries, which may name rows that are no longer cached.
    QCOMPARE(my_pModel->my_aImageKeyRows.size(), 4);
}

void tst_PlaylistObject::badWindowAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("rows");
    // Song elements count only after the playlist element has started, so this one is ignored
    // although it is well formed.
    QTest::newRow("songs before the playlist element") << QStringLiteral("<x><song id=\"1\"></song><playlist/></x>") << QList<int> {};
    // A bad song is dropped by itself; reading goes on and row 2 is stored.
    QTest::newRow("song without id") << QStringLiteral("<playlist><song><title>x</title></song><song id=\"2\"/></playlist>")
                                     << QList<int> {2};
    // Only plain whole numbers are accepted, so "1e3" is refused and not read as 1000.
    QTest::newRow("id not a number") << QStringLiteral("<playlist><song id=\"x\"/><song id=\"1e3\"/></playlist>") << QList<int> {};
    QTest::newRow("negative id") << QStringLiteral("<playlist><song id=\"-4\"/></playlist>") << QList<int> {};
    QTest::newRow("id beyond int") << QStringLiteral("<playlist><song id=\"99999999999\"/></playlist>") << QList<int> {};
    // The largest int is a valid row number and is stored, although the test sets a length of 10.
    // The last check in badWindowAnswers() makes sure it does not push the row count below zero.
    QTest::newRow("huge id") << QStringLiteral("<playlist><song id=\"2147483647\"/></playlist>") << QList<int> {std::numeric_limits<int>::max()};
    // Row 1 was complete before the text broke off and stays; row 2 never reached its end element
    // and is not kept.
    QTest::newRow("truncated inside a song") << QStringLiteral("<playlist><song id=\"1\"/><song id=\"2\"><title>a") << QList<int> {1};
    // Only one song is current at a time: the inner start element replaces row 1, which is lost,
    // while rows 2 and 3 are stored.
    QTest::newRow("nested songs")
            << QStringLiteral("<playlist><song id=\"1\"><song id=\"2\"></song></song><song id=\"3\"/></playlist>") << QList<int> {2, 3};
    QTest::newRow("not XML") << QStringLiteral("\x01\x02<<>>") << QList<int> {};
    QTest::newRow("empty") << QString() << QList<int> {};
    QTest::newRow("fields without a song") << QStringLiteral("<playlist><title>x</title><art>y</art></playlist>") << QList<int> {};
}

void tst_PlaylistObject::badWindowAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, rows);
    my_pModel->my_nLength = 10;
    my_pModel->parsePlaylistItemsXML(answer);
    QCOMPARE(parsedRows(my_pModel), rows);
    QVERIFY(my_pModel->rowCount() >= 0);
}

void tst_PlaylistObject::debounceFillsAroundTheLastShownRow()
{
    my_pModel->my_nLength = 100;
    fill(my_pModel, QStringLiteral("p0-49"));
    // Reading the text of a row only notes that row and starts the timer. While a view scrolls
    // through many rows, this keeps each of them from sending a request of its own.
    QCOMPARE(my_pModel->data(my_pModel->index(10), Qt::DisplayRole).toString(), QStringLiteral("Song 10"));
    QCOMPARE(my_pModel->my_nLastIndex, 10);
    QVERIFY(my_pModel->my_pCacheTimer->isActive());
    QVERIFY(askedWindows(my_pModel->my_pRemote).isEmpty());
    // Waiting runs the event loop, so the timer can fire and the request can reach the simulator.
    // From row 10 the first gap is row 50, hence start 50 and end 50 + 25 = 75.
    QVERIFY(my_pRig->log()->waitForRequest(QStringLiteral("/Playlist")));
    const LoggedRequest aRequest = my_pRig->log()->last(QStringLiteral("/Playlist"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("start")), QStringLiteral("50"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("end")), QStringLiteral("75"));
    QVERIFY(!my_pModel->my_pCacheTimer->isActive());
}

void tst_PlaylistObject::imageLoaded()
{
    my_pModel->my_nLength = 20;
    QString sAnswer = QStringLiteral("<playlist><song id=\"3\" albumid=\"X\"/><song id=\"5\" albumid=\"Y\"/>"
                                     "<song id=\"7\" albumid=\"X\"/></playlist>");
    my_pModel->parsePlaylistItemsXML(sAnswer);
    // Connected after the answer was read, so the signal for the new rows is not counted with the
    // picture signals.
    QSignalSpy aChanged(my_pModel, &QAbstractItemModel::dataChanged);
    my_pModel->imageLoadedSlot(QStringLiteral("X"));
    // Rows 3 and 7 share the key "X" and are announced with a single signal from the smallest to
    // the largest row. Row 5 lies between and is included, though its key is "Y".
    QCOMPARE(aChanged.count(), 1);
    const Changed aOne = changes(aChanged).at(0);
    QCOMPARE(aOne.nFirst, 3);
    QCOMPARE(aOne.nLast, 7);
    QCOMPARE(aOne.aRoles, (QVector<int> {Qt::DecorationRole, Qt::SizeHintRole}));
    // A key that belongs to no row is ignored; the count stays at one.
    my_pModel->imageLoadedSlot(QStringLiteral("unknown"));
    QCOMPARE(aChanged.count(), 1);
}

void tst_PlaylistObject::activeSongChanged()
{
    my_pModel->my_nLength = 10;
    fill(my_pModel, QStringLiteral("p0-9"));
    QSignalSpy aChanged(my_pModel, &QAbstractItemModel::dataChanged);
    QSignalSpy aAbout(my_pModel, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy aLayout(my_pModel, &QAbstractItemModel::layoutChanged);
    MUSCDevice *pDevice = my_pRig->device;
    // Stands in for a status document: the player's song number is set first, because the slot
    // reads it from the device it is given. The call is direct, so its signals have been recorded
    // when moveTo() returns.
    auto moveTo = [&](int nSong) {
        pDevice->my_pPlayerStatus->my_nSong = nSong;
        QVERIFY(QMetaObject::invokeMethod(my_pModel, "activeSongChangedSlot", Q_ARG(MUSCDevice *, pDevice)));
    };

    moveTo(4);
    QCOMPARE(my_pModel->my_nActiveIndex, 4);
    moveTo(2);
    QCOMPARE(aAbout.count(), 2);
    QCOMPARE(aLayout.count(), 2);
    QCOMPARE(aChanged.count(), 2);
    // The first move goes from no active row (-1) to 4, so only row 4 is named. The second goes
    // from 4 to 2 and names 2 to 4, the smaller row first, so that both the old and the new row
    // are redrawn.
    QCOMPARE(changes(aChanged).at(0).nFirst, 4);
    QCOMPARE(changes(aChanged).at(0).nLast, 4);
    QCOMPARE(changes(aChanged).at(1).nFirst, 2);
    QCOMPARE(changes(aChanged).at(1).nLast, 4);
    QCOMPARE(changes(aChanged).at(1).aRoles, (QVector<int> {Qt::DecorationRole, Qt::SizeHintRole}));

    // Nothing playing, then a row past the end: only rows the model has are named.
    moveTo(-1);
    // The active row went from 2 to -1. As -1 is no row, the range starts at 0 instead.
    QCOMPARE(changes(aChanged).at(2).nFirst, 0);
    QCOMPARE(changes(aChanged).at(2).nLast, 2);
    moveTo(-1);
    // From -1 to -1 no row changes, so there is no dataChanged. The move to 40 in a model of ten
    // rows names nothing either.
    QCOMPARE(aChanged.count(), 3);
    moveTo(40);
    QCOMPARE(aChanged.count(), 3);
    // All five moves announce a layout change, including the two that named no rows.
    QCOMPARE(aLayout.count(), 5);
}

void tst_PlaylistObject::roles()
{
    MUSCDevice *pDevice = my_pRig->device;
    // Three values of the player's status, set to different numbers so that a mix-up between the
    // user roles would show. They are the same for every row of the model.
    pDevice->my_pPlayerStatus->my_nCursor = 11;
    pDevice->my_pPlayerStatus->my_nAutofill = 1;
    pDevice->my_pPlayerStatus->my_nSong = 4;
    my_pModel->my_nLength = 10;
    QString sAnswer = QStringLiteral("<playlist><song id=\"2\" albumid=\"pic2\"><title>Two</title><art>Ann</art></song></playlist>");
    // Row 2 goes through the parser because it needs its album id as picture key; row 3 is only a
    // placeholder.
    my_pModel->parsePlaylistItemsXML(sAnswer);
    fill(my_pModel, QStringLiteral("l3-3"));

    // Both indexes are made while the model has ten rows and are used again after the length has
    // shrunk.
    const QModelIndex aTwo = my_pModel->index(2);
    const QModelIndex aThree = my_pModel->index(3);
    QCOMPARE(my_pModel->data(aTwo, Qt::UserRole + 1), QVariant(11));
    QVERIFY(!my_pModel->data(aTwo, Qt::UserRole + 2).isValid());
    QCOMPARE(my_pModel->data(aTwo, Qt::UserRole + 3), QVariant(1));
    QCOMPARE(my_pModel->data(aTwo, Qt::UserRole + 4), QVariant(4));
    QCOMPARE(my_pModel->data(aTwo, Qt::UserRole + 5).toString(), QStringLiteral("Ann"));
    QCOMPARE(my_pModel->data(aThree, Qt::UserRole + 5).toString(), QStringLiteral(""));
    QVERIFY(!my_pModel->data(aTwo, Qt::ToolTipRole).isValid());

    // Without a picture in the cache: the placeholder, and the device is not
    // asked while this model is not its current one.
    QVERIFY(my_pModel->data(aTwo, Qt::DecorationRole).value<QPixmap>().isNull());
    QPixmap aPicture(8, 8);
    aPicture.fill(Qt::red);
    // The picture is looked up under the song's image key, here the album id. Once it is in the
    // pixmap cache, the decoration role returns it without anything else being told.
    QVERIFY(QPixmapCache::insert(QStringLiteral("pic2"), aPicture));
    QCOMPARE(my_pModel->data(aTwo, Qt::DecorationRole).value<QPixmap>().size(), QSize(8, 8));
    QVERIFY(my_pModel->data(aThree, Qt::DecorationRole).value<QPixmap>().isNull());
    // QPixmapCache is shared by the whole process, so the picture is taken out again and cannot
    // turn up in a later test.
    QPixmapCache::remove(QStringLiteral("pic2"));

    QCOMPARE(my_pModel->data(aThree, Qt::DisplayRole).toString(), QStringLiteral("Loading"));
    QCOMPARE(my_pModel->data(aTwo, Qt::DisplayRole).toString(), QStringLiteral("Two"));
    // Row 2 is now past the end and reads "Loading", although its song is still cached: the length
    // is checked, not just the cache.
    my_pModel->my_nLength = 2;
    QCOMPARE(my_pModel->data(aTwo, Qt::DisplayRole).toString(), QStringLiteral("Loading"));
}

void tst_PlaylistObject::headerData_data()
{
    QTest::addColumn<int>("section");
    // Stored as an int and cast back to Qt::Orientation in headerData(), which avoids registering
    // the enum as a column type.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("header");
    QTest::newRow("vertical 3") << 3 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant(QStringLiteral("Color 3"));
    QTest::newRow("horizontal 0") << 0 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant(QStringLiteral("Color"));
    // An invalid QVariant means no header: only section 0 has one horizontally, while vertical
    // headers carry their section number.
    QTest::newRow("horizontal 1") << 1 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("other role") << 0 << int(Qt::Horizontal) << int(Qt::ToolTipRole) << QVariant();
}

void tst_PlaylistObject::headerData()
{
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, header);
    QCOMPARE(my_pModel->headerData(section, Qt::Orientation(orientation), role), header);
}

void tst_PlaylistObject::takeOverMarksStale()
{
    auto *pOld = new PlaylistObject(my_pRig->device);
    fill(pOld, QStringLiteral("p0-9"));
    // The songs move over and are not copied, so the old model ends up empty.
    my_pModel->setInitialData(pOld);
    QCOMPARE(pOld->my_aSongCache.size(), 0);
    QCOMPARE(my_pModel->my_aSongCache.size(), 10);
    for (int nRow = 0; nRow < 10; ++nRow) {
        // Stale songs can still be shown but count as not yet asked for. That is what makes the
        // getSong() call below send a request for them.
        QVERIFY(my_pModel->my_aSongCache.object(nRow)->my_bStale);
        QVERIFY(!my_pModel->my_aSongCache.object(nRow)->my_bRequested);
    }
    // Deleted before the songs are used again, so a song still owned by the old model would be
    // gone by the checks below.
    delete pOld;

    my_pModel->my_nLength = 100;
    Song *pSong = my_pModel->getSong(3);
    QVERIFY(pSong);
    // The old song is returned at once while its replacement is on the way, so a view keeps its
    // text and does not fall back to "Loading".
    QCOMPARE(pSong->my_sTitle, QStringLiteral("Song 3"));
    // Stale rows do not end the window the way parsed ones do: it runs over rows 3 to 9 and on, 3
    // + 25 = 28.
    QCOMPARE(askedWindows(my_pModel->my_pRemote), QStringList {QStringLiteral("3-28")});
    for (int nRow = 3; nRow < 10; ++nRow)
        QVERIFY(my_pModel->my_aSongCache.object(nRow)->my_bRequested);
    // Row 2 lies before the window, so it is still stale and not asked for.
    QVERIFY(!my_pModel->my_aSongCache.object(2)->my_bRequested);
    // The ten stale songs plus new placeholders for rows 10 to 27, which are 18. Stale songs
    // inside the window keep their place.
    QCOMPARE(my_pModel->my_aSongCache.size(), 28);
    QCOMPARE(my_pModel->my_aSongCache.object(27)->my_sTitle, QStringLiteral("Loading"));

    // Asked for already: the same row again sends nothing and keeps the stale song.
    QCOMPARE(my_pModel->getSong(3), my_pModel->my_aSongCache.object(3));
    QCOMPARE(askedWindows(my_pModel->my_pRemote).size(), 1);
    // A window answer replaces the stale song.
    QString sAnswer = window(3, 3);
    my_pModel->parsePlaylistItemsXML(sAnswer);
    QVERIFY(!my_pModel->my_aSongCache.object(3)->my_bStale);
    QCOMPARE(my_pModel->my_aSongCache.object(3)->my_sTitle, QStringLiteral("T3"));
    // Taking over from itself must change nothing; moving the songs and then emptying the source
    // would lose all 28.
    my_pModel->setInitialData(my_pModel);
    QCOMPARE(my_pModel->my_aSongCache.size(), 28);
}

void tst_PlaylistObject::cacheKeepsTheNewest2000()
{
    my_pModel->my_nLength = 3000;
    // 2100 songs go into a cache for 2000, so the first 100 stored, rows 0 to 99, are pushed out
    // again.
    QString sAnswer = window(0, 2099);
    my_pModel->parsePlaylistItemsXML(sAnswer);
    QCOMPARE(my_pModel->my_aSongCache.size(), 2000);
    // contains() does not mark a song as used, so these two checks do not influence which one goes
    // next.
    QVERIFY(!my_pModel->my_aSongCache.contains(99));
    QVERIFY(my_pModel->my_aSongCache.contains(100));
    // The image keys do not shrink with the cache: the entries of the 100 evicted rows remain.
    QCOMPARE(my_pModel->my_aImageKeyRows.size(), 2100);
    // A row that left the cache is fetched anew.
    my_pModel->getSong(50);
    // Rows 50 to 74 were all evicted, so the full window of 25 is asked for and nothing cached
    // cuts it short.
    QCOMPARE(askedWindows(my_pModel->my_pRemote), QStringList {QStringLiteral("50-75")});
}

void tst_PlaylistObject::imageKey_data()
{
    // Each row empties the source that won in the row before, which shows the order: album id,
    // then song id, then album and artist joined without a separator.
    QTest::addColumn<QString>("albumId");
    QTest::addColumn<QString>("songId");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("artist");
    QTest::addColumn<QString>("key");
    QTest::newRow("album id first") << "al"
                                    << "so"
                                    << "Record"
                                    << "Band"
                                    << "al";
    QTest::newRow("then song id") << ""
                                  << "so"
                                  << "Record"
                                  << "Band"
                                  << "so";
    QTest::newRow("then album and artist") << ""
                                           << ""
                                           << "Record"
                                           << "Band"
                                           << "RecordBand";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << ""
                             << "";
}

void tst_PlaylistObject::imageKey()
{
    QFETCH(QString, albumId);
    QFETCH(QString, songId);
    QFETCH(QString, album);
    QFETCH(QString, artist);
    QFETCH(QString, key);
    Song aSong;
    aSong.my_sAlbumID = albumId;
    aSong.my_sSongID = songId;
    aSong.my_sAlbum = album;
    aSong.my_sArtist = artist;
    QCOMPARE(aSong.imageKey(), key);
    // QCOMPARE treats a null and an empty string as equal, so the row "nothing" needs this extra
    // check that the key is empty but not null.
    QVERIFY(!aSong.imageKey().isNull());
}

void tst_PlaylistObject::itemParameters()
{
    Song aSong;
    QCOMPARE(aSong.typeName(), QStringLiteral("Song"));
    QCOMPARE(aSong.cellURL(), QStringLiteral(""));
    QVERIFY(!aSong.hasContextMenu());
    QCOMPARE(aSong.cellArtwork().size(), QSize(40, 40));
    // One pixel inside the picture is enough to tell the plain dark blue default from an empty or
    // unfilled one.
    QCOMPARE(aSong.cellArtwork().toImage().pixelColor(5, 5), QColor(Qt::darkBlue));
    aSong.my_sTitle = QStringLiteral("t");
    aSong.my_sArtist = QStringLiteral("a");
    QCOMPARE(aSong.cellTitle(), QStringLiteral("t"));
    QCOMPARE(aSong.cellSubTitle(), QStringLiteral("a"));

    aSong.my_sService = QStringLiteral("LocalMusic");
    // "art" is stored under "artist" as well, in the same way as "alb" is under "album", so
    // callers may use either name.
    aSong.addItemParameter(QStringLiteral("art"), QStringLiteral("Band"));
    QCOMPARE(aSong.getItemParameter(QStringLiteral("artist")), QStringLiteral("Band"));
    // No "service" parameter was added; the value comes from my_sService.
    QCOMPARE(aSong.getItemParameter(QStringLiteral("service")), QStringLiteral("LocalMusic"));
    QCOMPARE(aSong.getItemParameter(QStringLiteral("album")), QStringLiteral(""));
    QCOMPARE(aSong.getItemParameter(QStringLiteral("genre")), QStringLiteral(""));
    // Adding a name again replaces its value and does not make a second entry.
    aSong.addItemParameter(QStringLiteral("art"), QStringLiteral("Other"));
    QCOMPARE(aSong.getItemParameter(QStringLiteral("art")), QStringLiteral("Other"));

    Song aList;
    // The title is added first on purpose: the list comes back sorted by name, so it is expected
    // last.
    aList.addItemParameter(QStringLiteral("title"), QStringLiteral("T"));
    aList.addItemParameter(QStringLiteral("alb"), QStringLiteral("R"));
    const QList<QPair<QString, QString>> aExpected = {
            {QStringLiteral("alb"), QStringLiteral("R")},
            {QStringLiteral("album"), QStringLiteral("R")},
            {QStringLiteral("title"), QStringLiteral("T")},
    };
    QCOMPARE(aList.itemParamterList(), aExpected);
    aList.addItemParameter(QStringLiteral("art"), QStringLiteral("B"));
    // The "art" entry brings "artist" with it, 3 + 2 = 5. Sorted, the names are alb, album, art,
    // artist, title, which puts "artist" at position 3.
    QCOMPARE(aList.itemParamterList().size(), 5);
    QCOMPARE(aList.itemParamterList().at(3), qMakePair(QStringLiteral("artist"), QStringLiteral("B")));
}

// The main function has to create a GUI application, because roles() and itemParameters() work
// with QPixmap, which needs one.
QTEST_MAIN(tst_PlaylistObject)
#include "tst_playlistobject.moc"

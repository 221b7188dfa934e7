// A player's play-queue models: the header answer that sizes the pending
// model, the promotion and hand-over of window answers (also through the
// command line against a simulated player), and the row pictures.

#include "MessageCapture.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/PlaylistObject.h"
#include "devices/Remote.h"
#include "devices/Song.h"
#include "PlayerRig.h"

#include <QAbstractItemModelTester>
#include <QMetaMethod>
#include <QPixmapCache>
#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// Checks how a play queue's pending model is sized by a header answer, promoted to the device's
// current model and filled with windows of songs, and how rows get their pictures. A test makes
// the pending model, then either hands answer texts to the parsers directly or lets a simulated
// player answer over the network. The first window answer, even an empty one, moves the pending
// model to my_pPlaylist and announces it once; later answers go to that model. The player status
// set in init, id 12 and song 4, decides which header id matches and where the first window
// starts.
QString header(const QString &sChildren)
{
    return QStringLiteral("<?xml version=\"1.0\"?><playlist>") + sChildren + QStringLiteral("</playlist>");
}

} // namespace

class tst_MUSCDevicePlaylist : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerAnswer_data();
    void headerAnswer();
    void headerWithoutPendingModel();
    void promotionOnTheFirstAnswer();
    void headerAndWindowsFromThePlayer();
    void headerNetworkError();
    void rowPictures();

private:
    // A pending model as a new play queue would make it.
    PlaylistObject *makePending();
    // Connects a reply to the header reader, as a header request would.
    void readHeaderFrom(QNetworkReply *pReply);

    std::unique_ptr<PlayerRig> my_pRig;
};

// QSignalSpy stores signal arguments as QVariant, so the pointer type has to be registered before
// the first spy on PlayerPlaylistChanged is made.
void tst_MUSCDevicePlaylist::initTestCase()
{
    qRegisterMetaType<PlaylistObject *>();
}

void tst_MUSCDevicePlaylist::init()
{
    my_pRig.reset(new PlayerRig());
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
    // Set before any model is made: a model made afterwards has my_nID 12, and song 4 is the row
    // the first window starts from.
    my_pRig->device->my_pPlayerStatus->my_nPid = 12;
    my_pRig->device->my_pPlayerStatus->my_nSong = 4;
}

void tst_MUSCDevicePlaylist::cleanup()
{
    my_pRig.reset();
}

// Overwrites the pending pointer without deleting what it held, so an earlier model should have
// been promoted first. The promotion test calls it a second time only after that.
PlaylistObject *tst_MUSCDevicePlaylist::makePending()
{
    auto *pModel = new PlaylistObject(my_pRig->device);
    my_pRig->device->my_pPendingPlaylist = pModel;
    return pModel;
}

// Looks the slot up by its text signature, so renaming it shows up here as a failed check at run
// time and not as a build error. A failed check leaves this helper only; the calling test goes on
// and fails later at its wait.
void tst_MUSCDevicePlaylist::readHeaderFrom(QNetworkReply *pReply)
{
    MUSCDevice *d = my_pRig->device;
    const int nSlot = d->metaObject()->indexOfSlot("processNewPlaylistSlot()");
    QVERIFY(nSlot >= 0);
    QVERIFY(connect(pReply, QMetaMethod::fromSignal(&QNetworkReply::finished), d, d->metaObject()->method(nSlot)));
}

void tst_MUSCDevicePlaylist::headerAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("idLine");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("promoted");

    const QString sMismatch = QStringLiteral("9error: playlist id doesn't match response");
    const QString sInvalid = QStringLiteral("9error: invalid playlist id in response");
    // The window starts at playing row 4 and ends before row 29, which makes 25 rows. Rows that
    // expect no request leave this list empty.
    const QStringList aAround = {QStringLiteral("4-29")};
    QTest::newRow("length, id, empty name")
            << header(QStringLiteral("<length>120</length><id>12</id><name></name>")) << qint64(120) << "Untitled"
            << "" << aAround << false;
    QTest::newRow("named") << header(QStringLiteral("<name>Party</name><length>120</length>")) << qint64(120) << "Party"
                           << ""
                           << aAround << false;
    QTest::newRow("id not a number") << header(QStringLiteral("<length>120</length><id>x</id>")) << qint64(120) << "Untitled"
                                     << sInvalid << aAround << false;
    // 13 differs from the model's 12, yet the length is still used and the window is still asked
    // for; the mismatch is only logged.
    QTest::newRow("another id") << header(QStringLiteral("<length>120</length><id>13</id>")) << qint64(120) << "Untitled"
                                << sMismatch << aAround << false;
    // With nothing to fetch there will be no window answer to promote the model, so the header
    // itself has to do it.
    QTest::newRow("length 0 hands over an empty answer") << header(QStringLiteral("<length>0</length>")) << qint64(0)
                                                         << "Untitled"
                                                         << "" << QStringList() << true;
    QTest::newRow("length not a number") << header(QStringLiteral("<length>many</length>")) << qint64(0) << "Untitled"
                                         << ""
                                         << QStringList() << true;
    QTest::newRow("empty length") << header(QStringLiteral("<length/>")) << qint64(0) << "Untitled"
                                  << "" << QStringList() << true;
    // Unlike 0, a negative length neither asks for a window nor promotes the model.
    QTest::newRow("negative length") << header(QStringLiteral("<length>-5</length>")) << qint64(-5) << "Untitled"
                                     << ""
                                     << QStringList() << false;
    // Too large for 32 bits, which is why the length column is a qint64. The rowCount check in the
    // test covers the same row, since that function returns an int.
    QTest::newRow("huge length") << header(QStringLiteral("<length>1000000000000</length>")) << qint64(1000000000000LL)
                                 << "Untitled"
                                 << "" << aAround << false;
    // The text breaks off inside the id, after the length was complete. The length counts, and the
    // unfinished id is not reported.
    QTest::newRow("broken after the length") << QStringLiteral("<playlist><length>120</length><id>12<") << qint64(120)
                                             << "Untitled"
                                             << "" << aAround << false;
    QTest::newRow("elements before the playlist are not read")
            << QStringLiteral("<x><length>50</length><playlist/></x>") << qint64(0) << "Untitled"
            << "" << QStringList() << true;
    // The second length lies outside the playlist element. Had it been read, the model would have
    // 60 rows instead of 30.
    QTest::newRow("reading ends with the playlist")
            << QStringLiteral("<x><playlist><length>30</length></playlist><length>60</length></x>") << qint64(30)
            << "Untitled"
            << "" << aAround << false;
}

void tst_MUSCDevicePlaylist::headerAnswer()
{
    QFETCH(QString, answer);
    QFETCH(qint64, length);
    QFETCH(QString, name);
    QFETCH(QString, idLine);
    QFETCH(QStringList, asked);
    QFETCH(bool, promoted);
    MUSCDevice *d = my_pRig->device;
    PlaylistObject *pModel = makePending();
    QCOMPARE(pModel->my_nID, 12);
    QSignalSpy aChanged(d, &MUSCDevice::PlayerPlaylistChanged);
    MessageCapture aLog;

    d->parsePlaylistHeader(answer);
    QCOMPARE(pModel->my_nLength, length);
    QVERIFY(pModel->rowCount() >= 0);
    QCOMPARE(pModel->my_sName, name);
    // Compares two truth values, so a line that appears without being expected fails as well. The
    // word "match" occurs in one of the two texts only, and "invalid" only in the other.
    QCOMPARE(aLog.contains(QStringLiteral("9error: playlist id doesn't match response")),
             idLine.contains(QStringLiteral("match")));
    QCOMPARE(aLog.contains(QStringLiteral("9error: invalid playlist id in response")), idLine.contains(QStringLiteral("invalid")));
    QVERIFY(aLog.contains(QStringLiteral("9playlist %1 preCache around 4").arg(length)));

    QStringList aAsked;
    Remote *pRemote = d->my_pRemote;
    // Looked at before the event loop runs again, while the request just issued is still the
    // current one. With no request under way the list stays empty.
    if (pRemote->my_pReply && pRemote->my_pCurrentUrl) {
        const QUrlQuery aQuery(*pRemote->my_pCurrentUrl);
        aAsked.append(aQuery.queryItemValue(QStringLiteral("start")) + QLatin1Char('-') + aQuery.queryItemValue(QStringLiteral("end")));
    }
    QCOMPARE(aAsked, asked);
    // No wait is needed: in the rows that promote, it happens inside parsePlaylistHeader.
    QCOMPARE(aChanged.count(), promoted ? 1 : 0);
    QCOMPARE(d->my_pPlaylist, promoted ? pModel : nullptr);
    QCOMPARE(pModel->my_aSongCache.size(), 0);
}

// Answers may arrive when no model is waiting for them and none is current. Both parsers must then
// do nothing, not even log.
void tst_MUSCDevicePlaylist::headerWithoutPendingModel()
{
    MUSCDevice *d = my_pRig->device;
    QSignalSpy aChanged(d, &MUSCDevice::PlayerPlaylistChanged);
    MessageCapture aLog;
    d->parsePlaylistHeader(header(QStringLiteral("<length>0</length>")));
    d->parsePlaylistItems(QStringLiteral("<playlist><song id=\"0\"/></playlist>"));
    QCOMPARE(aChanged.count(), 0);
    QVERIFY(!d->my_pPlaylist);
    QVERIFY(aLog.lines().isEmpty());
}

void tst_MUSCDevicePlaylist::promotionOnTheFirstAnswer()
{
    MUSCDevice *d = my_pRig->device;
    QSignalSpy aChanged(d, &MUSCDevice::PlayerPlaylistChanged);
    PlaylistObject *pFirst = makePending();
    pFirst->my_nLength = 10;
    // Watches the model from here on and reports a test failure if its signals, indexes and row
    // counts contradict each other.
    QAbstractItemModelTester aTester(pFirst, QAbstractItemModelTester::FailureReportingMode::QtTest);
    MessageCapture aLog;
    d->parsePlaylistItems(QStringLiteral("<playlist><song id=\"0\" albumid=\"k\"><title>A</title></song></playlist>"));
    QCOMPARE(d->my_pPlaylist, pFirst);
    QCOMPARE(aChanged.count(), 1);
    QCOMPARE(aChanged.at(0).at(0).value<PlaylistObject *>(), pFirst);
    QVERIFY(aLog.hasLineStartingWith(QStringLiteral("9parsePlaylistItemsXML PlaylistObject(0x")));
    // The cache is keyed by the song id from the answer, which is the row number.
    QCOMPARE(pFirst->my_aSongCache.object(0)->my_sTitle, QStringLiteral("A"));

    // Later answers go to the same model without a new announcement.
    d->parsePlaylistItems(QStringLiteral("<playlist><song id=\"1\"/></playlist>"));
    QCOMPARE(aChanged.count(), 1);

    // The device's picture and song signals reach the current model.
    QSignalSpy aRows(pFirst, &QAbstractItemModel::dataChanged);
    // Emitted by the test in place of a finished download. The key "k" is the albumid of row 0, so
    // one row reports a change.
    emit d->PlayerPlaylistImageLoaded(QStringLiteral("k"));
    QCOMPARE(aRows.count(), 1);
    emit d->PlayerSongChanged(d);
    // The 4 comes from the player status filled in init; the signal only says that it is time to
    // read it.
    QCOMPARE(pFirst->my_nActiveIndex, 4);

    // A new pending model replaces it; the old one is disconnected and goes.
    QPointer<PlaylistObject> pOld = pFirst;
    PlaylistObject *pSecond = makePending();
    pSecond->my_nLength = 10;
    // Even an empty answer promotes a waiting model, so a failed request can't leave the device
    // with the old queue.
    d->parsePlaylistItems(QString());
    QCOMPARE(d->my_pPlaylist, pSecond);
    QCOMPARE(aChanged.count(), 2);
    // Counted after the switch, so that changes the old model reported before it don't matter. The
    // next signal must not add one.
    const int nRows = aRows.count();
    emit d->PlayerPlaylistImageLoaded(QStringLiteral("k"));
    QCOMPARE(aRows.count(), nRows);
    // The QPointer turns null when the model is destroyed, and the macro keeps the event loop
    // running so that a deferred deletion can take place.
    QTRY_VERIFY(pOld.isNull());
}

void tst_MUSCDevicePlaylist::headerAndWindowsFromThePlayer()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    // The id 12 agrees with the player status, so the header is accepted without a mismatch.
    p->setPlaylist(40, 12, QStringLiteral("Evening"));
    PlaylistObject *pModel = makePending();
    QSignalSpy aChanged(d, &MUSCDevice::PlayerPlaylistChanged);
    QSignalSpy aRows(pModel, &QAbstractItemModel::dataChanged);

    readHeaderFrom(d->sendNetworkRequest(QStringLiteral("/Playlist?&length=1"), QString(), 11000));
    // The header sizes the model and the window around the playing row
    // comes back through the command line.
    QVERIFY(aChanged.wait());
    QCOMPARE(pModel->my_nLength, 40);
    QCOMPARE(pModel->my_sName, QStringLiteral("Evening"));
    const LoggedRequest aWindow = p->requestLog()->last(QStringLiteral("/Playlist"));
    QCOMPARE(aWindow.queryValue(QStringLiteral("start")), QStringLiteral("4"));
    QCOMPARE(aWindow.queryValue(QStringLiteral("end")), QStringLiteral("29"));
    QCOMPARE(QString::fromLatin1(aWindow.target), QStringLiteral("/Playlist?&start=4&end=29"));
    QCOMPARE(d->my_pPlaylist, pModel);
    QTRY_COMPARE(aRows.count(), 1);
    QCOMPARE(aRows.at(0).at(0).toModelIndex().row(), 4);
    // The end in the request is exclusive: end=29 delivers rows 4 to 28, and a single signal
    // covers them all.
    QCOMPARE(aRows.at(0).at(1).toModelIndex().row(), 28);

    QAbstractItemModelTester aTester(pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(pModel->data(pModel->index(4), Qt::DisplayRole).toString(), QStringLiteral("Song 4"));
    QCOMPARE(pModel->my_aSongCache.object(4)->my_sAlbum, QStringLiteral("Album 4"));
    // A view reaching row 30 asks for the rest; a row of the answer in view
    // is "Loading" until then.
    QCOMPARE(pModel->data(pModel->index(30), Qt::DisplayRole).toString(), QStringLiteral("Loading"));
    QTRY_COMPARE(pModel->data(pModel->index(39), Qt::DisplayRole).toString(), QStringLiteral("Song 39"));
    // The second window ends at the length of the queue, not past it.
    QCOMPARE(p->requestLog()->last(QStringLiteral("/Playlist")).queryValue(QStringLiteral("end")), QStringLiteral("40"));
}

void tst_MUSCDevicePlaylist::headerNetworkError()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    p->failPath(QStringLiteral("/Playlist"), 500);
    PlaylistObject *pModel = makePending();
    // Any value but 0 will do: it shows that the error path resets the length, not that it was 0
    // from the start.
    pModel->my_nLength = 7;
    QSignalSpy aChanged(d, &MUSCDevice::PlayerPlaylistChanged);
    MessageCapture aLog;
    readHeaderFrom(d->sendNetworkRequest(QStringLiteral("/Playlist?&length=1"), QString(), 11000));
    // A failed header still promotes the model, now with no rows, so listeners get an empty queue
    // instead of none.
    QVERIFY(aChanged.wait());
    QCOMPARE(pModel->my_nLength, 0);
    QCOMPARE(d->my_pPlaylist, pModel);
    QVERIFY(aLog.hasLineStartingWith(QStringLiteral("0processNewPlaylistSlot network error")));
    QCOMPARE(pModel->my_aSongCache.size(), 0);
}

void tst_MUSCDevicePlaylist::rowPictures()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    PlaylistObject *pModel = makePending();
    pModel->my_nLength = 10;
    d->parsePlaylistItems(QStringLiteral(
            "<playlist><song id=\"2\" service=\"LocalMusic\" songid=\"s&amp;2\" albumid=\"pic-2\">"
            "<alb>Rock &amp; Roll</alb><art>A+B</art></song></playlist>"));
    QAbstractItemModelTester aTester(pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy aRows(pModel, &QAbstractItemModel::dataChanged);
    MessageCapture aLog;

    // The first read finds no picture, returns a null pixmap and starts the download.
    QVERIFY(pModel->data(pModel->index(2), Qt::DecorationRole).value<QPixmap>().isNull());
    QVERIFY(p->requestLog()->waitForRequest(QStringLiteral("/Artwork")));
    const LoggedRequest aRequest = p->requestLog()->last(QStringLiteral("/Artwork"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("service")), QStringLiteral("LocalMusic"));
    // The values were XML-escaped in the answer and have to be escaped again for the URL. The & in
    // "s&2" would otherwise end the value, and the + in "A+B" could be read as a space.
    QCOMPARE(aRequest.queryValue(QStringLiteral("songid")), QStringLiteral("s&2"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("album")), QStringLiteral("Rock & Roll"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("artist")), QStringLiteral("A+B"));
    QCOMPARE(aRequest.queryValue(QStringLiteral("followRedirects")), QStringLiteral("1"));
    // One request per picture while it is on its way.
    pModel->data(pModel->index(2), Qt::DecorationRole);
    QVERIFY(aLog.contains(QStringLiteral("already a pending request")));

    QTRY_VERIFY(!aRows.isEmpty());
    QCOMPARE(aRows.last().at(0).toModelIndex().row(), 2);
    // The size hint is announced too, because a row may need another height once its picture is
    // there. The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(aRows.last().at(2).value<QVector<int>>(), (QVector<int> {Qt::DecorationRole, Qt::SizeHintRole}));
    QVERIFY(!pModel->data(pModel->index(2), Qt::DecorationRole).value<QPixmap>().isNull());
    QVERIFY(d->my_aPendingPlaylistImages.isEmpty());
    // Three reads of the decoration so far have led to one request: the first asked, the second
    // found it pending and the last one got the loaded picture.
    QCOMPARE(p->requestLog()->count(QStringLiteral("/Artwork")), 1);

    // A row still on its way asks for no picture.
    QCOMPARE(pModel->data(pModel->index(5), Qt::DisplayRole).toString(), QStringLiteral("Loading"));
    pModel->data(pModel->index(5), Qt::DecorationRole);
    // Called directly as well, since the guard against rows without a song has to hold in the
    // device and not only in the model.
    d->getPlaylistImage(pModel->index(5));
    QCOMPARE(p->requestLog()->count(QStringLiteral("/Artwork")), 1);
    // The cache belongs to the whole process and outlives the rig. A picture left under this key
    // would let a later run find it at once and send no request.
    QPixmapCache::remove(QStringLiteral("pic-2"));
}

// Pixmaps need a GUI application object, which this macro creates when the test is built with the
// GUI module; the guiless variant would not do.
QTEST_MAIN(tst_MUSCDevicePlaylist)
#include "tst_muscdevice_playlist.moc"

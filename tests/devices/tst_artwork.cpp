// Now-playing artwork, service icons, preset pictures and badges against a
// simulated player that serves pictures with the Content-Type a row asks for.

#include "DeviceAim.h"
#include "DeviceFarm.h"
#include "devices/ImageCache.h"
#include "devices/MUSCDevice.h"
#include "MessageCapture.h"
#include "devices/PlayerStatus.h"
#include "devices/Preset.h"
#include "devices/PresetsListModel.h"
#include "devices/Service.h"

#include <QBuffer>
#include <QImage>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

namespace {

// Paints one flat colour and saves it as real PNG or JPEG bytes, so the device's decoder has
// something it can accept. Tests tell two pictures apart by size alone, which is why each caller
// picks its own width and height.
QByteArray encoded(int nWidth, int nHeight, const char *pFormat)
{
    QImage aImage(nWidth, nHeight, QImage::Format_RGB32);
    aImage.fill(Qt::darkCyan);
    QByteArray aBytes;
    QBuffer aBuffer(&aBytes);
    aBuffer.open(QIODevice::WriteOnly);
    aImage.save(&aBuffer, pFormat);
    return aBytes;
}

// A player whose "/pic/..." answers carry exactly the body and Content-Type
// set for them, an absent header included.
class PicturePlayer : public SimulatedPlayer
{
public:
    using SimulatedPlayer::SimulatedPlayer;

    // The key is the bare path. A picture served for "/Artwork" therefore answers
    // "/Artwork?url=same" as well, and serving the same path twice keeps only the later picture.
    void serve(const QString &sPath, const QByteArray &aContentType, const QByteArray &aBody)
    {
        my_aPictures.insert(sPath, qMakePair(aContentType, aBody));
    }

protected:
    // Paths nobody called serve() for fall through to the base player, so status, services and
    // rule-driven answers go on working. For a served path only the type and the body are set
    // here; the other response fields stay as the caller handed them in.
    bool answer(const LoggedRequest &aRequest, SimHttpResponse &rResponse) override
    {
        if (!my_aPictures.contains(aRequest.path))
            return SimulatedPlayer::answer(aRequest, rResponse);
        rResponse.contentType = my_aPictures.value(aRequest.path).first;
        rResponse.body = my_aPictures.value(aRequest.path).second;
        return true;
    }

private:
    QMap<QString, QPair<QByteArray, QByteArray>> my_aPictures;
};

// The escaping is needed because artwork addresses contain "&": "/Artwork?service=TuneIn&url=s1"
// has to travel as "&amp;url=s1" or the document would not be well-formed XML. The etag is the
// same each time, so two documents differ in nothing but the image.
QString statusWithImage(const QString &sImage)
{
    return QStringLiteral("<status etag=\"1\"><image>") + sImage.toHtmlEscaped() + QStringLiteral("</image></status>");
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and around each row of a data table.
// A player, a device and a log capture therefore never carry requests, pictures or log lines from
// one row into the next.
class tst_Artwork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void imageUrlRules_data();
    void imageUrlRules();
    void oneRequestPerChangedImage();
    void decodeByContentType_data();
    void decodeByContentType();
    void networkErrorKeepsThePicture();
    void endlessArtworkRedirectEnds();
    void serviceIconsOnePerIcon();
    void serviceIconsFromTheServicesList();
    void activeServiceWithoutIconIsTransparent();
    void presetPictureOnceScaledIntoTheCache();
    void badgesAreEmpty();

private:
    DeviceFarm *my_pFarm = nullptr;
    // Added to my_pFarm by init(). cleanup() has no delete for it, so use it only between init()
    // and cleanup() of the same run.
    PicturePlayer *my_pPlayer = nullptr;
    MUSCDevice *my_pDevice = nullptr;
    // Optional so that a capture can begin in init() and end in cleanup() instead of lasting as
    // long as the test object. A line logged in one row can then not satisfy the check of another.
    std::optional<MessageCapture> my_aLog;
};

void tst_Artwork::init()
{
    // Capturing starts before anything else is built, and cleanup() ends it last, so lines logged
    // while the player and device come and go are caught too.
    my_aLog.emplace(MessageCapture::Echo::On);
    my_pFarm = new DeviceFarm(nullptr, false);
    my_pPlayer = new PicturePlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"),
                                   QString(), 11000);
    QVERIFY(my_pFarm->addDevice(my_pPlayer));
    my_pDevice = new MUSCDevice(nullptr);
    aimDevice(my_pDevice, my_pPlayer);
}

void tst_Artwork::cleanup()
{
    // Reverse order of init(): the device, which may still have requests open, goes before the
    // farm it talks to.
    delete my_pDevice;
    my_pDevice = nullptr;
    delete my_pFarm;
    my_pFarm = nullptr;
    // The pixmap cache belongs to the whole process. Without this a preset picture stored by one
    // test would still be found by a later one, and the "one request" counts would mean nothing.
    QPixmapCache::clear();
    my_aLog.reset();
}

// The status "image" value and the request it leads to: path and query
// items, no request (empty path), or refused (no request, nothing changes).
void tst_Artwork::imageUrlRules_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");

    QTest::newRow("artwork path gets followRedirects")
            << "/Artwork?service=TuneIn&url=s1"
            << "/Artwork"
            << "service=TuneIn&url=s1&followRedirects=1";
    QTest::newRow("other player path unchanged") << "/images/cover.png"
                                                 << "/images/cover.png"
                                                 << "";
    // Host and port are the simulated player's own, so the request shows up in its log. The query
    // must stay "x=1": followRedirects is expected for the "/Artwork" path, not for addresses in
    // general.
    QTest::newRow("absolute URL unchanged")
            << "http://127.0.0.2:11000/abs/cover.png?x=1"
            << "/abs/cover.png"
            << "x=1";
    QTest::newRow("built-in resource, no request") << ":/images-hdmiwidget/other.jpg"
                                                   << ""
                                                   << "";
    // "refused" is a marker that imageUrlRules() compares against, not a path. It cannot be
    // mistaken for one, because the real paths in this table start with a slash.
    QTest::newRow("local file refused") << "file:///etc/hostname"
                                        << "refused"
                                        << "";
    QTest::newRow("no host refused") << "cover.png"
                                     << "refused"
                                     << "";
}

// Tells three outcomes apart: refused (old 2x2 picture kept, no signals), built-in resource
// (signals, picture replaced by a null one, no request) and download (signals, one request, a
// picture that is not null).
void tst_Artwork::imageUrlRules()
{
    QFETCH(QString, image);
    QFETCH(QString, path);
    QFETCH(QString, query);

    // A picture from before, which a refused value must leave alone.
    my_pDevice->my_aNowPlayingImage = QPixmap(2, 2);
    QSignalSpy aArtwork(my_pDevice, &MUSCDevice::PlayerArtworkChanged);
    QSignalSpy aImage(my_pDevice, &MUSCDevice::PlayerImageChanged);
    my_pDevice->parseStatusXML(statusWithImage(image));
    // The value is remembered as it was sent, with the escaping undone, even when it is refused.
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_sImage, image);
    if (path == QLatin1String("refused")) {
        // There is no waiting here: a refusal must be decided and logged inside parseStatusXML(),
        // before it returns. That is also what gives the zero counts below their meaning.
        QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("9loading image network error ") + image));
        QCOMPARE(aArtwork.count(), 0);
        QCOMPARE(aImage.count(), 0);
        QCOMPARE(my_pDevice->my_aNowPlayingImage.size(), QSize(2, 2));
        QVERIFY(my_pPlayer->requestLog()->all().isEmpty());
        return;
    }
    QTRY_COMPARE(aArtwork.count(), 1);
    QCOMPARE(aImage.count(), 1);

    const QList<LoggedRequest> aAll = my_pPlayer->requestLog()->all();
    if (path.isEmpty()) {
        // The counterpart of the refused case: the 2x2 picture from before must be gone, although
        // nothing was requested.
        QVERIFY(aAll.isEmpty());
        // Resource paths of these prefixes are absent on purpose.
        QVERIFY(my_pDevice->my_aNowPlayingImage.isNull());
        return;
    }
    QCOMPARE(aAll.size(), 1);
    QCOMPARE(aAll.first().path, path);
    // Compared fully decoded, so the test fixes the query items and their order but not how they
    // are percent-encoded.
    QCOMPARE(aAll.first().query.toString(QUrl::FullyDecoded), query);
    QCOMPARE(aAll.first().port, quint16(11000));
    QVERIFY(!my_pDevice->my_aNowPlayingImage.isNull());
}

// Five status documents lead to three artwork signals. The repeated id=1 adds nothing, id=2 adds
// one, and of id=3 and id=4, sent back to back, only one may count.
void tst_Artwork::oneRequestPerChangedImage()
{
    QSignalSpy aArtwork(my_pDevice, &MUSCDevice::PlayerArtworkChanged);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/Artwork?id=1")));
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/Artwork?id=1")));
    QTRY_COMPARE(aArtwork.count(), 1);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/Artwork?id=2")));
    QTRY_COMPARE(aArtwork.count(), 2);
    // Counting goes by path, so the two requests are id=1 and id=2 together; a third would mean
    // the repeated document was fetched again.
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Artwork")), 2);

    // A newer picture replaces one still on its way: only the newest answer counts.
    my_pPlayer->delayPath(QStringLiteral("/Artwork"), 300);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/Artwork?id=3")));
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/Artwork?id=4")));
    QTRY_COMPARE(aArtwork.count(), 3);
    // Once the newest picture has been told, the device must no longer hold on to a reply;
    // otherwise the replaced request would still be tracked.
    QVERIFY(my_pDevice->my_pArtworkReply.isNull());
}

void tst_Artwork::decodeByContentType_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<QString>("logLine");

    // Width and height differ on purpose, so the QSize(4, 3) check also notices swapped sides.
    const QByteArray aPng = encoded(4, 3, "PNG");
    const QByteArray aJpeg = encoded(4, 3, "JPEG");
    // Used as a prefix. The row with parameters adds the type after it, while the row without a
    // Content-Type has nothing to add and matches the bare text.
    const QString sUnknown = QStringLiteral("8could not load now playing image, unknown image format, attempt anyways ");
    const QString sFailed = QStringLiteral("9loading now playing image failed ");

    QTest::newRow("png") << QByteArray("image/png") << aPng << true << "9loading png ";
    QTest::newRow("jpeg") << QByteArray("image/jpeg") << aJpeg << true << "9loading jpeg ";
    QTest::newRow("jpg") << QByteArray("image/jpg") << aJpeg << true << "9loading jpeg ";
    // The type is expected to be matched as a whole: a parameter after "image/jpeg" moves the
    // answer to the guessing branch, which still decodes it from its content.
    QTest::newRow("jpeg with parameters is guessed")
            << QByteArray("image/jpeg; q=1") << aJpeg << true << sUnknown + QStringLiteral("image/jpeg; q=1");
    QTest::newRow("missing type is guessed") << QByteArray() << aPng << true << sUnknown;
    // The body is a valid PNG, so the failure can only come from the declared type and not from
    // the data.
    QTest::newRow("xml is never decoded") << QByteArray("text/xml") << aPng << false << sFailed;
    QTest::newRow("xml with charset is never decoded")
            << QByteArray("text/xml; charset=utf-8") << aPng << false << sFailed;
    QTest::newRow("undecodable png") << QByteArray("image/png") << QByteArray("not a picture") << false << sFailed;
    // Twenty bytes end inside the PNG header: 8 of signature, 4 of chunk length, 4 of chunk type
    // and 4 of width. The height is already missing, so no format guess can succeed.
    QTest::newRow("truncated body") << QByteArray("application/octet-stream") << aPng.left(20) << false << sFailed;
    // Must end with a log line of its own rather than the general failure line, which shows that
    // the size was the reason.
    QTest::newRow("huge claimed size")
            << QByteArray("image/png")
            << QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgABhqAAAYagCAYAAACoUgvIAAAADElEQVR4nGNgoAwAAABAAAG3NHzvAAAAAElFTkSuQmCC") << false
            << "9picture too large";
    QTest::newRow("empty body") << QByteArray("image/png") << QByteArray() << false << sFailed;
}

void tst_Artwork::decodeByContentType()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, decoded);
    QFETCH(QString, logLine);

    // A picture from before, so a failure visibly falls back to the default.
    my_pDevice->my_aNowPlayingImage = QPixmap(2, 2);
    my_pPlayer->serve(QStringLiteral("/pic/now"), contentType, body);
    QSignalSpy aArtwork(my_pDevice, &MUSCDevice::PlayerArtworkChanged);
    QSignalSpy aImage(my_pDevice, &MUSCDevice::PlayerImageChanged);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/pic/now")));
    // The signal is required in the failing rows too. An answer that arrives but cannot be decoded
    // still announces a change, unlike a network error, which announces none.
    QVERIFY(aArtwork.wait(5000));
    QCOMPARE(aImage.count(), 1);
    // A failed decode has to leave a null picture. The 2x2 one set above would show up here if the
    // old picture had been kept.
    QCOMPARE(!my_pDevice->my_aNowPlayingImage.isNull(), decoded);
    if (decoded)
        QCOMPARE(my_pDevice->my_aNowPlayingImage.size(), QSize(4, 3));
    QVERIFY2(my_aLog->hasLineStartingWith(logLine), qPrintable(logLine));
}

void tst_Artwork::networkErrorKeepsThePicture()
{
    my_pDevice->my_aNowPlayingImage = QPixmap(2, 2);
    QSignalSpy aArtwork(my_pDevice, &MUSCDevice::PlayerArtworkChanged);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/missing.gif")));
    // The log line is the only visible end of this request, so it is waited for first. Checking
    // the zero signal count any earlier would pass before the answer had arrived.
    QTRY_VERIFY(my_aLog->hasLineStartingWith(QStringLiteral("9loading image network error /missing.gif")));
    QCOMPARE(aArtwork.count(), 0);
    QCOMPARE(my_pDevice->my_aNowPlayingImage.size(), QSize(2, 2));
}

// The path redirects to itself, so only a limit in the requesting side can end the chain. The 17
// logged requests are the first one plus 16 followed redirects.
void tst_Artwork::endlessArtworkRedirectEnds()
{
    ResponseRule aRule = ResponseRule::forPath(QStringLiteral("/loop.gif"));
    aRule.status = 302;
    aRule.body = QByteArray();
    aRule.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop.gif")));
    my_pPlayer->addRule(aRule);
    my_pDevice->my_aNowPlayingImage = QPixmap(2, 2);
    my_pDevice->parseStatusXML(statusWithImage(QStringLiteral("/loop.gif")));
    QTRY_VERIFY(my_aLog->hasLineStartingWith(QStringLiteral("9loading image network error /loop.gif")));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/loop.gif")), 17);
    QCOMPARE(my_pDevice->my_aNowPlayingImage.size(), QSize(2, 2));
}

// Six calls are traced through one signal. The "images-vorn-ui" icon gives one at once, the two
// downloads bring it to three, and the second user of a.png, the "images-hdmiwidget" icon and the
// empty icon add none.
void tst_Artwork::serviceIconsOnePerIcon()
{
    QSignalSpy aIcons(my_pDevice, &MUSCDevice::PlayerServiceImagesChanged);
    my_pPlayer->serve(QStringLiteral("/icons/a.png"), "image/png", encoded(8, 8, "PNG"));
    my_pPlayer->serve(QStringLiteral("/abs/b.png"), "image/png", encoded(8, 8, "PNG"));
    auto service = [this](const char *pName, const char *pIcon) {
        Service *pService = new Service(my_pDevice);
        pService->my_sName = QString::fromUtf8(pName);
        pService->my_sIcon = QString::fromUtf8(pIcon);
        return pService;
    };
    my_pDevice->getServiceImage(service("Rock & Roll", "/icons/a.png"));
    my_pDevice->getServiceImage(service("Other", "/icons/a.png")); // still pending: no second request
    my_pDevice->getServiceImage(service("Abs", "http://127.0.0.2:11000/abs/b.png"));
    my_pDevice->getServiceImage(service("Usb", ":/images-vorn-ui/USB.png"));
    my_pDevice->getServiceImage(service("Hdmi", ":/images-hdmiwidget/hdmi.png"));
    my_pDevice->getServiceImage(service("None", ""));

    // The built-in one is stored at once, as the empty picture it is.
    QCOMPARE(aIcons.count(), 1);
    QVERIFY(my_pDevice->my_aServiceIcons.contains(QStringLiteral(":/images-vorn-ui/USB.png")));
    QVERIFY(my_pDevice->my_aServiceIcons.value(QStringLiteral(":/images-vorn-ui/USB.png")).isNull());

    // One stored at once plus two downloads. The icon table must hold the same three entries,
    // keyed by the icon string, so services sharing an icon share an entry.
    QTRY_COMPARE(aIcons.count(), 3);
    QCOMPARE(my_pDevice->my_aServiceIcons.size(), 3);
    my_pDevice->getServiceImage(service("Again", "/icons/a.png")); // stored: nothing
    my_pDevice->getServiceImage(service("UsbAgain", ":/images-vorn-ui/USB.png"));
    QCOMPARE(aIcons.count(), 3);

    const QList<LoggedRequest> aAll = my_pPlayer->requestLog()->all();
    // Eight calls by now, yet two requests: a.png and b.png once each.
    QCOMPARE(aAll.size(), 2);
    const LoggedRequest aIcon = my_pPlayer->requestLog()->last(QStringLiteral("/icons/a.png"));
    // The ampersand in the name checks the encoding: left as it is, it would split the query and
    // the value would read "Rock ". It is also the first asker's name, not "Other", that goes on
    // the wire.
    QCOMPARE(aIcon.queryValue(QStringLiteral("service")), QStringLiteral("Rock & Roll"));
    QCOMPARE(aIcon.queryValue(QStringLiteral("style")), QStringLiteral("Sorvane"));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/abs/b.png")), 1);
}

void tst_Artwork::serviceIconsFromTheServicesList()
{
    // A and B share an icon and must cost one request. C asks for schema version 99 and must not
    // be fetched, D and E name built-in resources, and F shows that an audio input's icon is
    // fetched like the others.
    my_pPlayer->setServicesDocument(QByteArrayLiteral(
            "<services sid=\"1\">"
            "<service id=\"A\" name=\"A\" type=\"x\" displayname=\"A\" icon=\"/icons/shared.png\"/>"
            "<service id=\"B\" name=\"B\" type=\"x\" displayname=\"B\" icon=\"/icons/shared.png\"/>"
            "<service id=\"C\" name=\"C\" type=\"x\" displayname=\"C\" icon=\"/icons/new.png\""
            " minimumSchemaVersion=\"99\"/>"
            "<service id=\"D\" name=\"D\" type=\"x\" displayname=\"D\" icon=\":/images-vorn-ui/D.png\"/>"
            "<service id=\"E\" name=\"E\" type=\"x\" displayname=\"E\" icon=\":/images-hdmiwidget/E.png\"/>"
            "<service id=\"F\" name=\"F\" type=\"AudioInputs\" displayname=\"F\" icon=\"/icons/inputs.png\"/>"
            "</services>"));
    QSignalSpy aReady(my_pDevice, &MUSCDevice::MUSCDeviceReady);
    my_pDevice->startQueryingDevice();
    QVERIFY(aReady.wait(5000));
    QTRY_COMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/icons/inputs.png")), 1);
    // Counts are read only after the pending table is empty. A zero for new.png would otherwise
    // prove no more than that the request had not gone out yet.
    QTRY_VERIFY(my_pDevice->my_aPendingServiceIcons.isEmpty());
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/icons/shared.png")), 1);
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/icons/new.png")), 0);
    QVERIFY(my_pDevice->my_aServiceIcons.contains(QStringLiteral(":/images-vorn-ui/D.png")));
    for (const LoggedRequest &aRequest : my_pPlayer->requestLog()->all())
        QVERIFY2(!aRequest.path.contains(QLatin1String("images-")), qPrintable(aRequest.summary()));
    my_pDevice->stopQueryingDevice();
}

// No service has been set on the device here. The signal must still carry a picture of full size,
// with alpha 0 at its centre, rather than a null one.
void tst_Artwork::activeServiceWithoutIconIsTransparent()
{
    QSignalSpy aIcon(my_pDevice, &MUSCDevice::PlayerServiceImageChanged);
    my_pDevice->updateServiceImage();
    QCOMPARE(aIcon.count(), 1);
    const QPixmap aPicture = aIcon.first().first().value<QPixmap>();
    QCOMPARE(aPicture.size(), QSize(40, 40));
    QCOMPARE(aPicture.toImage().pixelColor(20, 20).alpha(), 0);
}

void tst_Artwork::presetPictureOnceScaledIntoTheCache()
{
    // The 300x200 source must come out 140 wide with its proportions kept: 200 * 140 / 300 = 93.3,
    // hence the QSize(140, 93) below.
    my_pPlayer->serve(QStringLiteral("/Artwork"), "image/png", encoded(300, 200, "PNG"));
    PresetsListModel *pModel = new PresetsListModel(my_pDevice);
    QString sDocument = QStringLiteral(
            "<presets><preset id=\"1\" name=\"One\" image=\"/Artwork?url=same\"/>"
            "<preset id=\"2\" name=\"Two\" image=\"/Artwork?url=same\"/></presets>");
    pModel->parsePresetXML(sDocument);
    my_pDevice->my_pPresets = pModel;
    connect(my_pDevice, &MUSCDevice::PlayerPresetImageLoaded, pModel, &PresetsListModel::imageLoadedSlot);

    QSignalSpy aLoaded(my_pDevice, &MUSCDevice::PlayerPresetImageLoaded);
    QSignalSpy aReset(pModel, &QAbstractItemModel::modelReset);
    my_pDevice->getPresetImage(pModel->index(0));
    // Same address as the first preset while that one is still loading, so it may only log the
    // pending request. One answer then serves both rows, with one signal and one model reset.
    my_pDevice->getPresetImage(pModel->index(1));
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("already a pending request")));
    QVERIFY(aLoaded.wait(5000));
    QCOMPARE(aLoaded.first().first().toString(), QStringLiteral("/Artwork?url=same"));
    QCOMPARE(aReset.count(), 1);
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Artwork")), 1);
    QPixmap aCached;
    // The cache key is the image text exactly as the presets document gives it, not the full URL
    // that was requested.
    QVERIFY(QPixmapCache::find(QStringLiteral("/Artwork?url=same"), &aCached));
    QCOMPARE(aCached.size(), QSize(140, 93));
    QVERIFY(my_pDevice->my_aPendingPresetImages.isEmpty());
    QCOMPARE(pModel->data(pModel->index(0), Qt::DecorationRole).value<QPixmap>().size(), QSize(140, 93));
}

void tst_Artwork::badgesAreEmpty()
{
    my_pDevice->my_pPlayerStatus->my_sQuality = QStringLiteral("mqa");
    my_pDevice->my_sBluetoothID = QStringLiteral("bt0");
    my_pDevice->my_sBluetoothCodec = QStringLiteral("APTXHD");
    QSignalSpy aQuality(my_pDevice, &MUSCDevice::PlayerQualityImageChanged);
    QSignalSpy aCodec(my_pDevice, &MUSCDevice::PlayerBluetoothCodecChanged);
    // One call must send both signals, quality and codec, and send them even though the pictures
    // are null.
    my_pDevice->updateQualityImage();
    QCOMPARE(aQuality.count(), 1);
    QCOMPARE(aCodec.count(), 1);
    QVERIFY(aQuality.first().first().value<QPixmap>().isNull());
    QVERIFY(aCodec.first().first().value<QPixmap>().isNull());
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("5ImageCache::getImage can't find image 14")));
    QVERIFY(my_aLog->hasLineStartingWith(QStringLiteral("5ImageCache::getImage can't find image 49")));
    QVERIFY(ImageCache::getIcon(0).isNull());
}

// QPixmap needs a GUI application object, which QTEST_MAIN creates when Qt Gui or Widgets is
// linked. The moc file is included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_Artwork)
#include "tst_artwork.moc"

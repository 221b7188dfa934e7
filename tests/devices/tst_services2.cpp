// The player's services list: the two readers fed with documents (no
// network), then the two fetches against a simulated player.

#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Service.h"
#include "devices/Services2.h"
#include "PlayerRig.h"
#include "SimulatedPlayer.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Turns a short key from the "checks" column into the matching member of a record, so that a data
// row can state its expectation as plain text.
QString field(const Service *s, const QString &sField)
{
    if (sField == QLatin1String("display"))
        return s->my_sDisplayName;
    if (sField == QLatin1String("type"))
        return s->my_sType;
    if (sField == QLatin1String("inputType"))
        return s->my_sInputType;
    if (sField == QLatin1String("serviceType"))
        return s->my_sServiceType;
    if (sField == QLatin1String("icon"))
        return s->my_sIcon;
    if (sField == QLatin1String("url"))
        return s->my_sUrl;
    // "url" and "URL" are two separate members. The comparison is case-sensitive, so changing the
    // case of a key in a check silently tests the other one.
    if (sField == QLatin1String("URL"))
        return s->my_sURL;
    if (sField == QLatin1String("dynamic"))
        return s->my_sDynamicID;
    if (sField == QLatin1String("id"))
        return s->my_sID;
    // Folds three members into one text: "Search.../expr" is prompt "Search..." with parameter
    // "expr", "P/" is a prompt without a parameter, and "unset" means that no search was recorded.
    if (sField == QLatin1String("search"))
        return s->my_bSearchSet ? s->my_sSearchPrompt + QLatin1Char('/') + s->my_sSearchParameter
                                : QStringLiteral("unset");
    // An unknown key comes back as "?key", so a misspelt check fails its comparison and shows the
    // wrong key in the output.
    return QStringLiteral("?") + sField;
}

QString svc(const QString &sAttributes, const QString &sChildren = QString())
{
    // Without children the element is self-closing. With children they go between the tags, where
    // the reader meets them while the service is still open.
    if (sChildren.isEmpty())
        return QStringLiteral("<service %1/>").arg(sAttributes);
    // The two-argument form fills both markers in one pass, so a percent sign inside the
    // attributes is not taken for a marker, as it could be with chained calls.
    return QStringLiteral("<service %1>%2</service>").arg(sAttributes, sChildren);
}

QString services(const QString &sBody)
{
    // The fixed sid of 4 is what deviceSideEffects() expects to find in the list afterwards.
    return QStringLiteral("<services sid=\"4\">%1</services>").arg(sBody);
}

QString capture(const QString &sItems)
{
    // The items carry percent-encoded URLs such as "Capture%3A...". One arg() call does not rescan
    // the text it inserts, but a second chained call would take "%3" for a marker and damage the
    // URL.
    return QStringLiteral("<radiotime service=\"Capture\">%1</radiotime>").arg(sItems);
}

} // namespace

// Qt Test calls the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own list, so none depends on records left by
// another.
class tst_Services2 : public QObject
{
    Q_OBJECT

private slots:
    void readers_data();
    void readers();
    void deviceSideEffects();
    void lookups();

    void fetchesBothAndReportsOnce();
    void failedRequestRetriedAfterPause_data();
    void failedRequestRetriedAfterPause();
    void noRequestsOrRetries_data();
    void noRequestsOrRetries();
    void heldAndOversizedAnswers();
    void answerOrderWithDeletesBetweenPasses_data();
    void answerOrderWithDeletesBetweenPasses();
};

// ------------------------------------------------------------ readers

void tst_Services2::readers_data()
{
    // Every row must stream its values in the order of these four columns. An empty captureXml or
    // servicesXml feeds that reader an empty document.
    QTest::addColumn<QString>("servicesXml");
    QTest::addColumn<QString>("captureXml");
    // The names in the list, written in ascending order because they are compared with the keys of
    // the map as a whole: a missing, extra or misplaced name fails the row.
    QTest::addColumn<QStringList>("names");
    // "name.field=value" of records in the list.
    QTest::addColumn<QStringList>("checks");

    QTest::newRow("duplicate name: first wins")
            << services(svc(QStringLiteral("name=\"A\" type=\"t\" displayname=\"First\""))
                        + svc(QStringLiteral("name=\"A\" type=\"t\" displayname=\"Second\"")))
            << QString() << QStringList {QStringLiteral("A")} << QStringList {QStringLiteral("A.display=First")};
    // The order goes by character code, not by alphabet: capitals sort before small letters, so
    // "alpha" comes after "Zed".
    QTest::newRow("ascending name order")
            << services(svc(QStringLiteral("name=\"Zed\" type=\"t\"")) + svc(QStringLiteral("name=\"alpha\" type=\"t\""))
                        + svc(QStringLiteral("name=\"Mid\" type=\"t\"")))
            << QString() << QStringList {QStringLiteral("Mid"), QStringLiteral("Zed"), QStringLiteral("alpha")}
            << QStringList();
    // The limit is inclusive: 13 is read, 14 and 99 are skipped. "Inner" has no version of its own
    // and goes with its menu, while "x14" is not a number and therefore does not exclude "Odd".
    QTest::newRow("schema above 13 skipped with its children")
            << services(QStringLiteral("<menu minimumSchemaVersion=\"14\">") + svc(QStringLiteral("name=\"Inner\" type=\"t\""))
                        + QStringLiteral("</menu>") + svc(QStringLiteral("name=\"New\" type=\"t\" minimumSchemaVersion=\"99\""))
                        + svc(QStringLiteral("name=\"Now\" type=\"t\" minimumSchemaVersion=\"13\""))
                        + svc(QStringLiteral("name=\"Odd\" type=\"t\" minimumSchemaVersion=\"x14\"")))
            << QString() << QStringList {QStringLiteral("Now"), QStringLiteral("Odd")} << QStringList();
    QTest::newRow("Capture, AudioInputs and Alarms never listed")
            << services(svc(QStringLiteral("name=\"Capture\" type=\"Capture\""))
                        + svc(QStringLiteral("name=\"Inputs\" type=\"AudioInputs\" icon=\"/in.png\""))
                        + svc(QStringLiteral("name=\"Alarms\" type=\"Alarms\"")) + svc(QStringLiteral("name=\"B\" type=\"t\"")))
            << QString() << QStringList {QStringLiteral("B")} << QStringList();
    // "X" has no type and makes no record. Neither its own search nor the stray one after it may
    // land on "A", the last record made, so the search of "A" must stay unset.
    QTest::newRow("no type: no record, its attributes and search ignored")
            << services(svc(QStringLiteral("name=\"A\" type=\"t\"")) + svc(QStringLiteral("name=\"X\" displayname=\"Lost\""), QStringLiteral("<search prompt=\"p\"/>"))
                        + QStringLiteral("<search prompt=\"stray\"/>"))
            << QString() << QStringList {QStringLiteral("A")} << QStringList {QStringLiteral("A.search=unset")};
    // Attributes take effect in the order they are written. Here the icon comes first and ends up
    // as "/hra.png?style=Sorvane", while the url itself is left as it was.
    QTest::newRow("HRA icon before url gets the style")
            << services(svc(QStringLiteral("name=\"HRA\" type=\"t\" icon=\"/hra.png\" url=\"/Browse?service=HRA\"")))
            << QString() << QStringList {QStringLiteral("HRA")}
            << QStringList {QStringLiteral("HRA.icon=/hra.png?style=Sorvane"), QStringLiteral("HRA.url=/Browse?service=HRA")};
    QTest::newRow("HRA icon after url does not")
            << services(svc(QStringLiteral("name=\"HRA\" type=\"t\" url=\"/u\" icon=\"/hra.png\"")))
            << QString() << QStringList {QStringLiteral("HRA")} << QStringList {QStringLiteral("HRA.icon=/hra.png")};
    // The defaults are filled in only where the document gives nothing. The next row supplies both
    // an icon and a search, and both survive.
    QTest::newRow("local library: default icon and search")
            << services(svc(QStringLiteral("name=\"LocalMusic\" type=\"t\"")))
            << QString() << QStringList {QStringLiteral("LocalMusic")}
            << QStringList {QStringLiteral("LocalMusic.icon=:/images-vorn-ui/LocalLibrary.png"),
                            QStringLiteral("LocalMusic.search=Search.../expr")};
    QTest::newRow("local library keeps its own icon and search")
            << services(svc(QStringLiteral("name=\"LocalMusic\" type=\"t\" icon=\"/lib.png\""),
                            QStringLiteral("<search prompt=\"Find\" parameterName=\"q\"/>")))
            << QString() << QStringList {QStringLiteral("LocalMusic")}
            << QStringList {QStringLiteral("LocalMusic.icon=/lib.png"), QStringLiteral("LocalMusic.search=Find/q")};
    // "Stick" is recognised by its display name "USB", "cdrom" by its name. Both lose the icon
    // from the document to a built-in one, and LocalMedia ends with an empty icon.
    QTest::newRow("USB and cdrom icons, LocalMedia none")
            << services(svc(QStringLiteral("name=\"Stick\" type=\"t\" displayname=\"USB\" icon=\"/u.png\""))
                        + svc(QStringLiteral("name=\"cdrom\" type=\"t\" icon=\"/cd.png\""))
                        + svc(QStringLiteral("name=\"LocalMedia\" type=\"t\" icon=\"/m.png\"")))
            << QString() << QStringList {QStringLiteral("LocalMedia"), QStringLiteral("Stick"), QStringLiteral("cdrom")}
            << QStringList {QStringLiteral("Stick.icon=:/images-vorn-ui/USB.png"), QStringLiteral("Stick.search=Search.../expr"),
                            QStringLiteral("cdrom.icon=:/images-vorn-ui/cdserviceicon.png"), QStringLiteral("LocalMedia.icon="),
                            QStringLiteral("LocalMedia.search=unset")};
    // The skip ends with the enclosing menu, not with the play-queue group. So "In" inside the
    // group and "Lost" after it are both passed over, and "After" is the first search that counts.
    QTest::newRow("play-queue menu skipped to the end of its menu")
            << services(svc(QStringLiteral("name=\"S\" type=\"t\""),
                            QStringLiteral("<menu><menuGroup context=\"Playqueue\"><menuGroup><search prompt=\"In\"/>"
                                           "</menuGroup></menuGroup><search prompt=\"Lost\"/></menu>"
                                           "<search prompt=\"After\" parameterName=\"a\"/>")))
            << QString() << QStringList {QStringLiteral("S")} << QStringList {QStringLiteral("S.search=After/a")};
    // With no menu around the group, the skip finds no menu end to stop at. It passes the end of
    // "S" and all of "T", so neither is filed and the expected list is empty.
    QTest::newRow("play-queue group right inside a service runs past its end")
            << services(svc(QStringLiteral("name=\"S\" type=\"t\""),
                            QStringLiteral("<menuGroup context=\"Playqueue\"><x/></menuGroup>"))
                        + svc(QStringLiteral("name=\"T\" type=\"t\"")))
            << QString() << QStringList() << QStringList();
    // Only the Playqueue context triggers the skip. The search has no parameterName, hence the
    // expected "P/" with nothing after the slash.
    QTest::newRow("other menu groups are read")
            << services(svc(QStringLiteral("name=\"S\" type=\"t\""),
                            QStringLiteral("<menuGroup context=\"Browse\"><search prompt=\"P\"/></menuGroup>")))
            << QString() << QStringList {QStringLiteral("S")} << QStringList {QStringLiteral("S.search=P/")};
    // "A" was closed before the text breaks off, so it is already filed when the reader stops at
    // the error.
    QTest::newRow("malformed tail keeps what was read")
            << QStringLiteral("<services>") + svc(QStringLiteral("name=\"A\" type=\"t\"")) + QStringLiteral("<service name=")
            << QString() << QStringList {QStringLiteral("A")} << QStringList();
    // A record enters the list at the end tag of its service. This one has no end tag, so the list
    // stays empty although name and type were read.
    QTest::newRow("unclosed service never filed")
            << QStringLiteral("<services><service name=\"A\" type=\"t\">") << QString() << QStringList() << QStringList();
    // Neither text is XML. Both readers must return with the list still empty.
    QTest::newRow("not xml") << QStringLiteral("{\"services\": []}") << QStringLiteral("\x01\x02")
                             << QStringList() << QStringList();

    // The dynamic id is everything after the first "dynamic%3A", so "12dynamic%3A3" keeps its
    // second mark. For input1 the mark stands at the very start of the URL, and the id stays
    // empty.
    QTest::newRow("capture items, dynamic id after its first mark")
            << QString()
            << capture(QStringLiteral("<item id=\"input0\" text=\"Bluetooth\" image=\"/bt.png\" type=\"audio\" "
                                      "inputType=\"bluetooth\" serviceType=\"CaptureService\" "
                                      "URL=\"Capture%3Adynamic%3A12dynamic%3A3\"/>"
                                      "<item id=\"input1\" URL=\"dynamic%3A55\"/>"))
            << QStringList {QStringLiteral("input0"), QStringLiteral("input1")}
            << QStringList {QStringLiteral("input0.display=Bluetooth"), QStringLiteral("input0.icon=/bt.png"),
                            QStringLiteral("input0.type=audio"), QStringLiteral("input0.inputType=bluetooth"),
                            QStringLiteral("input0.serviceType=CaptureService"), QStringLiteral("input0.id=input0"),
                            QStringLiteral("input0.URL=Capture%3Adynamic%3A12dynamic%3A3"),
                            QStringLiteral("input0.dynamic=12dynamic%3A3"), QStringLiteral("input1.dynamic=")};
    // Cloud items are matched by their id without spaces: "Spotify Connect" finds the listed
    // "SpotifyConnect", which takes the URL but keeps its display name. "Air Play" has no match,
    // so it is filed as "AirPlay" with its id unchanged.
    QTest::newRow("cloud item lends its URL to the listed service")
            << services(svc(QStringLiteral("name=\"SpotifyConnect\" type=\"t\" displayname=\"Spotify\"")))
            << capture(QStringLiteral("<item id=\"Spotify Connect\" text=\"Other\" serviceType=\"CloudService\" "
                                      "URL=\"Spotify%3Aplay\"/>"
                                      "<item id=\"Air Play\" serviceType=\"CloudService\" URL=\"AirPlay%3Aplay\"/>"))
            << QStringList {QStringLiteral("AirPlay"), QStringLiteral("SpotifyConnect")}
            << QStringList {QStringLiteral("SpotifyConnect.URL=Spotify%3Aplay"), QStringLiteral("SpotifyConnect.display=Spotify"),
                            QStringLiteral("AirPlay.id=Air Play"), QStringLiteral("AirPlay.URL=AirPlay%3Aplay")};
    // Only cloud items lend a URL. This input0 has no serviceType, so the listed service stays as
    // it was, with an empty URL, and of the two "in2" items the first stays.
    QTest::newRow("capture item cannot replace a service or an earlier item")
            << services(svc(QStringLiteral("name=\"input0\" type=\"t\" displayname=\"Listed\"")))
            << capture(QStringLiteral("<item id=\"input0\" text=\"Input\" URL=\"u0\"/><item id=\"in2\" text=\"One\"/>"
                                      "<item id=\"in2\" text=\"Two\"/>"))
            << QStringList {QStringLiteral("in2"), QStringLiteral("input0")}
            << QStringList {QStringLiteral("input0.display=Listed"), QStringLiteral("input0.URL="),
                            QStringLiteral("in2.display=One")};
}

void tst_Services2::readers()
{
    QFETCH(QString, servicesXml);
    QFETCH(QString, captureXml);
    QFETCH(QStringList, names);
    QFETCH(QStringList, checks);

    // Without a player as parent the list sends nothing.
    Services2 aList(nullptr);
    // Services must be read before the capture answer, because capture items are compared with the
    // records already listed: that is how a cloud item finds the service to complete.
    aList.parseServicesXML(servicesXml);
    aList.parseCaptureQueryXML(captureXml);
    QCOMPARE(aList.my_pServiceMap->keys(), names);
    for (auto it = aList.my_pServiceMap->cbegin(); it != aList.my_pServiceMap->cend(); ++it) {
        // The map key must equal the name inside the record, and the list must be the parent of
        // each record, so that the records are deleted together with the list.
        QCOMPARE(it.key(), it.value()->my_sName);
        QCOMPARE(it.value()->parent(), &aList);
    }
    for (const QString &sCheck : checks) {
        // Splits at the first dot and the first equals sign. For "A.display=First" these are at 1
        // and 9, giving "A", the seven characters "display" and "First". Later ones belong to the
        // value, as in "/Browse?service=HRA", but a service name must not contain a dot.
        const int nDot = sCheck.indexOf(QLatin1Char('.'));
        const int nEq = sCheck.indexOf(QLatin1Char('='));
        const Service *pService = aList.getServiceFromName(sCheck.left(nDot));
        QVERIFY2(pService, qPrintable(sCheck));
        QCOMPARE(field(pService, sCheck.mid(nDot + 1, nEq - nDot - 1)), sCheck.mid(nEq + 1));
    }
    // Dropped records are deleted at once: only the listed ones and the
    // capture record remain as children.
    QCOMPARE(aList.findChildren<Service *>().size(), names.size() + 1);
    // Calling the readers directly fills the list but does not mark it as parsed.
    QVERIFY(!aList.isParsed());
}

void tst_Services2::deviceSideEffects()
{
    MUSCDevice aDevice(nullptr);
    // An offline player gets no requests, so the readers run alone.
    aDevice.my_bOffline = true;
    // The list takes the device as its parent. The device therefore deletes it, and the readers
    // can reach the device to leave flags and icons there. The offline flag has to be set first,
    // since the constructor is what sends the requests.
    auto *pList = new Services2(&aDevice);
    pList->parseServicesXML(services(
            svc(QStringLiteral("name=\"Alarms\" type=\"Alarms\"")) + svc(QStringLiteral("name=\"Inputs\" type=\"AudioInputs\" "
                                                                                        "icon=\":/images-vorn-ui/USB.png\""))));
    // The Alarms entry is never listed. Its only trace in this test is this flag on the device.
    QVERIFY(aDevice.my_bHasAlarms);
    QCOMPARE(pList->my_nSid, 4);
    QVERIFY(pList->my_pServiceMap->isEmpty());
    // The inputs record is dropped, its icon is still fetched for the cache.
    QVERIFY(aDevice.my_aServiceIcons.contains(QStringLiteral(":/images-vorn-ui/USB.png")));

    // A sid that is not a number leaves the earlier value of 4 in place instead of resetting it.
    pList->parseServicesXML(QStringLiteral("<services sid=\"x\"/>"));
    QCOMPARE(pList->my_nSid, 4);
}

void tst_Services2::lookups()
{
    MUSCDevice aDevice(nullptr);
    aDevice.my_bOffline = true;
    auto *pList = new Services2(&aDevice);
    pList->parseServicesXML(services(svc(QStringLiteral("name=\"TuneIn\" type=\"t\""))));
    // The two items cover both kinds of lookup: input1 is found by its whole URL, and Cast by the
    // "77" that follows the dynamic mark.
    pList->parseCaptureQueryXML(capture(QStringLiteral(
            "<item id=\"input1\" URL=\"Capture%3Ahw%3A1%3Fid%3Dinput1\"/>"
            "<item id=\"Cast\" serviceType=\"CloudService\" URL=\"Capture%3Adynamic%3A77\"/>")));

    QVERIFY(pList->getServiceFromName(QStringLiteral("TuneIn")));
    // Names are matched with their case.
    QVERIFY(!pList->getServiceFromName(QStringLiteral("tunein")));
    QCOMPARE(pList->getServiceFromDynamicID(QStringLiteral("77")), pList->getServiceFromName(QStringLiteral("Cast")));
    QVERIFY(!pList->getServiceFromDynamicID(QStringLiteral("78")));
    // The stream URL is compared in its percent-encoded form, just as the capture answer gave it.
    QCOMPARE(pList->getServiceFromStreamURL(QStringLiteral("Capture%3Ahw%3A1%3Fid%3Dinput1")),
             pList->getServiceFromName(QStringLiteral("input1")));

    // The active service: by input id while the player plays a capture input.
    aDevice.my_pPlayerStatus->my_sService = QStringLiteral("Capture");
    aDevice.my_sInputID = QStringLiteral("input1");
    QCOMPARE(pList->getActiveService(), pList->getServiceFromName(QStringLiteral("input1")));
    // While "Capture" plays, an input id that is not in the list gives no active service, and
    // neither does an empty id below. There is no fallback to another record.
    aDevice.my_sInputID = QStringLiteral("input9");
    QVERIFY(!pList->getActiveService());
    aDevice.my_sInputID.clear();
    QVERIFY(!pList->getActiveService());
    aDevice.my_pPlayerStatus->my_sService = QStringLiteral("TuneIn");
    aDevice.my_sInputID = QStringLiteral("input1");
    // Outside "Capture" the service name decides. The input id is still set to input1 here and
    // must be ignored.
    QCOMPARE(pList->getActiveService(), pList->getServiceFromName(QStringLiteral("TuneIn")));

    // Null is accepted and changes nothing: TuneIn is still there to be removed by the next call.
    pList->removeService(nullptr);
    pList->removeService(pList->getServiceFromName(QStringLiteral("TuneIn")));
    QVERIFY(!pList->getServiceFromName(QStringLiteral("TuneIn")));
}

// ------------------------------------------------------------ fetches

namespace {

// Puts the simulated player of the fetch tests on one fixed loopback address. Each test checks
// bStarted before anything else, since nothing after it can work without a running player.
struct Rig : PlayerRig
{
    Rig()
        : PlayerRig(QStringLiteral("127.0.0.4"))
    {
    }
};

} // namespace

void tst_Services2::fetchesBothAndReportsOnce()
{
    Rig r;
    QVERIFY(r.bStarted);
    // The document has to be in place before the list is built, because building it already sends
    // both requests.
    r.sim->setServicesDocument(
            services(svc(QStringLiteral("name=\"TuneIn\" type=\"t\""))
                     + svc(QStringLiteral("name=\"Inputs\" type=\"AudioInputs\" icon=\"/images/inputs.png\"")))
                    .toUtf8());
    auto *pList = new Services2(r.device);
    // Connecting the spy after construction misses nothing: answers are only delivered once the
    // event loop runs, which first happens in wait().
    QSignalSpy aDone(pList, &Services2::ServicesDataModelFinishedChanged);
    QVERIFY(aDone.wait(5000));
    QVERIFY(pList->isParsed());
    // input0 and input1 come from the simulator's own capture answer. "Inputs" is absent because
    // AudioInputs records are not listed.
    QCOMPARE(pList->my_pServiceMap->keys(),
             QStringList({QStringLiteral("TuneIn"), QStringLiteral("input0"), QStringLiteral("input1")}));
    // A cleared reply pointer means that the request is done. While it is set, the request counts
    // as outstanding and holds back completion.
    QVERIFY(!pList->my_pServicesReply);
    QVERIFY(!pList->my_pCaptureReply);
    // The raw answers are kept after reading. Other tests here use a non-empty text as the sign
    // that an answer has arrived.
    QVERIFY(!pList->my_sServicesXML.isEmpty());
    QVERIFY(!pList->my_sCaptureXML.isEmpty());

    const LoggedRequest aServices = r.sim->requestLog()->last(QStringLiteral("/Services"));
    QCOMPARE(aServices.method, QStringLiteral("GET"));
    QCOMPARE(aServices.port, quint16(11000));
    QCOMPARE(aServices.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
    const LoggedRequest aCapture = r.sim->requestLog()->last(QStringLiteral("/RadioBrowse"));
    QCOMPARE(aCapture.queryValue(QStringLiteral("service")), QStringLiteral("Capture"));
    // The dropped inputs record still has its icon fetched.
    QVERIFY(r.sim->requestLog()->waitForRequest(QStringLiteral("/images/inputs.png")));

    // Another 300 ms must pass without a second signal before the counts mean anything. A late
    // repeat would otherwise go unseen.
    QVERIFY(!aDone.wait(300));
    QCOMPARE(aDone.count(), 1);
    QCOMPARE(r.count(QStringLiteral("/Services")), 1);
    QCOMPARE(r.count(QStringLiteral("/RadioBrowse")), 1);
}

void tst_Services2::failedRequestRetriedAfterPause_data()
{
    // "path" is the request that fails. "failure" is either an HTTP status as text or the words
    // "close" and "reset" for a broken connection.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failure");
    QTest::newRow("services 500") << QStringLiteral("/Services") << QStringLiteral("500");
    QTest::newRow("services 401") << QStringLiteral("/Services") << QStringLiteral("401");
    QTest::newRow("services connection closed") << QStringLiteral("/Services") << QStringLiteral("close");
    QTest::newRow("capture 503") << QStringLiteral("/RadioBrowse") << QStringLiteral("503");
    QTest::newRow("capture connection reset") << QStringLiteral("/RadioBrowse") << QStringLiteral("reset");
}

void tst_Services2::failedRequestRetriedAfterPause()
{
    QFETCH(QString, path);
    QFETCH(QString, failure);
    Rig r;
    QVERIFY(r.bStarted);
    // The other answer comes late, so it finds this request still outstanding.
    const QString sOther = path == QLatin1String("/Services") ? QStringLiteral("/RadioBrowse")
                                                              : QStringLiteral("/Services");
    // At 250 ms the other answer falls between the failure, which comes at once, and the retry,
    // which comes no earlier than 450 ms. The checks for an incomplete list rely on that gap.
    r.sim->delayPath(sOther, 250);
    // A closed connection is resent once by the network layer on its own;
    // fail enough times that the list's own retry is what gets through.
    if (failure == QLatin1String("close") || failure == QLatin1String("reset"))
        r.sim->closeOnPath(path, failure == QLatin1String("reset"), 2);
    else
        r.sim->failPath(path, failure.toInt(), 1);

    auto *pList = new Services2(r.device);
    QSignalSpy aDone(pList, &Services2::ServicesDataModelFinishedChanged);
    // The other answer alone does not complete the list.
    QVERIFY(r.sim->requestLog()->waitForRequest(sOther));
    QTRY_VERIFY(path == QLatin1String("/Services") ? !pList->my_sCaptureXML.isEmpty()
                                                   : !pList->my_sServicesXML.isEmpty());
    QVERIFY(!pList->isParsed());
    QCOMPARE(aDone.count(), 0);

    QVERIFY(aDone.wait(5000));
    QCOMPARE(aDone.count(), 1);
    QVERIFY(pList->isParsed());
    QVERIFY(pList->getServiceFromName(QStringLiteral("TuneIn")));
    QVERIFY(pList->getServiceFromName(QStringLiteral("input0")));
    // The first and last tries are compared and their number is left open, since resends by the
    // network layer may be logged as well.
    const QList<LoggedRequest> aTries = r.sim->requestLog()->requests(path);
    const qint64 nGap = aTries.last().monotonicMs - aTries.first().monotonicMs;
    // The lower bound rules out an immediate retry: a gap of 20 ms fails, one of 500 ms passes.
    // The upper bound leaves room for a slow machine.
    QVERIFY2(nGap >= 450 && nGap < 2500, qPrintable(QString::number(nGap)));
    // Only the failed request is repeated. The answer that did arrive is kept and not asked for
    // again.
    QCOMPARE(r.count(sOther), 1);
}

void tst_Services2::noRequestsOrRetries_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("offline player: no request") << QStringLiteral("offline");
    QTest::newRow("upgrading player: no request") << QStringLiteral("upgrading");
    QTest::newRow("unauthenticated player: no request") << QStringLiteral("auth");
    QTest::newRow("upgrade begins, then a failure: no retry") << QStringLiteral("failWhileUpgrading");
}

void tst_Services2::noRequestsOrRetries()
{
    QFETCH(QString, state);
    Rig r;
    QVERIFY(r.bStarted);
    MUSCDevice *d = r.device;
    const bool bFailLater = state == QLatin1String("failWhileUpgrading");
    if (bFailLater) {
        // The failure is delayed by 200 ms so that it arrives after the upgrade flag has been set
        // below. An immediate one would leave less room for that order.
        ResponseRule aRule = ResponseRule::forPath(QStringLiteral("/Services"));
        aRule.status = 500;
        aRule.body = QByteArray();
        aRule.delayMs = 200;
        r.sim->addRule(aRule);
    }
    // The flags must be set before the list is built, as the constructor looks at them. For
    // "failWhileUpgrading" all three stay false, so both requests still go out.
    d->my_bOffline = state == QLatin1String("offline");
    d->my_bUpgrading = state == QLatin1String("upgrading");
    d->my_bRequiresAuthentication = state == QLatin1String("auth");

    auto *pList = new Services2(d);
    QSignalSpy aDone(pList, &Services2::ServicesDataModelFinishedChanged);
    if (bFailLater) {
        // Both requests are already on their way here. The capture answer is still read during the
        // upgrade, which the next line waits for.
        d->my_bUpgrading = true;
        QTRY_VERIFY(!pList->my_sCaptureXML.isEmpty());
    }
    // This wait is meant to time out. One /Services request is expected in the failing case, so a
    // second would be the retry; in the other cases even one is too many. 1200 ms is well beyond
    // the usual pause before a retry.
    QVERIFY(!r.sim->requestLog()->waitForCount(QStringLiteral("/Services"), bFailLater ? 2 : 1, 1200));
    QVERIFY(!pList->isParsed());
    QCOMPARE(aDone.count(), 0);
    if (bFailLater) {
        // The failed request still counts as outstanding: the list never completes.
        QVERIFY(pList->my_pServicesReply);
        // The timer is still running, so the retry is held back by the state of the player and not
        // because it was given up.
        QVERIFY(pList->my_pServicesTimer->isActive());
    } else {
        QCOMPARE(r.count(QStringLiteral("/RadioBrowse")), 0);
    }
}

void tst_Services2::heldAndOversizedAnswers()
{
    Rig r;
    QVERIFY(r.bStarted);
    // Larger than any services menu: the answer is cut off and asked again.
    r.sim->setResponse(QStringLiteral("/Services"), QByteArray(5 * 1024 * 1024, '<'));
    // A held request gets no answer. That keeps the list incomplete and leaves a request running
    // for the delete further down.
    r.sim->holdPath(QStringLiteral("/RadioBrowse"));

    auto *pList = new Services2(r.device);
    // The second /Services request is the proof that the 5 MiB answer was refused and not read as
    // a services document.
    QVERIFY(r.sim->requestLog()->waitForCount(QStringLiteral("/Services"), 2, 5000));
    QVERIFY(r.sim->waitForHeld(QStringLiteral("/RadioBrowse"), 1, 5000));
    QVERIFY(!pList->isParsed());

    // A list dropped while its requests run cuts them loose.
    delete pList;
    // The simulator's count of held requests drops to zero once the deleted list has let go of its
    // connection.
    QTRY_COMPARE(r.sim->heldCount(), 0);
}

void tst_Services2::answerOrderWithDeletesBetweenPasses_data()
{
    // Each delay applies to one answer, and zero leaves that path undelayed. The 150 ms difference
    // fixes which answer comes first.
    QTest::addColumn<int>("servicesDelayMs");
    QTest::addColumn<int>("captureDelayMs");
    QTest::newRow("capture answers first") << 150 << 0;
    QTest::newRow("services answers first") << 0 << 150;
    QTest::newRow("both at once") << 0 << 0;
}

void tst_Services2::answerOrderWithDeletesBetweenPasses()
{
    // An event loop may run deferred deletions between two passes (QTest::qWait
    // does when its slice runs out): the capture reply must survive until its
    // queued slot has read it, whichever answer comes first.
    QFETCH(int, servicesDelayMs);
    QFETCH(int, captureDelayMs);
    Rig r;
    QVERIFY(r.bStarted);
    if (servicesDelayMs)
        r.sim->delayPath(QStringLiteral("/Services"), servicesDelayMs);
    if (captureDelayMs)
        r.sim->delayPath(QStringLiteral("/RadioBrowse"), captureDelayMs);

    auto *pList = new Services2(r.device);
    QSignalSpy aDone(pList, &Services2::ServicesDataModelFinishedChanged);
    // The reply exists as soon as the constructor returns. It is watched through a QPointer, which
    // turns null when the reply is deleted, so the test can follow its lifetime without owning it.
    QPointer<QNetworkReply> pCapture = pList->my_pCaptureReply;
    QVERIFY(pCapture);
    bool bCaptureFinished = false;
    connect(pCapture, &QNetworkReply::finished, this, [&bCaptureFinished]() { bCaptureFinished = true; });

    // qWaitFor runs the deferred deletions after every pass.
    QVERIFY(QTest::qWaitFor([&bCaptureFinished] { return bCaptureFinished; }, 5000));

    // The finished signal alone does not mean that the answer has been read, as the list reads it
    // in a queued slot. Completion is therefore waited for separately.
    QTRY_COMPARE(aDone.count(), 1);
    QVERIFY(pList->isParsed());
    QVERIFY(pList->getServiceFromName(QStringLiteral("TuneIn")));
    // input0 can only come from the capture answer, so finding it shows that the reply was still
    // alive when the slot read it.
    QVERIFY(pList->getServiceFromName(QStringLiteral("input0")));
    QVERIFY(!pList->my_pCaptureReply);
    // Still released once read.
    QTRY_VERIFY(pCapture.isNull());
    // One request in total means that the first reply was enough and no retry hid a lost answer.
    QCOMPARE(r.count(QStringLiteral("/RadioBrowse")), 1);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included at the end, after the class is known.
QTEST_MAIN(tst_Services2)
#include "tst_services2.moc"

// The Lutron model and its two input formats: what a controller database
// and an integration report turn into, device by device and key by key.

#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "TestData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// One line per device in map order: "key|display name|label@component;...".
QStringList describe(const LutronDevices &model)
{
    QStringList lines;
    for (auto it = model.my_pDeviceMap->constBegin(); it != model.my_pDeviceMap->constEnd(); ++it) {
        const LutronDevice *d = it.value();
        QStringList keys;
        // Runs over the labels, not the buttons. buttonAt gives null past the end of its list, so
        // a label without a button prints as "?" instead of crashing the test.
        for (int i = 0; i < d->my_lKeyLabels.size(); ++i) {
            const LutronButton *b = d->buttonAt(i);
            keys << d->my_lKeyLabels.at(i) + QLatin1Char('@') + (b ? b->my_sComponentNumber : QStringLiteral("?"));
        }
        lines << it.key() + QLatin1Char('|') + d->my_sName + QLatin1Char('|') + keys.join(QLatin1Char(';'));
    }
    return lines;
}

// The parsers take a QString, so the raw bytes are decoded as UTF-8 first.
QString fixture(const QString &sName)
{
    return QString::fromUtf8(testData(sName));
}

// The report inside the bridge's own answer, as an installer would paste it
// after cutting away the envelope.
QString bodyAlone(const QString &sName)
{
    // Without a Body the result is an empty object, which parses without error and yields no
    // devices.
    const QJsonObject body = QJsonDocument::fromJson(testData(sName)).object().value(QStringLiteral("Body")).toObject();
    return QString::fromUtf8(QJsonDocument(body).toJson());
}

// The project is always named Home here. A row that uses an area called Home is therefore testing
// the project's own area.
QString db(const QString &sInner)
{
    return QStringLiteral("<?xml version=\"1.0\"?><Project><ProjectName ProjectName=\"Home\"/>") + sInner
            + QStringLiteral("</Project>");
}

// sDevices holds the comma-separated device objects, pasted in unchecked; a slip in them makes the
// whole text invalid JSON.
QString reportOf(const QString &sDevices)
{
    return QStringLiteral("{\"LIPIdList\":{\"Devices\":[") + sDevices + QStringLiteral("]}}");
}

} // namespace

// The tests build their own models, so they share no state and may run in any order. A slot ending
// in _data fills the table for the slot of the same name, which QtTest then calls once per row.
class tst_LutronDevices : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void fixtures_data();
    void fixtures();
    void database_data();
    void database();
    void databaseTextsAndBreaks();
    void secondReadMerges();
    void leftoverDeviceIsReused();
    void report_data();
    void report();
    void clearsKeepWhatThePageNeeds();
    void keyIdentity();
};

void tst_LutronDevices::construction()
{
    LutronDevices model;
    QVERIFY(model.my_pDeviceMap && model.my_pDeviceMap->isEmpty());
    // The player list starts with one empty entry and not as an empty list.
    // clearsKeepWhatThePageNeeds relies on it when it appends a name.
    QCOMPARE(model.my_lPlayerNames, QStringList {QString()});
    QVERIFY(model.my_lMasterCandidates.isEmpty());
    QVERIFY(!model.my_pPlayerMap && !model.my_pCurrentButton && !model.my_pCurrentDevice);
    // The same count is checked again after clearSystem, so adding an action means changing both
    // places.
    QCOMPARE(model.my_lActionNames.size(), 36);
    QCOMPARE(model.my_lActionNames.first(), QStringLiteral("Play"));
    // The plus sign stays as it is in the url and is not percent-encoded.
    QCOMPARE(model.urlForAction(QStringLiteral("Preset +")), QStringLiteral("/Preset?id=+1"));
    // The strings must be empty but not null, a difference that isNull sees and a plain comparison
    // with an empty string does not.
    QVERIFY(!model.my_sGUID.isNull() && model.my_sGUID.isEmpty());

    LutronDevice device;
    LutronButton button;
    QVERIFY(!device.my_sName.isNull() && !button.my_sActionName.isNull());
    QCOMPARE(device.my_nControlCount, 0);
}

void tst_LutronDevices::fixtures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isReport");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("guid");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("complete");

    // Device names are put together as area, group, type and name, joined by colons. A key's label
    // is its name, with the engraving in brackets if there is one: component 1 engraved Loft gives
    // "Button 1 (Loft)", component 18 has none.
    QTest::newRow("complex database") << fixture(QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml")) << false
                                      << QStringLiteral("Test House") << QStringLiteral("7ccee645777f46459a3d5216b6e54d5a")
                                      << QStringList {
                                                 QStringLiteral("1|Crawl Space: MAIN_REPEATER: Main Repeater|Button 1@1"),
                                                 QStringLiteral("40|Living Room: Front Door: HYBRID_SEETOUCH_KEYPAD: Keypad|Button 1 (Loft)@1;Button 18@18"),
                                                 QStringLiteral("48|Child Room: Door: PICO_KEYPAD: Pico Remote|Button 1 (On)@2;Button 4 (Raise)@5")}
                                      << true;
    QTest::newRow("real world database, project area left out")
            << fixture(QStringLiteral("pylutron-test_real_xml-REAL_WORLD_XML.xml")) << false << QStringLiteral("Test Project")
            << QStringLiteral("7ccee645777f46459a3d5216b6e54d5a")
            << QStringList {QStringLiteral("40|Living Room: Front Door: HYBRID_SEETOUCH_KEYPAD: Keypad|Button 1 (Loft)@1"),
                            QStringLiteral("48|Child Room: Door: PICO_KEYPAD: Pico Remote|Button 1 (On)@2;Button 2 (Favorite)@3")}
            << true;

    // The first two keys have names of their own; the other 48 read "Button n" with n equal to the
    // component number. One arg call fills both %1 places.
    QStringList bridgeKeys {QStringLiteral("Close Shades@1"), QStringLiteral("Open Shades@2")};
    for (int i = 3; i <= 50; ++i)
        bridgeKeys << QStringLiteral("Button %1@%1").arg(i);
    QTest::newRow("integration report") << fixture(QStringLiteral("python-caseta-integration-report.json")) << true << QString()
                                        << QString() << QStringList {QStringLiteral("1|Smart Bridge|") + bridgeKeys.join(QLatin1Char(';'))}
                                        << true;

    // The number in the label is the key's position, the one after the @ its component, so here
    // the two differ by one. The words in brackets go with a device of five buttons.
    const QString pico5 = QStringLiteral("Button 1 (Play/Pause)@2;Button 2 (Favorite)@3;Button 3 (Skip)@4;"
                                         "Button 4 (Raise)@5;Button 5 (Lower)@6");
    QStringList blinds;
    // The components come in five runs of five with gaps between them, while the labels count on
    // without gaps: component 10 is "Button 6". The size is taken before the new entry is
    // appended, hence the + 1.
    for (int n : {2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 26, 27, 28, 29, 30, 34, 35, 36, 37, 38})
        blinds << QStringLiteral("Button %1@%2").arg(blinds.size() + 1).arg(n);
    // Four buttons get no words in brackets, and neither do the two of Left Pico.
    const QString dual = QStringLiteral("Button 1@8;Button 2@9;Button 3@10;Button 4@11");
    // The fifth key of device 2 has component 0 but is still called "Lower", so the suffix follows
    // the position and not the component number. Ids sort as text, which puts 29 before 5.
    QTest::newRow("bridge answer's Body pasted alone")
            << bodyAlone(QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json")) << true << QString() << QString()
            << QStringList {QStringLiteral("2|Back Hall Pico|Button 1 (Play/Pause)@2;Button 2 (Favorite)@3;Button 3 (Skip)@4;"
                                           "Button 4 (Raise)@5;Button 5 (Lower)@0"),
                            QStringLiteral("29|Blinds Remote|") + blinds.join(QLatin1Char(';')),
                            QStringLiteral("30|Pico|") + pico5,
                            QStringLiteral("31|Pico 1|") + pico5,
                            QStringLiteral("32|Pico|") + pico5,
                            QStringLiteral("33|Pico|") + pico5,
                            QStringLiteral("34|Dual Pico Right|") + dual,
                            QStringLiteral("35|Dual Pico Left|") + dual,
                            QStringLiteral("36|Left Pico|Button 1@2;Button 2@4"),
                            QStringLiteral("5|South Pico|") + pico5}
            << true;
    // LIPIdList is looked for at the top level, and here it sits below Body. That is valid JSON
    // without a report: complete, with no devices.
    QTest::newRow("bridge answer as saved: the report is wrapped")
            << fixture(QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json")) << true << QString() << QString()
            << QStringList() << true;
}

void tst_LutronDevices::fixtures()
{
    QFETCH(QString, text);
    QFETCH(bool, isReport);
    QFETCH(QString, project);
    QFETCH(QString, guid);
    QFETCH(QStringList, devices);
    QFETCH(bool, complete);

    LutronDevices model;
    const LutronDevices::ReadResult result = isReport ? model.parseLutronJSON(text) : model.parseLutronXML(text);
    QCOMPARE(describe(model), devices);
    // Holds because these files name no id twice and each read starts from an empty model.
    QCOMPARE(result.nDevices, devices.size());
    QCOMPARE(result.bComplete, complete);
    QCOMPARE(model.my_sProjectName, project);
    QCOMPARE(model.my_sGUID, guid);
    // A complete read must leave no half-built device behind; leftoverDeviceIsReused shows what an
    // interrupted one leaves.
    QVERIFY(!model.my_pCurrentDevice);
    // The current button is checked for reports alone; nothing is claimed about it after a
    // database read.
    if (isReport)
        QVERIFY(!model.my_pCurrentButton);
    for (const LutronDevice *d : qAsConst(*model.my_pDeviceMap)) {
        // The two lists run in parallel: an index found in one is used in the other, so their
        // lengths must agree.
        QCOMPARE(d->my_lButtons.size(), d->my_lKeyLabels.size());
        // The area and type prefixes belong to the database format, so a report must leave both
        // fields empty.
        if (isReport)
            QVERIFY(d->my_sDeviceType.isEmpty() && d->my_sArea.isEmpty());
    }
}

void tst_LutronDevices::database_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("devices");

    QTest::newRow("area and group")
            << db(QStringLiteral("<Area Name=\"Kitchen\"><DeviceGroup Name=\"Island\"><Device Name=\"Entry\" IntegrationID=\"7\" "
                                 "DeviceType=\"T\"/></DeviceGroup></Area>"))
            << QStringList {QStringLiteral("7|Kitchen: Island: T: Entry|")};
    // An area named like the project adds nothing to the device name.
    QTest::newRow("only the project's own area")
            << db(QStringLiteral("<Area Name=\"Home\"><Device Name=\"Entry\" IntegrationID=\"7\" DeviceType=\"T\"/></Area>"))
            << QStringList {QStringLiteral("7|T: Entry|")};
    // The order of attributes matters. With Name first, DeviceType puts the area and type in front
    // of it; with DeviceType first, the later Name overwrites the result, and the area Kitchen is
    // lost as well.
    QTest::newRow("DeviceType before Name: the bare name wins")
            << db(QStringLiteral("<Area Name=\"Kitchen\"><Device DeviceType=\"T\" Name=\"Entry\" IntegrationID=\"7\"/></Area>"))
            << QStringList {QStringLiteral("7|Entry|")};
    // Without a DeviceType no prefix is put together, and the name stays bare.
    QTest::newRow("no DeviceType") << db(QStringLiteral("<Device Name=\"Entry\" IntegrationID=\"7\"/>"))
                                   << QStringList {QStringLiteral("7|Entry|")};
    // Areas are not stacked: the end of the inner one empties the area for
    // what follows inside the outer one.
    QTest::newRow("nested areas are flat")
            << db(QStringLiteral("<Area Name=\"Up\"><Area Name=\"Bed\"><Device Name=\"A\" IntegrationID=\"1\" DeviceType=\"T\"/>"
                                 "</Area><Device Name=\"B\" IntegrationID=\"2\" DeviceType=\"T\"/></Area>"))
            << QStringList {QStringLiteral("1|Bed: T: A|"), QStringLiteral("2|T: B|")};
    // Starting the inner device gives up the outer one, which is filed neither then nor at its own
    // end tag. The device after the pair is read normally.
    QTest::newRow("device inside a device: the inner one is filed")
            << db(QStringLiteral("<Device Name=\"Outer\" IntegrationID=\"1\"><Device Name=\"Inner\" IntegrationID=\"2\"/></Device>"
                                 "<Device Name=\"Next\" IntegrationID=\"3\"/>"))
            << QStringList {QStringLiteral("2|Inner|"), QStringLiteral("3|Next|")};
    // A component that holds an LED adds no key, and an empty Engraving adds no brackets. Two keys
    // may share the name Dim.
    QTest::newRow("engraving and LED components")
            << db(QStringLiteral("<Device Name=\"K\" IntegrationID=\"1\"><Component ComponentNumber=\"1\"><Button Name=\"Dim\" "
                                 "Engraving=\"Scene\"/></Component><Component ComponentNumber=\"81\"><LED/></Component>"
                                 "<Component ComponentNumber=\"2\"><Button Name=\"Dim\" Engraving=\"\"/></Component></Device>"))
            << QStringList {QStringLiteral("1|K|Dim (Scene)@1;Dim@2")};
    // A button needs an open device and a component number read inside it. Early has the device
    // but no component yet, Stray has neither, and Lost comes after its device was closed.
    QTest::newRow("button before any component or outside a device")
            << db(QStringLiteral("<Button Name=\"Stray\"/><Device Name=\"K\" IntegrationID=\"1\"><Button Name=\"Early\"/>"
                                 "<Component ComponentNumber=\"3\"><Button Name=\"A\"/></Component></Device>"
                                 "<Component ComponentNumber=\"4\"><Button Name=\"Lost\"/></Component>"))
            << QStringList {QStringLiteral("1|K|A@3")};
    // The map compares its keys as strings, so 10 and 12 come before 5 and 9.
    QTest::newRow("keys sort as text")
            << db(QStringLiteral("<Device Name=\"Five\" IntegrationID=\"5\"/><Device Name=\"Twelve\" IntegrationID=\"12\"/>"
                                 "<Device Name=\"Nine\" IntegrationID=\"9\"/><Device Name=\"Ten\" IntegrationID=\"10\"/>"))
            << QStringList {QStringLiteral("10|Ten|"), QStringLiteral("12|Twelve|"), QStringLiteral("5|Five|"),
                            QStringLiteral("9|Nine|")};
    // The lower-case device element is skipped altogether. In the second device the lower-case
    // name attribute is ignored, so it is filed under 2 with an empty name.
    QTest::newRow("names are compared case-sensitively")
            << db(QStringLiteral("<device Name=\"x\" IntegrationID=\"1\"/><Device name=\"y\" IntegrationID=\"2\"/>"))
            << QStringList {QStringLiteral("2||")};
}

void tst_LutronDevices::database()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, devices);
    LutronDevices model;
    const LutronDevices::ReadResult result = model.parseLutronXML(xml);
    // Prints the parser's own message on failure, which a bare QVERIFY would not show.
    QVERIFY2(result.bComplete, qPrintable(result.sError));
    QCOMPARE(describe(model), devices);
}

void tst_LutronDevices::databaseTextsAndBreaks()
{
    LutronDevices model;
    LutronDevices::ReadResult result = model.parseLutronXML(
            db(QStringLiteral("<GUID>abc</GUID><AppVer>12.1</AppVer><XMLVer><x/>9</XMLVer>")));
    QVERIFY(result.bComplete);
    QCOMPARE(model.my_sGUID, QStringLiteral("abc"));
    QCOMPARE(model.my_sAppVer, QStringLiteral("12.1"));
    QCOMPARE(model.my_sXMLVer, QString()); // the next token was no text
    QCOMPARE(model.my_sProjectName, QStringLiteral("Home"));

    // The read stops at the first error and keeps the devices it finished.
    const QString whole = fixture(QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml"));
    LutronDevices broken;
    // The cut lies in the name of the third device, so the two before it are closed and filed, and
    // nDevices counts just those.
    result = broken.parseLutronXML(whole.left(whole.indexOf(QStringLiteral("Pico Remote"))));
    QVERIFY(!result.bComplete);
    QVERIFY(!result.sError.isEmpty());
    QCOMPARE(result.nDevices, 2);
    QCOMPARE(broken.my_pDeviceMap->keys(), (QStringList {QStringLiteral("1"), QStringLiteral("40")}));

    LutronDevices garbled;
    // The closing Project tag that db appends runs into the unfinished start tag of device B. A
    // was closed before that and stays.
    result = garbled.parseLutronXML(db(QStringLiteral("<Device Name=\"A\" IntegrationID=\"1\"/><Device Name=\"B\"")));
    QVERIFY(!result.bComplete);
    QCOMPARE(describe(garbled), QStringList {QStringLiteral("1|A|")});

    LutronDevices empty;
    // No input at all counts as an error, not as a system without devices.
    result = empty.parseLutronXML(QString());
    QVERIFY(!result.bComplete);
    QCOMPARE(result.nDevices, 0);
}

void tst_LutronDevices::secondReadMerges()
{
    const QString complex = fixture(QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml"));
    LutronDevices model;
    model.parseLutronXML(complex);
    // Kept across the second read to show that it files a new object under the same id and does
    // not refill this one.
    LutronDevice *first40 = model.my_pDeviceMap->value(QStringLiteral("40"));
    QMap<QString, LutronDevice *> *map = model.my_pDeviceMap;
    model.parseLutronXML(complex);
    // The map object must remain the same, since it is handed around by pointer.
    QCOMPARE(model.my_pDeviceMap, map);
    QCOMPARE(describe(model).size(), 3);
    QVERIFY(model.my_pDeviceMap->value(QStringLiteral("40")) != first40);
    // The replaced device stays readable until the page lets go of it.
    QCOMPARE(first40->my_sIntegrationID, QStringLiteral("40"));
    // Ends the time in which first40 may be used, so it has to follow the last look at it.
    model.releaseReplacedDevices();

    // A report read after a database merges by IntegrationID too.
    model.parseLutronJSON(reportOf(QStringLiteral("{\"ID\":40,\"Name\":\"Pico\",\"Buttons\":[{\"Number\":2}]}")));
    QCOMPARE(describe(model).at(1), QStringLiteral("40|Pico|Button 1@2"));
    // A report carries no GUID, and reading one must not clear the GUID that the database left.
    QCOMPARE(model.my_sGUID, QStringLiteral("7ccee645777f46459a3d5216b6e54d5a"));
}

void tst_LutronDevices::leftoverDeviceIsReused()
{
    LutronDevices model;
    // The text ends inside the device, so no end tag files it. It stays out of the map and is
    // reachable through my_pCurrentDevice.
    LutronDevices::ReadResult result = model.parseLutronXML(
            QStringLiteral("<Project><Device Name=\"A\" IntegrationID=\"1\"><Component ComponentNumber=\"1\">"));
    QVERIFY(!result.bComplete);
    QVERIFY(model.my_pDeviceMap->isEmpty());
    LutronDevice *leftover = model.my_pCurrentDevice;
    QVERIFY(leftover);
    result = model.parseLutronXML(db(QStringLiteral("<Device Name=\"C\" IntegrationID=\"2\"/>")));
    QVERIFY(result.bComplete);
    // The next read takes up the abandoned object instead of making a second one, and must empty
    // it first: the description below shows neither the name A nor a key.
    QCOMPARE(model.my_pDeviceMap->value(QStringLiteral("2")), leftover);
    QCOMPARE(describe(model), QStringList {QStringLiteral("2|C|")});
}

void tst_LutronDevices::report_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<bool>("complete");

    // A named button keeps its name and still takes up a position, so the one after Mine is
    // "Button 4 (Raise)". The empty name and the number 7 both count as unnamed.
    const QString five = QStringLiteral("{\"ID\":3,\"Name\":\"P\",\"Buttons\":[{\"Number\":2},{\"Number\":3},{\"Name\":\"Mine\","
                                        "\"Number\":4},{\"Name\":\"\",\"Number\":5},{\"Name\":7,\"Number\":6}]}");
    QTest::newRow("five buttons, one named")
            << reportOf(five)
            << QStringList {QStringLiteral("3|P|Button 1 (Play/Pause)@2;Button 2 (Favorite)@3;Mine@4;Button 4 (Raise)@5;"
                                           "Button 5 (Lower)@6")}
            << true;
    // A button without a Number gets component 0, and several such keys can stand side by side.
    QTest::newRow("four unnamed buttons: no suffix")
            << reportOf(QStringLiteral("{\"ID\":3,\"Name\":\"P\",\"Buttons\":[{},{},{},{}]}"))
            << QStringList {QStringLiteral("3|P|Button 1@0;Button 2@0;Button 3@0;Button 4@0")} << true;
    // An empty Buttons list and a missing one are treated alike: the device is left out and not
    // counted.
    QTest::newRow("ids sort as text, devices without buttons skipped")
            << reportOf(QStringLiteral("{\"ID\":5,\"Name\":\"Five\",\"Buttons\":[{\"Name\":\"a\",\"Number\":1}]},"
                                       "{\"ID\":12,\"Name\":\"Twelve\",\"Buttons\":[{\"Name\":\"b\",\"Number\":1}]},"
                                       "{\"ID\":13,\"Name\":\"Empty\",\"Buttons\":[]},{\"ID\":14,\"Name\":\"None\"}"))
            << QStringList {QStringLiteral("12|Twelve|b@1"), QStringLiteral("5|Five|a@1")} << true;
    // QJsonValue::toInt gives 0 for the string "4", for 1e300, which no int can hold, and for
    // -2.5, which is not whole. The bare "x" is no object, yet it still counts as a button. The ID
    // given as a string makes the key "0".
    QTest::newRow("wrong types read as empty and 0")
            << reportOf(QStringLiteral("{\"ID\":\"12\",\"Name\":[1],\"Buttons\":[{\"Number\":\"4\"},{\"Number\":1e300},"
                                       "{\"Number\":-2.5},\"x\"]}"))
            << QStringList {QStringLiteral("0||Button 1@0;Button 2@0;Button 3@0;Button 4@0")} << true;
    // Text that is not JSON makes the read incomplete. The two rows below are valid JSON without a
    // report, which gives a complete read with no devices.
    QTest::newRow("not JSON") << QStringLiteral("{\"LIPIdList\":") << QStringList() << false;
    QTest::newRow("an array") << QStringLiteral("[1,2]") << QStringList() << true;
    QTest::newRow("no LIPIdList") << QStringLiteral("{\"Devices\":[]}") << QStringList() << true;
}

void tst_LutronDevices::report()
{
    QFETCH(QString, json);
    QFETCH(QStringList, devices);
    QFETCH(bool, complete);
    LutronDevices model;
    const LutronDevices::ReadResult result = model.parseLutronJSON(json);
    QCOMPARE(describe(model), devices);
    QCOMPARE(result.bComplete, complete);
    QCOMPARE(result.nDevices, devices.size());
    QVERIFY(!model.my_pCurrentButton);
    // The suffix is in the label only.
    for (const LutronDevice *d : qAsConst(*model.my_pDeviceMap)) {
        // The stored name stays "Button 1" where the label says "Button 1 (Play/Pause)". Keys are
        // found again by name, so a suffix that slipped into the name would break the lookup.
        for (const LutronButton *b : d->my_lButtons)
            QVERIFY(!b->my_sName.contains(QLatin1Char('(')));
    }
}

void tst_LutronDevices::clearsKeepWhatThePageNeeds()
{
    LutronDevices model;
    // The model is given the address of this local map, so the comparison after clearSystem is one
    // of pointers and not of content.
    QMap<QString, MUSCDevice *> players;
    model.my_pPlayerMap = &players;
    model.my_lPlayerNames << QStringLiteral("Den");
    model.my_lMasterCandidates << QStringLiteral("Den");
    model.my_sIP = QStringLiteral("127.0.0.5");
    model.parseLutronXML(fixture(QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml")));
    QMap<QString, LutronDevice *> *map = model.my_pDeviceMap;

    // Wipes the devices, the identity and the project name in place. The map object, the player
    // data and the action table must come through.
    model.clearSystem();
    QCOMPARE(model.my_pDeviceMap, map);
    QVERIFY(map->isEmpty());
    QVERIFY(model.my_sGUID.isEmpty() && model.my_sIP.isEmpty() && model.my_sProjectName.isEmpty());
    QVERIFY(!model.my_pCurrentButton && !model.my_pCurrentDevice);
    QCOMPARE(model.my_pPlayerMap, &players);
    QCOMPARE(model.my_lPlayerNames, (QStringList {QString(), QStringLiteral("Den")}));
    QCOMPARE(model.my_lMasterCandidates, QStringList {QStringLiteral("Den")});
    QCOMPARE(model.my_lActionNames.size(), 36);

    model.parseLutronXML(fixture(QStringLiteral("pylutron-test_real_xml-REAL_WORLD_XML.xml")));
    // Goes less far than clearSystem: the devices go, the project name stays.
    model.clearDevices();
    QVERIFY(map->isEmpty());
    QCOMPARE(model.my_sProjectName, QStringLiteral("Test Project"));
    // Re-filing a cleared device takes it back from the release list.
    auto *device = new LutronDevice;
    device->my_sIntegrationID = QStringLiteral("9");
    model.insertDevice(device);
    model.releaseReplacedDevices();
    QCOMPARE(model.my_pDeviceMap->value(QStringLiteral("9"))->my_sIntegrationID, QStringLiteral("9"));
}

void tst_LutronDevices::keyIdentity()
{
    LutronDevices model;
    // The keys are chosen to be confused: 1 and 2 share both name and engraving, 0 has the same
    // name without an engraving, and the name of 3 ends like an engraving in brackets.
    model.parseLutronXML(db(QStringLiteral("<Device Name=\"K\" IntegrationID=\"1\">"
                                           "<Component ComponentNumber=\"1\"><Button Name=\"Dim\" UUID=\"u1\"/></Component>"
                                           "<Component ComponentNumber=\"2\"><Button Name=\"Dim\" UUID=\"u2\" Engraving=\"Hall\"/></Component>"
                                           "<Component ComponentNumber=\"3\"><Button Name=\"Dim\" UUID=\"u3\" Engraving=\"Hall\"/></Component>"
                                           "<Component ComponentNumber=\"4\"><Button Name=\"Up (Hall)\" UUID=\"u4\"/></Component>"
                                           "</Device>")));
    const LutronDevice *live = model.my_pDeviceMap->value(QStringLiteral("1"));
    QVERIFY(live);
    // An index outside 0 to 3 gives null, on both sides.
    QVERIFY(!live->buttonAt(-1) && !live->buttonAt(4));

    LutronButton stored;
    // Copies what identifies the key. A name with brackets must arrive whole and not be split at
    // them.
    stored.copyKeyFrom(*live->buttonAt(3));
    stored.my_sPlayerName = QStringLiteral("Den");
    QCOMPARE(stored.my_sName, QStringLiteral("Up (Hall)"));
    QCOMPARE(stored.my_sUUID, QStringLiteral("u4"));
    QCOMPARE(stored.my_sComponentNumber, QStringLiteral("4"));
    QCOMPARE(live->indexOfKey(stored), 3);

    // Reusing the button overwrites the key fields and leaves the player binding alone, so a
    // binding can be moved to another key.
    stored.copyKeyFrom(*live->buttonAt(2));
    QCOMPARE(stored.my_sPlayerName, QStringLiteral("Den"));
    QCOMPARE(live->indexOfKey(stored), 2); // the component number decides
    // No key has component 99, so name and engraving decide, and 1 comes before 2. The stored UUID
    // is still that of key 2, which shows that the UUID is not used for the lookup.
    stored.my_sComponentNumber = QStringLiteral("99");
    QCOMPARE(live->indexOfKey(stored), 1); // else the first of the two
    // With the engraving gone, key 0 is the one that agrees in both name and engraving.
    stored.my_sEngraving.clear();
    QCOMPARE(live->indexOfKey(stored), 0);
    stored.my_sName = QStringLiteral("Gone");
    // An unknown name gives -1, which callers must check before using the result as a list index.
    QCOMPARE(live->indexOfKey(stored), -1);

    // A report's unnamed buttons carry their suffix in the label only; the
    // stored Name finds the right one.
    LutronDevices pico;
    pico.parseLutronJSON(bodyAlone(QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json")));
    const LutronDevice *p = pico.my_pDeviceMap->value(QStringLiteral("30"));
    // Needed because the button still holds the player Den and the altered fields from the steps
    // above.
    stored.clearButton();
    stored.copyKeyFrom(*p->buttonAt(2));
    // Checked on its own first, so that a failed lookup stops the test here and -1 does not reach
    // at() in the next line.
    QCOMPARE(p->indexOfKey(stored), 2);
    QCOMPARE(p->my_lKeyLabels.at(p->indexOfKey(stored)), QStringLiteral("Button 3 (Skip)"));
}

QTEST_GUILESS_MAIN(tst_LutronDevices)
#include "tst_lutrondevices.moc"

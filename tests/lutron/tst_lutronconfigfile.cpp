// The Lutron configuration document: the exact bytes written, what the
// reader takes back, and which files a configuration accepts.

#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "TestData.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The id has to be set before insertDevice, which gets no key beside the device itself. The map
// stores this very pointer, so a caller may go on filling the device after it has been filed.
LutronDevice *addDevice(LutronDevices &model, const QString &sId, const QString &sName)
{
    auto *d = new LutronDevice;
    d->my_sIntegrationID = sId;
    d->my_sName = sName;
    model.insertDevice(d);
    return d;
}

// Appends to my_lButtons and leaves my_lKeyLabels alone, so a button made here has no label.
// Player and action fields are set through the returned pointer; an argument of QString() leaves
// its field empty.
LutronButton *addButton(LutronDevice *d, const QString &sUUID, const QString &sName, const QString &sEngraving,
                        const QString &sComponent)
{
    auto *b = new LutronButton;
    b->my_sUUID = sUUID;
    b->my_sName = sName;
    b->my_sEngraving = sEngraving;
    b->my_sComponentNumber = sComponent;
    d->my_lButtons.append(b);
    return b;
}

// These four values are what a load compares between a file and the live system; acceptance_data
// alters them one at a time.
void setIdentity(LutronDevices &model, const QString &sGUID, const QString &sIP, const QString &sUser,
                 const QString &sPassword)
{
    model.my_sGUID = sGUID;
    model.my_sIP = sIP;
    model.my_sUsername = sUser;
    model.my_sPassword = sPassword;
}

// The small configuration of data/small-config.xml.
void fillSmall(LutronDevices &model)
{
    // The password holds an ampersand, a less-than sign and a quote, so the written attribute must
    // be escaped. The rows of acceptance_data search for that escaped form.
    setIdentity(model, QStringLiteral("7ccee645777f46459a3d5216b6e54d5a"), QStringLiteral("127.0.0.5"),
                QStringLiteral("installer"), QStringLiteral("p&<w\"d"));
    LutronDevice *kitchen = addDevice(model, QStringLiteral("10"), QStringLiteral("Kitchen: T: Entry"));
    kitchen->my_sDeviceType = QStringLiteral("T");
    // Expected to be missing from the written file, because this device has a DeviceType. Hall
    // Lights below has an OutputType alone, and there it is written.
    kitchen->my_sOutputType = QStringLiteral("ignored beside a DeviceType");
    LutronButton *b = addButton(kitchen, QStringLiteral("u1"), QStringLiteral("Dim"), QStringLiteral("Scene"),
                                QStringLiteral("1"));
    b->my_sPlayerIP = QStringLiteral("127.0.0.2");
    b->my_sPlayerMAC = QStringLiteral("00:5e:01:00:00:02");
    b->my_sPlayerPort = QStringLiteral("11000");
    b->my_sPlayerName = QStringLiteral("Den");
    b->my_sActionName = QStringLiteral("Preset +");
    // Has to remain the second button of device 10: two tests clear the action of
    // my_lButtons.at(1) before they compare, since this name has no url to be stored under.
    addButton(kitchen, QString(), QString(), QString(), QString())->my_sActionName = QStringLiteral("NoSuchAction");
    // The ids 10, 9 and 90 are already in the map's text order. readerRules cuts the file at this
    // device's name and counts on device 10 standing before it.
    addDevice(model, QStringLiteral("9"), QStringLiteral("Hall Lights"))->my_sOutputType = QStringLiteral("MLV");
    addDevice(model, QStringLiteral("90"), QStringLiteral("Bare"));
}

// Everything the file carries, one line per device and button.
QStringList describe(const LutronDevices &model)
{
    // OutputType is not among the printed fields, so a difference there shows up in the byte
    // comparisons and not here.
    QStringList lines {QStringList {model.my_sGUID, model.my_sIP, model.my_sUsername, model.my_sPassword}.join(QLatin1Char('|'))};
    for (auto it = model.my_pDeviceMap->constBegin(); it != model.my_pDeviceMap->constEnd(); ++it) {
        const LutronDevice *d = it.value();
        // Both the map key and the device's own id are printed, so a device filed under the wrong
        // key makes the lines differ.
        lines << QStringLiteral("device ") + it.key() + QLatin1Char('|') + d->my_sName + QLatin1Char('|')
                        + d->my_sIntegrationID + QLatin1Char('|') + d->my_sDeviceType;
        for (const LutronButton *b : d->my_lButtons)
            lines << QStringLiteral("  button ")
                            + QStringList {b->my_sUUID, b->my_sName, b->my_sEngraving, b->my_sComponentNumber,
                                           b->my_sPlayerIP, b->my_sPlayerMAC, b->my_sPlayerPort, b->my_sPlayerName,
                                           b->my_sActionName}
                                      .join(QLatin1Char('|'));
    }
    return lines;
}

// The config argument receives the file's content, while live is const and supplies the identity
// to compare with.
LutronDevices::ConfigLoad load(LutronDevices &config, const QByteArray &file, const LutronDevices &live)
{
    QBuffer buffer;
    // QBuffer ignores setData while it is open, so the bytes go in before open.
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return config.loadConfigFrom(&buffer, live);
}

// Reads straight into the model with no identity check. Unlike load, a file that breaks half way
// leaves the devices finished so far in the model.
LutronDevices::ReadResult read(LutronDevices &model, const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return model.readConfigFromXML(&buffer);
}

QString bodyAlone(const QString &sName)
{
    // A missing Body turns into an empty object, not an error, so a wrong fixture shows up later
    // as a model without devices.
    const QJsonObject body = QJsonDocument::fromJson(testData(sName)).object().value(QStringLiteral("Body")).toObject();
    return QString::fromUtf8(QJsonDocument(body).toJson());
}

} // namespace

// QtTest keeps the expected column in a QVariant, which needs the enum known as a metatype. The
// macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(LutronDevices::ConfigLoad)

class tst_LutronConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void writesTheDocumentByteForByte();
    void readsBackWhatItWrote();
    void readerRules();
    // QtTest pairs this slot with acceptance by the _data suffix and calls acceptance once per
    // row.
    void acceptance_data();
    void acceptance();
    void reportSystemReloads();
    void keysSurviveARoundTrip();
    void awkwardValues();
};

void tst_LutronConfigFile::writesTheDocumentByteForByte()
{
    LutronDevices model;
    fillSmall(model);
    QCOMPARE(model.writeConfigToXML(), testData(QStringLiteral("small-config.xml")));

    LutronDevices empty;
    // Even an empty model writes all four attributes, on a self-closed root with no line break
    // after it.
    QCOMPARE(empty.writeConfigToXML(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<devices GUID=\"\" IP=\"\" Username=\"\" Password=\"\"/>"));
}

void tst_LutronConfigFile::readsBackWhatItWrote()
{
    LutronDevices written;
    fillSmall(written);

    // A real file through the QFile entry, as the page opens it.
    QTemporaryDir dir;
    // Written without the Text flag so that the bytes reach the disk unchanged, then closed, which
    // flushes them and lets the read start at the beginning.
    QFile file(dir.filePath(QStringLiteral("lutron.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written.writeConfigToXML());
    file.close();
    // ReadWrite without Truncate keeps the content just written; Text turns CR LF line ends into
    // LF on reading.
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Text));

    LutronDevices read;
    // Filled beforehand because a fresh model's project name is empty anyway, and the isEmpty
    // check below would then prove nothing.
    read.my_sProjectName = QStringLiteral("emptied by the read");
    const LutronDevices::ReadResult result = read.readConfigFromXML(&file);
    QVERIFY(result.bComplete);
    // Device 90 counts too, although it has no buttons.
    QCOMPARE(result.nDevices, 3);
    QVERIFY(read.my_sProjectName.isEmpty());
    // The action name goes through its url; an unknown one comes back empty.
    written.my_pDeviceMap->value(QStringLiteral("10"))->my_lButtons.at(1)->my_sActionName.clear();
    QCOMPARE(describe(read), describe(written));
    // The reader does not take OutputType back.
    QCOMPARE(read.writeConfigToXML(), testData(QStringLiteral("small-config.xml")).replace(" OutputType=\"MLV\"", ""));
}

void tst_LutronConfigFile::readerRules()
{
    LutronDevices model;
    // Id 77 is missing from the file and must survive as the same object, while id 10 is in the
    // file and must be replaced.
    LutronDevice *kept = addDevice(model, QStringLiteral("77"), QStringLiteral("Not in the file"));
    addDevice(model, QStringLiteral("10"), QStringLiteral("Replaced"));
    // Covers what the reader tolerates: attributes in any order, an unknown Extra, a missing IP
    // and Username, a button outside a device, which is dropped, and a device inside an unknown
    // element, which is still found.
    const LutronDevices::ReadResult result = read(
            model, QByteArray("<devices Password=\"pw\" GUID=\"g\" Extra=\"x\">"
                              "<button Name=\"stray\"/>"
                              "<wrap><device DeviceType=\"T\" IntegrationID=\"10\" Name=\"Kitchen\" OutputType=\"O\">"
                              "<button ActionURL=\"/PLAY\" Name=\"a\"/><button ActionURL=\"/Volume?mute=1\" Name=\"b\"/>"
                              "<button ActionURL=\"/Preset?id=21\"/></device></wrap></devices>"));
    QVERIFY(result.bComplete);
    // Of the three urls only /Volume?mute=1 resolves, to Mute. /PLAY and /Preset?id=21 match no
    // action and leave the name empty, yet their buttons are kept.
    QCOMPARE(describe(model),
             (QStringList {QStringLiteral("g|||pw"), QStringLiteral("device 10|Kitchen|10|T"),
                           QStringLiteral("  button |a|||||||"), QStringLiteral("  button |b|||||||Mute"),
                           QStringLiteral("  button ||||||||"), QStringLiteral("device 77|Not in the file|77|")}));
    QCOMPARE(model.my_pDeviceMap->value(QStringLiteral("77")), kept);
    QVERIFY(model.my_pDeviceMap->value(QStringLiteral("10"))->my_sOutputType.isEmpty());

    // A damaged file stops the read where it breaks.
    LutronDevices broken;
    const QByteArray whole = testData(QStringLiteral("small-config.xml"));
    // The cut falls inside the second device's start tag. Device 10 is closed by then and stays;
    // device 9 is not filed.
    const LutronDevices::ReadResult cut = read(broken, whole.left(whole.indexOf("Hall Lights")));
    QVERIFY(!cut.bComplete);
    QCOMPARE(broken.my_pDeviceMap->keys(), QStringList {QStringLiteral("10")});

    LutronDevices live;
    // A null device is reported as damaged, not as refused.
    QCOMPARE(broken.loadConfigFrom(nullptr, live), LutronDevices::ConfigDamaged);
}

void tst_LutronConfigFile::acceptance_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<LutronDevices::ConfigLoad>("expected");

    const QByteArray small = testData(QStringLiteral("small-config.xml"));
    QTest::newRow("same system") << small << LutronDevices::ConfigAccepted;
    // The search text must be the escaped password as it stands in the file. The plain form would
    // match nothing, and the row would silently turn into the accepted one.
    QTest::newRow("another password") << QByteArray(small).replace("p&amp;&lt;w&quot;d", "other")
                                      << LutronDevices::ConfigRefused;
    QTest::newRow("password in another case") << QByteArray(small).replace("p&amp;", "P&amp;")
                                              << LutronDevices::ConfigRefused;
    QTest::newRow("another address") << QByteArray(small).replace("127.0.0.5", "127.0.0.6")
                                     << LutronDevices::ConfigRefused;
    QTest::newRow("another user") << QByteArray(small).replace("installer", "lutron") << LutronDevices::ConfigRefused;
    QTest::newRow("another GUID") << QByteArray(small).replace("7ccee6", "7ccee7") << LutronDevices::ConfigRefused;
    // The live system of acceptance has a GUID, so an empty one in the file is a mismatch.
    // reportSystemReloads covers the case where both are empty.
    QTest::newRow("empty GUID against a database system")
            << QByteArray(small).replace("7ccee645777f46459a3d5216b6e54d5a", "") << LutronDevices::ConfigRefused;
    // Five bytes less break the closing root tag. All devices have been read by that point, and
    // the file still counts as damaged.
    QTest::newRow("truncated") << small.left(small.size() - 5) << LutronDevices::ConfigDamaged;
    QTest::newRow("cut inside a device") << small.left(small.indexOf("<button")) << LutronDevices::ConfigDamaged;
    // The first root is complete and its identity matches, so the verdict has to wait until the
    // input is read to its end.
    QTest::newRow("garbage after the root") << small + "<devices/>" << LutronDevices::ConfigDamaged;
    // The length is spelled out because the data starts with a NUL byte; without it the array
    // would be empty and repeat the next row.
    QTest::newRow("not XML") << QByteArray("\x00\xff garbage", 10) << LutronDevices::ConfigDamaged;
    QTest::newRow("empty file") << QByteArray() << LutronDevices::ConfigDamaged;
}

void tst_LutronConfigFile::acceptance()
{
    QFETCH(QByteArray, file);
    QFETCH(LutronDevices::ConfigLoad, expected);

    LutronDevices live;
    setIdentity(live, QStringLiteral("7ccee645777f46459a3d5216b6e54d5a"), QStringLiteral("127.0.0.5"),
                QStringLiteral("installer"), QStringLiteral("p&<w\"d"));

    // The configuration holds a binding of its own that a load must keep.
    LutronDevices config;
    setIdentity(config, live.my_sGUID, live.my_sIP, live.my_sUsername, live.my_sPassword);
    // Device 10 is in the file as well, so an accepted load replaces it together with button u9.
    // Device 5 below is not in the file and must stay.
    addButton(addDevice(config, QStringLiteral("10"), QStringLiteral("Old kitchen")), QStringLiteral("u9"),
              QStringLiteral("Old"), QString(), QStringLiteral("7"));
    addDevice(config, QStringLiteral("5"), QStringLiteral("Only in the configuration"));
    // A load must keep the map object itself, not just its content, or whoever holds this pointer
    // would be looking at the old map.
    QMap<QString, LutronDevice *> *map = config.my_pDeviceMap;
    const QStringList before = describe(config);

    QCOMPARE(load(config, file, live), expected);
    QCOMPARE(config.my_pDeviceMap, map);
    // Refused and damaged files must change nothing at all. For the truncated row this means that
    // devices already read may not reach the configuration before the whole file has been judged.
    if (expected != LutronDevices::ConfigAccepted) {
        QCOMPARE(describe(config), before);
        return;
    }
    LutronDevices small;
    fillSmall(small);
    small.my_pDeviceMap->value(QStringLiteral("10"))->my_lButtons.at(1)->my_sActionName.clear();
    QStringList wanted = describe(small);
    // The device only the configuration had stays, in key order.
    wanted.insert(wanted.indexOf(QStringLiteral("device 9|Hall Lights|9|")),
                  QStringLiteral("device 5|Only in the configuration|5|"));
    QCOMPARE(describe(config), wanted);
    // Comes last because the load has replaced the old device 10, which the model holds on to
    // until this call.
    config.releaseReplacedDevices();
}

void tst_LutronConfigFile::reportSystemReloads()
{
    LutronDevices live;
    live.parseLutronJSON(bodyAlone(QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json")));
    // A report supplies devices but no GUID or login, so the identity is set by hand, with the
    // GUID left empty.
    setIdentity(live, QString(), QStringLiteral("127.0.0.7"), QStringLiteral("lutron"), QStringLiteral("quokkaframe"));

    LutronDevices config;
    setIdentity(config, live.my_sGUID, live.my_sIP, live.my_sUsername, live.my_sPassword);
    LutronDevice *pico = addDevice(config, QStringLiteral("30"), QStringLiteral("Pico"));
    // Key index 2 of Pico 30 is component 4. The button has no player or action, so the key alone
    // has to survive the reload.
    addButton(pico, QString(), QString(), QString(), QString())->copyKeyFrom(*live.my_pDeviceMap->value(QStringLiteral("30"))->buttonAt(2));
    const QByteArray file = config.writeConfigToXML();
    QVERIFY(file.contains("GUID=\"\""));

    LutronDevices reloaded;
    QCOMPARE(load(reloaded, file, live), LutronDevices::ConfigAccepted);
    QCOMPARE(describe(reloaded), describe(config));

    // An empty GUID is no wildcard: the credentials still have to match.
    LutronDevices other;
    // Changed after the file was written, so the file still carries the earlier password.
    live.my_sPassword = QStringLiteral("changed");
    QCOMPARE(load(other, file, live), LutronDevices::ConfigRefused);
    // A refused load leaves a fresh target without devices and without the file's address.
    QVERIFY(other.my_pDeviceMap->isEmpty());
    QVERIFY(other.my_sIP.isEmpty());
}

void tst_LutronConfigFile::keysSurviveARoundTrip()
{
    // The five-button Pico: keys 2 to 5 share their Name's pattern with
    // nothing but their label suffix.
    LutronDevices live;
    live.parseLutronJSON(bodyAlone(QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json")));
    // Adds device 50 beside the report's devices. Its key is named "Up (Hall)", which looks like a
    // name followed by an engraving, while the real engraving is E.
    live.parseLutronXML(QStringLiteral("<Device Name=\"K\" IntegrationID=\"50\"><Component ComponentNumber=\"6\">"
                                       "<Button Name=\"Up (Hall)\" UUID=\"u6\" Engraving=\"E\"/></Component></Device>"));
    setIdentity(live, QString(), QStringLiteral("127.0.0.7"), QStringLiteral("lutron"), QStringLiteral("pw"));

    LutronDevices config;
    setIdentity(config, QString(), live.my_sIP, live.my_sUsername, live.my_sPassword);
    const LutronDevice *pico = live.my_pDeviceMap->value(QStringLiteral("30"));
    const LutronDevice *keypad = live.my_pDeviceMap->value(QStringLiteral("50"));
    addButton(addDevice(config, QStringLiteral("30"), pico->my_sName), QString(), QString(), QString(), QString())
            ->copyKeyFrom(*pico->buttonAt(2));
    addButton(addDevice(config, QStringLiteral("50"), keypad->my_sName), QString(), QString(), QString(), QString())
            ->copyKeyFrom(*keypad->buttonAt(0));

    LutronDevices reloaded;
    QCOMPARE(load(reloaded, config.writeConfigToXML(), live), LutronDevices::ConfigAccepted);
    // The configuration stores one key per device, so the key found at index 2 in the live Pico
    // stands at index 0 here.
    const LutronButton *picoKey = reloaded.my_pDeviceMap->value(QStringLiteral("30"))->buttonAt(0);
    QCOMPARE(picoKey->my_sComponentNumber, QStringLiteral("4"));
    // Goes from the stored key back to the live one: component 4 is found at index 2, whose label
    // is "Button 3 (Skip)". The stored button itself has no label.
    QCOMPARE(pico->my_lKeyLabels.at(pico->indexOfKey(*picoKey)), QStringLiteral("Button 3 (Skip)"));
    const LutronButton *keypadKey = reloaded.my_pDeviceMap->value(QStringLiteral("50"))->buttonAt(0);
    QCOMPARE(keypadKey->my_sName, QStringLiteral("Up (Hall)"));
    QCOMPARE(keypadKey->my_sUUID, QStringLiteral("u6"));
    QCOMPARE(keypadKey->my_sComponentNumber, QStringLiteral("6"));
    QCOMPARE(keypad->indexOfKey(*keypadKey), 0);
}

void tst_LutronConfigFile::awkwardValues()
{
    // Control characters cannot stand in XML 1.0; the file must still read.
    LutronDevices model;
    // An XML reader turns a raw tab or line break in an attribute into a space, so the tab and the
    // CR LF come back only if they are written as character references. The byte 0x01 is dropped,
    // which leaves "pw" before the line end.
    setIdentity(model, QStringLiteral("g"), QStringLiteral("127.0.0.5"), QStringLiteral("a\tb"), QStringLiteral("p\x01w\r\n"));
    addDevice(model, QStringLiteral("1"), QStringLiteral("Bell \x07 & <Hall>"));
    LutronDevices back;
    QVERIFY(read(back, model.writeConfigToXML()).bComplete);
    QCOMPARE(back.my_sUsername, QStringLiteral("a\tb"));
    QCOMPARE(back.my_sPassword, QStringLiteral("pw\r\n"));
    // Two spaces remain where the control character stood between them.
    QCOMPARE(back.my_pDeviceMap->value(QStringLiteral("1"))->my_sName, QStringLiteral("Bell  & <Hall>"));

    // Entities of an internal subset are not a way to grow the model.
    QByteArray bomb("<?xml version=\"1.0\"?><!DOCTYPE devices [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaa\">");
    QByteArray ref("&a;");
    // Each entity repeats the one before it ten times. After the nine steps from b to j, a single
    // reference to j stands for 10^9 copies of a's text.
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += "<!ENTITY " + QByteArray(1, c) + " \"" + ref.repeated(10) + "\">";
        ref = "&" + QByteArray(1, c) + ";";
    }
    bomb += "]><devices GUID=\"" + ref + "\"/>";
    LutronDevices bombed;
    read(bombed, bomb);
    // Whether the read reports an error is left open; what counts is that the value stays below a
    // million characters.
    QVERIFY(bombed.my_sGUID.size() < 1000000);
}

// The tests need no windows, so the guiless main with its QCoreApplication is enough.
QTEST_GUILESS_MAIN(tst_LutronConfigFile)
#include "tst_lutronconfigfile.moc"

// The player's "/SyncStatus" reader and the grouping queries built on it,
// fed with documents directly (no network).

#include "devices/MUSCDevice.h"
#include "MessageCapture.h"
#include "devices/PlayerStatus.h"

#include <QPointer>
#include <QStringList>
#include <QtTest>

#include <optional>

namespace {

// Runs hand-built SyncStatus documents through the device's parser and checks the fields it leaves
// on the device, the signals it sends and the lines it logs. For each test, init makes a new
// device and hooks its signals to a list of labels. Since feed empties that list and the log
// before it parses, a check after feed sees the effects of that one document. Device state carries
// over from one feed to the next within a test, and several tests rest on that: what a document
// leaves out matters as much as what it says.
QString doc(const QString &sAttributes, const QString &sChildren = QString())
{
    return QStringLiteral("<SyncStatus %1>%2</SyncStatus>").arg(sAttributes, sChildren);
}

} // namespace

// QtTest runs init before and cleanup after each test function and each data row. A slot ending in
// _data only supplies rows to the slot of the same name.
class tst_SyncStatus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void zoneFlagsSetOnlyByTrueClearedOnlyByAbsence();
    void slavesAndMasterFollowTheDocument();
    void nameRule_data();
    void nameRule();
    void nameWithoutAnnounceNameIsNull();
    void outputLevelRounding_data();
    void outputLevelRounding();
    void volumeChangesOnlyOnNewValidNumber();
    void bluetoothOutput();
    void upgradeStagesLogOncePerStage();
    void upgradeCounters();
    void signalsInDocumentOrder();
    void badBodyClearsGroupingZonesAndBluetooth_data();
    void badBodyClearsGroupingZonesAndBluetooth();
    void malformedTailKeepsWhatWasRead();

private:
    int count(const QString &sSignal) const { return my_aSignals.count(sSignal); }
    // Needs the capture that init starts: reading through an empty optional is undefined.
    int messageCount(const QString &sText) const { return my_aLog->count(sText); }
    void feed(const QString &sBody)
    {
        // Clearing has to come before the parse, because the slots append while it runs: sender
        // and receiver share a thread, so a signal is already in the list when the parser returns.
        my_aSignals.clear();
        my_aLog->clear();
        my_pDevice->parseSyncStatusXML(sBody);
    }

    MUSCDevice *my_pDevice = nullptr;
    QStringList my_aSignals;
    std::optional<MessageCapture> my_aLog;
};

void tst_SyncStatus::init()
{
    my_pDevice = new MUSCDevice(nullptr);
    // The device falls back to Den when neither group nor zone gives a name; the name checks and
    // the upgrade log lines expect it.
    my_pDevice->my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Den"));
    my_aSignals.clear();
    my_aLog.emplace(MessageCapture::Echo::On);

    MUSCDevice *d = my_pDevice;
    // The lambdas capture this pointer by value. The list outlives the device, and deleting the
    // device drops the connections, so labels are not doubled in the next test.
    QStringList *s = &my_aSignals;
    connect(d, &MUSCDevice::PlayerModelChanged, this, [s]() { s->append(QStringLiteral("Model")); });
    connect(d, &MUSCDevice::PlayerGroupingChanged, this, [s]() { s->append(QStringLiteral("Grouping")); });
    connect(d, &MUSCDevice::PlayerZoneChanged, this, [s]() { s->append(QStringLiteral("Zone")); });
    connect(d, &MUSCDevice::PlayerUpgradingStatusChanged, this, [s]() { s->append(QStringLiteral("Upgrading")); });
    connect(d, &MUSCDevice::PlayerVolumeChanged, this, [s]() { s->append(QStringLiteral("Volume")); });
    connect(d, &MUSCDevice::PlayerOutLevelChanged, this,
            [s](int nLevel) { s->append(QStringLiteral("OutLevel:%1").arg(nLevel)); });
    connect(d, &MUSCDevice::PlayerOutputChanged, this, [s]() { s->append(QStringLiteral("Output")); });
    connect(d, &MUSCDevice::PlayerBTOutputStateChanged, this, [s]() { s->append(QStringLiteral("BTState")); });
    connect(d, &MUSCDevice::PlayerBTOutputCodecChanged, this,
            [s](QString sCodec) { s->append(QStringLiteral("BTCodec:") + sCodec); });
}

// Runs after a failed test as well, so a check that returns early leaks neither device nor
// capture.
void tst_SyncStatus::cleanup()
{
    my_aLog.reset();
    delete my_pDevice;
    my_pDevice = nullptr;
}

void tst_SyncStatus::zoneFlagsSetOnlyByTrueClearedOnlyByAbsence()
{
    feed(doc(QStringLiteral("zoneSlave=\"true\" zone=\"Zone 2\"")));
    QVERIFY(my_pDevice->my_bZoneSlave);
    QVERIFY(my_pDevice->isSlave());
    QVERIFY(!my_pDevice->isMaster());
    QCOMPARE(count(QStringLiteral("Zone")), 1);

    feed(doc(QStringLiteral("zoneSlave=\"true\" zone=\"Zone 2\"")));
    QCOMPARE(count(QStringLiteral("Zone")), 0);

    // The value false does not clear the flag, which stays set from the documents before. Leaving
    // the attribute out, as the next document does, clears it.
    feed(doc(QStringLiteral("zoneSlave=\"false\"")));
    QVERIFY(my_pDevice->my_bZoneSlave);
    QCOMPARE(count(QStringLiteral("Zone")), 0);

    feed(doc(QString()));
    QVERIFY(!my_pDevice->my_bZoneSlave);
    QVERIFY(!my_pDevice->isSlave());
    QCOMPARE(count(QStringLiteral("Zone")), 1);

    feed(doc(QStringLiteral("zoneMaster=\"true\"")));
    QVERIFY(my_pDevice->my_bZoneMaster);
    QVERIFY(my_pDevice->isMaster());
    QCOMPARE(count(QStringLiteral("Zone")), 1);
    // One document does both: the missing zoneMaster is cleared and zoneSlave is set. The two
    // changes share a single Zone signal.
    feed(doc(QStringLiteral("zoneSlave=\"true\"")));
    QVERIFY(!my_pDevice->my_bZoneMaster);
    QVERIFY(my_pDevice->my_bZoneSlave);
    QCOMPARE(count(QStringLiteral("Zone")), 1);
}

// Each document states the whole grouping: slaves it does not name go away, and so does the master
// when no master element comes. A missing group attribute and an empty master element keep the old
// value instead.
void tst_SyncStatus::slavesAndMasterFollowTheDocument()
{
    feed(doc(QStringLiteral("group=\"Kitchen\""),
             QStringLiteral("<slave id=\"10.0.0.1\"/><slave id=\"10.0.0.2\"/><slave id=\"10.0.0.3\"/>")));
    QCOMPARE(*my_pDevice->my_pSlaves,
             QStringList({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}));
    QCOMPARE(count(QStringLiteral("Grouping")), 1);
    QVERIFY(my_pDevice->isMaster());
    QCOMPARE(my_pDevice->getSlaveCount(), 3);
    QCOMPARE(my_pDevice->getSlaveIP(2), QStringLiteral("10.0.0.3"));
    // For three slaves the indexes run from 0 to 2. Past either end the answer is an empty string,
    // not the nearest slave.
    QCOMPARE(my_pDevice->getSlaveIP(3), QString());
    QCOMPARE(my_pDevice->getSlaveIP(-1), QString());

    // Naming only the first slave drops the others, one log pair each, one signal.
    feed(doc(QStringLiteral("group=\"Kitchen\""), QStringLiteral("<slave id=\"10.0.0.1\"/>")));
    QCOMPARE(*my_pDevice->my_pSlaves, QStringList({QStringLiteral("10.0.0.1")}));
    QCOMPARE(count(QStringLiteral("Grouping")), 1);
    QCOMPARE(messageCount(QStringLiteral("Removed slave: 10.0.0.2")), 1);
    QCOMPARE(messageCount(QStringLiteral("Removed slave: 10.0.0.3")), 1);
    // Each removal logs how many slaves are left: from three, the first leaves 2 and the second
    // leaves 1.
    QCOMPARE(messageCount(QStringLiteral("Count 2")), 1);
    QCOMPARE(messageCount(QStringLiteral("Count 1")), 1);

    // removeSlave never touches the list; only documents do.
    my_pDevice->removeSlave(my_pDevice);
    QCOMPARE(my_pDevice->getSlaveCount(), 1);

    // A master element; no slave element empties the list.
    feed(doc(QString(), QStringLiteral("<master>10.0.0.9</master>")));
    QVERIFY(my_pDevice->my_pSlaves->isEmpty());
    QCOMPARE(my_pDevice->my_sMasterIP, QStringLiteral("10.0.0.9"));
    QCOMPARE(my_pDevice->getMasterIP(), QStringLiteral("10.0.0.9"));
    QVERIFY(my_pDevice->isSlave());
    QVERIFY(!my_pDevice->isMaster());
    QCOMPARE(count(QStringLiteral("Grouping")), 1);
    // The group attribute was absent: the old name stays.
    QCOMPARE(my_pDevice->getName(), QStringLiteral("Kitchen"));

    // An empty master element counts as seen but changes nothing.
    feed(doc(QString(), QStringLiteral("<master/>")));
    // Had the empty element counted as absent, the address would be gone, as it is after the next
    // document.
    QCOMPARE(my_pDevice->my_sMasterIP, QStringLiteral("10.0.0.9"));
    QCOMPARE(count(QStringLiteral("Grouping")), 0);

    feed(doc(QString()));
    QVERIFY(my_pDevice->my_sMasterIP.isEmpty());
    QVERIFY(!my_pDevice->isSlave());
    QCOMPARE(my_pDevice->getMasterIP(), QString());
    QCOMPARE(count(QStringLiteral("Grouping")), 1);
    QCOMPARE(my_pDevice->getName(), QStringLiteral("Den"));
}

// The rows fix an order of preference: the group name when the player is grouped and that name is
// not empty, then the zone name for a zone slave or master, then the announced name.
void tst_SyncStatus::nameRule_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("name");

    QTest::newRow("grouped slave shows its group")
            << doc(QStringLiteral("group=\"Kitchen\""), QStringLiteral("<master>10.0.0.9</master>"))
            << QStringLiteral("Kitchen");
    QTest::newRow("grouped master shows its group")
            << doc(QStringLiteral("group=\"Kitchen\""), QStringLiteral("<slave id=\"10.0.0.1\"/>"))
            << QStringLiteral("Kitchen");
    QTest::newRow("grouped, empty group name")
            << doc(QStringLiteral("group=\"\""), QStringLiteral("<master>10.0.0.9</master>")) << QStringLiteral("Den");
    // A group name alone is not enough: with no master, slave or zone flag the player counts as
    // ungrouped.
    QTest::newRow("group name but not grouped") << doc(QStringLiteral("group=\"Kitchen\"")) << QStringLiteral("Den");
    QTest::newRow("zone slave") << doc(QStringLiteral("zoneSlave=\"true\" zone=\"Zone 2\""))
                                << QStringLiteral("Zone 2");
    // A zone master does not fall back to Den when the document names no zone; the answer is the
    // empty zone name.
    QTest::newRow("zone master without zone name") << doc(QStringLiteral("zoneMaster=\"true\"")) << QString();
    // There is no master or slave element here, yet Kitchen wins: the zone flag is enough for the
    // group name to count.
    QTest::newRow("group wins over zone")
            << doc(QStringLiteral("group=\"Kitchen\" zoneSlave=\"true\" zone=\"Zone 2\"")) << QStringLiteral("Kitchen");
    QTest::newRow("plain player") << doc(QString()) << QStringLiteral("Den");
}

void tst_SyncStatus::nameRule()
{
    QFETCH(QString, body);
    QFETCH(QString, name);
    feed(body);
    QCOMPARE(my_pDevice->getName(), name);
    // Everything that shows a device calls it through the base.
    AbstractQuiloDevice *pBase = my_pDevice;
    // This fails if getName merely hides the base method instead of overriding it.
    QCOMPARE(pBase->getName(), name);
}

void tst_SyncStatus::nameWithoutAnnounceNameIsNull()
{
    my_pDevice->my_aAnnounceMap.clear();
    feed(doc(QString()));
    // The stricter check: comparing with QString() would accept an empty string that is not null.
    QVERIFY(my_pDevice->getName().isNull());
}

void tst_SyncStatus::outputLevelRounding_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("level");

    QTest::newRow("3.5 up") << QStringLiteral("outlevel=\"3.5\"") << true << 4;
    QTest::newRow("-3.5 up") << QStringLiteral("outlevel=\"-3.5\"") << true << -3;
    QTest::newRow("2.5 up") << QStringLiteral("outlevel=\"2.5\"") << true << 3;
    QTest::newRow("-2.5 up") << QStringLiteral("outlevel=\"-2.5\"") << true << -2;
    QTest::newRow("db") << QStringLiteral("db=\"-20.4\"") << true << -20;
    // Both attributes write the same level, so the later one in the document stays, and one signal
    // goes out with the final level.
    QTest::newRow("db after outlevel wins") << QStringLiteral("outlevel=\"1\" db=\"7\"") << true << 7;
    QTest::newRow("outlevel after db wins") << QStringLiteral("db=\"7\" outlevel=\"1\"") << true << 1;
    QTest::newRow("not a number") << QStringLiteral("outlevel=\"loud\"") << false << 0;
    QTest::newRow("empty") << QStringLiteral("db=\"\"") << false << 0;
    QTest::newRow("nan") << QStringLiteral("db=\"nan\"") << false << 0;
    QTest::newRow("inf") << QStringLiteral("db=\"inf\"") << false << 0;
    // Finite, but outside the range of int, so it has to be refused before a conversion that would
    // be undefined.
    QTest::newRow("beyond int") << QStringLiteral("db=\"1e300\"") << false << 0;
}

void tst_SyncStatus::outputLevelRounding()
{
    QFETCH(QString, attributes);
    QFETCH(bool, changed);
    QFETCH(int, level);

    // Read from the fresh device, not assumed. Rows that expect a change need a level different
    // from this one, since an equal level sends no signal.
    const int nBefore = my_pDevice->my_pPlayerStatus->my_nOutLevel;
    feed(doc(attributes));
    if (changed) {
        QCOMPARE(my_pDevice->my_pPlayerStatus->my_nOutLevel, level);
        QCOMPARE(my_aSignals, QStringList({QStringLiteral("OutLevel:%1").arg(level)}));
        QCOMPARE(messageCount(QStringLiteral("9outLevelChanged from syncStatus%1").arg(level)), 1);
        // The same level again is no change (with two attributes each one
        // compares on its own, so the first one does change it back).
        if (attributes.count(QLatin1Char('=')) == 1) {
            feed(doc(attributes));
            QVERIFY(my_aSignals.isEmpty());
        }
    } else {
        QCOMPARE(my_pDevice->my_pPlayerStatus->my_nOutLevel, nBefore);
        QVERIFY(my_aSignals.isEmpty());
    }
}

void tst_SyncStatus::volumeChangesOnlyOnNewValidNumber()
{
    feed(doc(QStringLiteral("volume=\"30\"")));
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_nVolume, 30);
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("Volume")}));
    QCOMPARE(messageCount(QStringLiteral("9volume:30")), 1);

    feed(doc(QStringLiteral("volume=\"30\"")));
    QVERIFY(my_aSignals.isEmpty());
    // A number with trailing characters is refused as a whole; it is not read as 3.
    feed(doc(QStringLiteral("volume=\"3x\"")));
    QVERIFY(my_aSignals.isEmpty());
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_nVolume, 30);
}

void tst_SyncStatus::bluetoothOutput()
{
    // The first element reports the id even when it is empty: it was never set.
    feed(doc(QString(), QStringLiteral("<bluetoothOutput id=\"\"/>")));
    // No Output signal: with an empty id the output was off and stays off. A missing codec is
    // reported as None.
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("BTState"), QStringLiteral("BTCodec:None")}));
    QVERIFY(!my_pDevice->my_bBluetoothOutput);

    feed(doc(QString(), QStringLiteral("<bluetoothOutput id=\"\"/>")));
    QVERIFY(my_aSignals.isEmpty());

    feed(doc(QString(), QStringLiteral("<bluetoothOutput id=\"aa:bb\" codec=\"AAC\" name=\"Phones\"/>")));
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("BTState"), QStringLiteral("BTCodec:AAC"), QStringLiteral("Output")}));
    QVERIFY(my_pDevice->my_bBluetoothOutput);
    QCOMPARE(my_pDevice->my_sBluetoothID, QStringLiteral("aa:bb"));
    QCOMPARE(my_pDevice->my_sBluetoothName, QStringLiteral("Phones"));
    QCOMPARE(messageCount(QStringLiteral("5PlayerOutputChangedtrue")), 1);

    // A document without the element turns the output off.
    feed(doc(QString()));
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("BTState"), QStringLiteral("BTCodec:None"), QStringLiteral("Output")}));
    QVERIFY(!my_pDevice->my_bBluetoothOutput);
    QCOMPARE(my_pDevice->my_sBluetoothID, QString());
    QCOMPARE(my_pDevice->my_sBluetoothCodec, QStringLiteral("None"));
    QCOMPARE(messageCount(QStringLiteral("5PlayerOutputChangedfalse")), 1);

    feed(doc(QString()));
    QVERIFY(my_aSignals.isEmpty());
}

void tst_SyncStatus::upgradeStagesLogOncePerStage()
{
    // Given a value first, so that the check below shows that entering a stage empties it.
    my_pDevice->my_pPlayerStatus->my_sNotifyURL = QStringLiteral("/notify?id=1");
    const QString sStage1 = doc(QString(), QStringLiteral("<UpgradeStatusStage1/>"));

    feed(sStage1);
    QVERIFY(my_pDevice->my_bUpgrading);
    QCOMPARE(my_pDevice->my_nUpgradeStage, 1);
    QCOMPARE(my_pDevice->my_pPlayerStatus->my_sNotifyURL, QString());
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("Upgrading")}));
    QCOMPARE(messageCount(QStringLiteral("Den entered stage 1")), 1);

    feed(sStage1);
    QVERIFY(my_aSignals.isEmpty());
    QCOMPARE(messageCount(QStringLiteral("Den entered stage 1")), 0);

    // The player is already upgrading, but a different stage counts as a change and signals again.
    feed(doc(QString(), QStringLiteral("<UpgradeStatusStage2/>")));
    QCOMPARE(my_pDevice->my_nUpgradeStage, 2);
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("Upgrading")}));
    QCOMPARE(messageCount(QStringLiteral("Den entered stage 2")), 1);

    // Nothing in a document ends the upgrade.
    feed(doc(QString()));
    QVERIFY(my_pDevice->my_bUpgrading);
}

void tst_SyncStatus::upgradeCounters()
{
    feed(doc(QString(), QStringLiteral("<UpgradeStatusStage1><git>abc123</git><total>5</total><step>2</step>"
                                       "<percent>40</percent><retry>1</retry><error>7</error>"
                                       "<abortable>1</abortable></UpgradeStatusStage1>")));
    QCOMPARE(my_pDevice->my_sGit, QStringLiteral("abc123"));
    QCOMPARE(my_pDevice->my_nUpgradeTotal, 5);
    QCOMPARE(my_pDevice->my_nUpgradeStep, 2);
    QCOMPARE(my_pDevice->my_nUpgradePercent, 40);
    QCOMPARE(my_pDevice->my_nUpgradeRetry, 1);
    QCOMPARE(my_pDevice->my_nUpgradeError, 7);
    QCOMPARE(my_pDevice->my_nUpgradeAbortable, 1);
    QCOMPARE(count(QStringLiteral("Upgrading")), 1);
    QCOMPARE(messageCount(QStringLiteral("upgrade percent 40")), 1);

    // Numbers that do not read, and elements without text, change nothing.
    feed(doc(QString(), QStringLiteral("<total>five</total><step/><percent><x/></percent><git/>")));
    // Each element fails in its own way: five is no number, step is empty, percent holds an
    // element where text belongs, and git has no text. The values from the first document stay.
    QCOMPARE(my_pDevice->my_nUpgradeTotal, 5);
    QCOMPARE(my_pDevice->my_nUpgradeStep, 2);
    QCOMPARE(my_pDevice->my_nUpgradePercent, 40);
    QCOMPARE(my_pDevice->my_sGit, QStringLiteral("abc123"));
    QCOMPARE(count(QStringLiteral("Upgrading")), 0);
}

// On a new device each of these values is a change. Volume and outlevel stand before zoneMaster in
// the document, yet Zone is sent before Volume: apart from the Bluetooth pair, the order of the
// text does not decide the order of the signals.
void tst_SyncStatus::signalsInDocumentOrder()
{
    feed(doc(QStringLiteral("model=\"X100\" group=\"Kitchen\" volume=\"12\" outlevel=\"-3\" zoneMaster=\"true\""),
             QStringLiteral("<slave id=\"10.0.0.1\"/><bluetoothOutput id=\"aa\" codec=\"APTX\"/>"
                            "<UpgradeStatusStage2/>")));
    // The two Bluetooth signals go out while reading; the rest at the end, in a fixed order.
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("BTState"), QStringLiteral("BTCodec:APTX"), QStringLiteral("Model"), QStringLiteral("Grouping"), QStringLiteral("Zone"), QStringLiteral("Upgrading"), QStringLiteral("Volume"), QStringLiteral("OutLevel:-3"), QStringLiteral("Output")}));
    QCOMPARE(my_pDevice->my_sModel, QStringLiteral("X100"));
}

// These bodies yield no usable SyncStatus content, so master, slaves, zone flags and Bluetooth
// output count as absent and are cleared.
void tst_SyncStatus::badBodyClearsGroupingZonesAndBluetooth_data()
{
    QTest::addColumn<QString>("body");
    QTest::newRow("empty") << QString();
    QTest::newRow("not xml") << QStringLiteral("HTTP/1.1 junk, not a document");
    QTest::newRow("truncated") << QStringLiteral("<Sync");
    // The explicit length keeps the text behind the NUL: 11 characters, the NUL and 19 more make
    // 31. Without it the string would end at the NUL, and the zoneSlave attribute, which must not
    // take effect, would drop out of the test.
    QTest::newRow("nul inside") << QString::fromLatin1("<SyncStatus\0 zoneSlave=\"true\"/>", 31);
    QTest::newRow("other document") << QStringLiteral("<status><state>play</state></status>");
    // Opens 5000 elements and closes none, a depth that a reader recursing per element would have
    // to survive.
    QTest::newRow("deeply nested junk") << QStringLiteral("<a>").repeated(5000);
}

void tst_SyncStatus::badBodyClearsGroupingZonesAndBluetooth()
{
    QFETCH(QString, body);
    feed(doc(QStringLiteral("group=\"Kitchen\" zoneSlave=\"true\" zoneMaster=\"true\""),
             QStringLiteral("<master>10.0.0.9</master><slave id=\"10.0.0.1\"/><bluetoothOutput id=\"aa\"/>")));
    // Proves the starting state; otherwise the checks for cleared flags would also pass on a
    // device that had never set them.
    QVERIFY(my_pDevice->isSlave() && my_pDevice->isMaster() && my_pDevice->my_bBluetoothOutput);

    feed(body);
    QVERIFY(!my_pDevice->isSlave());
    QVERIFY(!my_pDevice->isMaster());
    QVERIFY(!my_pDevice->my_bBluetoothOutput);
    QCOMPARE(count(QStringLiteral("Grouping")), 1);
    QCOMPARE(count(QStringLiteral("Zone")), 1);
    QCOMPARE(count(QStringLiteral("Output")), 1);
    QCOMPARE(count(QStringLiteral("Model")), 0);
}

// The text breaks off inside the second slave's id. What came before is applied and signalled as
// usual, and the cut-off slave is not added.
void tst_SyncStatus::malformedTailKeepsWhatWasRead()
{
    feed(QStringLiteral("<SyncStatus model=\"X200\" etag=\"42\"><master>10.0.0.9</master>"
                        "<slave id=\"10.0.0.1\"/><slave id="));
    QCOMPARE(my_pDevice->my_sModel, QStringLiteral("X200"));
    QCOMPARE(my_pDevice->my_sSyncStatusEtag, QStringLiteral("42"));
    QCOMPARE(my_pDevice->my_sMasterIP, QStringLiteral("10.0.0.9"));
    QCOMPARE(*my_pDevice->my_pSlaves, QStringList({QStringLiteral("10.0.0.1")}));
    QCOMPARE(my_aSignals, QStringList({QStringLiteral("Model"), QStringLiteral("Grouping")}));
}

QTEST_MAIN(tst_SyncStatus)
#include "tst_syncstatus.moc"

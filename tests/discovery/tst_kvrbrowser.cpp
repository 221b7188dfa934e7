/*
 * Checks how KVRBrowser turns discovery datagrams into device objects, updates them and drops them
 * again. Packets take one of two routes: the byte helpers build them and Host::feed() hands them
 * straight to the parser, or a DeviceFarm sends them over loopback to the browser's own socket.
 * Results are read from signal spies, from lookups by key and from log lines that a message
 * handler collects in capturedLog. That list is shared by all tests and building a Host adds to
 * it, so tests that compare it exactly clear it after that point. The Host's window is the parent
 * of manager, browser and devices, so everything goes when it does.
 */
#include "devices/AbstractQuiloDevice.h"
#include "DeviceFarm.h"
#include "discovery/KVRBrowser.h"
#include "discovery/KVRPPacket.h"
#include "devices/KeypadDevice.h"
#include "devices/MUSCDevice.h"
#include "ModalAnswerer.h"
#include "discovery/PlayerManager.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUdpSocket>
#include <QWidget>
#include <QtTest>

namespace {

using Pairs = QList<QPair<QByteArray, QByteArray>>;

// Six bytes that open a well-formed datagram. The filing rows cut the same six from
// queryDatagram() with mid(6) to place a query in front of other messages.
const QByteArray kHeader = QByteArray::fromHex("064b56525001");
const QByteArray kMac = QByteArray::fromHex("005e01aabb01");
// The bytes of kMac as lowercase hex joined by underscores. Change both together, since the
// expected keys are built from this text.
const QString kMacText = QStringLiteral("00_5e_01_aa_bb_01");

// Writes the class as two bytes, high byte first, then the pair count, then each key and value
// behind a one-byte length. One pair "port" and "11000" gives 3 + 1 + 4 + 1 + 5 = 14 bytes. No
// text may exceed 255 bytes.
QByteArray record(quint16 deviceClass, const Pairs &pairs)
{
    QByteArray r;
    r.append(char(deviceClass >> 8)).append(char(deviceClass & 0xff)).append(char(pairs.size()));
    for (const auto &p : pairs)
        r.append(char(p.first.size())).append(p.first).append(char(p.second.size())).append(p.second);
    return r;
}

// Addresses stay on loopback: a filed player starts polling at once.
QByteArray announce(const QList<QByteArray> &records, quint8 lastAddressByte = 201)
{
    // Without records the body is 13 bytes: a length and six MAC bytes, a length and four address
    // bytes, and the record count.
    QByteArray body = QByteArray(1, 6) + kMac + QByteArray::fromHex("047f0000")
            + QByteArray(1, char(lastAddressByte)) + QByteArray(1, char(records.size()));
    for (const QByteArray &r : records)
        body += r;
    // The leading length counts itself and the type byte, so an announce without records is 15
    // bytes long and says 15. As it is one byte, the body must stay within 253.
    return QByteArray(1, char(body.size() + 2)) + 'A' + body;
}

QByteArray datagram(const QByteArray &messages)
{
    return kHeader + messages;
}

QString key(const char *port)
{
    return kMacText + QLatin1Char(':') + QLatin1String(port);
}

// Builds the same text as describe(), so expected and real devices compare as plain strings.
QString filed(int deviceClass, const char *port)
{
    return QString::number(deviceClass) + QLatin1Char(' ') + key(port);
}

// What the browser logs, kept apart from the devices' own chatter.
QStringList capturedLog;
// Qt's own complaints, whoever raised them.
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

// Sorts messages into the two lists and then passes every one on, so the normal test output stays
// complete.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
    // These are prefixes and must match the browser's wording letter for letter. A browser message
    // without an entry here never reaches capturedLog, and the exact log comparisons would not
    // notice it.
    static const char *const browserTexts[] = {
            "Find some KVPR", "Send Query Awake", "error sending KVRP query", "readDatagram error",
            "invalid KVR header received", "Delete message received", "received invalid delete message",
            "received invalid announce message", "Unknown message received", "Updated KVR Device",
            "Added KVR Device", "TRy to DELETE!", "Deleted KVRDevice"};
    for (const char *text : browserTexts) {
        if (message.startsWith(QLatin1String(text))) {
            capturedLog << message;
            break;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The host window as far as the browser needs it: a widget owning the
// player registry, parent of the browser and of every device.
struct Host
{
    // Must stay the first member: members are built in declaration order, and the other two take
    // its address as their parent.
    QWidget window;
    PlayerManager *manager;
    KVRBrowser *browser;

    Host()
        : manager(new PlayerManager(&window)), browser(new KVRBrowser(&window))
    {
        // Closes the removal path: the manager reports a lost player and the browser drops it.
        // Without this connection offlinePlayerIsForgotten() could not pass.
        QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, browser, &KVRBrowser::removeKVRDeviceSlot);
    }

    // Needs neither socket nor event loop, so signals and log lines are there on return. The
    // parser gets a pointer to a copy, which keeps the caller's list unchanged.
    void feed(const QList<QByteArray> &datagrams)
    {
        for (QByteArray d : datagrams)
            browser->parsePacket(&d);
    }

    // Counts every device directly under the window, filed or not, so an object that was built and
    // then rejected shows up here until it is deleted.
    int deviceCount() const
    {
        return window.findChildren<AbstractQuiloDevice *>(QString(), Qt::FindDirectChildrenOnly).size();
    }

    // Tells the awake timer from the others by its being the repeating one. A second repeating
    // timer under the browser could make this return the wrong one.
    QTimer *awakeTimer() const
    {
        for (QTimer *t : browser->findChildren<QTimer *>())
            if (!t->isSingleShot())
                return t;
        return nullptr;
    }
};

QString describe(AbstractQuiloDevice *device)
{
    // A failed lookup or cast thus shows as readable text in a comparison instead of crashing.
    if (!device)
        return QStringLiteral("null");
    return QString::number(device->my_nDeviceClass) + QLatin1Char(' ') + device->uniqueKeyMAC();
}

} // namespace

class tst_KVRBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void discoversSimulatedDevices();
    void filing_data();
    void filing();
    void announceFillsIdentity_data();
    void announceFillsIdentity();
    void changedAnnounceUpdatesInPlace();
    void offlinePlayerIsForgotten();
    void removalInsideAFailedPollIsQuiet();
    void malformedDatagramsNeverCrash();
    void floodIsTakenInBatches();
    void portInUse();
};

void tst_KVRBrowser::initTestCase()
{
    // QSignalSpy records only registered argument types.
    qRegisterMetaType<AbstractQuiloDevice *>();
    qRegisterMetaType<MUSCDevice *>();
    // The handler replaced here is kept, because captureMessage() forwards to it.
    previousHandler = qInstallMessageHandler(captureMessage);
}

// Runs before every test function and every data row. capturedWarnings is not cleared here, so a
// test that reads it must clear it first.
void tst_KVRBrowser::init()
{
    capturedLog.clear();
}

void tst_KVRBrowser::discoversSimulatedDevices()
{
    // Declared before the Host, so the farm is already listening when the first query goes out,
    // and it outlives the browser.
    DeviceFarm farm;
    SimulatedPlayer *kitchen = farm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
    QVERIFY(kitchen);
    // A second zone of the same player: same MAC, another port, another key.
    SimulatedPlayer *zone = farm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Patio"),
                                           kitchen->mac(), 11001);
    SimulatedPlayer *den = farm.addPlayer(QHostAddress(QStringLiteral("127.0.0.3")), QStringLiteral("Den"));
    SimulatedKeypad *door = farm.addKeypad(QHostAddress(QStringLiteral("127.0.0.4")), QStringLiteral("Front Door"));
    QVERIFY(zone && den && door);
    // If another program held the discovery port, the farm would hear no query and the waits below
    // would merely time out.
    QVERIFY(farm.kvrp()->isBound());

    Host host;
    QSignalSpy added(host.browser, &KVRBrowser::AddedKVRDevice);
    QSignalSpy updated(host.browser, &KVRBrowser::UpdatedKVRDevice);
    QSignalSpy ready(host.manager, &PlayerManager::PlayerManagerAddedKVRDevice);
    QTimer *awake = host.awakeTimer();
    QVERIFY(awake);
    // Only traffic arms it, and nothing has been read yet.
    QVERIFY(!awake->isActive());

    // The burst: seven queries at about 0, 1, 2, 3, 5, 7 and 10 s.
    QVERIFY(farm.kvrp()->waitForQueries(7, 16000));
    const QList<KvrpQuery> queries = farm.kvrp()->queries();
    const int gaps[] = {1000, 1000, 1000, 2000, 2000, 3000};
    QCOMPARE(queries.first().datagram, KVRPPacket::queryDatagram());
    for (int i = 1; i < 7; ++i) {
        QCOMPARE(queries.at(i).datagram, KVRPPacket::queryDatagram());
        const qint64 gap = queries.at(i).monotonicMs - queries.at(i - 1).monotonicMs;
        // Coarse timers may be 5% off and a busy machine adds latency; the
        // first gap has no random part.
        const int lowest = gaps[i - 1] * 95 / 100 - 50;
        // For the first gap this allows 900 to 1350 ms. For the last it allows 2800 to 3700 ms, as
        // a random part of up to 250 ms comes on top.
        const int highest = gaps[i - 1] * 105 / 100 + (i == 1 ? 0 : 250) + 300;
        QVERIFY2(gap >= lowest && gap <= highest,
                 qPrintable(QStringLiteral("gap %1 was %2 ms").arg(i).arg(gap)));
    }
    // Waiting for an eighth query must fail, which shows that the burst stops at seven.
    QVERIFY(!farm.kvrp()->waitForQueries(8, 1500));

    // Seven answers per device, one device per key.
    QStringList filed;
    for (const QList<QVariant> &args : qAsConst(added))
        filed << describe(args.at(0).value<AbstractQuiloDevice *>());
    // The order in which devices answer is not fixed, so both lists are sorted before they are
    // compared.
    filed.sort();
    QStringList expected = {QStringLiteral("1 ") + kitchen->deviceKey(), QStringLiteral("1 ") + zone->deviceKey(),
                            QStringLiteral("1 ") + den->deviceKey(), QStringLiteral("5 ") + door->deviceKey()};
    expected.sort();
    QCOMPARE(filed, expected);
    // Repeated answers with the same content do not count as updates.
    QCOMPARE(updated.count(), 0);
    QCOMPARE(host.deviceCount(), 4);
    QCOMPARE(capturedLog.count(QStringLiteral("Find some KVPR")), 1);
    // count() matches whole strings, so the blank at the end of the text matters.
    QCOMPARE(capturedLog.count(QStringLiteral("Added KVR Device ")), 4);

    // The lookup takes the full key, MAC and port, since kitchen and zone share a MAC. The casts
    // also check that the announced class chose the right type.
    auto *kitchenDevice = qobject_cast<MUSCDevice *>(host.browser->getDeviceFromMac(kitchen->deviceKey()));
    auto *zoneDevice = qobject_cast<MUSCDevice *>(host.browser->getDeviceFromMac(zone->deviceKey()));
    auto *doorDevice = qobject_cast<KeypadDevice *>(host.browser->getDeviceFromMac(door->deviceKey()));
    QVERIFY(kitchenDevice && zoneDevice && doorDevice);
    QCOMPARE(kitchenDevice->my_sIPAddress, QStringLiteral("127.0.0.2"));
    QCOMPARE(zoneDevice->my_nPort, 11001);
    QCOMPARE(doorDevice->my_aAnnounceMap.value(QStringLiteral("name")), QStringLiteral("Front Door"));

    // Each player was started and wired to the registry.
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 3, 15000);

    // The answers keep the awake timer running; when it fires, one more query.
    QVERIFY(awake->isActive());
    QCOMPARE(awake->interval(), 60000);
    capturedLog.clear();
    // Called directly so that the test need not wait out the 60 s interval.
    host.browser->awakeSomeKVR();
    QCOMPARE(capturedLog, QStringList {QStringLiteral("Send Query Awake")});
    QVERIFY(farm.kvrp()->waitForQueries(8, 5000));
    QCOMPARE(farm.kvrp()->queries().at(7).datagram, KVRPPacket::queryDatagram());
    // More than 55 s left of 60 means the timer was started less than 5 s ago.
    QVERIFY(awake->remainingTime() > 55000);
    QCOMPARE(added.count(), 4);
}

// The filed and log columns are compared in order and in full, so each row also states what must
// not be logged.
void tst_KVRBrowser::filing_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QStringList>("filed");
    QTest::addColumn<int>("updates");
    QTest::addColumn<QStringList>("log");

    const QByteArray player = record(1, {{"port", "11000"}, {"name", "Den"}});
    const QString added = QStringLiteral("Added KVR Device ");
    const QString invalidAnnounce = QStringLiteral("received invalid announce message");

    QTest::newRow("class 1 and class 3 records, ports differ")
            << QList<QByteArray> {datagram(announce({player, record(3, {{"port", "11001"}})}))}
            << QStringList {filed(1, "11000"), filed(3, "11001")} << 0 << QStringList {added, added};
    // The key does not contain the class, so both devices have the same key text and both are
    // still kept.
    QTest::newRow("class 1 and class 3 records, same key")
            << QList<QByteArray> {datagram(announce({player, record(3, {{"port", "11000"}})}))}
            << QStringList {filed(1, "11000"), filed(3, "11000")} << 0 << QStringList {added, added};
    // The class 1 record with this model is skipped without a log line; only the class 5 record
    // makes a device.
    QTest::newRow("a KD300 is filed through class 5 only")
            << QList<QByteArray> {datagram(announce({record(1, {{"model", "KD300"}}), record(5, {{"model", "KD300"}})}))}
            << QStringList {filed(5, "11000")} << 0 << QStringList {added};
    // The model comparison is case-sensitive.
    QTest::newRow("model kd300 is a player")
            << QList<QByteArray> {datagram(announce({record(1, {{"model", "kd300"}})}))}
            << QStringList {filed(1, "11000")} << 0 << QStringList {added};
    QTest::newRow("classes 2 and 7 make nothing")
            << QList<QByteArray> {datagram(announce({record(2, {{"port", "1"}}), record(7, {})}))}
            << QStringList() << 0 << QStringList();
    QTest::newRow("same announce twice")
            << QList<QByteArray> {datagram(announce({player})), datagram(announce({player}))}
            << QStringList {filed(1, "11000")} << 0 << QStringList {added};
    // The address is not part of the key, so going from 201 to 202 changes the known device
    // instead of adding one.
    QTest::newRow("new address, same key: updated in place")
            << QList<QByteArray> {datagram(announce({player}, 201)), datagram(announce({player}, 202))}
            << QStringList {filed(1, "11000")} << 1 << QStringList {added, QStringLiteral("Updated KVR Device")};
    QTest::newRow("other port text: a second device")
            << QList<QByteArray> {datagram(announce({player})), datagram(announce({record(1, {{"port", "11001"}})}))}
            << QStringList {filed(1, "11000"), filed(1, "11001")} << 0 << QStringList {added, added};
    // The second record is 14 bytes long and is cut after 8, right behind the key "port", so the
    // value's length is missing. Records are filed as they are read, which is why the first
    // survives.
    QTest::newRow("second record overruns: first one kept")
            << QList<QByteArray> {datagram(announce({player, record(3, {{"port", "11001"}}).left(8)}))}
            << QStringList {filed(1, "11000")} << 0 << QStringList {added, invalidAnnounce};
    // The empty announce needs 15 bytes. This one loses its last byte, the record count, and its
    // length is set to 14 to agree with the cut.
    QTest::newRow("announce L 14")
            << QList<QByteArray> {datagram(announce({}).left(14).replace(0, 1, QByteArray(1, 14)))}
            << QStringList() << 0 << QStringList {invalidAnnounce};
    // The query is passed over silently, and reading stops after the first announce, so the class
    // 3 record is never filed.
    QTest::newRow("query, announce, announce")
            << QList<QByteArray> {datagram(KVRPPacket::queryDatagram().mid(6) + announce({player})
                                           + announce({record(3, {})}))}
            << QStringList {filed(1, "11000")} << 0 << QStringList {added};
    // The unknown message is skipped by its own length of 3, and the announce behind it is still
    // read. 90 is the code of the letter Z.
    QTest::newRow("unknown type, then an announce")
            << QList<QByteArray> {datagram(QByteArray("\x03Zz", 3) + announce({player}))}
            << QStringList {filed(1, "11000")} << 0 << QStringList {QStringLiteral("Unknown message received 90"), added};
    // The message is well formed at 12 bytes and carries the filed player's MAC, yet only log
    // lines result and the device stays.
    QTest::newRow("delete removes nothing")
            << QList<QByteArray> {datagram(announce({player})),
                                  datagram(QByteArray::fromHex("0c44 06") + kMac + QByteArray::fromHex("01 0001"))}
            << QStringList {filed(1, "11000")} << 0
            << QStringList {added, QStringLiteral("Delete message received"), QStringLiteral("TRy to DELETE!")};
    // Two entries need 14 bytes. With 13 the first is still handled, and the second, one byte
    // short, is reported as invalid.
    QTest::newRow("delete K 2, L 13")
            << QList<QByteArray> {datagram(QByteArray::fromHex("0d44 06") + kMac + QByteArray::fromHex("02 0001 00"))}
            << QStringList() << 0
            << QStringList {QStringLiteral("Delete message received"), QStringLiteral("TRy to DELETE!"), QStringLiteral("received invalid delete message")};
    // Three packets, one log line: a bare header and an empty datagram are dropped silently.
    QTest::newRow("bad header, short packet")
            << QList<QByteArray> {QByteArray::fromHex("064b565251 0100"), kHeader, QByteArray()}
            << QStringList() << 0 << QStringList {QStringLiteral("invalid KVR header received")};
}

void tst_KVRBrowser::filing()
{
    QFETCH(QList<QByteArray>, datagrams);
    // From here on this local list hides the helper function of the same name.
    QFETCH(QStringList, filed);
    QFETCH(int, updates);
    QFETCH(QStringList, log);

    Host host;
    QSignalSpy added(host.browser, &KVRBrowser::AddedKVRDevice);
    QSignalSpy updated(host.browser, &KVRBrowser::UpdatedKVRDevice);
    // Start-up has already logged by now, and those lines would spoil the exact comparison below.
    capturedLog.clear();
    host.feed(datagrams);

    QStringList seen;
    for (const QList<QVariant> &args : qAsConst(added)) {
        auto *device = args.at(0).value<AbstractQuiloDevice *>();
        seen << describe(device);
        // Each device must also be found under its own key, not just be announced by the signal.
        QVERIFY(host.browser->getDeviceFromMac(device->uniqueKeyMAC()));
    }
    QCOMPARE(seen, filed);
    QCOMPARE(updated.count(), updates);
    QCOMPARE(capturedLog, log);
    // Devices that were not filed are gone at once.
    QCOMPARE(host.deviceCount(), filed.size());
}

void tst_KVRBrowser::announceFillsIdentity_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("announceMap");

    // The expected pairs are written in ascending key order, the order in which the test reads the
    // map.
    QTest::newRow("all three pairs")
            << record(1, {{"port", "11002"}, {"model", "Q500"}, {"name", "Den"}})
            << "11002" << 11002 << "Den"
            << "Q500" << QStringList {QStringLiteral("model=Q500"), QStringLiteral("name=Den"), QStringLiteral("port=11002")};
    // The default port is also entered in the map, as if it had been announced.
    QTest::newRow("no port pair")
            << record(1, {{"name", "Den"}}) << "11000" << 11000 << "Den"
            << "" << QStringList {QStringLiteral("name=Den"), QStringLiteral("port=11000")};
    // The text "http" stays in the port text, the key and the map, while the number falls back to
    // 11000.
    QTest::newRow("port not a number")
            << record(3, {{"port", "http"}}) << "http" << 11000 << ""
            << "" << QStringList {QStringLiteral("port=http")};
    QTest::newRow("a key twice keeps the later value")
            << record(1, {{"name", "A"}, {"extra", "x"}, {"name", "B"}})
            << "11000" << 11000 << "B"
            << "" << QStringList {QStringLiteral("extra=x"), QStringLiteral("name=B"), QStringLiteral("port=11000")};
}

void tst_KVRBrowser::announceFillsIdentity()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, portText);
    QFETCH(int, port);
    QFETCH(QString, name);
    QFETCH(QString, model);
    QFETCH(QStringList, announceMap);

    Host host;
    host.feed({datagram(announce({record}, 77))});
    // The lookup uses the port text and not the number, which is what finds the "http" row.
    AbstractQuiloDevice *device = host.browser->getDeviceFromMac(kMacText + QLatin1Char(':') + portText);
    QVERIFY(device);
    QCOMPARE(device->my_sIPAddress, QStringLiteral("127.0.0.77"));
    QCOMPARE(device->my_sMAC, kMacText);
    QCOMPARE(device->my_sPort, portText);
    QCOMPARE(device->my_nPort, port);
    QCOMPARE(device->my_sName, name);
    QCOMPARE(device->my_sModel, model);
    QStringList map;
    for (auto it = device->my_aAnnounceMap.constBegin(); it != device->my_aAnnounceMap.constEnd(); ++it)
        map << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(map, announceMap);
    // This ownership is what lets deviceCount() see the device and the window delete it.
    QCOMPARE(device->parent(), &host.window);
}

void tst_KVRBrowser::changedAnnounceUpdatesInPlace()
{
    Host host;
    host.feed({datagram(announce({record(1, {{"name", "Den"}, {"model", "Q500"}})}, 201))});
    AbstractQuiloDevice *device = host.browser->getDeviceFromMac(key("11000"));
    QVERIFY(device);
    QSignalSpy updated(host.browser, &KVRBrowser::UpdatedKVRDevice);

    // Name, model and address all change. Neither announce has a port pair, so both fall back to
    // 11000 and the key stays the same.
    host.feed({datagram(announce({record(1, {{"name", "Study"}, {"model", "Q700"}})}, 202))});
    QCOMPARE(updated.count(), 1);
    // The object itself is kept, so pointers held elsewhere stay valid across an update.
    QCOMPARE(updated.at(0).at(0).value<AbstractQuiloDevice *>(), device);
    QCOMPARE(host.browser->getDeviceFromMac(key("11000")), device);
    QCOMPARE(device->my_sIPAddress, QStringLiteral("127.0.0.202"));
    QCOMPARE(device->my_aAnnounceMap.value(QStringLiteral("name")), QStringLiteral("Study"));
    // The assignment copies the announce, not the derived texts.
    QCOMPARE(device->my_sName, QStringLiteral("Den"));
    QCOMPARE(device->my_sModel, QStringLiteral("Q500"));
    QCOMPARE(host.deviceCount(), 1);
}

void tst_KVRBrowser::offlinePlayerIsForgotten()
{
    Host host;
    host.feed({datagram(announce({record(1, {{"name", "Den"}})}))});
    // A QPointer turns null when its object is deleted, which lets the test tell removed from the
    // list apart from destroyed.
    QPointer<MUSCDevice> player = qobject_cast<MUSCDevice *>(host.browser->getDeviceFromMac(key("11000")));
    QVERIFY(player);

    // Wired to the registry by discovery.
    QSignalSpy ready(host.manager, &PlayerManager::PlayerManagerAddedKVRDevice);
    emit player->MUSCDeviceReady(player);
    QCOMPARE(ready.count(), 1);

    QSignalSpy removed(host.manager, &PlayerManager::removeKVRDeviceSignal);
    capturedLog.clear();
    // No event loop runs before the checks below, so the whole path from player through manager to
    // browser must complete inside this emit.
    emit player->PlayerWentOffline(player);
    QCOMPARE(removed.count(), 1);
    QVERIFY(!host.browser->getDeviceFromMac(key("11000")));
    QCOMPARE(capturedLog, QStringList({QStringLiteral("Deleted KVRDevice ") + player->getName(), QStringLiteral("Deleted KVRDevice finished ")}));

    // Until the event loop runs the object lives, cut off from everything.
    QVERIFY(player);
    emit player->MUSCDeviceReady(player);
    // Still one: the removal also cut the connection that passed the ready signal to the manager.
    QCOMPARE(ready.count(), 1);
    capturedLog.clear();
    // Removing a device that is no longer listed must do nothing, not even log.
    host.browser->removeKVRDeviceSlot(player);
    QCOMPARE(capturedLog, QStringList());
    // Waiting here runs the event loop, which carries out the deferred deletion.
    QTRY_VERIFY(player.isNull());
    QCOMPARE(host.deviceCount(), 0);

    // The same key announced again is a new device.
    host.feed({datagram(announce({record(1, {{"name", "Den"}})}))});
    QVERIFY(host.browser->getDeviceFromMac(key("11000")));
}

void tst_KVRBrowser::removalInsideAFailedPollIsQuiet()
{
    DeviceFarm farm;
    SimulatedPlayer *kitchen = farm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
    QVERIFY(kitchen);
    Host host;
    QSignalSpy ready(host.manager, &PlayerManager::PlayerManagerAddedKVRDevice);
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 15000);
    QPointer<MUSCDevice> device = qobject_cast<MUSCDevice *>(host.browser->getDeviceFromMac(kitchen->deviceKey()));
    QVERIFY(device);
    // A status request must be pending at the player, so that refusing connections has something
    // to break.
    QTRY_VERIFY(kitchen->heldCount(QStringLiteral("/Status")) > 0);

    // Missed so long that the next failed /Status request reports the player
    // gone: the removal runs inside that reply's error, before it finished.
    kitchen->setAnswersQueries(false);
    device->my_nStatusMissCount = 40;
    // Warnings from earlier tests would still be in the list, as init() clears only the log.
    capturedWarnings.clear();
    QSignalSpy removed(host.manager, &PlayerManager::removeKVRDeviceSignal);
    kitchen->refuseConnections();
    QVERIFY(removed.wait(5000));
    QTRY_VERIFY(device.isNull());
    // A warning from any source fails the test, including one Qt prints when a reply is torn down
    // inside its own error signal.
    QCOMPARE(capturedWarnings, QStringList());
}

void tst_KVRBrowser::malformedDatagramsNeverCrash()
{
    // Sender only: the datagrams reach the browser through its own socket.
    DeviceFarm farm(nullptr, false);
    Host host;
    QSignalSpy added(host.browser, &KVRBrowser::AddedKVRDevice);
    capturedLog.clear();

    const QByteArray keypad = record(5, {{"port", "11000"}, {"name", "Door"}});
    // The intact packet is a 14-byte delete with two entries, then an announce whose class 2
    // record makes nothing and whose keypad is filed. With the header that is 6 + 14 + 46 = 66
    // bytes, so the loop below adds 66 cuts, from 0 to 65 bytes.
    const QByteArray full = datagram(QByteArray::fromHex("0e44 06") + kMac + QByteArray::fromHex("02 0001 0003")
                                     + announce({record(2, {{"a", "b"}}), keypad}));
    // Length bytes of 0 and 1 are too small to cover the type byte, and 255 points past the end. A
    // length of 0 would never move a reader forward, so the zero-filled datagram must not loop.
    // Offset 14 in the empty announce is its record count.
    QList<QByteArray> datagrams = {
            QByteArray(),
            QByteArray::fromHex("064b565251 0100"),
            datagram(QByteArray(1, 0)),
            datagram(QByteArray::fromHex("ff41")),
            datagram(QByteArray::fromHex("0141")),
            // An announce promising a record it does not hold.
            datagram(announce({}).replace(14, 1, QByteArray(1, 1))),
            // The largest datagram there is.
            datagram(QByteArray(65507 - 6, '\0')),
    };
    // Every cut of a good packet: the truncated announce is never read.
    for (int n = 0; n < full.size(); ++n)
        datagrams << full.left(n);
    for (const QByteArray &d : qAsConst(datagrams))
        QVERIFY(farm.kvrp()->sendDatagram(d));
    // Sent last as an end marker, and the only datagram here that files a device.
    QVERIFY(farm.kvrp()->sendDatagram(full));

    // Datagrams arrive in order: once the good one is filed, all were read.
    QTRY_COMPARE(added.count(), 1);
    QCOMPARE(describe(added.at(0).at(0).value<AbstractQuiloDevice *>()), filed(5, "11000"));
    QCOMPARE(host.deviceCount(), 1);
    QCOMPARE(capturedLog.count(QStringLiteral("invalid KVR header received")), 1);
    // Only the announce with the false record count is reported; the cut packets add no such line.
    QCOMPARE(capturedLog.count(QStringLiteral("received invalid announce message")), 1);
    QCOMPARE(capturedLog.count(QStringLiteral("Added KVR Device ")), 1);
}

void tst_KVRBrowser::floodIsTakenInBatches()
{
    DeviceFarm farm(nullptr, false);
    Host host;
    // Lowered so that ten datagrams are enough to exceed one batch.
    host.browser->my_nMaxDatagramsPerCall = 3;
    auto *socket = host.browser->findChild<QUdpSocket *>();
    QVERIFY(socket);
    capturedLog.clear();

    const QByteArray badHeader = QByteArray::fromHex("064b565251 0100");
    for (int n = 0; n < 10; ++n)
        QVERIFY(farm.kvrp()->sendDatagram(badHeader));
    // Loopback delivers at once: all ten wait. One call takes a batch and
    // leaves the rest for the event loop.
    QVERIFY(QMetaObject::invokeMethod(host.browser, "processPendingDatagrams", Qt::DirectConnection));
    QVERIFY(capturedLog.count(QStringLiteral("invalid KVR header received")) <= 3);
    // With at most three taken, at least seven of the ten must still be waiting.
    QVERIFY(socket->hasPendingDatagrams());
    // Nothing new is sent, so the browser itself has to come back for the rest.
    QTRY_COMPARE(capturedLog.count(QStringLiteral("invalid KVR header received")), 10);
}

void tst_KVRBrowser::portInUse()
{
    QUdpSocket holder;
    // DontShareAddress keeps the browser's own bind from succeeding beside this one.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, KVRPPacket::Port, QUdpSocket::DontShareAddress));

    ModalAnswerer answerer;
    // Must be running before the Host is built, because the message box opens during construction
    // and would block the test.
    answerer.start();
    Host host;
    QCOMPARE(answerer.texts(),
             QStringList {QStringLiteral("Another program is using Sorvane's discovery port 11430.  Please close this program and try again")});
    QCOMPARE(answerer.icons(), QList<QMessageBox::Icon> {QMessageBox::Critical});
    QCOMPARE(answerer.titles(), QStringList {QString()});

    // Start-up went on: the burst reaches whoever holds the port.
    QCOMPARE(capturedLog.count(QStringLiteral("Find some KVPR")), 1);
    for (int n = 0; n < 2; ++n) {
        // The second query follows about a second after the first, so each round has to wait for
        // its own.
        QTRY_VERIFY(holder.hasPendingDatagrams());
        // The buffer takes the size of the waiting datagram, so a longer query is not cut short
        // and would fail the comparison.
        QByteArray query(int(holder.pendingDatagramSize()), '\0');
        holder.readDatagram(query.data(), query.size());
        QCOMPARE(query, KVRPPacket::queryDatagram());
    }
}

// Host contains a QWidget, which needs a QApplication. QTEST_MAIN creates one when built with Qt
// Widgets, while QTEST_GUILESS_MAIN would not.
QTEST_MAIN(tst_KVRBrowser)
#include "tst_kvrbrowser.moc"

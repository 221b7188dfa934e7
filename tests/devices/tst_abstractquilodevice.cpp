/*
 * Checks AbstractQuiloDevice in two ways: as a plain object, for its keys, comparison, assignment
 * and body decoding, and over real HTTP against a SimulatedKeypad on a loopback address. The
 * network tests share one path: startSim opens a simulator, aim points the device object at it, a
 * request method hands back a reply, finish waits for it, and the simulator's request log then
 * shows what arrived. Ports, targets, headers and bodies are judged from that log, not from the
 * reply. Several tests make my_nPort and my_sPort disagree on purpose, because the request methods
 * do not all take the port from the same field.
 */
#include "DeviceAim.h"
#include "devices/AbstractQuiloDevice.h"
#include "MessageCapture.h"
#include "SimulatedKeypad.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString deviceAddress(int n)
{
    return QStringLiteral("127.0.0.%1").arg(n);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot named with _data
// first to fill the rows of its test. One instance serves the whole run, so the members below
// carry over from test to test unless cleanup resets them.
class TestAbstractQuiloDevice : public QObject
{
    Q_OBJECT

private:
    // A simulated device on its own address, and a device object aimed at it
    // the way discovery fills one in.
    SimulatedKeypad *startSim(quint16 nPort = 11000);
    void aim(AbstractQuiloDevice &device, const SimulatedDevice *pSim);
    static QNetworkReply *finish(QNetworkReply *pReply);

    // Goes up with every start, failed ones included, and is never reset. No two simulators of a
    // run share an address, although many of them use port 11000. It has to stay below 254, which
    // hostOverridesAddressButKeepsPortRule needs unused.
    int my_nNextAddress = 20;
    // The simulators of the current test. They are also children of the test object; QPointer
    // turns null if one is destroyed elsewhere, so cleanup cannot delete it twice.
    QList<QPointer<SimulatedKeypad>> my_aSims;

private slots:
    void cleanup();

    void construction();
    void identity_data();
    void identity();
    void comparison_data();
    void comparison();
    void assignmentCopiesOnlyTheAnnounce();
    void replyBodyText_data();
    void replyBodyText();

    void portRule_data();
    void portRule();
    void hostOverridesAddressButKeepsPortRule();
    void querySplit_data();
    void querySplit();
    void vornHeaderOnGetsOnly();
    void requestObjectGoesOutUnchanged();
    void postXMLFileSendsTheFileBytes_data();
    void postXMLFileSendsTheFileBytes();
    void postXMLFileWithMissingFileSendsNothing();
    void deleteFileUsesPortText();
    void otherPostsUseThePortNumber();
    void renameEncodesEveryReservedCharacter();
    void renameErrorIsLogged();
    void accessibilityIsForced();
    void redirectsAreFollowed();
    void oversizedAnswerIsAborted();
};

// Returns a running simulator, or null when it cannot start, which is why every caller checks the
// result with QVERIFY before aiming at it. Cleanup deletes the simulator, not the caller.
SimulatedKeypad *TestAbstractQuiloDevice::startSim(quint16 nPort)
{
    auto *pSim = new SimulatedKeypad(QHostAddress(deviceAddress(my_nNextAddress++)),
                                     QStringLiteral("Hall"), QString(), nPort, this);
    if (!pSim->start()) {
        qWarning("simulated device did not start: %s", qPrintable(pSim->errorString()));
        // Not in my_aSims yet, so cleanup would not find it and it would stay until the test
        // object itself goes.
        delete pSim;
        return nullptr;
    }
    my_aSims.append(pSim);
    return pSim;
}

// Tests that want a field to differ from the simulator change it after this call, since aiming
// fills the device in.
void TestAbstractQuiloDevice::aim(AbstractQuiloDevice &device, const SimulatedDevice *pSim)
{
    aimDevice(&device, pSim);
}

// Waits up to ten seconds while QSignalSpy runs an event loop, then returns the pointer it was
// given, also when that is null or the wait ran out. A caller that depends on completion must
// check the reply itself. Ownership stays with the caller, who wraps the reply in a QScopedPointer
// or calls deleteLater on it.
QNetworkReply *TestAbstractQuiloDevice::finish(QNetworkReply *pReply)
{
    // A reply that is already finished does not emit the signal again, so waiting on it would use
    // up the full ten seconds.
    if (pReply && !pReply->isFinished()) {
        QSignalSpy spy(pReply, &QNetworkReply::finished);
        spy.wait(10000);
    }
    return pReply;
}

// Qt Test calls this after every test function and after every data row, also when a check failed
// and the test returned early. Each row therefore starts with no simulator and an empty request
// log.
void TestAbstractQuiloDevice::cleanup()
{
    for (const QPointer<SimulatedKeypad> &pSim : qAsConst(my_aSims))
        delete pSim.data();
    my_aSims.clear();
}

// Pins the state of a fresh device, including the difference between a null string (never set) and
// an empty one.
void TestAbstractQuiloDevice::construction()
{
    QObject parent;
    AbstractQuiloDevice device(&parent);
    QCOMPARE(device.parent(), &parent);
    QVERIFY(device.my_sIPAddress.isNull());
    QVERIFY(device.my_sMAC.isNull());
    QVERIFY(device.my_sPort.isNull());
    QVERIFY(device.my_sModel.isNull());
    QVERIFY(device.my_sName.isNull());
    // Both checks are needed: isEmpty is also true for a null string, and the version is the one
    // text that starts empty but not null.
    QVERIFY(!device.my_sVersion.isNull());
    QVERIFY(device.my_sVersion.isEmpty());
    QCOMPARE(device.my_nPort, 0);
    QCOMPARE(device.my_nDeviceClass, 0);
    QVERIFY(device.my_aAnnounceMap.isEmpty());
    QVERIFY(device.my_pNetworkManager);
    // As a child of the device the manager is destroyed with it, and so are the replies the
    // manager still owns.
    QCOMPARE(device.my_pNetworkManager->parent(), &device);
    QVERIFY(!device.my_aUpgradeState.bInProgress);
    QCOMPARE(device.my_aUpgradeState.nTotal, 0);
    QCOMPARE(device.my_aUpgradeState.nPercent, 0);
    QVERIFY(!device.my_pSyncStatusPending);
    // The timer is set up for one shot after 5000 ms, but construction must not start it.
    QVERIFY(device.my_aSyncStatusTimer.isSingleShot());
    QCOMPARE(device.my_aSyncStatusTimer.interval(), 5000);
    QVERIFY(!device.my_aSyncStatusTimer.isActive());
}

// A key is the MAC or the address, a colon and the port text. The first two rows differ in port
// only, 11000 against 11001, and must give different keys for the same MAC. With nothing announced
// both keys shrink to a bare colon, so such devices cannot be told apart by key.
void TestAbstractQuiloDevice::identity_data()
{
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("hasName");
    QTest::addColumn<QString>("keyMAC");
    QTest::addColumn<QString>("keyIP");

    QTest::newRow("player") << "00_11_22_33_44_55"
                            << "11000"
                            << "10.0.0.5" << true
                            << "00_11_22_33_44_55:11000"
                            << "10.0.0.5:11000";
    QTest::newRow("zone, no name") << "00_11_22_33_44_55"
                                   << "11001"
                                   << "10.0.0.5" << false
                                   << "00_11_22_33_44_55:11001"
                                   << "10.0.0.5:11001";
    QTest::newRow("nothing announced") << QString() << QString() << QString() << false << ":"
                                       << ":";
}

void TestAbstractQuiloDevice::identity()
{
    QFETCH(QString, mac);
    QFETCH(QString, portText);
    QFETCH(QString, address);
    QFETCH(bool, hasName);
    QFETCH(QString, keyMAC);
    QFETCH(QString, keyIP);

    AbstractQuiloDevice device;
    device.my_sMAC = mac;
    device.my_sPort = portText;
    device.my_sIPAddress = address;
    // A decoy: getName takes the "name" entry of the announce map, and returns a null string when
    // that entry is missing, whatever is stored here.
    device.my_sName = QStringLiteral("stored name is not what getName reads");
    if (hasName)
        device.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Kitchen"));

    QCOMPARE(device.uniqueKeyMAC(), keyMAC);
    QCOMPARE(device.uniqueKeyIP(), keyIP);
    if (hasName)
        QCOMPARE(device.getName(), QStringLiteral("Kitchen"));
    else
        QVERIFY(device.getName().isNull());
}

// Each row names the one field that is changed on the second device. Address, MAC, class and
// announce map decide equality; both ports, model, name and version do not.
void TestAbstractQuiloDevice::comparison_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("equal");

    // The empty field name matches no branch in the test, so both devices stay identical.
    QTest::newRow("nothing differs") << "" << true;
    QTest::newRow("port text") << "port" << true;
    QTest::newRow("port number") << "nport" << true;
    QTest::newRow("model") << "model" << true;
    QTest::newRow("name") << "name" << true;
    QTest::newRow("version") << "version" << true;
    QTest::newRow("address") << "address" << false;
    QTest::newRow("mac") << "mac" << false;
    QTest::newRow("class") << "class" << false;
    QTest::newRow("announce value") << "announce" << false;
    QTest::newRow("announce extra key") << "announceKey" << false;
}

void TestAbstractQuiloDevice::comparison()
{
    QFETCH(QString, field);
    QFETCH(bool, equal);

    // Gives both devices the same values, so the field changed afterwards is the only possible
    // cause of a difference.
    auto fill = [](AbstractQuiloDevice &d) {
        d.my_sIPAddress = QStringLiteral("10.0.0.5");
        d.my_sMAC = QStringLiteral("00_11_22_33_44_55");
        d.my_nPort = 11000;
        d.my_sPort = QStringLiteral("11000");
        d.my_sModel = QStringLiteral("KD300");
        d.my_sName = QStringLiteral("Hall");
        d.my_nDeviceClass = 5;
        d.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Hall"));
        d.my_aAnnounceMap.insert(QStringLiteral("port"), QStringLiteral("11000"));
    };
    AbstractQuiloDevice a;
    AbstractQuiloDevice b;
    fill(a);
    fill(b);
    if (field == QLatin1String("port"))
        b.my_sPort = QStringLiteral("11001");
    else if (field == QLatin1String("nport"))
        b.my_nPort = 11001;
    else if (field == QLatin1String("model"))
        b.my_sModel = QStringLiteral("Other");
    else if (field == QLatin1String("name"))
        b.my_sName = QStringLiteral("Other");
    else if (field == QLatin1String("version"))
        b.my_sVersion = QStringLiteral("9.9");
    else if (field == QLatin1String("address"))
        b.my_sIPAddress = QStringLiteral("10.0.0.6");
    else if (field == QLatin1String("mac"))
        b.my_sMAC = QStringLiteral("00_11_22_33_44_56");
    else if (field == QLatin1String("class"))
        b.my_nDeviceClass = 1;
    else if (field == QLatin1String("announce"))
        b.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Other"));
    else if (field == QLatin1String("announceKey"))
        b.my_aAnnounceMap.insert(QStringLiteral("model"), QStringLiteral("KD300"));

    QCOMPARE(a == b, equal);
    // Checked from both sides, so that a comparison looking only at the entries of its left
    // operand would be noticed.
    QCOMPARE(b == a, equal);
    // Equal devices can still have different keys: with port texts 11000 and 11001 the operator
    // says equal while uniqueKeyMAC differs. Code that must keep a player and its zones apart has
    // to compare keys.
    if (field == QLatin1String("port"))
        QVERIFY(a.uniqueKeyMAC() != b.uniqueKeyMAC());
}

// Assignment moves over just the four things that equality looks at: address, MAC, class and
// announce map. The target then equals the source while its ports, model, name, version, upgrade
// state and network manager are still its own.
void TestAbstractQuiloDevice::assignmentCopiesOnlyTheAnnounce()
{
    AbstractQuiloDevice source;
    source.my_sIPAddress = QStringLiteral("10.0.0.9");
    source.my_sMAC = QStringLiteral("aa_bb_cc_dd_ee_ff");
    source.my_nDeviceClass = 3;
    source.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("New"));
    source.my_nPort = 12000;
    source.my_sPort = QStringLiteral("12000");
    source.my_sModel = QStringLiteral("NewModel");
    source.my_sName = QStringLiteral("New");
    source.my_sVersion = QStringLiteral("2.0");
    source.my_aUpgradeState.bInProgress = true;
    source.my_aUpgradeState.nTotal = 7;

    AbstractQuiloDevice target;
    target.my_sIPAddress = QStringLiteral("10.0.0.5");
    target.my_nPort = 11000;
    target.my_sPort = QStringLiteral("11000");
    target.my_sModel = QStringLiteral("OldModel");
    target.my_sName = QStringLiteral("Old");
    target.my_sVersion = QStringLiteral("1.0");
    // Remembered before the assignment, since each manager is a child of its own device and must
    // not be swapped for the source's.
    QNetworkAccessManager *pManager = target.my_pNetworkManager;

    target = source;

    QCOMPARE(target.my_sIPAddress, QStringLiteral("10.0.0.9"));
    QCOMPARE(target.my_sMAC, QStringLiteral("aa_bb_cc_dd_ee_ff"));
    QCOMPARE(target.my_nDeviceClass, 3);
    QCOMPARE(target.my_aAnnounceMap, source.my_aAnnounceMap);
    // Holds although the port, model, name and version still differ, as the checks below show.
    QVERIFY(target == source);
    QCOMPARE(target.my_nPort, 11000);
    QCOMPARE(target.my_sPort, QStringLiteral("11000"));
    QCOMPARE(target.my_sModel, QStringLiteral("OldModel"));
    QCOMPARE(target.my_sName, QStringLiteral("Old"));
    QCOMPARE(target.my_sVersion, QStringLiteral("1.0"));
    QCOMPARE(target.my_pNetworkManager, pManager);
    QVERIFY(!target.my_aUpgradeState.bInProgress);
    QCOMPARE(target.my_aUpgradeState.nTotal, 0);
}

void TestAbstractQuiloDevice::replyBodyText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("plain") << QByteArray("<a/>") << QStringLiteral("<a/>");
    // The literal is split because a hex escape takes in every hex digit that follows; the c of
    // "che" would otherwise become part of \xbc.
    QTest::newRow("utf-8") << QByteArray("K\xc3\xbc"
                                         "che")
                           << QString::fromUtf8("K\xc3\xbc"
                                                "che");
    // The length has to be given: three characters, the NUL and four more make 8 bytes. Without it
    // QByteArray would stop at the NUL itself and the row would test nothing.
    QTest::newRow("stops at nul") << QByteArray("1.2\0junk", 8) << QStringLiteral("1.2");
    QTest::newRow("leading nul") << QByteArray("\0<a/>", 5) << QString();
    // The bytes ff and fe never occur in valid UTF-8. The expected text comes from Qt's own
    // decoder, so the row asks for the same replacement characters and no failure.
    QTest::newRow("bad utf-8 does not throw") << QByteArray("a\xff\xfe"
                                                            "b")
                                              << QString::fromUtf8("a\xff\xfe"
                                                                   "b");
}

void TestAbstractQuiloDevice::replyBodyText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(AbstractQuiloDevice::replyBodyText(bytes), text);
}

// ---------------------------------------------------------------- request forms

void TestAbstractQuiloDevice::portRule_data()
{
    QTest::addColumn<quint16>("devicePort");
    QTest::addColumn<int>("requested");
    QTest::addColumn<quint16>("reached");

    // Asking for 11000 means the device's own port: a device on 11003 is then reached on 11003. A
    // request for 81 goes to 81 whatever the device's port is.
    QTest::newRow("player asks 11000") << quint16(11000) << 11000 << quint16(11000);
    QTest::newRow("zone asks 11000") << quint16(11003) << 11000 << quint16(11003);
    QTest::newRow("zone asks 81") << quint16(11003) << 81 << quint16(81);
    QTest::newRow("player asks 81") << quint16(11000) << 81 << quint16(81);
    QTest::newRow("zone asks its own port") << quint16(11003) << 11003 << quint16(11003);
}

void TestAbstractQuiloDevice::portRule()
{
    QFETCH(quint16, devicePort);
    QFETCH(int, requested);
    QFETCH(quint16, reached);

    SimulatedKeypad *pSim = startSim(devicePort);
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    // The reply is declared after the device and so is destroyed before it. The other way round,
    // the manager would delete the reply first and the scoped pointer would delete it again.
    QScopedPointer<QNetworkReply> pReply(
            finish(device.sendNetworkRequest(QStringLiteral("/probe"), QUrlQuery(), requested)));
    // Only the arrival counts here, not whether the simulator has an answer for this path.
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/probe")));
    QCOMPARE(pSim->requestLog()->last(QStringLiteral("/probe")).port, reached);
}

void TestAbstractQuiloDevice::hostOverridesAddressButKeepsPortRule()
{
    SimulatedKeypad *pSim = startSim(11004);
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);
    device.my_sIPAddress = QStringLiteral("127.0.0.254"); // nothing listens there

    // The request can reach the simulator only through the host argument. The 11000 passed with it
    // still becomes 11004, so naming a host does not switch the port rule off.
    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(
            QStringLiteral("/probe"), QUrlQuery(), pSim->address().toString(), 11000)));
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/probe")));
    QCOMPARE(pSim->requestLog()->last(QStringLiteral("/probe")).port, quint16(11004));

    // An empty host falls back to the device's address, taken at call time.
    device.my_sIPAddress = pSim->address().toString();
    // The new request runs to its end before reset deletes the previous reply.
    pReply.reset(finish(device.sendNetworkRequest(QStringLiteral("/again"), QString(), 11000)));
    // A 404 is the wanted result: it proves that a simulator answered, where a wrong address would
    // give a connection error.
    QCOMPARE(pReply->error(), QNetworkReply::ContentNotFoundError);
    QVERIFY(pSim->requestLog()->contains(QStringLiteral("/again")));
}

void TestAbstractQuiloDevice::querySplit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("no query") << "/GitVersion"
                              << "/GitVersion" << QByteArray("/GitVersion");
    QTest::newRow("one item") << "/Artwork?service=X"
                              << "/Artwork" << QByteArray("/Artwork?service=X");
    // Only the first question mark splits: the path is /a and the query is b=1?c, in which the
    // second mark is plain data.
    QTest::newRow("split at the first ?") << "/a?b=1?c"
                                          << "/a" << QByteArray("/a?b=1?c");
    // The escapes must pass through as they are. Decoded on the way, %3A%2F%2F would arrive as ://
    // and the target would differ.
    QTest::newRow("escapes kept") << "/Play?url=http%3A%2F%2Fx%2Fy"
                                  << "/Play"
                                  << QByteArray("/Play?url=http%3A%2F%2Fx%2Fy");
    // A query that is present but empty keeps its question mark, unlike a text with no query at
    // all.
    QTest::newRow("empty query") << "/Status?"
                                 << "/Status" << QByteArray("/Status?");
}

void TestAbstractQuiloDevice::querySplit()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    QFETCH(QByteArray, target);

    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    // This form takes path and query in one text. The second argument is the host, and left empty
    // it means the device's own address.
    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(text, QString(), 11000)));
    QVERIFY(pSim->requestLog()->waitForRequest(path));
    // The target is compared as raw bytes, so any change in escaping shows.
    QCOMPARE(pSim->requestLog()->last(path).target, target);
}

void TestAbstractQuiloDevice::vornHeaderOnGetsOnly()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("doc.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<doc/>");
    // Closing writes out the buffered bytes before postXMLFile opens the file by name.
    file.close();

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("kd300"));
    QList<QNetworkReply *> aReplies;
    // All four requests are started before any is waited for. The file must exist, because
    // postXMLFile returns null without one and the loop below uses every pointer unchecked.
    aReplies << device.sendNetworkRequest(QStringLiteral("/ci_conf"), query, 11000)
             << device.postXMLFile(QStringLiteral("/ci_conf"), query, file.fileName())
             << device.deleteFile(QStringLiteral("/ci_conf"), query)
             << device.postRequest(QStringLiteral("/post"), QByteArray("x=1"));
    for (QNetworkReply *pReply : qAsConst(aReplies))
        finish(pReply)->deleteLater();

    const QList<LoggedRequest> aLog = pSim->requestLog()->all();
    QCOMPARE(aLog.size(), 4);
    for (const LoggedRequest &request : aLog) {
        if (request.method == QLatin1String("GET"))
            QCOMPARE(request.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
        else
            QVERIFY2(!request.hasHeader("X-Vorn-Ignore-Header"), qPrintable(request.summary()));
    }
    // Makes sure the loop above really met a GET; otherwise the header check could pass without
    // having run.
    QCOMPARE(pSim->requestLog()->count(QString(), QStringLiteral("GET")), 1);

    // The read form of the page's document: a GET on the device's own port.
    const LoggedRequest read = pSim->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("GET"));
    QCOMPARE(read.port, pSim->port());
    QCOMPARE(read.target, QByteArray("/ci_conf?type=kd300"));
}

void TestAbstractQuiloDevice::requestObjectGoesOutUnchanged()
{
    SimulatedKeypad *pSim = startSim(11000);
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);
    device.my_nPort = 11008; // the port rule would go here

    // The redirect is a probe: this form must hand back the plain 302 and never ask for
    // /elsewhere, while the path form follows redirects, as redirectsAreFollowed checks.
    ResponseRule rule = ResponseRule::forPath(QStringLiteral("/moved"));
    rule.status = 302;
    rule.body = QByteArray();
    rule.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
    pSim->addRule(rule);

    QNetworkRequest request(QUrl(QStringLiteral("http://%1:11000/moved").arg(pSim->address().toString())));
    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(&request)));
    QCOMPARE(pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    const LoggedRequest sent = pSim->requestLog()->last(QStringLiteral("/moved"));
    // The port written in the URL wins, although my_nPort says 11008.
    QCOMPARE(sent.port, quint16(11000));
    QCOMPARE(sent.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
    QVERIFY(!pSim->requestLog()->contains(QStringLiteral("/elsewhere")));
    // The caller's request is a copy source only.
    QVERIFY(!request.hasRawHeader("X-Vorn-Ignore-Header"));

    // A null request still yields a reply, already failed, so callers can treat it like any other
    // error. postXMLFile differs: it returns null when it cannot send.
    pReply.reset(finish(device.sendNetworkRequest(static_cast<QNetworkRequest *>(nullptr))));
    QVERIFY(pReply);
    QVERIFY(pReply->isFinished());
    QVERIFY(pReply->error() != QNetworkReply::NoError);
}

// The file read by the request, or read once beforehand for many devices:
// the same request and the same bytes either way.
void TestAbstractQuiloDevice::postXMLFileSendsTheFileBytes_data()
{
    QTest::addColumn<bool>("readBefore");
    QTest::newRow("file") << false;
    QTest::newRow("bytes read before") << true;
}

void TestAbstractQuiloDevice::postXMLFileSendsTheFileBytes()
{
    QFETCH(bool, readBefore);
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);
    // The port text decides; a zone's number must not leak in.
    device.my_nPort = 11777;

    const QString sFixture = QStringLiteral(QUILO_TEST_DATA_DIR "/device_kd300_upload.xml");
    QFile fixture(sFixture);
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QByteArray aBytes = fixture.readAll();
    // The fixture must contain carriage returns, or the byte comparison below could not notice a
    // line ending conversion.
    QVERIFY(aBytes.contains('\r'));

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("kd300"));
    // Has to exist before the request is made, because the line looked for below is logged by the
    // call that sends it.
    MessageCapture log;
    QNetworkReply *pReply = readBefore ? device.postXMLData(QStringLiteral("/ci_conf"), query, aBytes)
                                       : device.postXMLFile(QStringLiteral("/ci_conf"), query, sFixture);
    QVERIFY(pReply);
    // When the request opens the file itself, the QFile is a child of the reply. With bytes read
    // beforehand there is no such child, hence the negated flag below.
    QPointer<QFile> pBodyFile = pReply->findChild<QFile *>();
    QCOMPARE(bool(pBodyFile), !readBefore);
    finish(pReply);
    QCOMPARE(pReply->error(), QNetworkReply::NoError);

    const LoggedRequest request = pSim->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST"));
    QCOMPARE(request.port, pSim->port());
    QCOMPARE(request.target, QByteArray("/ci_conf?type=kd300"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/xml"));
    QCOMPARE(request.body, aBytes);
    QCOMPARE(pSim->ciConf(QStringLiteral("kd300")), aBytes);
    QVERIFY(log.contains(QStringLiteral("post: http://%1:%2/ci_conf?type=kd300")
                                 .arg(pSim->address().toString())
                                 .arg(pSim->port())));

    // The body file lives exactly as long as the reply.
    delete pReply;
    QVERIFY(!pBodyFile);
}

// A missing file, an empty name and a directory all give null and send nothing, so callers of
// postXMLFile must check the result before using it.
void TestAbstractQuiloDevice::postXMLFileWithMissingFileSendsNothing()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    QTemporaryDir dir;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("iport"));
    QVERIFY(!device.postXMLFile(QStringLiteral("/ci_conf"), query, dir.filePath(QStringLiteral("gone.xml"))));
    QVERIFY(!device.postXMLFile(QStringLiteral("/ci_conf"), query, QString()));
    QVERIFY(!device.postXMLFile(QStringLiteral("/ci_conf"), query, dir.path()));
    // Replies are children of the manager, so an empty list means that no request was even begun.
    QVERIFY(device.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());

    // Anything sent before would have reached the device before this.
    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(QStringLiteral("/marker"), QString(), 11000)));
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/marker")));
    QCOMPARE(pSim->requestLog()->count(QString(), QStringLiteral("POST")), 0);
}

void TestAbstractQuiloDevice::deleteFileUsesPortText()
{
    SimulatedKeypad *pSim = startSim(11005);
    QVERIFY(pSim);
    // Stored first, so that its absence at the end proves the DELETE took effect.
    pSim->setCiConf(QStringLiteral("lutron"), QByteArray("<devices/>"));
    AbstractQuiloDevice device;
    aim(device, pSim);
    // The wrong number must be ignored: the request has to arrive on 11005, the port text set by
    // aim.
    device.my_nPort = 11000;

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("lutron"));
    QScopedPointer<QNetworkReply> pReply(finish(device.deleteFile(QStringLiteral("/ci_conf"), query)));
    QCOMPARE(pReply->error(), QNetworkReply::NoError);
    const LoggedRequest request = pSim->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("DELETE"));
    QCOMPARE(request.port, quint16(11005));
    QCOMPARE(request.target, QByteArray("/ci_conf?type=lutron"));
    QVERIFY(!pSim->hasCiConf(QStringLiteral("lutron")));

    // Without a query the target ends at the path, with no question mark left over.
    pReply.reset(finish(device.deleteFile(QStringLiteral("/ci_conf"))));
    QCOMPARE(pSim->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("DELETE")).target,
             QByteArray("/ci_conf"));
}

// The counterpart of deleteFileUsesPortText: the JSON, form and raw posts go by my_nPort, so here
// the port text is the wrong one.
void TestAbstractQuiloDevice::otherPostsUseThePortNumber()
{
    SimulatedKeypad *pSim = startSim(11006);
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);
    device.my_sPort = QStringLiteral("11000"); // must not matter here

    QJsonObject object;
    object.insert(QStringLiteral("ids"), QStringLiteral("a b"));
    MessageCapture log;
    QList<QNetworkReply *> aReplies;
    // postFormDataData is called once with a path and once with a whole URL, and accepts both. The
    // raw body has a NUL as its third byte, so its length of 6 is given; a body handled as a C
    // string would arrive as two bytes.
    aReplies << device.postJsonData(QStringLiteral("/GetSettings"), QJsonDocument(object))
             << device.postFormDataData(QStringLiteral("/setting"), QByteArray("volumeLimit=50"))
             << device.postFormDataData(QStringLiteral("http://%1:%2/audiomodes?x=1")
                                                .arg(pSim->address().toString())
                                                .arg(pSim->port()),
                                        QByteArray("a=b"))
             << device.postRequest(QStringLiteral("/raw"), QByteArray("\x01\x02\0raw", 6));
    for (QNetworkReply *pReply : qAsConst(aReplies))
        finish(pReply)->deleteLater();

    RequestLog *pLog = pSim->requestLog();
    QCOMPARE(pLog->count(QString(), QStringLiteral("POST")), 4);
    for (const LoggedRequest &request : pLog->all())
        QCOMPARE(request.port, quint16(11006));

    LoggedRequest json = pLog->last(QStringLiteral("/GetSettings"));
    QCOMPARE(json.header("Content-Type"), QByteArray("application/json"));
    // The compact JSON form, with no spaces or line breaks outside the values.
    QCOMPARE(json.body, QByteArray("{\"ids\":\"a b\"}"));

    LoggedRequest form = pLog->last(QStringLiteral("/setting"));
    QCOMPARE(form.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(form.body, QByteArray("volumeLimit=50"));

    LoggedRequest whole = pLog->last(QStringLiteral("/audiomodes"));
    QCOMPARE(whole.target, QByteArray("/audiomodes?x=1"));
    QCOMPARE(whole.body, QByteArray("a=b"));

    // The raw form sets no content type; the network layer then supplies its
    // own default on the wire, and the bytes still go out untouched.
    LoggedRequest raw = pLog->last(QStringLiteral("/raw"));
    QCOMPARE(raw.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(raw.body, QByteArray("\x01\x02\0raw", 6));

    // The logged parts follow each other without separators, so the expected text is joined the
    // same way. The URL in it shows the port number, 11006.
    QVERIFY(log.contains(QStringLiteral("9KVRDevice::postRequest") + QStringLiteral("http://%1:11006/setting").arg(pSim->address().toString()) + QStringLiteral("volumeLimit=50")));
}

void TestAbstractQuiloDevice::renameEncodesEveryReservedCharacter()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    // Left unescaped, & would start a new query item, # would cut the query off and % would begin
    // an escape. The space must become %20 and the plus %2B, since a bare plus is often read as a
    // space. The accented letter becomes its two UTF-8 bytes, %C3%B3.
    const QString sName = QString::fromUtf8("Sal\xc3\xb3n + Bar & co=1#2?/%");
    // No reply is handed out here, so the test follows the rename through the request log.
    device.setPlayerName(sName);
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/nodename")));
    const LoggedRequest request = pSim->requestLog()->last(QStringLiteral("/nodename"));
    QCOMPARE(request.method, QStringLiteral("GET"));
    QCOMPARE(request.target,
             QByteArray("/nodename?nodename=Sal%C3%B3n%20%2B%20Bar%20%26%20co%3D1%232%3F%2F%25"));
    QCOMPARE(request.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
    // The reply is released by its own slot.
    QTRY_VERIFY(device.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
}

void TestAbstractQuiloDevice::renameErrorIsLogged()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    MessageCapture log;
    // Two kinds of failure are tried: an HTTP 500 from a device that answers, then a refused
    // connection. The messages end in different error names, so the second wait cannot be
    // satisfied by the first message.
    pSim->failPath(QStringLiteral("/nodename"), 500);
    device.setPlayerName(QStringLiteral("Den"));
    // The error is logged only once the reply has ended, so the check is repeated while events are
    // processed.
    QTRY_VERIFY(log.contains(QStringLiteral("0Error setting player nameInternalServerError")));

    pSim->refuseConnections();
    device.setPlayerName(QStringLiteral("Den"));
    QTRY_VERIFY(log.contains(QStringLiteral("0Error setting player nameConnectionRefusedError")));
    // The replies must be released after failures too, or every failed rename would leave one
    // behind until the device goes.
    QTRY_VERIFY(device.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
}

void TestAbstractQuiloDevice::accessibilityIsForced()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);
    // The log line ends with the announced name, so the text searched for below depends on this
    // entry.
    device.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Hall"));

    // Qt keeps reporting NotAccessible while its bearer layer sees no online
    // interface (as in this test's namespace), whatever was set; what counts
    // is that GETs still reach the device and only GETs force access.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    device.my_pNetworkManager->setNetworkAccessible(QNetworkAccessManager::NotAccessible);
    QT_WARNING_POP
    MessageCapture log;
    // The POST has to come first: after the GET the message is in the capture and its absence
    // could no longer be checked.
    QScopedPointer<QNetworkReply> pPost(finish(device.postRequest(QStringLiteral("/posted"), QByteArray("a=1"))));
    QVERIFY(!log.contains(QStringLiteral("9network not accessible, force itHall")));

    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(QStringLiteral("/probe"), QString(), 11000)));
    QVERIFY(log.contains(QStringLiteral("9network not accessible, force itHall")));
    QVERIFY(pReply->isFinished());
    // The 404 comes from the simulator, so the GET got through in spite of the setting above.
    QCOMPARE(pReply->error(), QNetworkReply::ContentNotFoundError);
    QVERIFY(pSim->requestLog()->contains(QStringLiteral("/probe"), QStringLiteral("GET")));
    QVERIFY(pSim->requestLog()->contains(QStringLiteral("/posted"), QStringLiteral("POST")));
}

void TestAbstractQuiloDevice::redirectsAreFollowed()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    ResponseRule rule = ResponseRule::forPath(QStringLiteral("/old"));
    rule.status = 302;
    rule.body = QByteArray();
    // The location is relative and is resolved against the address and port of the first request,
    // so /new is asked from the same simulator.
    rule.headers.append(qMakePair(QByteArray("Location"), QByteArray("/new")));
    pSim->addRule(rule);
    pSim->setResponse(QStringLiteral("/new"), QByteArray("moved here"));

    QScopedPointer<QNetworkReply> pReply(finish(device.sendNetworkRequest(QStringLiteral("/old"), QString(), 11000)));
    QCOMPARE(pReply->error(), QNetworkReply::NoError);
    QCOMPARE(pReply->readAll(), QByteArray("moved here"));
    // The header must also be on the second request, the one made by following the redirect.
    QCOMPARE(pSim->requestLog()->last(QStringLiteral("/new")).header("X-Vorn-Ignore-Header"),
             QByteArray("Accept-Language"));

    // A redirect loop ends in an error, not in a hang.
    ResponseRule loop = ResponseRule::forPath(QStringLiteral("/loop"));
    loop.status = 302;
    loop.body = QByteArray();
    // Points back to its own path, so each answer leads to the same request again until the
    // redirect limit ends it.
    loop.headers.append(qMakePair(QByteArray("Location"), QByteArray("/loop")));
    pSim->addRule(loop);
    pReply.reset(finish(device.sendNetworkRequest(QStringLiteral("/loop"), QString(), 11000)));
    QVERIFY(pReply->isFinished());
    QCOMPARE(pReply->error(), QNetworkReply::TooManyRedirectsError);
}

void TestAbstractQuiloDevice::oversizedAnswerIsAborted()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    AbstractQuiloDevice device;
    aim(device, pSim);

    // 3 MiB is 3145728 bytes, well over the limit of 1048576 set below, while the small answer of
    // 1000 bytes stays far under it.
    pSim->setResponse(QStringLiteral("/big"), QByteArray(3 * 1024 * 1024, 'x'));
    pSim->setResponse(QStringLiteral("/small"), QByteArray(1000, 'x'));

    QScopedPointer<QNetworkReply> pBig(device.sendNetworkRequest(QStringLiteral("/big"), QString(), 11000));
    // Set right after sending and before finish runs the event loop, so no part of the answer can
    // arrive before the limit is in place.
    AbstractQuiloDevice::limitReplySize(pBig.data(), 1024 * 1024);
    // Runs beside the big request on the same manager, to show that aborting one reply leaves the
    // other alone.
    QScopedPointer<QNetworkReply> pSmall(device.sendNetworkRequest(QStringLiteral("/small"), QString(), 11000));
    AbstractQuiloDevice::limitReplySize(pSmall.data(), 1024 * 1024);
    finish(pBig.data());
    finish(pSmall.data());
    // The error Qt reports for an aborted reply, which tells the limit apart from a network
    // failure.
    QCOMPARE(pBig->error(), QNetworkReply::OperationCanceledError);
    QCOMPARE(pSmall->error(), QNetworkReply::NoError);
    QCOMPARE(pSmall->readAll().size(), 1000);
}

// Supplies main with the application object that the event loops need. The moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestAbstractQuiloDevice)
#include "tst_abstractquilodevice.moc"

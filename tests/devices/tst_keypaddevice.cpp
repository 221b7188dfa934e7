/*
 * Tests how KeypadDevice reads answers, paces its polling and runs upgrades. The parser tests put
 * XML text straight into the device and compare its state, signals and log lines. The others start
 * a simulated keypad on a loopback address of its own, aim the device at it, enable the polling
 * loops or ask for an upgrade, and then read the simulator's request log together with the
 * device's signals. Timing is checked against real clocks, so the tolerances and the order of
 * set-up steps matter. Simulators are deleted after each test or data row.
 */
#include "DeviceAim.h"
#include "devices/KeypadDevice.h"
#include "MessageCapture.h"
#include "SimulatedKeypad.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

using State = AbstractQuiloDevice::UpgradeState;
using Status = AbstractQuiloDevice::UpgradeStatus;

// Records both upgrade signals of a device, in order.
struct SignalRecorder
{
    // Holds one word per signal across both kinds. The two typed lists alone could not show which
    // kind came first.
    QStringList aOrder; // "status" / "state"
    QList<Status> aStatuses;
    QList<State> aStates;

    // The lambdas keep a pointer to this recorder, so it must stay where it is after attach() and
    // outlive the last signal. pContext ends the connections when it is destroyed.
    void attach(AbstractQuiloDevice *pDevice, QObject *pContext)
    {
        QObject::connect(pDevice, &AbstractQuiloDevice::PlayerUpgradeStateChanged, pContext,
                         [this](AbstractQuiloDevice::UpgradeStatus status) {
                             aOrder.append(QStringLiteral("status"));
                             aStatuses.append(status);
                         });
        QObject::connect(pDevice, &AbstractQuiloDevice::QuiloUpgradingStatusChanged, pContext,
                         [this](AbstractQuiloDevice::UpgradeState &state) {
                             // The signal passes a reference, and appending makes a copy. Later
                             // changes to the device's state therefore leave the recorded one as
                             // it was at the moment of the signal.
                             aOrder.append(QStringLiteral("state"));
                             aStates.append(state);
                         });
    }
};

// Times come from the simulator's log in milliseconds. Only differences between entries are used,
// to measure the gap from one poll to the next.
QList<qint64> requestTimes(const SimulatedDevice *pSim, const QString &sPath)
{
    QList<qint64> aTimes;
    for (const LoggedRequest &request : pSim->requestLog()->requests(sPath))
        aTimes.append(request.monotonicMs);
    return aTimes;
}

} // namespace

class TestKeypadDevice : public QObject
{
    Q_OBJECT

private:
    // Returns null when the simulator cannot start, so each caller checks the pointer before using
    // it. A test passes another nPort when it wants to prove that the device uses the announced
    // port.
    SimulatedKeypad *startSim(quint16 nPort = 11000, quint16 nUpgradePort = 81);
    static void aim(AbstractQuiloDevice &device, const SimulatedDevice *pSim);

    int my_nNextAddress = 40;
    // QPointer entries turn null if a simulator is deleted some other way, and deleting null in
    // cleanup() does nothing.
    QList<QPointer<SimulatedKeypad>> my_aSims;

private slots:
    void cleanup();

    void construction();
    void parseSyncStatus_data();
    void parseSyncStatus();
    void parseKeypad_data();
    void parseKeypad();
    void parsersSurviveHostileBodies_data();
    void parsersSurviveHostileBodies();

    void loopCadences();
    void restartingKeepsOneLoop();
    void pollsTheAnnouncedPort();
    void hostileKeypadAnswers_data();
    void hostileKeypadAnswers();
    void deletingWithPendingRequests();
    void slotsWithoutAReplyDoNothing();

    void upgradeCheck_data();
    void upgradeCheck();
    void upgradeRequestForms();
    void heldUpgradeCheckEndsAsFailed();
    void upgradeProgressUntilKeypadAnswers();
};

SimulatedKeypad *TestKeypadDevice::startSim(quint16 nPort, quint16 nUpgradePort)
{
    // The number advances even if the start fails, so the next attempt uses a fresh address.
    auto *pSim = new SimulatedKeypad(QHostAddress(QStringLiteral("127.0.0.%1").arg(my_nNextAddress++)),
                                     QStringLiteral("Hall"), QString(), nPort, this);
    // upgradeCheck() passes 0 here for its refused row: the keypad then answers on its HTTP port
    // while port 81 takes no connection.
    pSim->setUpgradePort(nUpgradePort);
    if (!pSim->start()) {
        qWarning("simulated keypad did not start: %s", qPrintable(pSim->errorString()));
        delete pSim;
        return nullptr;
    }
    my_aSims.append(pSim);
    return pSim;
}

void TestKeypadDevice::aim(AbstractQuiloDevice &device, const SimulatedDevice *pSim)
{
    aimDevice(&device, pSim);
}

// Runs after each data row too, so a table never collects simulators.
void TestKeypadDevice::cleanup()
{
    // qAsConst keeps the range loop from detaching, and so copying, the shared list.
    for (const QPointer<SimulatedKeypad> &pSim : qAsConst(my_aSims))
        delete pSim.data();
    my_aSims.clear();
}

// Fixes the idle state that the other tests build on: no timer running, no request out, and the
// keypad timer single-shot at 5000 ms, so that it has to be started again for each round.
void TestKeypadDevice::construction()
{
    QObject parent;
    KeypadDevice keypad(&parent);
    QCOMPARE(keypad.parent(), &parent);
    QVERIFY(!keypad.my_pKeypadPending);
    QVERIFY(keypad.my_aKeypadTimer.isSingleShot());
    QCOMPARE(keypad.my_aKeypadTimer.interval(), 5000);
    QVERIFY(!keypad.my_aKeypadTimer.isActive());
    QVERIFY(!keypad.my_aSyncStatusTimer.isActive());
    // Empty and null are different for a QString. The version must start as the empty kind, and
    // parseKeypad() checks that it never becomes null.
    QVERIFY(keypad.my_sVersion.isEmpty() && !keypad.my_sVersion.isNull());
    // Nothing leaves before the page enables the loops.
    QVERIFY(keypad.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
}

// ---------------------------------------------------------------- parsing, no network

void TestKeypadDevice::parseSyncStatus_data()
{
    QTest::addColumn<bool>("startInProgress");
    QTest::addColumn<QList<int>>("before"); // total, step, percent before the document
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<QList<int>>("counters"); // total, step, percent, retry, error, abortable
    // Number of state signals for the whole document. It is never more than 1 in this table,
    // however many values change.
    QTest::addColumn<int>("emits");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<QStringList>("notLogged");
    QTest::addColumn<QString>("model");

    // `start` is the full set of six counters after parsing, `was` the three that are set before
    // it. A row going from `was` to `start` therefore says that the document changed no counter.
    const QList<int> start = {4, 1, 30, 0, 0, 0};
    const QList<int> was = {4, 1, 30};
    const QList<int> fresh = {0, 0, 0};
    const QByteArray stage1 = "<SyncStatus etag=\"7\"><UpgradeStatusStage1/><total>4</total>"
                              "<step>1</step><percent>30</percent></SyncStatus>";

    QTest::newRow("stage 1 with progress")
            << false << fresh << stage1 << true << start << 1
            << QStringList {QStringLiteral("1Hall entered stage 1"), QStringLiteral("upgrade percent 30")}
            << QStringList() << "KD300";
    // Nothing differs from the state already held, so no signal is sent and the percentage is not
    // logged again. The stage itself is still logged.
    QTest::newRow("same document again")
            << true << was << stage1 << true << start << 0
            << QStringList {QStringLiteral("1UpgradeStatusStage1Hall")}
            << QStringList {QStringLiteral("upgrade percent 30")} << "KD300";
    QTest::newRow("stage 2 while running")
            << true << was << QByteArray("<SyncStatus><UpgradeStatusStage2/></SyncStatus>") << true << start << 0
            << QStringList {QStringLiteral("1UpgraeStatusStage2Hall")} << QStringList() << "KD300";
    // The stage element that comes first in the document decides, here stage 2. Once the upgrade
    // counts as running, the stage 1 element after it must log neither of its lines, and one
    // signal covers both.
    QTest::newRow("both stages from idle")
            << false << fresh << QByteArray("<SyncStatus><UpgradeStatusStage2/><UpgradeStatusStage1/></SyncStatus>")
            << true << QList<int> {0, 0, 0, 0, 0, 0} << 1
            << QStringList {QStringLiteral("1Hall entered stage 2")}
            << QStringList {QStringLiteral("1UpgradeStatusStage1Hall"), QStringLiteral("1Hall entered stage 1")}
            << "KD300";
    // A value counts only if the whole text is a decimal number. "abc", "4x" and the empty step
    // each leave the old 4, 1 and 30 in place.
    QTest::newRow("non-numeric percent")
            << true << was << QByteArray("<SyncStatus><percent>abc</percent><total>4x</total><step></step></SyncStatus>")
            << true << start << 0 << QStringList() << QStringList() << "KD300";
    // With automatic base detection this would become 16; the expected 30 shows that base 10 is
    // used.
    QTest::newRow("hex is not decimal")
            << true << was << QByteArray("<SyncStatus><percent>0x10</percent></SyncStatus>")
            << true << start << 0 << QStringList() << QStringList() << "KD300";
    // A change in a counter is enough for the signal. It does not by itself mark an upgrade as
    // running.
    QTest::newRow("counters without a stage")
            << false << was << QByteArray("<SyncStatus><retry>2</retry><error>5</error><abortable>1</abortable></SyncStatus>")
            << false << QList<int> {4, 1, 30, 2, 5, 1} << 1 << QStringList() << QStringList() << "KD300";
    // The total is complete before the text breaks off, so 9 is taken. The opened step has no
    // value yet and stays at 1.
    QTest::newRow("truncated keeps what came first")
            << false << was << QByteArray("<SyncStatus><UpgradeStatusStage1/><total>9</total><step>")
            << true << QList<int> {9, 1, 30, 0, 0, 0} << 1 << QStringList() << QStringList() << "KD300";
    QTest::newRow("not xml")
            << false << was << QByteArray("HTTP/1.1 garbage") << false << start << 0
            << QStringList() << QStringList() << "KD300";
    QTest::newRow("empty")
            << false << was << QByteArray() << false << start << 0 << QStringList() << QStringList() << "KD300";
    // The outer total has no number of its own and stays at 4, while the inner step is still read
    // as 3.
    QTest::newRow("element nested in a counter")
            << false << was << QByteArray("<SyncStatus><total><step>3</step></total></SyncStatus>")
            << false << QList<int> {4, 3, 30, 0, 0, 0} << 1 << QStringList() << QStringList() << "KD300";
    // Each value is logged as it is met, the last one stays, and the signal goes out once at the
    // end.
    QTest::newRow("repeated percent")
            << false << was << QByteArray("<SyncStatus><percent>10</percent><percent>20</percent></SyncStatus>")
            << false << QList<int> {4, 1, 20, 0, 0, 0} << 1
            << QStringList {QStringLiteral("upgrade percent 10"), QStringLiteral("upgrade percent 20")}
            << QStringList() << "KD300";
    // The model is no part of the upgrade state: it changes from KD300 to KD300B without a signal.
    QTest::newRow("model attribute")
            << false << was << QByteArray("<SyncStatus etag=\"1\" model=\"KD300B\" name=\"x\"/>")
            << false << start << 0 << QStringList() << QStringList() << "KD300B";
    // replyBodyText() is expected to end the text at the nul, so the total becomes 5 and the step
    // of 9 behind it is never seen.
    QTest::newRow("stops at nul")
            << false << was << (QByteArray("<SyncStatus><total>5</total>") + '\0' + QByteArray("<step>9</step></SyncStatus>"))
            << false << QList<int> {5, 1, 30, 0, 0, 0} << 1 << QStringList() << QStringList() << "KD300";
    // Twenty digits do not fit even an unsigned 64-bit number, which ends near 1.8e19. The
    // conversion must fail as a whole and leave the old total of 4.
    QTest::newRow("overflowing number")
            << false << was << QByteArray("<SyncStatus><total>99999999999999999999</total></SyncStatus>")
            << false << start << 0 << QStringList() << QStringList() << "KD300";
}

void TestKeypadDevice::parseSyncStatus()
{
    QFETCH(bool, startInProgress);
    QFETCH(QList<int>, before);
    QFETCH(QByteArray, body);
    QFETCH(bool, inProgress);
    QFETCH(QList<int>, counters);
    QFETCH(int, emits);
    QFETCH(QStringList, logged);
    QFETCH(QStringList, notLogged);
    QFETCH(QString, model);

    KeypadDevice keypad;
    // "Hall" is the name that the expected log lines carry, as in "1Hall entered stage 1".
    keypad.my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Hall"));
    keypad.my_sModel = QStringLiteral("KD300");
    keypad.my_aUpgradeState.bInProgress = startInProgress;
    keypad.my_aUpgradeState.nTotal = before.at(0);
    keypad.my_aUpgradeState.nStep = before.at(1);
    keypad.my_aUpgradeState.nPercent = before.at(2);
    SignalRecorder recorder;
    // Attached after the starting state has been filled in, so only what parsing sends is counted.
    recorder.attach(&keypad, this);

    MessageCapture log;
    QString sBody = AbstractQuiloDevice::replyBodyText(body);
    keypad.parseSyncStatus(sBody);

    const State &state = keypad.my_aUpgradeState;
    QCOMPARE(state.bInProgress, inProgress);
    // The outer parentheses are needed: without them the preprocessor would split the braced list
    // at its commas and hand QCOMPARE too many arguments.
    QCOMPARE((QList<int> {state.nTotal, state.nStep, state.nPercent, state.nRetry, state.nError,
                          state.nAbortable}),
             counters);
    QCOMPARE(recorder.aStates.size(), emits);
    // Stage documents speak through the state signal alone. The status signal is left to the
    // "/keypad" and "/upgrade" answers.
    QVERIFY(recorder.aStatuses.isEmpty());
    if (emits) {
        // The signal carries the state as it is after the whole document.
        QCOMPARE(recorder.aStates.last().nPercent, state.nPercent);
        QCOMPARE(recorder.aStates.last().bInProgress, state.bInProgress);
    }
    // On failure the message shows the whole captured log, since the missing line alone would not
    // tell what was logged instead.
    for (const QString &sLine : qAsConst(logged))
        QVERIFY2(log.contains(sLine), qPrintable(log.lines().join(QLatin1Char('|'))));
    for (const QString &sLine : qAsConst(notLogged))
        QVERIFY2(!log.contains(sLine), qPrintable(sLine));
    QCOMPARE(keypad.my_sModel, model);
}

void TestKeypadDevice::parseKeypad_data()
{
    QTest::addColumn<bool>("startInProgress");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("order");

    // The order matters: the status is told first and the state after it.
    const QStringList ended = {QStringLiteral("status"), QStringLiteral("state")};

    QTest::newRow("version while idle")
            << false << QByteArray("<Keypad model=\"KD300\" version=\"2.1.8\"/>") << "2.1.8" << QStringList();
    QTest::newRow("ends a running upgrade")
            << true << QByteArray("<Keypad model=\"KD300\" version=\"2.2.0\"/>") << "2.2.0" << ended;
    // While an upgrade runs, the arrival of a "/keypad" answer is what ends it, not its content.
    // Here nothing can be read, so the version stays at 1.0.0 but both signals still go out.
    QTest::newRow("not xml still ends it")
            << true << QByteArray("<<<>>>\xff") << "1.0.0" << ended;
    QTest::newRow("empty body still ends it") << true << QByteArray() << "1.0.0" << ended;
    QTest::newRow("no Keypad element")
            << false << QByteArray("<Other version=\"9\"/>") << "1.0.0" << QStringList();
    QTest::newRow("nested Keypad counts")
            << false << QByteArray("<root><Keypad version=\"3\"/></root>") << "3" << QStringList();
    QTest::newRow("last Keypad wins")
            << false << QByteArray("<r><Keypad version=\"3\"/><Keypad version=\"4\"/></r>") << "4" << QStringList();
    // An attribute that is present but empty replaces the old version; only a missing attribute
    // keeps it.
    QTest::newRow("empty version")
            << false << QByteArray("<Keypad version=\"\"/>") << "" << QStringList();
    QTest::newRow("text after nul ignored")
            << false << (QByteArray("<Keypad version=\"5\"/>") + '\0' + QByteArray("<Keypad version=\"6\"/>")) << "5" << QStringList();
    // This answer has no version attribute, so 1.0.0 stays. The model "X" must not reach
    // my_sModel, which is filled from the SyncStatus document.
    QTest::newRow("model ignored")
            << false << QByteArray("<Keypad model=\"X\"/>") << "1.0.0" << QStringList();
}

void TestKeypadDevice::parseKeypad()
{
    QFETCH(bool, startInProgress);
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(QStringList, order);

    KeypadDevice keypad;
    // Stands for "nothing read": rows that expect "1.0.0" say that the body brought no version.
    keypad.my_sVersion = QStringLiteral("1.0.0");
    keypad.my_sModel = QStringLiteral("KD300");
    keypad.my_aUpgradeState.bInProgress = startInProgress;
    // A step other than zero shows that ending an upgrade clears the running flag and leaves the
    // counters alone; the recorded state must still say 3.
    keypad.my_aUpgradeState.nStep = 3;
    SignalRecorder recorder;
    recorder.attach(&keypad, this);

    QString sBody = AbstractQuiloDevice::replyBodyText(body);
    keypad.parseKeypad(sBody);

    QCOMPARE(keypad.my_sVersion, version);
    QVERIFY(!keypad.my_sVersion.isNull());
    QCOMPARE(keypad.my_sModel, QStringLiteral("KD300"));
    // Holds for every row: idle ones stay idle and running ones are ended.
    QVERIFY(!keypad.my_aUpgradeState.bInProgress);
    QCOMPARE(recorder.aOrder, order);
    if (!order.isEmpty()) {
        QCOMPARE(recorder.aStatuses, QList<Status> {AbstractQuiloDevice::NoUpgradeAvailable});
        QVERIFY(!recorder.aStates.first().bInProgress);
        QCOMPARE(recorder.aStates.first().nStep, 3);
    }
}

void TestKeypadDevice::parsersSurviveHostileBodies_data()
{
    QTest::addColumn<QByteArray>("body");

    // 200000 opened elements and none closed. A parser that called itself for each level would run
    // out of stack.
    QTest::newRow("deep nesting") << QByteArray("<a>").repeated(200000);
    // A number of 2 MiB of digits, well-formed but far outside the range of an int.
    QTest::newRow("huge text") << (QByteArray("<SyncStatus><total>") + QByteArray(2 * 1024 * 1024, '7')
                                   + QByteArray("</total></SyncStatus>"));
    // Each entity repeats the one before it ten times, starting from ten characters. "&g;"
    // therefore stands for 10,000,000 characters, and it is used twice in a body of well under a
    // kilobyte.
    QTest::newRow("entity bomb")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                          "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                          "<Keypad version=\"&g;\"><total>&g;</total></Keypad>");
    QByteArray noise;
    // A fixed seed gives the same 65536 bytes on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps around by definition, and each byte is taken from bits 16 to 23.
    quint32 seed = 12345;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise.append(char(seed >> 16));
    }
    QTest::newRow("noise") << noise;
    // 40000 small elements in one document, never closed at the end, so work that grows with the
    // square of the count would show in the time limit.
    QTest::newRow("many elements")
            << QByteArray("<SyncStatus>") + QByteArray("<UpgradeStatusStage1/><percent>1</percent>").repeated(20000);
    // Two attributes of the same name are not well-formed XML, so this enters the parser's error
    // path inside a start tag.
    QTest::newRow("repeated attribute") << QByteArray("<Keypad version=\"1\" version=\"2\"/>");
}

void TestKeypadDevice::parsersSurviveHostileBodies()
{
    QFETCH(QByteArray, body);
    const QString sBody = AbstractQuiloDevice::replyBodyText(body);
    QElapsedTimer clock;
    clock.start();
    const QVector<AbstractQuiloDevice::SyncStatusItem> aItems = AbstractQuiloDevice::parseSyncStatusItems(sBody);
    KeypadDevice::parseKeypadAnswer(sBody);
    AbstractQuiloDevice::classifyUpgradeAnswer(sBody);
    // An upper bound on what is kept: no more items than there are characters in the text.
    QVERIFY(aItems.size() <= sBody.size());
    // The clock covers the three static parsers. The device calls below are not timed; they only
    // have to return.
    QVERIFY2(clock.elapsed() < 10000, "a hostile body must not stall the GUI thread");

    KeypadDevice keypad;
    QString sCopy = sBody;
    keypad.parseSyncStatus(sCopy);
    keypad.parseKeypad(sCopy);
}

// ---------------------------------------------------------------- loops against a simulated keypad

// The cadences are seconds of real time, so every fault runs at once, each on
// a keypad of its own: the table costs its slowest row, not their sum.
void TestKeypadDevice::loopCadences()
{
    // When each reply of a loop ended, and how; taken from the device's own
    // manager, so a retry on the wire or a refused connection does not blur it.
    struct Trace
    {
        // End times in milliseconds on the test's shared clock. The gap between the first two is
        // what gets compared.
        QList<qint64> aEnded;
        QList<QNetworkReply::NetworkError> aErrors;
    };
    struct Case
    {
        QString sName;
        QString sFault;
        // Expected milliseconds from the end of one reply to the end of the next, time-out
        // included where the request is held.
        int nSyncGap;
        int nKeypadGap;
        QNetworkReply::NetworkError eError;
        SimulatedKeypad *pSim = nullptr;
        std::unique_ptr<KeypadDevice> pKeypad;
        Trace aSync;
        Trace aKeypad;
    };
    // Held requests end at a shortened time-out, then wait the error delay.
    const int nTimeout = 500;
    // After a good answer both loops ask again in 1000 ms. After any failure SyncStatus waits 7000
    // ms and keypad 3000 ms. A held request first uses up its time-out, giving 500 + 7000 = 7500
    // and 500 + 3000 = 3500.
    const struct
    {
        const char *pName;
        const char *pFault;
        int nSyncGap;
        int nKeypadGap;
        QNetworkReply::NetworkError eError;
    } kTable[] = {
            {"answers", "", 1000, 1000, QNetworkReply::NoError},
            {"500", "500", 7000, 3000, QNetworkReply::InternalServerError},
            {"401", "401", 7000, 3000, QNetworkReply::AuthenticationRequiredError},
            {"closed without answer", "close", 7000, 3000, QNetworkReply::RemoteHostClosedError},
            {"held: time-out, then error delay", "hold", nTimeout + 7000, nTimeout + 3000,
             QNetworkReply::OperationCanceledError},
            {"refused", "refuse", 7000, 3000, QNetworkReply::ConnectionRefusedError},
    };

    QElapsedTimer clock;
    clock.start();
    MessageCapture log;
    // The cases are held by pointer because the lambda below keeps the address of its Case, which
    // must not move when the vector grows.
    std::vector<std::unique_ptr<Case>> aCases;
    for (const auto &row : kTable) {
        auto pCase = std::make_unique<Case>();
        pCase->sName = QLatin1String(row.pName);
        pCase->sFault = QLatin1String(row.pFault);
        pCase->nSyncGap = row.nSyncGap;
        pCase->nKeypadGap = row.nKeypadGap;
        pCase->eError = row.eError;
        pCase->pSim = startSim();
        QVERIFY(pCase->pSim);
        SimulatedKeypad *pSim = pCase->pSim;
        const QString &sFault = pCase->sFault;
        // Both paths get the same fault, so each case gives one result per loop. An empty fault
        // name matches no branch and leaves the normal answers.
        for (const QString &sPath : {QStringLiteral("/SyncStatus"), QStringLiteral("/keypad")}) {
            if (sFault == QLatin1String("500"))
                pSim->failPath(sPath, 500);
            else if (sFault == QLatin1String("401"))
                pSim->failPath(sPath, 401);
            else if (sFault == QLatin1String("close"))
                pSim->closeOnPath(sPath);
            else if (sFault == QLatin1String("hold"))
                pSim->holdPath(sPath);
        }
        // Refusing concerns the whole keypad and not a path, so it stands outside the loop.
        if (sFault == QLatin1String("refuse"))
            pSim->refuseConnections();

        pCase->pKeypad = std::make_unique<KeypadDevice>();
        KeypadDevice *pKeypad = pCase->pKeypad.get();
        aim(*pKeypad, pSim);
        // Only the held case needs this: there the timers decide when a request is given up. It
        // has to happen before polling is enabled below.
        if (sFault == QLatin1String("hold")) {
            pKeypad->my_aSyncStatusTimer.setInterval(nTimeout);
            pKeypad->my_aKeypadTimer.setInterval(nTimeout);
        }
        Case *pRaw = pCase.get();
        connect(pKeypad->my_pNetworkManager, &QNetworkAccessManager::finished, pKeypad,
                [pRaw, &clock](QNetworkReply *pReply) {
                    // Only the two loops run in this test, so whatever is not "/SyncStatus"
                    // belongs to the keypad loop.
                    Trace &trace = pReply->url().path() == QLatin1String("/SyncStatus") ? pRaw->aSync
                                                                                        : pRaw->aKeypad;
                    trace.aEnded.append(clock.elapsed());
                    trace.aErrors.append(pReply->error());
                });
        aCases.push_back(std::move(pCase));
    }
    // Polling starts only once every case is ready. Setting up simulators blocks this thread, and
    // doing it while loops run would stretch the gaps being measured.
    for (const auto &pCase : aCases) {
        pCase->pKeypad->enableSyncStatusPolling(true);
        pCase->pKeypad->enableKeypadPolling(true);
    }

    auto allSeenTwice = [&aCases]() {
        for (const auto &pCase : aCases) {
            if (pCase->aSync.aEnded.size() < 2 || pCase->aKeypad.aEnded.size() < 2)
                return false;
        }
        return true;
    };
    // Comes to 11500 ms. The slowest case needs about 500 for its first end and 7500 more for the
    // second, which leaves 3500 to spare.
    QTRY_VERIFY_WITH_TIMEOUT(allSeenTwice(), nTimeout + 7000 + 4000);

    // Returns a description instead of checking directly, because the QVERIFY macros contain a
    // plain return and cannot be used in a lambda that returns a string.
    auto gapProblem = [](const Case &c, const char *pLoop, const Trace &trace, int nExpected) {
        // Plain (coarse) timers may fire up to 5 % early.
        const qint64 nGap = trace.aEnded.at(1) - trace.aEnded.at(0);
        // For 7000 ms this accepts 6600 to 7700: 5 % and another 50 ms below, 700 above. For 1000
        // ms it is 900 to 1700.
        if (nGap < nExpected - nExpected / 20 - 50 || nGap > nExpected + 700)
            return QStringLiteral("%1, %2: gap %3 ms, expected %4")
                    .arg(c.sName, QLatin1String(pLoop))
                    .arg(nGap)
                    .arg(nExpected);
        if (trace.aErrors.at(0) != c.eError || trace.aErrors.at(1) != c.eError)
            return QStringLiteral("%1, %2: error %3, expected %4")
                    .arg(c.sName, QLatin1String(pLoop))
                    .arg(trace.aErrors.at(0))
                    .arg(c.eError);
        return QString();
    };
    for (const auto &pCase : aCases) {
        QString sProblem = gapProblem(*pCase, "SyncStatus", pCase->aSync, pCase->nSyncGap);
        QVERIFY2(sProblem.isEmpty(), qPrintable(sProblem));
        sProblem = gapProblem(*pCase, "keypad", pCase->aKeypad, pCase->nKeypadGap);
        QVERIFY2(sProblem.isEmpty(), qPrintable(sProblem));

        const RequestLog *pLog = pCase->pSim->requestLog();
        if (pCase->sFault == QLatin1String("refuse")) {
            // A refused connection never gets as far as a request, so the log must be empty
            // although the device has tried at least twice.
            QCOMPARE(pLog->count(), 0);
        } else {
            // At least two rather than exactly two: the fast loops go on while the slow cases are
            // awaited, and the network layer may send a request again.
            QVERIFY(pLog->count(QStringLiteral("/SyncStatus")) >= 2);
            QVERIFY(pLog->count(QStringLiteral("/keypad")) >= 2);
        }
        if (pCase->sFault == QLatin1String("hold")) {
            // The held request ended at the time-out after it went out.
            const qint64 nHeld = pCase->aSync.aEnded.at(0);
            // The clock started before the simulators were set up, so set-up time is included. The
            // accepted range is 450 to 1000 ms.
            QVERIFY2(nHeld >= nTimeout - 50 && nHeld <= nTimeout + 500, qPrintable(QString::number(nHeld)));
        }
        // One request of each loop at a time, and each released.
        QVERIFY(pCase->pKeypad->my_pNetworkManager->findChildren<QNetworkReply *>().size() <= 2);
    }

    // One capture serves all cases, so a line found here shows that some case logged it, not which
    // one.
    QVERIFY(log.contains(QStringLiteral("1timeoutSyncStatusSlot")));
    QVERIFY(log.contains(QStringLiteral("1timeoutKeypadSlot")));
    for (const QString &sLine : {QStringLiteral("1syncStatusReplySlotUnknown error"),
                                 QStringLiteral("1syncStatusReplySlotOperation canceled"),
                                 QStringLiteral("1syncStatusReplySlotConnection refused"),
                                 QStringLiteral("1keypadReplySlotUnknown error"),
                                 QStringLiteral("1keypadReplySlotConnection refused")})
        QVERIFY2(log.contains(sLine), qPrintable(sLine));
}

void TestKeypadDevice::restartingKeepsOneLoop()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    KeypadDevice keypad;
    aim(keypad, pSim);

    // The first enable of each loop sends a request at once, which the repeated enable then
    // interrupts while it is still open.
    keypad.enableSyncStatusPolling(true);
    keypad.enableKeypadPolling(true);
    // A second enable right away cuts the first request loose; its aborted
    // answer must not start a second loop seven (or three) seconds later.
    keypad.enableSyncStatusPolling(true);
    keypad.enableKeypadPolling(true);

    // At one request per second four arrive within a few seconds. The keypad loop ran during this
    // wait as well, so its own limit can be shorter.
    QVERIFY(pSim->requestLog()->waitForCount(QStringLiteral("/SyncStatus"), 4, 8000));
    QVERIFY(pSim->requestLog()->waitForCount(QStringLiteral("/keypad"), 4, 2000));
    const QList<qint64> aSync = requestTimes(pSim, QStringLiteral("/SyncStatus"));
    const QList<qint64> aKeypad = requestTimes(pSim, QStringLiteral("/keypad"));
    auto checkGaps = [](const QList<qint64> &aTimes, const char *pLoop) {
        // The first pair may be the cut request and its replacement.
        for (int i = 2; i < aTimes.size(); ++i) {
            const qint64 nGap = aTimes.at(i) - aTimes.at(i - 1);
            // 800 ms leaves room for a timer firing early in a loop of 1000 ms. A second loop
            // running alongside would put requests in between and fall below it.
            if (nGap < 800)
                return QStringLiteral("%1: gap %2 ms before request %3").arg(QLatin1String(pLoop)).arg(nGap).arg(i);
        }
        return QString();
    };
    QString sProblem = checkGaps(aSync, "SyncStatus");
    QVERIFY2(sProblem.isEmpty(), qPrintable(sProblem));
    sProblem = checkGaps(aKeypad, "keypad");
    QVERIFY2(sProblem.isEmpty(), qPrintable(sProblem));

    // false stops a loop. Stop both between requests: one already on its way
    // would still reach the keypad after the stop and could not be told from
    // one the loop sent afterwards.
    QTRY_VERIFY(!keypad.my_pSyncStatusPending && !keypad.my_pKeypadPending);
    const int nSync = pSim->requestLog()->count(QStringLiteral("/SyncStatus"));
    const int nKeypad = pSim->requestLog()->count(QStringLiteral("/keypad"));
    keypad.enableSyncStatusPolling(false);
    keypad.enableKeypadPolling(false);
    // Waiting for one more request has to fail. 1800 ms is longer than the 1000 ms cadence, so a
    // loop still running would have been seen, and the keypad count below uses the same wait.
    QVERIFY(!pSim->requestLog()->waitForCount(QStringLiteral("/SyncStatus"), nSync + 1, 1800));
    QCOMPARE(pSim->requestLog()->count(QStringLiteral("/keypad")), nKeypad);
    // Finished replies may still be waiting for their deferred deletion, so up to one per loop is
    // accepted.
    QVERIFY(keypad.my_pNetworkManager->findChildren<QNetworkReply *>().size() <= 2);
    QVERIFY(!keypad.my_pSyncStatusPending);
    QVERIFY(!keypad.my_pKeypadPending);
}

// Uses 11010 because a port written into the device, such as the usual 11000, would otherwise go
// unnoticed.
void TestKeypadDevice::pollsTheAnnouncedPort()
{
    SimulatedKeypad *pSim = startSim(11010);
    QVERIFY(pSim);
    KeypadDevice keypad;
    aim(keypad, pSim);
    keypad.enableSyncStatusPolling(true);
    keypad.enableKeypadPolling(true);
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/SyncStatus")));
    QVERIFY(pSim->requestLog()->waitForRequest(QStringLiteral("/keypad")));
    // Checks every logged request, not just the first of each path, so later rounds must keep the
    // port, the method and the header too.
    for (const LoggedRequest &request : pSim->requestLog()->all()) {
        QCOMPARE(request.port, quint16(11010));
        QCOMPARE(request.method, QStringLiteral("GET"));
        QCOMPARE(request.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
        QVERIFY(request.query.isEmpty());
    }
}

void TestKeypadDevice::hostileKeypadAnswers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("version");
    // Expected wait in milliseconds, which shows how the answer was judged: 1000 as after success,
    // 3000 as after a failure.
    QTest::addColumn<int>("gap");

    QTest::newRow("nul-laden") << (QByteArray("<Keypad version=\"3.0\"/>") + '\0' + QByteArray("<Keypad version=\"4.0\"/>"))
                               << "3.0" << 1000;
    // Unreadable content is still an answer. The version is kept, and the loop goes on at its
    // normal pace.
    QTest::newRow("not xml") << QByteArray("\x01\x02 nonsense") << "1.0.0" << 1000;
    // A readable version stands at the very front, yet 1.0.0 is expected: a body beyond the size
    // limit is dropped as a whole and counts as a failure, hence the gap of 3000.
    QTest::newRow("too large to keep") << (QByteArray("<Keypad version=\"6.6\"/>") + QByteArray(3 * 1024 * 1024, ' '))
                                       << "1.0.0" << 3000;
}

void TestKeypadDevice::hostileKeypadAnswers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, version);
    QFETCH(int, gap);

    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    pSim->setResponse(QStringLiteral("/keypad"), body);
    KeypadDevice keypad;
    aim(keypad, pSim);
    keypad.my_sVersion = QStringLiteral("1.0.0");
    keypad.enableKeypadPolling(true);

    // The second request goes out only after the first answer has been handled, so the version can
    // be checked below without another wait.
    QVERIFY(pSim->requestLog()->waitForCount(QStringLiteral("/keypad"), 2, gap + 3000));
    const QList<qint64> aTimes = requestTimes(pSim, QStringLiteral("/keypad"));
    const qint64 nGap = aTimes.at(1) - aTimes.at(0);
    // For 1000 ms the accepted range is 900 to 1900, for 3000 ms it is 2800 to 3900. Arrival times
    // at the simulator vary more than reply ends, so the upper margin is wider than in
    // loopCadences().
    QVERIFY2(nGap >= gap - gap / 20 - 50 && nGap <= gap + 900, qPrintable(QString::number(nGap)));
    QCOMPARE(keypad.my_sVersion, version);
}

void TestKeypadDevice::deletingWithPendingRequests()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    // All three kinds of request the device can have open are held, so deletion meets each of them
    // unanswered.
    pSim->holdPath(QStringLiteral("/SyncStatus"));
    pSim->holdPath(QStringLiteral("/keypad"));
    pSim->holdPath(QStringLiteral("/upgrade"));

    auto *pKeypad = new KeypadDevice;
    aim(*pKeypad, pSim);
    pKeypad->enableSyncStatusPolling(true);
    pKeypad->enableKeypadPolling(true);
    pKeypad->upgradeCheckSlot();
    // Wait until all three have really arrived. Deleting earlier could remove requests that had
    // never left, and the test would prove less.
    QVERIFY(pSim->waitForHeld(QString(), 3));
    delete pKeypad;

    // The device answers after all; nothing may be left to receive it.
    pSim->releaseHeld();
    // Then wait until no connection is left, so the events of the late answers have been processed
    // while the test is still watching.
    pSim->dropConnections();
    QTRY_COMPARE(pSim->connectionCount(), 0);
}

void TestKeypadDevice::slotsWithoutAReplyDoNothing()
{
    // Reached with no sender and nothing pending (a late timer, a direct
    // call): there is no reply to read, so nothing may be read or told.
    KeypadDevice keypad;
    keypad.my_sIPAddress = QStringLiteral("127.0.0.1");
    SignalRecorder recorder;
    recorder.attach(&keypad, this);
    MessageCapture log;
    // The slots are called by name through the meta-object, so no signal is being delivered and
    // sender() is null. invokeMethod() returns false for a name it cannot find, which would catch
    // a renamed slot.
    for (const char *pSlot : {"timeoutSyncStatusSlot", "stage0ResponseSlot", "playerNameResponseSlot"})
        QVERIFY2(QMetaObject::invokeMethod(&keypad, pSlot), pSlot);
    QVERIFY(recorder.aOrder.isEmpty());
    QVERIFY(log.contains(QStringLiteral("1timeoutSyncStatusSlot")));
    // Without a reply there is no failed check to report, so neither this line nor a status signal
    // may appear.
    QVERIFY(!log.contains(QStringLiteral("2Unable to check")));
    QVERIFY(!keypad.my_pSyncStatusPending);
    QVERIFY(keypad.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
}

// ---------------------------------------------------------------- upgrade service on port 81

void TestKeypadDevice::upgradeCheck_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("logText");

    // The table stores the expected status as an int, and the test converts the signal's value the
    // same way before comparing.
    const int nAvailable = AbstractQuiloDevice::UpgradeAvailable;
    const int nNone = AbstractQuiloDevice::NoUpgradeAvailable;
    const int nRunning = AbstractQuiloDevice::UpgradeInProgress;
    const int nFailed = AbstractQuiloDevice::UpgradeCheckFailed;

    QTest::newRow("none") << "" << 200 << QByteArray("<upgrade available=\"false\"/>") << nNone
                          << "2No upgrade available";
    QTest::newRow("available") << "" << 200 << QByteArray("<upgrade available=\"true\"/>") << nAvailable
                               << "2Upgrade Available!";
    // available="false" decides although the "true" stands before it, so the order within the text
    // plays no part.
    QTest::newRow("both: false decides") << "" << 200
                                         << QByteArray("<u available=\"true\"/><u available=\"false\"/>")
                                         << nNone << "2No upgrade available";
    QTest::newRow("started") << "" << 200 << QByteArray("<upgrade inProgress=\"true\"/>") << nRunning
                             << "2Upgrade Started";
    QTest::newRow("available beats in progress") << "" << 200
                                                 << QByteArray("<u inProgress=\"true\" available=\"true\"/>")
                                                 << nAvailable << "2Upgrade Available!";
    QTest::newRow("case matters") << "" << 200 << QByteArray("<u Available=\"TRUE\"/>") << nFailed
                                  << "2Unable to check";
    // The match is on the exact characters, double quotes included. XML would treat both kinds of
    // quotes alike.
    QTest::newRow("single quotes are not it") << "" << 200 << QByteArray("<u available='true'/>") << nFailed
                                              << "2Unable to check";
    QTest::newRow("after a nul") << "" << 200 << (QByteArray("ok") + '\0' + QByteArray("available=\"true\"")) << nFailed
                                 << "2Unable to check";
    QTest::newRow("empty") << "" << 200 << QByteArray() << nFailed << "2Unable to check";
    // Two rules in one row: the body counts even with an error status, and it is searched as plain
    // text, since this one is no XML document at all.
    QTest::newRow("500 body still read") << "" << 500 << QByteArray("available=\"true\"") << nAvailable
                                         << "2Upgrade Available!";
    QTest::newRow("503 empty") << "" << 503 << QByteArray() << nFailed << "2Unable to check";
    // For the two fault rows the status and body columns are not used; the connection fails before
    // there is an answer.
    QTest::newRow("port 81 refused") << "refuse" << 0 << QByteArray() << nFailed << "2Unable to check";
    QTest::newRow("closed without answer") << "close" << 0 << QByteArray() << nFailed << "2Unable to check";
}

void TestKeypadDevice::upgradeCheck()
{
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    QFETCH(QString, logText);

    // A refused port 81 on a keypad that answers on its HTTP port.
    SimulatedKeypad *pSim = startSim(11000, fault == QLatin1String("refuse") ? 0 : 81);
    QVERIFY(pSim);
    // The fault and the prepared answer exclude each other. For "refuse" the answer is set as
    // well, but port 81 never gets to deliver it.
    if (fault == QLatin1String("close"))
        pSim->closeOnPath(QStringLiteral("/upgrade"));
    else
        pSim->setResponse(QStringLiteral("/upgrade"), body, status);

    KeypadDevice keypad;
    aim(keypad, pSim);
    QSignalSpy spy(&keypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged);
    MessageCapture log;
    keypad.upgradeCheckSlot();
    QVERIFY(spy.wait(10000));
    // Gives a second signal that may already be queued the chance to arrive before the count is
    // compared with 1.
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(int(spy.at(0).at(0).value<AbstractQuiloDevice::UpgradeStatus>()), expected);
    QVERIFY2(log.contains(logText), qPrintable(log.lines().join(QLatin1Char('|'))));
    // The text of the answer is expected in the log, cut at a nul like the parsed text. Rows with
    // a fault have no answer to show and are let through.
    QVERIFY(log.contains(QStringLiteral("2stage0Response() ") + AbstractQuiloDevice::replyBodyText(body))
            || !fault.isEmpty());
    // A refused connection leaves no request to look at, so these checks are for the rows that
    // were answered.
    if (fault.isEmpty()) {
        const LoggedRequest request = pSim->requestLog()->last(QStringLiteral("/upgrade"));
        QCOMPARE(request.port, quint16(81));
        QCOMPARE(request.target, QByteArray("/upgrade?upgrade=check"));
    }
    // A check is no upgrade: the progress record stays as it was.
    QVERIFY(!keypad.my_aUpgradeState.bInProgress);
    // Replies are deleted later from the event loop, so their release is waited for and not
    // checked at once.
    QTRY_VERIFY(keypad.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
}

void TestKeypadDevice::upgradeRequestForms()
{
    // The keypad itself is on 11012 while the upgrade service stays on 81, so a request sent to
    // the wrong one of the two would show.
    SimulatedKeypad *pSim = startSim(11012);
    QVERIFY(pSim);
    pSim->setResponse(QStringLiteral("/upgrade"), QByteArray("<upgrade inProgress=\"true\"/>"));
    KeypadDevice keypad;
    aim(keypad, pSim);
    // No counter is zero, so each one that gets cleared can be seen: total 5, step 4 and percent
    // 80 must become 0, while retry 1, error 2 and abortable 1 stay.
    keypad.my_aUpgradeState = State {true, 5, 4, 80, 1, 2, 1};

    SignalRecorder recorder;
    recorder.attach(&keypad, this);
    keypad.upgradeThis();
    // The counters are zeroed and told at once, before any answer.
    QCOMPARE(recorder.aOrder, QStringList {QStringLiteral("state")});
    const State &zeroed = recorder.aStates.first();
    QVERIFY(zeroed.bInProgress);
    QCOMPARE((QList<int> {zeroed.nTotal, zeroed.nStep, zeroed.nPercent, zeroed.nRetry, zeroed.nError,
                          zeroed.nAbortable}),
             (QList<int> {0, 0, 0, 1, 2, 1}));
    QTRY_COMPARE(recorder.aStatuses, QList<Status> {AbstractQuiloDevice::UpgradeInProgress});

    keypad.upgradeAVRSlot();
    // The first upgrade request was already answered above, so the second status can only belong
    // to this one, and the log order below is certain.
    QTRY_COMPARE(recorder.aStatuses.size(), 2);
    const QList<LoggedRequest> aRequests = pSim->requestLog()->requests(QStringLiteral("/upgrade"));
    QCOMPARE(aRequests.size(), 2);
    QCOMPARE(aRequests.at(0).target, QByteArray("/upgrade?upgrade=this"));
    QCOMPARE(aRequests.at(1).target, QByteArray("/upgrade?upgrade=avr"));
    for (const LoggedRequest &request : aRequests) {
        QCOMPARE(request.port, quint16(81));
        QCOMPARE(request.method, QStringLiteral("GET"));
        QCOMPARE(request.header("X-Vorn-Ignore-Header"), QByteArray("Accept-Language"));
    }
}

// The simulator accepts the request and never answers, so only the device's own limit can end the
// check.
void TestKeypadDevice::heldUpgradeCheckEndsAsFailed()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    pSim->holdPath(QStringLiteral("/upgrade"));
    KeypadDevice keypad;
    aim(keypad, pSim);
    // The device's own bound, 30 s, shortened; the network layer has none.
    QCOMPARE(keypad.my_nUpgradeRequestTimeoutMs, 30000);
    // In Qt a transfer time-out of 0 means there is none, so the end seen below cannot come from
    // the network layer.
    QCOMPARE(keypad.my_pNetworkManager->transferTimeout(), 0);
    // Must be set before the check starts, so that this request already uses it.
    keypad.my_nUpgradeRequestTimeoutMs = 400;
    QSignalSpy spy(&keypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged);
    MessageCapture log;
    QElapsedTimer clock;
    clock.start();
    keypad.upgradeCheckSlot();
    QVERIFY(pSim->waitForHeld(QStringLiteral("/upgrade")));
    QVERIFY(spy.wait(5000));
    // 350 rather than 400 ms, as the timer may fire a little early. It shows that the failure came
    // from waiting and not from an immediate error.
    QVERIFY2(clock.elapsed() >= 350, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(spy.at(0).at(0).value<AbstractQuiloDevice::UpgradeStatus>(), AbstractQuiloDevice::UpgradeCheckFailed);
    QVERIFY(log.contains(QStringLiteral("2upgrade request timed out")));
    QVERIFY(log.contains(QStringLiteral("2Unable to check")));
    // Exactly one answer, also once the device's own bound would have passed.
    pSim->releaseHeld();
    QTRY_VERIFY(keypad.my_pNetworkManager->findChildren<QNetworkReply *>().isEmpty());
    // The time-out has already reported the failure. Ending the request and releasing the answer
    // must not report it a second time.
    QCOMPARE(spy.size(), 1);
}

// Goes through a whole upgrade: learn the version, check, start, follow three steps, and end when
// "/keypad" answers again. Both loops keep running throughout, since one brings the progress and
// the other the end.
void TestKeypadDevice::upgradeProgressUntilKeypadAnswers()
{
    SimulatedKeypad *pSim = startSim();
    QVERIFY(pSim);
    pSim->setVersion(QStringLiteral("2.1.7"));
    pSim->setNextVersion(QStringLiteral("2.2.0"));
    pSim->setUpgradeAvailable(true);
    pSim->setUpgradeSteps(3);
    pSim->setUpgradeStepIntervalMs(0); // the test moves the upgrade on

    KeypadDevice keypad;
    aim(keypad, pSim);
    SignalRecorder recorder;
    recorder.attach(&keypad, this);
    keypad.enableSyncStatusPolling(true);
    keypad.enableKeypadPolling(true);
    // The old version has to be read first. Only then does the change to 2.2.0 at the end prove
    // that a new answer was taken in.
    QTRY_COMPARE(keypad.my_sVersion, QStringLiteral("2.1.7"));
    // Polling an idle keypad sends neither signal, so the lists start empty and the sizes below
    // count from zero.
    QVERIFY(recorder.aOrder.isEmpty());

    keypad.upgradeCheckSlot();
    QTRY_COMPARE(recorder.aStatuses, QList<Status> {AbstractQuiloDevice::UpgradeAvailable});

    keypad.upgradeThis();
    // Two statuses by now: available from the check and in progress from the start. They are
    // counted, since a repeated status would leave last() the same.
    QTRY_COMPARE(recorder.aStatuses.size(), 2);
    QCOMPARE(recorder.aStatuses.last(), AbstractQuiloDevice::UpgradeInProgress);
    QTRY_VERIFY(pSim->isUpgrading());

    // Each progress text the page shows comes from one stage document, and
    // the signal carries it.
    auto shows = [&](int nStep, int nPercent) {
        const State &state = keypad.my_aUpgradeState;
        return state.bInProgress && state.nTotal == 3 && state.nStep == nStep && state.nPercent == nPercent
                && !recorder.aStates.isEmpty() && recorder.aStates.last().nStep == nStep
                && recorder.aStates.last().nPercent == nPercent;
    };
    // The arguments are stage, step and percent: (1, 2, 75) must show as step 2 at 75 %. Each
    // change is seen only at the next SyncStatus poll, hence the waiting.
    pSim->setUpgradeProgress(1, 1, 25);
    QTRY_VERIFY(shows(1, 25));
    pSim->setUpgradeProgress(1, 2, 75);
    QTRY_VERIFY(shows(2, 75));
    pSim->setUpgradeProgress(2, 3, 50);
    QTRY_VERIFY(shows(3, 50));
    QCOMPARE(keypad.my_sVersion, QStringLiteral("2.1.7")); // "/keypad" fails while it reboots

    // Remembered before finishing, so the check below can demand exactly one further status.
    const int nStatusesBefore = recorder.aStatuses.size();
    pSim->finishUpgrade();
    // The keypad loop has been failing during the reboot and so asks only every 3000 ms. The end
    // may take that long to be noticed, so more time is allowed than the macro's usual five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!keypad.my_aUpgradeState.bInProgress, 8000);
    QCOMPARE(keypad.my_sVersion, QStringLiteral("2.2.0"));
    QCOMPARE(recorder.aStatuses.size(), nStatusesBefore + 1);
    QCOMPARE(recorder.aStatuses.last(), AbstractQuiloDevice::NoUpgradeAvailable);
    // Only the last two entries are compared; the progress signals before them vary in number with
    // the polling.
    QCOMPARE(recorder.aOrder.mid(recorder.aOrder.size() - 2),
             (QStringList {QStringLiteral("status"), QStringLiteral("state")}));
    QVERIFY(!recorder.aStates.last().bInProgress);
}

// Gives the tests an application object and with it the event loop that timers and network replies
// need.
QTEST_MAIN(TestKeypadDevice)
#include "tst_keypaddevice.moc"

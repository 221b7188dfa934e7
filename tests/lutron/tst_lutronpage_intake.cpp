// The Lutron page reads a system: Telnet login and database against the
// simulated controller, the pasted report, and every way an attempt fails.

#include "tst_lutronpage_fixture.h"

#include "MessageCapture.h"
#include "Screenshot.h"
#include "app/ApplicationFonts.h"
#include "app/LogMessageHandler.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSettings>

namespace {

// lutronFixture() looks these names up in the test data folder, and a missing one ends the whole
// run through qFatal(). The first two share device IDs on purpose of the checks below: kComplex
// gives 1, 40 and 48, kRealWorld gives 40 and 48, so a leftover ID 1 tells a merge from a
// replacement.
const QString kComplex = QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml");
const QString kRealWorld = QStringLiteral("pylutron-test_real_xml-REAL_WORLD_XML.xml");
const QString kCasetaReport = QStringLiteral("python-caseta-integration-report.json");
// The report is nested in this file's "Body" object. As saved it therefore serves as valid JSON
// without devices, and its Body alone as a good report.
const QString kLeapAnswer = QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json");

// Compared whole, so rewording the page's message breaks the tests. It is expected where no usable
// prompt arrives; a refused or dropped connection shows the socket's own error text instead.
const QString kConnectionError = QStringLiteral(
        "Could not connect to host. Please verify the IP address of your Lutron Controller is correct.");
const QString kBadLogin = QStringLiteral("Could not login to host. Please verify the Lutron Controller username/password.");

// Column 1 of the table for IDs 1, 40 and 48, in this order; truncatedDatabase() takes the first
// two as the rows of 1 and 40.
const QStringList kComplexRows = {QStringLiteral("Crawl Space: MAIN_REPEATER: Main Repeater"),
                                  QStringLiteral("Living Room: Front Door: HYBRID_SEETOUCH_KEYPAD: Keypad"),
                                  QStringLiteral("Child Room: Door: PICO_KEYPAD: Pico Remote")};

// The same IntegrationIDs under another GUID: another system.
QByteArray complexOfAnotherSystem()
{
    // Only the GUID differs afterwards, so the device rows of both systems read alike and the
    // tests have to tell them apart by GUID, address and bindings.
    return readLutronFixture(kComplex).replace("7ccee645777f46459a3d5216b6e54d5a", "0a46fc85654be9ab03e7805a8788162e");
}

// For files the page has saved. One that is missing gives an empty array, so the caller's check
// fails instead of the whole run ending as with readLutronFixture().
QByteArray readLutronFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes expected on the Telnet side: CR LF after each value, so {"a", "b"} gives "a\r\nb\r\n".
QByteArray lines(const QStringList &values)
{
    QByteArray out;
    for (const QString &v : values)
        out += v.toLatin1() + "\r\n";
    return out;
}

} // namespace

// Each test builds its own LutronPageFixture, so page, controllers and home folder start afresh;
// fonts, message handler and log file are process-wide and are put back by the test that changes
// them. The usual path is fields, click, waitIdle(), then the boxes, the table and two models:
// my_pLutronDevices holds what was read, my_pConfigDevices what was bound. Qt Test pairs a slot
// with its rows by the _data suffix, so both must be renamed together.
class tst_LutronPageIntake : public QObject
{
    Q_OBJECT

private slots:
    void pageAtStart();
    void labelsShowTheirWholeText();
    void goodLogin_data();
    void goodLogin();
    void loginFaults_data();
    void loginFaults();
    void refusedPort();
    void httpError();
    void incompleteFields_data();
    void incompleteFields();
    void truncatedDatabase();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void anotherSystemReplacesTheFirst();
    void passwordNeverLogged_data();
    void passwordNeverLogged();
    void oversizedDatabase();
    void refusedCredentialsReachNoFile();
    void typingMarksNothing();
    void anotherSystemStartsANewConfiguration();
    void anotherReportStartsANewConfiguration();
    void rereadKeepsUnsavedBindings_data();
    void rereadKeepsUnsavedBindings();
    void addSystemBoxes_data();
    void addSystemBoxes();
    void addSystemReadsReport();
    void reportAfterDatabaseIsAnotherSystem();
    void pictureAfterDatabaseRead();
    void reportDuringDatabaseReadStays();
};

// The state the other tests start from: waitIdle() looks for this very button text, and a set
// modified flag would bring up the save question before the first read.
void tst_LutronPageIntake::pageAtStart()
{
    LutronPageFixture f;
    QVERIFY(f.configButtonsDisabled());
    QVERIFY(f.addDevice->isEnabled());
    QCOMPARE(f.addDevice->text(), QStringLiteral("Add Device"));
    QCOMPARE(f.lineEdit("lutronPassword")->echoMode(), QLineEdit::Password);
    QVERIFY(f.lineEdit("lutronIP")->placeholderText().startsWith(QStringLiteral("e.g. ")));
    QCOMPARE(f.table->columnCount(), 4);
    QCOMPARE(f.table->horizontalHeaderItem(1)->text(), QStringLiteral("KEY"));
    QCOMPARE(f.page->windowTitle(), QStringLiteral("Lutron Setup"));
    auto *tabs = f.page->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("RadioRa2/HomeWorks"));
    // The two trailing blanks belong to the tab's text, and QCOMPARE takes them into account.
    QCOMPARE(tabs->tabText(1), QStringLiteral("Caseta/Ra2Select  "));
    QCOMPARE(f.page->findChild<QComboBox *>(QStringLiteral("MasterPlayer"))->maxVisibleItems(), 100);
    QVERIFY(f.page->my_bUpdating);
    QVERIFY(!f.page->my_bModified);

    // Escape must not hide the page in its stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers before it returns, so visibility can be checked at once, and it leaves
    // the event on the stack to its owner.
    QApplication::sendEvent(f.page, &escape);
    QVERIFY(f.page->isVisible());
}

// In the program's own font, as main sets it: no label of the form is cut.
void tst_LutronPageIntake::labelsShowTheirWholeText()
{
    // The application font outlives the fixture, so it is kept here and put back for the tests
    // that follow.
    const QFont saved = QApplication::font();
    loadApplicationFonts();
    QApplication::setFont(applicationFont());
    {
        // The whole host window, with the page in its real switcher. The inner block destroys it
        // before the saved font returns, so these widgets are measured in the program's font only.
        LutronPageFixture f(true);
        // Before the window is exposed the layout may not have given the labels their final
        // widths.
        QVERIFY(QTest::qWaitForWindowExposed(f.switcher));
        const QList<QLabel *> labels = f.page->findChildren<QLabel *>();
        // Without a label the loop below would pass without having checked anything.
        QVERIFY(!labels.isEmpty());
        for (const QLabel *label : labels) {
            // A label on the hidden tab has no dependable width, a wrapping one may be narrower
            // than its text on one line, and an empty one has nothing to cut.
            if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
                continue;
            // For a label that does not wrap, the size hint is the room its text needs in the
            // current font; on failure the text names the label.
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
    }
    QApplication::setFont(saved);
}

// Rows vary one trait of the Telnet dialogue at a time. The echo mode travels as int, which QFETCH
// knows without a declared meta type, and is cast back in goodLogin().
void tst_LutronPageIntake::goodLogin_data()
{
    using C = SimulatedLutronController;
    QTest::addColumn<QByteArray>("prompt");
    QTest::addColumn<bool>("askTwice");
    QTest::addColumn<int>("echo");
    QTest::addColumn<bool>("blankBeforePassword");
    QTest::newRow("GNET") << QByteArray("GNET> ") << false << int(C::NoEcho) << false;
    QTest::newRow("QNET") << QByteArray("QNET> ") << false << int(C::NoEcho) << false;
    // The one row that doubles the expected traffic: user and password, then both again, four
    // lines instead of two.
    QTest::newRow("login asked twice") << QByteArray("GNET> ") << true << int(C::NoEcho) << false;
    QTest::newRow("echo with the next prompt") << QByteArray("GNET> ") << false << int(C::EchoLines) << false;
    // Each of these looked like a wrong controller.
    QTest::newRow("lone line break before the password prompt")
            << QByteArray("GNET> ") << false << int(C::NoEcho) << true;
    QTest::newRow("echo one byte at a time") << QByteArray("GNET> ") << false << int(C::EchoEachByte) << false;
    QTest::newRow("password echo in two") << QByteArray("QNET> ") << false << int(C::EchoPasswordInTwo) << false;
}

// Follows one read from the click to the stored model: the login over Telnet, one GET for the
// database over HTTP, then the rows, the buttons and the identity of the system.
void tst_LutronPageIntake::goodLogin()
{
    QFETCH(QByteArray, prompt);
    QFETCH(bool, askTwice);
    QFETCH(int, echo);
    QFETCH(bool, blankBeforePassword);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    // Other than the controller's usual credentials, so the values found later on the wire and in
    // the model must have come from the fields.
    c->setCredentials(QStringLiteral("installer"), QStringLiteral("s3cret"));
    c->setPrompt(prompt);
    c->setAskLoginTwice(askTwice);
    c->setEchoMode(SimulatedLutronController::EchoMode(echo));
    c->setBlankBeforePassword(blankBeforePassword);

    // Blanks round the entries are not sent.
    f.enterLogin(QStringLiteral(" 127.0.0.9 "), QStringLiteral("installer "), QStringLiteral(" s3cret"));
    f.addDevice->click();
    // click() runs the slot before it returns, while the network answers need the event loop.
    // These three checks therefore see the page in the middle of the attempt, with no race.
    QCOMPARE(f.addDevice->text(), QStringLiteral("Adding..."));
    QVERIFY(!f.addDevice->isEnabled());
    QVERIFY(f.configButtonsDisabled());

    QVERIFY(f.waitIdle());
    // The answerer counts the boxes it closes, so a warning shown in passing would be noticed
    // here.
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.deviceRows(), kComplexRows);
    // deviceRows() picks only rows with "add" in column 0: three of these six. The other three are
    // not device rows.
    QCOMPARE(f.table->rowCount(), 6);
    QVERIFY(f.configButtonsEnabled());
    // Exactly the login lines, and the program hangs up after the prompt.
    const QStringList once = {QStringLiteral("installer"), QStringLiteral("s3cret")};
    // Compared byte for byte, which also shows that the blanks typed round the entries were cut
    // before sending.
    QCOMPARE(c->telnetReceived(), askTwice ? lines(once + once) : lines(once));
    QVERIFY(c->waitForTelnetClosed());
    QCOMPARE(c->telnetConnectionCount(), 1);
    // Exactly one request: neither a retry nor a second fetch after the login is asked twice.
    QCOMPARE(c->requestLog()->count(QStringLiteral("/DbXmlInfo.xml"), QStringLiteral("GET")), 1);
    QCOMPARE(c->requestLog()->last(QStringLiteral("/DbXmlInfo.xml")).port, quint16(80));

    // The model keeps the trimmed values, and the GUID comes from the database. Later reads are
    // measured against this identity.
    const LutronDevices *live = f.page->my_pLutronDevices;
    QCOMPARE(live->my_sGUID, QStringLiteral("7ccee645777f46459a3d5216b6e54d5a"));
    QCOMPARE(live->my_sIP, QStringLiteral("127.0.0.9"));
    QCOMPARE(live->my_sUsername, QStringLiteral("installer"));
    QCOMPARE(live->my_sPassword, QStringLiteral("s3cret"));
    // A comparison of pointers: the page must work on the live model's own map. With a map of its
    // own it would go on showing devices the model has dropped.
    QCOMPARE(f.page->my_pLutronDeviceMap, live->my_pDeviceMap);
    // Reading alone binds nothing, so there is nothing to save yet.
    QVERIFY(!f.page->my_bModified);
}

// The column "sent" tells how far the dialogue got before it failed. Without a recognised prompt
// it must be empty, so no credentials go to a host that has not asked for them.
void tst_LutronPageIntake::loginFaults_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("sent");
    // 0 bad login, 1 new login after a wrong password, 2 banner without a
    // prompt, 3 close after the user name, 4 prompt split in two chunks.
    const QByteArray once = "lutron\r\nwrong\r\n";
    QTest::newRow("bad login") << 0 << kBadLogin << once;
    // The controller asks anew after the refusal and the page answers once more: user, password,
    // user, password. A third round would make the comparison fail, which rules out an endless
    // login loop.
    QTest::newRow("new login: each line at most twice") << 1 << kBadLogin << once + once;
    QTest::newRow("banner without prompt") << 2 << kConnectionError << QByteArray();
    QTest::newRow("close after the user name") << 3 << QStringLiteral("The remote host closed the connection")
                                               << QByteArray("lutron\r\n");
    // A prompt that arrives in two pieces is expected to count as no prompt: nothing is sent, and
    // the text is the same as for the banner alone.
    QTest::newRow("split prompt") << 4 << kConnectionError << QByteArray();
}

// Whatever the fault, the end is the same: one box, the line closed, no device read and the page
// ready for another attempt.
void tst_LutronPageIntake::loginFaults()
{
    QFETCH(int, fault);
    QFETCH(QString, text);
    QFETCH(QByteArray, sent);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    // One setting per row. A new fault number needs a case here, or the controller behaves well
    // and the test fails waiting for a box that does not come.
    switch (fault) {
    case 0:
        c->setWrongPasswordAnswer(SimulatedLutronController::BadLogin);
        break;
    case 1:
        c->setWrongPasswordAnswer(SimulatedLutronController::NewLogin);
        break;
    case 2:
        c->setBanner("Lutron Integration Terminal\r\n", false);
        break;
    case 3:
        c->setCloseAt(SimulatedLutronController::CloseUsername);
        break;
    case 4:
        c->setSplitPrompts(true);
        break;
    }
    // Only faults 0 and 1 are about the password. The others log in with the right one, so the
    // failure can come only from the controller's behaviour.
    f.enterLogin(c->address().toString(), c->username(), fault <= 1 ? QStringLiteral("wrong") : c->password());
    f.addDevice->click();
    // Given 15 seconds because the rows without a usable prompt end only when the page gives up
    // waiting.
    QVERIFY(f.boxes->waitForBoxes(1, 15000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {fault <= 1 ? QStringLiteral("Bad Login") : QStringLiteral("Connection Error")});
    QCOMPARE(f.boxes->lastText(), text);
    QCOMPARE(c->telnetReceived(), sent);
    // The page has to hang up after a failure too, so that no session stays open on the
    // controller.
    QVERIFY(c->waitForTelnetClosed());
    QVERIFY(f.configButtonsDisabled());
    QVERIFY(f.liveIds().isEmpty());
    // The database may be requested only after a completed login.
    QVERIFY(!c->requestLog()->contains(QStringLiteral("/DbXmlInfo.xml")));
}

void tst_LutronPageIntake::refusedPort()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    // Only Telnet is refused. The attempt must end there with the socket's own error text.
    c->refuseTelnet();
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1, 15000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles().first(), QStringLiteral("Connection Error"));
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Connection refused"));
    // waitForBoxes(1) returns at the first box, so the count is taken after waitIdle(), when a
    // second report of the same failure would have shown up.
    QCOMPARE(f.boxes->count(), 1);
    QVERIFY(f.configButtonsDisabled());
}

void tst_LutronPageIntake::httpError()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    // A first good read, then the database fails: the models stay, the
    // buttons come back.
    QVERIFY(f.readSystem(c));
    QCOMPARE(f.deviceRows().size(), 3);
    // From here on the login still succeeds and only the database request is answered with status
    // 500.
    c->failPath(QStringLiteral("/DbXmlInfo.xml"), 500);
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Connection Error")});
    // Only a part is compared, because Qt's text for a failed transfer also holds the address of
    // the request.
    QVERIFY(f.boxes->lastText().contains(QStringLiteral("Internal Server Error")));
    // Unlike after a failed first login, a system is still on the page, so its configuration must
    // stay usable.
    QVERIFY(f.configButtonsEnabled());
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("1"), QStringLiteral("40"), QStringLiteral("48")}));
    QCOMPARE(f.deviceRows().size(), 3);
}

// Blanks alone count as empty because the entries are trimmed. Control characters are refused
// since the login goes out line by line: "lut\nron" would arrive as user "lut" followed by "ron"
// in place of the password.
void tst_LutronPageIntake::incompleteFields_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("no address") << QStringLiteral("  ") << QStringLiteral("lutron") << QStringLiteral("integration");
    QTest::newRow("no user") << QStringLiteral("127.0.0.9") << QString() << QStringLiteral("integration");
    QTest::newRow("blank password") << QStringLiteral("127.0.0.9") << QStringLiteral("lutron") << QStringLiteral("   ");
    // The escape ends after 01 because "r" is no hexadecimal digit; a letter from a to f in its
    // place would be taken into the number.
    QTest::newRow("control character in the password")
            << QStringLiteral("127.0.0.9") << QStringLiteral("lutron") << QStringLiteral("integ\x01ration");
    QTest::newRow("line feed in the user name")
            << QStringLiteral("127.0.0.9") << QStringLiteral("lut\nron") << QStringLiteral("integration");
}

void tst_LutronPageIntake::incompleteFields()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    f.enterLogin(address, user, password);
    f.addDevice->click();
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Refresh Lutron")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("Please enter the IP, Username, and Password of Lutron Main Repeater\nand click Refresh to get Lutron device information."));
    // The entries are checked before the attempt starts, so the button must not be left at
    // "Adding...".
    QVERIFY(f.addDevice->isEnabled());
    QCOMPARE(f.addDevice->text(), QStringLiteral("Add Device"));
    // A connection attempt would reach the controller only once events are processed, so the count
    // of zero means something only after this pause.
    QTest::qWait(100);
    QCOMPARE(c->telnetConnectionCount(), 0);
}

// Two cases that must not be mixed up: a body that breaks off keeps the devices read so far and
// warns, while a complete body without devices gets a message of its own.
void tst_LutronPageIntake::truncatedDatabase()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9);
    QVERIFY(c);
    // Cut inside the third device: the first two were read whole.
    const QByteArray whole = readLutronFixture(kComplex);
    // The offset of the attribute, so left(cut) ends inside the opening tag of device 48, after
    // devices 1 and 40 are complete.
    const int cut = whole.indexOf("IntegrationID=\"48\"");
    // indexOf() gives -1 when the text is not in the fixture, and that is no usable length for the
    // cut.
    QVERIFY(cut > 0);
    c->setDatabase(whole.left(cut));
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Lutron Database")});
    QVERIFY(f.boxes->lastText().contains(QStringLiteral("only be read in part")));
    // The warning does not throw away what was read: both whole devices stay in the model and in
    // the table.
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("1"), QStringLiteral("40")}));
    QCOMPARE(f.deviceRows(), kComplexRows.mid(0, 2));

    // A database without a device says so.
    f.boxes->clear();
    // Well-formed XML, so the parser has nothing to complain about and only the lack of devices is
    // reported.
    c->setDatabase("<?xml version=\"1.0\"?><Project><ProjectName ProjectName=\"Empty\"/></Project>");
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->lastText(), QStringLiteral("The device database of the Lutron Controller holds no device."));
}

// Three bodies without a single readable device: nothing but a line break, bytes that are no XML,
// and a real database that ends just before its first IntegrationID.
void tst_LutronPageIntake::unreadableDatabase_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("blank") << QByteArray("\r\n");
    QTest::newRow("no XML") << QByteArray("garbage \x01\x02 not a database");
    QTest::newRow("cut before the first device")
            << readLutronFixture(kComplex).left(readLutronFixture(kComplex).indexOf("IntegrationID="));
}

// A body of which nothing could be read must not claim that devices are shown.
void tst_LutronPageIntake::unreadableDatabase()
{
    QFETCH(QByteArray, body);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, body);
    QVERIFY(c);
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Lutron Database")});
    // Only the beginning is compared, because the reason in the brackets differs from row to row.
    QVERIFY2(f.boxes->lastText().startsWith(
                     QStringLiteral("The device database of the Lutron Controller could not be read (")),
             qPrintable(f.boxes->lastText()));
    QVERIFY(f.liveIds().isEmpty());
}

// The GUID decides: the same one merges into the devices shown, another one replaces them. With
// kRealWorld after kComplex a merge would leave 1, 40 and 48; the replacement leaves 40 and 48.
void tst_LutronPageIntake::anotherSystemReplacesTheFirst()
{
    LutronPageFixture f;
    SimulatedLutronController *first = f.addController(9, kComplex);
    SimulatedLutronController *second = f.addController(10, kRealWorld);
    QVERIFY(first && second);
    QVERIFY(f.readSystem(first));
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("1"), QStringLiteral("40"), QStringLiteral("48")}));

    // The same controller again merges: one entry per IntegrationID.
    QVERIFY(f.readSystem(first));
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("1"), QStringLiteral("40"), QStringLiteral("48")}));

    QVERIFY(f.readSystem(second));
    // Nothing was bound, so the first system goes without a question.
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("40"), QStringLiteral("48")}));
    QCOMPARE(f.page->my_pLutronDevices->my_sIP, QStringLiteral("127.0.0.10"));
    QCOMPARE(f.deviceRows().size(), 2);
    // ID 48 exists in both systems, so its presence proves little; its key labels have to be those
    // of the second database.
    QCOMPARE(f.page->my_pLutronDevices->my_pDeviceMap->value(QStringLiteral("48"))->my_lKeyLabels,
             (QStringList {QStringLiteral("Button 1 (On)"), QStringLiteral("Button 2 (Favorite)")}));
}

// Only modes that echo, because the password can reach the log of received data only when the
// controller sends it back.
void tst_LutronPageIntake::passwordNeverLogged_data()
{
    using C = SimulatedLutronController;
    QTest::addColumn<int>("echo");
    QTest::newRow("echo with the next prompt") << int(C::EchoLines);
    QTest::newRow("echo one byte at a time") << int(C::EchoEachByte);
    // Neither half is the password, so no mask would find it.
    QTest::newRow("password echo in two") << int(C::EchoPasswordInTwo);
}

// Reads a system with the program's real message handler in place, then searches the log file it
// wrote. Handler and file are global, so both are set up and released here.
void tst_LutronPageIntake::passwordNeverLogged()
{
    QFETCH(int, echo);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    c->setCredentials(QStringLiteral("installer"), QStringLiteral("Pa55phrase"));
    c->setEchoMode(SimulatedLutronController::EchoMode(echo));

    // The program's own handler and file, in the fixture's home folder.
    logFile.close();
    // A file left open by an earlier test would keep its old path, while this test reads log.txt
    // from its own home folder.
    logFile.setFileName(QString());
    const QtMessageHandler previous = qInstallMessageHandler(logMessageHandler);
    // Spent on purpose: the first message does not reach the file, and without this line it would
    // be one from the read under test.
    qDebug().noquote() << QStringLiteral("first message, not written");
    f.addDeviceFrom(c);
    // Kept in a variable because a failing QVERIFY returns at once and would leave the program's
    // handler installed for the tests that follow.
    const bool idle = f.waitIdle();
    qInstallMessageHandler(previous);
    // Closing writes out what is still buffered, so the file read below is complete.
    logFile.close();
    QVERIFY(idle);
    QCOMPARE(f.deviceRows().size(), 3);

    QFile file(f.dir() + QStringLiteral("/log.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // An empty log would pass the search for the password, so these lines first prove that the
    // login was really logged.
    QVERIFY(log.contains("connectLutronSlot: usr installer"));
    QVERIFY(log.contains("updateLutronPwdSlot: lutron password changed"));
    // Searched for whole and by halves, since the split echo delivers the halves apart and neither
    // would match the full password.
    QVERIFY2(!log.contains("Pa55phrase") && !log.contains("Pa55p") && !log.contains("hrase"), log.constData());
    // Before the password, the dialogue as it came; after it, only its steps.
    QVERIFY(log.contains("readDataSocketSlot: login: "));
    QVERIFY(log.contains("readDataSocketSlot: Prompt, "));
}

// The body is one byte over kMaxDatabaseBytes, the smallest size that must be refused. Its content
// is only blanks, so a page that parsed it would show a different message.
void tst_LutronPageIntake::oversizedDatabase()
{
    LutronPageFixture f;
    SimulatedLutronController *c
            = f.addController(9, QByteArray(int(LutronSetupWidget::kMaxDatabaseBytes) + 1, ' '));
    QVERIFY(c);
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1, 15000));
    QVERIFY(f.waitIdle());
    // Not the abort's own "Operation canceled".
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Lutron Database")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("The device database of the Lutron Controller is larger than 64 MiB and was not read."));
    // The login succeeded and only the body was refused, so the buttons come back although no
    // device was read, unlike after a failed login.
    QVERIFY(f.configButtonsEnabled());
    QVERIFY(f.liveIds().isEmpty());
    // The aborted reply must be forgotten, or the page would hold a pointer to a finished request.
    QVERIFY(f.page->my_pDbReply == nullptr);
}

// Credentials typed in are the page's own until a read proves them: a
// refused password never reaches the configuration, its file or the hub.
void tst_LutronPageIntake::refusedCredentialsReachNoFile()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    // The click on "+" binds a first control to device 48, which marks the configuration as
    // modified and brings up the save question before the next read.
    f.clickAdd(QStringLiteral("48"));
    QVERIFY(f.page->my_bModified);

    // Refused twice; the second time the bindings are saved first.
    const QString file = f.path(QStringLiteral("bound.xml"));
    // Only the password changes; address and user name are still in the fields from the good read.
    f.lineEdit("lutronPassword")->setText(QStringLiteral("wrong"));
    // Queued before the click because the question opens during it. No means that nothing is
    // saved, but the read goes ahead.
    f.boxes->queueAnswer(QMessageBox::No);
    f.addDevice->click();
    QVERIFY(f.boxes->waitForBoxes(2, 15000));
    QVERIFY(f.waitIdle());
    // Yes leads to a file dialog, which takes its path from this queue, so the path must be
    // waiting before the click.
    f.queueFile(file);
    f.boxes->queueAnswer(QMessageBox::Yes);
    f.addDevice->click();
    // Boxes add up over the test: question and Bad Login from the first attempt, the same two from
    // the second, four in all. File dialogs are answered by the fixture's own handler and are not
    // among the titles.
    QVERIFY(f.boxes->waitForBoxes(4, 15000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(),
             (QStringList {QStringLiteral("Save Configuration"), QStringLiteral("Bad Login"),
                           QStringLiteral("Save Configuration"), QStringLiteral("Bad Login")}));
    // Both models still hold the password that last logged in, although the field shows the
    // refused one.
    QCOMPARE(f.page->my_pLutronDevices->my_sPassword, QStringLiteral("integration"));
    QCOMPARE(f.page->my_pConfigDevices->my_sPassword, QStringLiteral("integration"));
    const QByteArray saved = readLutronFile(file);
    QVERIFY2(saved.contains("Password=\"integration\"") && !saved.contains("wrong"), saved.constData());

    // The controller's password changed: once the new one logged in, the
    // configuration keeps its bindings, takes it and must be saved again.
    c->setCredentials(QStringLiteral("lutron"), QStringLiteral("changed"));
    f.lineEdit("lutronPassword")->setText(QStringLiteral(" changed"));
    // The save before the second refusal cleared the flag, and typing must not set it again. The
    // next read therefore asks nothing and the number of boxes stays at four.
    QVERIFY(!f.page->my_bModified);
    QVERIFY(f.readSystem(c));
    QCOMPARE(f.boxes->count(), 4);
    QCOMPARE(f.page->my_pConfigDevices->my_sPassword, QStringLiteral("changed"));
    QCOMPARE(f.controls(QStringLiteral("48")).size(), 1);
    // The bindings are unchanged, but the file on disk still has the old password, so the
    // configuration counts as modified until it is saved again.
    QVERIFY(f.page->my_bModified);
    f.saveAs(file);
    QVERIFY(readLutronFile(file).contains("Password=\"changed\""));
}

// Typing on the RadioRa2 tab while a pasted system is shown changes nothing
// of that system's configuration.
void tst_LutronPageIntake::typingMarksNothing()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    const QString report = QString::fromUtf8(readLutronFixture(kCasetaReport));
    // A pasted report is read during the click, without network traffic, so no wait is needed
    // before the model is used.
    f.addSystemFrom(QStringLiteral("10.0.0.8"), report);
    const QString id = f.liveIds().value(0);
    f.clickAdd(id);
    const QString file = f.path(QStringLiteral("bridge.xml"));
    f.saveAs(file);
    QVERIFY(!f.page->my_bModified);

    // These fields belong to the other tab and describe another controller, so neither the text
    // nor the failed login may touch the bridge's configuration.
    f.enterLogin(QStringLiteral("127.0.0.9"), QStringLiteral("admin"), QStringLiteral("typed"));
    QVERIFY(!f.page->my_bModified);
    f.addDevice->click();
    QVERIFY(f.boxes->waitForBoxes(1, 15000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Bad Login")});
    // Address, user and password are checked in the configuration model, since these are what a
    // later save would write.
    const LutronDevices *config = f.page->my_pConfigDevices;
    QCOMPARE(config->my_sIP, QStringLiteral("10.0.0.8"));
    QCOMPARE(config->my_sUsername, QStringLiteral("lutron"));
    QCOMPARE(config->my_sPassword, QStringLiteral("quokkaframe"));

    // The same bridge again: its bindings stay, and its file loads.
    f.addSystemFrom(QStringLiteral("10.0.0.8"), report);
    // Same address, so it is still the same bridge: had the typed entries leaked into its
    // identity, the report would have started a new configuration and dropped the binding.
    QCOMPARE(f.controls(id).size(), 1);
    f.boxes->queueAnswer(QMessageBox::Yes);
    f.button("clearConfiguration")->click();
    f.load(file);
    // The question about clearing is still the last box, so loading the file raised no complaint
    // about another system.
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Clear Configuration"));
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);
    QCOMPARE(f.controls(id).size(), 1);
}

// Goes from one system to the other and back. IDs and rows are the same on both, so a binding
// carried over by ID alone would land unnoticed on the wrong device.
void tst_LutronPageIntake::anotherSystemStartsANewConfiguration()
{
    LutronPageFixture f;
    SimulatedLutronController *first = f.addController(9, kComplex);
    SimulatedLutronController *second = f.addController(10, complexOfAnotherSystem());
    QVERIFY(first && second);
    QVERIFY(f.readSystem(first));
    f.clickAdd(QStringLiteral("48"));
    const QString firstFile = f.path(QStringLiteral("first.xml"));
    // Saving clears the modified flag, so the two reads that follow ask no question.
    f.saveAs(firstFile);

    // The same system again keeps its bindings.
    QVERIFY(f.readSystem(first));
    QCOMPARE(f.controls(QStringLiteral("48")).size(), 1);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), firstFile);

    // Another one starts empty: nothing of the first lands on its devices.
    QVERIFY(f.readSystem(second));
    QCOMPARE(f.boxes->count(), 0);
    // The rows look like those of the first system, which is why the controls, the configuration
    // and the file path are checked as well.
    QCOMPARE(f.deviceRows(), kComplexRows);
    QVERIFY(f.controlRows(QStringLiteral("48")).isEmpty());
    QVERIFY(f.configIds().isEmpty());
    QVERIFY(f.lineEdit("configurationFilePath")->text().isEmpty());
    QVERIFY(!f.page->my_bModified);
    // Made before the slot runs, so that its message is caught.
    MessageCapture log;
    // Called by name through the meta object, which works whatever the slot's access and returns
    // false if there is no such slot.
    QVERIFY(QMetaObject::invokeMethod(f.page, "saveAsXMLSlot"));
    QVERIFY(log.contains(QStringLiteral("saveAsXMLSlot: nothing to save")));

    // Bound and not saved: the question first, then the first system anew.
    f.clickAdd(QStringLiteral("1"));
    const QString secondFile = f.path(QStringLiteral("second.xml"));
    f.queueFile(secondFile);
    f.boxes->queueAnswer(QMessageBox::Yes);
    QVERIFY(f.readSystem(first));
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Save Configuration")});
    // GUID and address of the second system in its file show that the save happened before the
    // read of the first one replaced them.
    QVERIFY(readLutronFile(secondFile).contains("GUID=\"0a46fc85654be9ab03e7805a8788162e\" IP=\"127.0.0.10\""));
    QVERIFY(f.configIds().isEmpty());
    QVERIFY(f.controlRows(QStringLiteral("1")).isEmpty());
    QVERIFY(f.controlRows(QStringLiteral("48")).isEmpty());
    // Its own file brings its bindings back.
    f.load(firstFile);
    // Still the one question from before: the file fits the system on the page and loads without a
    // box.
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.controls(QStringLiteral("48")).size(), 1);
    // The binding on ID 1 belonged to the second system and must not come back with the first
    // one's file.
    QVERIFY(f.controlRows(QStringLiteral("1")).isEmpty());
}

// A report carries no GUID, so the address entered beside it tells one bridge from another.
void tst_LutronPageIntake::anotherReportStartsANewConfiguration()
{
    LutronPageFixture f;
    const QString report = QString::fromUtf8(readLutronFixture(kCasetaReport));
    f.addSystemFrom(QStringLiteral("10.0.0.8"), report);
    const QString id = f.liveIds().value(0);
    f.clickAdd(id);
    // The binding is not saved yet, but the same bridge keeps it, so Add System has no reason to
    // ask.
    f.addSystemFrom(QStringLiteral("10.0.0.8"), report);
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.controls(id).size(), 1);
    f.clickAdd(id);

    // Another bridge: the bindings are not saved, so the question first.
    f.boxes->queueAnswer(QMessageBox::No);
    // The very same report text; only the address differs, and that alone makes it another bridge.
    f.addSystemFrom(QStringLiteral("10.0.0.9"), report);
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Save Configuration")});
    QCOMPARE(f.page->my_pLutronDevices->my_sIP, QStringLiteral("10.0.0.9"));
    QVERIFY(f.controlRows(id).isEmpty());
    QVERIFY(f.configIds().isEmpty());
    // Answering No gives the bindings up, so the new, empty configuration has nothing left to
    // save.
    QVERIFY(!f.page->my_bModified);
}

// "identity" is the part of the saved XML that names the system: GUID and address after a database
// read, the address alone after a report.
void tst_LutronPageIntake::rereadKeepsUnsavedBindings_data()
{
    QTest::addColumn<bool>("database");
    QTest::addColumn<QStringList>("rereadBoxes");
    QTest::addColumn<QByteArray>("identity");
    // Add Device asks before every read while bindings are unsaved, Add
    // System only before the read of another bridge.
    QTest::newRow("database") << true << QStringList {QStringLiteral("Save Configuration")}
                              << QByteArray("GUID=\"7ccee645777f46459a3d5216b6e54d5a\" IP=\"127.0.0.9\"");
    QTest::newRow("report") << false << QStringList() << QByteArray("IP=\"10.0.0.8\"");
}

// Reading the same system again rebuilds its table but saves nothing: the
// bindings stay unsaved, so the read of another system still asks first.
void tst_LutronPageIntake::rereadKeepsUnsavedBindings()
{
    QFETCH(bool, database);
    QFETCH(QStringList, rereadBoxes);
    QFETCH(QByteArray, identity);
    LutronPageFixture f;
    SimulatedLutronController *first = f.addController(9, kComplex);
    SimulatedLutronController *second = f.addController(10, complexOfAnotherSystem());
    QVERIFY(first && second);
    const QString report = QString::fromUtf8(readLutronFixture(kCasetaReport));
    // Lets both rows share the steps below: the database row uses the controller and ignores the
    // address, the report row does the opposite. A report is finished when the click returns,
    // hence the plain true.
    const auto read = [&](SimulatedLutronController *c, const QString &bridge) {
        if (database)
            return f.readSystem(c);
        f.addSystemFrom(bridge, report);
        return true;
    };

    QVERIFY(read(first, QStringLiteral("10.0.0.8")));
    const QString id = f.liveIds().value(0);
    f.clickAdd(id);
    QCOMPARE(f.controls(id).size(), 1);
    QVERIFY(f.page->my_bModified);

    // Queued only where a question comes. A No left over in the report row would still be waiting
    // when the second read asks, where Yes is meant.
    if (!rereadBoxes.isEmpty())
        f.boxes->queueAnswer(QMessageBox::No);
    QVERIFY(read(first, QStringLiteral("10.0.0.8")));
    QCOMPARE(f.boxes->titles(), rereadBoxes);
    QCOMPARE(f.controls(id).size(), 1);
    QVERIFY(f.page->my_bModified);
    // Taken from the model before the next read and compared with the saved file below.
    const QByteArray bound = f.page->my_pConfigDevices->writeConfigToXML();
    QVERIFY2(bound.contains(identity) && bound.contains("<button "), bound.constData());

    // Yes saves the first system's bindings before they go.
    const QString file = f.path(QStringLiteral("first.xml"));
    f.queueFile(file);
    f.boxes->queueAnswer(QMessageBox::Yes);
    QVERIFY(read(second, QStringLiteral("10.0.0.9")));
    QCOMPARE(f.boxes->titles(), rereadBoxes + QStringList {QStringLiteral("Save Configuration")});
    // Equal byte for byte: the first system was written out before the second took its place, with
    // its bindings and identity intact.
    QCOMPARE(readLutronFile(file), bound);
    QVERIFY(f.configIds().isEmpty());
    QVERIFY(f.controlRows(id).isEmpty());
    // The new configuration has no file yet; a path left here would point at the first system's
    // file.
    QVERIFY(f.lineEdit("configurationFilePath")->text().isEmpty());
    QVERIFY(!f.page->my_bModified);
}

// Rows follow the checks of Add System: the address, then an empty box, then the JSON, then the
// devices in it. The address rows carry a good report, so only the address can be at fault.
void tst_LutronPageIntake::addSystemBoxes_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString invalidIp = QStringLiteral(
            "Invalid IP.  Please ensure the IP address of your Lutron Controller is a valid IPv4 IP (eg. 192.168.0.1)");
    const QString report = QString::fromUtf8(readLutronFixture(kCasetaReport));
    QTest::newRow("empty address") << QString() << report << QStringLiteral("Invalid IP Address") << invalidIp;
    // Three dots are not enough: the fourth part is empty here, and the next row has a part too
    // many.
    QTest::newRow("short dotted quad") << QStringLiteral("1.2.3.") << report << QStringLiteral("Invalid IP Address") << invalidIp;
    QTest::newRow("fourth dot") << QStringLiteral("10.0.0.1.5") << report << QStringLiteral("Invalid IP Address") << invalidIp;
    // Three parts only, and the blanks round them must not make up for the missing one.
    QTest::newRow("blanks count") << QStringLiteral(" 10.0.0 ") << report << QStringLiteral("Invalid IP Address") << invalidIp;
    // The message contains a run of 42 blanks, built here so that their number can be read and
    // kept exact.
    QTest::newRow("no report") << QStringLiteral("10.0.0.8") << QString() << QStringLiteral("No Integration Report")
                               << QStringLiteral("No integration report found.  You must paste the Integration report into the text box before adding the system.")
                    + QString(42, QLatin1Char(' ')) + QStringLiteral("The integration report can be emailed from the Lutron App.");
    const QString broken = QStringLiteral("{\"LIPIdList\": ");
    QJsonParseError error;
    // The parser's own error text goes into the expectation, so the test does not depend on Qt's
    // wording.
    QJsonDocument::fromJson(broken.toUtf8(), &error);
    QTest::newRow("not JSON") << QStringLiteral("10.0.0.8") << broken << QStringLiteral("Invalid JSON")
                              << QStringLiteral("JSON parse error: ") + error.errorString()
                    + QStringLiteral(".  Please ensure to only paste the JSON from the Integration Report obtained from the Lutron App.");
    // Valid JSON, but its devices are one level down in "Body". It passes the parser and must be
    // refused for holding no device.
    QTest::newRow("bridge answer as saved") << QStringLiteral("10.0.0.8") << QString::fromUtf8(readLutronFixture(kLeapAnswer))
                                            << QStringLiteral("No Devices")
                                            << QStringLiteral("The integration report holds no device with buttons.  Please ensure to paste the whole Integration Report obtained from the Lutron App.");
}

// A refused report must leave the page as it was at the start. The empty user name shows that the
// credentials are not stored before the report has been accepted.
void tst_LutronPageIntake::addSystemBoxes()
{
    QFETCH(QString, address);
    QFETCH(QString, report);
    QFETCH(QString, title);
    QFETCH(QString, text);
    LutronPageFixture f;
    f.addSystemFrom(address, report);
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->titles(), QStringList {title});
    QCOMPARE(f.boxes->lastText(), text);
    QVERIFY(f.liveIds().isEmpty());
    QCOMPARE(f.table->rowCount(), 0);
    QVERIFY(f.configButtonsDisabled());
    QVERIFY(f.page->my_pLutronDevices->my_sUsername.isEmpty());
}

void tst_LutronPageIntake::addSystemReadsReport()
{
    LutronPageFixture f;
    // The Body of the bridge's answer is the report itself.
    const QJsonObject answer = QJsonDocument::fromJson(readLutronFixture(kLeapAnswer)).object();
    // Takes the inner object out and turns it back into text, since the page reads a report only
    // as pasted text.
    const QString body = QString::fromUtf8(QJsonDocument(answer.value(QStringLiteral("Body")).toObject()).toJson());
    MessageCapture log;
    f.addSystemFrom(QStringLiteral("192.168.7.20"), body);
    QCOMPARE(f.boxes->count(), 0);
    // Checking the report does not read it a second time into the log.
    QCOMPARE(log.count(QStringLiteral("3parseLutronJSON jsonResponse false")), 1);
    // One message per device, ten in all; reading the report twice would give twenty.
    QCOMPARE(log.countStartingWith(QStringLiteral("3device name ")), 10);
    QCOMPARE(f.liveIds().size(), 10);
    QCOMPARE(f.deviceRows().size(), 10);
    QVERIFY(f.configButtonsEnabled());
    const LutronDevices *live = f.page->my_pLutronDevices;
    QCOMPARE(live->my_sIP, QStringLiteral("192.168.7.20"));
    // The report holds no login, so the page fills in its own user name and password, in the live
    // model and in the configuration alike.
    QCOMPARE(live->my_sUsername, QStringLiteral("lutron"));
    QCOMPARE(live->my_sPassword, QStringLiteral("quokkaframe"));
    QCOMPARE(f.page->my_pConfigDevices->my_sPassword, QStringLiteral("quokkaframe"));
    // Without a GUID the address is what later reports are compared with.
    QVERIFY(live->my_sGUID.isEmpty());
    // The other tab and the login members are left alone.
    QVERIFY(f.lineEdit("lutronUsername")->text().isEmpty());
    QVERIFY(f.page->my_sLutronIP.isEmpty());

    // The installer's own setting, trimmed.
    QSettings().setValue(QStringLiteral("defaultCasetaPassword"), QStringLiteral(" ownBridgePass "));
    // The address is unchanged, so the one device of this report joins the ten already there: 10 +
    // 1 = 11.
    f.addSystemFrom(QStringLiteral("192.168.7.20"), QString::fromUtf8(readLutronFixture(kCasetaReport)));
    QCOMPARE(f.boxes->count(), 0);
    // The pointer taken before the second report is still good: a read refills the model and does
    // not replace the object.
    QCOMPARE(live->my_sPassword, QStringLiteral("ownBridgePass"));
    // Same bridge, same road: the reports merge.
    QCOMPARE(f.liveIds().size(), 11);
    // Removed again so that later reports get the built-in password.
    QSettings().remove(QStringLiteral("defaultCasetaPassword"));
}

// The address is the same, yet a database and a report count as different systems, so the report
// replaces the three devices and does not merge with them.
void tst_LutronPageIntake::reportAfterDatabaseIsAnotherSystem()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    QCOMPARE(f.liveIds().size(), 3);
    f.addSystemFrom(QStringLiteral("127.0.0.9"), QString::fromUtf8(readLutronFixture(kCasetaReport)));
    QCOMPARE(f.boxes->count(), 0);
    // Only the report's Smart Bridge, and no GUID of the database left.
    QCOMPARE(f.liveIds(), QStringList {QStringLiteral("1")});
    QVERIFY(f.page->my_pLutronDevices->my_sGUID.isEmpty());
    // The database had an ID 1 as well, its main repeater. The 50 key labels show that the device
    // now under this ID came from the report.
    QCOMPARE(f.page->my_pLutronDevices->my_pDeviceMap->value(QStringLiteral("1"))->my_lKeyLabels.size(), 50);
}

// Leaves a picture of a page with three devices for a person to look at; the test itself checks
// only that it could be saved.
void tst_LutronPageIntake::pictureAfterDatabaseRead()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    QCOMPARE(f.deviceRows().size(), 3);
    QVERIFY(saveScreenshot(f.switcher, QStringLiteral("lutron-page-database-read.png")));
}

// The installer gave up waiting and pasted a report: the database that
// answers late must not take the place of the system on the page.
void tst_LutronPageIntake::reportDuringDatabaseReadStays()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c);
    // Holds back the answer to the database request only, so the login completes and the page is
    // left waiting for the body.
    c->holdPath(QStringLiteral("/DbXmlInfo.xml"));
    f.addDeviceFrom(c);
    // Makes sure the request has really arrived; a report pasted earlier would meet the login and
    // not the pending database.
    QVERIFY(c->waitForHeld(QStringLiteral("/DbXmlInfo.xml")));
    f.addSystemFrom(QStringLiteral("127.0.0.20"), QString::fromUtf8(readLutronFixture(kCasetaReport)));
    QCOMPARE(f.liveIds(), QStringList {QStringLiteral("1")});
    // Checked without waiting: accepting the report has to end the running attempt by itself, long
    // before the controller answers.
    QVERIFY(f.addDevice->isEnabled());
    QCOMPARE(f.addDevice->text(), QStringLiteral("Add Device"));
    QVERIFY(f.configButtonsEnabled());
    f.clickAdd(QStringLiteral("1"));
    // A binding made while the old answer is still outstanding, so its loss would show if the late
    // database were taken in.
    QCOMPARE(f.configIds(), QStringList {QStringLiteral("1")});

    c->releaseHeld();
    // Whatever the controller still sends reaches nothing.
    QTest::qWait(500);
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.liveIds(), QStringList {QStringLiteral("1")});
    QCOMPARE(f.page->my_pLutronDevices->my_sIP, QStringLiteral("127.0.0.20"));
    QCOMPARE(f.configIds(), QStringList {QStringLiteral("1")});
    // The abandoned request is no longer held by the page, so the late answer finds nothing to
    // fill.
    QVERIFY(f.page->my_pDbReply == nullptr);
}

// Creates the application object the widgets need and runs the private slots in the order of their
// declaration. The moc output is included below because the Q_OBJECT class is declared in a source
// file.
QTEST_MAIN(tst_LutronPageIntake)
#include "tst_lutronpage_intake.moc"

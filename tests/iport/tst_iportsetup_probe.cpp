/*
 * Drives the iPort page's Add Device and Delete Device buttons against simulated keypads on
 * loopback. A probe starts with a click, runs through the page's socket under a watchdog timer,
 * and ends either with a live and a configured record plus table rows, or with one warning box.
 * The tests check both ends of that path: the page's lists, flags and buttons, and what the keypad
 * saw of the connection. Message boxes are answered by the fixture's helper, which also counts
 * them, so an unexpected box shows up as a wrong count.
 */
#include "Screenshot.h"
#include "tst_iportsetup_fixture.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTcpSocket>

namespace {

// Follows directly on the socket's error text, which is why it starts with an exclamation mark:
// the box reads as the error, "!", a blank line and then the advice.
const QString kOneConnection = QStringLiteral(
        "!\n\nOnly one connection is allowed at a time. Quilo may be connected from a previous setup. "
        "Upload an empty configuration and try again.");

// Asking a real socket keeps the expected text right whatever wording Qt or the platform gives the
// error.
QString refusedText(const QHostAddress &address)
{
    // Qt's own text for a refused connection, as the page's socket gets it.
    QTcpSocket aSocket;
    aSocket.connectToHost(address, 10001);
    // Blocks until the attempt has ended or 3 seconds have passed; before that there is no error
    // text to return.
    aSocket.waitForConnected(3000);
    return aSocket.errorString();
}

} // namespace

// Qt Test runs a slot once for each row that its namesake ending in _data supplies. Each run
// builds a fresh fixture, so the same loopback addresses can be used again in every test.
class tst_iPortSetupProbe : public QObject
{
    Q_OBJECT

private slots:
    void formAndStartState();
    void answerAddsKeypad_data();
    void answerAddsKeypad();
    void noAnswerWarnsAndCloses_data();
    void noAnswerWarnsAndCloses();
    void closedPortAndStall();
    void secondAddClosesFirstConnection();
    void deleteDevice();
    void keypadsWithoutMac();
};

void tst_iPortSetupProbe::formAndStartState()
{
    iPortPageFixture f;
    iPortSetupWidget *page = f.page;
    QCOMPARE(page->objectName(), QStringLiteral("iPortSetupWidget"));
    QCOMPARE(page->windowTitle(), QStringLiteral("iPort Setup"));
    QCOMPARE(page->my_pParent, static_cast<QWidget *>(f.config));
    // The fixture has already triggered the iPort action, so the page must be the one on top of
    // the stack.
    QCOMPARE(f.config->my_pStackedWidget->currentWidget(), static_cast<QWidget *>(page));

    const QList<QPair<QString, QString>> texts = {
            {QStringLiteral("label"), QStringLiteral("IP:")},
            {QStringLiteral("label_6"), QStringLiteral("Quilo Hub:")},
            {QStringLiteral("label_7"), QStringLiteral("Configuration:")},
            {QStringLiteral("label_3"), QStringLiteral("Configuration File:")},
    };
    for (const auto &text : texts)
        QCOMPARE(page->findChild<QLabel *>(text.first)->text(), text.second);
    const QList<QPair<QString, QString>> buttons = {
            {QStringLiteral("iPortAdd"), QStringLiteral("Add Device")},
            {QStringLiteral("iPortDelete"), QStringLiteral("Delete Device")},
            {QStringLiteral("uploadXMLToMaster"), QStringLiteral("Upload")},
            {QStringLiteral("clearConfiguration"), QStringLiteral("Clear")},
            {QStringLiteral("loadConfiguration"), QStringLiteral("Load")},
            {QStringLiteral("saveAsConfiguration"), QStringLiteral("Save As")},
    };
    for (const auto &button : buttons) {
        QPushButton *pButton = page->findChild<QPushButton *>(button.first);
        // Checked before the pointer is used, with the object name as the message, so a renamed
        // button is reported by name.
        QVERIFY2(pButton, qPrintable(button.first));
        QCOMPARE(pButton->text(), button.second);
        QVERIFY(pButton->isEnabled());
    }
    QCOMPARE(page->findChild<QGroupBox *>(QStringLiteral("groupBox"))->title(), QStringLiteral("iPort Device"));
    const QString sInstructions = page->findChild<QLabel *>(QStringLiteral("label_2"))->text();
    QCOMPARE(sInstructions,
             QStringLiteral("Make sure your players are online before using this utility.\n\n"
                            "Enter the information for your iPort device and select \"Add Device\". Click on the "
                            "\"+\" icon beside each device to add a control. For each control, define the key, "
                            "player, and action. Double-click on the trash icon to remove a control. Select "
                            "\"Delete Device\" to delete the previously added device.\n\n"
                            "Select which Quilo player you would like to use as your Quilo Hub. It is best to "
                            "select a player with a wired Ethernet connection. Upload the configuration to the "
                            "Quilo Hub.\n\n"
                            "You can also Save and Load the configuration."));
    QVERIFY(f.ip->placeholderText().startsWith(QStringLiteral("e.g. 192.168.")));
    QVERIFY(f.path->isReadOnly());
    QVERIFY(f.path->text().isEmpty());

    auto *pMaster = page->findChild<QComboBox *>(QStringLiteral("MasterPlayer"));
    QCOMPARE(pMaster->count(), 0);
    QCOMPARE(f.table->columnCount(), 4);
    QCOMPARE(f.table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers.append(f.table->horizontalHeaderItem(c)->text());
    QCOMPARE(headers, (QStringList {QString(), QStringLiteral("KEY"), QStringLiteral("PLAYER"), QStringLiteral("ACTION")}));
    QCOMPARE(page->my_lHeaderLabels, headers);
    QVERIFY(!f.table->verticalHeader()->isVisible());
    QVERIFY(!f.table->showGrid());
    QCOMPARE(f.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(page->my_lActionNames.size(), 36);
    // The name list starts with one empty entry, so n known players make n + 1 entries; the
    // fixture's waitPlayers relies on that.
    QCOMPARE(page->my_lPlayerNames, QStringList {QString()});
    // Set at the start and expected to be clear once a keypad has been added, as answerAddsKeypad
    // checks.
    QVERIFY(page->my_bUpdating);
    QVERIFY(!page->my_bModified);
    QCOMPARE(page->my_nMasterPlayerState, int(iPortSetupWidget::MasterPlayerDefault));
    // A record for the next answer exists before any probe; a successful answer leaves this
    // pointer null.
    QVERIFY(page->my_pProbeDevice);
    // Tests that wait for the watchdog's warning need a timeout well above these 3 seconds.
    QCOMPARE(page->my_pWatchdogTimer->interval(), 3000);
    QVERIFY(page->my_pWatchdogTimer->isSingleShot());

    // Escape would hide a dialog; the page stays in its stack.
    QTest::keyClick(page, Qt::Key_Escape);
    QVERIFY(page->isVisible());
    // The hub box ignores the keyboard.
    pMaster->addItems({QStringLiteral("A"), QStringLiteral("B")});
    // With two entries and the first one current, a Down key that got through would move the index
    // to 1.
    pMaster->setCurrentIndex(0);
    QTest::keyClick(pMaster, Qt::Key_Down);
    QCOMPARE(pMaster->currentIndex(), 0);
}

void tst_iPortSetupProbe::answerAddsKeypad_data()
{
    // An empty answer lets the keypad compose its own from its model, MAC and key count. The array
    // row replaces it with JSON of another shape, from which neither a model nor keys are
    // expected.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("keys");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("one write") << int(SimulatedIPortKeypad::Answer) << 6 << false << QByteArray();
    QTest::newRow("several writes") << int(SimulatedIPortKeypad::Split) << 6 << false << QByteArray();
    QTest::newRow("above 4096 bytes") << int(SimulatedIPortKeypad::Answer) << 300 << false << QByteArray();
    QTest::newRow("writes and closes") << int(SimulatedIPortKeypad::Answer) << 6 << true << QByteArray();
    QTest::newRow("JSON array") << int(SimulatedIPortKeypad::Answer) << 0 << false << QByteArray("[{\"model\":\"X\"}]");
}

void tst_iPortSetupProbe::answerAddsKeypad()
{
    QFETCH(int, mode);
    QFETCH(int, keys);
    QFETCH(bool, closeAfter);
    QFETCH(QByteArray, answer);

    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5, QStringLiteral("SM Keypad"));
    QVERIFY(keypad);
    keypad->setMode(SimulatedIPortKeypad::Mode(mode));
    keypad->setKeyCount(keys);
    keypad->setCloseAfterAnswer(closeAfter);
    keypad->setAnswer(answer);
    // Proves that the 300-key row really passes 4096 bytes; for the smaller rows the first
    // condition already holds.
    QVERIFY(keys < 300 || keypad->answer().size() > 4096);

    // The blanks around the address must not matter when adding. Deleting is stricter, as
    // deleteDevice shows.
    QVERIFY(f.probe(QStringLiteral(" ") + keypad->ip() + QStringLiteral(" ")));
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.page->my_lLiveDevices.size(), 1);
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QVERIFY(!f.page->my_pProbeDevice);
    const iPortDevice *configured = f.page->my_lConfigDevices.first();
    const QString model = answer.isEmpty() ? keypad->model() : QString();
    QCOMPARE(configured->modelIP, model + QStringLiteral(" / ") + keypad->ip());
    QCOMPARE(configured->IP, keypad->ip());
    QCOMPARE(configured->keyLabels.size(), keys);
    QCOMPARE(configured->rawButtons.size(), keys);
    QCOMPARE(configured->controlCount, 0);
    if (answer.isEmpty()) {
        QCOMPARE(configured->macaddr, keypad->mac());
        // Keys are numbered from 1, so six keys end with "Key 6". Checking the last one shows that
        // the whole answer was read, including the one sent in several writes.
        QCOMPARE(configured->keyLabels.last(), QStringLiteral("Key %1").arg(keys));
    }
    // The live record and the configured one are separate copies.
    QVERIFY(f.page->my_lLiveDevices.first() != configured);
    // value(0) returns a default instead of asserting on an empty list. Both sides are then equal,
    // so the row without keys passes through the second condition.
    QVERIFY(f.page->my_lLiveDevices.first()->rawButtons.value(0) != configured->rawButtons.value(0) || keys == 0);

    // A device without controls takes two rows: the one with the add icon and a blank one.
    QCOMPARE(f.column0(), (QStringList {QStringLiteral("add"), QString()}));
    QCOMPARE(f.table->item(0, 1)->text(), configured->modelIP);
    QVERIFY(f.page->my_bModified);
    QVERIFY(!f.page->my_bUpdating);

    // Nothing is ever written to the keypad, and the program hangs up.
    if (!closeAfter)
        QVERIFY(keypad->waitForClosedByProgram(1));
    QCOMPARE(keypad->received(), QByteArray());
    QVERIFY(f.addButton->isEnabled());
    QVERIFY(f.deleteButton->isEnabled());
    // A timer left running could fire during a later probe and end it too early.
    QVERIFY(!f.page->my_pWatchdogTimer->isActive());
}

void tst_iPortSetupProbe::noAnswerWarnsAndCloses_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    const QString sUnreadable = QStringLiteral("did not send a readable answer");
    QTest::newRow("silent") << int(SimulatedIPortKeypad::Silent) << QByteArray() << sUnreadable;
    QTest::newRow("garbage") << int(SimulatedIPortKeypad::Garbage) << QByteArray() << sUnreadable;
    // An opening bracket and 71,680 blanks, 71,681 bytes in all: a valid start of JSON that never
    // completes, so the page has to give up by itself.
    QTest::newRow("endless") << int(SimulatedIPortKeypad::Answer)
                             << (QByteArray("[") + QByteArray(70 * 1024, ' ')) << sUnreadable;
    // Here the connection is lost rather than unanswered, so the text is the socket's error with
    // the advice about a single connection.
    QTest::newRow("closes at once") << int(SimulatedIPortKeypad::CloseAtOnce) << QByteArray()
                                    << QStringLiteral("The remote host closed the connection") + kOneConnection;
}

void tst_iPortSetupProbe::noAnswerWarnsAndCloses()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);

    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(6);
    keypad->setMode(SimulatedIPortKeypad::Mode(mode));
    keypad->setAnswer(answer);
    f.ip->setText(keypad->ip());
    f.addButton->click();
    // The box is awaited before the idle state, because the buttons can be back while a silent
    // keypad is still connected. The 15 seconds leave ample room for the 3 second watchdog.
    QVERIFY(f.boxes->waitForBoxes(1, 15000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.boxes->titles().first(), QStringLiteral("Connection Error"));
    QVERIFY2(f.boxes->lastText().contains(text), qPrintable(f.boxes->lastText()));
    // A keypad that closes at once ends the connection itself, so there is no hang-up by the
    // program to wait for.
    if (mode != SimulatedIPortKeypad::CloseAtOnce)
        QVERIFY(keypad->waitForClosedByProgram(1));
    QVERIFY(f.page->my_lLiveDevices.isEmpty());
    QVERIFY(f.page->my_lConfigDevices.isEmpty());
    QCOMPARE(f.table->rowCount(), 0);
    QVERIFY(f.deleteButton->isEnabled());

    // The keypad's one connection is free again: a good answer now adds it.
    keypad->setMode(SimulatedIPortKeypad::Answer);
    // Back to the answer the keypad composes itself; otherwise the row's endless data would be
    // sent again.
    keypad->setAnswer(QByteArray());
    QVERIFY(f.probe(keypad));
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    // Still the one box from the failed attempt, so the second probe raised no warning.
    QCOMPARE(f.boxes->count(), 1);
}

void tst_iPortSetupProbe::closedPortAndStall()
{
    iPortPageFixture f;
    // No keypad is added at this address, so the connection is refused instead of timing out.
    const QHostAddress nobody = iPortPageFixture::host(7);
    f.ip->setText(nobody.toString());
    f.addButton->click();
    // Checked straight after the click, before any waiting: the click itself must lock both
    // buttons.
    QCOMPARE(f.addButton->text(), QStringLiteral("Adding..."));
    QVERIFY(!f.addButton->isEnabled());
    QVERIFY(!f.deleteButton->isEnabled());
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Connection Error"));
    QCOMPARE(f.boxes->lastText(), refusedText(nobody) + kOneConnection);
    QVERIFY(f.waitIdle());
    QVERIFY(!f.page->my_pWatchdogTimer->isActive());

    // A keypad whose accept queue is full never completes the handshake.
    SimulatedIPortKeypad *hung = f.addKeypad(8);
    QVERIFY(hung->stallConnections());
    f.ip->setText(hung->ip());
    f.addButton->click();
    // No refusal arrives from a stalled host, so the warning has to come from the watchdog, and
    // its text differs from the refused case.
    QVERIFY(f.boxes->waitForBoxes(2, 10000));
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("Could not connect to host. Please verify the IP address of your iPort Device is correct."));
    QVERIFY(f.waitIdle());
    QVERIFY(f.page->my_lLiveDevices.isEmpty());

    // An empty address does nothing but log.
    f.ip->setText(QStringLiteral("   "));
    f.addButton->click();
    // The caption never turned to "Adding...", so no probe was started, and the box count stays at
    // the two from above.
    QCOMPARE(f.addButton->text(), QStringLiteral("Add Device"));
    QCOMPARE(f.boxes->count(), 2);
}

void tst_iPortSetupProbe::secondAddClosesFirstConnection()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    keypad->setMode(SimulatedIPortKeypad::Silent);
    // One entry per accepted connection: how many the program had closed by then. {0, 1} means the
    // first was closed before the second was accepted; {0, 0} would mean that both were open
    // together.
    QList<int> closedAtAccept;
    QObject::connect(keypad, &SimulatedIPortKeypad::accepted, keypad,
                     [&closedAtAccept, keypad]() { closedAtAccept.append(keypad->closedByProgramCount()); });
    f.ip->setText(keypad->ip());
    f.addButton->click();
    QTRY_VERIFY(keypad->isConnected());
    // Add Device comes back once the connection stands, although no answer has arrived. That is
    // what makes a second click possible.
    QTRY_VERIFY(f.addButton->isEnabled());
    keypad->setMode(SimulatedIPortKeypad::Answer);
    // Has to come before the watchdog ends the silent probe, or a warning box would spoil the
    // count below.
    f.addButton->click();
    QVERIFY(f.waitIdle());
    QTRY_COMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(closedAtAccept, (QList<int> {0, 1}));
    QCOMPARE(f.boxes->count(), 0);
}

void tst_iPortSetupProbe::deleteDevice()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *first = f.addKeypad(5);
    SimulatedIPortKeypad *second = f.addKeypad(6);
    QVERIFY(f.probe(first));
    QVERIFY(f.probe(second));
    QCOMPARE(f.column0(), (QStringList {QStringLiteral("add"), QString(), QStringLiteral("add"), QString()}));

    // Delete Device compares the text as typed: a blank finds nothing.
    f.ip->setText(first->ip() + QLatin1Char(' '));
    f.deleteButton->click();
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Can Not Delete"));
    QCOMPARE(f.boxes->lastText(), QStringLiteral("The device to be deleted either doesn't exist or is not connected."));
    QCOMPARE(f.page->my_lConfigDevices.size(), 2);

    // Cleared so that the check below shows the deletion raising it, not the two probes before.
    f.page->my_bModified = false;
    f.ip->setText(first->ip());
    f.deleteButton->click();
    // Still the single box from the failed attempt: a deletion that succeeds asks and reports
    // nothing.
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(f.page->my_lConfigDevices.first()->IP, second->ip());
    QCOMPARE(f.page->my_lLiveDevices.size(), 1);
    QCOMPARE(f.page->my_lLiveDevices.first()->macaddr, second->mac());
    QCOMPARE(f.column0(), (QStringList {QStringLiteral("add"), QString()}));
    // The second keypad's rows have moved up to the top of the table.
    QCOMPARE(f.table->item(0, 1)->text(), f.page->my_lConfigDevices.first()->modelIP);
    QVERIFY(f.page->my_bModified);
    QCOMPARE(f.deleteButton->text(), QStringLiteral("Delete Device"));
    QVERIFY(f.deleteButton->isEnabled() && f.addButton->isEnabled());

    // A picture of the page with one probed keypad.
    QVERIFY(saveScreenshot(f.config, QStringLiteral("iport-page-one-keypad.png")));
}

void tst_iPortSetupProbe::keypadsWithoutMac()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *first = f.addKeypad(5);
    SimulatedIPortKeypad *second = f.addKeypad(6);
    // The MACs must be blank before the probes, since they are part of the answer the page reads.
    first->setMac(QString());
    second->setMac(QString());
    QVERIFY(f.probe(first));
    QVERIFY(f.probe(second));
    // Told apart by their addresses, both are configured.
    QCOMPARE(f.page->my_lConfigDevices.size(), 2);
    QCOMPARE(f.boxes->count(), 0);

    // The second keypad is the one deleted. A match on the blank MAC would fit both records and
    // could take the first along.
    f.ip->setText(second->ip());
    f.deleteButton->click();
    QCOMPARE(f.page->my_lLiveDevices.size(), 1);
    // Compared by address, as the blank MACs could not tell which record is left.
    QCOMPARE(f.page->my_lLiveDevices.first()->IP, first->ip());
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(f.page->my_lConfigDevices.first()->IP, first->ip());
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_iPortSetupProbe)
#include "tst_iportsetup_probe.moc"

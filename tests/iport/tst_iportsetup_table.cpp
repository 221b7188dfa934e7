// The iPort binding table: "+" and trash, the combo boxes, re-probing a
// configured keypad, against simulated iPort keypads and players.

#include "MessageCapture.h"
#include "Screenshot.h"
#include "TableCells.h"
#include "tst_iportsetup_fixture.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

// Qt Test runs the private slots in the order of declaration, and each test builds an
// iPortPageFixture of its own, so no keypad, binding or queued answer carries over. The checks
// look at one state from two sides: the table with its marker column and combos, and the records
// in my_lConfigDevices. A change to the page has to keep both in step.
class tst_iPortSetupTable : public QObject
{
    Q_OBJECT

private slots:
    void plusAndTrash();
    void plusWithoutPlayers();
    void reprobeConfiguredKeypad();
    void reprobeOfKeypadThatHangsUp();
    void keypadReplacedAtItsAddress();
    void clearConfiguration();
    void tableLogTexts_data();
    void tableLogTexts();
};

namespace {

// Keeps the order of the button list, so a comparison with a literal list also checks that the
// records follow the rows from top to bottom, repeated labels included.
QStringList keysOf(const iPortDevice *pDevice)
{
    QStringList keys;
    for (const iPortButton *pButton : pDevice->buttons)
        keys.append(pButton->label);
    return keys;
}

// The player counterpart of keysOf(): entry n belongs to the same control as entry n there, and a
// control without a player gives an empty string instead of being dropped.
QStringList playersOf(const iPortDevice *pDevice)
{
    QStringList players;
    for (const iPortButton *pButton : pDevice->buttons)
        players.append(pButton->PlayerName);
    return players;
}

} // namespace

// Walks one table through adding, editing and removing. The row numbers depend on all steps before
// them, so inserting a step here shifts the numbers that follow.
void tst_iPortSetupTable::plusAndTrash()
{
    iPortPageFixture f;
    SimulatedPlayer *den = f.addPlayer(2, QStringLiteral("Den"));
    f.addPlayer(3, QStringLiteral("Kitchen"));
    // The players have to be known before the first "+", because a new control takes its player
    // from the list the page holds at that moment.
    QVERIFY(f.waitPlayers(2));
    SimulatedIPortKeypad *first = f.addKeypad(5);
    SimulatedIPortKeypad *second = f.addKeypad(6);
    // Three keys make the wrap visible below: the fourth control has to start again at "Key 1".
    first->setKeyCount(3);
    QVERIFY(f.probe(first));
    QVERIFY(f.probe(second));
    const QString add = QStringLiteral("add");
    const QString trash = QStringLiteral("delete");
    // An empty section is two rows, the keypad row with its "add" marker and a separator without
    // one, so two keypads give four rows.
    QCOMPARE(f.column0(), (QStringList {add, QString(), add, QString()}));
    // The markers show their icon only.
    QCOMPARE(shownCellText(f.table, 0, 0), QString());

    // The first control: key 0, the first real player, "Play".
    f.click(0);
    QCOMPARE(f.column0(), (QStringList {add, trash, QString(), add, QString()}));
    QCOMPARE(shownCellText(f.table, 1, 0), QString());
    QCOMPARE(f.combo(1, 1)->currentIndex(), 0);
    QCOMPARE(f.combo(1, 2)->currentIndex(), 1);
    QCOMPARE(f.combo(1, 3)->currentText(), QStringLiteral("Play"));
    // Three entries for two players: the empty one at index 0, then the players. That is why the
    // preselected index is 1 and not 0.
    QCOMPARE(f.combo(1, 2)->count(), 3);
    QCOMPARE(f.combo(1, 3)->count(), 36);
    iPortDevice *keypad = f.page->my_lConfigDevices.first();
    QCOMPARE(keypad->controlCount, 1);
    const iPortButton *control = keypad->buttons.first();
    QCOMPARE(control->label, QStringLiteral("Key 1"));
    QCOMPARE(control->action, QStringLiteral("Play"));
    QCOMPARE(control->PlayerName, f.page->my_lPlayerNames.at(1));
    // The test does not fix which player is listed first. It reads the name the page chose and
    // derives the address from it: Den was added as number 2, Kitchen as number 3 and so
    // 127.0.0.3.
    const bool denFirst = control->PlayerName == QLatin1String("Den");
    QCOMPARE(control->PlayerIP, denFirst ? den->address().toString() : QStringLiteral("127.0.0.3"));
    QCOMPARE(control->PlayerPort, QStringLiteral("11000"));
    QVERIFY(!control->PlayerMAC.contains(QLatin1Char('_')));
    // Six groups parted by colons have five colons.
    QCOMPARE(control->PlayerMAC.count(QLatin1Char(':')), 5);

    // The installer picks the other player: the records follow the table.
    f.page->my_bModified = false;
    f.combo(1, 2)->setCurrentIndex(2);
    QVERIFY(f.page->my_bModified);
    // Fetched again after every step that touches the table, since an edit rebuilds the records. A
    // pointer kept from before the edit, keypad or control, may no longer lead to a live record.
    keypad = f.page->my_lConfigDevices.first();
    QCOMPARE(playersOf(keypad), QStringList {f.page->my_lPlayerNames.at(2)});
    QCOMPARE(f.combo(1, 2)->styleSheet(), QStringLiteral("QComboBox { background-color: light grey; }"));

    // Later controls: the next key, wrapping, and the last control's player.
    f.click(0);
    // With the control already there, three more clicks make four. The keys run 1, 2, 3 and then 1
    // again, while the player stays the one last picked, index 2, and does not fall back to the
    // first.
    f.click(0);
    f.click(0);
    keypad = f.page->my_lConfigDevices.first();
    QCOMPARE(keypad->controlCount, 4);
    QCOMPARE(keysOf(keypad), (QStringList {QStringLiteral("Key 1"), QStringLiteral("Key 2"), QStringLiteral("Key 3"), QStringLiteral("Key 1")}));
    QCOMPARE(f.combo(4, 1)->currentIndex(), 0);
    for (int row = 1; row <= 4; ++row)
        QCOMPARE(f.combo(row, 2)->currentIndex(), 2);
    QCOMPARE(playersOf(keypad).count(f.page->my_lPlayerNames.at(2)), 4);

    // The second control's player and action change; the third goes.
    f.combo(2, 2)->setCurrentIndex(1);
    // Index 2 of the action combo is "Play/Pause", which the record check further down confirms by
    // text.
    f.combo(2, 3)->setCurrentIndex(2);
    // Row 0 is the keypad, so row 3 is the third control. Key 1, 2, 3, 1 becomes Key 1, 2, 1: the
    // remaining controls keep their keys and are not numbered anew.
    f.doubleClick(3);
    keypad = f.page->my_lConfigDevices.first();
    QCOMPARE(keypad->controlCount, 3);
    QCOMPARE(keysOf(keypad), (QStringList {QStringLiteral("Key 1"), QStringLiteral("Key 2"), QStringLiteral("Key 1")}));
    QCOMPARE(playersOf(keypad), (QStringList {f.page->my_lPlayerNames.at(2), f.page->my_lPlayerNames.at(1), f.page->my_lPlayerNames.at(2)}));
    QCOMPARE(keypad->buttons.at(1)->action, QStringLiteral("Play/Pause"));
    QCOMPARE(f.column0(), (QStringList {add, trash, trash, trash, QString(), add, QString()}));
    // A double-click elsewhere changes nothing.
    f.doubleClick(0, 1);
    // Seven rows: keypad, three controls and separator, then the second keypad and its separator.
    QCOMPARE(f.table->rowCount(), 7);

    // The second keypad's "+" fills its own section, after the separator.
    f.click(5);
    // Row 5 is the second keypad's row only because the first section now takes rows 0 to 4. Its
    // first control starts at key 0 and the first real player; neither is carried over from the
    // section above.
    QCOMPARE(f.column0(), (QStringList {add, trash, trash, trash, QString(), add, trash, QString()}));
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 1);
    QCOMPARE(f.combo(6, 1)->currentIndex(), 0);
    QCOMPARE(f.combo(6, 2)->currentIndex(), 1);
    f.click(5);
    QCOMPARE(f.combo(7, 1)->currentIndex(), 1);
    f.doubleClick(6);
    // Removing row 6 takes the first of two controls, so the survivor is the one on "Key 2", and
    // the count of the first keypad must not move.
    QCOMPARE(keysOf(f.page->my_lConfigDevices.at(1)), QStringList {QStringLiteral("Key 2")});
    QCOMPARE(f.page->my_lConfigDevices.first()->controlCount, 3);

    QVERIFY(saveScreenshot(f.config, QStringLiteral("iport-page-two-keypads.png")));
}

// Covers the two lists a new control draws on when they are empty: no players still gives a
// control, no keys gives none.
void tst_iPortSetupTable::plusWithoutPlayers()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    SimulatedIPortKeypad *keyless = f.addKeypad(6);
    keyless->setKeyCount(0);
    QVERIFY(f.probe(keypad));
    QVERIFY(f.probe(keyless));
    f.click(0);
    // The combo holds just the empty entry and yet selects nothing: the first real player would be
    // index 1, which does not exist here.
    QCOMPARE(f.combo(1, 2)->currentIndex(), -1);
    QCOMPARE(f.combo(1, 2)->count(), 1);
    const iPortButton *control = f.page->my_lConfigDevices.first()->buttons.first();
    QVERIFY(control->PlayerName.isEmpty());
    QVERIFY(control->PlayerIP.isEmpty());
    // A keypad without keys gets no controls.
    f.click(3);
    // Still five rows: keypad, control, separator, keypad, separator. The click on row 3 added
    // none.
    QCOMPARE(f.table->rowCount(), 5);
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 0);
}

// Probes one keypad four times and answers the replace question with Enter, No and Yes in turn.
// The second keypad carries a control throughout, to show that replacing the first leaves it
// alone.
void tst_iPortSetupTable::reprobeConfiguredKeypad()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *first = f.addKeypad(5);
    SimulatedIPortKeypad *second = f.addKeypad(6);
    QVERIFY(f.probe(first));
    QVERIFY(f.probe(second));
    f.click(0);
    f.click(0);
    // Two controls on the first keypad push the second one's row from 2 to 4. The sections then
    // take 4 and 3 rows, 7 together.
    f.click(4);
    QCOMPARE(f.table->rowCount(), 7);

    // Enter answers No: the keypad keeps its bindings.
    f.boxes->queueEnter();
    QVERIFY(f.probe(first));
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Add Device"));
    QCOMPARE(f.page->my_lConfigDevices.first()->controlCount, 2);
    QCOMPARE(f.table->rowCount(), 7);

    // No: nothing changes (the probe is still filed as a live keypad).
    f.boxes->queueAnswer(QMessageBox::No);
    // The keypad really has other keys now, so the check for 6 labels below proves that No keeps
    // the old record and does not merely read the same keys again.
    first->setKeyCount(2);
    QVERIFY(f.probe(first));
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Add Device"));
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Device already exist. Adding it will clear the existing "
                                                 "configuration.\nDo you want to replace it?"));
    QCOMPARE(f.page->my_lConfigDevices.first()->controlCount, 2);
    QCOMPARE(f.page->my_lConfigDevices.first()->keyLabels.size(), 6);
    QCOMPARE(f.table->rowCount(), 7);
    // Two first probes and two refused ones make four, as the list of live keypads grows with each
    // answer and is not tied to the question.
    QCOMPARE(f.page->my_lLiveDevices.size(), 4);

    // Yes: the keypad keeps its place, takes the new keys, drops its controls.
    f.boxes->queueAnswer(QMessageBox::Yes);
    f.page->my_bModified = false;
    QVERIFY(f.probe(first));
    // Three questions for three repeated probes; the first probe of each keypad asked nothing.
    QCOMPARE(f.boxes->count(), 3);
    QCOMPARE(f.page->my_lConfigDevices.size(), 2);
    QCOMPARE(f.page->my_lConfigDevices.first()->macaddr, first->mac());
    QCOMPARE(f.page->my_lConfigDevices.first()->controlCount, 0);
    QVERIFY(f.page->my_lConfigDevices.first()->buttons.isEmpty());
    QCOMPARE(f.page->my_lConfigDevices.first()->keyLabels.size(), 2);
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 1);
    QCOMPARE(f.column0(), (QStringList {QStringLiteral("add"), QString(), QStringLiteral("add"), QStringLiteral("delete"), QString()}));
    QVERIFY(f.page->my_bModified);
    // The rows still lead to the right records.
    f.click(2);
    // Row 2 is the second keypad again, now that the first section has shrunk to two rows. A row
    // number remembered from before the replacement would lead to the wrong record.
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 2);
    f.click(0);
    QCOMPARE(f.page->my_lConfigDevices.first()->controlCount, 1);
    QCOMPARE(f.table->rowCount(), 7);
}

// A keypad that hangs up after its answer while the replace question is
// still open: the probe went well, so no connection error follows.
void tst_iPortSetupTable::reprobeOfKeypadThatHangsUp()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    keypad->setCloseAfterAnswer(true);
    QVERIFY(f.probe(keypad));
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);

    // The question stays up until the page's socket is done with the
    // connection, however that came about.
    f.boxes->stop();
    QStringList titles;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    // The lambda refers to titles and clock by reference. The timer is declared after both and so
    // is destroyed before them, which keeps a late tick from reaching dead variables.
    connect(&poll, &QTimer::timeout, &poll, [&]() {
        auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!pBox || !pBox->isVisible() || titles.size() > 5)
            return;
        // A box other than the question is noted and closed with Ok, so that the test goes on and
        // the comparison of titles reports it.
        if (pBox->windowTitle() != QLatin1String("Add Device")) {
            titles.append(pBox->windowTitle());
            pBox->button(QMessageBox::Ok)->click();
            return;
        }
        // Holds the answer back until the socket is unconnected, or for three seconds at the
        // longest, so a connection that stays open cannot block the test.
        if (f.page->my_pSocket->state() != QAbstractSocket::UnconnectedState && clock.elapsed() < 3000)
            return;
        titles.append(pBox->windowTitle());
        pBox->button(QMessageBox::Yes)->click();
    });
    poll.start();
    // Starts the three seconds anew with this probe, as the clock has been running since it was
    // set up.
    clock.restart();
    f.ip->setText(keypad->ip());
    f.addButton->click();
    // Both conditions are needed: the title shows that the question was answered, the enabled
    // button that the probe came to its end.
    QVERIFY(QTest::qWaitFor([&]() { return !titles.isEmpty() && f.addButton->isEnabled(); }, 10000));
    QCOMPARE(titles, QStringList {QStringLiteral("Add Device")});
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(f.page->my_lLiveDevices.size(), 2);
}

// Another keypad (another MAC, other keys) answers at a configured address:
// it gets a section of its own, and each section keeps its own keypad.
void tst_iPortSetupTable::keypadReplacedAtItsAddress()
{
    iPortPageFixture f;
    f.addPlayer(2, QStringLiteral("Den"));
    QVERIFY(f.waitPlayers(1));
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    keypad->setKeyCount(3);
    const QString sOldMac = keypad->mac();
    QVERIFY(f.probe(keypad));
    f.click(0);
    f.click(0);

    // The address stays and the MAC changes. No question follows below, so the page must not take
    // the address alone as proof that it is the same keypad.
    keypad->setMac(QStringLiteral("00:5e:77:00:00:05"));
    keypad->setKeys({{QStringLiteral("Up"), QStringLiteral("off")}, {QStringLiteral("Down"), QStringLiteral("off")}});
    QVERIFY(f.probe(keypad));
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.page->my_lConfigDevices.size(), 2);
    QCOMPARE(f.column0(), (QStringList {QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("delete"), QString(), QStringLiteral("add"), QString()}));
    // Both keypad rows show the same text in column 1, so this text cannot tell the two sections
    // apart when the records are rebuilt.
    QCOMPARE(f.table->item(4, 1)->text(), f.table->item(0, 1)->text());

    // "+" on the new keypad's row: its own keys, under its own record.
    f.click(4);
    QCOMPARE(f.combo(5, 1)->itemText(0), QStringLiteral("Up"));
    QCOMPARE(f.page->my_lConfigDevices.at(0)->controlCount, 2);
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 1);
    // An edit rebuilds the records from the table: both keypads stay.
    f.combo(5, 1)->setCurrentIndex(1);
    QCOMPARE(f.page->my_lConfigDevices.size(), 2);
    const iPortDevice *pOld = f.page->my_lConfigDevices.at(0);
    const iPortDevice *pNew = f.page->my_lConfigDevices.at(1);
    QCOMPARE(pOld->macaddr, sOldMac);
    QCOMPARE(keysOf(pOld), (QStringList {QStringLiteral("Key 1"), QStringLiteral("Key 2")}));
    QCOMPARE(pNew->macaddr, QStringLiteral("00:5e:77:00:00:05"));
    QCOMPARE(pNew->keyLabels, (QStringList {QStringLiteral("Up"), QStringLiteral("Down")}));
    QCOMPARE(keysOf(pNew), QStringList {QStringLiteral("Down")});
    QCOMPARE(playersOf(pNew), QStringList {QStringLiteral("Den")});

    // Trash in the second section removes that keypad's control.
    f.doubleClick(5);
    // Row 5 lies in the second section, after keypad, two controls, separator and keypad in rows 0
    // to 4.
    QCOMPARE(f.page->my_lConfigDevices.at(1)->controlCount, 0);
    QCOMPARE(f.page->my_lConfigDevices.at(0)->controlCount, 2);
}

// Asks only when there is something to lose. Enter and No must leave records and rows as they are,
// and only Yes empties table, records and path together.
void tst_iPortSetupTable::clearConfiguration()
{
    iPortPageFixture f;
    auto *clear = f.page->findChild<QPushButton *>(QStringLiteral("clearConfiguration"));
    f.path->setText(QStringLiteral("/somewhere/old.xml"));
    // Nothing configured: only the path goes, without a question.
    clear->click();
    QVERIFY(f.path->text().isEmpty());
    QCOMPARE(f.boxes->count(), 0);

    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    QVERIFY(f.probe(keypad));
    f.click(0);
    f.path->setText(QStringLiteral("/somewhere/old.xml"));
    // Enter answers No: one key must not wipe the bindings.
    f.boxes->queueEnter();
    clear->click();
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Clear Configuration"));
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(f.table->rowCount(), 3);
    f.boxes->queueAnswer(QMessageBox::No);
    clear->click();
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Clear Configuration"));
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    QCOMPARE(f.table->rowCount(), 3);

    f.boxes->queueAnswer(QMessageBox::Yes);
    clear->click();
    QVERIFY(f.page->my_lConfigDevices.isEmpty());
    QCOMPARE(f.table->rowCount(), 0);
    QVERIFY(f.path->text().isEmpty());
    QVERIFY(f.page->my_bModified);
}

// Each row is one expected line, and the whole sequence runs afresh for it. The texts are compared
// as logged, odd spacing included, as in "current row0" or "clear1, cfg1".
void tst_iPortSetupTable::tableLogTexts_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("plus") << QStringLiteral("itemClickedSlot: add, row 0, column 0");
    QTest::newRow("keypad row") << QStringLiteral("saveDataFromUI: modelIP %1, current row0");
    QTest::newRow("raw buttons") << QStringLiteral("saveDataFromUI: raw button size 3, button count 3");
    // With one control, row 0 is the keypad, row 1 the control and row 2 the separator.
    QTest::newRow("separator") << QStringLiteral("saveDataFromUI: no item in row 2");
    QTest::newRow("before clear") << QStringLiteral("saveDataFromUI: device size before clear1, cfg1");
    QTest::newRow("before copy") << QStringLiteral("saveDataFromUI: device size before copy1, cfg0");
    QTest::newRow("after copy") << QStringLiteral("saveDataFromUI: device size after copy1, cfg1");
    QTest::newRow("trash") << QStringLiteral("itemDoubleClickedSlot: delete, row 1, column 0");
}

// One "+", one pick in a combo and one trash double-click log these lines.
void tst_iPortSetupTable::tableLogTexts()
{
    QFETCH(QString, line);
    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    keypad->setKeyCount(3);
    QVERIFY(f.probe(keypad));
    const QString modelIP = f.page->my_lConfigDevices.first()->modelIP;
    // Capturing starts after the probe, so only the three actions below can supply the line.
    MessageCapture log;
    f.click(0);
    f.combo(1, 1)->setCurrentIndex(1);
    f.doubleClick(1);
    // Only the line with a placeholder goes through arg(); Qt prints a warning when arg() finds
    // none to replace.
    const QString expected = line.contains(QLatin1String("%1")) ? line.arg(modelIP) : line;
    QVERIFY2(log.contains(expected), qPrintable(log.lines().join(QLatin1Char('\n'))));
}

// The .moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same unit.
QTEST_MAIN(tst_iPortSetupTable)
#include "tst_iportsetup_table.moc"

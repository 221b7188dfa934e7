// The Lutron page's binding table: device and control rows, "+" and the
// trash, the re-save rules of a rebuild, players arriving and leaving, and
// keys that keep their identity from one read to the next.

#include "tst_lutronpage_fixture.h"

#include "MessageCapture.h"
#include "Screenshot.h"
#include "TableCells.h"

namespace {

const QString kComplex = QStringLiteral("pylutron-test_complex_xml-COMPLEX_XML.xml");
const QString kLeapAnswer = QStringLiteral("pylutron-caseta-tests-responses-lip-1dc963e.json");
// Both style strings are compared character by character with what the choosers carry, so any
// change to the page's style text, even in spacing, has to be repeated here.
const QString kNormal = QStringLiteral("QComboBox { background-color: light grey; }");
const QString kGrey = QStringLiteral("QComboBox { background-color: grey; }");

// A keypad whose first button's name holds " (", and a device without buttons.
const QByteArray kOddNames = "<?xml version=\"1.0\"?><Project><ProjectName ProjectName=\"P\"/><GUID>odd</GUID>"
                             "<Areas><Area Name=\"P\"><Areas><Area Name=\"Hall\"><DeviceGroups>"
                             "<Device Name=\"Wall\" IntegrationID=\"7\" DeviceType=\"KEYPAD\"><Components>"
                             "<Component ComponentNumber=\"3\"><Button Name=\"Scene (A)\" UUID=\"501\"/></Component>"
                             "<Component ComponentNumber=\"4\"><Button Name=\"Off\" UUID=\"502\"/></Component>"
                             "</Components></Device>"
                             "<Device Name=\"Lamp\" IntegrationID=\"8\" DeviceType=\"DIMMER\"/>"
                             "</DeviceGroups></Area></Areas></Area></Areas></Project>";

// A keypad whose second key carries an engraving.
const QByteArray kEngraved = "<?xml version=\"1.0\"?><Project><ProjectName ProjectName=\"P\"/><GUID>eng</GUID>"
                             "<Device Name=\"Wall\" IntegrationID=\"7\" DeviceType=\"KEYPAD\">"
                             "<Component ComponentNumber=\"1\"><Button Name=\"Off\" UUID=\"601\"/></Component>"
                             "<Component ComponentNumber=\"2\"><Button Name=\"Dim\" Engraving=\"Scene\" UUID=\"602\"/>"
                             "</Component></Device></Project>";

// Takes the "Body" object out of the recorded answer and writes it back as JSON text, the form
// addSystemFrom() is given. Qt turns a missing or unparsable body into an empty object and raises
// no error, so the device count in the test that uses this also shows that the fixture was read.
QString reportBody()
{
    const QJsonObject answer = QJsonDocument::fromJson(readLutronFixture(kLeapAnswer)).object();
    return QString::fromUtf8(QJsonDocument(answer.value(QStringLiteral("Body")).toObject()).toJson());
}

} // namespace

// Each test builds its own LutronPageFixture, so no rows, configuration or queued answers pass
// from one test to the next. The usual path is to read a system into the page, click "+" to bind a
// key, then compare three views of the same binding: the table's rows and choosers, the live
// devices, and the configuration devices that the page keeps in step. Tests of a rebuild alter the
// configuration directly and read the system again.
class tst_LutronPageTable : public QObject
{
    Q_OBJECT

private slots:
    void rowsAndChoosers();
    void plusWrapsAndTrashMovesRows();
    void plusWithoutKeys();
    void rebuildResaves();
    void clear();
    void playersArriveAndLeave();
    void reportKeySurvivesRereadAndFile();
    void nameWithParenthesisKeepsItsKey();
    void controlOnDeviceWithoutButtons();
    void storedLabelFindsItsKey();
};

void tst_LutronPageTable::rowsAndChoosers()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    // The null check comes first, so a controller that could not be added fails the test here and
    // is not passed on to the read.
    QVERIFY(c && f.readSystem(c));
    QCOMPARE(f.liveIds(), (QStringList {QStringLiteral("1"), QStringLiteral("40"), QStringLiteral("48")}));
    QCOMPARE(f.deviceRows().size(), 3);
    // A device takes its own row, its control rows and one further row. With no controls yet,
    // device 1 fills rows 0 and 1, so 40 stands in row 2 and 48 in row 4.
    QCOMPARE(f.deviceRow(QStringLiteral("40")), 2);
    const QString frontDoor = QStringLiteral("Living Room: Front Door: HYBRID_SEETOUCH_KEYPAD: Keypad");
    QCOMPARE(f.table->item(2, 1)->text(), frontDoor);
    QVERIFY(!(f.table->item(2, 0)->flags() & Qt::ItemIsEditable));
    // The "+" shows its icon only; the name the KEY column cuts shows whole on hover.
    QCOMPARE(shownCellText(f.table, 2, 0), QString());
    QCOMPARE(cellToolTip(f.table, 2, 1), frontDoor);
    // A build from an empty configuration changes nothing.
    QVERIFY(f.configIds().isEmpty());
    // Filling the table must not count as a user's change, and the updating flag has to be down
    // again once the read has finished.
    QVERIFY(!f.page->my_bModified);
    QVERIFY(!f.page->my_bUpdating);

    f.clickAdd(QStringLiteral("40"));
    QCOMPARE(f.controlRows(QStringLiteral("40")), QList<int> {3});
    // The item's text stays "delete" although the cell shows none of it, so the stored text and
    // the shown text are checked separately.
    QCOMPARE(f.table->item(3, 0)->text(), QStringLiteral("delete"));
    QCOMPARE(shownCellText(f.table, 3, 0), QString());
    QCOMPARE(LutronPageFixture::items(f.keyCombo(QStringLiteral("40"), 0)),
             (QStringList {QStringLiteral("Button 1 (Loft)"), QStringLiteral("Button 18")}));
    // No player known: the empty entry only, and no selection.
    QCOMPARE(LutronPageFixture::items(f.playerCombo(QStringLiteral("40"), 0)), QStringList {QString()});
    QCOMPARE(f.playerCombo(QStringLiteral("40"), 0)->currentIndex(), -1);
    QComboBox *action = f.actionCombo(QStringLiteral("40"), 0);
    // The fixed count pins the length of the list. The comparison with my_lActionNames alone would
    // still pass if entries vanished from both sides.
    QCOMPARE(action->count(), 36);
    QCOMPARE(action->currentText(), QStringLiteral("Play"));
    QCOMPARE(LutronPageFixture::items(action), f.page->my_pLutronDevices->my_lActionNames);
    QCOMPARE(f.keyCombo(QStringLiteral("40"), 0)->styleSheet(), kNormal);
    QCOMPARE(action->styleSheet(), kNormal);

    // The configuration now holds every device of the table.
    QCOMPARE(f.configIds(), f.liveIds());
    QVERIFY(f.page->my_bModified);
    const LutronDevice *config = f.configDevice(QStringLiteral("40"));
    QCOMPARE(config->my_lButtons.size(), 1);
    // The chooser's label "Button 1 (Loft)" is stored in two parts: "Button 1" as the name and
    // "Loft" as the engraving.
    QCOMPARE(config->my_lButtons.at(0)->my_sName, QStringLiteral("Button 1"));
    QCOMPARE(config->my_lButtons.at(0)->my_sEngraving, QStringLiteral("Loft"));
    QCOMPARE(config->my_lButtons.at(0)->my_sUUID, QStringLiteral("7603"));
    QCOMPARE(config->my_lButtons.at(0)->my_sComponentNumber, QStringLiteral("1"));
    QCOMPARE(config->my_lButtons.at(0)->my_sActionName, QStringLiteral("Play"));
    QCOMPARE(f.configDevice(QStringLiteral("48"))->my_lButtons.size(), 0);
    QCOMPARE(f.configDevice(QStringLiteral("40"))->my_sDeviceType, QStringLiteral("HYBRID_SEETOUCH_KEYPAD"));
    QCOMPARE(f.page->my_pConfigDevices->my_sGUID, QStringLiteral("7ccee645777f46459a3d5216b6e54d5a"));

    // A changed chooser goes into the configuration.
    action->setCurrentIndex(action->findText(QStringLiteral("Pause")));
    // The device is looked up again and not read through the older pointer, so the check holds
    // even if saving replaces the objects.
    QCOMPARE(f.configDevice(QStringLiteral("40"))->my_lButtons.at(0)->my_sActionName, QStringLiteral("Pause"));
}

void tst_LutronPageTable::plusWrapsAndTrashMovesRows()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    MessageCapture log;
    const QString id40 = QStringLiteral("40");
    const QString id48 = QStringLiteral("48");
    f.clickAdd(id40);
    f.clickAdd(id40);
    // Device 40 has two keys, so the third "+" starts over: controls 0, 1 and 2 get keys 0, 1 and
    // 0. Two controls may share one key.
    f.clickAdd(id40);
    QVERIFY(log.contains(QStringLiteral("ItemClickedSlot: add, row 2, column 0")));
    QCOMPARE(f.controlRows(id40), (QList<int> {3, 4, 5}));
    QCOMPARE(f.keyCombo(id40, 0)->currentText(), QStringLiteral("Button 1 (Loft)"));
    QCOMPARE(f.keyCombo(id40, 1)->currentText(), QStringLiteral("Button 18"));
    QCOMPARE(f.keyCombo(id40, 2)->currentText(), QStringLiteral("Button 1 (Loft)"));
    // Three controls below 40 push 48 from row 4 down to row 7.
    QCOMPARE(f.deviceRow(id48), 7);
    QCOMPARE(f.liveDevice(id40)->my_nControlCount, 3);
    QStringList numbers;
    for (const LutronButton *b : f.configDevice(id40)->my_lButtons)
        numbers.append(b->my_sComponentNumber);
    // The configuration keeps the controls in row order and keeps the repeated key, here as
    // component numbers 1, 18, 1.
    QCOMPARE(numbers, (QStringList {QStringLiteral("1"), QStringLiteral("18"), QStringLiteral("1")}));

    f.clickAdd(id48);
    QCOMPARE(f.controlRows(id48), QList<int> {8});

    // The trash takes the middle control of 40; the rows below move up.
    f.doubleClickRow(4);
    QCOMPARE(f.controlRows(id40), (QList<int> {3, 4}));
    QCOMPARE(f.liveDevice(id40)->my_nControlCount, 2);
    QCOMPARE(f.deviceRow(id48), 6);
    QCOMPARE(f.configDevice(id40)->my_lButtons.size(), 2);
    // A later "+" on 48 lands under its own control.
    f.clickAdd(id48);
    QCOMPARE(f.controlRows(id48), (QList<int> {7, 8}));
    QCOMPARE(f.keyCombo(id48, 1)->currentText(), QStringLiteral("Button 4 (Raise)"));
    QCOMPARE(f.configDevice(id48)->my_lButtons.size(), 2);
    // Three devices with two rows each make 6, and two controls each on 40 and 48 add 4.
    QCOMPARE(f.table->rowCount(), 10);

    // Only "+" acts on a click and only the trash on a double click.
    const int rows = f.table->rowCount();
    // The signal is emitted directly for the name cell in column 1, next to the "+". Neither this
    // nor a double click on the device's row may add or remove a row.
    emit f.table->itemClicked(f.table->item(f.deviceRow(id48), 1));
    f.doubleClickRow(f.deviceRow(id48));
    QCOMPARE(f.table->rowCount(), rows);
}

void tst_LutronPageTable::plusWithoutKeys()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kOddNames);
    QVERIFY(c && f.readSystem(c));
    MessageCapture log;
    // Device 8 has no button to bind. The refused "+" must also skip the save, which would
    // otherwise put both devices into the configuration and mark it modified.
    f.clickAdd(QStringLiteral("8"));
    QVERIFY(log.contains(QStringLiteral("itemClickedSlot: no device available")));
    QVERIFY(f.controlRows(QStringLiteral("8")).isEmpty());
    QVERIFY(f.configIds().isEmpty());
    QVERIFY(!f.page->my_bModified);
}

void tst_LutronPageTable::rebuildResaves()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    f.boxes->setAnswer(QMessageBox::No);
    f.clickAdd(QStringLiteral("40"));
    f.clickAdd(QStringLiteral("40"));
    QCOMPARE(f.configIds().size(), 3);

    // A configuration that disagrees with the system in every way the
    // rebuild mends.
    LutronDevices *config = f.page->my_pConfigDevices;
    // take() only removes the entry from the map and hands back the pointer, so the test has to
    // delete the device itself.
    delete config->my_pDeviceMap->take(QStringLiteral("1"));
    // Two unknown devices are added on purpose: the rebuild is expected to name just the first,
    // 98, yet both must be gone from the configuration afterwards.
    for (const QString &id : {QStringLiteral("98"), QStringLiteral("99")}) {
        auto *extra = new LutronDevice();
        extra->my_sIntegrationID = id;
        config->insertDevice(extra);
    }
    LutronDevice *keypad = f.configDevice(QStringLiteral("40"));
    keypad->my_lButtons.at(0)->my_sPlayerName = QStringLiteral("Ghost");
    // This control was bound to "Button 18" and still has that key's UUID and component number.
    // With the name changed and the engraving empty, neither the name nor the label matches a key
    // of the keypad.
    keypad->my_lButtons.at(1)->my_sName = QStringLiteral("Button 7");
    keypad->my_lButtons.at(1)->my_sEngraving.clear();

    // The capture starts after the preparations, so the messages counted below come from the
    // second read alone.
    MessageCapture log;
    QVERIFY(f.readSystem(c));
    QVERIFY(log.contains(QStringLiteral("loadDataToUI: row 1, new device added but configed data doesn't have it")));
    QCOMPARE(log.countStartingWith(QStringLiteral("loadDataToUI: lutron device does not contain device with ID ")), 1);
    QVERIFY(log.contains(QStringLiteral("loadDataToUI: lutron device does not contain device with ID 98")));
    QVERIFY(log.contains(
            QStringLiteral("Lutron loadDataToUI: configed button Button 1 (Loft) player Ghost does not exist anymore")));
    QVERIFY(log.contains(QStringLiteral("loadDataToUI: save to data model")));

    // Re-saved: the live devices only, the unknown player and the lost key mended.
    QCOMPARE(f.configIds(), f.liveIds());
    // Device 1 is back in the configuration, but as a new entry without any controls.
    QVERIFY(f.configDevice(QStringLiteral("1"))->my_lButtons.isEmpty());
    QVERIFY(f.page->my_bModified);
    QComboBox *player = f.playerCombo(QStringLiteral("40"), 0);
    QCOMPARE(player->styleSheet(), kGrey);
    QCOMPARE(player->currentText(), QString());
    // The list is fetched after the read; the keypad pointer from before it is not used again,
    // since a re-save may replace the objects behind it.
    const QList<LutronButton *> buttons = f.configDevice(QStringLiteral("40"))->my_lButtons;
    QCOMPARE(buttons.size(), 2);
    // The player's name, address, MAC and port must be emptied together, or the control would keep
    // half a binding to a player that is not there.
    QVERIFY(buttons.at(0)->my_sPlayerName.isEmpty() && buttons.at(0)->my_sPlayerIP.isEmpty()
            && buttons.at(0)->my_sPlayerMAC.isEmpty() && buttons.at(0)->my_sPlayerPort.isEmpty());
    // A control whose key cannot be found falls back to the first key and stays in the list. The
    // stored component number changes from 18 to 1 to match what the chooser shows.
    QCOMPARE(f.keyCombo(QStringLiteral("40"), 1)->currentIndex(), 0);
    QCOMPARE(buttons.at(1)->my_sName, QStringLiteral("Button 1"));
    QCOMPARE(buttons.at(1)->my_sComponentNumber, QStringLiteral("1"));
}

void tst_LutronPageTable::clear()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kComplex);
    QVERIFY(c && f.readSystem(c));
    QPushButton *clearButton = f.button("clearConfiguration");

    // Nothing configured: no question, the device rows go too.
    f.lineEdit("configurationFilePath")->setText(QStringLiteral("/tmp/old.xml"));
    clearButton->click();
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.table->rowCount(), 0);
    QVERIFY(f.lineEdit("configurationFilePath")->text().isEmpty());

    // Clearing took the device rows as well, so the system must be read again before a "+" can be
    // clicked.
    QVERIFY(f.readSystem(c));
    f.clickAdd(QStringLiteral("48"));
    // Enter answers No: one key must not wipe the bindings.
    f.boxes->queueEnter();
    clearButton->click();
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Clear Configuration")});
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Configuration will be completely deleted.\nAre you sure to continue?"));
    QCOMPARE(f.configIds().size(), 3);
    // Three devices with two rows each, plus the one control on 48, make 7. Both refusals must
    // leave this number and the three configuration entries as they are.
    QCOMPARE(f.table->rowCount(), 7);
    f.boxes->queueAnswer(QMessageBox::No);
    clearButton->click();
    QCOMPARE(f.boxes->count(), 2);
    QCOMPARE(f.configIds().size(), 3);
    QCOMPARE(f.table->rowCount(), 7);

    f.boxes->queueAnswer(QMessageBox::Yes);
    clearButton->click();
    // The box count runs on through the whole test: one for Enter, one for No and one for Yes.
    QCOMPARE(f.boxes->count(), 3);
    QVERIFY(f.configIds().isEmpty());
    QCOMPARE(f.table->rowCount(), 0);
    // The live system and the flags stay.
    QCOMPARE(f.liveIds().size(), 3);
    QVERIFY(f.page->my_bModified);
    QVERIFY(!f.page->my_bUpdating);
}

void tst_LutronPageTable::playersArriveAndLeave()
{
    LutronPageFixture f(true);
    SimulatedLutronController *c = f.addController(9, kComplex);
    SimulatedPlayer *kitchen = f.addPlayer(2, QStringLiteral("Kitchen"));
    SimulatedPlayer *den = f.addPlayer(3, QStringLiteral("Den"));
    QVERIFY(c && kitchen && den);
    // Both players must be known before the first "+", because a new control picks its player from
    // the names the page has at that moment.
    QVERIFY(f.waitPlayers(2));
    QVERIFY(f.readSystem(c));

    f.clickAdd(QStringLiteral("40"));
    f.clickAdd(QStringLiteral("48"));
    const QStringList names = f.page->my_pLutronDevices->my_lPlayerNames;
    // Two players and the empty entry at index 0 make three names.
    QCOMPARE(names.size(), 3);
    QCOMPARE(LutronPageFixture::items(f.playerCombo(QStringLiteral("40"), 0)), names);
    // The first real player, and its address in the configuration.
    QComboBox *first = f.playerCombo(QStringLiteral("40"), 0);
    QCOMPARE(first->currentIndex(), 1);
    const QString chosen = first->currentText();
    // Which player comes first in the list is not fixed, so the test works out which simulated one
    // was picked and compares the address and MAC with that one.
    SimulatedPlayer *chosenSim = chosen == QLatin1String("Kitchen") ? kitchen : den;
    const LutronButton *bound = f.configDevice(QStringLiteral("40"))->my_lButtons.at(0);
    QCOMPARE(bound->my_sPlayerName, chosen);
    QCOMPARE(bound->my_sPlayerIP, chosenSim->address().toString());
    QCOMPARE(bound->my_sPlayerMAC, chosenSim->mac());
    QCOMPARE(bound->my_sPlayerPort, QStringLiteral("11000"));
    // Move 48's control to the other player.
    QComboBox *second = f.playerCombo(QStringLiteral("48"), 0);
    // With index 1 taken by the control on 40, index 2 is the remaining player. The two controls
    // now differ, so the later removal should touch only one of them.
    second->setCurrentIndex(2);
    const QString other = second->currentText();

    // A new player reaches every PLAYER chooser.
    SimulatedPlayer *attic = f.addPlayer(4, QStringLiteral("Attic"));
    QVERIFY(attic && f.waitPlayers(3));
    // The page may take up the new player slightly later than waitPlayers() returns, so the check
    // is repeated until it holds. The chooser is looked up anew on each try and no old pointer is
    // kept.
    QTRY_VERIFY(LutronPageFixture::items(f.playerCombo(QStringLiteral("40"), 0)).contains(QStringLiteral("Attic")));
    QVERIFY(LutronPageFixture::items(f.playerCombo(QStringLiteral("48"), 0)).contains(QStringLiteral("Attic")));
    // The selection is compared by text, because the new name may be inserted above it and shift
    // its index.
    QCOMPARE(f.playerCombo(QStringLiteral("40"), 0)->currentText(), chosen);
    QCOMPARE(f.playerCombo(QStringLiteral("48"), 0)->currentText(), other);

    // The chosen player leaves: the choosers that showed it turn grey.
    MessageCapture log;
    f.goOffline(chosenSim);
    QTRY_COMPARE(f.playerCombo(QStringLiteral("40"), 0)->styleSheet(), kGrey);
    QVERIFY(log.contains(QStringLiteral("Lutron playerRemovedSlot: configured player ") + chosen
                         + QStringLiteral(" does not exist anymore")));
    QVERIFY(!LutronPageFixture::items(f.playerCombo(QStringLiteral("40"), 0)).contains(chosen));
    // The control bound to the other player keeps its selection and its normal look, though the
    // list behind it has lost an entry.
    QCOMPARE(f.playerCombo(QStringLiteral("48"), 0)->currentText(), other);
    QVERIFY(f.playerCombo(QStringLiteral("48"), 0)->styleSheet() != kGrey);

    // Picks a player that is still there, so the screenshot is taken with a selection on both
    // controls.
    f.playerCombo(QStringLiteral("40"), 0)->setCurrentIndex(1);
    QVERIFY(saveScreenshot(f.switcher, QStringLiteral("lutron-page-bound-controls.png")));
}

void tst_LutronPageTable::reportKeySurvivesRereadAndFile()
{
    LutronPageFixture f;
    const QString body = reportBody();
    f.addSystemFrom(QStringLiteral("192.168.7.20"), body);
    QCOMPARE(f.liveIds().size(), 10);
    const QString pico = QStringLiteral("2");
    // Here the three numbers of one key all differ: index 2 in the list, "Button 3" in the name,
    // and component number 4. A binding that mixed them up would end on another key.
    QCOMPARE(f.liveDevice(pico)->my_lKeyLabels.at(2), QStringLiteral("Button 3 (Skip)"));
    f.clickAdd(pico);
    f.keyCombo(pico, 0)->setCurrentIndex(2);
    const LutronButton *stored = f.configDevice(pico)->my_lButtons.at(0);
    QCOMPARE(stored->my_sName, QStringLiteral("Button 3"));
    QCOMPARE(stored->my_sComponentNumber, QStringLiteral("4"));

    // A second read of the same report keeps the control on its key.
    f.boxes->setAnswer(QMessageBox::No);
    f.addSystemFrom(QStringLiteral("192.168.7.20"), body);
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.keyCombo(pico, 0)->currentText(), QStringLiteral("Button 3 (Skip)"));
    QCOMPARE(f.configDevice(pico)->my_lButtons.at(0)->my_sComponentNumber, QStringLiteral("4"));

    // Saved, cleared and loaded back: the report's empty GUID is no obstacle.
    const QString file = f.path(QStringLiteral("caseta.xml"));
    f.saveAs(file);
    QVERIFY(QFile::exists(file));
    f.boxes->queueAnswer(QMessageBox::Yes);
    f.button("clearConfiguration")->click();
    // The configuration must be empty before the load, so that the binding found afterwards can
    // only come from the file.
    QVERIFY(f.configIds().isEmpty());
    f.load(file);
    // The single title belongs to the clearing, so loading the file asked nothing.
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Clear Configuration")});
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);
    QCOMPARE(f.keyCombo(pico, 0)->currentText(), QStringLiteral("Button 3 (Skip)"));
    QCOMPARE(f.configDevice(pico)->my_lButtons.at(0)->my_sComponentNumber, QStringLiteral("4"));
}

void tst_LutronPageTable::nameWithParenthesisKeepsItsKey()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kOddNames);
    QVERIFY(c && f.readSystem(c));
    const QString wall = QStringLiteral("7");
    f.clickAdd(wall);
    QCOMPARE(f.keyCombo(wall, 0)->currentText(), QStringLiteral("Scene (A)"));
    const LutronButton *stored = f.configDevice(wall)->my_lButtons.at(0);
    // The name itself looks like a label with an engraving. Cut at " (", it would become "Scene"
    // with the engraving "A", and no button has that name.
    QCOMPARE(stored->my_sName, QStringLiteral("Scene (A)"));
    QCOMPARE(stored->my_sUUID, QStringLiteral("501"));
    QCOMPARE(stored->my_sComponentNumber, QStringLiteral("3"));

    f.boxes->setAnswer(QMessageBox::No);
    MessageCapture log;
    QVERIFY(f.readSystem(c));
    // The index below proves little by itself, since a lost key also falls back to index 0. The
    // absence of a re-save is what shows that the key was really found.
    QVERIFY(!log.contains(QStringLiteral("loadDataToUI: save to data model")));
    QCOMPARE(f.keyCombo(wall, 0)->currentIndex(), 0);
    QCOMPARE(f.configDevice(wall)->my_lButtons.at(0)->my_sUUID, QStringLiteral("501"));
    QCOMPARE(f.configDevice(wall)->my_lButtons.at(0)->my_sComponentNumber, QStringLiteral("3"));
}

void tst_LutronPageTable::controlOnDeviceWithoutButtons()
{
    // A configuration (an older file, another read) may bind a device that
    // the system now lists without buttons: its KEY chooser stays empty.
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kOddNames);
    QVERIFY(c && f.readSystem(c));
    // The "+" on 7 also brings device 8 into the configuration, which gives the hand-made control
    // below a device to be appended to.
    f.clickAdd(QStringLiteral("7"));
    auto *stored = new LutronButton();
    stored->my_sName = QStringLiteral("Button 1");
    stored->my_sUUID = QStringLiteral("900");
    stored->my_sComponentNumber = QStringLiteral("1");
    stored->my_sActionName = QStringLiteral("Pause");
    f.configDevice(QStringLiteral("8"))->my_lButtons.append(stored);

    f.boxes->setAnswer(QMessageBox::No);
    MessageCapture log;
    QVERIFY(f.readSystem(c));
    QVERIFY(log.contains(QStringLiteral("loadDataToUI: save to data model")));
    // The control keeps its row even though there is no key to offer. Only its key is lost.
    QCOMPARE(f.controlRows(QStringLiteral("8")).size(), 1);
    QCOMPARE(f.keyCombo(QStringLiteral("8"), 0)->count(), 0);
    const QList<LutronButton *> buttons = f.configDevice(QStringLiteral("8"))->my_lButtons;
    QCOMPARE(buttons.size(), 1);
    // With an empty chooser there is no first key to fall back to, so name, UUID and component
    // number are all emptied, while the action "Pause" survives the re-save.
    QVERIFY(buttons.at(0)->my_sName.isEmpty() && buttons.at(0)->my_sUUID.isEmpty()
            && buttons.at(0)->my_sComponentNumber.isEmpty());
    QCOMPARE(buttons.at(0)->my_sActionName, QStringLiteral("Pause"));
    // The keypad's control is untouched.
    QCOMPARE(f.configDevice(QStringLiteral("7"))->my_lButtons.at(0)->my_sUUID, QStringLiteral("501"));
}

void tst_LutronPageTable::storedLabelFindsItsKey()
{
    // A file may keep a key's whole label as its Name: no button has that
    // Name, but a key with that label is there and keeps the control.
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9, kEngraved);
    QVERIFY(c && f.readSystem(c));
    f.clickAdd(QStringLiteral("7"));
    LutronButton *stored = f.configDevice(QStringLiteral("7"))->my_lButtons.at(0);
    // The "+" bound the first key, "Off", and its UUID and component number stay in place. Only
    // the name now points to the second key, whose label is built from "Dim" and "Scene".
    stored->my_sName = QStringLiteral("Dim (Scene)");
    stored->my_sEngraving.clear();
    // Saved, so that only the read could mark it modified.
    f.saveAs(f.path(QStringLiteral("engraved.xml")));
    QVERIFY(!f.page->my_bModified);

    MessageCapture log;
    QVERIFY(f.readSystem(c));
    // Index 1 can only come from matching the label: the fallback for a lost key and the key bound
    // by the "+" are both index 0.
    QCOMPARE(f.keyCombo(QStringLiteral("7"), 0)->currentIndex(), 1);
    QVERIFY(!log.contains(QStringLiteral("loadDataToUI: save to data model")));
    // Finding the key by its label counts as a match and not as a repair, so a plain read leaves
    // the saved configuration unmodified.
    QVERIFY(!f.page->my_bModified);
}

QTEST_MAIN(tst_LutronPageTable)
#include "tst_lutronpage_table.moc"

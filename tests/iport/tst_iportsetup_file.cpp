// The iPort configuration file: Save As, Load and what a file can hold.

#include "FileSizeLimit.h"
#include "MessageCapture.h"
#include "TestData.h"
#include "XmlSuffixRows.h"
#include "tst_iportsetup_fixture.h"

#include <QFile>

namespace {

// One configured control as UTF-8 literals. An empty player means the control is bound to none.
struct Control
{
    const char *label;
    const char *player;
    const char *action;
};

// Builds a keypad the way the page holds it after probing and editing: lKeys are the keys it
// reports, lControls the bindings made on them. The device is allocated here and the caller has to
// take it over.
iPortDevice *makeKeypad(const QString &sIP, const QString &sMac, const QStringList &lKeys,
                        const QList<Control> &lControls)
{
    auto *pDevice = new iPortDevice();
    pDevice->IP = sIP;
    pDevice->deviceid = QStringLiteral("IPK-") + sIP.section(QLatin1Char('.'), -1);
    pDevice->model = QStringLiteral("iPort SM Keypad");
    pDevice->modelIP = pDevice->model + QStringLiteral(" / ") + sIP;
    pDevice->macaddr = sMac;
    pDevice->version = QStringLiteral("1.0.4");
    // rawButtons and keyLabels grow together, so the same index means the same key in both.
    for (const QString &sKey : lKeys) {
        auto *pRaw = new iPortButton(nullptr);
        pRaw->label = sKey;
        pRaw->state = QStringLiteral("off");
        pDevice->rawButtons.append(pRaw);
        pDevice->keyLabels.append(sKey);
    }
    for (const Control &aControl : lControls) {
        auto *pButton = new iPortButton(nullptr);
        pButton->label = QString::fromUtf8(aControl.label);
        pButton->PlayerName = QString::fromUtf8(aControl.player);
        // Without a player the address, MAC and port stay empty too, as for "Down" in
        // fillSmallCase.
        if (!pButton->PlayerName.isEmpty()) {
            pButton->PlayerIP = QStringLiteral("127.0.0.2");
            pButton->PlayerMAC = QStringLiteral("00:5e:01:00:00:02");
            pButton->PlayerPort = QStringLiteral("11000");
        }
        pButton->action = QString::fromUtf8(aControl.action);
        pDevice->buttons.append(pButton);
    }
    // The count is a field of its own and must match the list; describe includes it, so a load
    // that forgets it shows up.
    pDevice->controlCount = pDevice->buttons.size();
    return pDevice;
}

// As if a player "Den" were on the network: the page keeps bindings only
// to players it knows.
void knowDen(iPortSetupWidget *pPage)
{
    pPage->my_lPlayerNames = QStringList {QString(), QStringLiteral("Den")};
}

// Two keypads, three controls, one of them "Play/Pause".
void fillSmallCase(iPortSetupWidget *pPage)
{
    // The players must be known before loadDataToUI runs, as it marks a control whose player is
    // missing from the list.
    knowDen(pPage);
    pPage->my_lConfigDevices.append(makeKeypad(
            QStringLiteral("127.0.0.5"), QStringLiteral("00:5e:09:00:00:05"),
            {QStringLiteral("Key 1"), QStringLiteral("Key 2"), QStringLiteral("Key 3")},
            {{"Key 1", "Den", "Play"}, {"Key 3", "Den", "Play/Pause"}}));
    pPage->my_lConfigDevices.append(makeKeypad(QStringLiteral("127.0.0.6"), QString(),
                                               {QStringLiteral("Up"), QStringLiteral("Down")},
                                               {{"Down", "", "Preset +"}}));
    // Fills the table from the devices appended above. It gets 7 rows: for each of the two keypads
    // a heading row and a closing row, plus three controls.
    pPage->loadDataToUI();
    // The devices were put in behind the page's back, so the flag is set by hand, and last,
    // whatever loadDataToUI did to it. Tests that want no question about saving clear it again.
    pPage->my_bModified = true;
}

// Labels of the configured controls, in their order; the keys the keypad reported are in
// keyLabels.
QStringList keysOf(const iPortDevice *pDevice)
{
    QStringList lKeys;
    for (const iPortButton *pButton : pDevice->buttons)
        lKeys.append(pButton->label);
    return lKeys;
}

// A file that cannot be opened reads as empty, the same as an empty one, so compare the result
// with expected bytes that are not empty.
QByteArray readFile(const QString &sPath)
{
    QFile aFile(sPath);
    return aFile.open(QIODevice::ReadOnly) ? aFile.readAll() : QByteArray();
}

// A failed QVERIFY leaves just this helper: the failure is recorded, but the calling test runs on.
// The file is closed on return, so the page can read all of it afterwards.
void writeFile(const QString &sPath, const QByteArray &aBytes)
{
    QFile aFile(sPath);
    QVERIFY(aFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    aFile.write(aBytes);
}

QString describe(const QList<iPortDevice *> &lDevices)
{
    QStringList lParts;
    for (const iPortDevice *pDevice : lDevices) {
        QStringList lControls;
        for (const iPortButton *pButton : pDevice->buttons)
            lControls.append(pButton->label + QLatin1Char('>') + pButton->PlayerName + QLatin1Char('@')
                             + pButton->PlayerIP + QLatin1Char(',') + pButton->PlayerMAC + QLatin1Char(',')
                             + pButton->PlayerPort + QLatin1Char('=') + pButton->action);
        lParts.append(QStringList {pDevice->deviceid, pDevice->model, pDevice->macaddr, pDevice->IP,
                                   pDevice->modelIP, pDevice->keyLabels.join(QLatin1Char('|')),
                                   QString::number(pDevice->controlCount), lControls.join(QLatin1Char(';'))}
                              .join(QLatin1Char(' ')));
    }
    return lParts.join(QLatin1Char('\n'));
}

} // namespace

class tst_iPortSetupFile : public QObject
{
    Q_OBJECT

private slots:
    void saveAndLoadBack();
    void saveAsGivesTheXmlSuffix_data();
    void saveAsGivesTheXmlSuffix();
    void emptyConfiguration();
    void loadRefusesOrKeeps_data();
    void loadRefusesOrKeeps();
    void loadOddButComplete();
    void failedSaveKeepsOldFile();
    void loadAsksToSave();
    void loadStopsWhenTheSaveFirstFails_data();
    void loadStopsWhenTheSaveFirstFails();
    void keypadTextsXmlCannotCarry();
};

void tst_iPortSetupFile::saveAndLoadBack()
{
    iPortPageFixture f;
    fillSmallCase(f.page);
    const QString sExpected = describe(f.page->my_lConfigDevices);
    const QString sPath = f.file(QStringLiteral("small.xml"));
    // The answer has to be in place before the click, because the dialog opens and closes while
    // the click is being handled.
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    // Compared byte by byte, so the order of elements and attributes, the indentation and the line
    // ends are part of the format.
    QCOMPARE(readFile(sPath), testData(QStringLiteral("two-keypads.xml")));
    QCOMPARE(f.path->text(), sPath);
    QVERIFY(!f.page->my_bModified);
    QCOMPARE(f.boxes->count(), 0);

    // Read back in a page of its own.
    iPortPageFixture g;
    // The second page has a player list of its own; without Den in it the loaded bindings would be
    // shown as unknown.
    knowDen(g.page);
    g.answerFileDialog(sPath);
    g.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(g.boxes->count(), 0);
    QCOMPARE(g.path->text(), sPath);
    QCOMPARE(describe(g.page->my_lConfigDevices), sExpected);
    // Not saved: port, version and the keys' states.
    QCOMPARE(g.page->my_lConfigDevices.first()->port, 10001);
    QVERIFY(g.page->my_lConfigDevices.first()->version.isEmpty());
    QVERIFY(g.page->my_lConfigDevices.first()->rawButtons.first()->state.isEmpty());
    QVERIFY(g.page->my_lLiveDevices.isEmpty());
    // Row 0 heads the first keypad, rows 1 and 2 are its controls and row 3 closes it; rows 4 to 6
    // repeat this for the second keypad with its one control.
    QCOMPARE(g.column0(), (QStringList {QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("delete"), QString(), QStringLiteral("add"), QStringLiteral("delete"), QString()}));
    // Column 1 holds the key and column 3 the action. Row 2 is the second control of the first
    // keypad, row 5 the control of the second.
    QCOMPARE(g.combo(2, 1)->currentText(), QStringLiteral("Key 3"));
    QCOMPARE(g.combo(2, 3)->currentText(), QStringLiteral("Play/Pause"));
    QCOMPARE(g.combo(5, 3)->currentText(), QStringLiteral("Preset +"));
    QVERIFY(!g.page->my_bModified);
}

void tst_iPortSetupFile::saveAsGivesTheXmlSuffix_data()
{
    // Supplies the columns "typed" and "written" that the test below fetches.
    addXmlSuffixRows();
}

// A name typed without a suffix must still show in the "*.xml" filter of Load.
void tst_iPortSetupFile::saveAsGivesTheXmlSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    iPortPageFixture f;
    fillSmallCase(f.page);
    f.answerFileDialog(f.file(typed));
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.path->text(), f.file(written));
    QCOMPARE(readFile(f.file(written)), testData(QStringLiteral("two-keypads.xml")));
    // Where a suffix was added, no file may be left under the name as typed. Where both names are
    // equal that file is the result itself, so the check is skipped.
    if (typed != written)
        QVERIFY(!QFile::exists(f.file(typed)));
}

void tst_iPortSetupFile::emptyConfiguration()
{
    // A new page has no devices, and saving it still writes a complete document with an empty
    // root.
    iPortPageFixture f;
    const QString sPath = f.file(QStringLiteral("empty.xml"));
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    QCOMPARE(readFile(sPath),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<devices type=\"iPort\"/>\n"));

    // Loading it empties the configuration and leaves the flag as it was.
    fillSmallCase(f.page);
    // fillSmallCase leaves the flag set, and a load would then first ask whether to save.
    f.page->my_bModified = false;
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QVERIFY(f.page->my_lConfigDevices.isEmpty());
    QCOMPARE(f.table->rowCount(), 0);
    QVERIFY(!f.page->my_bModified);

    // A cancelled dialog changes nothing.
    f.answerFileDialog(QString());
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    QCOMPARE(f.path->text(), sPath);
    QCOMPARE(f.boxes->count(), 0);
}

// Two refusals are told apart: a document in which no matching devices element is reached is not
// for iPort, one that breaks after that element is damaged.
void tst_iPortSetupFile::loadRefusesOrKeeps_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("text");
    const QString sNotIPort = QStringLiteral("The XML file is not for iPort. Please select the right XML file.");
    const QString sDamaged = QStringLiteral("The XML file is damaged");
    const QByteArray aGood = testData(QStringLiteral("two-keypads.xml"));
    // The type is compared with regard to case, so this otherwise good document is refused.
    QTest::newRow("type in other case") << QByteArray(aGood).replace("type=\"iPort\"", "type=\"IPORT\"") << sNotIPort;
    QTest::newRow("another root") << QByteArray("<lutron type=\"iPort\"><device IP=\"1.2.3.4\"/></lutron>")
                                  << sNotIPort;
    QTest::newRow("not XML") << QByteArray("\x89PNG\r\n\x1a\n") << sNotIPort;
    QTest::newRow("empty file") << QByteArray() << sNotIPort;
    // Cutting 60 bytes off the end removes the closing tag of the root, so the error comes after
    // most of the document has been read.
    QTest::newRow("truncated") << aGood.left(aGood.indexOf("Play/Pause") > 0 ? aGood.size() - 60 : 300) << sDamaged;
    QTest::newRow("broken tag") << QByteArray(aGood).replace("</buttons>", "</buttonz>") << sDamaged;
    // Each entity repeats the one before ten times: 10 characters in a, 100 in b, 1000 in c,
    // 10,000 in e and 100,000 in g. Eight times g would make a model of 800,000 characters; the
    // load has to end with the damaged message instead.
    QTest::newRow("entity bomb")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY e \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY g \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
                          "<devices type=\"iPort\"><device model=\"&g;&g;&g;&g;&g;&g;&g;&g;\"/></devices>")
            << sDamaged;
}

// A refused file must leave devices, table, path and flag as they were. Since an error may show up
// near the end of the document, the page must not give up its old devices before the new ones have
// been read completely.
void tst_iPortSetupFile::loadRefusesOrKeeps()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, text);

    iPortPageFixture f;
    fillSmallCase(f.page);
    // With the flag set the question about saving would come up as well, and the count of one box
    // below would not hold.
    f.page->my_bModified = false;
    f.path->setText(QStringLiteral("/kept/path.xml"));
    const QString sBefore = describe(f.page->my_lConfigDevices);
    const QString sPath = f.file(QStringLiteral("other.xml"));
    writeFile(sPath, document);
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.boxes->titles().first(), QStringLiteral("Load Configuration"));
    QVERIFY2(f.boxes->lastText().startsWith(text), qPrintable(f.boxes->lastText()));
    QCOMPARE(describe(f.page->my_lConfigDevices), sBefore);
    QCOMPARE(f.table->rowCount(), 7);
    QCOMPARE(f.path->text(), QStringLiteral("/kept/path.xml"));
    QVERIFY(!f.page->my_bModified);
}

void tst_iPortSetupFile::loadOddButComplete()
{
    iPortPageFixture f;
    MessageCapture aLog;
    // Below another root, with unknown elements and attributes, an unknown
    // url and a player no one knows, and a stray button outside any device.
    const QByteArray aDocument = "<?xml version=\"1.0\"?>\n<setup><devices type=\"iPort\">"
                                 "<button label=\"stray\"/>"
                                 "<device IP=\"10.0.0.7\" model=\"M\" modelIP=\"M / 10.0.0.7\" macaddr=\"aa\" x=\"y\">"
                                 "<note/><rawButtons><rawButton label=\"One\"/><rawButton label=\"Two\"/></rawButtons>"
                                 "<buttons><button label=\"Two\" PlayerName=\"Ghost\" PlayerIP=\"10.0.0.9\""
                                 " ActionURL=\"/PLAY\"/><button label=\"One\" ActionURL=\"/Preset?id=20\"/></buttons>"
                                 "</device></devices></setup>\n";
    const QString sPath = f.file(QStringLiteral("odd.xml"));
    writeFile(sPath, aDocument);
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    // The stray button belongs to no device and is not counted, which leaves two controls. Keys
    // follow the rawButtons (One, Two), controls follow the buttons (Two, One); neither order is
    // fitted to the other.
    const iPortDevice *pDevice = f.page->my_lConfigDevices.first();
    QCOMPARE(pDevice->keyLabels, (QStringList {QStringLiteral("One"), QStringLiteral("Two")}));
    QCOMPARE(pDevice->controlCount, 2);
    // An unknown url leaves the action empty but keeps the control; a known one is turned back
    // into its name, "/Preset?id=20" into "Preset 20".
    QVERIFY(pDevice->buttons.first()->action.isEmpty());
    QCOMPARE(pDevice->buttons.at(1)->action, QStringLiteral("Preset 20"));
    QCOMPARE(f.combo(1, 1)->currentText(), QStringLiteral("Two"));
    // No entry may be selected here: falling back to the first one would show an action the file
    // does not contain.
    QCOMPARE(f.combo(1, 3)->currentIndex(), -1);
    QVERIFY(f.combo(1, 3)->currentText().isEmpty());
    // The unknown player: logged, shown by its name, grey, and its fields kept.
    QCOMPARE(f.combo(1, 2)->styleSheet(), QStringLiteral("QComboBox { background-color: grey; }"));
    QCOMPARE(f.combo(1, 2)->currentText(), QStringLiteral("Ghost"));
    QVERIFY(aLog.contains(
            QStringLiteral("iPort loadDataToUI: configed button Two player Ghost does not exist anymore")));
    QCOMPARE(pDevice->buttons.first()->PlayerIP, QStringLiteral("10.0.0.9"));
    QCOMPARE(pDevice->buttons.first()->PlayerName, QStringLiteral("Ghost"));
}

void tst_iPortSetupFile::failedSaveKeepsOldFile()
{
    iPortPageFixture f;
    const QString sPath = f.file(QStringLiteral("kept.xml"));
    const QByteArray aOld = "<?xml version=\"1.0\"?>\n<devices type=\"iPort\"/>\n";
    writeFile(sPath, aOld);
    fillSmallCase(f.page);
    f.path->setText(QStringLiteral("/before.xml"));
    {
        // aLimit lives just for this block, so the second save further down fails for its own
        // reason, the missing folder.
        FileSizeLimit aLimit(16);
        f.answerFileDialog(sPath);
        f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    }
    QCOMPARE(f.boxes->count(), 1);
    // The failure shows at the close, after the file was opened and written. The old bytes must
    // still be there, so the new text may not replace the target before it is complete.
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("File Close Error"));
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Cannot close the XML file after write!"));
    QCOMPARE(readFile(sPath), aOld);
    // Flag and path change on success alone. If the flag were cleared here, a later load would
    // drop the bindings without asking.
    QVERIFY(f.page->my_bModified);
    QCOMPARE(f.path->text(), QStringLiteral("/before.xml"));

    // The folder does not exist, so this save already fails at the open and reports it in a box of
    // its own.
    f.answerFileDialog(f.file(QStringLiteral("no/such/folder/x.xml")));
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    QCOMPARE(f.boxes->count(), 2);
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("File Open Error"));
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Cannot open the XML file to write to"));
    QVERIFY(f.page->my_bModified);
    QCOMPARE(f.path->text(), QStringLiteral("/before.xml"));
}

void tst_iPortSetupFile::loadAsksToSave()
{
    iPortPageFixture f;
    const QString sOther = f.file(QStringLiteral("other.xml"));
    writeFile(sOther, "<devices type=\"iPort\"/>");
    fillSmallCase(f.page);
    const QString sSaved = f.file(QStringLiteral("saved.xml"));
    // Yes: saved first (the first file dialog), then loaded (the second).
    f.boxes->queueAnswer(QMessageBox::Yes);
    int nDialogs = 0;
    // The handler sees other windows too. For those it returns false, which leaves the question
    // box to the answer queued above. The counter is captured by reference so that the test can
    // read it afterwards.
    f.boxes->setHandler([&nDialogs, sSaved, sOther](QWidget *pWidget) {
        auto *pDialog = qobject_cast<QFileDialog *>(pWidget);
        if (!pDialog)
            return false;
        // The counter is raised after the comparison: the first dialog gets the file to save to,
        // the next one the file to load.
        pDialog->selectFile(nDialogs++ == 0 ? sSaved : sOther);
        // QFileDialog makes done protected while it is public in QDialog, hence the cast; the call
        // is virtual and still runs the file dialog's own version.
        static_cast<QDialog *>(pDialog)->done(QDialog::Accepted);
        return true;
    });
    f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Load Configuration")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("Current configuration has been changed.\nDo you want to save it before load a XML?"));
    QCOMPARE(nDialogs, 2);
    QCOMPARE(readFile(sSaved), testData(QStringLiteral("two-keypads.xml")));
    // The other file holds no device, so an empty list shows that the load really followed the
    // save.
    QVERIFY(f.page->my_lConfigDevices.isEmpty());
    QCOMPARE(f.path->text(), sOther);
}

// An empty saveAs stands for a cancelled dialog. The titles are the boxes expected in order:
// cancelling adds none to the question, a file that cannot be written adds the open error.
void tst_iPortSetupFile::loadStopsWhenTheSaveFirstFails_data()
{
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("save dialog cancelled") << QString() << QStringList {QStringLiteral("Load Configuration")};
    QTest::newRow("file not writable") << QStringLiteral("no/such/folder/x.xml")
                                       << QStringList {QStringLiteral("Load Configuration"), QStringLiteral("File Open Error")};
}

// Yes to saving first: unsaved bindings are never dropped by the load.
void tst_iPortSetupFile::loadStopsWhenTheSaveFirstFails()
{
    QFETCH(QString, saveAs);
    QFETCH(QStringList, titles);
    iPortPageFixture f;
    const QString sOther = f.file(QStringLiteral("other.xml"));
    writeFile(sOther, "<devices type=\"iPort\"/>");
    fillSmallCase(f.page);
    const QString sBefore = describe(f.page->my_lConfigDevices);
    f.path->setText(QStringLiteral("/before.xml"));
    f.boxes->queueAnswer(QMessageBox::Yes);
    QStringList lDialogs;
    // Collects the title of each file dialog. A load dialog that should not come up would still be
    // answered, so the test fails on the list of titles rather than waiting on an open dialog.
    f.boxes->setHandler([&lDialogs, &f, saveAs, sOther](QWidget *pWidget) {
        auto *pDialog = qobject_cast<QFileDialog *>(pWidget);
        if (!pDialog)
            return false;
        lDialogs.append(pDialog->windowTitle());
        // The title has already been appended, so a size of 1 means the first dialog. The empty
        // text is passed on as it is, because that is what cancels; f.file is for real names.
        ModalAnswerer::answerFileDialog(pDialog, lDialogs.size() == 1 ? (saveAs.isEmpty() ? QString() : f.file(saveAs)) : sOther);
        return true;
    });
    f.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    // One "Save As" and nothing after it: the load ended before it asked for a file.
    QCOMPARE(lDialogs, QStringList {QStringLiteral("Save As")});
    QCOMPARE(f.boxes->titles(), titles);
    QCOMPARE(describe(f.page->my_lConfigDevices), sBefore);
    QCOMPARE(f.table->rowCount(), 7);
    QVERIFY(f.page->my_bModified);
    QCOMPARE(f.path->text(), QStringLiteral("/before.xml"));
}

// A keypad's label with half a surrogate pair, a control character in its
// model: the file leaves them out, saves without a box and loads back.
void tst_iPortSetupFile::keypadTextsXmlCannotCarry()
{
    iPortPageFixture f;
    SimulatedIPortKeypad *keypad = f.addKeypad(5);
    keypad->setAnswer("{\"model\":\"SM\\u0007\",\"macaddr\":\"00:5e:09:00:00:05\","
                      "\"keys\":[{\"label\":\"Scene\\ud800\",\"state\":\"on\"},"
                      "{\"label\":\"Party \\ud83c\\udf89\",\"state\":\"off\"}]}");
    QVERIFY(f.probe(keypad));
    QCOMPARE(f.page->my_lConfigDevices.size(), 1);
    // In memory the half pair is still part of the label; it is the saved file that leaves it out.
    QCOMPARE(f.page->my_lConfigDevices.first()->keyLabels.first(), QStringLiteral("Scene") + QChar(0xD800));
    // Row 0 is the heading of the keypad with "add" in it. Two clicks give two controls, the first
    // on Scene and the second on Party, as the labels read back show.
    f.click(0);
    f.click(0);
    const QString sPath = f.file(QStringLiteral("labels.xml"));
    f.answerFileDialog(sPath);
    f.page->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.path->text(), sPath);
    QVERIFY(!f.page->my_bModified);

    iPortPageFixture g;
    g.answerFileDialog(sPath);
    g.page->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(g.boxes->count(), 0);
    QCOMPARE(g.path->text(), sPath);
    QCOMPARE(g.page->my_lConfigDevices.size(), 1);
    const iPortDevice *pRead = g.page->my_lConfigDevices.first();
    // Both halves are spelled out as code units; losing either one would make this comparison
    // fail.
    const QString sParty = QStringLiteral("Party ") + QChar(0xD83C) + QChar(0xDF89);
    QCOMPARE(pRead->model, QStringLiteral("SM"));
    QCOMPARE(pRead->macaddr, QStringLiteral("00:5e:09:00:00:05"));
    QCOMPARE(pRead->keyLabels, (QStringList {QStringLiteral("Scene"), sParty}));
    // Keys and controls are stored separately, so both must lose the same characters. Otherwise
    // the label of a control would no longer match any key of its keypad.
    QCOMPARE(keysOf(pRead), (QStringList {QStringLiteral("Scene"), sParty}));
    QCOMPARE(g.combo(1, 1)->currentText(), QStringLiteral("Scene"));
    QCOMPARE(g.combo(2, 1)->currentText(), sParty);
}

// The page is made of widgets, so a QApplication has to exist before any test runs; this macro
// creates it.
QTEST_MAIN(tst_iPortSetupFile)
#include "tst_iportsetup_file.moc"

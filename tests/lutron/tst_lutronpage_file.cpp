// The Lutron page's configuration file: the document byte for byte, Save As
// and Load with the check that the file belongs to the system read, and
// what a failed save or a damaged file leaves behind.

#include "tst_lutronpage_fixture.h"

#include "FileSizeLimit.h"
#include "MessageCapture.h"
#include "XmlSuffixRows.h"

#include <unistd.h>

namespace {

// Two devices whose IntegrationIDs sort as text (10 before 9).
const QByteArray kSmall = "<?xml version=\"1.0\"?><Project><ProjectName ProjectName=\"Small\"/><GUID>g-small</GUID>"
                          "<Areas><Area Name=\"Small\"><Areas><Area Name=\"Hall\"><DeviceGroups>"
                          "<Device Name=\"Lamp\" IntegrationID=\"9\" DeviceType=\"DIMMER\"/>"
                          "<Device Name=\"Wall\" IntegrationID=\"10\" DeviceType=\"KEYPAD\"><Components>"
                          "<Component ComponentNumber=\"1\"><Button Name=\"Button 1\" UUID=\"u1\" Engraving=\"Dim &amp; Go\"/></Component>"
                          "<Component ComponentNumber=\"2\"><Button Name=\"Button 2\"/></Component>"
                          "</Components></Device>"
                          "</DeviceGroups></Area></Areas></Area></Areas></Project>";

// An unopenable file and an empty one both come back as an empty array. A test that goes on to use
// the bytes therefore has to check them first, or compare them with text that isn't empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Open runs before write because && goes left to right, and a short write counts as failure.
// Truncate lets one path be rewritten several times in a test without a tail of the longer text
// left over. The local QFile closes on return, which flushes the bytes before the page opens the
// file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// Each test builds its own LutronPageFixture, so no test relies on files, boxes or bindings left
// by another.
class tst_LutronPageFile : public QObject
{
    Q_OBJECT

private slots:
    void documentByteForByte();
    void saveAsGivesTheXmlSuffix_data();
    void saveAsGivesTheXmlSuffix();
    void loadChecksTheSystem();
    void damagedFileChangesNothing();
    void nothingToSaveAndNoSystem();
    void failedSaveKeepsOldFile();

private:
    // The small system read and its keypad bound twice (the second control unbound).
    static bool readSmall(LutronPageFixture &f, SimulatedLutronController **pController = nullptr);
};

// Failures are handed back as false for the caller's QVERIFY, since that macro expands to a plain
// return, which a bool function can't use. On success the page counts as modified, which the
// cancelled and the failed save rely on.
bool tst_LutronPageFile::readSmall(LutronPageFixture &f, SimulatedLutronController **pController)
{
    SimulatedLutronController *c = f.addController(9, kSmall);
    if (!c)
        return false;
    // Handed out before the system is read, so the caller has the controller even if the reading
    // fails.
    if (pController)
        *pController = c;
    if (!f.readSystem(c))
        return false;
    // Each click takes the keypad's next button: the first gives Button 1, the second Button 2. In
    // the saved document Button 1 carries the Play URL and Button 2 the Pause URL chosen below.
    f.clickAdd(QStringLiteral("10"));
    f.clickAdd(QStringLiteral("10"));
    // The control index counts from 0, so 1 is the second control.
    QComboBox *action = f.actionCombo(QStringLiteral("10"), 1);
    action->setCurrentIndex(action->findText(QStringLiteral("Pause")));
    // This counts devices, not controls: two clicks on 10 still leave the two ids 10 and 9. The
    // dimmer is listed although it was never clicked.
    return f.configIds().size() == 2;
}

void tst_LutronPageFile::documentByteForByte()
{
    LutronPageFixture f;
    QVERIFY(readSmall(f));
    const QString file = f.path(QStringLiteral("small.xml"));
    f.saveAs(file);
    QCOMPARE(f.fileDialogCaptions, QStringList {QStringLiteral("Save As")});
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);
    QVERIFY(!f.page->my_bModified);

    // The action URLs are asked of the live configuration instead of being spelled out, and
    // escaped as an attribute value needs, with & as &amp;. The rest is literal: device 10 stands
    // before 9, a missing UUID or engraving is written as an empty attribute, the dimmer without
    // buttons closes itself, and no newline follows the last tag.
    const LutronDevices *config = f.page->my_pConfigDevices;
    const QByteArray expected
            = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<devices GUID=\"g-small\" IP=\"127.0.0.9\" Username=\"lutron\" Password=\"integration\">\n"
              "    <device Name=\"Hall: KEYPAD: Wall\" IntegrationID=\"10\" DeviceType=\"KEYPAD\">\n"
              "        <button UUID=\"u1\" Name=\"Button 1\" Engraving=\"Dim &amp; Go\" ComponentNumber=\"1\" PlayerIP=\"\" "
              "PlayerMAC=\"\" PlayerPort=\"\" PlayerName=\"\" ActionURL=\""
            + config->urlForAction(QStringLiteral("Play")).toHtmlEscaped().toUtf8()
            + "\"/>\n"
              "        <button UUID=\"\" Name=\"Button 2\" Engraving=\"\" ComponentNumber=\"2\" PlayerIP=\"\" "
              "PlayerMAC=\"\" PlayerPort=\"\" PlayerName=\"\" ActionURL=\""
            + config->urlForAction(QStringLiteral("Pause")).toHtmlEscaped().toUtf8()
            + "\"/>\n"
              "    </device>\n"
              "    <device Name=\"Hall: DIMMER: Lamp\" IntegrationID=\"9\" DeviceType=\"DIMMER\"/>\n"
              "</devices>";
    // An empty URL would give ActionURL="" on both sides and the comparison below would still
    // pass, so it is ruled out first.
    QVERIFY(!config->urlForAction(QStringLiteral("Pause")).isEmpty());
    QCOMPARE(readFile(file), expected);

    // The file holds the controller password: only its owner may read it.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QCOMPARE(QFile::permissions(file) & others, QFileDevice::Permissions());
    // A file with no permission bits at all would also pass the mask check above, so the owner's
    // read bit is checked separately.
    QVERIFY(QFile::permissions(file) & QFileDevice::ReadOwner);
}

// The shared rows must supply QString columns called "typed" and "written", the names QFETCH asks
// for below.
void tst_LutronPageFile::saveAsGivesTheXmlSuffix_data()
{
    addXmlSuffixRows();
}

// A name typed without a suffix must still show in the "*.xml" filter of Load.
void tst_LutronPageFile::saveAsGivesTheXmlSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    LutronPageFixture f;
    QVERIFY(readSmall(f));
    f.saveAs(f.path(typed));
    QCOMPARE(f.boxes->count(), 0);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), f.path(written));
    // Finding the keypad's id shows that the document itself went to the suffixed name, not just
    // that the path field was changed.
    QVERIFY(readFile(f.path(written)).contains("IntegrationID=\"10\""));
    // When the typed name already has the suffix, both paths are the same file, which must exist,
    // so the check applies to the other rows.
    if (typed != written)
        QVERIFY(!QFile::exists(f.path(typed)));
}

void tst_LutronPageFile::loadChecksTheSystem()
{
    LutronPageFixture f;
    QVERIFY(readSmall(f));
    const QString file = f.path(QStringLiteral("small.xml"));
    f.saveAs(file);
    const QByteArray saved = readFile(file);
    // The altered copies below are made from these bytes; if they were empty, the copies would be
    // refused for the wrong reason.
    QVERIFY(!saved.isEmpty());

    // The same file loaded back after Clear gives the same controls.
    const QList<QStringList> bound = f.controls(QStringLiteral("10"));
    // The answer has to be queued before the click, because click() runs the slot, and with it the
    // question box, before it returns.
    f.boxes->queueAnswer(QMessageBox::Yes);
    f.button("clearConfiguration")->click();
    QVERIFY(f.configIds().isEmpty());
    // Emptied so that the path checked after loading must come from the load and not from the
    // earlier save.
    f.lineEdit("configurationFilePath")->clear();
    f.load(file);
    QCOMPARE(f.fileDialogCaptions.last(), QStringLiteral("Open File"));
    // The one box is the question asked by Clear; the load added none.
    QCOMPARE(f.boxes->count(), 1);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);
    QCOMPARE(f.controls(QStringLiteral("10")), bound);
    QCOMPARE(f.configIds(), (QStringList {QStringLiteral("10"), QStringLiteral("9")}));
    QVERIFY(!f.page->my_bModified);

    // Another password: refused, and neither the configuration nor the table moves.
    const QString other = f.path(QStringLiteral("other.xml"));
    // The bytes are copied because replace() changes the array in place. Only the password differs
    // from the file that was just accepted.
    QVERIFY(writeFile(other, QByteArray(saved).replace("Password=\"integration\"", "Password=\"changed\"")));
    f.configDevice(QStringLiteral("10"))->my_lButtons.at(0)->my_sActionName = QStringLiteral("Play");
    // Created after the successful load, so the messages found below come from the refused ones.
    MessageCapture log;
    f.load(other);
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Load Configuration"));
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("XML file doesn't match existing Lutron system! Please double check if Lutron IP, username, "
                            "and password entered are correct, or simply re-configure Lutron devices."));
    QVERIFY(log.contains(QStringLiteral("readConfigFromXML: the xml file to be loaded is not for the lutron on the network")));
    QVERIFY(log.contains(QStringLiteral("loadConfigSlot: not able to load xml file ")));
    // The refused file's "changed" must not have reached the configuration, and the path field
    // must still name the file loaded before.
    QCOMPARE(f.page->my_pConfigDevices->my_sPassword, QStringLiteral("integration"));
    QCOMPARE(f.configIds(), (QStringList {QStringLiteral("10"), QStringLiteral("9")}));
    QCOMPARE(f.controls(QStringLiteral("10")), bound);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);

    // Another system's GUID is refused as well.
    QVERIFY(writeFile(other, QByteArray(saved).replace("GUID=\"g-small\"", "GUID=\"g-other\"")));
    f.load(other);
    QCOMPARE(f.boxes->titles().last(), QStringLiteral("Load Configuration"));
    QCOMPARE(f.page->my_pConfigDevices->my_sGUID, QStringLiteral("g-small"));

    // A read-only file cannot be loaded: it is opened for writing too.
    QVERIFY(writeFile(other, saved));
    QFile::setPermissions(other, QFileDevice::ReadOwner);
    // Root opens it all the same.
    if (geteuid() != 0) {
        f.load(other);
        QCOMPARE(f.boxes->lastText(), QStringLiteral("Cannot open the XML file to read!"));
    }
}

void tst_LutronPageFile::damagedFileChangesNothing()
{
    LutronPageFixture f;
    QVERIFY(readSmall(f));
    const QString file = f.path(QStringLiteral("small.xml"));
    f.saveAs(file);
    const QByteArray saved = readFile(file);
    const QList<QStringList> bound = f.controls(QStringLiteral("10"));

    // Cut in the middle of the second button.
    const QString cut = f.path(QStringLiteral("cut.xml"));
    // The first button is still complete in the cut file. A loader that applied elements as it met
    // them would leave the keypad with one button, so the count of 2 below shows that the old
    // configuration was kept whole.
    QVERIFY(writeFile(cut, saved.left(saved.indexOf("Name=\"Button 2\""))));
    f.load(cut);
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Load Configuration")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("The XML file is damaged and could not be read completely. The configuration was not changed."));
    QCOMPARE(f.controls(QStringLiteral("10")), bound);
    QCOMPARE(f.configDevice(QStringLiteral("10"))->my_lButtons.size(), 2);
    QCOMPARE(f.lineEdit("configurationFilePath")->text(), file);

    // A button outside any device, control characters and an entity of a
    // DTD: read or refused, never a crash.
    QVERIFY(writeFile(cut, "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"x\">]>"
                           "<devices GUID=\"g-small\" IP=\"127.0.0.9\" Username=\"lutron\" Password=\"in&#9;t\">"
                           "<button Name=\"&e;\"/></devices>"));
    f.load(cut);
    // Exactly one more box than before. Its text is left open, but the keypad must still have both
    // buttons.
    QCOMPARE(f.boxes->count(), 2);
    QCOMPARE(f.configDevice(QStringLiteral("10"))->my_lButtons.size(), 2);
}

// The slots are called by name, so a renamed slot makes invokeMethod return false at run time.
// Within one thread the call is direct, and its results can be checked on the next line.
void tst_LutronPageFile::nothingToSaveAndNoSystem()
{
    LutronPageFixture f;
    // Load before any system: the stored text, misspelling and all.
    QVERIFY(QMetaObject::invokeMethod(f.page, "loadConfigSlot"));
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Load Configuration")});
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Lutron Device Not Availalbe!\nPlease click \"Refresh\" to load devices"));
    MessageCapture log;
    QVERIFY(QMetaObject::invokeMethod(f.page, "saveAsXMLSlot"));
    QVERIFY(log.contains(QStringLiteral("saveAsXMLSlot: nothing to save")));
    // Neither call got as far as a file dialog.
    QVERIFY(f.fileDialogCaptions.isEmpty());

    // A cancelled dialog changes nothing.
    QVERIFY(readSmall(f));
    // A null string is what QFileDialog returns when the user cancels.
    f.saveAs(QString());
    QVERIFY(log.contains(QStringLiteral("saveAsXMLSlot: fileName is not specified")));
    // The flag was set by the bindings in readSmall and must survive, as nothing was written.
    QVERIFY(f.page->my_bModified);
    QVERIFY(f.lineEdit("configurationFilePath")->text().isEmpty());
}

void tst_LutronPageFile::failedSaveKeepsOldFile()
{
    LutronPageFixture f;
    QVERIFY(readSmall(f));
    const QString file = f.path(QStringLiteral("kept.xml"));
    const QByteArray old = "<devices GUID=\"old\"/>";
    QVERIFY(writeFile(file, old));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    {
        // The old content is 21 bytes and fits the limit. The new document can't: its XML
        // declaration with the newline takes 56, and the devices tag goes past 64. The block ends
        // the limit before the second save, which has to succeed.
        FileSizeLimit limit(64);
        f.saveAs(file);
    }
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("File Close Error")});
    QCOMPARE(f.boxes->lastText(), QStringLiteral("Cannot close the XML file after write!"));
    // The old bytes are still whole, so a failed save neither truncates the target nor leaves half
    // a document there. The page stays modified and doesn't take over the file name.
    QCOMPARE(readFile(file), old);
    QVERIFY(f.page->my_bModified);
    QVERIFY(f.lineEdit("configurationFilePath")->text().isEmpty());

    // Saved over, the file becomes its owner's only: it holds the password.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    f.saveAs(file);
    // Still the one box from the failed save; this one went through silently.
    QCOMPARE(f.boxes->count(), 1);
    QVERIFY(readFile(file).startsWith("<?xml"));
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QVERIFY(QFile::permissions(file) & QFileDevice::ReadOwner);
    QVERIFY(!f.page->my_bModified);
}

// The .moc include follows because the Q_OBJECT class is defined in this .cpp, so the code moc
// generates must be compiled here, after the class.
QTEST_MAIN(tst_LutronPageFile)
#include "tst_lutronpage_file.moc"

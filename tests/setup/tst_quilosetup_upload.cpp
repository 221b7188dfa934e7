// The Quilo page's upload of the assignments file to every keypad, the
// keypad versions and the upgrade road, against simulated keypads.

#include "FileSizeLimit.h"
#include "tst_quilosetup_fixture.h"
#include "setup/KD300Element.h"
#include "setup/UploadCountdown.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Puts the limit in place when the upload's progress dialog shows, that is
// between the upload's first and second save.
class LimitOnProgressShown : public QObject
{
public:
    // Installed on qApp, so it sees the events of every object in the program, hence the cast that
    // picks out progress dialogs. Once a limit is in place, later shows do not replace it.
    // Returning false lets the event go on, so the dialog still appears.
    bool eventFilter(QObject *pObject, QEvent *pEvent) override
    {
        if (pEvent->type() == QEvent::Show && qobject_cast<QProgressDialog *>(pObject) && !limit)
            limit.reset(new FileSizeLimit(16));
        return false;
    }
    // Owned here, so the limit ends with the filter object. The test relies on that to have room
    // again after its inner block.
    QScopedPointer<FileSizeLimit> limit;
};

// Removes the assignments file when the page says it is about to send it to
// the named keypad: that keypad's POST cannot start.
QString g_sRemoveBefore;
// Full path of the file to delete. It is read only when g_sRemoveBefore is set and matches.
QString g_sFileToRemove;
// The handler that was active before; messages are passed on to it, and it is put back after the
// click.
QtMessageHandler g_pPreviousHandler = nullptr;

// Runs inside the page's own log call, so the file is gone before the page's next statement. It
// depends on the exact wording of that log line: if the text changes, nothing is removed and
// postThatCannotStart() fails.
void removeFileHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // An empty name means switched off. Without that check the bare prefix would match the message
    // for any keypad. The name is compared as a prefix too, so "Hall" would also match a keypad
    // called "Hallway".
    if (!g_sRemoveBefore.isEmpty()
        && message.startsWith(QStringLiteral("uploading config to master player ") + g_sRemoveBefore))
        QFile::remove(g_sFileToRemove);
    if (g_pPreviousHandler)
        g_pPreviousHandler(type, context, message);
}

} // namespace

// Each test builds its own QuiloPageFixture, so keypads, players, recorded boxes and files do not
// carry over from one test to the next. The exceptions are the three globals above, which
// postThatCannotStart() sets. Slots ending in _data supply the rows for the slot of the same name.
class tst_QuiloSetupUpload : public QObject
{
    Q_OBJECT

private slots:
    void upload_data();
    void upload();
    void uploadWithoutRows();
    void cancelAgainstHeldAnswers();
    void postThatCannotStart();
    void uploadKeepsOfflineAndWaitingAssignments();
    void keypadThatNeverAnswersEndsTheUpload();
    void storedAssignmentOfAbsentPlayer_data();
    void storedAssignmentOfAbsentPlayer();
    void fileThatCannotBeWritten_data();
    void fileThatCannotBeWritten();
    void plantedTemporaryFile();
    void versionRetriedUntilAnswered();
    void upgradeCheck_data();
    void upgradeCheck();
    void upgradeRunsToTheEnd();
    void refusedUpgradeStartRestoresRow();
    void startAnsweredAvailableAndInProgressKeepsUpgrading();
};

void tst_QuiloSetupUpload::upload_data()
{
    QTest::addColumn<int>("hallStatus");
    QTest::addColumn<QString>("label");

    QTest::newRow("both answer 200") << 200 << QStringLiteral("Successfully Uploaded");
    // The label is Qt's own network error text with the page's "Error: " in front. The URL is the
    // hall's, the keypad that upload() makes fail, so the host and the query are part of what is
    // checked.
    QTest::newRow("one answers 500")
            << 500
            << QStringLiteral("Error: Error transferring http://127.0.0.3:11000/ci_conf?type=kd300 - server "
                              "replied: Internal Server Error");
}

// Takes one upload through to its end, with both keypads accepting or one refusing, then checks
// that an upgrading keypad blocks the next one.
void tst_QuiloSetupUpload::upload()
{
    QFETCH(int, hallStatus);
    QFETCH(QString, label);

    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    // A player that happens to be called "None" changes nothing.
    SimulatedPlayer *none = f.addPlayer(5, QStringLiteral("None"));
    QVERIFY(door && hall && none);
    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(none));
    QVERIFY(f.assign(door, none));
    QCOMPARE(f.chooser(hall)->currentText(), QStringLiteral("None"));
    // The rule is limited to POST, so the page can still read the hall's stored assignments from
    // the same path.
    if (hallStatus != 200)
        hall->failPath(QStringLiteral("/ci_conf"), hallStatus, -1, QStringLiteral("POST"));

    f.uploadButton->click();
    QVERIFY(f.progress());
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    // The bar reaches 100 in both rows: it tells that the upload has ended, not that it succeeded.
    // Only the label tells the two apart.
    QCOMPARE(f.progress()->value(), 100);
    QCOMPARE(f.progress()->labelText(), label);
    QCOMPARE(f.progress()->windowTitle(), QStringLiteral("Upload To Quilo"));
    // Text above its button, never read as rich text.
    QLabel *text = f.progress()->findChild<QLabel *>();
    QPushButton *button = f.progress()->findChild<QPushButton *>();
    QVERIFY(text && button);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(f.progress()->layout()->indexOf(text) < f.progress()->layout()->indexOf(button));
    QVERIFY(f.uploadButton->isEnabled());
    QCOMPARE(f.boxes->count(), 0);

    // One POST per keypad, of the very bytes on disk.
    const QByteArray file = f.tempFileBytes();
    // The name must reach the file as an ordinary player name. The hall's chooser shows the same
    // word for having no player, so a page that went by the text would drop this assignment.
    QVERIFY(file.contains("PlayerName=\"None\""));
    for (SimulatedKeypad *keypad : {door, hall}) {
        // Exactly one, also for the hall in the 500 row: a refused POST is not repeated.
        QCOMPARE(keypad->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 1);
        QCOMPARE(keypad->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("DELETE")), 0);
        const LoggedRequest post = keypad->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST"));
        QCOMPARE(post.queryValue(QStringLiteral("type")), QStringLiteral("kd300"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/xml"));
        QCOMPARE(post.body, file);
    }
    QCOMPARE(none->requestLog()->count(QStringLiteral("/ci_conf")), 0);

    // While a keypad upgrades nothing is sent.
    door->setUpgradeAvailable(true);
    door->setUpgradeStepIntervalMs(0);
    door->startUpgrade();
    auto *doorDevice = qobject_cast<KeypadDevice *>(f.browser->getDeviceFromMac(door->deviceKey()));
    // The simulated keypad upgrades at once, but the page goes by its own device object. Clicking
    // before that object has learned of the upgrade would test an ordinary upload instead.
    QTRY_VERIFY_WITH_TIMEOUT(doorDevice->my_aUpgradeState.bInProgress, 5000);
    f.uploadButton->click();
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Upgrade In Progress")});
    QCOMPARE(f.boxes->texts(),
             QStringList {QStringLiteral("Please wait for all keypads to finish upgrading before uploading")});
    // The farm's log covers all devices. The two POSTs are those of the first upload, one per
    // keypad, so the blocked click added none.
    QCOMPARE(f.farm->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 2);
}

// With no keypad there is no answer to wait for, so the upload must be over when click() returns.
// That is why plain comparisons are used here and not the retrying ones.
void tst_QuiloSetupUpload::uploadWithoutRows()
{
    QuiloPageFixture f;
    f.uploadButton->click();
    QVERIFY(f.progress());
    QCOMPARE(f.progress()->value(), 100);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
    QCOMPARE(f.progressButtonText(), QStringLiteral("Ok"));
    QVERIFY(f.uploadButton->isEnabled());

    // The same dialog serves the next upload.
    QProgressDialog *dialog = f.progress();
    f.uploadButton->click();
    QCOMPARE(f.progress(), dialog);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
}

// Both keypads hold back their answers, which keeps the upload open for as long as the test needs
// to cancel it.
void tst_QuiloSetupUpload::cancelAgainstHeldAnswers()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    QVERIFY(f.waitRows(2));
    // The holds must be in place before the click, or a quick answer could end the upload before
    // it can be cancelled.
    door->holdPath(QStringLiteral("/ci_conf"), QStringLiteral("POST"));
    hall->holdPath(QStringLiteral("/ci_conf"), QStringLiteral("POST"));

    f.uploadButton->click();
    QVERIFY(door->waitForHeld(QStringLiteral("/ci_conf")));
    QVERIFY(hall->waitForHeld(QStringLiteral("/ci_conf")));
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Uploading..."));
    QVERIFY(!f.uploadButton->isEnabled());

    // The dialog has a single button: it cancels while the upload runs and reads "Ok" once it is
    // over.
    f.progress()->findChild<QPushButton *>()->click();
    QTRY_VERIFY_WITH_TIMEOUT(f.uploadButton->isEnabled(), 2000);
    QCOMPARE(f.progressButtonText(), QStringLiteral("Ok"));
    // Cancelling sets neither a success nor an error text, so the running label stays.
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Uploading..."));

    // Late answers of the aborted requests change nothing.
    door->releaseHeld();
    hall->releaseHeld();
    // Proving that nothing happens needs time for it to happen. One more poll of each keypad gives
    // the late answers the chance to be handled before the state is checked again.
    QVERIFY(f.waitNextPoll(door));
    QVERIFY(f.waitNextPoll(hall));
    QVERIFY(f.uploadButton->isEnabled());
    QCOMPARE(f.boxes->count(), 0);
}

// One of two POSTs fails before it is sent. The upload must still end, and must report that
// failure although the other keypad accepts the file.
void tst_QuiloSetupUpload::postThatCannotStart()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    QVERIFY(f.waitRows(2));
    // Saving first creates the temporary file, so that its name is known before the upload. The
    // upload then writes to the same name.
    QVERIFY(f.invoke("saveSlot"));
    g_sFileToRemove = QDir(f.dir()).filePath(f.tempFiles().value(0));
    g_sRemoveBefore = QStringLiteral("Hall");
    // The three globals must be set before the click, because the page logs and starts its POSTs
    // within it. The handler comes off right after, so the second upload below runs undisturbed.
    g_pPreviousHandler = qInstallMessageHandler(removeFileHandler);
    f.uploadButton->click();
    qInstallMessageHandler(g_pPreviousHandler);
    g_sRemoveBefore.clear();

    // The keypad that got its request decides the end; the other is the error.
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    QCOMPARE(f.progress()->value(), 100);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Error: could not post xml file to player Hall"));
    QVERIFY(f.uploadButton->isEnabled());
    QCOMPARE(door->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 1);
    QCOMPARE(hall->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 0);

    // The next save makes the file afresh and both keypads get it.
    f.uploadButton->click();
    // The hall has had no POST so far, so this wait can only be met by the second upload. Checking
    // the label first could catch a state from before that request.
    QVERIFY(hall->requestLog()->waitForRequest(QStringLiteral("/ci_conf"), 5000, QStringLiteral("POST")));
    QTRY_COMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
    QCOMPARE(f.boxes->count(), 0);
}

void tst_QuiloSetupUpload::fileThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("atSecondSave");
    QTest::addColumn<QStringList>("titles");

    // A failed first save shows two boxes, the write error and then the page's refusal to upload.
    // A failed second save shows only the first, since the progress dialog is open by then and
    // carries the error itself.
    QTest::newRow("first save") << false
                                << QStringList {QStringLiteral("File Close Error"), QStringLiteral("Unsaved Changes")};
    QTest::newRow("second save") << true << QStringList {QStringLiteral("File Close Error")};
}

// An upload saves the file twice, before and after its progress dialog shows. Either save can hit
// the size limit, and in both cases nothing may be sent.
void tst_QuiloSetupUpload::fileThatCannotBeWritten()
{
    QFETCH(bool, atSecondSave);
    QFETCH(QStringList, titles);

    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    QVERIFY(f.waitRows(1));
    QVERIFY(f.listPlayer(kitchen));
    QVERIFY(f.assign(door, kitchen));

    {
        LimitOnProgressShown onShow;
        // For the first row the limit is there before the click. For the second it stays null, and
        // onShow sets the limit once the first save has gone through.
        QScopedPointer<FileSizeLimit> now(atSecondSave ? nullptr : new FileSizeLimit(16));
        qApp->installEventFilter(&onShow);
        f.uploadButton->click();
        qApp->removeEventFilter(&onShow);
        // Still inside the block, so the limits hold until the boxes have come up. Both are lifted
        // at the closing brace, which the second upload below needs.
        QVERIFY(f.boxes->waitForBoxes(titles.size()));
    }
    QCOMPARE(f.boxes->titles(), titles);
    QCOMPARE(f.boxes->texts().first(), QStringLiteral("Cannot close the XML file after write!"));
    if (!atSecondSave)
        QCOMPARE(f.boxes->texts().last(), QStringLiteral("Please save configuration file before uploading."));
    // The write stopped at the limit and left a 16-byte stump on disk. The upload after this must
    // replace it, not add to it.
    QCOMPARE(f.tempFileBytes().size(), 16);
    QVERIFY(f.uploadButton->isEnabled());
    if (atSecondSave) {
        QCOMPARE(f.progress()->value(), 100);
        QCOMPARE(f.progress()->labelText(), QStringLiteral("Error: Cannot close the XML file after write!"));
        QCOMPARE(f.progressButtonText(), QStringLiteral("Ok"));
    }
    // A full poll goes by first, so that a POST sent by mistake would have reached the keypad's
    // log by now.
    QVERIFY(f.waitNextPoll(door));
    QCOMPARE(door->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 0);

    // With room again the same file is written whole and sent.
    f.boxes->clear();
    // The recorded boxes were cleared just before, so the final count of zero speaks for this
    // upload alone.
    f.uploadButton->click();
    QVERIFY(door->requestLog()->waitForRequest(QStringLiteral("/ci_conf"), 5000, QStringLiteral("POST")));
    QTRY_COMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
    QCOMPARE(door->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST")).body, f.tempFileBytes());
    QVERIFY(f.tempFileBytes().contains("PlayerName=\"Kitchen\""));
    QCOMPARE(f.boxes->count(), 0);
}

// The page must refuse to write through a link that already has its file's name. It reports this
// as an open error and sends nothing.
void tst_QuiloSetupUpload::plantedTemporaryFile()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    QVERIFY(f.waitRows(1));

    // Links under every name the page may pick in the next seconds.
    const QString target = QDir(f.dir()).filePath(QStringLiteral("victim"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = 0; s < 5; ++s) {
        const QDateTime t = now.addSecs(s);
        // The page names its file by the second: 3 February 2031, 14:05:09 gives
        // KD300-310203140509.xml. Five links cover now to four seconds later, so the click has to
        // come within that time.
        QVERIFY(QFile::link(target, QDir(f.dir()).filePath(QStringLiteral("KD300-") + t.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".xml"))));
    }
    f.uploadButton->click();
    QVERIFY(f.boxes->waitForBoxes(2));
    QCOMPARE(f.boxes->titles(), (QStringList {QStringLiteral("File Open Error"), QStringLiteral("Unsaved Changes")}));
    QCOMPARE(f.boxes->texts().first(), QStringLiteral("Cannot open the XML file to write to!"));
    // The links point to a file that does not exist. Had the page followed one, opening it for
    // writing would have created the target.
    QVERIFY(!QFile::exists(target));
    QVERIFY(f.uploadButton->isEnabled());
    QVERIFY(f.waitNextPoll(door));
    QCOMPARE(door->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 0);
}

void tst_QuiloSetupUpload::versionRetriedUntilAnswered()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    // The length is given because the data holds a zero byte, at which a plain string would end.
    // The label must show the text before that byte, with \xe9 read as Latin-1.
    door->setResponse(QStringLiteral("/GitVersion"), QByteArray("v2.3-\xe9\0junk", 10));
    door->failPath(QStringLiteral("/GitVersion"), 500, 2);
    QVERIFY(f.waitRows(1));

    QTRY_COMPARE_WITH_TIMEOUT(f.versionLabel(door)->text(), QString::fromLatin1("v2.3-\xe9"), 5000);
    const QList<LoggedRequest> asks = door->requestLog()->requests(QStringLiteral("/GitVersion"));
    // Two refusals and then the answer make three requests, and the asking stops there.
    QCOMPARE(asks.size(), 3);
    // Checks that retries are spaced out. Requests at 0, 1000 and 2010 ms leave gaps of 1000 and
    // 1010, which pass; an immediate retry would not.
    for (int i = 1; i < asks.size(); ++i)
        QVERIFY(asks.at(i).monotonicMs - asks.at(i - 1).monotonicMs >= 950);
    // The text comes from the keypad, so it must not be interpreted as markup.
    QCOMPARE(f.versionLabel(door)->textFormat(), Qt::PlainText);
}

void tst_QuiloSetupUpload::upgradeCheck_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("button");
    // The button's "upgrade" property, which goes with its caption: 0 with "Upgrade Now", 1 with
    // "Check for Upgrade". Only an available upgrade gives 0.
    QTest::addColumn<int>("mode");

    QTest::newRow("available") << QByteArray("<upgrade available=\"true\"/>") << 200
                               << QStringLiteral("Upgrade Available") << QStringLiteral("Upgrade Now") << 0;
    QTest::newRow("none") << QByteArray("<upgrade available=\"false\"/>") << 200
                          << QStringLiteral("No update available") << QStringLiteral("Check for Upgrade") << 1;
    QTest::newRow("in progress") << QByteArray("<upgrade inProgress=\"true\"/>") << 200
                                 << QStringLiteral("Upgrade in progress") << QStringLiteral("Check for Upgrade") << 1;
    // An unreadable body with status 200 and a plain 503 must end in the same message, so the page
    // has to check the content as well as the status.
    QTest::newRow("garbage") << QByteArray("<<<") << 200
                             << QStringLiteral("Could not check for upgrade, try again later")
                             << QStringLiteral("Check for Upgrade") << 1;
    QTest::newRow("refused") << QByteArray() << 503 << QStringLiteral("Could not check for upgrade, try again later")
                             << QStringLiteral("Check for Upgrade") << 1;
}

void tst_QuiloSetupUpload::upgradeCheck()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, button);
    QFETCH(int, mode);

    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    // The path includes the query, so this answer is given to the check only and not to the
    // request that starts an upgrade.
    door->setResponse(QStringLiteral("/upgrade?upgrade=check"), answer, status);
    QVERIFY(f.waitRows(1));
    auto *box = f.page->findChild<QMessageBox *>(QStringLiteral("upgradeMessageBox"));
    QVERIFY(box);

    f.upgradeButton(door)->click();
    QVERIFY(f.boxes->waitForBoxes(1));
    // The recorder holds the text the box had when it opened. The result then appears in the same
    // box, so it is read from the box itself below.
    QCOMPARE(f.boxes->texts(), QStringList {QStringLiteral("Checking for Upgrade...")});
    QTRY_COMPARE_WITH_TIMEOUT(box->text(), message, 5000);
    QCOMPARE(f.upgradeButton(door)->text(), button);
    QCOMPARE(f.upgradeButton(door)->property("upgrade").toInt(), mode);
    QVERIFY(f.upgradeButton(door)->isEnabled());
    // Upgrade requests go to port 81, unlike the assignments, whose URL has port 11000.
    QCOMPARE(door->requestLog()->last(QStringLiteral("/upgrade")).port, quint16(81));
}

// Follows one keypad through check, start, progress and new version, while a second one shows
// which controls are blocked for that row and which for the whole page.
void tst_QuiloSetupUpload::upgradeRunsToTheEnd()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    door->setUpgradeAvailable(true);
    door->setUpgradeStepIntervalMs(0);
    QVERIFY(f.waitRows(2));
    auto *box = f.page->findChild<QMessageBox *>(QStringLiteral("upgradeMessageBox"));

    f.upgradeButton(door)->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.upgradeButton(door)->text(), QStringLiteral("Upgrade Now"), 5000);
    QCOMPARE(box->text(), QStringLiteral("Upgrade Available"));

    // The same button as before, but it now starts the upgrade. The row must change within the
    // click, before the keypad has answered.
    f.upgradeButton(door)->click();
    QCOMPARE(f.versionLabel(door)->text(), QStringLiteral("Upgrading..."));
    QVERIFY(!f.upgradeButton(door)->isEnabled());
    // One upgrading keypad blocks the upload for all, since it goes to every keypad at once. The
    // hall's own upgrade button stays usable.
    QVERIFY(!f.uploadButton->isEnabled());
    QVERIFY(f.upgradeButton(hall)->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(f.versionLabel(door)->text(), QStringLiteral("Step 1 of 3 - 0%"), 5000);
    // The test sets the progress by hand, so each label stays long enough for the page's polling
    // to show it.
    door->setUpgradeProgress(2, 2, 45);
    QTRY_COMPARE_WITH_TIMEOUT(f.versionLabel(door)->text(), QStringLiteral("Step 2 of 3 - 45%"), 5000);
    QVERIFY(!f.uploadButton->isEnabled());

    door->finishUpgrade();
    QTRY_COMPARE_WITH_TIMEOUT(f.versionLabel(door)->text(), QStringLiteral("2.2.0"), 10000);
    QVERIFY(f.upgradeButton(door)->isEnabled());
    QCOMPARE(f.upgradeButton(door)->text(), QStringLiteral("Check for Upgrade"));
    QCOMPARE(f.upgradeButton(door)->property("upgrade").toInt(), 1);
    QVERIFY(f.uploadButton->isEnabled());
}

void tst_QuiloSetupUpload::refusedUpgradeStartRestoresRow()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    door->setUpgradeAvailable(true);
    // Only the start request fails. The check before it is answered normally, so the button can
    // get to "Upgrade Now".
    door->failPath(QStringLiteral("/upgrade?upgrade=this"), 503);
    QVERIFY(f.waitRows(1));
    // The version must be shown before the upgrade starts, because this is the text the row has to
    // return to after the refusal.
    QTRY_COMPARE_WITH_TIMEOUT(f.versionLabel(door)->text(), QStringLiteral("2.1.7"), 5000);

    f.upgradeButton(door)->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.upgradeButton(door)->text(), QStringLiteral("Upgrade Now"), 5000);
    QVERIFY(f.boxes->waitForBoxes(1));
    // Drops the box of the check, so that the next wait is met only by the box for the refusal.
    f.boxes->clear();

    f.upgradeButton(door)->click();
    QCOMPARE(f.versionLabel(door)->text(), QStringLiteral("Upgrading..."));
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->texts(), QStringList {QStringLiteral("Could not check for upgrade, try again later")});
    // The row goes back to the old version, and the button to mode 1, so the next click checks
    // again and does not repeat the start.
    QCOMPARE(f.versionLabel(door)->text(), QStringLiteral("2.1.7"));
    QVERIFY(f.upgradeButton(door)->isEnabled());
    QCOMPARE(f.upgradeButton(door)->text(), QStringLiteral("Check for Upgrade"));
    QCOMPARE(f.upgradeButton(door)->property("upgrade").toInt(), 1);
    QVERIFY(f.uploadButton->isEnabled());
}

// The keypad may answer the start with both flags set. The device then reports the upgrade as
// available, and the row must not take that as a reason to leave its upgrading state.
void tst_QuiloSetupUpload::startAnsweredAvailableAndInProgressKeepsUpgrading()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    door->setUpgradeAvailable(true);
    door->setResponse(QStringLiteral("/upgrade?upgrade=this"), "<upgrade available=\"true\" inProgress=\"true\"/>");
    QVERIFY(f.waitRows(1));
    auto *keypad = qobject_cast<KeypadDevice *>(f.browser->getDeviceFromMac(door->deviceKey()));
    QVERIFY(keypad);

    f.upgradeButton(door)->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.upgradeButton(door)->text(), QStringLiteral("Upgrade Now"), 5000);
    // Created after the check has been answered, so the first signal it records is the answer to
    // the start.
    QSignalSpy answers(keypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged);
    f.upgradeButton(door)->click();
    QVERIFY(answers.wait(5000));
    QCOMPARE(answers.first().first().value<AbstractQuiloDevice::UpgradeStatus>(),
             AbstractQuiloDevice::UpgradeAvailable);
    QCOMPARE(f.versionLabel(door)->text(), QStringLiteral("Upgrading..."));
    QVERIFY(!f.upgradeButton(door)->isEnabled());
    QVERIFY(!f.uploadButton->isEnabled());
}

// Three kinds of assignment go into one upload: a player that is present, one that has gone
// offline and one that was never found. None may be lost, and each has its own rule for the name
// written.
void tst_QuiloSetupUpload::uploadKeepsOfflineAndWaitingAssignments()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den"));
    QVERIFY(door && kitchen && den);
    // Stored on the keypad: the kitchen, and an attic player not found yet.
    const QString atticKey = QStringLiteral("00_5e_01_00_00_63:11000");
    // The stored name differs on purpose from the player's own, "Kitchen", so the result shows
    // which of the two was written. Not const, because the expected name is changed further down.
    KD300Element kitchenStored {QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Stored Kitchen"),
                                kitchen->deviceKey(), QStringLiteral("No")};
    const KD300Element attic {QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Stored Attic"), atticKey,
                              QStringLiteral("No")};
    // Set before the rows are awaited, so that the page finds these assignments when it reads the
    // keypad.
    door->setCiConf(QStringLiteral("kd300"), utils_writeKD300Document({kitchenStored, attic}));
    QVERIFY(f.waitRows(1));
    MUSCDevice *kitchenDevice = f.listPlayer(kitchen);
    MUSCDevice *denDevice = f.listPlayer(den);
    QVERIFY(kitchenDevice && denDevice);
    QTRY_COMPARE_WITH_TIMEOUT(f.assignedNames(door), (QStringList {QStringLiteral("Stored Kitchen"), QStringLiteral("Stored Attic")}),
                              5000);
    QVERIFY(f.assign(door, den));

    // The den reboots: the registry relays it as gone; its line stays, greyed.
    den->setAnswersQueries(false);
    emit f.manager->removeKVRDeviceSignal(denDevice);
    QVERIFY(!f.browser->getDeviceFromMac(den->deviceKey()));
    QCOMPARE(f.assignedNames(door),
             (QStringList {QStringLiteral("Stored Kitchen"), QStringLiteral("Stored Attic"), QStringLiteral("Den")}));
    QCOMPARE(f.greyedNames(door), (QStringList {QStringLiteral("Stored Attic"), QStringLiteral("Den")}));

    f.uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
    // The resolved player as always (its own name), the offline one with the
    // name its line shows, the waiting one as it was stored.
    kitchenStored.PlayerName = kitchenDevice->getName();
    const KD300Element denLine {QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Den"), den->deviceKey(),
                                QStringLiteral("No")};
    // The whole document is compared, so the order counts too: stored lines first, as they were
    // stored, then the one added on the page.
    QCOMPARE(door->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST")).body,
             utils_writeKD300Document({kitchenStored, attic, denLine}));
}

void tst_QuiloSetupUpload::storedAssignmentOfAbsentPlayer_data()
{
    QTest::addColumn<bool>("found");
    QTest::newRow("never found") << false;
    QTest::newRow("found, never ready") << true;
}

// After a restart a keypad's stored line names a player that is not listed:
// every upload keeps it, its row shows it greyed, and only Remove drops it.
void tst_QuiloSetupUpload::storedAssignmentOfAbsentPlayer()
{
    QFETCH(bool, found);
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    QVERIFY(door);
    // The key is worked out in advance, as the player does not exist yet and in one row never
    // will. It must match the browser's form, underscores for colons and the port at the end, or
    // the player added later would not belong to this line.
    const QString loungeKey = SimulatedDevice::defaultMac(QuiloPageFixture::host(6), SimulatedDevice::Player)
                                      .replace(QLatin1Char(':'), QLatin1Char('_'))
            + QStringLiteral(":11000");
    const KD300Element lounge {QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Stored Lounge"),
                               loungeKey, QStringLiteral("Yes")};
    door->setCiConf(QStringLiteral("kd300"), utils_writeKD300Document({lounge}));
    QVERIFY(f.waitRows(1));
    QVERIFY(door->requestLog()->waitForRequest(QStringLiteral("/ci_conf")));
    // Gives the page time to take in the stored line, so that in the second row the player really
    // turns up after it.
    QVERIFY(f.waitNextPoll(door));
    SimulatedPlayer *loungePlayer = nullptr;
    if (found) {
        // Found after the keypad answered, and never ready: no first sync status.
        loungePlayer = f.addPlayer(6, QStringLiteral("Lounge"));
        QVERIFY(loungePlayer);
        // The browser gets to know the player, but without an answer here it never becomes ready
        // and so is not listed.
        loungePlayer->holdPath(QStringLiteral("/SyncStatus"));
        QTRY_VERIFY_WITH_TIMEOUT(f.browser->getDeviceFromMac(loungeKey), 10000);
        QVERIFY(loungePlayer->waitForHeld(QStringLiteral("/SyncStatus")));
    }

    f.uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Successfully Uploaded"));
    QCOMPARE(door->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST")).body,
             utils_writeKD300Document({lounge}));
    QCOMPARE(f.assignedNames(door), QStringList {QStringLiteral("Stored Lounge")});
    QCOMPARE(f.greyedNames(door), QStringList {QStringLiteral("Stored Lounge")});
    // The stored "Yes" shows up as the ticked lock box and goes back unchanged in the upload.
    QVERIFY(f.lockBox(door)->isChecked());

    f.lines(door).first()->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
    QVERIFY(f.lines(door).isEmpty());
    f.uploadButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    // An empty list is still sent. Skipping the keypad would leave the removed line stored on it.
    QCOMPARE(door->requestLog()->last(QStringLiteral("/ci_conf"), QStringLiteral("POST")).body,
             utils_writeKD300Document({}));
    if (found) {
        // Ready at last, it is listed; the removed line does not come back.
        loungePlayer->clearRules();
        loungePlayer->releaseHeld();
        auto *device = qobject_cast<MUSCDevice *>(f.browser->getDeviceFromMac(loungeKey));
        QVERIFY(device);
        QTRY_VERIFY_WITH_TIMEOUT(device->my_bReadyReported, 10000);
        f.waitListed(device);
        QVERIFY(f.lines(door).isEmpty());
    }
}

// A keypad that takes the request but stays silent must not keep the upload open for ever. Its
// timeout becomes the result, even though the other keypad has answered.
void tst_QuiloSetupUpload::keypadThatNeverAnswersEndsTheUpload()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    QVERIFY(door && hall);
    hall->holdPath(QStringLiteral("/ci_conf"), QStringLiteral("POST"));
    QVERIFY(f.waitRows(2));
    auto *countdown = f.page->findChild<UploadCountdown *>(QStringLiteral("uploadCountdown"));
    QVERIFY(countdown);
    // Checks the normal limit of 30 seconds before it is cut to 300 ms, which lets the upload time
    // out well within the 5 seconds waited below.
    QCOMPARE(countdown->requestTimeout(), 30000);
    countdown->setRequestTimeout(300);

    f.uploadButton->click();
    QVERIFY(hall->waitForHeld(QStringLiteral("/ci_conf")));
    QTRY_COMPARE_WITH_TIMEOUT(f.progressButtonText(), QStringLiteral("Ok"), 5000);
    QCOMPARE(f.progress()->value(), 100);
    QCOMPARE(f.progress()->labelText(), QStringLiteral("Error: no answer in time"));
    QVERIFY(f.uploadButton->isEnabled());
    QCOMPARE(door->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("POST")), 1);
}

// The test class is declared in a .cpp file with Q_OBJECT, so the generated .moc has to be
// included here, after the class.
QTEST_MAIN(tst_QuiloSetupUpload)
#include "tst_quilosetup_upload.moc"

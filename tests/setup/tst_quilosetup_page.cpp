// The Quilo page against simulated keypads and players: rows, renaming, the
// chooser, the assignments file it writes and the read-back of each keypad's
// stored document.

#include "tst_quilosetup_fixture.h"
#include "setup/KD300Element.h"
#include "TestData.h"
#include "MessageCapture.h"
#include "Screenshot.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// Works the page's widgets as a user would while simulated keypads and players answer on loopback,
// then checks both what the table shows and what the devices were asked. Each test builds its own
// QuiloPageFixture, adds devices and lists players with listPlayer before assigning them through
// the chooser and the Add button. A keypad's row must exist before its cells are used, hence the
// waitRows calls. Where nothing more may happen, tests wait for the keypad's next poll.
// storedDocument supplies the body a keypad returns, and RequestOrder records requests on the
// sending side.
QByteArray storedDocument(const QList<QStringList> &rows)
{
    QByteArray doc = "<?xml version=\"1.0\"?>\n<KD300Devices>\n";
    // A row holds five strings in this order: keypad name, keypad key, lock, player name, player
    // key. They go in unescaped, so a value with an ampersand, a quote or an angle bracket would
    // break the document.
    for (const QStringList &r : rows)
        doc += "<KD300 KD300Name=\"" + r.at(0).toUtf8() + "\" KD300ID=\"" + r.at(1).toUtf8() + "\" KeyLock=\""
                + r.at(2).toUtf8() + "\" PlayerName=\"" + r.at(3).toUtf8() + "\" PlayerID=\"" + r.at(4).toUtf8()
                + "\"/>\n";
    return doc + "</KD300Devices>\n";
}

// The requests of every device object in the order the program makes them
// (the order they reach a simulated device depends on its connections). A
// reply is a child of its device's network manager from its first moment;
// its URL is read once it is fully built.
class RequestOrder : public QObject
{
public:
    // A filter on the application object sees the events of all objects in its thread, so network
    // managers created later are covered without registering them.
    RequestOrder() { qApp->installEventFilter(this); }
    ~RequestOrder() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the parent is cast here. The child may still be inside its base constructor, where
        // a cast to QNetworkReply would fail.
        if (event->type() == QEvent::ChildAdded && qobject_cast<QNetworkAccessManager *>(watched)) {
            // Guarded pointers, because the reply or its device may be destroyed before the queued
            // call runs. They then read as null and the request is not recorded.
            QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
            QPointer<QObject> device = watched->parent();
            // Queued calls to one receiver run in the order they were posted, so the delay does
            // not disturb the recorded order.
            QMetaObject::invokeMethod(
                    this, [this, child, device]() {
                        // Sorts out what does not belong: children of a manager that are not
                        // replies, and managers whose parent is not a Quilo device.
                        auto *reply = qobject_cast<QNetworkReply *>(child.data());
                        auto *quilo = qobject_cast<AbstractQuiloDevice *>(device.data());
                        if (reply && quilo)
                            requests[quilo->uniqueKeyMAC()].append(reply->url().path()
                                                                   + (reply->url().hasQuery() ? QLatin1Char('?') + reply->url().query() : QString()));
                    },
                    Qt::QueuedConnection);
        }
        // The event goes on to its receiver; returning true would swallow it.
        return false;
    }

    // Device key to requests in the order made, each as path plus query, such as
    // "/ci_conf?type=kd300".
    QMap<QString, QStringList> requests;
};

} // namespace

class tst_QuiloSetupPage : public QObject
{
    Q_OBJECT

private slots:
    void rowsForKeypadsOnly();
    void rename_data();
    void rename();
    void renameThereAndBack();
    void chooser();
    void chooserKeepsItsEntry();
    void arrivalsInOneBatch();
    void slaveLosesEntryAndRows();
    void zoneMasterGroupNameEverywhere();
    void assignAndRemove();
    void documentOfTwoRows();
    void unwritableCharacterIsLeftOut();
    void emptyDocumentAndFileName();
    void readBack();
    void badReadBack_data();
    void badReadBack();
    void pictureOfThePage();
};

void tst_QuiloSetupPage::rowsForKeypadsOnly()
{
    // Built before the fixture, so that the very first request of a device is recorded.
    RequestOrder order;
    QuiloPageFixture f;
    // Markup in a device name has to show up in the cell as typed, not as bold text.
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("<b>Front</b> Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    QVERIFY(door && hall && kitchen);

    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(kitchen));
    // Further announces of the same keypads add nothing. A player announced
    // behind them is filed only after them.
    f.farm->announceAll();
    SimulatedPlayer *late = f.addPlayer(6, QStringLiteral("Late"));
    QVERIFY(late);
    f.farm->announce(late);
    // Once the late player is known to the browser, the repeated announces ahead of it have been
    // dealt with, so the row count below is final and not merely early.
    QTRY_VERIFY(f.browser->getDeviceFromMac(late->deviceKey()));
    QCOMPARE(f.table->rowCount(), 2);
    QCOMPARE(f.table->columnCount(), 4);
    QCOMPARE(f.table->horizontalHeaderItem(1)->text(), QStringLiteral("Quilo Player"));
    QCOMPARE(f.table->item(f.rowOf(door), 0)->text(), QStringLiteral("<b>Front</b> Door"));
    QCOMPARE(f.table->item(f.rowOf(hall), 0)->text(), QStringLiteral("Hall"));
    QCOMPARE(f.upgradeButton(door)->text(), QStringLiteral("Check for Upgrade"));
    QVERIFY(!f.lockBox(door)->isChecked());

    // What a new keypad sets off, in this order.
    for (SimulatedKeypad *keypad : {door, hall}) {
        // The document request is made last of the four, so its arrival means the whole opening
        // sequence was recorded. The mid(0, 4) below cuts off the polls that follow.
        QVERIFY(keypad->requestLog()->waitForRequest(QStringLiteral("/ci_conf")));
        QCOMPARE(order.requests.value(keypad->deviceKey()).mid(0, 4),
                 (QStringList {QStringLiteral("/GitVersion"), QStringLiteral("/SyncStatus"), QStringLiteral("/keypad"),
                               QStringLiteral("/ci_conf?type=kd300")}));
        // A keypad's stored document is read once, even though the keypad was announced again.
        QCOMPARE(keypad->requestLog()->count(QStringLiteral("/ci_conf"), QStringLiteral("GET")), 1);
    }
    // Players hold no assignments document and must not be asked for one.
    QCOMPARE(kitchen->requestLog()->count(QStringLiteral("/ci_conf")), 0);

    // Escape leaves the page where it is.
    QTest::keyClick(f.page, Qt::Key_Escape);
    QVERIFY(f.page->isVisible());
}

void tst_QuiloSetupPage::rename_data()
{
    // "entered" is typed into the cell, "sent" is the decoded value the keypad must receive and
    // the cell must end up showing, and "onTheWire" is the raw end of the request target.
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QByteArray>("onTheWire");

    // A bare plus is commonly decoded as a blank and a bare ampersand would end the value, so both
    // must travel percent-encoded.
    QTest::newRow("plus, ampersand, blank") << QStringLiteral("Bed+Bath & Co") << QStringLiteral("Bed+Bath & Co")
                                            << QByteArray("nodename=Bed%2BBath%20%26%20Co");
    // An unencoded hash would start the URL's fragment, and the rest of the name would never be
    // sent.
    QTest::newRow("hash, equals, percent") << QStringLiteral("A#1=50%") << QStringLiteral("A#1=50%")
                                           << QByteArray("nodename=A%231%3D50%25");
    QTest::newRow("non-ascii") << QString::fromUtf8("K\xc3\xbc"
                                                    "che")
                               << QString::fromUtf8("K\xc3\xbc"
                                                    "che")
                               << QByteArray("nodename=K%C3%BCche");
    // 40 characters go in and 32 come out, both in the request and in the cell.
    QTest::newRow("cut to 32") << QString(40, QLatin1Char('x')) << QString(32, QLatin1Char('x'))
                               << QByteArray("nodename=") + QByteArray(32, 'x');
}

void tst_QuiloSetupPage::rename()
{
    QFETCH(QString, entered);
    QFETCH(QString, sent);
    QFETCH(QByteArray, onTheWire);

    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    QVERIFY(f.waitRows(1));

    QTableWidgetItem *item = f.table->item(f.rowOf(door), 0);
    // Setting the item's text emits the table's change signal just as a finished edit does, so
    // this stands in for typing.
    item->setText(entered);
    QVERIFY(door->requestLog()->waitForRequest(QStringLiteral("/nodename")));
    // For the 40-character name the cell itself changes again when it is cut to 32. Waiting one
    // poll gives a second, unwanted request time to arrive before the requests are counted.
    QVERIFY(f.waitNextPoll(door));
    const QList<LoggedRequest> renames = door->requestLog()->requests(QStringLiteral("/nodename"));
    QCOMPARE(renames.size(), 1);
    QCOMPARE(renames.first().queryValue(QStringLiteral("nodename")), sent);
    // The decoded value alone would not show how the name was encoded, so the raw target is
    // checked as well.
    QVERIFY2(renames.first().target.endsWith(onTheWire), renames.first().target.constData());
    QCOMPARE(item->text(), sent);
}

void tst_QuiloSetupPage::renameThereAndBack()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    QVERIFY(f.waitRows(1));
    QTableWidgetItem *item = f.table->item(f.rowOf(door), 0);

    item->setText(QStringLiteral("Den"));
    QVERIFY(door->requestLog()->waitForCount(QStringLiteral("/nodename"), 1));
    // Going back to the name the keypad was first listed with is a real rename. Comparing with
    // that first name instead of the latest one would swallow it.
    item->setText(QStringLiteral("Front Door"));
    QVERIFY(door->requestLog()->waitForCount(QStringLiteral("/nodename"), 2));

    // Emptied or blanked: nothing goes out and the cell shows the name again.
    item->setText(QString());
    // Checked without waiting: the old name must be back by the time setText returns.
    QCOMPARE(item->text(), QStringLiteral("Front Door"));
    item->setText(QStringLiteral("   "));
    QCOMPARE(item->text(), QStringLiteral("Front Door"));
    // A real rename after the two refused ones: had either gone out, the list of sent names below
    // would hold more than these three.
    item->setText(QStringLiteral("Hall"));
    QVERIFY(door->requestLog()->waitForCount(QStringLiteral("/nodename"), 3));

    QStringList sent;
    for (const LoggedRequest &request : door->requestLog()->requests(QStringLiteral("/nodename")))
        sent.append(request.queryValue(QStringLiteral("nodename")));
    QCOMPARE(sent, (QStringList {QStringLiteral("Den"), QStringLiteral("Front Door"), QStringLiteral("Hall")}));
}

void tst_QuiloSetupPage::chooser()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedPlayer *patio = f.addPlayer(5, QStringLiteral("Patio"));
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den"));
    SimulatedPlayer *locked = f.addPlayer(7, QStringLiteral("Attic"));
    QVERIFY(door && patio && den && locked);
    // This player is never passed to listPlayer; it has to reach the chooser through the manager's
    // authentication signal, which the fixture also connects to playerAddedSlot.
    locked->requireAuthentication();
    // chooser() uses the cell widget of the keypad's row without a null check, so the row has to
    // be there first.
    QVERIFY(f.waitRows(1));
    QVERIFY(f.listPlayer(patio) && f.listPlayer(den));

    // The players and the one needing authentication (listed by the
    // registry on its own), sorted.
    QTRY_COMPARE_WITH_TIMEOUT(f.chooserNames(door),
                              (QStringList {QStringLiteral("Attic"), QStringLiteral("Den"), QStringLiteral("Patio")}),
                              15000);

    // A player listed again keeps its single entry.
    auto *denDevice = qobject_cast<MUSCDevice *>(f.browser->getDeviceFromMac(den->deviceKey()));
    QVERIFY(denDevice);
    f.page->playerAddedSlot(denDevice);
    QCOMPARE(f.chooserNames(door).count(QStringLiteral("Den")), 1);
}

void tst_QuiloSetupPage::chooserKeepsItsEntry()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedPlayer *patio = f.addPlayer(5, QStringLiteral("Patio"));
    QVERIFY(door && patio);
    QVERIFY(f.waitRows(1));
    QVERIFY(f.listPlayer(patio));
    QComboBox *combo = f.chooser(door);
    // Nobody chose Patio: the first entry to arrive becomes the current one by itself.
    QCOMPARE(combo->currentText(), QStringLiteral("Patio"));
    // The spy starts after that first selection, so only changes caused by later arrivals are
    // counted. The overload is named because Qt 5 has this signal with an int and with a string.
    QSignalSpy changes(combo, QOverload<int>::of(&QComboBox::currentIndexChanged));

    // Players sorting after and before the chosen one: the list stays sorted
    // and the choice stays on its player without a change signal.
    SimulatedPlayer *zoo = f.addPlayer(6, QStringLiteral("Zoo"));
    SimulatedPlayer *den = f.addPlayer(7, QStringLiteral("Den"));
    SimulatedPlayer *attic = f.addPlayer(8, QStringLiteral("Attic"));
    QVERIFY(zoo && den && attic);
    QVERIFY(f.listPlayer(zoo) && f.listPlayer(den) && f.listPlayer(attic));
    QTRY_COMPARE_WITH_TIMEOUT(f.chooserNames(door),
                              (QStringList {QStringLiteral("Attic"), QStringLiteral("Den"), QStringLiteral("Patio"),
                                            QStringLiteral("Zoo")}),
                              15000);
    QCOMPARE(combo->currentText(), QStringLiteral("Patio"));
    // Patio has moved from index 0 to index 2, behind Attic and Den, yet listeners must hear
    // nothing, because the chosen player is the same.
    QCOMPARE(changes.count(), 0);
}

void tst_QuiloSetupPage::arrivalsInOneBatch()
{
    QuiloPageFixture f;
    // The players reach the page only as this test hands them over.
    QObject::disconnect(f.manager, &PlayerManager::PlayerManagerAddedKVRDevice, f.page,
                        &QuiloSetupWidget::playerAddedSlot);
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *early = f.addPlayer(4, QStringLiteral("Kitchen"));
    QVERIFY(door && hall && early);
    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(early));

    const QStringList names {QStringLiteral("Zoo"), QStringLiteral("Attic"), QStringLiteral("Patio"),
                             QStringLiteral("Den"), QStringLiteral("Bath"), QStringLiteral("Lounge")};
    QList<SimulatedPlayer *> players;
    for (int i = 0; i < names.size(); ++i) {
        players.append(f.addPlayer(10 + i, names.at(i)));
        QVERIFY(players.last());
    }
    QList<MUSCDevice *> devices;
    for (SimulatedPlayer *player : qAsConst(players)) {
        QTRY_VERIFY(f.browser->getDeviceFromMac(player->deviceKey()));
        devices.append(qobject_cast<MUSCDevice *>(f.browser->getDeviceFromMac(player->deviceKey())));
        QVERIFY(devices.last());
    }
    // The names come from each player's first SyncStatus answer.
    for (int i = 0; i < devices.size(); ++i)
        QTRY_COMPARE(devices.at(i)->getName(), names.at(i));
    // One event loop pass lets updates still queued from the names run before the spies below
    // start counting.
    QTest::qWait(0);

    QAbstractItemModel *model = f.chooser(door)->model();
    // All rows share one model, so a single insertion and a single sort serve every chooser, and
    // spying on one model is enough.
    QCOMPARE(f.chooser(hall)->model(), model);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy sorted(model, &QAbstractItemModel::layoutChanged);
    // Patio, the player to be removed. The guarded pointer shows later that its object was really
    // destroyed.
    QPointer<MUSCDevice> gone = devices.at(2);

    // A burst in one pass: one listed twice, one gone before the page lists it.
    for (MUSCDevice *device : qAsConst(devices))
        f.page->playerAddedSlot(device);
    f.page->playerAddedSlot(devices.at(0));
    f.manager->removePlayerSlot(gone);
    // playerAddedSlot only notes an arrival; the listing waits for the next event loop pass, and
    // none has run since the first call of the burst.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(f.chooserNames(door), QStringList {QStringLiteral("Kitchen")});

    const QStringList expected {QStringLiteral("Attic"), QStringLiteral("Bath"), QStringLiteral("Den"),
                                QStringLiteral("Kitchen"), QStringLiteral("Lounge"), QStringLiteral("Zoo")};
    QTRY_COMPARE(f.chooserNames(door), expected);
    QCOMPARE(f.chooserNames(hall), expected);
    QCOMPARE(inserted.count(), 1);
    // rowsInserted carries the parent, the first row and the last row. Six players minus the
    // removed Patio are 5, and the repeated Zoo adds none; rows 1 to 5, for instance, give 5 - 1 +
    // 1 = 5.
    QCOMPARE(inserted.first().at(2).toInt() - inserted.first().at(1).toInt() + 1, 5);
    // One sort for the whole batch, not one per player.
    QCOMPARE(sorted.count(), 1);
    // The object is deleted some time after its removal, so this has to wait.
    QTRY_VERIFY(!gone);
    // Looks once more a poll later, to catch a late listing of the destroyed player or a second
    // Zoo.
    QVERIFY(f.waitNextPoll(door));
    QCOMPARE(f.chooserNames(door), expected);
    QCOMPARE(f.chooserKeys(f.chooser(door)).count(players.at(0)->deviceKey()), 1);
    QVERIFY(!f.chooserKeys(f.chooser(door)).contains(players.at(2)->deviceKey()));
}

void tst_QuiloSetupPage::slaveLosesEntryAndRows()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *master = f.addPlayer(8, QStringLiteral("Lounge"));
    SimulatedPlayer *left = f.addPlayer(9, QStringLiteral("Lounge Left"));
    QVERIFY(door && hall && master && left);
    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(master) && f.listPlayer(left));
    QVERIFY(f.assign(door, left));
    QVERIFY(f.assign(hall, left));
    // The hall controls both players, so taking away the slave must leave the master's line in
    // place.
    QVERIFY(f.assign(hall, master));

    // Grouped under the lounge: the slave is no longer a choice nor assigned.
    master->setGroup(QStringLiteral("Lounge"), QString(), {left->address().toString()});
    // The slave names its master's address and has no slaves; the master's own call has an empty
    // master address and lists the slave.
    left->setGroup(QStringLiteral("Lounge"), master->address().toString(), {});
    // Nobody tells the page of the grouping; it has to come through the devices' own answers,
    // hence the long timeout.
    QTRY_COMPARE_WITH_TIMEOUT(f.chooserNames(door), QStringList {QStringLiteral("Lounge")}, 10000);
    QTRY_VERIFY(f.lines(door).isEmpty());
    QCOMPARE(f.assignedKeys(hall), QStringList {master->deviceKey()});
}

void tst_QuiloSetupPage::zoneMasterGroupNameEverywhere()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den"));
    QVERIFY(door && hall && kitchen && den);
    QVERIFY(f.waitRows(2));
    MUSCDevice *device = f.listPlayer(kitchen);
    QVERIFY(device && f.listPlayer(den));
    QVERIFY(f.assign(door, kitchen));
    QVERIFY(f.assign(hall, kitchen));
    QVERIFY(f.assign(hall, den));

    // The kitchen becomes the master of a zone that carries a group name.
    kitchen->setZone(true, false, QStringLiteral("Kitchen Zone"));
    // Three names are now in play: the player's own, the zone's and the group's. The group name
    // must win everywhere.
    kitchen->setGroup(QStringLiteral("Upstairs"), QString(), {});
    // The device object has to learn the new name first; only then can the page be expected to
    // follow.
    QTRY_COMPARE_WITH_TIMEOUT(device->getName(), QStringLiteral("Upstairs"), 5000);
    QTRY_COMPARE(f.chooserNames(door), (QStringList {QStringLiteral("Den"), QStringLiteral("Upstairs")}));
    // A line added by hand follows its player's name, unlike a line read back from a keypad, which
    // keeps the stored name.
    QCOMPARE(f.assignedNames(door), QStringList {QStringLiteral("Upstairs")});
    QCOMPARE(f.assignedNames(hall), (QStringList {QStringLiteral("Upstairs"), QStringLiteral("Den")}));
}

void tst_QuiloSetupPage::assignAndRemove()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    QVERIFY(f.waitRows(2));

    // Nothing to choose yet: Add does nothing.
    f.addButton(door)->click();
    QVERIFY(f.lines(door).isEmpty());
    // An empty chooser is not treated as an error, so no box appears either.
    QCOMPARE(f.boxes->count(), 0);

    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("<i>Kitchen</i>"));
    QVERIFY(f.listPlayer(kitchen));
    QVERIFY(f.assign(door, kitchen));
    QVERIFY(f.assign(hall, kitchen));
    QCOMPARE(f.assignedNames(door), QStringList {QStringLiteral("<i>Kitchen</i>")});
    // text() returns the same string whatever the format, so the format is checked too: QLabel's
    // default would detect the tags and show italics.
    QCOMPARE(f.lines(door).first()->findChild<QLabel *>(QStringLiteral("playerName"))->textFormat(), Qt::PlainText);

    // Twice on one row: refused with a box.
    QVERIFY(f.assign(door, kitchen));
    QVERIFY(f.boxes->waitForBoxes(1));
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Add Error")});
    QCOMPARE(f.boxes->texts(), QStringList {QStringLiteral("Quilo player already being controlled by KD300!")});
    QCOMPARE(f.lines(door).size(), 1);

    f.lines(door).first()->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
    QVERIFY(f.lines(door).isEmpty());
    // Removal concerns one row only; the same player stays assigned to the other keypad.
    QCOMPARE(f.assignedKeys(hall), QStringList {kitchen->deviceKey()});
}

void tst_QuiloSetupPage::documentOfTwoRows()
{
    QuiloPageFixture f;
    // Same keys and names as the document in the test data.
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    // This keypad gets no player and so must leave no element in the file.
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den & \"Bar\""));
    QVERIFY(door && hall && kitchen && den);
    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(kitchen) && f.listPlayer(den));

    QVERIFY(f.assign(door, kitchen));
    QVERIFY(f.assign(door, den));
    // Ticked once for the keypad, the lock has to appear as "Yes" in both of its elements.
    f.lockBox(door)->setChecked(true);
    QVERIFY(f.invoke("saveSlot"));
    QCOMPARE(f.tempFileBytes(), testData(QStringLiteral("two-assignments.xml")));
}

void tst_QuiloSetupPage::unwritableCharacterIsLeftOut()
{
    MessageCapture log(MessageCapture::Echo::On);
    QuiloPageFixture f;
    // The literal is split because the D of "Door" is a hex digit and would otherwise become part
    // of the \x01 escape.
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front\x01"
                                                          "Door"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    QVERIFY(door && kitchen);
    QVERIFY(f.waitRows(1));
    QVERIFY(f.listPlayer(kitchen));
    QVERIFY(f.assign(door, kitchen));

    QVERIFY(f.invoke("saveSlot"));
    // Left out before the writer sees it, so the document stays whole.
    QVERIFY(!log.hasLineStartingWith(QStringLiteral("0error writing the kd300 document: ")));
    // The character is dropped with nothing put in its place, so the two words close up.
    QVERIFY(f.tempFileBytes().contains("KD300Name=\"FrontDoor\""));
    QString sReadError;
    QCOMPARE(utils_parseKD300Document(f.tempFileBytes(), &sReadError).size(), 1);
    QCOMPARE(f.boxes->count(), 0);
}

void tst_QuiloSetupPage::emptyDocumentAndFileName()
{
    QuiloPageFixture f;
    // With no keypad and no assignment at all, saving still writes a file, holding just the empty
    // root.
    QVERIFY(f.invoke("saveSlot"));
    const QStringList files = f.tempFiles();
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^KD300-\\d{12}\\.xml$")).match(files.first()).hasMatch(),
             qPrintable(files.first()));
    QCOMPARE(f.tempFileBytes(),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KD300Devices/>\n"));

    // A second save a second later still writes the file the page made.
    const QString sStamp = files.first().mid(6, 12);
    // The stamp in the file name counts whole seconds. Once the clock shows another one, a save
    // that made up a new name would leave a second file, which the comparison below would reveal.
    QVERIFY(QTest::qWaitFor(
            [&] { return QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) != sStamp; }, 3000));
    QVERIFY(f.invoke("saveSlot"));
    QCOMPARE(f.tempFiles(), files);
    QCOMPARE(f.boxes->count(), 0);
}

void tst_QuiloSetupPage::readBack()
{
    MessageCapture log(MessageCapture::Echo::On);
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    QVERIFY(door && hall && kitchen);
    // Both keypads hold the same document, as an upload leaves them. The
    // hall's player is found only later; the door's entry is about the hall.
    const QByteArray stored = storedDocument(
            {{QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Yes"), QStringLiteral("Stored Kitchen"),
              kitchen->deviceKey()},
             {QStringLiteral("Hall"), hall->deviceKey(), QStringLiteral("No"), QStringLiteral("Stored Den"),
              SimulatedDevice::defaultMac(QuiloPageFixture::host(6), SimulatedDevice::Player).replace(QLatin1Char(':'), QLatin1Char('_'))
                      + QStringLiteral(":11000")},
             {QStringLiteral("Front Door"), door->deviceKey(), QStringLiteral("Yes"), QStringLiteral("Ghost"),
              QStringLiteral("00_5e_01_00_00_63:11000")}});
    // Stored before the event loop runs again, because the page asks a new keypad for its document
    // only once.
    door->setCiConf(QStringLiteral("kd300"), stored);
    hall->setCiConf(QStringLiteral("kd300"), stored);

    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(kitchen));
    // The stored name is shown, not the player's own; the lock comes back
    // too. A player not listed is shown all the same, greyed.
    const QStringList doorNames {QStringLiteral("Stored Kitchen"), QStringLiteral("Ghost")};
    QTRY_COMPARE_WITH_TIMEOUT(f.assignedNames(door), doorNames, 5000);
    // Only the displayed name is the stored one; the line still carries the real player's key.
    QCOMPARE(f.assignedKeys(door).first(), kitchen->deviceKey());
    QCOMPARE(f.greyedNames(door), QStringList {QStringLiteral("Ghost")});
    QVERIFY(f.lockBox(door)->isChecked());
    QCOMPARE(f.greyedNames(hall), QStringList {QStringLiteral("Stored Den")});

    // Once its player is listed the line is a normal one, still under the
    // stored name; when the player goes it is greyed again.
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den"));
    QVERIFY(den);
    MUSCDevice *denDevice = f.listPlayer(den);
    QVERIFY(denDevice);
    // The page goes from the unlisted to the listed state by itself once the player is there; the
    // test does not touch the row.
    QTRY_VERIFY_WITH_TIMEOUT(f.greyedNames(hall).isEmpty(), 5000);
    QCOMPARE(f.assignedNames(hall), QStringList {QStringLiteral("Stored Den")});
    QVERIFY(!f.lockBox(hall)->isChecked());
    // Emitted by hand, the signal takes the fixture's connections to the browser and the page. The
    // line must be greyed by the time the emit returns, so the next check does not wait.
    emit f.manager->removeKVRDeviceSignal(denDevice);
    QCOMPARE(f.greyedNames(hall), QStringList {QStringLiteral("Stored Den")});
    // Two keypads returned the same pairs: each is on its row once, and
    // each keypad's document is told in the log whole.
    QCOMPARE(f.assignedNames(door), doorNames);
    // The pair stands once in the document, and two keypads returned that document, which makes 2
    // lines in the log.
    QCOMPARE(log.count(QStringLiteral("found KD300 ") + door->deviceKey() + QLatin1Char(' ') + kitchen->deviceKey()), 2);
    // Three elements from each of two keypads make 6, including the one whose player is not known.
    QCOMPARE(log.countStartingWith(QStringLiteral("found KD300 ")), 6);

    // Removed, it stays removed at the next re-application.
    f.lines(door).first()->findChild<QPushButton *>(QStringLiteral("removeButton"))->click();
    SimulatedPlayer *attic = f.addPlayer(7, QStringLiteral("Attic"));
    QVERIFY(attic);
    // Kitchen is still listed and still in both stored documents, so when a new arrival makes the
    // page go over the stored pairs again, only a remembered removal keeps its line away.
    QVERIFY(f.listPlayer(attic));
    QVERIFY(f.waitNextPoll(door));
    QCOMPARE(f.assignedNames(door), QStringList {QStringLiteral("Ghost")});
    QCOMPARE(f.assignedNames(hall), QStringList {QStringLiteral("Stored Den")});
}

void tst_QuiloSetupPage::badReadBack_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    // The body itself is good, so only the status can be the reason to ignore it. {door} and
    // {kitchen} are filled in by the test, as the keys exist only once the devices do.
    QTest::newRow("server error") << QByteArray("<KD300Devices><KD300 KD300ID=\"{door}\" PlayerID=\"{kitchen}\"/></KD300Devices>")
                                  << 500;
    QTest::newRow("not xml") << QByteArray("\x01\x02garbage<<") << 200;
    // The first element is whole, but the document breaks off in the second, so neither may be
    // applied.
    QTest::newRow("cut short") << QByteArray("<KD300Devices><KD300 KD300ID=\"{door}\" PlayerID=\"{kitchen}\"/><KD3") << 200;
    // Here the element is a grandchild of the root, and only direct children count.
    QTest::newRow("nested deeper") << QByteArray("<a><b><KD300 KD300ID=\"{door}\" PlayerID=\"{kitchen}\"/></b></a>") << 200;
    // The ID belongs to a known device, but a keypad cannot be controlled as a player. An unknown
    // ID would be shown greyed; this one must give no line.
    QTest::newRow("names a keypad as player") << QByteArray("<r><KD300 KD300ID=\"{door}\" PlayerID=\"{door}\"/></r>") << 200;
    // A sound element about a keypad that is not on the page must not end up on another keypad's
    // row.
    QTest::newRow("unknown keypad") << QByteArray("<r><KD300 KD300ID=\"nobody\" PlayerID=\"{kitchen}\"/></r>") << 200;
}

void tst_QuiloSetupPage::badReadBack()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    body.replace("{door}", door->deviceKey().toUtf8()).replace("{kitchen}", kitchen->deviceKey().toUtf8());
    // Set before the event loop runs, so that the page's single read of the document meets this
    // answer.
    door->setResponse(QStringLiteral("/ci_conf?type=kd300"), body, status, 0, QStringLiteral("GET"));

    QVERIFY(f.waitRows(1));
    QVERIFY(f.listPlayer(kitchen));
    QVERIFY(door->requestLog()->waitForRequest(QStringLiteral("/ci_conf")));
    // The request alone does not mean that its answer has been handled. One more poll gives a
    // wrong line time to appear before the row is checked for being empty.
    QVERIFY(f.waitNextPoll(door));
    QVERIFY(f.lines(door).isEmpty());
    // A bad document must not trouble the user with a box.
    QCOMPARE(f.boxes->count(), 0);
}

// Not a check of pixels: a picture of a filled page kept under the build tree
// for people to look at after a run.
void tst_QuiloSetupPage::pictureOfThePage()
{
    QuiloPageFixture f;
    SimulatedKeypad *door = f.addKeypad(2, QStringLiteral("Front Door"));
    SimulatedKeypad *hall = f.addKeypad(3, QStringLiteral("Hall"));
    SimulatedPlayer *kitchen = f.addPlayer(5, QStringLiteral("Kitchen"));
    SimulatedPlayer *den = f.addPlayer(6, QStringLiteral("Den"));
    QVERIFY(door && hall && kitchen && den);
    QVERIFY(f.waitRows(2));
    QVERIFY(f.listPlayer(kitchen) && f.listPlayer(den));
    QVERIFY(f.assign(door, kitchen));
    QVERIFY(f.assign(door, den));
    QVERIFY(f.assign(hall, den));
    QTRY_COMPARE(f.assignedNames(door).size(), 2);
    // The version texts come with the keypads' answers, so a picture taken earlier could show
    // empty labels.
    QTRY_VERIFY(!f.versionLabel(door)->text().isEmpty() && !f.versionLabel(hall)->text().isEmpty());
    // The rows grow to their new lines a moment after each Add.
    QTRY_VERIFY(f.lines(door).last()->isVisible());
    // The table does not resize a row at the moment its cell grows. Until the row is at least as
    // high as the cell's size hint, the picture would cut off lines.
    QTRY_VERIFY(f.table->rowHeight(f.rowOf(door)) >= f.playerCell(door)->sizeHint().height());

    QVERIFY(saveScreenshot(f.stack, QStringLiteral("quilo-page-two-keypads.png")));
}

// Widgets need a full application object, and RequestOrder installs its filter on it.
QTEST_MAIN(tst_QuiloSetupPage)
#include "tst_quilosetup_page.moc"

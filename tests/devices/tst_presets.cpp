// The presets model on its own, and the player's "/Presets" fetch against a
// simulated player: once per preset-id change, failed and stale answers.

#include "DeviceAim.h"
#include "DeviceFarm.h"
#include "devices/MUSCDevice.h"
#include "MessageCapture.h"
#include "devices/Preset.h"
#include "devices/PresetsListModel.h"

#include <QAbstractItemModelTester>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

namespace {

// The root's prid is fixed at 1, so a test that moves the player's preset id does it through
// statusWithPrid(), not here.
QString presets(const QString &sElements)
{
    return QStringLiteral("<presets prid=\"1\">") + sElements + QStringLiteral("</presets>");
}

// The first arg() fills all three %1 places: id 4 gives id="4", url "TuneIn:s4" and image
// "/Artwork?url=4". The name goes in unescaped, so a caller writes XML entities itself, as in
// "Jazz &amp; Blues".
QString preset(int nId, const QString &sName)
{
    return QStringLiteral("<preset id=\"%1\" name=\"%2\" url=\"TuneIn:s%1\" volume=\"20\" image=\"/Artwork?url=%1\"/>")
            .arg(nId)
            .arg(sName);
}

// Reads through data() and index() as a view would, so comparing the result checks row order as
// well as the names.
QStringList names(const PresetsListModel *pModel)
{
    QStringList aNames;
    for (int nRow = 0; nRow < pModel->rowCount(); ++nRow)
        aNames.append(pModel->data(pModel->index(nRow), Qt::DisplayRole).toString());
    return aNames;
}

// The etag stays "1" throughout, so two of these documents differ only in prid and a new fetch can
// only come from that change.
QString statusWithPrid(int nPrid)
{
    return QStringLiteral("<status etag=\"1\"><prid>%1</prid></status>").arg(nPrid);
}

} // namespace

class tst_Presets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsInIdOrderLaterDuplicateWins();
    void attributesAndRoles();
    void brokenDocumentKeepsWhatWasRead();
    void freePresetList();
    void rowLookupOutsideFallsBackToIdZero();
    void headerData();
    void modelChangesPassTheTester();

    void oncePerPresetIdChange();
    void failedFetchKeepsTheCurrentList_data();
    void failedFetchKeepsTheCurrentList();
    void staleAnswerNeverWins();

private:
    DeviceFarm *my_pFarm = nullptr;
    SimulatedPlayer *my_pPlayer = nullptr;
    MUSCDevice *my_pDevice = nullptr;
    PresetsListModel *my_pModel = nullptr;
    // Optional so that each init() can start a new capture and cleanup() can end it at a set
    // point.
    std::optional<MessageCapture> my_aLog;
};

void tst_Presets::init()
{
    // QSignalSpy keeps signal arguments as QVariant, so the pointer type must be registered before
    // a spy records PlayerPresetsChanged.
    qRegisterMetaType<PresetsListModel *>();
    my_aLog.emplace(MessageCapture::Echo::On);
    // A model of its own, not tied to the device. The fetch tests look at the device's my_pPresets
    // instead.
    my_pModel = new PresetsListModel(nullptr);
    my_pFarm = new DeviceFarm(nullptr, false);
    my_pPlayer = my_pFarm->addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
    // On failure this returns from init() with my_pDevice still null, which cleanup() can delete
    // without harm.
    QVERIFY(my_pPlayer);
    my_pDevice = new MUSCDevice(nullptr);
    aimDevice(my_pDevice, my_pPlayer);
}

void tst_Presets::cleanup()
{
    // The device goes before the farm, so the player it talks to outlives it. Each pointer is
    // nulled so that an init() that returns early leaves nothing stale for the next cleanup(). The
    // log ends last and still catches messages from the destructors.
    delete my_pModel;
    my_pModel = nullptr;
    delete my_pDevice;
    my_pDevice = nullptr;
    delete my_pFarm;
    my_pFarm = nullptr;
    my_aLog.reset();
}

void tst_Presets::rowsInIdOrderLaterDuplicateWins()
{
    // Ids arrive as 3, 1, 2, 3 and must come out as rows 1, 2, 3, with the second 3 taking the
    // place of the first.
    QString sDocument = presets(preset(3, QStringLiteral("Three")) + preset(1, QStringLiteral("One"))
                                + preset(2, QStringLiteral("Two")) + preset(3, QStringLiteral("Three again")));
    my_pModel->parsePresetXML(sDocument);
    QCOMPARE(names(my_pModel), (QStringList {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three again")}));
    // Only the model's own children: nothing left over from the replaced one.
    QCOMPARE(my_pModel->findChildren<Preset *>().size(), 3);
}

void tst_Presets::attributesAndRoles()
{
    // The second element has an id and a volume that are no numbers and has no image. Both numbers
    // read as 0, so it sorts ahead of id 4 and becomes row 0.
    QString sDocument = presets(preset(4, QStringLiteral("Jazz &amp; Blues"))
                                + QStringLiteral("<preset id=\"x\" volume=\"loud\" name=\"Odd\"/>"));
    my_pModel->parsePresetXML(sDocument);
    QCOMPARE(my_pModel->rowCount(), 2);

    Preset *pOdd = my_pModel->getPreset(0);
    QCOMPARE(pOdd->my_nPresetID, 0);
    QCOMPARE(pOdd->my_nPresetVolume, 0);
    QCOMPARE(pOdd->my_sPresetImage, QString());

    const QModelIndex aIndex = my_pModel->index(1);
    Preset *pJazz = my_pModel->getPreset(1);
    QCOMPARE(pJazz->my_nPresetVolume, 20);
    QCOMPARE(pJazz->imageKey(), QStringLiteral("/Artwork?url=4"));
    QCOMPARE(my_pModel->data(aIndex, Qt::DisplayRole).toString(), QStringLiteral("Jazz & Blues"));
    // The custom roles: UserRole is the id, UserRole + 1 the url and UserRole + 2 whether the row
    // is the pressed one.
    QCOMPARE(my_pModel->data(aIndex, Qt::UserRole).toString(), QStringLiteral("4"));
    QCOMPARE(my_pModel->data(aIndex, Qt::UserRole + 1).toString(), QStringLiteral("TuneIn:s4"));
    QCOMPARE(my_pModel->data(aIndex, Qt::UserRole + 2).toBool(), false);
    // An unsupported role and an invalid index both give an invalid QVariant.
    QVERIFY(!my_pModel->data(aIndex, Qt::ToolTipRole).isValid());
    QVERIFY(!my_pModel->data(QModelIndex(), Qt::DisplayRole).isValid());

    // No player is registered: a placeholder and no request.
    QVERIFY(my_pModel->data(aIndex, Qt::DecorationRole).value<QPixmap>().isNull());
    QCOMPARE(my_pPlayer->requestLog()->count(), 0);

    // The argument is a row, not an id: row 1 holds id 4, and it is this row that reports itself
    // pressed.
    my_pModel->setPressedItem(1);
    QCOMPARE(my_pModel->data(aIndex, Qt::UserRole + 2).toBool(), true);
    QCOMPARE(my_pModel->data(my_pModel->index(0), Qt::UserRole + 2).toBool(), false);
}

void tst_Presets::brokenDocumentKeepsWhatWasRead()
{
    // Preset 2 is closed by an end tag instead of "/>", and preset 3 breaks off inside its start
    // tag. The parser keeps the two complete ones and drops the third.
    QString sDocument = QStringLiteral("<presets>") + preset(1, QStringLiteral("One"))
            + QStringLiteral("<preset id=\"2\" name=\"Two\"></preset><preset id=\"3\" <oops");
    my_pModel->parsePresetXML(sDocument);
    QCOMPARE(names(my_pModel), (QStringList {QStringLiteral("One"), QStringLiteral("Two")}));

    // Parsing replaces the list rather than adding to it, so a document without presets removes
    // the two rows read above.
    QString sEmpty;
    my_pModel->parsePresetXML(sEmpty);
    QCOMPARE(my_pModel->rowCount(), 0);
}

void tst_Presets::freePresetList()
{
    // Ids run from 1 to 40, and an empty model offers all of them as text.
    QCOMPARE(my_pModel->getFreePresetStringList().size(), 40);
    QCOMPARE(my_pModel->getFreePresetStringList().first(), QStringLiteral("1"));

    QString sDocument = presets(preset(1, QStringLiteral("a")) + preset(2, QStringLiteral("b"))
                                + preset(5, QStringLiteral("c")));
    my_pModel->parsePresetXML(sDocument);
    const QStringList aFree = my_pModel->getFreePresetStringList();
    // Ids 1, 2 and 5 are taken: 40 - 3 = 37 remain, starting 3, 4, 6.
    QCOMPARE(aFree.size(), 37);
    QCOMPARE(aFree.mid(0, 3), (QStringList {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("6")}));
    QCOMPARE(aFree.last(), QStringLiteral("40"));
}

void tst_Presets::rowLookupOutsideFallsBackToIdZero()
{
    QString sDocument = presets(preset(1, QStringLiteral("One")));
    my_pModel->parsePresetXML(sDocument);
    // A row outside the list is answered with the preset of id 0. Here there is none, so the
    // result is null, both below the first row and one past the last.
    QVERIFY(!my_pModel->getPreset(-1));
    QVERIFY(!my_pModel->getPreset(1));

    // With an id 0 in the list, the same kind of lookup returns that preset, so a non-null result
    // does not prove that the row exists.
    sDocument = presets(preset(0, QStringLiteral("Zero")) + preset(1, QStringLiteral("One")));
    my_pModel->parsePresetXML(sDocument);
    QCOMPARE(my_pModel->getPreset(-1)->my_sPresetName, QStringLiteral("Zero"));
    QCOMPARE(my_pModel->getPreset(7)->my_sPresetName, QStringLiteral("Zero"));
}

void tst_Presets::headerData()
{
    // Across, only section 0 is expected to have a text, without a number. Down, the section
    // number is appended.
    QCOMPARE(my_pModel->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Color"));
    QCOMPARE(my_pModel->headerData(2, Qt::Vertical, Qt::DisplayRole).toString(), QStringLiteral("Color 2"));
    QVERIFY(!my_pModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).isValid());
    QVERIFY(!my_pModel->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

void tst_Presets::modelChangesPassTheTester()
{
    // Attached before the first parse so that it follows the model from empty through every change
    // below. In QtTest mode a broken model rule fails the test instead of only being logged.
    QAbstractItemModelTester aTester(my_pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QString sDocument = presets(preset(2, QStringLiteral("Two")) + preset(1, QStringLiteral("One")));
    my_pModel->parsePresetXML(sDocument);
    my_pModel->setPressedItem(0);
    // This is the image key of id 1, so the slot has a matching row to update.
    my_pModel->imageLoadedSlot(QStringLiteral("/Artwork?url=1"));
    my_pModel->activePresetChangedSlot(my_pModel->index(1));
    // Again a row, not an id: row 0 holds id 1, so "Two" is what remains.
    my_pModel->removePreset(0);
    QCOMPARE(names(my_pModel), QStringList {QStringLiteral("Two")});
    my_pModel->clearPresets();
    QCOMPARE(my_pModel->rowCount(), 0);
}

void tst_Presets::oncePerPresetIdChange()
{
    QSignalSpy aChanged(my_pDevice, &MUSCDevice::PlayerPresetsChanged);
    // The same id twice must cause a single fetch. Together with the change to 2 further down, the
    // player should see two "/Presets" requests, not three.
    my_pDevice->parseStatusXML(statusWithPrid(1));
    my_pDevice->parseStatusXML(statusWithPrid(1));
    QVERIFY(aChanged.wait(5000));
    // A QPointer turns null when its object is deleted, which is how the end of this test notices
    // that the replaced model is gone.
    QPointer<PresetsListModel> pFirst = aChanged.first().first().value<PresetsListModel *>();
    QCOMPARE(pFirst.data(), my_pDevice->my_pPresets);
    QCOMPARE(names(pFirst), (QStringList {QStringLiteral("Morning Jazz"), QStringLiteral("Evening Classics")}));

    my_pDevice->parseStatusXML(statusWithPrid(2));
    QVERIFY(aChanged.wait(5000));
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Presets")), 2);
    // Each successful fetch brings a new model object, so a pointer kept from before the change
    // must not be used afterwards.
    QVERIFY(my_pDevice->my_pPresets != pFirst);
    QVERIFY(!my_pDevice->my_pPendingPresets);
    // The model it replaced goes away once the event loop runs.
    QTRY_VERIFY(pFirst.isNull());
}

void tst_Presets::failedFetchKeepsTheCurrentList_data()
{
    // 0 makes the player answer with status 500, 1 makes it close the connection.
    QTest::addColumn<int>("failure");
    QTest::newRow("server error") << 0;
    QTest::newRow("connection closed") << 1;
}

void tst_Presets::failedFetchKeepsTheCurrentList()
{
    QFETCH(int, failure);
    QSignalSpy aChanged(my_pDevice, &MUSCDevice::PlayerPresetsChanged);
    my_pDevice->parseStatusXML(statusWithPrid(1));
    // The first fetch has to succeed, otherwise there would be no current list to keep.
    QVERIFY(aChanged.wait(5000));
    PresetsListModel *pCurrent = my_pDevice->my_pPresets;

    if (failure == 0)
        my_pPlayer->failPath(QStringLiteral("/Presets"), 500);
    else
        my_pPlayer->closeOnPath(QStringLiteral("/Presets"));
    my_pDevice->parseStatusXML(statusWithPrid(2));
    // The pending model is dropped on failure too, so this marks the end of the failed fetch and
    // the checks below do not run early.
    QTRY_VERIFY(!my_pDevice->my_pPendingPresets);
    QVERIFY(my_aLog->lines().filter(QStringLiteral("0/Presets request failed, keeping the current presets")).size() == 1);
    // Still the one signal from the first fetch: a failure announces nothing, and the device keeps
    // the same model object with its two rows.
    QCOMPARE(aChanged.count(), 1);
    QCOMPARE(my_pDevice->my_pPresets, pCurrent);
    QCOMPARE(pCurrent->rowCount(), 2);
}

void tst_Presets::staleAnswerNeverWins()
{
    QString sOlder = presets(preset(1, QStringLiteral("Older")));
    QString sNewer = presets(preset(1, QStringLiteral("Newer")));
    // "Newer" takes 800 ms and "Older" 200 ms, so the outdated answer is due while the second
    // request is still open. Code that accepted any answer would show "Older" first.
    my_pPlayer->setResponse(QStringLiteral("/Presets"), sNewer.toUtf8(), 200, 800);
    ResponseRule aFirst = ResponseRule::forPath(QStringLiteral("/Presets"));
    aFirst.body = sOlder.toUtf8();
    aFirst.delayMs = 200;
    // The rule is used up by the first request, so the second one gets the "Newer" response set
    // above.
    aFirst.times = 1;
    my_pPlayer->addRule(aFirst);

    QSignalSpy aChanged(my_pDevice, &MUSCDevice::PlayerPresetsChanged);
    my_pDevice->parseStatusXML(statusWithPrid(1));
    // The first request must have reached the player before the id changes, otherwise there might
    // be only one fetch and nothing stale to reject.
    QVERIFY(my_pPlayer->requestLog()->waitForRequest(QStringLiteral("/Presets")));
    // The id moves on before the first answer: that answer is out of date.
    my_pDevice->parseStatusXML(statusWithPrid(2));
    QVERIFY(aChanged.wait(5000));
    // The very first signal already carries "Newer", so the older list was not announced even
    // briefly.
    QCOMPARE(names(aChanged.first().first().value<PresetsListModel *>()), QStringList {QStringLiteral("Newer")});
    QCOMPARE(names(my_pDevice->my_pPresets), QStringList {QStringLiteral("Newer")});
    QCOMPARE(my_pPlayer->requestLog()->count(QStringLiteral("/Presets")), 2);
}

// QTEST_MAIN supplies the application object that the event loop needs, and QPixmap in the
// decoration check needs a GUI one. The .moc include must follow the class because Q_OBJECT is
// used in a .cpp file.
QTEST_MAIN(tst_Presets)
#include "tst_presets.moc"

// Add Device against controllers that never finish: each attempt ends with
// its box and Add Device back, instead of "Adding..." for good.

#include "tst_lutronpage_fixture.h"

class tst_LutronPageDeadlines : public QObject
{
    Q_OBJECT

private slots:
    void silentController();
    void heldDatabase_data();
    void heldDatabase();
};

void tst_LutronPageDeadlines::silentController()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9);
    QVERIFY(c);
    c->setSilent(true);
    f.addDeviceFrom(c);
    QVERIFY(f.boxes->waitForBoxes(1, 30000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Connection Error")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("Could not connect to host. Please verify the IP address of your Lutron Controller is correct."));
    QVERIFY(c->waitForTelnetClosed());
    QVERIFY(c->telnetReceived().isEmpty());
    QVERIFY(f.configButtonsDisabled());
}

void tst_LutronPageDeadlines::heldDatabase_data()
{
    QTest::addColumn<bool>("trickle");
    QTest::newRow("silent") << false;
    // Never silent for long, never done.
    QTest::newRow("a byte now and then") << true;
}

void tst_LutronPageDeadlines::heldDatabase()
{
    QFETCH(bool, trickle);
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9);
    QVERIFY(c);
    if (trickle)
        c->setTrickleDatabase(200);
    else
        c->holdPath(QStringLiteral("/DbXmlInfo.xml"));
    f.page->my_nDatabaseDeadlineMs = 2000;
    f.addDeviceFrom(c);
    QVERIFY(QTest::qWaitFor([c]() { return c->requestLog()->contains(QStringLiteral("/DbXmlInfo.xml")); }, 15000));
    QVERIFY(f.boxes->waitForBoxes(1, 30000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Connection Error")});
    QCOMPARE(f.boxes->lastText(),
             QStringLiteral("Could not connect to host. Please verify the IP address of your Lutron Controller is correct."));
    // The reply-error road: the buttons come back, nothing was read.
    QVERIFY(f.configButtonsEnabled());
    QVERIFY(f.liveIds().isEmpty());
    QVERIFY(f.page->my_pDbReply == nullptr);
    // The request was cut, not left running.
    QTRY_COMPARE_WITH_TIMEOUT(c->connectionCount(), 0, 5000);
}

QTEST_MAIN(tst_LutronPageDeadlines)
#include "tst_lutronpage_deadlines.moc"

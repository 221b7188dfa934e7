// Add Device against controllers that never finish: each attempt ends with
// its box and Add Device back, instead of "Adding..." for good.

#include "tst_lutronpage_fixture.h"

class tst_LutronPageDeadlines : public QObject
{
    Q_OBJECT

private slots:
    void silentController();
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

void tst_LutronPageDeadlines::heldDatabase()
{
    LutronPageFixture f;
    SimulatedLutronController *c = f.addController(9);
    QVERIFY(c);
    c->holdPath(QStringLiteral("/DbXmlInfo.xml"));
    f.addDeviceFrom(c);
    QVERIFY(c->waitForHeld(QStringLiteral("/DbXmlInfo.xml")));
    QVERIFY(f.boxes->waitForBoxes(1, 60000));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.boxes->titles(), QStringList {QStringLiteral("Connection Error")});
    // The reply-error road: the buttons come back, nothing was read.
    QVERIFY(f.configButtonsEnabled());
    QVERIFY(f.liveIds().isEmpty());
    QVERIFY(f.page->my_pDbReply == nullptr);
}

QTEST_MAIN(tst_LutronPageDeadlines)
#include "tst_lutronpage_deadlines.moc"

// The iPort page's bindings while players leave, come back, are not found
// yet or change their name, against simulated players found by discovery.

#include "tst_hub_fixture.h"

#include "iport/iPortConfigFile.h"

namespace {

// The style sheets are compared as whole strings, so they must match character for character what
// the page sets. The first marks a box whose player is absent, the second a box whose player is in
// the list.
const QString kGrey = QStringLiteral("QComboBox { background-color: grey; }");
const QString kListed = QStringLiteral("QComboBox { background-color: light grey; }");

// A control's player as the records hold it: name@address,MAC,port.
QString bindingOf(const iPortButton *pButton)
{
    return pButton->PlayerName + QLatin1Char('@') + pButton->PlayerIP + QLatin1Char(',') + pButton->PlayerMAC
            + QLatin1Char(',') + pButton->PlayerPort;
}

// The expected record, built from the simulated player itself. A non-empty sName replaces the
// player's own name, which lets the rename test name the text it expects for a grouped player.
QString bindingOf(const SimulatedPlayer *pPlayer, const QString &sName = QString())
{
    return (sName.isEmpty() ? pPlayer->name() : sName) + QLatin1Char('@') + pPlayer->address().toString()
            + QLatin1Char(',') + pPlayer->mac() + QLatin1Char(',') + QString::number(pPlayer->port());
}

// Flattens the devices in list order, and the buttons in order within each, so a comparison also
// catches a lost, extra or swapped control. Which device a control belongs to is not part of the
// result.
QStringList bindingsOf(const QList<iPortDevice *> &lDevices)
{
    QStringList lBindings;
    for (const iPortDevice *pDevice : lDevices)
        for (const iPortButton *pButton : pDevice->buttons)
            lBindings << bindingOf(pButton);
    return lBindings;
}

} // namespace

// Each test builds its own HubFixture and compares bindings in up to three places: the player box,
// the records in memory and a saved file read back.
class tst_iPortSetupPlayers : public QObject
{
    Q_OBJECT

private slots:
    // Qt needs the pointer type registered at run time before a queued signal can carry it, so
    // this runs ahead of the first test.
    void initTestCase() { qRegisterMetaType<MUSCDevice *>(); }
    void boundPlayerLeavesAndReturns();
    void fileLoadedBeforeItsPlayers();
    void boundPlayerRenamed_data();
    void boundPlayerRenamed();

private:
    static QStringList records(const HubFixture &f) { return bindingsOf(f.iport->my_lConfigDevices); }
    // What a Save As now writes, read back.
    static QStringList saved(HubFixture &f, const QString &sName)
    {
        const QString sPath = f.dir() + QLatin1Char('/') + sName;
        // The path has to be queued before the click, because the click is what brings up the file
        // dialog.
        f.queueFile(sPath);
        f.iport->findChild<QPushButton *>(QStringLiteral("saveAsConfiguration"))->click();
        QList<iPortDevice *> lRead;
        // A failed read yields a one-entry list that equals no expected binding list, so the
        // caller's comparison fails and prints the reason.
        if (iPortConfigFile::read(HubFixture::readFile(sPath), f.iport->my_aActionMap, &lRead) != iPortConfigFile::Read)
            return QStringList {QStringLiteral("not readable")};
        const QStringList lBindings = bindingsOf(lRead);
        // The devices read back belong to this function. Their bindings are already copied out as
        // strings, so they can go before the return.
        qDeleteAll(lRead);
        return lBindings;
    }
    // Two players found, a control bound to each through the table, as the
    // installer binds.
    static void bindDenAndKitchen(HubFixture &f, SimulatedPlayer **ppDen, SimulatedPlayer **ppKitchen)
    {
        *ppDen = f.addPlayer(11, QStringLiteral("Den"));
        *ppKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
        // Both pointers are set before this check. A failure here leaves only this helper, so
        // callers must test currentTestFailed() themselves.
        QVERIFY(f.waitPlayers(2));
        f.configure({(*ppDen)->name(), (*ppKitchen)->name()});
        editAction(f, 0);
    }
    // The installer picks another action for a control: the records are
    // rebuilt from the table.
    static void editAction(HubFixture &f, int nControl)
    {
        // nSeen counts only rows reading "delete", since the earlier conditions short-circuit.
        // With column 0 reading add, delete, delete and nControl 1, row 0 is not counted, row 1
        // raises nSeen to 1 and row 2 matches.
        int nSeen = 0;
        for (int nRow = 0; nRow < f.table->rowCount(); ++nRow) {
            QTableWidgetItem *pItem = f.table->item(nRow, 0);
            if (!pItem || pItem->text() != QLatin1String("delete") || nSeen++ != nControl)
                continue;
            auto *pAction = qobject_cast<QComboBox *>(f.table->cellWidget(nRow, 3));
            QVERIFY(pAction);
            // Index 1 becomes 2 and everything else becomes 1, so the index really changes;
            // setting the current index again would emit no change signal.
            pAction->setCurrentIndex(pAction->currentIndex() == 1 ? 2 : 1);
            return;
        }
        QFAIL("no such control");
    }
};

// Away for a moment: the control keeps its player, shown greyed, through an
// edit of another control, and takes the player again when it is back.
void tst_iPortSetupPlayers::boundPlayerLeavesAndReturns()
{
    HubFixture f(HubFixture::IPortPage);
    SimulatedPlayer *pDen = nullptr;
    SimulatedPlayer *pKitchen = nullptr;
    bindDenAndKitchen(f, &pDen, &pKitchen);
    if (QTest::currentTestFailed())
        return;
    const QStringList lBound {bindingOf(pDen), bindingOf(pKitchen)};
    QCOMPARE(records(f), lBound);

    f.goOffline(pDen);
    QCOMPARE(f.playerCombo(0)->currentText(), pDen->name());
    QCOMPARE(f.playerCombo(0)->styleSheet(), kGrey);
    // Cleared first, so that the flag found set below can only come from the edit.
    f.setModified(false);
    // Control 1 is edited while control 0 has no player. The rebuild covers both rows, so address,
    // MAC and port of the absent player must survive it, not just the name on show.
    editAction(f, 1);
    QVERIFY(f.modified());
    QCOMPARE(records(f), lBound);
    QCOMPARE(f.playerCombo(0)->currentText(), pDen->name());
    QCOMPARE(saved(f, QStringLiteral("away.xml")), lBound);

    pDen->setAnswersQueries(true);
    QVERIFY(f.waitPlayers(2));
    QTRY_VERIFY(!QuiloHubSelector::absentPlayerShown(f.playerCombo(0)));
    QCOMPARE(f.playerCombo(0)->currentText(), pDen->name());
    // The box must point at the player's real place in the name list, not at an entry that merely
    // shows the same text.
    QCOMPARE(f.playerCombo(0)->currentIndex(), f.names().indexOf(pDen->name()));
    QCOMPARE(f.playerCombo(0)->styleSheet(), kListed);
    // The flag was set by the edit above, so this holds only if the save cleared it and the
    // player's return did not raise it again.
    QVERIFY(!f.modified());
    editAction(f, 1);
    QCOMPARE(records(f), lBound);
    QCOMPARE(saved(f, QStringLiteral("back.xml")), lBound);
}

// The file of the last visit, loaded while its players are still being
// found: nothing of it is lost, and each control takes its player when it
// arrives, by its key (even under a new name), else by its stored name.
void tst_iPortSetupPlayers::fileLoadedBeforeItsPlayers()
{
    HubFixture f(HubFixture::IPortPage);
    // The player announces itself as Study while the file below calls it Den, so only the stored
    // MAC can link the two.
    SimulatedPlayer *pDen = f.addPlayer(11, QStringLiteral("Study"));
    SimulatedPlayer *pKitchen = f.addPlayer(12, QStringLiteral("Kitchen"));
    pDen->setAnswersQueries(false);
    pKitchen->setAnswersQueries(false);
    const QString sDenMac = pDen->mac();
    // Button 1 carries a full binding with an outdated name; button 2 carries a name alone. They
    // exercise the match by MAC and the match by name.
    const QByteArray aFile = "<?xml version=\"1.0\"?>\n<devices type=\"iPort\"><device deviceid=\"K\" model=\"SM\""
                             " macaddr=\"00:5e:09:00:00:05\" IP=\"127.0.0.5\" modelIP=\"SM / 127.0.0.5\"><rawButtons>"
                             "<rawButton label=\"1\"/><rawButton label=\"2\"/></rawButtons><buttons>"
                             "<button label=\"1\" PlayerIP=\"127.0.0.11\" PlayerMAC=\""
            + sDenMac.toUtf8()
            + "\" PlayerPort=\"11000\" PlayerName=\"Den\" ActionURL=\"/Play\"/>"
              "<button label=\"2\" PlayerIP=\"\" PlayerMAC=\"\" PlayerPort=\"\" PlayerName=\"Kitchen\" ActionURL=\"/Pause\"/>"
              "</buttons></device></devices>\n";
    const QString sPath = f.writeFile(aFile);
    f.queueFile(sPath);
    f.iport->findChild<QPushButton *>(QStringLiteral("loadConfiguration"))->click();
    QCOMPARE(f.iport->my_lConfigDevices.size(), 1);
    // Empty address, MAC and port leave just the separators, hence "Kitchen@,,".
    const QStringList lStored {QStringLiteral("Den@127.0.0.11,") + sDenMac + QStringLiteral(",11000"),
                               QStringLiteral("Kitchen@,,")};
    QCOMPARE(records(f), lStored);
    QCOMPARE(f.playerCombo(0)->currentText(), QStringLiteral("Den"));
    QCOMPARE(f.playerCombo(1)->currentText(), QStringLiteral("Kitchen"));
    QCOMPARE(f.playerCombo(0)->styleSheet(), kGrey);
    QCOMPARE(f.playerCombo(1)->styleSheet(), kGrey);
    QVERIFY(!f.modified());
    QCOMPARE(saved(f, QStringLiteral("early.xml")), lStored);

    pDen->setAnswersQueries(true);
    QVERIFY(f.waitPlayers(1));
    QTRY_COMPARE(f.playerCombo(0)->currentText(), pDen->name());
    QCOMPARE(f.playerCombo(0)->styleSheet(), kListed);
    // The first arrival must not disturb the control that still waits for its own player.
    QVERIFY(QuiloHubSelector::absentPlayerShown(f.playerCombo(1)));
    pKitchen->setAnswersQueries(true);
    QVERIFY(f.waitPlayers(2));
    QTRY_COMPARE(f.playerCombo(1)->currentText(), pKitchen->name());
    QCOMPARE(f.playerCombo(1)->styleSheet(), kListed);
    QVERIFY(!f.modified());
    // Both records are now complete: Den has become Study, and "Kitchen@,," has gained address,
    // MAC and port.
    const QStringList lFound {bindingOf(pDen), bindingOf(pKitchen)};
    QCOMPARE(records(f), lFound);
    editAction(f, 0);
    QCOMPARE(records(f), lFound);
    QCOMPARE(saved(f, QStringLiteral("found.xml")), lFound);
}

void tst_iPortSetupPlayers::boundPlayerRenamed_data()
{
    QTest::addColumn<bool>("grouped");
    QTest::newRow("announced name") << false;
    QTest::newRow("group name") << true;
}

// The lists follow a bound player's new name; the control shows and saves it.
void tst_iPortSetupPlayers::boundPlayerRenamed()
{
    QFETCH(bool, grouped);
    HubFixture f(HubFixture::IPortPage);
    SimulatedPlayer *pDen = nullptr;
    SimulatedPlayer *pKitchen = nullptr;
    bindDenAndKitchen(f, &pDen, &pKitchen);
    if (QTest::currentTestFailed())
        return;
    const QString sNew = QStringLiteral("Study");
    if (grouped) {
        // Here the new name comes from a group; in the other case the player's own name changes
        // and is announced.
        pDen->setGroup(sNew, QString(), {QStringLiteral("127.0.0.99")});
    } else {
        pDen->setName(sNew);
        f.farm->announce(pDen);
    }
    QTRY_VERIFY(f.names().contains(sNew));
    QVERIFY(!f.names().contains(QStringLiteral("Den")));
    QCOMPARE(f.playerCombo(0)->currentText(), sNew);
    QCOMPARE(f.playerCombo(1)->currentText(), pKitchen->name());
    // Where the player is no hub candidate, both sides are -1; otherwise the positions must agree.
    QCOMPARE(f.masterCombo->findText(sNew), f.candidates().indexOf(sNew));
    const QStringList lBound {bindingOf(pDen, sNew), bindingOf(pKitchen)};
    QCOMPARE(records(f), lBound);
    // Editing the other control rebuilds control 0 from its row, so the old name would come back
    // here if the row still held it.
    editAction(f, 1);
    QCOMPARE(records(f), lBound);
    QCOMPARE(saved(f, QStringLiteral("renamed.xml")), lBound);
}

QTEST_MAIN(tst_iPortSetupPlayers)
#include "tst_iportsetup_players.moc"

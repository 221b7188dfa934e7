/*
 * Checks that fillActions() gives a name list in table order and a name-to-url map with the same
 * 36 entries, that urlForAction() and actionForUrl() undo each other on them, and that both give
 * an empty text for the samples outside the table.
 */
#include "iport/ControlActionTable.h"

#include <QtTest>

class tst_ControlActionTable : public QObject
{
    Q_OBJECT

private slots:
    void namesInTableOrder();
    void everyEntryRoundTrips();
    void unknownGivesEmpty_data();
    void unknownGivesEmpty();
};

void tst_ControlActionTable::namesInTableOrder()
{
    QStringList names;
    QMap<QString, QString> map;
    ControlActionTable::fillActions(names, map);

    QCOMPARE(names.size(), 36);
    QCOMPARE(map.size(), 36);
    QCOMPARE(names.first(), QStringLiteral("Play"));
    QCOMPARE(names.mid(0, 3), (QStringList {QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("Play/Pause")}));
    // Presets 1 to 20 follow at 16 to 35, after the two stepping entries, so 15 + id finds them
    // and 35 is the last of the 36 places.
    QCOMPARE(names.indexOf(QStringLiteral("Sleep Off")), 13);
    QCOMPARE(names.indexOf(QStringLiteral("Preset +")), 14);
    QCOMPARE(names.indexOf(QStringLiteral("Preset -")), 15);
    // Presets in numeric order, unlike the map's key order.
    for (int id = 1; id <= 20; ++id)
        QCOMPARE(names.at(15 + id), QStringLiteral("Preset %1").arg(id));
    QVERIFY(!names.contains(QString()));
    QCOMPARE(map.firstKey(), QStringLiteral("Mute"));
    // QMap sorts its keys as text: "Preset 10" comes before "Preset 2" because 1 sorts before 2.
    // Whoever needs the table's order must take it from the list.
    QVERIFY(map.keys().indexOf(QStringLiteral("Preset 10"))
            < map.keys().indexOf(QStringLiteral("Preset 2")));
    QCOMPARE(map.value(QStringLiteral("Preset +")), QStringLiteral("/Preset?id=+1"));
}

void tst_ControlActionTable::everyEntryRoundTrips()
{
    QStringList names;
    QMap<QString, QString> map;
    ControlActionTable::fillActions(names, map);

    QSet<QString> urls;
    for (const QString &name : qAsConst(names)) {
        const QString url = ControlActionTable::urlForAction(map, name);
        QVERIFY2(url.startsWith(QLatin1Char('/')), qPrintable(name));
        urls.insert(url);
        QCOMPARE(ControlActionTable::actionForUrl(map, url), name);
    }
    // Distinct urls are what makes the way back clear: if two names shared one, actionForUrl()
    // could return only one of them.
    QCOMPARE(urls.size(), 36);
}

void tst_ControlActionTable::unknownGivesEmpty_data()
{
    // Each text is neither a name nor a url of the table.
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown name") << QStringLiteral("Shuffle");
    QTest::newRow("empty") << QString();
    QTest::newRow("name in other case") << QStringLiteral("play");
    QTest::newRow("url in other case") << QStringLiteral("/play");
    QTest::newRow("preset above 20") << QStringLiteral("/Preset?id=21");
    QTest::newRow("trailing blank") << QStringLiteral("/Preset?id=1 ");
}

void tst_ControlActionTable::unknownGivesEmpty()
{
    QFETCH(QString, text);
    QStringList names;
    QMap<QString, QString> map;
    ControlActionTable::fillActions(names, map);

    // Each text is tried as a name and as a url, and matching is exact: other case, a trailing
    // blank or an id past the last preset finds nothing.
    QCOMPARE(ControlActionTable::urlForAction(map, text), QString());
    QCOMPARE(ControlActionTable::actionForUrl(map, text), QString());
}

QTEST_APPLESS_MAIN(tst_ControlActionTable)
#include "tst_controlactiontable.moc"

// The cells of the iPort and Lutron tables: a marker shows its icon and not
// its text, and a text the column cuts shows whole on hover.

#include "app/TableCellDelegate.h"
#include "TableCells.h"

#include <QIcon>
#include <QPixmap>
#include <QTableWidget>
#include <QtTest>

class tst_TableCellDelegate : public QObject
{
    Q_OBJECT

private slots:
    void markerShowsNoText();
    void cutTextShowsWholeOnHover_data();
    void cutTextShowsWholeOnHover();
};

void tst_TableCellDelegate::markerShowsNoText()
{
    QTableWidget aTable(1, 2);
    TableCellDelegate::install(&aTable, 0);
    QPixmap aPixmap(18, 18);
    aPixmap.fill(Qt::red);
    aTable.setItem(0, 0, new QTableWidgetItem(QIcon(aPixmap), QStringLiteral("add")));
    aTable.setItem(0, 1, new QTableWidgetItem(QStringLiteral("Kitchen")));

    QCOMPARE(shownCellText(&aTable, 0, 0), QString());
    // The item keeps its text: that is how the page tells its rows apart.
    QCOMPARE(aTable.item(0, 0)->text(), QStringLiteral("add"));
    QCOMPARE(shownCellText(&aTable, 0, 1), QStringLiteral("Kitchen"));
}

void tst_TableCellDelegate::cutTextShowsWholeOnHover_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ownTip");
    QTest::addColumn<QString>("tip");
    const QString sLong = QStringLiteral("Kitchen: Island: Pendant Keypad by the Sink, Left Side");
    QTest::newRow("fits") << QStringLiteral("Hall") << QString() << QString();
    QTest::newRow("cut") << sLong << QString() << sLong;
    QTest::newRow("cut, with a tip of its own") << sLong << QStringLiteral("own") << QStringLiteral("own");
}

void tst_TableCellDelegate::cutTextShowsWholeOnHover()
{
    QFETCH(QString, text);
    QFETCH(QString, ownTip);
    QFETCH(QString, tip);
    QTableWidget aTable(1, 2);
    TableCellDelegate::install(&aTable, 0);
    aTable.setColumnWidth(1, 150);
    auto *pItem = new QTableWidgetItem(text);
    if (!ownTip.isEmpty())
        pItem->setToolTip(ownTip);
    aTable.setItem(0, 1, pItem);
    aTable.resize(400, 200);
    aTable.show();
    QVERIFY(QTest::qWaitForWindowExposed(&aTable));
    QCOMPARE(cellToolTip(&aTable, 0, 1), tip);
}

QTEST_MAIN(tst_TableCellDelegate)
#include "tst_tablecelldelegate.moc"

// The "/SyncStatus" reader that players and keypads share: what one body
// says, in document order, with no device and no network.

#include "devices/SyncStatusDocument.h"

#include <QtTest>

namespace {

// Checks how a SyncStatus body is turned into a list of typed items plus an error flag. Each row
// pairs a body with the texts its items should give; read parses the body, passes each item
// through describe and compares the two lists. Comparing whole lists catches a missing, extra or
// misplaced item at once. For each kind describe prints the fields that kind uses, so a value
// stored in the wrong field shows up as a different text.
QString describe(const SyncStatusItem &aItem)
{
    switch (aItem.eKind) {
    case SyncStatusItem::Model:
        return QStringLiteral("model=") + aItem.sModel;
    case SyncStatusItem::Etag:
        return QStringLiteral("etag=") + aItem.sText;
    case SyncStatusItem::Group:
        return QStringLiteral("group=") + aItem.sText;
    case SyncStatusItem::Volume:
        return QStringLiteral("volume=") + QString::number(aItem.nValue);
    case SyncStatusItem::OutLevel:
        return QStringLiteral("outlevel=") + QString::number(aItem.nValue);
    case SyncStatusItem::Icon:
        return QStringLiteral("icon=") + aItem.sText;
    case SyncStatusItem::ZoneSlave:
        // An item with bTrue unset means that the attribute was there with another value. A
        // missing attribute gives no item at all, and a reader of the list has to keep the two
        // apart.
        return QStringLiteral("zoneSlave=") + (aItem.bTrue ? QStringLiteral("true") : QStringLiteral("other"));
    case SyncStatusItem::ZoneMaster:
        return QStringLiteral("zoneMaster=") + (aItem.bTrue ? QStringLiteral("true") : QStringLiteral("other"));
    case SyncStatusItem::Zone:
        return QStringLiteral("zone=") + aItem.sText;
    case SyncStatusItem::Bluetooth:
        // Printed as id/codec/name. The dash stands for a missing name, so it cannot be confused
        // with an empty one.
        return QStringLiteral("bluetooth=") + aItem.sText + QLatin1Char('/') + aItem.sCodec + QLatin1Char('/')
                + (aItem.bHasName ? aItem.sName : QStringLiteral("-"));
    case SyncStatusItem::Slave:
        return QStringLiteral("slave=") + (aItem.bHasId ? aItem.sText : QStringLiteral("-"));
    case SyncStatusItem::Master:
        // A master element without text still gives an item; bText tells it from one that names an
        // address.
        return QStringLiteral("master=") + (aItem.bText ? aItem.sText : QStringLiteral("-"));
    case SyncStatusItem::Git:
        return QStringLiteral("git=") + aItem.sText;
    case SyncStatusItem::Stage1:
        return QStringLiteral("stage1");
    case SyncStatusItem::Stage2:
        return QStringLiteral("stage2");
    case SyncStatusItem::Total:
        return QStringLiteral("total=") + QString::number(aItem.nValue);
    case SyncStatusItem::Step:
        return QStringLiteral("step=") + QString::number(aItem.nValue);
    case SyncStatusItem::Percent:
        return QStringLiteral("percent=") + QString::number(aItem.nValue);
    case SyncStatusItem::Retry:
        return QStringLiteral("retry=") + QString::number(aItem.nValue);
    case SyncStatusItem::Error:
        return QStringLiteral("error=") + QString::number(aItem.nValue);
    case SyncStatusItem::Abortable:
        return QStringLiteral("abortable=") + QString::number(aItem.nValue);
    }
    // Reached by a kind that has no case above. The switch has no default, so compilers that check
    // enum switches can warn about it, and the empty text would not match a row's expectation.
    return QString();
}

} // namespace

class tst_SyncStatusDocument : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void tst_SyncStatusDocument::read_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("error");

    // The items follow the text, zone first. Both outlevel and db give an item of the OutLevel
    // kind, neither replacing the other, with halves rounded up: 2.5 becomes 3 and -2.5 becomes
    // -2. The value yes is reported as not true, and the unknown attribute other gives nothing.
    QTest::newRow("player attributes in their order")
            << QStringLiteral("<SyncStatus zone=\"Z\" etag=\"7\" model=\"X\" group=\"G\" volume=\"12\" "
                              "outlevel=\"2.5\" db=\"-2.5\" icon=\"/i.png\" zoneSlave=\"true\" "
                              "zoneMaster=\"yes\" other=\"1\"/>")
            << QStringList {QStringLiteral("zone=Z"), QStringLiteral("etag=7"), QStringLiteral("model=X"),
                            QStringLiteral("group=G"), QStringLiteral("volume=12"), QStringLiteral("outlevel=3"),
                            QStringLiteral("outlevel=-2"), QStringLiteral("icon=/i.png"),
                            QStringLiteral("zoneSlave=true"), QStringLiteral("zoneMaster=other")}
            << false;
    // Four values are dropped without an item and without setting the error flag, and reading goes
    // on to the step behind them.
    QTest::newRow("numbers that do not convert are not read")
            << QStringLiteral("<SyncStatus volume=\"loud\" outlevel=\"nan\" db=\"1e300\"><total>x</total>"
                              "<step>4</step></SyncStatus>")
            << QStringList {QStringLiteral("step=4")} << false;
    // A slave without an id is still reported, and so is a bluetoothOutput without attributes,
    // with an empty id and the codec None. The order of name, id and codec inside the element
    // makes no difference.
    QTest::newRow("grouping and bluetooth")
            << QStringLiteral("<SyncStatus><master>10.0.0.9</master><slave id=\"10.0.0.2\"/><slave/>"
                              "<bluetoothOutput name=\"Phones\" id=\"ab\" codec=\"aptX\"/><bluetoothOutput/>"
                              "</SyncStatus>")
            << QStringList {QStringLiteral("master=10.0.0.9"), QStringLiteral("slave=10.0.0.2"), QStringLiteral("slave=-"),
                            QStringLiteral("bluetooth=ab/aptX/Phones"), QStringLiteral("bluetooth=/None/-")}
            << false;
    // Both stages are reported, as the reader does not pick one. A retry of 0 is a value like the
    // others.
    QTest::newRow("keypad upgrade progress")
            << QStringLiteral("<SyncStatus model=\"KD300\"><UpgradeStatusStage1/><UpgradeStatusStage2/>"
                              "<total>3</total><step>1</step><percent>40</percent><retry>0</retry>"
                              "<error>2</error><abortable>1</abortable><git>abc</git></SyncStatus>")
            << QStringList {QStringLiteral("model=KD300"), QStringLiteral("stage1"), QStringLiteral("stage2"),
                            QStringLiteral("total=3"), QStringLiteral("step=1"), QStringLiteral("percent=40"),
                            QStringLiteral("retry=0"), QStringLiteral("error=2"), QStringLiteral("abortable=1"),
                            QStringLiteral("git=abc")}
            << false;
    // What follows a value element that holds no text is still read.
    QTest::newRow("element after a value without text")
            << QStringLiteral("<SyncStatus><master><slave id=\"a\"/></master><total><step>5</step></total>"
                              "<git/><percent>9</percent></SyncStatus>")
            << QStringList {QStringLiteral("master=-"), QStringLiteral("slave=a"), QStringLiteral("step=5"),
                            QStringLiteral("percent=9")}
            << false;
    // The error flag does not mean an empty list: the two items before the cut are there, while
    // the unfinished slave is not.
    QTest::newRow("malformed tail keeps what was read")
            << QStringLiteral("<SyncStatus etag=\"1\"><master>m</master><slave id=")
            << QStringList {QStringLiteral("etag=1"), QStringLiteral("master=m")} << true;
    QTest::newRow("not xml") << QStringLiteral("garbage") << QStringList() << true;
    QTest::newRow("empty") << QString() << QStringList() << true;
}

void tst_SyncStatusDocument::read()
{
    QFETCH(QString, body);
    QFETCH(QStringList, items);
    QFETCH(bool, error);

    const SyncStatusDocument aDocument = parseSyncStatusDocument(body);
    QStringList lRead;
    for (const SyncStatusItem &aItem : aDocument.aItems)
        lRead.append(describe(aItem));
    // Compared before the flag, because a failed QCOMPARE ends the test and the differing items
    // tell more than the flag.
    QCOMPARE(lRead, items);
    QCOMPARE(aDocument.bError, error);
}

QTEST_GUILESS_MAIN(tst_SyncStatusDocument)
#include "tst_syncstatusdocument.moc"

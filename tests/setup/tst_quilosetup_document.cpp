// The keypad assignments document on its own: what a keypad's stored body
// turns into, and the exact bytes the page writes.

#include "setup/KD300Element.h"
#include "TestData.h"

#include <QtTest>

// Runs utils_parseKD300Document and utils_writeKD300Document on bytes and element lists held in
// memory, with no page, device or event loop. The parse and write tests are table driven: a _data
// method fills the rows, and Qt Test feeds them one at a time to the method of the same name. The
// metatype declaration lets a list of elements travel through those QVariant-based columns. The
// test data file two-assignments.xml is used in both directions, as input to the parser and as
// expected output of the writer, so a change of format must change that file too.
Q_DECLARE_METATYPE(QList<KD300Element>)

namespace {

// All five parameters are strings, so the compiler cannot catch a swap: the lock comes last here,
// although the written document puts it third. Rows pass QString() for an absent attribute;
// QString's == treats null and empty as equal.
KD300Element element(const QString &name, const QString &id, const QString &playerName,
                     const QString &playerId, const QString &keyLock)
{
    KD300Element e;
    e.KD300Name = name;
    e.KD300ID = id;
    e.PlayerName = playerName;
    e.PlayerID = playerId;
    e.KeyLock = keyLock;
    return e;
}

} // namespace

class tst_QuiloSetupDocument : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void parseReportsWhyNothingWasTaken();
    void write_data();
    void write();
    void roundTrip();
    void namesXmlCannotCarryAreLeftOut();
};

void tst_QuiloSetupDocument::parse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<KD300Element>>("expected");

    // Both elements carry the same keypad: one that controls two players takes one element per
    // player, with its name, ID and lock repeated.
    const KD300Element a = element(QStringLiteral("Front Door"), QStringLiteral("00_5e_05_00_00_02:11000"),
                                   QStringLiteral("Kitchen"), QStringLiteral("00_5e_01_00_00_05:11000"),
                                   QStringLiteral("Yes"));
    const KD300Element b = element(QStringLiteral("Front Door"), QStringLiteral("00_5e_05_00_00_02:11000"),
                                   QStringLiteral("Den & \"Bar\""), QStringLiteral("00_5e_01_00_00_06:11000"),
                                   QStringLiteral("Yes"));

    QTest::newRow("two elements as the page writes them") << testData(QStringLiteral("two-assignments.xml"))
                                                          << QList<KD300Element> {a, b};
    // The list alone does not set this valid document apart from the broken bodies below; the
    // error string does that.
    QTest::newRow("empty root") << QByteArray("<?xml version=\"1.0\"?><KD300Devices/>")
                                << QList<KD300Element>();
    QTest::newRow("empty body") << QByteArray() << QList<KD300Element>();
    QTest::newRow("not xml") << QByteArray("404 page not found") << QList<KD300Element>();
    // In the layout the writer must produce, the first element's line starts at offset 71 and is
    // 140 bytes long, so 200 bytes end inside its PlayerID value and no element is complete.
    QTest::newRow("cut short") << testData(QStringLiteral("two-assignments.xml")).left(200)
                               << QList<KD300Element>();
    // The first element is complete, yet it is not kept: an error further on empties the whole
    // list, so a damaged document cannot pass for a shorter set of assignments.
    QTest::newRow("broken after a good element")
            << QByteArray("<KD300Devices><KD300 KD300ID=\"k\" PlayerID=\"p\"/><KD300 KD300ID=</KD300Devices>")
            << QList<KD300Element>();
    // A repeated attribute breaks XML's well-formedness rules, so the document is refused instead
    // of k or j being picked.
    QTest::newRow("duplicate attribute")
            << QByteArray("<KD300Devices><KD300 KD300ID=\"k\" KD300ID=\"j\" PlayerID=\"p\"/></KD300Devices>")
            << QList<KD300Element>();
    QTest::newRow("root name is not checked")
            << QByteArray("<devices><KD300 KD300ID=\"k\" PlayerID=\"p\" KeyLock=\"No\"/></devices>")
            << QList<KD300Element> {element(QString(), QStringLiteral("k"), QString(), QStringLiteral("p"),
                                            QStringLiteral("No"))};
    // Matching is case sensitive and goes by the name as written, prefix included. Text and a
    // further KD300 inside the accepted element are passed over without spoiling it.
    QTest::newRow("only direct children named exactly KD300")
            << QByteArray("<KD300Devices><kd300 KD300ID=\"lower\"/><x:KD300 xmlns:x=\"u\" KD300ID=\"prefixed\"/>"
                          "<Group><KD300 KD300ID=\"nested\"/></Group><KD300 KD300ID=\"k\">text<KD300 "
                          "KD300ID=\"inner\"/></KD300></KD300Devices>")
            << QList<KD300Element> {element(QString(), QStringLiteral("k"), QString(), QString(), QString())};
    // An element without a KD300ID is still returned, so users of the list must cope with empty
    // keys.
    QTest::newRow("unknown attributes ignored, missing ones empty")
            << QByteArray("<KD300Devices><KD300 Colour=\"red\" PlayerName=\"Hall\"/></KD300Devices>")
            << QList<KD300Element> {element(QString(), QString(), QStringLiteral("Hall"), QString(), QString())};
    // The list mirrors the document, in order and with repeats; merging them is left to the user
    // of the list.
    QTest::newRow("duplicate elements all kept")
            << QByteArray("<KD300Devices><KD300 KD300ID=\"k\" PlayerID=\"p\"/><KD300 KD300ID=\"k\" "
                          "PlayerID=\"p\"/></KD300Devices>")
            << QList<KD300Element> {element(QString(), QStringLiteral("k"), QString(), QStringLiteral("p"), QString()),
                                    element(QString(), QStringLiteral("k"), QString(), QStringLiteral("p"), QString())};
    // The explicit length of 11 is needed: without it the literal would end at its leading NUL and
    // the garbage would never reach the parser.
    QTest::newRow("read up to the first NUL")
            << QByteArray("<KD300Devices><KD300 KD300ID=\"k\"/></KD300Devices>") + QByteArray("\0garbage<<<", 11)
            << QList<KD300Element> {element(QString(), QStringLiteral("k"), QString(), QString(), QString())};
    // The literal is split after \xbc because a hex escape takes in every hex digit that follows,
    // and the c of "che" is one. The reference &#x263A; must come back as the UTF-8 bytes e2 98
    // ba.
    QTest::newRow("utf-8 and entities")
            << QByteArray("<KD300Devices><KD300 PlayerName=\"K\xc3\xbc"
                          "che &amp; &#x263A;\"/></KD300Devices>")
            << QList<KD300Element> {element(QString(), QString(), QString::fromUtf8("K\xc3\xbc"
                                                                                    "che & \xe2\x98\xba"),
                                            QString(), QString())};
    // Entities b, c and e each repeat the one before 16 times and the attribute names e 8 times:
    // 16 * 16 * 16 * 8 = 32768 copies of a, from a body of a few hundred bytes. The answer must be
    // an empty list, not a huge name.
    QTest::newRow("entity expansion bomb")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                          "<!ENTITY e \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                          "<KD300Devices><KD300 PlayerName=\"&e;&e;&e;&e;&e;&e;&e;&e;\"/></KD300Devices>")
            << QList<KD300Element>();
}

void tst_QuiloSetupDocument::parse()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<KD300Element>, expected);

    const QList<KD300Element> parsed = utils_parseKD300Document(body);
    // QCOMPARE leaves the test on a mismatch, so the loop below cannot index past the end of the
    // expected list.
    QCOMPARE(parsed.size(), expected.size());
    for (int i = 0; i < parsed.size(); ++i) {
        QCOMPARE(parsed.at(i).KD300Name, expected.at(i).KD300Name);
        QCOMPARE(parsed.at(i).KD300ID, expected.at(i).KD300ID);
        QCOMPARE(parsed.at(i).PlayerName, expected.at(i).PlayerName);
        QCOMPARE(parsed.at(i).PlayerID, expected.at(i).PlayerID);
        QCOMPARE(parsed.at(i).KeyLock, expected.at(i).KeyLock);
    }
}

void tst_QuiloSetupDocument::parseReportsWhyNothingWasTaken()
{
    // Starts out filled, to show that a successful parse clears what an earlier call left in the
    // string.
    QString error = QStringLiteral("stale");
    QVERIFY(!utils_parseKD300Document(testData(QStringLiteral("two-assignments.xml")), &error).isEmpty());
    QVERIFY(error.isEmpty());

    QVERIFY(utils_parseKD300Document(QByteArray("<KD300Devices><KD300"), &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void tst_QuiloSetupDocument::write_data()
{
    QTest::addColumn<QList<KD300Element>>("elements");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("no assignments")
            << QList<KD300Element>()
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KD300Devices/>\n");

    // Attribute order differs from the record's field order on purpose.
    QTest::newRow("attribute order and escaping")
            << QList<KD300Element> {element(QStringLiteral("<Hall> & \"Stairs\""), QStringLiteral("k:1"),
                                            QStringLiteral("Bob's"), QStringLiteral("p:2"), QStringLiteral("No"))}
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                          "<KD300Devices>\n"
                          "    <KD300 KD300Name=\"&lt;Hall&gt; &amp; &quot;Stairs&quot;\" KD300ID=\"k:1\" "
                          "KeyLock=\"No\" PlayerName=\"Bob's\" PlayerID=\"p:2\"/>\n"
                          "</KD300Devices>\n");

    QTest::newRow("two elements as the page writes them")
            << QList<KD300Element> {
                       element(QStringLiteral("Front Door"), QStringLiteral("00_5e_05_00_00_02:11000"),
                               QStringLiteral("Kitchen"), QStringLiteral("00_5e_01_00_00_05:11000"), QStringLiteral("Yes")),
                       element(QStringLiteral("Front Door"), QStringLiteral("00_5e_05_00_00_02:11000"),
                               QStringLiteral("Den & \"Bar\""), QStringLiteral("00_5e_01_00_00_06:11000"),
                               QStringLiteral("Yes"))}
            << testData(QStringLiteral("two-assignments.xml"));
}

void tst_QuiloSetupDocument::write()
{
    QFETCH(QList<KD300Element>, elements);
    QFETCH(QByteArray, expected);
    QCOMPARE(utils_writeKD300Document(elements), expected);
}

void tst_QuiloSetupDocument::roundTrip()
{
    // The player name "&amp;" is meant as five literal characters. It has to be written as
    // &amp;amp; and decoded once; a second decoding would return a bare ampersand.
    const QList<KD300Element> elements {
            element(QString::fromUtf8("K\xc3\xbc"
                                      "che Top"),
                    QStringLiteral("a"), QStringLiteral("x > y"),
                    QStringLiteral("b"), QStringLiteral("Yes")),
            element(QString(), QStringLiteral("c"), QStringLiteral("&amp;"), QStringLiteral("d"), QStringLiteral("No"))};
    // Unlike parse(), this compares whole lists, which relies on the record's own operator==.
    QCOMPARE(utils_parseKD300Document(utils_writeKD300Document(elements)), elements);
}

// Names come from devices: a lone surrogate or a control character must not
// break the document every keypad is sent.
void tst_QuiloSetupDocument::namesXmlCannotCarryAreLeftOut()
{
    // Half of a surrogate pair is no character and has no valid UTF-8 form. U+0001 is barred from
    // XML 1.0 even as a character reference, so escaping could not carry it either.
    const QString sLone = QStringLiteral("Scene") + QChar(0xD800);
    const QString sControl = QStringLiteral("Den") + QChar(0x01) + QStringLiteral("Bar");
    const QList<KD300Element> elements {element(sLone, QStringLiteral("a"), sControl, QStringLiteral("b"),
                                                QStringLiteral("Yes"))};
    QString sError;
    const QByteArray aDocument = utils_writeKD300Document(elements, &sError);
    // Dropping such characters does not count as a failure to write.
    QVERIFY2(sError.isEmpty(), qPrintable(sError));
    QString sReadError;
    const QList<KD300Element> parsed = utils_parseKD300Document(aDocument, &sReadError);
    QVERIFY2(sReadError.isEmpty(), qPrintable(sReadError));
    QCOMPARE(parsed.size(), 1);
    QCOMPARE(parsed.at(0).KD300Name, QStringLiteral("Scene"));
    QCOMPARE(parsed.at(0).PlayerName, QStringLiteral("DenBar"));
}

// No application object is created, so code tested here must not come to depend on one.
QTEST_APPLESS_MAIN(tst_QuiloSetupDocument)
#include "tst_quilosetup_document.moc"

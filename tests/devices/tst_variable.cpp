// The multi-master variable record: reading one line, renaming, writing back.

#include "MessageCapture.h"
#include "devices/Variable.h"

#include <QXmlStreamAttributes>
#include <QtTest>

// Checks a record that holds a name, a value and an operator read from one line of bytes, next to
// attributes and a not-equals flag that its owner sets. Parsing a line replaces the first three
// or, when the line is refused, leaves them alone; the owner's part stays in both cases. The other
// tests cover renaming by prefix, copying from a pointer and showing the value with its suffix.
// Each test or data row builds its own records, so nothing is shared between them.
class tst_Variable : public QObject
{
    Q_OBJECT

private slots:
    void parseByteArray_data();
    void parseByteArray();
    void setVariablePrefix_data();
    void setVariablePrefix();
    void copyTakesEverythingButTheOperator();
    void valueWithSuffix();
};

void tst_Variable::parseByteArray_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QChar>("op");
    QTest::addColumn<bool>("address");

    // Every row starts from the record of "Old.Name=Old"; a refused line keeps it.
    const QChar eq = QLatin1Char('=');
    QTest::newRow("assignment with blanks") << QByteArray("Main.Mute = On") << true << "Main.Mute"
                                            << "On" << eq << false;
    QTest::newRow("further = belong to the value") << QByteArray("a=b=c") << true << "a"
                                                   << "b=c" << eq << false;
    QTest::newRow("blanks before = give an empty name") << QByteArray("  = 5") << true << ""
                                                        << "5" << eq << false;
    QTest::newRow("= at the end gives an empty value") << QByteArray("Main.Mute=") << true << "Main.Mute"
                                                       << "" << eq << false;
    // An = counts as an assignment only behind at least one character. This one is first and no
    // mark follows, so the line is refused.
    QTest::newRow("leading = is no assignment") << QByteArray("=5") << false << "Old.Name"
                                                << "Old" << eq << false;
    // The dash is a mark, so the line is taken although its = is no assignment. The mark is
    // dropped from the name, giving =5, and the last character, 5, becomes the operator while
    // staying in the name.
    QTest::newRow("leading = with a mark") << QByteArray("=-5") << true << "=5"
                                           << "" << QChar(QLatin1Char('5')) << false;
    QTest::newRow("query mark") << QByteArray("Main.Mute?") << true << "Main.Mute"
                                << "" << QChar(QLatin1Char('?')) << false;
    QTest::newRow("blank before the mark") << QByteArray("Main.Mute +") << true << "Main.Mute"
                                           << "" << QChar(QLatin1Char('+')) << false;
    // The operator is the last character, not the mark that was found: the + is removed, and b is
    // both operator and end of the name.
    QTest::newRow("mark inside, last character is the operator") << QByteArray("a+b") << true << "ab"
                                                                 << "" << QChar(QLatin1Char('b')) << false;
    QTest::newRow("dash lost in a marked name") << QByteArray("Zone-1.Mute?") << true << "Zone1.Mute"
                                                << "" << QChar(QLatin1Char('?')) << false;
    // A valid = is looked at before the marks, so the dash stays part of the name.
    QTest::newRow("dash kept in an assignment") << QByteArray("Zone-1.Mute=On") << true << "Zone-1.Mute"
                                                << "On" << eq << false;
    QTest::newRow("neither = nor mark") << QByteArray("Main.Mute") << false << "Old.Name"
                                        << "Old" << eq << false;
    QTest::newRow("zero first byte: two address bytes")
            << QByteArray("\0\x07Main.Mute=On", 14) << true << "Main.Mute"
            << "On" << eq << true;
    // The address is logged before the rest is judged, so the message comes even though the line
    // is refused.
    QTest::newRow("zero first byte, nothing behind the address") << QByteArray("\0\x07", 2) << false << "Old.Name"
                                                                 << "Old" << eq << true;
    // Handled as if its first byte were zero, hence the address message.
    QTest::newRow("empty line") << QByteArray() << false << "Old.Name"
                                << "Old" << eq << true;
    // The explicit length of 18 carries the bytes behind the NUL into the test; the parser has to
    // stop at the NUL and ignore Other=6.
    QTest::newRow("NUL in the middle ends the text")
            << QByteArray("Main.Vol=5\0Other=6", 18) << true << "Main.Vol"
            << "5" << eq << false;
    QTest::newRow("NUL before the =") << QByteArray("Main.Vol\0=5", 11) << false << "Old.Name"
                                      << "Old" << eq << false;
    // Trimming has to work on decoded characters: the no-break space and the em space take several
    // bytes each in UTF-8.
    QTest::newRow("unicode white space trimmed")
            << QStringLiteral("\u00a0Main.Mute\t=\u2003On\r\n").toUtf8() << true << "Main.Mute"
            << "On" << eq << false;
    QTest::newRow("UTF-8 name") << QStringLiteral("K\u00fcche.Mute=On").toUtf8() << true << QStringLiteral("K\u00fcche.Mute")
                                << "On" << eq << false;
}

void tst_Variable::parseByteArray()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, taken);
    QFETCH(QString, prefix);
    QFETCH(QString, value);
    QFETCH(QChar, op);
    QFETCH(bool, address);

    Variable aVariable;
    QXmlStreamAttributes aAttributes;
    aAttributes.append(QStringLiteral("displaySuffix"), QStringLiteral("dB"));
    aVariable.parseAttributes(aAttributes);
    aVariable.setNotEquals(true);
    // Gives the record a known name and value, so that a refused line has something to keep.
    QVERIFY(aVariable.parseByteArray("Old.Name=Old"));

    MessageCapture aLog;
    QCOMPARE(aVariable.parseByteArray(line), taken);
    QCOMPARE(aVariable.prefix(), prefix);
    QCOMPARE(aVariable.value(), value);
    // The comparison above cannot tell an empty value from a null one.
    QVERIFY(!aVariable.value().isNull());
    QCOMPARE(aVariable.getOperator(), op);
    // The owner's part of the record is never touched by a line.
    QCOMPARE(aVariable.attributes(), aAttributes);
    QVERIFY(aVariable.isNotEquals());
    QCOMPARE(aLog.lines(), address ? QStringList {QStringLiteral("address present")} : QStringList());
    // Written back with = whatever the operator was: a record read from Main.Mute? gives
    // Main.Mute= here.
    QCOMPARE(aVariable.stringValue(), prefix + QLatin1Char('=') + value);
}

// The name is split at its dots and empty parts are dropped. With two or more parts the first is
// replaced, so A..B. has the parts A and B and becomes P.B.
void tst_Variable::setVariablePrefix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("renamed");
    QTest::newRow("one part") << "Mute"
                              << "P.Mute";
    QTest::newRow("two parts") << "A.B"
                               << "P.B";
    QTest::newRow("empty parts dropped") << "A..B."
                                         << "P.B";
    QTest::newRow("three parts") << "A.B.C"
                                 << "P.B.C";
    QTest::newRow("empty name") << ""
                                << "P.";
    // One part is left after the split, but the new prefix and a dot go before the whole old name,
    // not before that part: P. and .Mute. make P..Mute.
    QTest::newRow("one part between dots keeps the old name") << ".Mute."
                                                              << "P..Mute.";
}

void tst_Variable::setVariablePrefix()
{
    QFETCH(QString, name);
    QFETCH(QString, renamed);
    Variable aVariable(name);
    QCOMPARE(aVariable.prefix(), name);
    aVariable.setVariablePrefix(QStringLiteral("P"));
    QCOMPARE(aVariable.prefix(), renamed);
}

void tst_Variable::copyTakesEverythingButTheOperator()
{
    Variable aFresh;
    QCOMPARE(aFresh.getOperator(), QChar());
    QVERIFY(!aFresh.prefix().isNull());
    QVERIFY(!aFresh.value().isNull());
    QVERIFY(!aFresh.isNotEquals());

    // The constructor takes the name as it stands; blanks are trimmed when a line is parsed.
    Variable aSource(QStringLiteral("  Raw name  "));
    QCOMPARE(aSource.prefix(), QStringLiteral("  Raw name  "));
    QXmlStreamAttributes aAttributes;
    aAttributes.append(QStringLiteral("displaySuffix"), QStringLiteral("%"));
    aSource.parseAttributes(aAttributes);
    aSource.setNotEquals(true);
    QVERIFY(aSource.parseByteArray("Main.Volume = 40"));
    QCOMPARE(aSource.getOperator(), QLatin1Char('='));

    Variable aCopy(&aSource);
    QCOMPARE(aCopy.prefix(), QStringLiteral("Main.Volume"));
    QCOMPARE(aCopy.value(), QStringLiteral("40"));
    QCOMPARE(aCopy.attributes(), aAttributes);
    QVERIFY(aCopy.isNotEquals());
    QCOMPARE(aCopy.getOperator(), QChar());

    // The cast selects the pointer constructor. A null source gives an empty record instead of a
    // crash.
    Variable aFromNothing(static_cast<Variable *>(nullptr));
    QVERIFY(aFromNothing.prefix().isEmpty());
    QCOMPARE(aFromNothing.getOperator(), QChar());

    aCopy.setVariableValue(QStringLiteral(" 41 "));
    QCOMPARE(aCopy.value(), QStringLiteral(" 41 "));
    QVERIFY(aCopy.parseByteArray("Main.Volume?"));
    // A marked line also empties the value, so the 41 set before is gone.
    QCOMPARE(aCopy.stringValue(), QStringLiteral("Main.Volume="));
}

void tst_Variable::valueWithSuffix()
{
    Variable aVariable;
    QVERIFY(aVariable.parseByteArray("Main.Volume=-20"));
    QCOMPARE(aVariable.valueWithSuffix(), aVariable.value());

    QXmlStreamAttributes aAttributes;
    aAttributes.append(QStringLiteral("min"), QStringLiteral("-80"));
    aAttributes.append(QStringLiteral("displaySuffix"), QStringLiteral(" dB"));
    aAttributes.append(QStringLiteral("displaySuffix"), QStringLiteral("%"));
    aVariable.parseAttributes(aAttributes);
    QCOMPARE(aVariable.attributes().size(), 3);
    // The first displaySuffix wins and the second is ignored, though both stay in the list. The
    // blank belongs to the suffix; none is added.
    QCOMPARE(aVariable.valueWithSuffix(), QStringLiteral("-20 dB"));
}

QTEST_GUILESS_MAIN(tst_Variable)
#include "tst_variable.moc"

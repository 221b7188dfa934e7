/*
 * Feeds iPortProbeReader JSON answers, whole and in pieces, and checks what ends up in an
 * iPortDevice. The table-driven part hands complete byte arrays to readAnswerBytes; the rest
 * drives append on a reader of its own, cutting one answer at successive positions or sending
 * blanks until the reader gives up. Readers and devices are locals, so the tests share no state
 * and can run in any order.
 */
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"
#include "iport/iPortProbeReader.h"

#include <QtTest>

namespace {

// "A|B" as a list; "" as none, "|" as two empty texts.
QStringList list(const char *sItems)
{
    // Splitting an empty text would give one empty item, so the empty case is answered before the
    // split.
    const QString s = QString::fromUtf8(sItems);
    return s.isEmpty() ? QStringList() : s.split(QLatin1Char('|'));
}

} // namespace

class tst_iPortProbeReader : public QObject
{
    Q_OBJECT

private slots:
    void readsKeys_data();
    void readsKeys();
    void joinsChunks();
    void boundAndErrors();
};

// A row holds one answer and the fields expected from it. "kept" is the id readsKeys sets
// beforehand, so it marks the rows where reading must leave deviceid alone.
void tst_iPortProbeReader::readsKeys_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("deviceid");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("macaddr");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("states");

    // B stands before A to show that the keys keep the order of the answer and are not sorted.
    // "uptime" has no field to go to and must not disturb the rest.
    QTest::newRow("full") << QByteArray(R"({"deviceid":"D1","model":"SM","macaddr":"aa:bb","version":"2.0",)"
                                        R"("uptime":"9","keys":[{"label":"B","state":"on"},{"label":"A","state":"off"}]})")
                          << "D1"
                          << "SM"
                          << "aa:bb"
                          << "2.0" << list("B|A") << list("on|off");
    QTest::newRow("deviceid null stays") << QByteArray(R"({"deviceid":null,"model":"SM"})")
                                         << "kept"
                                         << "SM"
                                         << ""
                                         << "" << list("") << list("");
    QTest::newRow("deviceid absent stays") << QByteArray(R"({"model":"SM","keys":[]})")
                                           << "kept"
                                           << "SM"
                                           << ""
                                           << "" << list("") << list("");
    // Unlike null, a number under deviceid does replace the old id, with an empty text. The object
    // in "keys" still counts as a key with empty label and state, while the bare "x" must not
    // upset the reading.
    QTest::newRow("numbers are no strings")
            << QByteArray(R"({"deviceid":7,"model":5,"macaddr":true,"version":{},"keys":[{"label":3,"state":null},"x"]})")
            << ""
            << ""
            << ""
            << "" << list("|") << list("|");
    // Valid JSON without an object at the top is no error: reading succeeds and finds nothing.
    QTest::newRow("array top level") << QByteArray(R"([{"model":"SM"}])")
                                     << "kept"
                                     << ""
                                     << ""
                                     << "" << list("") << list("");
    QTest::newRow("keys not an array") << QByteArray(R"({"model":"SM","keys":{"label":"A"}})")
                                       << "kept"
                                       << "SM"
                                       << ""
                                       << "" << list("") << list("");
    // The length 3 is needed, since fromUtf16 would otherwise stop at the NUL and expect just "S".
    QTest::newRow("NUL in a value") << QByteArray(R"({"model":"S\u0000M"})")
                                    << "kept" << QString::fromUtf16(u"S\u0000M", 3) << ""
                                    << "" << list("")
                                    << list("");
}

void tst_iPortProbeReader::readsKeys()
{
    QFETCH(QByteArray, answer);
    iPortDevice aDevice;
    aDevice.IP = QStringLiteral("10.0.0.9");
    aDevice.deviceid = QStringLiteral("kept");
    QString sError;
    QVERIFY2(iPortProbeReader::readAnswerBytes(answer, &aDevice, &sError), qPrintable(sError));

    QTEST(aDevice.deviceid, "deviceid");
    QTEST(aDevice.model, "model");
    QCOMPARE(aDevice.modelIP, aDevice.model + QStringLiteral(" / 10.0.0.9"));
    QTEST(aDevice.macaddr, "macaddr");
    QTEST(aDevice.version, "version");
    QTEST(aDevice.keyLabels, "labels");
    QStringList lStates;
    QStringList lLabels;
    // Checked against the same column as keyLabels, so the raw buttons and the label list must
    // agree in number and order.
    for (const iPortButton *pButton : qAsConst(aDevice.rawButtons)) {
        lLabels.append(pButton->label);
        lStates.append(pButton->state);
    }
    QTEST(lLabels, "labels");
    QTEST(lStates, "states");
    // Reading fills rawButtons alone; the configured controls stay empty and the port keeps its
    // default.
    QVERIFY(aDevice.buttons.isEmpty());
    QCOMPARE(aDevice.port, 10001);
}

void tst_iPortProbeReader::joinsChunks()
{
    const QByteArray aAnswer = R"({"model":"SM","keys":[{"label":"A"},{"label":"B"}]})"
                               "\r\n";
    // The last two bytes are the line end, so the largest cut still lacks the closing brace and
    // the first piece can never be complete. Both halves go to one reader, which has to keep the
    // first.
    for (int nCut = 1; nCut < aAnswer.size() - 2; ++nCut) {
        iPortProbeReader aReader;
        QCOMPARE(aReader.append(aAnswer.left(nCut)), iPortProbeReader::Incomplete);
        QCOMPARE(aReader.append(aAnswer.mid(nCut)), iPortProbeReader::Complete);
        iPortDevice aDevice;
        iPortProbeReader::readAnswer(aReader.document(), &aDevice);
        QCOMPARE(aDevice.keyLabels, list("A|B"));
    }
}

void tst_iPortProbeReader::boundAndErrors()
{
    iPortProbeReader aReader;
    // Text that can never become JSON still counts as Incomplete; the reason is found in
    // errorString.
    QCOMPARE(aReader.append("garbage"), iPortProbeReader::Incomplete);
    QVERIFY(!aReader.errorString().isEmpty());
    aReader.clear();
    QVERIFY(aReader.isEmpty());

    // A keypad that sends without end is cut off at the bound.
    const QByteArray aChunk(iPortProbeReader::chunkSize, ' ');
    iPortProbeReader::Status eStatus = iPortProbeReader::Incomplete;
    int nChunks = 0;
    // The open bracket is never closed and blanks are legal between JSON tokens, so the answer
    // stays unfinished. The limit of 1000 turns a missing bound into a failed comparison instead
    // of an endless loop.
    while (eStatus == iPortProbeReader::Incomplete && nChunks < 1000) {
        eStatus = aReader.append(nChunks == 0 ? QByteArray("[") : aChunk);
        ++nChunks;
    }
    QCOMPARE(eStatus, iPortProbeReader::TooLong);
    // The single "[" is counted as a full chunk, and the chunk that crosses the bound may do so
    // part way, hence the slack of two chunks.
    QVERIFY(nChunks * iPortProbeReader::chunkSize <= iPortProbeReader::maxAnswerSize + 2 * iPortProbeReader::chunkSize);

    iPortDevice aDevice;
    QString sError;
    QVERIFY(!iPortProbeReader::readAnswerBytes(QByteArray(), &aDevice, &sError));
    QVERIFY(!sError.isEmpty());
    QVERIFY(!iPortProbeReader::readAnswerBytes("{\"model\":", &aDevice, &sError));
    QVERIFY(aDevice.model.isEmpty());
}

QTEST_APPLESS_MAIN(tst_iPortProbeReader)
#include "tst_iportprobereader.moc"

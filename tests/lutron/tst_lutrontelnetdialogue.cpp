// The login decisions of the Lutron page, chunk by chunk, without a socket.

#include "lutron/LutronTelnetDialogue.h"

#include <QtTest>

using Step = LutronTelnetDialogue::Step;
// QTest::addColumn and QFETCH carry the expected list through Qt's meta-type system, so the list
// of steps has to be declared to it before either is used.
Q_DECLARE_METATYPE(QList<Step>)

class tst_LutronTelnetDialogue : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with steps() by its _data suffix and runs steps() once for each row,
    // so the two names must change together.
    void steps_data();
    void steps();
    void lineAndMask();
    void replies();
    void sendable_data();
    void sendable();
};

void tst_LutronTelnetDialogue::steps_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<Step>>("expected");
    using D = LutronTelnetDialogue;
    // Each row pairs the chunks received with the steps expected of them, one step for each chunk
    // in the same order.
    QTest::newRow("good login") << QList<QByteArray> {"login: ", "password: ", "\r\nGNET> "}
                                << QList<Step> {D::SendUsername, D::SendPassword, D::Prompt};
    QTest::newRow("QNET prompt") << QList<QByteArray> {"login: ", "password: ", "QNET> "}
                                 << QList<Step> {D::SendUsername, D::SendPassword, D::Prompt};
    // The last chunk holds both the refusal and a new prompt. Taking the prompt first would send
    // the username again after a rejected login.
    QTest::newRow("bad login wins over login:") << QList<QByteArray> {"login: ", "password: ", "bad login\r\nlogin: "}
                                                << QList<Step> {D::SendUsername, D::SendPassword, D::BadLogin};
    // Both prompts sit in one chunk with the password's in front, yet the username is asked for.
    // The order of the checks decides, not the position in the text.
    QTest::newRow("login: before password:") << QList<QByteArray> {"password: login: "} << QList<Step> {D::SendUsername};
    QTest::newRow("asked twice, then a prompt")
            << QList<QByteArray> {"login: ", "password: ", "login: ", "password: ", "GNET> "}
            << QList<Step> {D::SendUsername, D::SendPassword, D::SendUsername, D::SendPassword, D::Prompt};
    // Two answers to the same prompt are allowed. The third request gets BadLogin instead of a
    // third try, which keeps a controller that goes on asking from looping forever.
    QTest::newRow("third login: is a refusal")
            << QList<QByteArray> {"login: ", "password: ", "login: ", "password: ", "login: "}
            << QList<Step> {D::SendUsername, D::SendPassword, D::SendUsername, D::SendPassword, D::BadLogin};
    // The password prompt is counted on its own: no username was asked for here, and the third
    // request is still refused.
    QTest::newRow("third password: is a refusal") << QList<QByteArray> {"password:", "password:", "password:"}
                                                  << QList<Step> {D::SendPassword, D::SendPassword, D::BadLogin};
    QTest::newRow("banner") << QList<QByteArray> {"Welcome to the terminal\r\n"} << QList<Step> {D::WrongController};
    // Chunks are judged singly and not joined, so the second half does not complete the prompt
    // begun by the first.
    QTest::newRow("split prompt") << QList<QByteArray> {"log", "in: "} << QList<Step> {D::WrongController, D::WrongController};
    QTest::newRow("blank chunk") << QList<QByteArray> {" \r\n"} << QList<Step> {D::Blank};
    // A chunk of nothing but white space gives Blank and leaves the dialogue where it was, so the
    // password prompt after it is still answered.
    QTest::newRow("lone line break before the password prompt")
            << QList<QByteArray> {"login: ", "\r\n", "password: ", "\r\n", "GNET> "}
            << QList<Step> {D::SendUsername, D::Blank, D::SendPassword, D::Blank, D::Prompt};
    // The username line sent is "lutron\r\n". Its six letters come back as six Echo steps, while
    // its two line-end bytes are Blank. The password echo shows that a piece may also be longer
    // than one byte.
    QTest::newRow("echo one byte at a time")
            << QList<QByteArray> {"login: ", "l", "u", "t", "r", "o", "n", "\r", "\n", "password: ", "i", "n", "t",
                                  "egration", "\r\n", "\r\nGNET> "}
            << QList<Step> {D::SendUsername, D::Echo, D::Echo, D::Echo, D::Echo, D::Echo, D::Echo, D::Blank,
                            D::Blank, D::SendPassword, D::Echo, D::Echo, D::Echo, D::Echo, D::Blank, D::Prompt};
    // The second chunk ends the username's echo and also brings the next prompt. The prompt has to
    // win, or the password would never be sent.
    QTest::newRow("password echo in two") << QList<QByteArray> {"login: ", "lutron\r\npassword: ", "integr", "ation\r\n"}
                                          << QList<Step> {D::SendUsername, D::SendPassword, D::Echo, D::Echo};
    QTest::newRow("terminal line break") << QList<QByteArray> {"login: ", "lutron\r\0", "password: "}
                                         << QList<Step> {D::SendUsername, D::Echo, D::SendPassword};
    // The first four letters agree with what was sent, but the chunk as a whole does not, so it is
    // no echo.
    QTest::newRow("echo of what was not sent") << QList<QByteArray> {"login: ", "lutrin"}
                                               << QList<Step> {D::SendUsername, D::WrongController};
    QTest::newRow("echo out of order") << QList<QByteArray> {"login: ", "tu"} << QList<Step> {D::SendUsername, D::WrongController};
    // An echo is used up when it has been matched: the same word a second time is foreign text.
    QTest::newRow("echo only once") << QList<QByteArray> {"login: ", "lutron", "lutron"}
                                    << QList<Step> {D::SendUsername, D::Echo, D::WrongController};
    // An echo with anything else behind it does not pass as one, so a banner cannot hide after the
    // username.
    QTest::newRow("echo and a banner") << QList<QByteArray> {"login: ", "lutron Welcome"}
                                       << QList<Step> {D::SendUsername, D::WrongController};
    // The same word that passes as an echo above is rejected here, because no sent() call came
    // before it.
    QTest::newRow("nothing sent, nothing echoed") << QList<QByteArray> {"lutron"} << QList<Step> {D::WrongController};
    QTest::newRow("telnet options") << QList<QByteArray> {"\xff\xfd\x18\xff\xfd\x20"} << QList<Step> {D::WrongController};
    QTest::newRow("case matters") << QList<QByteArray> {"Login: "} << QList<Step> {D::WrongController};
    // Once the prompt has been seen the login is over, and even "bad login" no longer changes the
    // outcome.
    QTest::newRow("after the prompt everything is dropped")
            << QList<QByteArray> {"GNET> ", "login: ", "bad login", "junk"}
            << QList<Step> {D::Prompt, D::Drop, D::Drop, D::Drop};
}

void tst_LutronTelnetDialogue::steps()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<Step>, expected);
    LutronTelnetDialogue dialogue;
    QList<Step> got;
    // The three calls keep the order of a live session: judge the chunk, work out the reply, then
    // record it with sent(). Without that record the echo rows would get WrongController.
    for (const QByteArray &chunk : chunks) {
        const Step step = dialogue.next(chunk);
        got.append(step);
        // As the page: what it writes may come back.
        const QByteArray written
                = LutronTelnetDialogue::reply(step, QStringLiteral("lutron"), QStringLiteral("integration"));
        // Steps with no reply must not be recorded, since nothing of theirs can come back.
        if (!written.isEmpty())
            dialogue.sent(written);
    }
    QCOMPARE(got, expected);
    // Checked after every row, so no mix of prompts may push either count past the limit.
    QVERIFY(dialogue.usernameAnswers() <= LutronTelnetDialogue::kMaxAnswers);
    QVERIFY(dialogue.passwordAnswers() <= LutronTelnetDialogue::kMaxAnswers);
    // A new attempt starts afresh.
    dialogue.reset();
    QVERIFY(!dialogue.isConnected());
    // For the rows that ended in a refusal this also shows that the counts were cleared, and for
    // the one that ended in Drop that the finished state was.
    QCOMPARE(dialogue.next("login: "), LutronTelnetDialogue::SendUsername);
}

void tst_LutronTelnetDialogue::lineAndMask()
{
    QCOMPARE(LutronTelnetDialogue::line(QStringLiteral("lutron")), QByteArray("lutron\r\n"));
    // The accented letter must leave as the single Latin-1 byte E9, not as the two bytes UTF-8
    // would make of it.
    QCOMPARE(LutronTelnetDialogue::line(QStringLiteral("caf\u00e9")), QByteArray("caf\xe9\r\n"));
    // Both occurrences are covered, and a six-letter password becomes eight stars. The four-letter
    // one below gives eight as well, so the mask does not tell the length.
    QCOMPARE(LutronTelnetDialogue::maskedText("s3cret\r\nGNET> s3cret", QStringLiteral("s3cret")),
             QStringLiteral("********\r\nGNET> ********"));
    QCOMPARE(LutronTelnetDialogue::maskedText("caf\xe9\r\n", QStringLiteral("caf\u00e9")), QStringLiteral("********\r\n"));
    // With no password there is nothing to look for, and the text must come through unchanged.
    QCOMPARE(LutronTelnetDialogue::maskedText("login: ", QString()), QStringLiteral("login: "));

    // Once the password went out, nothing received is logged as it came:
    // a piece of its echo would pass any mask.
    LutronTelnetDialogue dialogue;
    QVERIFY(!dialogue.hidesReceived());
    QCOMPARE(dialogue.next("login: "), LutronTelnetDialogue::SendUsername);
    QVERIFY(!dialogue.hidesReceived());
    QCOMPARE(dialogue.next("password: "), LutronTelnetDialogue::SendPassword);
    // The flag turns on as soon as next() asks for the password, before sent() is called.
    QVERIFY(dialogue.hidesReceived());
    // "s3c" is only half of "s3cret", so a search for the whole password would let it through.
    // With the last argument true, just the step and the byte count are logged.
    QCOMPARE(LutronTelnetDialogue::logText("s3c", LutronTelnetDialogue::Echo, QStringLiteral("s3cret"), true),
             QStringLiteral("Echo, 3 bytes after the password, not shown"));
    QCOMPARE(LutronTelnetDialogue::logText("s3cret\r\nGNET> ", LutronTelnetDialogue::Prompt, QStringLiteral("s3cret"), false),
             QStringLiteral("********\r\nGNET> "));
    dialogue.reset();
    QVERIFY(!dialogue.hidesReceived());
}

void tst_LutronTelnetDialogue::replies()
{
    using D = LutronTelnetDialogue;
    const QString user = QStringLiteral("lutron");
    const QString password = QStringLiteral("integration");
    // The reply has the same form as line() gives: the credential followed by carriage return and
    // line feed.
    QCOMPARE(D::reply(D::SendUsername, user, password), QByteArray("lutron\r\n"));
    QCOMPARE(D::reply(D::SendPassword, user, password), QByteArray("integration\r\n"));
    // Every other step writes nothing.
    for (const Step step : {D::Drop, D::BadLogin, D::Prompt, D::WrongController})
        QVERIFY(D::reply(step, user, password).isEmpty());
}

void tst_LutronTelnetDialogue::sendable_data()
{
    QTest::addColumn<QString>("credential");
    QTest::addColumn<bool>("sendable");
    QTest::newRow("plain") << QStringLiteral("lutron") << true;
    QTest::newRow("blank inside") << QStringLiteral("a b") << true;
    QTest::newRow("latin-1 letter") << QStringLiteral("caf\u00e9") << true;
    QTest::newRow("empty") << QString() << false;
    // A credential is sent as one line, so a line feed inside it would end that line early and
    // send the rest as a second one.
    QTest::newRow("line feed") << QStringLiteral("lutron\nGNET") << false;
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << false;
    // Built from a QChar so that the string really holds one character and does not fall under the
    // empty case.
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("DEL") << QStringLiteral("a\u007f") << false;
    // U+0085 fits in one Latin-1 byte just as the accented letter above does, so fitting is not
    // enough: control characters in the upper half are refused too.
    QTest::newRow("C1 next line") << QStringLiteral("a\u0085b") << false;
}

void tst_LutronTelnetDialogue::sendable()
{
    QFETCH(QString, credential);
    QFETCH(bool, sendable);
    QCOMPARE(LutronTelnetDialogue::isSendable(credential), sendable);
}

// The moc include below belongs to this: a Q_OBJECT class defined in a .cpp file needs its
// generated code compiled in the same file.
QTEST_MAIN(tst_LutronTelnetDialogue)
#include "tst_lutrontelnetdialogue.moc"

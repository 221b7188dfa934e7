// The login decisions of the Lutron page, chunk by chunk, without a socket.

#include "lutron/LutronTelnetDialogue.h"

#include <QtTest>

using Step = LutronTelnetDialogue::Step;
Q_DECLARE_METATYPE(QList<Step>)

class tst_LutronTelnetDialogue : public QObject
{
    Q_OBJECT

private slots:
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
    QTest::newRow("good login") << QList<QByteArray> {"login: ", "password: ", "\r\nGNET> "}
                                << QList<Step> {D::SendUsername, D::SendPassword, D::Prompt};
    QTest::newRow("QNET prompt") << QList<QByteArray> {"login: ", "password: ", "QNET> "}
                                 << QList<Step> {D::SendUsername, D::SendPassword, D::Prompt};
    QTest::newRow("bad login wins over login:") << QList<QByteArray> {"login: ", "password: ", "bad login\r\nlogin: "}
                                                << QList<Step> {D::SendUsername, D::SendPassword, D::BadLogin};
    QTest::newRow("login: before password:") << QList<QByteArray> {"password: login: "} << QList<Step> {D::SendUsername};
    QTest::newRow("asked twice, then a prompt")
            << QList<QByteArray> {"login: ", "password: ", "login: ", "password: ", "GNET> "}
            << QList<Step> {D::SendUsername, D::SendPassword, D::SendUsername, D::SendPassword, D::Prompt};
    QTest::newRow("third login: is a refusal")
            << QList<QByteArray> {"login: ", "password: ", "login: ", "password: ", "login: "}
            << QList<Step> {D::SendUsername, D::SendPassword, D::SendUsername, D::SendPassword, D::BadLogin};
    QTest::newRow("third password: is a refusal") << QList<QByteArray> {"password:", "password:", "password:"}
                                                  << QList<Step> {D::SendPassword, D::SendPassword, D::BadLogin};
    QTest::newRow("banner") << QList<QByteArray> {"Welcome to the terminal\r\n"} << QList<Step> {D::WrongController};
    QTest::newRow("split prompt") << QList<QByteArray> {"log", "in: "} << QList<Step> {D::WrongController, D::WrongController};
    QTest::newRow("blank chunk") << QList<QByteArray> {" \r\n"} << QList<Step> {D::WrongController};
    QTest::newRow("telnet options") << QList<QByteArray> {"\xff\xfd\x18\xff\xfd\x20"} << QList<Step> {D::WrongController};
    QTest::newRow("case matters") << QList<QByteArray> {"Login: "} << QList<Step> {D::WrongController};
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
    for (const QByteArray &chunk : chunks)
        got.append(dialogue.next(chunk));
    QCOMPARE(got, expected);
    QVERIFY(dialogue.usernameAnswers() <= LutronTelnetDialogue::kMaxAnswers);
    QVERIFY(dialogue.passwordAnswers() <= LutronTelnetDialogue::kMaxAnswers);
    // A new attempt starts afresh.
    dialogue.reset();
    QVERIFY(!dialogue.isConnected());
    QCOMPARE(dialogue.next("login: "), LutronTelnetDialogue::SendUsername);
}

void tst_LutronTelnetDialogue::lineAndMask()
{
    QCOMPARE(LutronTelnetDialogue::line(QStringLiteral("lutron")), QByteArray("lutron\r\n"));
    QCOMPARE(LutronTelnetDialogue::line(QStringLiteral("caf\u00e9")), QByteArray("caf\xe9\r\n"));
    QCOMPARE(LutronTelnetDialogue::maskedText("s3cret\r\nGNET> s3cret", QStringLiteral("s3cret")),
             QStringLiteral("********\r\nGNET> ********"));
    QCOMPARE(LutronTelnetDialogue::maskedText("caf\xe9\r\n", QStringLiteral("caf\u00e9")), QStringLiteral("********\r\n"));
    QCOMPARE(LutronTelnetDialogue::maskedText("login: ", QString()), QStringLiteral("login: "));
}

void tst_LutronTelnetDialogue::replies()
{
    using D = LutronTelnetDialogue;
    const QString user = QStringLiteral("lutron");
    const QString password = QStringLiteral("integration");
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
    QTest::newRow("line feed") << QStringLiteral("lutron\nGNET") << false;
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << false;
    QTest::newRow("NUL") << QString(QChar(0)) << false;
    QTest::newRow("DEL") << QStringLiteral("a\u007f") << false;
    QTest::newRow("C1 next line") << QStringLiteral("a\u0085b") << false;
}

void tst_LutronTelnetDialogue::sendable()
{
    QFETCH(QString, credential);
    QFETCH(bool, sendable);
    QCOMPARE(LutronTelnetDialogue::isSendable(credential), sendable);
}

QTEST_MAIN(tst_LutronTelnetDialogue)
#include "tst_lutrontelnetdialogue.moc"

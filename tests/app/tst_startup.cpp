/*
 * Checks how the program starts, from two sides: some tests call the command line parser and the
 * log handler inside this process, others run the real program as a child and read its output,
 * exit code and log. The handler keeps its state in globals and finds its log through HOME, so
 * init() resets the globals before each test and points HOME at a new temporary folder. The
 * resource tests load the built-in fonts and images. main() has a second role: with one
 * environment variable set, this same binary becomes the child that dies on a fatal message.
 */
#include <QtTest>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "app/CommandLineOptions.h"
#include "app/LogMessageHandler.h"

// Lets the enum travel in a QVariant, which addColumn() and QFETCH need. It must stand outside the
// unnamed namespace.
Q_DECLARE_METATYPE(CommandLineOptions::Outcome)

namespace {

// These texts are compared byte for byte with the program's output, so a change of version or
// wording there has to be made here as well.
const QByteArray kVersionText = "Quilo Integration Utility 1.4.0\n";
const QByteArray kUsageText = "Quilo Integration Utility 1.4.0 invalid command line, valid paramaters:\n"
                              "--version      Display version and exit.\n"
                              "--stderr       Log to stderr instead of syslog.\n"
                              "--debug N      Set debug level to N (default: 0)\n";
const QByteArray kNoDisplayLine = "Quilo Integration Utility needs a graphical display: set DISPLAY or WAYLAND_DISPLAY.\n";

// Everything written to file descriptor 2 while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        // Text still in stdio's buffer belongs to the old target, so it goes out before the
        // switch. Descriptor 2 is then replaced itself, which also catches writes that bypass
        // stdio.
        std::fflush(stderr);
        m_nSaved = dup(2);
        dup2(m_file.handle(), 2);
    }
    // Covers a test that returns on a failed check before take(): without it later output of the
    // process would land in the temporary file.
    ~StderrCapture() { restore(); }

    // Ends the capture and returns what was written. A second QFile is used because it starts at
    // offset 0, while m_file's descriptor shares its offset with the writes made through
    // descriptor 2.
    QByteArray take()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    void restore()
    {
        // Both take() and the destructor come here; -1 marks the work as done, so the saved
        // descriptor is not closed twice.
        if (m_nSaved < 0)
            return;
        // What stdio still holds was written during the capture and has to reach the file before
        // descriptor 2 is switched back.
        std::fflush(stderr);
        dup2(m_nSaved, 2);
        close(m_nSaved);
        m_nSaved = -1;
    }

    QTemporaryFile m_file;
    int m_nSaved = -1;
};

// Calls the handler directly with an empty context. Qt's own dispatch is left out, and with it the
// abort Qt adds after a fatal message.
void logRaw(QtMsgType type, const QString &text)
{
    logMessageHandler(type, QMessageLogContext(), text);
}

// A child environment on the offscreen platform with its own home, and a
// private runtime folder so Qt prints nothing of its own before the handler.
QProcessEnvironment childEnvironment(const QString &sHome, const QString &sLocale = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!sLocale.isEmpty())
        env.insert(QStringLiteral("LC_ALL"), sLocale);
    env.insert(QStringLiteral("HOME"), sHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString sRuntime = sHome + QStringLiteral("/runtime");
    QDir().mkpath(sRuntime);
    QFile::setPermissions(sRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);
    return env;
}

// The marker keeps a missing file apart from an empty one. It holds no line feed, so a count of
// lines gives 0 for it.
QByteArray readFile(const QString &sPath)
{
    QFile file(sPath);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void parseCommandLine_data();
    void parseCommandLine();
    void programCommandLine_data();
    void programCommandLine();

    void programLog_data();
    void programLog();
    void logFileKeepsFromTheSecondMessage();
    void consolePrefixes_data();
    void consolePrefixes();
    void messageTextIsData_data();
    void messageTextIsData();
    void concurrentMessagesStayWhole();
    void negativeLevelWritesNothing();
    void fatalMessageAborts_data();
    void fatalMessageAborts();
    void unopenableLogFileRetries();

    void resourceFonts_data();
    void resourceFonts();
    void resourceImages_data();
    void resourceImages();

private:
    QByteArray m_savedHome;
    QScopedPointer<QTemporaryDir> m_pHome;
};

void tst_Startup::initTestCase()
{
    m_savedHome = qgetenv("HOME");
}

// Qt Test calls this before each data row, not just each test function, so rows share neither log
// file nor settings.
void tst_Startup::init()
{
    // The file has to be closed before its folder goes: resetting m_pHome below deletes the
    // previous test's folder.
    logFile.close();
    logFile.setFileName(QString());
    bGlobalLogToStderr = false;
    nGlobalDebugLevel = 0;
    m_pHome.reset(new QTemporaryDir);
    QVERIFY(m_pHome->isValid());
    // The handler finds its log through HOME, so this is what sends it to the new folder.
    qputenv("HOME", QFile::encodeName(m_pHome->path()));
}

void tst_Startup::cleanupTestCase()
{
    logFile.close();
    qputenv("HOME", m_savedHome);
}

void tst_Startup::parseCommandLine_data()
{
    QTest::addColumn<QByteArrayList>("args");
    QTest::addColumn<CommandLineOptions::Outcome>("outcome");
    QTest::addColumn<bool>("toStderr");
    QTest::addColumn<int>("level");

    const auto Run = CommandLineOptions::Run;
    const auto Version = CommandLineOptions::ShowVersion;
    const auto Invalid = CommandLineOptions::Invalid;

    QTest::newRow("none") << QByteArrayList() << Run << false << 0;
    QTest::newRow("stderr then debug") << QByteArrayList {"--stderr", "--debug", "3"} << Run << true << 3;
    QTest::newRow("debug then stderr") << QByteArrayList {"--debug", "3", "--stderr"} << Run << true << 3;
    QTest::newRow("later debug wins") << QByteArrayList {"--debug", "5", "--debug", "-1"} << Run << false << -1;
    QTest::newRow("level not a number") << QByteArrayList {"--debug", "abc"} << Run << false << 0;
    QTest::newRow("level with junk") << QByteArrayList {"--debug", "3x"} << Run << false << 0;
    // 99999999999 is beyond the 32-bit limit of 2147483647, so the conversion fails and the level
    // is 0 like that of a word.
    QTest::newRow("level overflows") << QByteArrayList {"--debug", "99999999999"} << Run << false << 0;
    QTest::newRow("level empty") << QByteArrayList {"--debug", ""} << Run << false << 0;
    // --debug takes the next argument whatever it is. Here "--version" becomes a level that is not
    // a number, so the outcome is Run with level 0.
    QTest::newRow("level swallows --version") << QByteArrayList {"--debug", "--version"} << Run << false << 0;
    QTest::newRow("version") << QByteArrayList {"--version"} << Version << false << 0;
    QTest::newRow("version after options") << QByteArrayList {"--stderr", "--debug", "3", "--version"} << Version << true << 3;
    QTest::newRow("version stops examination") << QByteArrayList {"--version", "junk", "--debug"} << Version << false << 0;
    QTest::newRow("capital V") << QByteArrayList {"--Version"} << Invalid << false << 0;
    QTest::newRow("debug last") << QByteArrayList {"--debug"} << Invalid << false << 0;
    // An invalid line still reports the level read before the fault, here 2.
    QTest::newRow("debug last after level") << QByteArrayList {"--debug", "2", "--debug"} << Invalid << false << 2;
    QTest::newRow("unknown before version") << QByteArrayList {"--stderr", "foo", "--version"} << Invalid << true << 0;
    QTest::newRow("empty argument") << QByteArrayList {""} << Invalid << false << 0;
    // The length of 10 is given because the text goes on after the NUL: eight characters, the NUL
    // and an x. Cut at the NUL it would read as a valid --stderr.
    QTest::newRow("embedded NUL") << QByteArrayList {QByteArray("--stderr\0x", 10)} << Invalid << false << 0;
}

void tst_Startup::parseCommandLine()
{
    QFETCH(QByteArrayList, args);
    QFETCH(CommandLineOptions::Outcome, outcome);
    QFETCH(bool, toStderr);
    QFETCH(int, level);

    // Both forms of the parser get the program's name as first element, as main would. The :: is
    // needed at the calls, since the test method of the same name hides the function.
    const QByteArrayList full = QByteArrayList {"Quilo"} + args;
    const CommandLineOptions options = ::parseCommandLine(full);
    QCOMPARE(options.outcome, outcome);
    QCOMPARE(options.bLogToStderr, toStderr);
    QCOMPARE(options.nDebugLevel, level);

    // main's argv form agrees wherever an argument has no NUL in it.
    const bool bHasNul = std::any_of(args.cbegin(), args.cend(), [](const QByteArray &arg) { return arg.contains('\0'); });
    if (!bHasNul) {
        QVector<const char *> argv;
        for (const QByteArray &arg : full)
            argv.append(arg.constData());
        const CommandLineOptions fromArgv = ::parseCommandLine(argv.size(), argv.constData());
        QCOMPARE(fromArgv.outcome, outcome);
        QCOMPARE(fromArgv.nDebugLevel, level);
    }
    if (args.isEmpty()) // not even a program name
        QCOMPARE(::parseCommandLine(0, nullptr).outcome, CommandLineOptions::Run);
}

void tst_Startup::programCommandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("headless");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("onlyNoDisplayLine");

    // Each case becomes two rows, with and without a display, and both expect the same output and
    // code: version and usage answers must not depend on a window.
    struct Case
    {
        const char *pName;
        QStringList args;
        QByteArray out;
        int nExit;
    };
    const QString v = QStringLiteral("--version");
    const QString e = QStringLiteral("--stderr");
    const QString d = QStringLiteral("--debug");
    const Case cases[] = {
            {"version", {v}, kVersionText, 0},
            {"version after options", {e, d, QStringLiteral("3"), v}, kVersionText, 0},
            {"version stops examination", {v, QStringLiteral("--bogus")}, kVersionText, 0},
            {"capital V", {QStringLiteral("--Version")}, kUsageText, 255},
            {"debug last", {e, d}, kUsageText, 255},
            {"unknown before version", {e, QStringLiteral("foo"), v}, kUsageText, 255},
    };
    for (const Case &c : cases) {
        QTest::newRow(c.pName) << c.args << false << c.out << c.nExit << false;
        QTest::newRow(QByteArray(QByteArray("no display, ") + c.pName).constData())
                << c.args << true << c.out << c.nExit << false;
    }
    // Valid starts that need a window: without a display they refuse with
    // one line and nothing of Qt's.
    QTest::newRow("no display, no arguments") << QStringList() << true << QByteArray() << 1 << true;
    QTest::newRow("no display, level swallows --version") << QStringList {d, v} << true << QByteArray() << 1 << true;
    QTest::newRow("no display, stderr and word level")
            << QStringList {e, d, QStringLiteral("abc")} << true << QByteArray() << 1 << true;
    // Qt takes its own options before the command line is read.
    QTest::newRow("no display, Qt option") << QStringList {QStringLiteral("-reverse"), e} << true << QByteArray() << 1
                                           << false;
}

void tst_Startup::programCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, headless);
    QFETCH(QByteArray, out);
    QFETCH(int, exitCode);
    QFETCH(bool, onlyNoDisplayLine);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_pHome->path());
    if (headless) {
        // With these gone the program has neither a platform chosen for it nor a display to find.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILO_PROGRAM_PATH), args);
    QVERIFY2(program.waitForFinished(30000), "the program did not end by itself");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(program.readAllStandardOutput(), out);

    const QByteArray err = program.readAllStandardError();
    // The line must be there for exit code 1 and absent for the others; only the marked rows also
    // demand that nothing else was written.
    QCOMPARE(err.contains(kNoDisplayLine), exitCode == 1);
    if (onlyNoDisplayLine)
        QCOMPARE(err, kNoDisplayLine);
    // None of these ends reaches the log handler.
    QVERIFY(!QFile::exists(m_pHome->filePath(QStringLiteral("log.txt"))));
}

void tst_Startup::programLog_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("console");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("locale");

    const QString none;
    QTest::newRow("stderr and level 3") << QStringList {QStringLiteral("--stderr"), QStringLiteral("--debug"), QStringLiteral("3")} << true << true << none;
    QTest::newRow("no arguments") << QStringList() << false << true << none;
    // A negative level silences console and file alike, even with --stderr.
    QTest::newRow("negative level") << QStringList {QStringLiteral("--debug"), QStringLiteral("-1"), QStringLiteral("--stderr")} << false << false << none;
    // A locale with its own digits must not reach the time stamp.
    QTest::newRow("Arabic locale") << QStringList {QStringLiteral("--stderr")} << true << true << QStringLiteral("ar_EG.UTF-8");
}

// Rows that expect a log start with an old file in place and stop once two lines have arrived;
// rows that expect none wait for a time measured on a normal run. The program is not expected to
// end by itself here and is killed in both cases.
void tst_Startup::programLog()
{
    QFETCH(QStringList, args);
    QFETCH(bool, console);
    QFETCH(bool, file);
    QFETCH(QString, locale);

    // Counts line feeds, so a half-written last line is not counted and a missing file gives 0.
    auto lineCount = [](const QString &sPath) { return readFile(sPath).count('\n'); };
    // Runs the program until its log holds two lines (or 10 s pass) and
    // returns how long that took.
    auto runUntilLogged = [&](QProcess &process, const QString &sHome, const QStringList &arguments) {
        process.setProcessEnvironment(childEnvironment(sHome, locale));
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(QUILO_PROGRAM_PATH), arguments);
        process.waitForStarted();
        const QString sLog = sHome + QStringLiteral("/log.txt");
        // The callers look at the log themselves.
        static_cast<void>(QTest::qWaitFor(
                [&] { return lineCount(sLog) >= 2 || process.state() != QProcess::Running; }, 10000));
        return timer.elapsed();
    };

    const QString sLog = m_pHome->filePath(QStringLiteral("log.txt"));
    QProcess program;
    if (!file) {
        // Nothing may appear, so a plain start first measures how long the
        // program takes to log; the silenced one then gets twice that.
        QTemporaryDir referenceHome;
        QProcess reference;
        const qint64 nElapsed = runUntilLogged(reference, referenceHome.path(), QStringList());
        reference.kill();
        reference.waitForFinished();
        // The program always logs while it starts: silence here is a fault.
        QVERIFY2(lineCount(referenceHome.filePath(QStringLiteral("log.txt"))) >= 2,
                 "the program logged nothing while it started");
        program.setProcessEnvironment(childEnvironment(m_pHome->path(), locale));
        program.start(QStringLiteral(QUILO_PROGRAM_PATH), args);
        QVERIFY(program.waitForStarted());
        // A reference run of 300 ms makes this wait 800 ms: twice the time and 200 ms more, which
        // keeps it from being too short when the first figure is tiny.
        QTest::qWait(int(2 * nElapsed + 200));
    } else {
        // A run starts the file afresh.
        QFile old(sLog);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left over from the last run\n");
        old.close();
        runUntilLogged(program, m_pHome->path(), args);
    }
    program.kill();
    program.waitForFinished();

    const QByteArray err = program.readAllStandardError();
    if (file)
        QVERIFY2(QFile::exists(sLog), "the program logged nothing while it started");
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    if (!file) {
        QVERIFY(!QFile::exists(sLog));
        QCOMPARE(err, QByteArray());
        return;
    }

    const QByteArray log = readFile(sLog);
    QList<QByteArray> fileLines = log.split('\n');
    // The log ends with a line feed, so split() leaves an empty last piece. takeLast() in the
    // check removes it, and a line cut short would fail here.
    QVERIFY2(fileLines.size() >= 2 && fileLines.takeLast().isEmpty(), log.constData());
    QVERIFY2(!log.contains("left over"), log.constData());
    // Matches a stamp such as "12:34:56:789 ", thirteen characters with the space; hence the 13 in
    // the lines that follow.
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d $"));
    QVERIFY2(stamp.match(QString::fromLatin1(fileLines.first().left(13))).hasMatch(), log.constData());
    for (QByteArray &line : fileLines) {
        // Lines without a stamp continue a message that held a line feed.
        if (stamp.match(QString::fromLatin1(line.left(13))).hasMatch())
            line.remove(0, 13);
    }

    if (!console) {
        QCOMPARE(err, QByteArray());
        return;
    }
    QList<QByteArray> errLines = err.split('\n');
    // The last piece is empty or a line cut off by the kill; either way it is dropped.
    errLines.removeLast();
    for (QByteArray &line : errLines) {
        // Only the console has these prefixes, so they go before the two outputs are compared.
        for (const char *pPrefix : {"Warning: ", "Critical: ", "Fatal: ", "Unknown: "}) {
            if (line.startsWith(pPrefix)) {
                line.remove(0, int(qstrlen(pPrefix)));
                break;
            }
        }
    }
    // The console carries every message, the file all but the first one.
    bool bFound = false;
    // The file's lines are searched as one unbroken run. The search starts at 1 because the first
    // message is missing from the file, and goes on because that message may fill several lines:
    // with 5 console lines and 3 file lines, offsets 1 and 2 are tried.
    for (int j = 1; j + fileLines.size() <= errLines.size() && !bFound; ++j)
        bFound = errLines.mid(j, fileLines.size()) == fileLines;
    QVERIFY2(bFound, QByteArray(err + "----\n" + log).constData());
}

void tst_Startup::logFileKeepsFromTheSecondMessage()
{
    const QString sLog = m_pHome->filePath(QStringLiteral("log.txt"));
    {
        QFile old(sLog);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("left over from the last run\n");
    }

    // A zone half an hour off whole hours: the stamp is the local time there.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    tzset();
    // The handler takes the zone's offset once a second: from the next one on.
    const qint64 nStartSecond = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() != nStartSecond);

    logRaw(QtDebugMsg, QStringLiteral("8first message opens the file"));
    // The first message creates the file anew, so the old text is gone, but is not itself written
    // to it.
    QCOMPARE(readFile(sLog), QByteArray());

    const QTime before = QTime::currentTime();
    logRaw(QtWarningMsg, QStringLiteral("a warning"));
    // This empty message and the next, whose text ends at a leading NUL, leave no line: five
    // messages give three lines.
    logRaw(QtDebugMsg, QString());
    logRaw(QtDebugMsg, QString(QChar(0)) + QStringLiteral("hidden after NUL"));
    logRaw(QtCriticalMsg, QStringLiteral("0critical"));
    logRaw(QtInfoMsg, QStringLiteral("Gr\u00f6\u00dfe \u2713"));
    const QTime after = QTime::currentTime();
    // isNull() tells an unset TZ from an empty one. The zone is put back before the line checks,
    // since a failed check returns and would leave it to later tests.
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();

    const QList<QByteArray> lines = readFile(sLog).split('\n');
    QCOMPARE(lines.size(), 4); // three lines and the empty rest after the last "\n"
    QCOMPARE(lines.last(), QByteArray());
    const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d $"));
    // The literal is split because a hex escape takes every hex digit that follows: in one piece
    // \x9f would swallow the e.
    const QByteArray texts[] = {"a warning", "0critical", "Gr\xc3\xb6\xc3\x9f"
                                                          "e \xe2\x9c\x93"};
    for (int i = 0; i < 3; ++i) {
        const QByteArray &line = lines.at(i);
        QVERIFY2(stamp.match(QString::fromLatin1(line.left(13))).hasMatch(), line.constData());
        QCOMPARE(line.mid(13), texts[i]);
        // The clock's own local time, unless the run crossed midnight.
        const QTime at = QTime::fromString(QString::fromLatin1(line.left(12)), QStringLiteral("hh:mm:ss:zzz"));
        QVERIFY(at.isValid());
        // A start later than the end means midnight passed in between, and the range would be
        // meaningless.
        if (before <= after)
            QVERIFY2(before <= at && at <= after,
                     qPrintable(before.toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" ")
                                + QString::fromLatin1(line.left(12)) + QStringLiteral(" ")
                                + after.toString(QStringLiteral("hh:mm:ss.zzz"))));
    }
}

void tst_Startup::consolePrefixes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("toStderr");
    QTest::addColumn<QByteArray>("console");

    QTest::newRow("debug") << int(QtDebugMsg) << true << QByteArray("8text\n");
    QTest::newRow("warning") << int(QtWarningMsg) << true << QByteArray("Warning: 8text\n");
    QTest::newRow("critical") << int(QtCriticalMsg) << true << QByteArray("Critical: 8text\n");
    QTest::newRow("info") << int(QtInfoMsg) << true << QByteArray("Unknown: 8text\n");
    QTest::newRow("warning without --stderr") << int(QtWarningMsg) << false << QByteArray();
}

void tst_Startup::consolePrefixes()
{
    QFETCH(int, type);
    QFETCH(bool, toStderr);
    QFETCH(QByteArray, console);

    bGlobalLogToStderr = toStderr;
    StderrCapture capture;
    // Sent twice because the first message only opens the file: the console gets both, the file
    // just the second.
    logRaw(QtMsgType(type), QStringLiteral("8text"));
    logRaw(QtMsgType(type), QStringLiteral("8text"));
    QCOMPARE(capture.take(), console + console);

    // The file never carries the prefix.
    const QByteArray file = readFile(m_pHome->filePath(QStringLiteral("log.txt")));
    QCOMPARE(file.mid(13), QByteArray("8text\n"));
}

void tst_Startup::messageTextIsData_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    // Used as a format these would be expanded, and %n would even write to memory. The text must
    // come out unchanged.
    QTest::newRow("printf directives") << QStringLiteral("%s%n%x %%") << QByteArray("%s%n%x %%");
    // The 12 counts six letters, the NUL and five more; the handler's output ends at the NUL.
    QTest::newRow("NUL inside") << QString::fromUtf8("before\0after", 12) << QByteArray("before");
    // Each of the two invalid bytes becomes U+FFFD, which is EF BF BD in UTF-8.
    QTest::newRow("invalid UTF-8 source") << QString::fromUtf8("\xff\xc3(ok") << QByteArray("\xef\xbf\xbd\xef\xbf\xbd(ok");
    QTest::newRow("lone surrogate") << QString(QChar(0xd800)) + QLatin1Char('x') << QByteArray("?x");
    QTest::newRow("long") << QString(100000, QLatin1Char('a')) << QByteArray(100000, 'a');
}

void tst_Startup::messageTextIsData()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    bGlobalLogToStderr = true;
    // Comes before the capture, so this message is missing from the console text compared below;
    // it also takes the place of the one the file leaves out.
    logRaw(QtDebugMsg, QStringLiteral("opens the file"));
    StderrCapture capture;
    logRaw(QtWarningMsg, text);
    QCOMPARE(capture.take(), QByteArray("Warning: " + written + '\n'));
    QCOMPARE(readFile(m_pHome->filePath(QStringLiteral("log.txt"))).mid(13), QByteArray(written + '\n'));
}

void tst_Startup::concurrentMessagesStayWhole()
{
    // Opened beforehand, so that none of the threads' messages is the one the file leaves out.
    logRaw(QtDebugMsg, QStringLiteral("opens the file"));

    const int nThreads = 8;
    const int nMessages = 400;
    const QString sPadding(200, QLatin1Char('.'));
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < nThreads; ++t) {
        threads.emplace_back(QThread::create([t, nMessages, sPadding] {
            for (int i = 0; i < nMessages; ++i)
                logRaw(QtDebugMsg, QStringLiteral("thread %1 message %2 ").arg(t).arg(i) + sPadding);
        }));
        threads.back()->start();
    }
    for (auto &pThread : threads)
        QVERIFY(pThread->wait(30000));

    QList<QByteArray> lines = readFile(m_pHome->filePath(QStringLiteral("log.txt"))).split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.size(), nThreads * nMessages);
    QVector<int> next(nThreads, 0);
    const QRegularExpression form(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d thread (\\d) message (\\d+) \\.{200}$"));
    for (const QByteArray &line : qAsConst(lines)) {
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(line));
        QVERIFY2(match.hasMatch(), line.constData());
        // Each thread's messages arrive whole and in its own order.
        const int t = match.captured(1).toInt();
        // next[t] holds the number expected from thread t. Each starts at 0 and must go up by one;
        // together with the total of 3200 lines this rules out a lost, doubled or swapped message.
        QCOMPARE(match.captured(2).toInt(), next[t]++);
    }
}

void tst_Startup::negativeLevelWritesNothing()
{
    nGlobalDebugLevel = -1;
    bGlobalLogToStderr = true;
    StderrCapture capture;
    for (int i = 0; i < 3; ++i)
        logRaw(QtWarningMsg, QStringLiteral("silenced"));
    QCOMPARE(capture.take(), QByteArray());
    QVERIFY(!logFile.isOpen());
    QVERIFY(!QFile::exists(m_pHome->filePath(QStringLiteral("log.txt"))));
}

void tst_Startup::fatalMessageAborts_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("level 0") << 0 << QByteArray("opens the file\nbefore the end\nFatal: the end\n")
                             << QByteArray("before the end\nthe end\n");
    QTest::newRow("negative level") << -1 << QByteArray() << QByteArray("<missing>");
}

void tst_Startup::fatalMessageAborts()
{
    QFETCH(int, level);
    QFETCH(QByteArray, console);
    QFETCH(QByteArray, file);

    // This binary again, as a child that logs through the handler and ends
    // with a fatal message (see main below).
    QProcess child;
    QProcessEnvironment env = childEnvironment(m_pHome->path());
    // An environment variable carries the level, as main() looks at it before Qt Test sees any
    // argument. The value is never empty, not even for 0.
    env.insert(QStringLiteral("TST_STARTUP_FATAL_CHILD"), QString::number(level));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    // An abort ends the child by a signal, which QProcess reports as CrashExit; a handler that
    // came back would give a normal exit with code 0.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(child.readAllStandardError(), console);
    QString sLog = QString::fromUtf8(readFile(m_pHome->filePath(QStringLiteral("log.txt"))));
    // Without the time stamps.
    sLog.replace(QRegularExpression(QStringLiteral("(^|\n)\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d ")), QStringLiteral("\\1"));
    QCOMPARE(sLog, QString::fromUtf8(file));
}

void tst_Startup::unopenableLogFileRetries()
{
    // The handler creates one missing folder level, not two.
    const QString sDeep = m_pHome->filePath(QStringLiteral("missing/home"));
    qputenv("HOME", QFile::encodeName(sDeep));

    // Installed as Qt's handler here, so that ordinary qDebug() calls reach it instead of going
    // through logRaw().
    QtMessageHandler previous = qInstallMessageHandler(logMessageHandler);
    StderrCapture capture;
    qDebug().noquote() << QStringLiteral("first");
    qDebug().noquote() << QStringLiteral("second");
    // Capture and handler are put back before the first check, so that a failure is reported in
    // the usual way.
    const QByteArray err = capture.take();
    qInstallMessageHandler(previous);

    // One line for each message: the handler tries to open the file again each time.
    QCOMPARE(err, QByteArray("0error opening log file\n0error opening log file\n"));
    QVERIFY(!logFile.isOpen());
    QVERIFY(!QDir(sDeep).exists());

    // One level is created; the next message opens the file there.
    const QString sShallow = m_pHome->filePath(QStringLiteral("fresh"));
    qputenv("HOME", QFile::encodeName(sShallow));
    logRaw(QtDebugMsg, QStringLiteral("opens"));
    logRaw(QtDebugMsg, QStringLiteral("kept"));
    QVERIFY(logFile.isOpen());
    QCOMPARE(readFile(sShallow + QStringLiteral("/log.txt")).mid(13), QByteArray("kept\n"));
}

void tst_Startup::resourceFonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");

    const QString manrope = QStringLiteral("Manrope");
    const QString lato = QStringLiteral("Lato");
    // The check is on the family inside the font file, which for these three differs from the
    // resource name.
    QTest::newRow("unisansregular") << QStringLiteral(":/fonts/unisansregular") << manrope;
    QTest::newRow("unisansbold") << QStringLiteral(":/fonts/unisansbold") << manrope;
    QTest::newRow("unisansbook") << QStringLiteral(":/fonts/unisansbook") << manrope;
    for (const char *pWeight : {"Black", "Regular", "Bold", "Light", "Hairline"}) {
        const QString name = QStringLiteral("Lato-") + QLatin1String(pWeight);
        QTest::newRow(qPrintable(name)) << QStringLiteral(":/fonts/") + name << lato;
    }
}

void tst_Startup::resourceFonts()
{
    QFETCH(QString, path);
    QFETCH(QString, family);

    const int nId = QFontDatabase::addApplicationFont(path);
    QVERIFY2(nId != -1, qPrintable(path));
    const QStringList families = QFontDatabase::applicationFontFamilies(nId);
    // Compared as a prefix, because a weight can have a family name of its own, such as "Lato
    // Black". The empty list is ruled out before first() is called.
    QVERIFY2(!families.isEmpty() && families.first().startsWith(family), qPrintable(families.join(QLatin1Char(','))));
}

void tst_Startup::resourceImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("present");

    QStringList paths;
    // These are named one by one so that a lost image gives a failing row; a walk through the tree
    // alone would not miss it.
    for (const char *pPath : {":/images/kxicon.png", ":/images/QuiloLogo.png", ":/images/Icon.ico",
                              ":/images/Images/info.png", ":/images/Images/lutronLogo.png",
                              ":/images/Images/iPortLogo.png", ":/images/Images/add.png",
                              ":/images/Images/trash.png"})
        paths << QString::fromLatin1(pPath);
    // Whatever else the tree carries must load too.
    QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString sPath = it.next();
        if (!paths.contains(sPath))
            paths << sPath;
    }
    for (const QString &sPath : qAsConst(paths))
        QTest::newRow(qPrintable(sPath)) << sPath << true;
    QTest::newRow("vorn-ui prefix") << QStringLiteral(":/images-vorn-ui/kxicon.png") << false;
    QTest::newRow("hdmiwidget prefix") << QStringLiteral(":/images-hdmiwidget/Images/info.png") << false;
}

void tst_Startup::resourceImages()
{
    QFETCH(QString, path);
    QFETCH(bool, present);

    const QImage image(path);
    QCOMPARE(image.isNull(), !present);
    if (present)
        QVERIFY(image.width() >= 16 && image.height() == image.width());
    QVERIFY(!QDir(QStringLiteral(":/images-vorn-ui")).exists());
    QVERIFY(!QDir(QStringLiteral(":/images-hdmiwidget")).exists());
}

namespace {

// The child of fatalMessageAborts: the handler set up as the command line
// would, two messages, then a fatal one, given to the handler directly so that
// only the handler can end the process. Returning means it did not.
int fatalChild(int nLevel)
{
    // The child dies on purpose; a core size limit of 0 keeps it from leaving a core file.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    nGlobalDebugLevel = nLevel;
    bGlobalLogToStderr = true;
    logRaw(QtDebugMsg, QStringLiteral("opens the file"));
    logRaw(QtDebugMsg, QStringLiteral("before the end"));
    logRaw(QtFatalMsg, QStringLiteral("the end"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // An ordinary run does not have this variable; the test of emptiness rather than value lets
    // level 0 through.
    const QByteArray aFatalLevel = qgetenv("TST_STARTUP_FATAL_CHILD");
    if (!aFatalLevel.isEmpty())
        return fatalChild(aFatalLevel.toInt());
    // QTEST_MAIN would write the whole main itself; this form gives only its body, which leaves
    // room for the check above.
    QTEST_MAIN_IMPL(tst_Startup)
}
#include "tst_startup.moc"

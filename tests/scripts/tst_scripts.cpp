// The set-up scripts as a normal user would run them: the namespace launcher,
// the package step and the run command, with stand-ins for the package tools
// and the build so that nothing is installed or compiled. Run as root (as CI
// does), each case drops to an unprivileged user first.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Serves as both user and group id, and is given as a number so that no account name has to exist.
// It is a uint to compare directly with QFileInfo::ownerId().
const uint kUnprivilegedId = 65534;
// run() starts commands with an emptied environment, so a case that needs the system's tools has
// to pass this as PATH itself.
const char *const kSystemPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// An exit code of -1 means that there was no normal end: the program did not start, ran out of
// time or crashed.
struct Result
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// QUILO_SOURCE_DIR has to be defined by the build as a string literal.
QString sourceDir()
{
    return QStringLiteral(QUILO_SOURCE_DIR);
}

// A file that cannot be opened gives the same empty list as an empty one. The cases rely on this:
// a call log that was never written reads as no calls. Blank lines are left out.
QStringList readLines(const QString &sPath)
{
    QFile aFile(sPath);
    if (!aFile.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(aFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_Scripts : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all cases and sets the flags they consult, whereas init() and cleanup() run
    // around each data row.
    void initTestCase();
    void init();
    void cleanup();

    void launcherGivesAPrivateNetwork_data();
    void launcherGivesAPrivateNetwork();
    void packagesOnlyWhenMissing_data();
    void packagesOnlyWhenMissing();
    void runBuildsWhatItRunsAsTheUser();

private:
    // The command as the unprivileged user (or as this process where it is
    // one already) with only the given environment.
    Result run(bool bAsUser, const QStringList &aEnvironment, const QStringList &aCommand) const;
    // Why the cases as the user cannot run here; empty when they can.
    QString whyNoUserNamespace() const;
    void makeStubs(const QString &sDir, const QStringList &aNames) const;
    void handToUser(const QString &sPath) const;

    // True only when this process is root and the switch to the other user was tried with success.
    // run() and handToUser() act on it.
    bool my_bDropUser = false;
    // Also true without any switch, when this process is not root to begin with.
    bool my_bCanBeUser = false;
    bool my_bUserNamespaces = false;
    // Set only when the switch failed, and then used as the text of the skip message.
    QString my_sWhyNotUser;
    QTemporaryDir *my_pDir = nullptr;
};

void tst_Scripts::initTestCase()
{
    // Catches a wrong source folder at once, before the cases start scripts that are not there.
    QVERIFY(QFileInfo(sourceDir() + QStringLiteral("/scripts/netns-run.sh")).isFile());
    if (geteuid() != 0) {
        my_bCanBeUser = true;
    } else {
        // Root, or root only inside a user namespace that maps nobody else.
        QProcess aProbe;
        // Tries the switch on the harmless command "true", with the same options run() uses later.
        // The groups are cleared because root's supplementary groups would otherwise stay with the
        // new user.
        aProbe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(kUnprivilegedId), QStringLiteral("--regid=%1").arg(kUnprivilegedId), QStringLiteral("--clear-groups"), QStringLiteral("true")});
        // A missing setpriv makes waitForFinished() return false, so it counts as "cannot switch",
        // the same as a refusal or no answer within ten seconds.
        my_bCanBeUser = aProbe.waitForFinished(10000) && aProbe.exitStatus() == QProcess::NormalExit
                && aProbe.exitCode() == 0;
        // Has to be set before the probe below, since run() reads it to decide whether to switch
        // users.
        my_bDropUser = my_bCanBeUser;
        if (!my_bCanBeUser)
            my_sWhyNotUser = QStringLiteral("cannot switch to an unprivileged user here (already inside a user namespace?)");
    }
    if (my_bCanBeUser) {
        // Whether the user may create a user and network namespace is found out by doing it. Any
        // outcome but exit code 0, a missing unshare included, counts as no.
        const Result aProbe = run(true, {}, {QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--net"), QStringLiteral("true")});
        my_bUserNamespaces = aProbe.exitCode == 0;
    }
}

void tst_Scripts::init()
{
    // Each data row gets a new folder, so stubs, logs and made files of one row cannot reach the
    // next.
    my_pDir = new QTemporaryDir();
    QVERIFY(my_pDir->isValid());
    // QTemporaryDir makes its folder for the owner alone. These bits are 0755: others may enter
    // and read, only the owner may write.
    QVERIFY(QFile::setPermissions(my_pDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    QVERIFY(QDir(my_pDir->path()).mkpath(QStringLiteral("home")));
    QVERIFY(QDir(my_pDir->path()).mkpath(QStringLiteral("bin")));
}

void tst_Scripts::cleanup()
{
    // Deleting the object also removes the folder with all that the case left in it. This runs
    // after a failed or skipped case too.
    delete my_pDir;
    my_pDir = nullptr;
}

// Builds one command line, for example setpriv --reuid=65534 --regid=65534 --clear-groups
// /usr/bin/env -i HOME=... /bin/sh script. Asking for the user where no switch is needed simply
// runs it as this process.
Result tst_Scripts::run(bool bAsUser, const QStringList &aEnvironment, const QStringList &aCommand) const
{
    QStringList aArguments;
    QString sProgram;
    if (bAsUser && my_bDropUser) {
        sProgram = QStringLiteral("setpriv");
        aArguments << QStringLiteral("--reuid=%1").arg(kUnprivilegedId) << QStringLiteral("--regid=%1").arg(kUnprivilegedId)
                   << QStringLiteral("--clear-groups") << QStringLiteral("/usr/bin/env");
    } else {
        sProgram = QStringLiteral("/usr/bin/env");
    }
    // The order matters: env takes NAME=value arguments as settings up to the first one without an
    // equals sign, and that one is the program.
    aArguments << QStringLiteral("-i") << aEnvironment << aCommand;
    QProcess aProcess;
    aProcess.start(sProgram, aArguments);
    Result aResult;
    // Returns false after 60 seconds, and also when the program could not be started. Both hand
    // back the untouched result with exit code -1 and no output.
    if (!aProcess.waitForFinished(60000)) {
        aProcess.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        aProcess.waitForFinished();
        return aResult;
    }
    aResult.out = aProcess.readAllStandardOutput();
    aResult.err = aProcess.readAllStandardError();
    // After a crash exitCode() has no meaning, so -1 stays, while the output read above is kept
    // for the failure message.
    if (aProcess.exitStatus() == QProcess::NormalExit)
        aResult.exitCode = aProcess.exitCode();
    return aResult;
}

// The order of the checks matters: when the switch itself failed, namespaces were never probed and
// their flag is false for that reason alone.
QString tst_Scripts::whyNoUserNamespace() const
{
    if (!my_bCanBeUser)
        return my_sWhyNotUser;
    if (!my_bUserNamespaces)
        return QStringLiteral("unprivileged user namespaces are switched off on this machine");
    return QString();
}

void tst_Scripts::makeStubs(const QString &sDir, const QStringList &aNames) const
{
    for (const QString &sName : aNames) {
        const QString sTarget = sDir + QLatin1Char('/') + sName;
        // QFile::copy() does not replace an existing file, so a name can be stubbed only once in
        // the same folder.
        QVERIFY(QFile::copy(QStringLiteral(QUILO_TEST_DATA_DIR "/") + sName, sTarget));
        // Made 0755 whatever the mode of the source file, so that the unprivileged user can run
        // the stub as well.
        QVERIFY(QFile::setPermissions(sTarget, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    }
}

// Call it after the last file has been made: the recursive chown reaches only what exists by then.
// Without a switch of user the files already belong to the right one.
void tst_Scripts::handToUser(const QString &sPath) const
{
    if (my_bDropUser)
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("%1:%1").arg(kUnprivilegedId), sPath}),
                 0);
}

void tst_Scripts::launcherGivesAPrivateNetwork_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::newRow("as the user") << true;
    QTest::newRow("as root") << false;
}

void tst_Scripts::launcherGivesAPrivateNetwork()
{
    QFETCH(bool, asUser);
    if (asUser && !whyNoUserNamespace().isEmpty())
        QSKIP(qPrintable(whyNoUserNamespace()));
    // Not being root, the process has no way to become it, so the root row can run only where the
    // tests were started as root.
    if (!asUser && geteuid() != 0)
        QSKIP("not root");

    const QString sHome = my_pDir->path() + QStringLiteral("/home");
    handToUser(my_pDir->path());
    // The first two lines of /proc/net/dev are headings, so they are passed over, and the name
    // before the colon is stripped of its padding. Status 7 is neither success nor the usual 1, so
    // it can be told from a failure of the launcher.
    const QString sCommand = QStringLiteral(
            "awk -F: 'NR > 2 { gsub(/ /, \"\", $1); print $1 }' /proc/net/dev; "
            "echo \"$HOME\"; touch \"$HOME/made\"; exit 7");
    const Result aResult = run(asUser,
                               {QStringLiteral("HOME=") + sHome, QStringLiteral("PATH=") + QLatin1String(kSystemPath)},
                               {QStringLiteral("/bin/sh"), sourceDir() + QStringLiteral("/scripts/netns-run.sh"),
                                QStringLiteral("/bin/sh"), QStringLiteral("-c"), sCommand});
    // Checked before the status, so that an error message from the script shows up in the test
    // report.
    QVERIFY2(aResult.err.isEmpty(), aResult.err.constData());
    // The command's own status comes back.
    QCOMPARE(aResult.exitCode, 7);
    // The list must match exactly: any interface besides loopback would add a line. The second
    // line shows that HOME passed through the launcher unchanged.
    QCOMPARE(QString::fromUtf8(aResult.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList {QStringLiteral("lo"), sHome}));
    const QFileInfo aMade(sHome + QStringLiteral("/made"));
    QVERIFY(aMade.exists());
    // The owner is read from outside the namespace, so looking like root inside it does not count.
    // Under a root test run, the user row expects 65534 and the root row 0.
    QCOMPARE(aMade.ownerId(), asUser && my_bDropUser ? kUnprivilegedId : uint(geteuid()));
}

void tst_Scripts::packagesOnlyWhenMissing_data()
{
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("withSudo");
    QTest::addColumn<int>("exitCode");
    // The lines expected in the log the stubs write, in the order of the calls.
    QTest::addColumn<QStringList>("calls");

    const QString sUpdate = QStringLiteral("apt-get update -qq");
    const QString sInstall = QStringLiteral(
            "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends fonts-lato xvfb");
    // The prompt's own trailing blank, then the one between arguments.
    const QString sSudo = QStringLiteral("sudo -p [sudo] password for %u, to install missing packages:  ");
    // With nothing missing, not even the package lists may be refreshed.
    QTest::newRow("user, all there") << true << QString() << true << 0 << QStringList();
    QTest::newRow("user, two missing") << true << QStringLiteral("fonts-lato xvfb") << true << 0
                                       << QStringList {sSudo + sUpdate, sSudo + sInstall};
    // Without sudo the user cannot install anything, so the script has to stop with status 1
    // before any package call.
    QTest::newRow("user, missing, no sudo") << true << QStringLiteral("fonts-lato xvfb") << false << 1
                                            << QStringList();
    QTest::newRow("root, all there") << false << QString() << false << 0 << QStringList();
    // As root, env is the real tool and logs nothing, so its part is cut off the front and the
    // expected line starts at "apt-get install".
    QTest::newRow("root, two missing") << false << QStringLiteral("fonts-lato xvfb") << false << 0
                                       << QStringList {sUpdate, sInstall.mid(int(qstrlen("env DEBIAN_FRONTEND=noninteractive ")))};
}

void tst_Scripts::packagesOnlyWhenMissing()
{
    QFETCH(bool, asUser);
    QFETCH(QString, missing);
    QFETCH(bool, withSudo);
    QFETCH(int, exitCode);
    QFETCH(QStringList, calls);
    // Only the switch of user matters here. The package step needs no namespace, so this case runs
    // even where those are switched off.
    if (asUser && !my_bCanBeUser)
        QSKIP(qPrintable(my_sWhyNotUser));
    if (!asUser && geteuid() != 0)
        QSKIP("not root");

    // Only the stand-ins and the few tools the step needs, so no real sudo
    // or package tool can be reached.
    const QString sBin = my_pDir->path() + QStringLiteral("/bin");
    makeStubs(sBin, {QStringLiteral("dpkg"), QStringLiteral("apt-get")});
    if (withSudo)
        makeStubs(sBin, {QStringLiteral("sudo")});
    // The real tools are linked in one by one because PATH holds nothing but this folder. The
    // shell needs no link, as it is started by its full path.
    for (const char *pTool : {"id", "env"})
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QLatin1String(pTool)), sBin + QLatin1Char('/') + QLatin1String(pTool)));
    // Only the name is chosen here. The file comes into being with the first logged call, and
    // until then it reads as an empty list.
    const QString sLog = my_pDir->path() + QStringLiteral("/calls");
    handToUser(my_pDir->path());

    // STUB_LOG and STUB_MISSING are passed by name because run() clears everything else from the
    // environment.
    const Result aResult = run(asUser,
                               {QStringLiteral("PATH=") + sBin, QStringLiteral("STUB_LOG=") + sLog,
                                QStringLiteral("STUB_MISSING=") + missing},
                               {QStringLiteral("/bin/sh"), sourceDir() + QStringLiteral("/scripts/deps.sh")});
    QCOMPARE(aResult.exitCode, exitCode);
    QCOMPARE(readLines(sLog), calls);
    QVERIFY(aResult.out.isEmpty());
    // A failure has to name the missing packages, while a success has to be silent on both
    // streams.
    if (exitCode != 0)
        QVERIFY2(aResult.err.contains("missing packages: fonts-lato xvfb"), aResult.err.constData());
    else
        QVERIFY2(aResult.err.isEmpty(), aResult.err.constData());
}

void tst_Scripts::runBuildsWhatItRunsAsTheUser()
{
    if (!whyNoUserNamespace().isEmpty())
        QSKIP(qPrintable(whyNoUserNamespace()));

    // A clean copy of the scripts, the user's own, with the build and the
    // package tools stood in for.
    const QString sTree = my_pDir->path() + QStringLiteral("/tree");
    QVERIFY(QDir().mkpath(sTree + QStringLiteral("/scripts")));
    // Taken by pattern rather than by name, so a script added to the folder later is copied too.
    const QStringList aScripts = QDir(sourceDir() + QStringLiteral("/scripts")).entryList({QStringLiteral("*.sh")});
    for (const QString &sName : aScripts)
        QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/scripts/") + sName,
                            sTree + QStringLiteral("/scripts/") + sName));
    const QString sBin = my_pDir->path() + QStringLiteral("/bin");
    makeStubs(sBin, {QStringLiteral("dpkg"), QStringLiteral("apt-get"), QStringLiteral("sudo"), QStringLiteral("cmake")});
    const QString sHome = my_pDir->path() + QStringLiteral("/home");
    const QString sLog = my_pDir->path() + QStringLiteral("/calls");
    handToUser(my_pDir->path());

    // The stub folder comes first in PATH, so its names hide the real tools while everything else
    // is still found. OMP_NUM_THREADS=2 goes with the -j2 expected below, and the two must change
    // together.
    const Result aResult = run(true,
                               {QStringLiteral("HOME=") + sHome,
                                QStringLiteral("PATH=") + sBin + QLatin1Char(':') + QLatin1String(kSystemPath),
                                QStringLiteral("STUB_LOG=") + sLog, QStringLiteral("OMP_NUM_THREADS=2")},
                               {QStringLiteral("/bin/sh"), sTree + QStringLiteral("/scripts/run.sh")});
    QCOMPARE(aResult.exitCode, 0);
    // Nothing but errors: there were none.
    QVERIFY2(aResult.out.isEmpty(), aResult.out.constData());
    QVERIFY2(aResult.err.isEmpty(), aResult.err.constData());

    // Nothing to install, and only the program and the simulator built.
    const QStringList aCalls = readLines(sLog);
    // Has to come before the at() calls, which must not be given an index beyond the list. Both
    // entries are cmake calls, so it also rules out any logged package call.
    QCOMPARE(aCalls.size(), 2);
    // Only the start is compared, as more options may follow. The blank after "/build" keeps a
    // longer folder name from matching.
    QVERIFY2(aCalls.at(0).startsWith(QStringLiteral("cmake -S ") + sTree + QStringLiteral(" -B ") + sTree
                                     + QStringLiteral("/build ")),
             qPrintable(aCalls.at(0)));
    // Compared in full: a further target, or a build of everything, would fail here.
    QCOMPARE(aCalls.at(1),
             QStringLiteral("cmake --build ") + sTree + QStringLiteral("/build -j2 --target Quilo quilo-sim"));

    // The program ran in a private network, as the user, in the user's home.
    const QFileInfo aBuild(sTree + QStringLiteral("/build"));
    const uint nUser = my_bDropUser ? kUnprivilegedId : uint(geteuid());
    QCOMPARE(aBuild.ownerId(), nUser);
    // An exact list again: the right home, and loopback as the only interface.
    QCOMPARE(readLines(sHome + QStringLiteral("/program-ran")),
             (QStringList {QStringLiteral("home ") + sHome, QStringLiteral("interface lo")}));
    QCOMPARE(QFileInfo(sHome + QStringLiteral("/log.txt")).ownerId(), nUser);
}

// Needs no display, as only a core application is created.
QTEST_GUILESS_MAIN(tst_Scripts)
#include "tst_scripts.moc"

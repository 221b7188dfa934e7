// quilo-sim: serves simulated players, KD300 keypads and Lutron controllers
// on 127.0.0.x so the program can be run against them by hand, or by the
// benchmark at scale.

#include "DeviceChurn.h"
#include "DeviceFarm.h"
#include "DeviceLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>

#include <unistd.h>

namespace {

// Gathers devices from the demo, a file, the arguments and a counted address range into one list,
// starts them on a DeviceFarm and serves them from the Qt event loop. A bad option or device line
// ends the run here with code 2, a device or discovery that cannot start with code 1. The farm's
// request log feeds both the optional printout and a counter, and standard input can switch the
// churn or ask for that count. The churn picks from the started devices, so it is set up after
// them.
void fail(const QString &message, int code)
{
    std::fprintf(stderr, "quilo-sim: %s\n", qPrintable(message));
    std::exit(code);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilo-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Simulated Quilo players, KD300 and iPort keypads on loopback addresses.\n"
            "Device file lines: player|keypad|iport ADDRESS [name=\"..\"] [port=N] [mac=..] [model=..]"
            " [class=N] [version=..] [upgrade=available] [keys=N]\n"
            "                   lutron ADDRESS [name=\"..\"] [database=FILE] [username=..] [password=..]"
            " [prompt=GNET|QNET] (Telnet on 23, HTTP on 80: needs root)"));
    parser.addHelpOption();
    // An option with a default yields that text when it is left out, so the number checks further
    // down fail only on what the user typed.
    const QCommandLineOption playersOpt(QStringLiteral("players"), QStringLiteral("Number of players."), QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption keypadsOpt(QStringLiteral("keypads"), QStringLiteral("Number of keypads."), QStringLiteral("M"), QStringLiteral("0"));
    const QCommandLineOption baseOpt(QStringLiteral("base"), QStringLiteral("First address (players first, then keypads)."), QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption fileOpt(QStringLiteral("file"), QStringLiteral("Device list file."), QStringLiteral("FILE"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"), QStringLiteral("Two players, two keypads, a Lutron controller (user lutron, password integration) and an iPort keypad with friendly names."));
    const QCommandLineOption pollOpt(QStringLiteral("long-poll-timeout"), QStringLiteral("Longest hold of a long poll, in ms."), QStringLiteral("MS"), QStringLiteral("60000"));
    const QCommandLineOption upgradePortOpt(QStringLiteral("upgrade-port"), QStringLiteral("Keypad upgrade service port (0: none)."), QStringLiteral("PORT"), QStringLiteral("81"));
    const QCommandLineOption logOpt(QStringLiteral("log"), QStringLiteral("Print every request on standard output."));
    const QCommandLineOption silentOpt(QStringLiteral("no-announce"), QStringLiteral("Answer queries only; send no announce at start."));
    const QCommandLineOption quietOpt(QStringLiteral("no-discovery"), QStringLiteral("Take no part in discovery: HTTP only."));
    const QCommandLineOption statsOpt(QStringLiteral("stats"), QStringLiteral("Answer each line on standard input with the request count so far."));
    const QCommandLineOption churnOpt(QStringLiteral("churn"), QStringLiteral("Share of the devices (0 to 1) that go silent and come back, again and again."), QStringLiteral("SHARE"), QStringLiteral("0"));
    const QCommandLineOption churnSeedOpt(QStringLiteral("churn-seed"), QStringLiteral("Seed of the churn's choices, so that a run repeats."), QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption churnOnlineOpt(QStringLiteral("churn-online"), QStringLiteral("Time a flapping device stays up, in ms."), QStringLiteral("MIN-MAX"), QStringLiteral("10000-30000"));
    const QCommandLineOption churnSilentOpt(QStringLiteral("churn-silent"), QStringLiteral("Time a flapping device stays silent, in ms."), QStringLiteral("MIN-MAX"), QStringLiteral("5000-50000"));
    const QCommandLineOption churnLaterOpt(QStringLiteral("churn-later"), QStringLiteral("Start the churn at the line \"churn on\" on standard input, not at once (\"churn off\" stops it and brings every device back)."));
    parser.addOptions({playersOpt, keypadsOpt, baseOpt, fileOpt, demoOpt, pollOpt, upgradePortOpt, logOpt, silentOpt, quietOpt, statsOpt,
                       churnOpt, churnSeedOpt, churnOnlineOpt, churnSilentOpt, churnLaterOpt});
    parser.addPositionalArgument(QStringLiteral("device"),
                                 QStringLiteral("Device lines as in the file, each one argument."),
                                 QStringLiteral("[\"player|keypad|lutron ADDRESS key=value ...\" ...]"));
    // Exits by itself after --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    // Filled in a fixed order: demo, file, arguments, counted devices. The start loop knows the
    // demo's devices by their index, so nothing may be put ahead of them.
    QList<DeviceLine> devices;
    if (parser.isSet(demoOpt)) {
        const QString demo = QStringLiteral(
                "player 127.0.0.2 name=\"Living Room\" model=Q500\n"
                "player 127.0.0.3 name=\"Kitchen\" model=Q100\n"
                "keypad 127.0.0.4 name=\"Front Door\"\n"
                "keypad 127.0.0.5 name=\"Master Bedroom\" upgrade=available\n"
                "lutron 127.0.0.6 name=\"Main Repeater\"\n"
                "iport 127.0.0.7 model=\"iPort SM Keypad\" keys=8\n");
        QString error;
        DeviceLine::parseText(demo, &devices, &error);
    }
    if (parser.isSet(fileOpt)) {
        QFile file(parser.value(fileOpt));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()), 2);
        QString error;
        if (!DeviceLine::parseText(QString::fromUtf8(file.readAll()), &devices, &error))
            fail(file.fileName() + QStringLiteral(": ") + error, 2);
    }
    const QStringList lines = parser.positionalArguments();
    for (const QString &line : lines) {
        DeviceLine device;
        bool empty = false;
        QString error;
        if (!DeviceLine::parseLine(line, &device, &empty, &error))
            fail(QStringLiteral("device \"%1\": %2").arg(line, error), 2);
        // parseLine() can succeed without yielding a device; it then reports the line as empty and
        // nothing is added.
        if (!empty)
            devices.append(device);
    }
    bool okPlayers = false;
    bool okKeypads = false;
    const int players = parser.value(playersOpt).toInt(&okPlayers);
    const int keypads = parser.value(keypadsOpt).toInt(&okKeypads);
    if (!okPlayers || !okKeypads || players < 0 || keypads < 0)
        fail(QStringLiteral("--players and --keypads take a count"), 2);
    const QHostAddress base(parser.value(baseOpt));
    if (!DeviceFarm::isLoopback(base))
        fail(QStringLiteral("--base must be a 127.0.0.0/8 address"), 2);
    quint32 next = base.toIPv4Address();
    for (int i = 0; i < players + keypads; ++i, ++next) {
        DeviceLine s;
        s.bKeypad = i >= players;
        s.aAddress = QHostAddress(next);
        if (!DeviceFarm::isLoopback(s.aAddress))
            fail(QStringLiteral("too many devices for 127.0.0.0/8 from %1").arg(base.toString()), 2);
        // Each kind is numbered from 1: with two players, i = 2 becomes "Keypad 1" (2 - 2 + 1).
        s.sName = s.bKeypad ? QStringLiteral("Keypad %1").arg(i - players + 1)
                            : QStringLiteral("Player %1").arg(i + 1);
        devices.append(s);
    }
    if (devices.isEmpty())
        fail(QStringLiteral("no devices: give device lines, --players/--keypads, --file or --demo (see --help)"), 2);

    bool okPoll = false;
    const int pollMs = parser.value(pollOpt).toInt(&okPoll);
    bool okPort = false;
    const uint upgradePort = parser.value(upgradePortOpt).toUInt(&okPort);
    // The upper limit lets the port be cast to quint16 later without losing bits; toUInt() itself
    // refuses a negative number.
    if (!okPoll || pollMs < 0 || !okPort || upgradePort > 65535)
        fail(QStringLiteral("bad --long-poll-timeout or --upgrade-port"), 2);

    const bool bDiscovery = !parser.isSet(quietOpt);
    // Declared after app, so it is destroyed before it. It is also the context object of the
    // connections below, which end with it.
    DeviceFarm farm(nullptr, bDiscovery);
    if (bDiscovery && !farm.kvrp()->isBound())
        fail(farm.kvrp()->errorString(), 1);
    // Hours of long polls from hundreds of devices: print, never keep.
    farm.requestLog()->setKeeping(false);
    const bool printRequests = parser.isSet(logOpt);
    if (printRequests) {
        QObject::connect(farm.requestLog(), &RequestLog::requestLogged, &farm, [](const LoggedRequest &r) {
            std::fprintf(stdout, "%s %s:%u %s\n", qPrintable(r.time.toString(QStringLiteral("hh:mm:ss.zzz"))),
                         qPrintable(r.address.toString()), r.port, qPrintable(r.summary()));
            // Standard output is block-buffered when it goes to a pipe or file; the flush makes
            // each request show at once.
            std::fflush(stdout);
        });
    }
    int nPlayers = 0;
    int nKeypads = 0;
    int nControllers = 0;
    int nIPorts = 0;
    // Must equal the number of lines in the demo text above. The loop uses it to tell a demo
    // controller, which may fail, from one the user asked for, which may not.
    const int nDemoLines = parser.isSet(demoOpt) ? 6 : 0;
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceLine &device = devices.at(i);
        SimulatedDevice *d = nullptr;
        // createIPort() hands back no SimulatedDevice, so this branch does its own failure check
        // and skips the common one, along with the long poll and log settings at the end of the
        // loop.
        if (device.bIPort) {
            if (!device.createIPort(&farm))
                fail(QStringLiteral("could not start the iPort keypad on %1").arg(device.aAddress.toString()), 1);
            ++nIPorts;
            continue;
        }
        if (device.bLutron) {
            d = device.create(&farm);
            // Without the right to bind 23 and 80 the demo goes on without its controller.
            if (!d && i < nDemoLines) {
                std::fprintf(stderr, "quilo-sim: no Lutron controller (ports 23 and 80 need root)\n");
                continue;
            }
            // A controller that failed outside the demo gets here with d null and ends the run at
            // the check below.
            nControllers += d ? 1 : 0;
        } else if (device.bKeypad) {
            // The port must be set before the device binds.
            auto *k = new SimulatedKeypad(device.aAddress, device.sName, device.sMac, device.nPort);
            k->setUpgradePort(quint16(upgradePort));
            // An empty model or version and a zero class are not passed on, so the keypad keeps
            // the value it was built with.
            if (!device.sModel.isEmpty())
                k->setModel(device.sModel);
            if (device.nClass)
                k->setDiscoveryClass(device.nClass);
            if (!device.sVersion.isEmpty())
                k->setVersion(device.sVersion);
            k->setUpgradeAvailable(device.bUpgradeAvailable);
            // A keypad the farm refuses leaves d null, which the common check turns into exit code
            // 1.
            d = farm.addDevice(k) ? k : nullptr;
            nKeypads += d ? 1 : 0;
        } else {
            d = device.create(&farm);
            nPlayers += d ? 1 : 0;
        }
        if (!d)
            fail(QStringLiteral("could not start the device on %1").arg(device.aAddress.toString()), 1);
        d->setLongPollTimeoutMs(pollMs);
        d->requestLog()->setKeeping(false);
    }
    // Waits until the loop has started every device, so that an announce does not invite requests
    // to one that is not up yet.
    if (bDiscovery && !parser.isSet(silentOpt))
        farm.announceAll();

    bool okShare = false;
    const double churnShare = parser.value(churnOpt).toDouble(&okShare);
    bool okSeed = false;
    const quint32 churnSeed = parser.value(churnSeedOpt).toUInt(&okSeed);
    // Reads "MIN-MAX" in ms: "5000-50000" gives 5000 and 50000, and "700-700" a fixed time. "5000"
    // has one part and "-5-10" splits into three, so both are refused, as is a maximum below the
    // minimum.
    const auto range = [](const QString &text, int *from, int *to) {
        const QStringList parts = text.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = false;
        *from = parts.value(0).toInt(&ok1);
        *to = parts.value(1).toInt(&ok2);
        return parts.size() == 2 && ok1 && ok2 && *from >= 0 && *to >= *from;
    };
    int onlineMin = 0, onlineMax = 0, silentMin = 0, silentMax = 0;
    // The time ranges and the seed are checked even when the share is 0, so a mistyped value is
    // reported in any case.
    if (!okShare || churnShare < 0 || churnShare > 1 || !okSeed
        || !range(parser.value(churnOnlineOpt), &onlineMin, &onlineMax)
        || !range(parser.value(churnSilentOpt), &silentMin, &silentMax))
        fail(QStringLiteral("bad --churn, --churn-seed, --churn-online or --churn-silent"), 2);
    // Exists even without churn, because the standard input handler holds a reference to it.
    // Declared after the farm whose devices it works on, so it goes first at the end.
    DeviceChurn churn(&farm, churnSeed);
    if (churnShare > 0) {
        // Takes the farm's device list as it stands now, so this must stay below the start loop.
        churn.addDevices(farm.devices(), churnShare);
        churn.setOnlineMs(onlineMin, onlineMax);
        churn.setSilentMs(silentMin, silentMax);
        if (!parser.isSet(churnLaterOpt))
            churn.start();
    }

    // The benchmark reads the count between two points in time: counted, never kept.
    quint64 nRequests = 0;
    // Separate from the printing connection, so the count runs with or without --log.
    QObject::connect(farm.requestLog(), &RequestLog::requestLogged, &farm,
                     [&nRequests](const LoggedRequest &) { ++nRequests; });
    QSocketNotifier *pStdin = nullptr;
    QByteArray input;
    const bool bStats = parser.isSet(statsOpt);
    // Standard input is watched only when a line on it can mean something. Otherwise its end is
    // not noticed, and the program can run with its input closed.
    if (bStats || churnShare > 0) {
        pStdin = new QSocketNotifier(0, QSocketNotifier::Read, &farm);
        QObject::connect(pStdin, &QSocketNotifier::activated, &farm, [&nRequests, pStdin, &input, &churn, bStats]() {
            char buffer[256];
            // One read for each activation: a second could block the event loop. Input beyond the
            // 256 bytes keeps the descriptor readable and raises the notifier again.
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n <= 0) {
                // End of input or a read error stops the program, so whoever started it can end it
                // by closing the pipe. A descriptor at its end stays readable, so the notifier is
                // turned off to keep it from firing until the loop has ended.
                pStdin->setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            input.append(buffer, int(n));
            int eol;
            // A read can stop in the middle of a line, so the rest waits in input. "churn o"
            // followed by "n" and a line end is handled as one "churn on".
            while ((eol = input.indexOf('\n')) >= 0) {
                const QByteArray line = input.left(eol).trimmed();
                input.remove(0, eol + 1);
                if (line == "churn on") {
                    churn.start();
                    std::fprintf(stdout, "churn on devices=%d\n", int(churn.devices().size()));
                } else if (line == "churn off") {
                    churn.stop();
                    std::fprintf(stdout, "churn off rounds=%d\n", churn.rounds());
                } else if (bStats) {
                    std::fprintf(stdout, "stats requests=%llu\n", static_cast<unsigned long long>(nRequests));
                }
            }
            std::fflush(stdout);
        });
    }

    // Also guards the calls to first() below, which need a list that is not empty.
    if (farm.devices().isEmpty() && farm.iPortKeypads().isEmpty())
        fail(QStringLiteral("no device could start"), 1);
    const QHostAddress first = farm.devices().isEmpty() ? farm.iPortKeypads().first()->address()
                                                        : farm.devices().first()->address();
    // Counts what really started: a demo without its controller reports 0 Lutron controllers.
    // Flushed at once, so a script can wait for this line before it sends requests.
    std::fprintf(stdout, "quilo-sim ready: %d players, %d keypads, %d Lutron controllers, %d iPort keypads, first %s\n",
                 nPlayers, nKeypads, nControllers, nIPorts, qPrintable(first.toString()));
    std::fflush(stdout);
    return app.exec();
}

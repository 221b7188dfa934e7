/*
 * Turns an argument vector into a CommandLineOptions value and builds the two texts that go with
 * its outcomes. The argc/argv overload copies into a list and hands over to the list overload,
 * which reads from left to right and stops at the first word that settles the outcome.
 */
#include "app/CommandLineOptions.h"

CommandLineOptions parseCommandLine(const QList<QByteArray> &arguments)
{
    CommandLineOptions options;
    const int nCount = arguments.size();
    for (int i = 1; i < nCount; ++i) {
        const QByteArray &arg = arguments.at(i);
        // The first deciding word wins: "--version --bad" gives ShowVersion, while "--bad
        // --version" gives Invalid.
        if (arg == "--version") {
            options.outcome = CommandLineOptions::ShowVersion;
            return options;
        }
        if (arg == "--stderr") {
            options.bLogToStderr = true;
        } else if (arg == "--debug") {
            if (i + 1 >= nCount) {
                options.outcome = CommandLineOptions::Invalid;
                return options;
            }
            // The level is consumed here and never read as an option; a
            // word that is not a base-10 number (or overflows) means 0.
            bool bOk = false;
            // With "--debug --stderr" the second word is taken as the level, giving 0, and
            // bLogToStderr stays false. When --debug is repeated, the last level counts.
            const int nLevel = arguments.at(++i).toInt(&bOk, 10);
            options.nDebugLevel = bOk ? nLevel : 0;
        } else {
            options.outcome = CommandLineOptions::Invalid;
            return options;
        }
    }
    return options;
}

CommandLineOptions parseCommandLine(int argc, const char *const *argv)
{
    // A null argv gives an empty list and so a normal Run. A null entry becomes an empty word,
    // which matches no option.
    QList<QByteArray> arguments;
    if (argv) {
        for (int i = 0; i < argc; ++i)
            arguments.append(argv[i] ? QByteArray(argv[i]) : QByteArray());
    }
    return parseCommandLine(arguments);
}

QByteArray commandLineVersionText(const QString &sName, const QString &sVersion)
{
    return sName.toLocal8Bit() + ' ' + sVersion.toLocal8Bit() + '\n';
}

QByteArray commandLineUsageText(const QString &sName, const QString &sVersion)
{
    return sName.toLocal8Bit() + ' ' + sVersion.toLocal8Bit()
            + " invalid command line, valid paramaters:\n"
              "--version      Display version and exit.\n"
              "--stderr       Log to stderr instead of syslog.\n"
              "--debug N      Set debug level to N (default: 0)\n";
}

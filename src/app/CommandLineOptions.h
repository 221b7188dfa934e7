#ifndef COMMANDLINEOPTIONS_H
#define COMMANDLINEOPTIONS_H

#include <QByteArray>
#include <QList>
#include <QString>

// What the command line asks for. Parsing has no side effects, so a test or
// a fuzzer can feed it any argument vector.
struct CommandLineOptions
{
    enum Outcome {
        Run, // start normally with the flags below
        ShowVersion, // print the version line and exit 0
        Invalid // print the usage text and exit -1
    };

    Outcome outcome = Run;
    bool bLogToStderr = false;
    int nDebugLevel = 0;
};

// arguments[0] is the program name and is not examined.
CommandLineOptions parseCommandLine(const QList<QByteArray> &arguments);
CommandLineOptions parseCommandLine(int argc, const char *const *argv);

// The exact bytes written to standard output for "--version" and for an
// invalid command line (name and version in the local 8-bit encoding).
QByteArray commandLineVersionText(const QString &sName, const QString &sVersion);
QByteArray commandLineUsageText(const QString &sName, const QString &sVersion);

#endif // COMMANDLINEOPTIONS_H

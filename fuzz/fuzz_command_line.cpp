// The program's command line: the input is the argument vector, each
// argument ended by a NUL (argv[0] included, never examined).

#include "app/CommandLineOptions.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> aArguments = fuzz::splitAtNul(data, size, 64);
    QVector<const char *> aArgv;
    for (const QByteArray &aArgument : aArguments)
        aArgv.append(aArgument.constData());
    aArgv.append(nullptr);

    const CommandLineOptions aOptions = parseCommandLine(aArgv.size() - 1, aArgv.constData());
    // The byte-list form reads the same vector the same way (an argument
    // holding a NUL ends there, as it would in argv).
    QList<QByteArray> aCut;
    for (const QByteArray &aArgument : aArguments)
        aCut.append(QByteArray(aArgument.constData()));
    const CommandLineOptions aAgain = parseCommandLine(aCut);
    FUZZ_CHECK(aAgain.outcome == aOptions.outcome && aAgain.bLogToStderr == aOptions.bLogToStderr
               && aAgain.nDebugLevel == aOptions.nDebugLevel);

    // A vector with nothing after the program name runs normally.
    if (aArguments.size() <= 1)
        FUZZ_CHECK(aOptions.outcome == CommandLineOptions::Run);
    if (aOptions.outcome == CommandLineOptions::Invalid)
        FUZZ_CHECK(!commandLineUsageText(QStringLiteral("Quilo Integration Utility"), QStringLiteral("1.4.0")).isEmpty());
    else if (aOptions.outcome == CommandLineOptions::ShowVersion)
        FUZZ_CHECK(commandLineVersionText(QStringLiteral("Quilo Integration Utility"), QStringLiteral("1.4.0")).endsWith('\n'));
    return 0;
}

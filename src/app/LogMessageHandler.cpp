#include "LogMessageHandler.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>
#include <QTime>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_MACOS
#include <syslog.h>
#endif

bool bGlobalLogToStderr = false;
int nGlobalDebugLevel = 0;
QFile logFile;

namespace {

const char *levelPrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "";
    case QtWarningMsg:
        return "Warning: ";
    case QtCriticalMsg:
        return "Critical: ";
    case QtFatalMsg:
        return "Fatal: ";
    default:
        return "Unknown: ";
    }
}

#ifdef Q_OS_MACOS
void writeToSystemLog(const char *pPrefix, const char *pText)
{
    syslog(LOG_INFO, "%s%s\n", pPrefix, pText);
}
#endif

QString logFolder()
{
#ifdef Q_OS_MACOS
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#else
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
#endif
}

void openLogFile()
{
    const QString sFolder = logFolder();
    QDir dir;
    if (!dir.exists(sFolder))
        dir.mkdir(sFolder);
    logFile.setFileName(sFolder + QStringLiteral("/log.txt"));
    // Raised while the handler runs: Qt's recursion guard sends it straight
    // to stderr instead of back into this handler.
    if (!logFile.open(QIODevice::WriteOnly))
        qDebug().noquote() << QStringLiteral("0error opening log file");
}

} // namespace

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    const QByteArray text = message.toUtf8();

    if (!text.isEmpty() && text.at(0) != '\0' && nGlobalDebugLevel >= 0) {
        const char *pPrefix = levelPrefix(type);

        if (bGlobalLogToStderr) {
            std::fprintf(stderr, "%s%s\n", pPrefix, text.constData());
        } else {
#ifdef Q_OS_MACOS
            writeToSystemLog(pPrefix, text.constData());
#endif
        }

        if (logFile.isOpen()) {
            logFile.write(QTime::currentTime().toString(QStringLiteral("hh:mm:ss:zzz ")).toLatin1());
            logFile.write(text);
            logFile.write("\n");
            logFile.flush();
        } else {
            // The message that opens the file is not written to it.
            openLogFile();
        }
    }

    if (type == QtFatalMsg)
        std::abort();
}

#include "app/LogMessageHandler.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_MACOS
#include <syslog.h>
#endif

bool bGlobalLogToStderr = false;
int nGlobalDebugLevel = 0;
QFile logFile;

namespace {

// Qt's own threads (network, D-Bus, host lookups) log too, and the handler
// runs on the thread that raises the message. Constant-initialised, so it is
// usable before main and during exit.
QBasicMutex logMutex;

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

// "hh:mm:ss:zzz " of the local time now, in ASCII digits whatever the
// user's locale. The zone's offset is asked once a second (offsets change
// only on whole seconds): asking it for every line cost more than the write.
// Called with logMutex held.
void appendTimeStamp(QByteArray &line)
{
    static qint64 s_nSecond = -1;
    static qint64 s_nOffsetMs = 0;
    static char s_aSecondText[9];

    const qint64 nNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 nSecond = nNow >= 0 ? nNow / 1000 : (nNow - 999) / 1000;
    if (nSecond != s_nSecond) {
        s_nSecond = nSecond;
        s_nOffsetMs = qint64(QDateTime::fromSecsSinceEpoch(nSecond).offsetFromUtc()) * 1000;
        const qint64 nDayMs = ((nSecond * 1000 + s_nOffsetMs) % 86400000 + 86400000) % 86400000;
        const int nDaySeconds = int(nDayMs / 1000);
        const int aParts[3] = {nDaySeconds / 3600, nDaySeconds / 60 % 60, nDaySeconds % 60};
        for (int i = 0; i < 3; ++i) {
            s_aSecondText[3 * i] = char('0' + aParts[i] / 10);
            s_aSecondText[3 * i + 1] = char('0' + aParts[i] % 10);
            s_aSecondText[3 * i + 2] = ':';
        }
    }
    const int nMs = int(nNow - nSecond * 1000);
    line.append(s_aSecondText, 9);
    line.append(char('0' + nMs / 100));
    line.append(char('0' + nMs / 10 % 10));
    line.append(char('0' + nMs % 10));
    line.append(' ');
}

} // namespace

void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    QByteArray text = message.toUtf8();
    // The text is a C string to every sink: console and file both end at the
    // first NUL, so the two agree and the file stays plain text.
    const int nNul = text.indexOf('\0');
    if (nNul >= 0)
        text.truncate(nNul);

    if (!text.isEmpty() && nGlobalDebugLevel >= 0) {
        const char *pPrefix = levelPrefix(type);
        // A message raised while this is held goes to Qt's default handler
        // (its per-thread guard), so it cannot deadlock here.
        const QMutexLocker locker(&logMutex);

        if (bGlobalLogToStderr) {
            std::fprintf(stderr, "%s%s\n", pPrefix, text.constData());
        } else {
#ifdef Q_OS_MACOS
            writeToSystemLog(pPrefix, text.constData());
#endif
        }

        if (logFile.isOpen()) {
            QByteArray line;
            line.reserve(13 + text.size() + 1);
            appendTimeStamp(line);
            line += text;
            line += '\n';
            logFile.write(line);
            logFile.flush();
        } else {
            // The message that opens the file is not written to it.
            openLogFile();
        }
    }

    if (type == QtFatalMsg)
        std::abort();
}

#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QFile>
#include <QString>
#include <QtGlobal>

// Process-wide logging state. The flags are set once from the command line
// before the handler is installed; the file belongs to the handler, which may
// run on any thread.
extern bool bGlobalLogToStderr;
extern int nGlobalDebugLevel;
extern QFile logFile;

// The one Qt message handler: console (stderr, or the system log on macOS)
// and "log.txt". Install it with qInstallMessageHandler. Thread-safe.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

#endif // LOGMESSAGEHANDLER_H

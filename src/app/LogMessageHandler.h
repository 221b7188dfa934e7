#ifndef LOGMESSAGEHANDLER_H
#define LOGMESSAGEHANDLER_H

#include <QFile>
#include <QString>
#include <QtGlobal>

// Process-wide logging state. Set once from the command line before the
// handler is installed; GUI thread only.
extern bool bGlobalLogToStderr;
extern int nGlobalDebugLevel;
extern QFile logFile;

// The one Qt message handler: console (stderr, or the system log on macOS)
// and "log.txt". Install it with qInstallMessageHandler.
void logMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

#endif // LOGMESSAGEHANDLER_H

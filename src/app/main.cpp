#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "app/AllocatorArenas.h"
#include "app/ApplicationFonts.h"
#include "app/CIConfigWidget.h"
#include "app/CommandLineOptions.h"
#include "app/ControllerMainWindow.h"
#include "app/LogMessageHandler.h"

namespace {

const char kNoDisplayText[] = "Quilo Integration Utility needs a graphical display: set DISPLAY or WAYLAND_DISPLAY.\n";

// Qt aborts inside the application constructor when it finds no display.
// Only X11 and Wayland desktops can lack one; an explicit platform or
// display choice (environment, "-platform", "-display") is left to Qt.
bool displayAvailable(int argc, char **argv)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    return true;
#else
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i])
            continue;
        // Qt takes its options with one dash or two.
        const char *pName = std::strncmp(argv[i], "--", 2) == 0 ? argv[i] + 1 : argv[i];
        if (std::strcmp(pName, "-platform") == 0 || std::strcmp(pName, "-display") == 0)
            return true;
    }
    return false;
#endif
}

void writeToStdout(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // Before Qt starts a thread: arenas are opened per thread.
    limitAllocatorArenas();
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");

    // Without a display "--version" and the usage text still work on the
    // offscreen platform; a real start is refused. A plain start is refused
    // before Qt is set up, so nothing but the one line reaches the console.
    const bool bDisplayAvailable = displayAvailable(argc, argv);
    if (!bDisplayAvailable) {
        if (parseCommandLine(argc, argv).outcome == CommandLineOptions::Run) {
            std::fputs(kNoDisplayText, stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quilo Integration Utility"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.4.0"));

    // argv no longer holds the options Qt consumed itself.
    const CommandLineOptions options = parseCommandLine(argc, argv);
    switch (options.outcome) {
    case CommandLineOptions::ShowVersion:
        writeToStdout(commandLineVersionText(QCoreApplication::applicationName(),
                                             QCoreApplication::applicationVersion()));
        return 0;
    case CommandLineOptions::Invalid:
        writeToStdout(commandLineUsageText(QCoreApplication::applicationName(),
                                           QCoreApplication::applicationVersion()));
        return -1;
    case CommandLineOptions::Run:
        break;
    }
    if (!bDisplayAvailable) {
        // Only Qt's own options were unknown to the check above.
        std::fputs(kNoDisplayText, stderr);
        return 1;
    }
    bGlobalLogToStderr = options.bLogToStderr;
    nGlobalDebugLevel = options.nDebugLevel;

    qInstallMessageHandler(logMessageHandler);

    loadApplicationFonts();
    QApplication::setFont(applicationFont());

    // host window
    ControllerMainWindow *pHostWindow = new ControllerMainWindow();
    pHostWindow->hide();
    CIConfigWidget *pPageSwitcher = pHostWindow->my_pConfigWidget;
    pPageSwitcher->setParent(nullptr);
    pPageSwitcher->show();

#ifdef Q_OS_MACOS
    const QIcon icon(QStringLiteral(":/images/kxicon.png"));
    pHostWindow->setWindowIcon(icon);
    QApplication::setWindowIcon(icon);
    pHostWindow->setWindowTitle(QStringLiteral("Quilo Controller"));
    qDebug().noquote() << QStringLiteral("Running on mac");
#endif

    QObject::connect(&app, &QCoreApplication::aboutToQuit, pHostWindow, &ControllerMainWindow::saveWindowStates);

    const int nResult = app.exec();

    // The page switcher is detached and outlives the host window on purpose.
    delete pHostWindow;
    return nResult;
}

/*
 * Builds the object graph of the application: network watching, the player registry, the browser
 * and the configuration widget with its setup pages. Registry signals are wired to the pages and
 * the browser, so a player's arrival or removal reaches them from one place. Changes in the active
 * network configurations lead back to the browser, which is asked to search again when a new one
 * appears. The window layout is kept in two settings stores, one for the defaults taken at start
 * and one for the last close. The constructor's order matters, since later steps use the objects
 * of earlier ones.
 */
#include "app/ControllerMainWindow.h"
#include "ui_ControllerMainWindow.h"

#include "app/CIConfigWidget.h"
#include "discovery/KVRBrowser.h"
#include "lutron/LutronSetupWidget.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "setup/QuiloSetupWidget.h"
#include "iport/iPortSetupWidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPoint>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QTimer>

// The network configuration and session classes used here are deprecated in later Qt 5 releases.
QT_WARNING_DISABLE_DEPRECATED

namespace {
const char *const kOrganisationName = "Quilo";
const char *const kOrganisationDomain = "quilo.example";
// These two names are passed to QSettings as the organisation, with kSettingsApplication as the
// application, so the last layout and the defaults live in separate stores. The organisation name
// set in the constructor does not affect them.
const char *const kWindowStore = "WindowPos";
const char *const kDefaultsStore = "WindowPosDefaults1.4.0";
const char *const kSettingsApplication = "Window Positions";

QString pointText(const QPoint &aPoint)
{
    return QString::number(aPoint.x()) + QLatin1Char(',') + QString::number(aPoint.y());
}

QString sizeText(const QSize &aSize)
{
    return QString::number(aSize.width()) + QLatin1Char('x') + QString::number(aSize.height());
}
} // namespace

ControllerMainWindow::ControllerMainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::ControllerMainWindow)
{
    ui->setupUi(this);

    // Set before the child objects are built, so a QSettings created without names from here on
    // uses this organisation.
    QCoreApplication::setOrganizationName(QLatin1String(kOrganisationName));
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganisationDomain));

    my_pNetworkManager = new QNetworkAccessManager(this);
    my_pNetworkConfigManager = new QNetworkConfigurationManager(this);
    my_aNetworkConfiguration = my_pNetworkConfigManager->defaultConfiguration();
    my_pNetworkSession = new QNetworkSession(my_aNetworkConfiguration, this);

    // The three configuration signals share one slot, which compares the whole active list and
    // does not need to know which configuration changed.
    connect(my_pNetworkConfigManager, &QNetworkConfigurationManager::configurationChanged,
            this, &ControllerMainWindow::networkConfigChangedSlot);
    connect(my_pNetworkConfigManager, &QNetworkConfigurationManager::configurationAdded,
            this, &ControllerMainWindow::networkConfigChangedSlot);
    connect(my_pNetworkConfigManager, &QNetworkConfigurationManager::configurationRemoved,
            this, &ControllerMainWindow::networkConfigChangedSlot);
    connect(my_pNetworkConfigManager, &QNetworkConfigurationManager::onlineStateChanged,
            this, &ControllerMainWindow::networkOnlineStateChangedSlot);
    connect(my_pNetworkSession, &QNetworkSession::stateChanged,
            this, &ControllerMainWindow::networkSessionStateChangedSlot);

    my_pPlayerManager = new PlayerManager(this);

    // The browser may show its port-in-use box here; the network watch can
    // run inside that box's event loop while my_pBrowser is still null.
    KVRBrowser *pBrowser = new KVRBrowser(this);
    my_pBrowser = pBrowser;

    // Published once both objects exist and before the configuration widget builds its pages.
    pGlobalPlayerManager = my_pPlayerManager;
    pGlobalKVRBrowser = my_pBrowser;

    my_pConfigWidget = new CIConfigWidget(this);
    // Borrowed pointers: the pages belong to the configuration widget's object tree, and the
    // destructor here does not delete them.
    my_pLutronSetupWidget = my_pConfigWidget->my_pLutronSetupWidget;
    my_piPortSetupWidget = my_pConfigWidget->my_piPortSetupWidget;
    my_pQuiloSetupWidget = my_pConfigWidget->my_pQuiloSetupWidget;

    // Needs the registry, the browser and the pages, because connect() fails on a null sender or
    // receiver. createActions() also connects to the registry.
    connectSignalsAndSlots();
    createActions();

    my_pNotificationTimer = new QTimer(this);
    my_pNotificationTimer->setSingleShot(true);
    connect(my_pNotificationTimer, &QTimer::timeout, this, &ControllerMainWindow::notificationDisplayTimeoutSlot);

    // The flag is added to the present state, so other state bits are kept.
    setWindowState(windowState() | Qt::WindowMaximized);

    // The defaults are recorded before the last session's layout is applied. In the other order,
    // the user's own layout would be stored as the default.
    setDefaultWindowPosition();
    restoreWindowStates();
}

ControllerMainWindow::~ControllerMainWindow()
{
    // The globals are cleared just when they still point at this window's objects, so a pointer
    // set since then by someone else is left alone.
    if (pGlobalPlayerManager == my_pPlayerManager)
        pGlobalPlayerManager = nullptr;
    if (pGlobalKVRBrowser == my_pBrowser)
        pGlobalKVRBrowser = nullptr;

    // The registry goes before the browser. Deleting a child also takes it off this window's child
    // list, so the base destructor does not delete it a second time.
    delete my_pPlayerManager;
    my_pPlayerManager = nullptr;
    delete my_pBrowser;
    my_pBrowser = nullptr;
    delete my_pNotificationTimer;
    my_pNotificationTimer = nullptr;
    delete ui;
    ui = nullptr;
}

void ControllerMainWindow::connectSignalsAndSlots()
{
    // The order is the order the receivers run in: both setup pages drop a
    // removed player before the browser schedules its deletion.
    connect(my_pPlayerManager, &PlayerManager::PlayerManagerAddedKVRDevice,
            my_pLutronSetupWidget, &LutronSetupWidget::playerAddedSlot);
    connect(my_pPlayerManager, &PlayerManager::removeKVRDeviceSignal,
            my_pLutronSetupWidget, &LutronSetupWidget::playerRemovedSlot);
    connect(my_pPlayerManager, &PlayerManager::PlayerManagerAddedKVRDevice,
            my_piPortSetupWidget, &iPortSetupWidget::playerAddedSlot);
    connect(my_pPlayerManager, &PlayerManager::removeKVRDeviceSignal,
            my_piPortSetupWidget, &iPortSetupWidget::playerRemovedSlot);
    connect(my_pPlayerManager, &PlayerManager::removeKVRDeviceSignal,
            my_pBrowser, &KVRBrowser::removeKVRDeviceSlot);
    connect(my_pPlayerManager, &PlayerManager::PlayerManagerAddedKVRDevice,
            my_pQuiloSetupWidget, &QuiloSetupWidget::playerAddedSlot);
    // Of the three pages, just the Quilo page hears of players that need authentication. They
    // arrive through the same slot as added players, so one announced by both signals would reach
    // it twice.
    connect(my_pPlayerManager, &PlayerManager::PlayerManagerMUSCDeviceRequiresAuthentication,
            my_pQuiloSetupWidget, &QuiloSetupWidget::playerAddedSlot);
    connect(my_pPlayerManager, &PlayerManager::removeKVRDeviceSignal,
            my_pQuiloSetupWidget, &QuiloSetupWidget::playerRemovedSlot);
}

void ControllerMainWindow::createActions()
{
    my_pExitAction = new QAction(tr("&Exit"), this);
    my_pExitAction->setStatusTip(QStringLiteral("Exit program"));
    // This takes the platform's standard quit bindings, which can be several keys or none.
    my_pExitAction->setShortcuts(QKeySequence::Quit);
    connect(my_pExitAction, &QAction::triggered, this, &ControllerMainWindow::exitProgram);

    my_pRestoreDefaultsAction = new QAction(tr("&Restore Window Defaults"), this);
    my_pRestoreDefaultsAction->setStatusTip(QStringLiteral("Restore the different windows to their default positions"));
    connect(my_pRestoreDefaultsAction, &QAction::triggered, this, &ControllerMainWindow::restoreDefaultWindowStates);

    my_pAboutAction = new QAction(tr("&About"), this);
    my_pAboutAction->setStatusTip(QStringLiteral("About"));
    connect(my_pAboutAction, &QAction::triggered, this, &ControllerMainWindow::aboutActionSlot);

    my_pRemovePlayerAction = new QAction(QStringLiteral("Remove Player"), this);
    my_pRemovePlayerAction->setStatusTip(QStringLiteral("Remove Player"));
    my_pRemovePlayerAction->setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_D));
    connect(my_pRemovePlayerAction, &QAction::triggered, my_pPlayerManager, &PlayerManager::removeActivePlayerSlot);
    // A shortcut works only once its action belongs to a widget; adding it to the window does this
    // without a menu entry.
    addAction(my_pRemovePlayerAction);
}

// Uses the exit and about actions, so createActions() has to run first.
void ControllerMainWindow::createMenus()
{
    my_pConfigMenu = menuBar()->addMenu(tr("&Config"));
    my_pConfigMenu->addSeparator();
    my_pConfigMenu->addAction(my_pExitAction);

    my_pHelpMenu = menuBar()->addMenu(tr("&Help"));
    my_pHelpMenu->addAction(my_pAboutAction);
    my_pAboutAction->setMenuRole(QAction::ApplicationSpecificRole);
}

void ControllerMainWindow::setDefaultWindowPosition()
{
    QSettings aSettings(QString::fromLatin1(kDefaultsStore), QString::fromLatin1(kSettingsApplication));
    // Read before it is overwritten, and used just for the log line below.
    const QByteArray aOldState = aSettings.value(QStringLiteral("MainWindow/State")).toByteArray();
    qDebug().noquote() << QStringLiteral("WindowPosDefaults1.4.0") + QString::fromLatin1(aOldState.toHex());
    // Written at each start, so "Restore Window Defaults" goes back to the layout of this run's
    // construction, not to that of the first run.
    aSettings.setValue(QStringLiteral("MainWindow/State"), saveState());
    aSettings.setValue(QStringLiteral("MainWindow/Geometry"), saveGeometry());
}

void ControllerMainWindow::restoreWindowStates()
{
    // Handles pending events before the layout is applied. When called from the constructor, slots
    // connected earlier can therefore run before construction has finished.
    QCoreApplication::processEvents();

    QSettings aSettings(QString::fromLatin1(kWindowStore), QString::fromLatin1(kSettingsApplication));
    // restoreState and restoreGeometry check what they are given and leave
    // the window as it is for anything they cannot read.
    restoreState(aSettings.value(QStringLiteral("MainWindow/State")).toByteArray(), 0);
    restoreGeometry(aSettings.value(QStringLiteral("MainWindow/Geometry")).toByteArray());

    // Position and size are read for the log; the placement itself comes from restoreGeometry()
    // above. With nothing stored, the window's present values are logged.
    const QPoint aPos = aSettings.value(QStringLiteral("MainWindow/pos"), pos()).toPoint();
    const QSize aSize = aSettings.value(QStringLiteral("MainWindow/size"), size()).toSize();
    qDebug().noquote() << QStringLiteral("moving window to ") + pointText(aPos);
    qDebug().noquote() << QStringLiteral("resizing window to ") + sizeText(aSize);
}

void ControllerMainWindow::saveWindowStates()
{
    QSettings aSettings(QString::fromLatin1(kWindowStore), QString::fromLatin1(kSettingsApplication));
    // The version number, 0, has to match the one given to restoreState() in
    // restoreWindowStates(), or Qt rejects the saved state.
    aSettings.setValue(QStringLiteral("MainWindow/State"), saveState(0));
    aSettings.setValue(QStringLiteral("MainWindow/Geometry"), saveGeometry());
    aSettings.setValue(QStringLiteral("MainWindow/maximized"), isMaximized());
    // A maximized window leaves the stored pair untouched. After closing at 800x600 and later
    // closing maximized, the store still holds 800x600.
    if (!isMaximized()) {
        aSettings.setValue(QStringLiteral("MainWindow/pos"), pos());
        aSettings.setValue(QStringLiteral("MainWindow/size"), size());
    }
}

void ControllerMainWindow::restoreDefaultWindowStates()
{
    // Reads the store filled by setDefaultWindowPosition() and leaves the user's store alone; that
    // one changes at the next saveWindowStates().
    QSettings aSettings(QString::fromLatin1(kDefaultsStore), QString::fromLatin1(kSettingsApplication));
    restoreState(aSettings.value(QStringLiteral("MainWindow/State")).toByteArray());
    restoreGeometry(aSettings.value(QStringLiteral("MainWindow/Geometry")).toByteArray());
}

void ControllerMainWindow::notificationDisplayTimeoutSlot()
{
    // The widget may not exist when the timer fires. It is hidden and not deleted, so the pointer
    // stays valid.
    if (!my_pNotificationWidget)
        return;
    qDebug().noquote() << QStringLiteral("notificationDisplayTimeout!");
    my_pNotificationWidget->hide();
}

void ControllerMainWindow::closeEvent(QCloseEvent *pEvent)
{
    // Saved before the base class handles the event, while the window still has its on-screen
    // geometry.
    saveWindowStates();
    QMainWindow::closeEvent(pEvent);
}

QNetworkReply *ControllerMainWindow::getRequest(QNetworkRequest aRequest)
{
    // Unknown accessibility counts as not accessible here. The manager then gets the current
    // default configuration, and the request is sent either way, so a failure shows up in the
    // reply. The caller has to dispose of the returned reply, as usual with QNetworkAccessManager.
    if (my_pNetworkManager->networkAccessible() != QNetworkAccessManager::Accessible) {
        qDebug().noquote() << QStringLiteral("Network not accessible and sending a request ");
        my_pNetworkManager->setConfiguration(my_pNetworkConfigManager->defaultConfiguration());
    }
    return my_pNetworkManager->get(aRequest);
}

void ControllerMainWindow::networkConfigChangedSlot(QNetworkConfiguration config)
{
    Q_UNUSED(config)

    const QList<QNetworkConfiguration> lActive = my_pNetworkConfigManager->allConfigurations(QNetworkConfiguration::Active);
    // Holds every active name, ignored ones included, for the clean-up at the end. Configurations
    // are told apart by name alone, so two with the same name count as one.
    QSet<QString> aActiveNames;
    bool bNewSeen = false;
    for (const QNetworkConfiguration &aConfig : lActive) {
        const QString sName = aConfig.name();
        aActiveNames.insert(sName);
        // Apple's wireless direct link comes and goes on its own.
        if (!my_aActiveConfigurations.contains(sName) && !sName.contains(QLatin1String("awdl"))) {
            // With "eth0" remembered and "eth0" and "wlan0" active, just "wlan0" is added and sets
            // the flag. An "awdl0" never enters the map, so its coming and going starts no search.
            my_aActiveConfigurations.insert(sName, aConfig);
            bNewSeen = true;
        }
    }

    // One search covers any number of new names. The null test is for calls that arrive while the
    // browser is still being constructed.
    if (bNewSeen && my_pBrowser)
        my_pBrowser->findSomeKVR();

    // Names no longer active are forgotten, so a network that drops and returns counts as new and
    // starts another search. erase() already returns the next iterator, hence the increment in the
    // other branch alone.
    for (auto it = my_aActiveConfigurations.begin(); it != my_aActiveConfigurations.end();) {
        if (!aActiveNames.contains(it.key()))
            it = my_aActiveConfigurations.erase(it);
        else
            ++it;
    }
}

void ControllerMainWindow::networkOnlineStateChangedSlot(bool bOnline)
{
    qDebug().noquote() << QStringLiteral("network Online state changed to ") + (bOnline ? QStringLiteral("true") : QStringLiteral("false"));
}

void ControllerMainWindow::networkSessionStateChangedSlot(QNetworkSession::State state)
{
    // The state is logged as its enum number; Connected appears as 3, followed by the second line.
    qDebug().noquote() << QStringLiteral("network state changed ") + QString::number(static_cast<int>(state));
    if (state == QNetworkSession::Connected)
        qDebug().noquote() << QStringLiteral("connected!");
}

void ControllerMainWindow::exitProgram()
{
    // Ends the event loop with exit code 0; control then returns to the caller of exec().
    QApplication::quit();
}

void ControllerMainWindow::aboutActionSlot()
{
}

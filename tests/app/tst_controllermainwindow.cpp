/*
 * Drives a real ControllerMainWindow through construction, page switching, saving and reloading
 * its window stores, player removal and restarts of discovery when a network comes up. Settings go
 * to a temporary directory renewed before each test, so the user's own stores stay untouched.
 * Discovery bursts are counted by a message handler that watches the log, and the network tests
 * set that counter back themselves. Those tests create interfaces with the ip tool and skip unless
 * they run in a network namespace that has nothing but loopback.
 */
#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "DeviceFarm.h"
#include "ModalAnswerer.h"
#include "discovery/KVRBrowser.h"
#include "lutron/LutronSetupWidget.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "setup/QuiloSetupWidget.h"
#include "iport/iPortSetupWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QTemporaryDir>
#include <QToolBar>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// The application name given to QSettings. The store's name goes in as the organization, which
// makes it the directory and this the file name.
const QString kApplication = QStringLiteral("Window Positions");

// For the store "WindowPos" this gives <root>/WindowPos/Window Positions.conf, the place QSettings
// uses for its native format on Linux once init() has moved the user path.
QString storeFile(const QString &sRoot, const QString &sStore)
{
    return sRoot + QLatin1Char('/') + sStore + QStringLiteral("/Window Positions.conf");
}

// Counts the discovery bursts the browser starts.
int g_nBursts = 0;
// The handler Qt Test had installed. Messages are passed on to it, as QTest::ignoreMessage() would
// otherwise never see the ones it expects.
QtMessageHandler g_pPreviousHandler = nullptr;

void burstCounter(QtMsgType type, const QMessageLogContext &context, const QString &sMessage)
{
    // The match is on the whole text, so the counts in the network tests depend on the browser
    // logging exactly this line once per burst.
    if (sMessage == QLatin1String("Find some KVPR"))
        ++g_nBursts;
    if (g_pPreviousHandler)
        g_pPreviousHandler(type, context, sMessage);
}

// True only if the command started, ended by itself within five seconds and returned 0. A missing
// ip tool therefore reads as false, which canMakeInterfaces() turns into a skip.
bool runIp(const QStringList &lArguments)
{
    QProcess aIp;
    aIp.start(QStringLiteral("ip"), lArguments);
    return aIp.waitForFinished(5000) && aIp.exitStatus() == QProcess::NormalExit && aIp.exitCode() == 0;
}

// An interface the bearer layer counts as an active network: a veth pair,
// both ends up, the first with an address. IPv6 is off on both and the /32
// has no broadcast address, so nothing is ever sent over it.
bool addInterface(const QString &sName, int nHost, bool bUp = true)
{
    // The far end is named after the near one: qwa0 gets the peer qwa0p. The batch in
    // networkWatchRestartsDiscovery() relies on this naming.
    const QString sPeer = sName + QLatin1Char('p');
    if (!runIp({QStringLiteral("link"), QStringLiteral("add"), sName, QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), sPeer}))
        return false;
    // Done before either end is set up, since an interface coming up with IPv6 on would start
    // sending its own neighbour and router messages. A switch that cannot be opened is passed
    // over.
    for (const QString &sEnd : {sName, sPeer}) {
        QFile aSwitch(QStringLiteral("/proc/sys/net/ipv6/conf/%1/disable_ipv6").arg(sEnd));
        if (aSwitch.open(QIODevice::WriteOnly))
            aSwitch.write("1");
    }
    return runIp({QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("127.77.0.%1/32").arg(nHost), QStringLiteral("dev"), sName})
            && runIp({QStringLiteral("link"), QStringLiteral("set"), sName, QStringLiteral("up")})
            && (!bUp || runIp({QStringLiteral("link"), QStringLiteral("set"), sPeer, QStringLiteral("up")}));
}

// Only loopback: the private namespace the tests run in, never the host's.
bool inPrivateNetwork()
{
    // One interface without the loopback flag is enough to refuse, whether it is up or not.
    for (const QNetworkInterface &aInterface : QNetworkInterface::allInterfaces()) {
        if (!(aInterface.flags() & QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

bool canMakeInterfaces()
{
    // This check comes first so that not even the probe is created among the host's interfaces.
    if (!inPrivateNetwork())
        return false;
    const QStringList lProbe = {QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("qwprobe"), QStringLiteral("type"),
                                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("qwprobep")};
    // Creating a pair is the real test of the rights needed. Deleting one end of a veth pair
    // removes the other too, so the probe leaves nothing behind.
    if (!runIp(lProbe))
        return false;
    return runIp({QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("qwprobe")});
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
// Has the bearer layer look at the interfaces afresh and returns once the
// window has taken every signal of a look that began after the last change:
// they are queued before the completion. The first completion may still
// belong to a poll that was under way before the change, hence two.
bool settleBearer(QNetworkConfigurationManager *pManager)
{
    for (int i = 0; i < 2; ++i) {
        // The spy is made before the update is asked for, so a completion that comes quickly is
        // not missed. A fresh spy in each round keeps the first completion from counting as the
        // second.
        QSignalSpy aDone(pManager, &QNetworkConfigurationManager::updateCompleted);
        pManager->updateConfigurations();
        if (!aDone.wait(5000))
            return false;
    }
    return true;
}

// Waits without running events until the bearer layer holds every name as
// active, so their signals are all still queued when the window gets them.
bool holdUntilActive(QNetworkConfigurationManager *pManager, const QStringList &lNames)
{
    // The deadline is checked only after a look at the list, so at least one look is taken.
    QDeadlineTimer aDeadline(5000);
    for (;;) {
        QStringList lActive;
        for (const QNetworkConfiguration &aConfig : pManager->allConfigurations(QNetworkConfiguration::Active))
            lActive << aConfig.name();
        if (std::all_of(lNames.begin(), lNames.end(), [&](const QString &sName) { return lActive.contains(sName); }))
            return true;
        if (aDeadline.hasExpired())
            return false;
        // A plain sleep rather than QTest::qWait(), which would run the event loop and hand the
        // window the first interface's signal before the second is active.
        QThread::msleep(5);
    }
}
QT_WARNING_POP

void writeFile(const QString &sPath, const QByteArray &aBytes)
{
    // The store's directory does not exist yet in a fresh settings directory, and opening a file
    // for writing does not create it. A failed QVERIFY leaves this function only; the test is
    // marked failed but its body goes on.
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    QFile aFile(sPath);
    QVERIFY(aFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    aFile.write(aBytes);
}
} // namespace

class tst_ControllerMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy can only keep a signal's argument if its type is known to the meta-object
        // system; removedPlayerReachesEveryoneBeforeItDies() reads the player back from such a
        // spy.
        qRegisterMetaType<MUSCDevice *>();
        // Read when the first configuration manager starts polling.
        qputenv("QT_BEARER_POLL_TIMEOUT", "100");
        // Installed on top of Qt Test's own handler, which is already in place by now.
        g_pPreviousHandler = qInstallMessageHandler(burstCounter);
    }

    void cleanupTestCase()
    {
        // Puts Qt Test's handler back for whatever it still logs after the last test.
        qInstallMessageHandler(g_pPreviousHandler);
    }

    void init()
    {
        // Replacing the directory deletes the previous test's one with its stores, so each test,
        // and each data row, begins as a first run.
        m_pSettingsDir.reset(new QTemporaryDir);
        QVERIFY(m_pSettingsDir->isValid());
        // The path counts only for QSettings objects created after this call, so it has to be set
        // before a test builds its window.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_pSettingsDir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pSettingsDir->path());
    }

    void buildsInOrderAndSetsTheGlobals()
    {
        ControllerMainWindow aWindow;
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Quilo"));
        QVERIFY(aWindow.my_pPlayerManager);
        QVERIFY(aWindow.my_pBrowser);
        // The globals must be the window's own objects, not second instances: code that reaches
        // the manager or browser through them has to see the same players.
        QCOMPARE(pGlobalPlayerManager, aWindow.my_pPlayerManager);
        QCOMPARE(pGlobalKVRBrowser, aWindow.my_pBrowser);
        QCOMPARE(aWindow.my_pPlayerManager->parent(), &aWindow);
        QCOMPARE(aWindow.my_pBrowser->parent(), &aWindow);

        CIConfigWidget *pSwitcher = aWindow.my_pConfigWidget;
        QVERIFY(pSwitcher);
        // The my_pParent links form a chain from the setup pages to the switcher and from there to
        // the window. It is kept apart from the QObject parents, which change when the switcher is
        // detached.
        QCOMPARE(pSwitcher->my_pParent, &aWindow);
        QCOMPARE(aWindow.my_pLutronSetupWidget, pSwitcher->my_pLutronSetupWidget);
        QCOMPARE(aWindow.my_piPortSetupWidget, pSwitcher->my_piPortSetupWidget);
        QCOMPARE(aWindow.my_pQuiloSetupWidget, pSwitcher->my_pQuiloSetupWidget);
        QCOMPARE(aWindow.my_piPortSetupWidget->my_pParent, pSwitcher);
        QCOMPARE(aWindow.my_pLutronSetupWidget->my_pParent, pSwitcher);

        // The form, hidden behind the page switcher.
        QCOMPARE(aWindow.objectName(), QStringLiteral("ControllerMainWindow"));
        QCOMPARE(aWindow.windowTitle(), QStringLiteral("Quilo Controller"));
        QCOMPARE(aWindow.minimumSize(), QSize(1024, 700));
        // The window is never shown here; the flag alone is set. savesBothStores() depends on it
        // for its first save.
        QVERIFY(aWindow.windowState() & Qt::WindowMaximized);

        // The hidden actions: only the last one sits on the window.
        QCOMPARE(aWindow.my_pExitAction->text(), QStringLiteral("&Exit"));
        // Compared with the platform's own bindings for Quit, which differ between systems and may
        // be several or none.
        QCOMPARE(aWindow.my_pExitAction->shortcuts(), QKeySequence::keyBindings(QKeySequence::Quit));
        QCOMPARE(aWindow.my_pRestoreDefaultsAction->statusTip(), QStringLiteral("Restore the different windows to their default positions"));
        QCOMPARE(aWindow.my_pAboutAction->text(), QStringLiteral("&About"));
        QCOMPARE(aWindow.my_pRemovePlayerAction->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+D")));
        QCOMPARE(aWindow.actions(), QList<QAction *> {aWindow.my_pRemovePlayerAction});
        QVERIFY(aWindow.menuBar()->actions().isEmpty());
    }

    void toolbarEntriesAndPages()
    {
        ControllerMainWindow aWindow;
        CIConfigWidget *pSwitcher = aWindow.my_pConfigWidget;
        QToolBar *pBar = pSwitcher->my_pToolBar;

        QStringList lEntries;
        // Separators are written as "|", so one comparison covers the entries, their order and the
        // separators between them, with one after the last entry.
        for (QAction *pAction : pBar->actions())
            lEntries << (pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
        QCOMPARE(lEntries, (QStringList {QStringLiteral("Info"), QStringLiteral("|"), QStringLiteral("Quilo"), QStringLiteral("|"), QStringLiteral("Lutron"), QStringLiteral("|"), QStringLiteral("iPort"), QStringLiteral("|")}));
        QCOMPARE(pBar->windowTitle(), QStringLiteral("Config"));
        QCOMPARE(pBar->objectName(), QStringLiteral("icConfig"));
        QCOMPARE(pBar->iconSize(), QSize(80, 80));
        QCOMPARE(pBar->orientation(), Qt::Vertical);
        QCOMPARE(pBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!pBar->isMovable());
        QVERIFY(!pBar->isFloatable());
        QCOMPARE(pBar->minimumWidth(), 100);
        QCOMPARE(pBar->styleSheet(), QStringLiteral("QToolBar{boarder: 0px solid transparent}"));
        for (QAction *pAction : {pSwitcher->my_pInfoAction, pSwitcher->my_pQuiloAction, pSwitcher->my_pLutronAction, pSwitcher->my_piPortAction}) {
            QVERIFY2(!pAction->icon().isNull(), qPrintable(pAction->text()));
            QVERIFY(pAction->isCheckable());
            // The exclusive group is what unchecks the previous entry; the stepping loop below
            // counts on it.
            QVERIFY(pAction->actionGroup() && pAction->actionGroup()->isExclusive());
        }

        QStackedWidget *pStack = pSwitcher->my_pStackedWidget;
        // The stack's order is not the toolbar's: Quilo is the second entry but page 3, while
        // Lutron is page 1 and iPort page 2. An entry's position therefore cannot be used as its
        // page index.
        QCOMPARE(pStack->count(), 4);
        QCOMPARE(pStack->widget(0), static_cast<QWidget *>(pSwitcher->my_pInfoLabel));
        QCOMPARE(pStack->widget(1), static_cast<QWidget *>(pSwitcher->my_pLutronSetupWidget));
        QCOMPARE(pStack->widget(2), static_cast<QWidget *>(pSwitcher->my_piPortSetupWidget));
        QCOMPARE(pStack->widget(3), static_cast<QWidget *>(pSwitcher->my_pQuiloSetupWidget));
        QCOMPARE(pStack->styleSheet(), QStringLiteral("QStackedWidget {border: 1px solid grey}"));

        QCOMPARE(pSwitcher->windowTitle(), QStringLiteral("Quilo Integration Utility"));
        // Compared word for word, version and build included, so a new version has to be entered
        // here as well as in the WindowPosDefaults1.4.0 store names used in this class.
        QCOMPARE(pSwitcher->my_pInfoLabel->text(),
                 QStringLiteral("\nUse this program to configure Quilo players as part of a custom integration installation.\n\n"
                                "This software uses libraries from the Qt Project under the LGPL version 2.1.\n\n\n"
                                "Version 1.4.0 build 88"));
        QCOMPARE(pSwitcher->my_pInfoLabel->margin(), 20);
        QVERIFY(pSwitcher->my_pInfoLabel->wordWrap());

        // Starts on the information page.
        QVERIFY(pSwitcher->my_pInfoAction->isChecked());
        QCOMPARE(pStack->currentIndex(), 0);

        // Detached the way main does it, it still switches pages and keeps its chain.
        pSwitcher->setParent(nullptr);
        // Without a parent the switcher is no longer deleted by the window, so it needs an owner.
        // Being declared after the window, this one deletes it while the window it still points to
        // exists.
        std::unique_ptr<CIConfigWidget> pOwned(pSwitcher);
        pSwitcher->show();
        QVERIFY(QTest::qWaitForWindowExposed(pSwitcher));
        QCOMPARE(pSwitcher->my_pParent, &aWindow);

        // Each entry is paired with the page it must show. Lutron comes twice in a row: triggering
        // the entry already checked has to leave it checked and on page 1.
        const QList<QPair<QAction *, int>> lSteps = {
                {pSwitcher->my_pQuiloAction, 3}, {pSwitcher->my_pLutronAction, 1}, {pSwitcher->my_pLutronAction, 1}, {pSwitcher->my_piPortAction, 2}, {pSwitcher->my_pInfoAction, 0}};
        for (const auto &aStep : lSteps) {
            // The expectation covers one message and is set before the trigger. The test fails if
            // the message does not come, so this also proves that the slot ran, on the second
            // trigger too.
            if (aStep.first == pSwitcher->my_pLutronAction)
                QTest::ignoreMessage(QtDebugMsg, "lutronSetupActionSlot");
            aStep.first->trigger();
            QCOMPARE(pStack->currentIndex(), aStep.second);
            QVERIFY(aStep.first->isChecked());
            // Separators are counted along, but they are never checked, so exactly one means that
            // the entry just triggered is the only one.
            int nChecked = 0;
            for (QAction *pAction : pBar->actions())
                nChecked += pAction->isChecked() ? 1 : 0;
            QCOMPARE(nChecked, 1);
        }
    }

    void savesBothStores()
    {
        {
            ControllerMainWindow aWindow;
            // The constructor alone must have written the defaults; nothing has been saved by hand
            // yet.
            QSettings aDefaults(QStringLiteral("WindowPosDefaults1.4.0"), kApplication);
            QCOMPARE(aDefaults.value(QStringLiteral("MainWindow/State")).toByteArray(), aWindow.saveState());
            QCOMPARE(aDefaults.value(QStringLiteral("MainWindow/Geometry")).toByteArray(), aWindow.saveGeometry());

            aWindow.saveWindowStates();
            QSettings aStore(QStringLiteral("WindowPos"), kApplication);
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/State")).toByteArray(), aWindow.saveState());
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/Geometry")).toByteArray(), aWindow.saveGeometry());
            // First run: the hidden window carries the maximized flag.
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/maximized")).toBool(), true);
            // A maximized window's position and size are not written, so the keys must be missing
            // altogether, not just empty.
            QVERIFY(!aStore.contains(QStringLiteral("MainWindow/pos")));
            QVERIFY(!aStore.contains(QStringLiteral("MainWindow/size")));

            // Not maximized: position and size are written too.
            aWindow.setWindowState(Qt::WindowNoState);
            aWindow.saveWindowStates();
            aStore.sync();
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/maximized")).toBool(), false);
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/pos")).toPoint(), aWindow.pos());
            QCOMPARE(aStore.value(QStringLiteral("MainWindow/size")).toSize(), aWindow.size());
        }
        // Looks at the disk instead of asking QSettings, which also shows that storeFile() gives
        // the path the window really uses. badStoresStillStart() writes its broken files there.
        QVERIFY(QFile::exists(storeFile(m_pSettingsDir->path(), QStringLiteral("WindowPos"))));

        // Each start rewrites the defaults store with the fresh window's state.
        {
            // The inner scope ends this QSettings object, and so writes the stale value out,
            // before the second window starts.
            QSettings aDefaults(QStringLiteral("WindowPosDefaults1.4.0"), kApplication);
            aDefaults.setValue(QStringLiteral("MainWindow/State"), QByteArray("stale"));
        }
        ControllerMainWindow aSecond;
        QSettings aDefaults(QStringLiteral("WindowPosDefaults1.4.0"), kApplication);
        QCOMPARE(aDefaults.value(QStringLiteral("MainWindow/State")).toByteArray(), aSecond.saveState());
    }

    // Each row holds the raw bytes of a store file, from nothing at all to well-formed values
    // under the wrong keys.
    void badStoresStillStart_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the first byte is zero and would end a plain C string at
        // once, leaving the same empty store as the row above.
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe garbage [[[ \x01\x02\n=\n@ByteArray(", 32);
        QTest::newRow("bad values") << QByteArray("[MainWindow]\nState=@ByteArray(\\0\\xff\\0\\0\\x1\nGeometry=@Size(1 2\nmaximized=perhaps\npos=@Point(a b)\nsize=nonsense\n");
        // These values parse well but have the wrong type for their key, such as a size where a
        // position belongs, so the fault shows only when they are converted.
        QTest::newRow("wrong types") << QByteArray("[MainWindow]\nState=12\nGeometry=@Point(3 4)\npos=@Size(5 6)\n");
        QTest::newRow("truncated") << QByteArray(); // filled from a real store below
    }

    void badStoresStillStart()
    {
        QFETCH(QByteArray, contents);
        const QString sPath = storeFile(m_pSettingsDir->path(), QStringLiteral("WindowPos"));
        if (QByteArray(QTest::currentDataTag()) == "truncated") {
            {
                ControllerMainWindow aWindow;
                // Unmaximized, so that the store also holds the position and size before it is
                // cut.
                aWindow.setWindowState(Qt::WindowNoState);
                aWindow.saveWindowStates();
            }
            QFile aFile(sPath);
            QVERIFY(aFile.open(QIODevice::ReadOnly));
            const QByteArray aWhole = aFile.readAll();
            QVERIFY(aWhole.size() > 40);
            // "Geometry=" is 9 characters long, so 31 characters of its value are kept and the
            // file stops inside it. Had the key not been found, the index of -1 would still cut
            // the file at 39, below the size checked above.
            contents = aWhole.left(aWhole.indexOf("Geometry=") + 40);
        }
        // Both stores get the same bytes, and before the window is built, so its constructor meets
        // them.
        writeFile(sPath, contents);
        writeFile(storeFile(m_pSettingsDir->path(), QStringLiteral("WindowPosDefaults1.4.0")), contents);

        ControllerMainWindow aWindow;
        QVERIFY(aWindow.my_pConfigWidget);
        QVERIFY(aWindow.my_pBrowser);
        QVERIFY(aWindow.minimumSize() == QSize(1024, 700));

        // And it writes sound stores again.
        aWindow.saveWindowStates();
        QSettings aStore(QStringLiteral("WindowPos"), kApplication);
        QCOMPARE(aStore.value(QStringLiteral("MainWindow/State")).toByteArray(), aWindow.saveState());
        // A second window starts from what the first has just saved, so the repaired store is read
        // as well as written.
        ControllerMainWindow aNext;
        QVERIFY(aNext.my_pConfigWidget);
    }

    void removedPlayerReachesEveryoneBeforeItDies()
    {
        DeviceFarm aFarm;
        SimulatedPlayer *pSim = aFarm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen"));
        QVERIFY(pSim);

        ControllerMainWindow aWindow;
        // The player becomes the hub of both setup pages, whose leaving is a warning.
        ModalAnswerer aBoxes;
        PlayerManager *pManager = aWindow.my_pPlayerManager;
        // The spy must exist before the farm announces its player, or the signal could be gone
        // before anyone listens.
        QSignalSpy aAdded(pManager, &PlayerManager::PlayerManagerAddedKVRDevice);
        aFarm.announceAll();
        QVERIFY(aAdded.wait(15000));

        MUSCDevice *pPlayer = aAdded.at(0).at(0).value<MUSCDevice *>();
        const QString sKey = pPlayer->uniqueKeyMAC();
        // The manager and the browser each hold the player under the same key. Both entries are
        // checked here so that finding them gone later means something.
        QCOMPARE(pManager->playerMap->value(sKey), pPlayer);
        QCOMPARE(aWindow.my_pBrowser->getDeviceFromMac(sKey), static_cast<AbstractQuiloDevice *>(pPlayer));
        QCOMPARE(pPlayer->parent(), &aWindow);

        // Runs after every receiver the host window connected.
        bool bSeen = false;
        // The flag is raised first because a failed QCOMPARE returns from this lambda alone.
        // Inside the signal the player must still be alive and answer for its key, while the
        // manager and the browser have already let go of it.
        connect(pManager, &PlayerManager::removeKVRDeviceSignal, this, [&](MUSCDevice *pDevice) {
            bSeen = true;
            QCOMPARE(pDevice, pPlayer);
            QCOMPARE(pDevice->uniqueKeyMAC(), sKey);
            QVERIFY(!pManager->playerMap->contains(sKey));
            QCOMPARE(aWindow.my_pBrowser->getDeviceFromMac(sKey), nullptr);
        });
        QPointer<MUSCDevice> pWatch(pPlayer);
        // Sent by hand in place of waiting for a real timeout. The receivers run within this call,
        // so bSeen can be checked right after it.
        emit pPlayer->PlayerWentOffline(pPlayer);
        QVERIFY(bSeen);
        // The player must outlive the signal, as later receivers still use the pointer.
        // QTRY_VERIFY then runs the event loop, where the deletion takes place.
        QVERIFY(!pWatch.isNull());
        QTRY_VERIFY(pWatch.isNull());
    }

    void networkWatchRestartsDiscovery()
    {
        if (!canMakeInterfaces())
            QSKIP("needs a private network namespace with the rights to add interfaces");

        ControllerMainWindow aWindow;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        // Runs after the window's own slot, which was connected first.
        QStringList lSeen;
        // Notes the name with "+" for active and "-" for anything else, so qwa0+ means that the
        // interface was seen active at least once.
        auto record = [&](const QNetworkConfiguration &aConfig) {
            lSeen << aConfig.name() + ((aConfig.state() & QNetworkConfiguration::Active) ? QStringLiteral("+") : QStringLiteral("-"));
        };
        connect(aWindow.my_pNetworkConfigManager, &QNetworkConfigurationManager::configurationAdded, this, record);
        connect(aWindow.my_pNetworkConfigManager, &QNetworkConfigurationManager::configurationChanged, this, record);
        QT_WARNING_POP
        g_nBursts = 0;

        // The counter was cleared after the window was built, so the browser's own first burst is
        // left out and the counts below are restarts only.
        QVERIFY(addInterface(QStringLiteral("qwa0"), 1));
        // A bearer backend that asks a system service sees the host's networks, not ours.
        if (!QTest::qWaitFor([&] { return lSeen.contains(QStringLiteral("qwa0+")); }, 5000))
            QSKIP("the bearer layer does not report this namespace's interfaces");
        // The state a signal carries is live: the window may have looked just
        // before it turned active and acts on the change signal that follows.
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        QCOMPARE(g_nBursts, 1);
        QVERIFY(aWindow.my_aActiveConfigurations.contains(QStringLiteral("qwa0")));

        // Apple's direct-link interfaces never restart the burst.
        QVERIFY(addInterface(QStringLiteral("awdl7"), 2));
        // First makes sure that the bearer layer did report the interface; an unchanged count
        // would prove nothing otherwise.
        QTRY_VERIFY(lSeen.contains(QStringLiteral("awdl7+")));
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        QCOMPARE(g_nBursts, 1);
        QVERIFY(!aWindow.my_aActiveConfigurations.contains(QStringLiteral("awdl7")));

        // Two at once restart it once; the rule is case-sensitive.
        QVERIFY(addInterface(QStringLiteral("qwb0"), 3, false));
        // Both peers stay down, so these two exist without a carrier and the count has to remain
        // 1.
        QVERIFY(addInterface(QStringLiteral("AWDL8"), 4, false));
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        QCOMPARE(g_nBursts, 1);
        // Both gain their carrier within one batch, so one poll sees both; no
        // events run until it has, so the window's first look sees both too.
        QProcess aBatch;
        // With "-" the tool reads its commands from standard input. It ends only when that input
        // is closed, so closeWriteChannel() has to come before the wait.
        aBatch.start(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")});
        aBatch.write("link set qwb0p up\nlink set AWDL8p up\n");
        aBatch.closeWriteChannel();
        QVERIFY(aBatch.waitForFinished(5000) && aBatch.exitCode() == 0);
        QVERIFY(holdUntilActive(aWindow.my_pNetworkConfigManager, {QStringLiteral("qwb0"), QStringLiteral("AWDL8")}));
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        QVERIFY(lSeen.contains(QStringLiteral("qwb0+")) && lSeen.contains(QStringLiteral("AWDL8+")));
        // Two interfaces came up, but the count goes from 1 to 2, not 3. AWDL8 is filed with the
        // others, as the exclusion holds for the lower-case name only.
        QCOMPARE(g_nBursts, 2);
        QVERIFY(aWindow.my_aActiveConfigurations.contains(QStringLiteral("AWDL8")));

        // Gone and back again: a new burst.
        QVERIFY(runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("qwa0"), QStringLiteral("down")}));
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        // Going down takes the name out of the set without a burst. That is what lets the same
        // interface count as new when it returns, bringing the count to 3.
        QVERIFY(!aWindow.my_aActiveConfigurations.contains(QStringLiteral("qwa0")));
        QCOMPARE(g_nBursts, 2);
        QVERIFY(runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("qwa0"), QStringLiteral("up")}));
        QVERIFY(settleBearer(aWindow.my_pNetworkConfigManager));
        QCOMPARE(g_nBursts, 3);

        // Removing the near end takes its peer along, so four deletions clear all eight
        // interfaces.
        for (const char *pName : {"qwa0", "awdl7", "qwb0", "AWDL8"})
            runIp({QStringLiteral("link"), QStringLiteral("del"), QLatin1String(pName)});
    }

    void networkWatchWaitsForTheBrowser()
    {
        if (!canMakeInterfaces())
            QSKIP("needs a private network namespace with the rights to add interfaces");

        // Someone else holds the discovery port: the browser's constructor
        // shows its box, and a network comes up while the box is open.
        QUdpSocket aSquatter;
        // DontShareAddress keeps the port to this socket, so the browser's own bind fails while it
        // lives.
        QVERIFY(aSquatter.bind(QHostAddress::AnyIPv4, 11430, QUdpSocket::DontShareAddress));
        bool bBoxSeen = false;
        bool bFiled = false;
        bool bBrowserWasNull = false;
        bool bBearerBlind = false;
        // The window's constructor blocks in the box, so the checks run from a timer that fires in
        // the box's own event loop. They only set flags: a QVERIFY here would leave the lambda
        // before accept(), and the box would stay open.
        QTimer::singleShot(0, this, [&] {
            auto *pBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            bBoxSeen = true;
            // The window is half built: its watch files the network and
            // must leave the browser that does not exist yet alone.
            bFiled = addInterface(QStringLiteral("qwc0"), 5) && QTest::qWaitFor([] {
                         return findWatch() && findWatch()->my_aActiveConfigurations.contains(QStringLiteral("qwc0"));
                     });
            bBrowserWasNull = findWatch() && !findWatch()->my_pBrowser;
            // Tells two failures apart: if the bearer layer never listed the interface the test
            // skips, but if it did and the window failed to file it the test fails.
            bBearerBlind = !bFiled && findWatch() && !activeNames(findWatch()).contains(QStringLiteral("qwc0"));
            // Closes the box, which lets the constructor go on to finish the browser and the
            // pages.
            pBox->accept();
        });
        // Cleared before the window is built, unlike in the test above, so the browser's first
        // burst is counted here. A network filed during the box must not add a second.
        g_nBursts = 0;
        ControllerMainWindow aWindow;
        QVERIFY(bBoxSeen);
        // Has to come before the check of bFiled, which is false in this case too.
        if (bBearerBlind)
            QSKIP("the bearer layer does not report this namespace's interfaces");
        QVERIFY(bFiled);
        QVERIFY(bBrowserWasNull);
        QVERIFY(aWindow.my_pBrowser);
        QVERIFY(aWindow.my_pConfigWidget);
        // Only the browser's own first burst.
        QCOMPARE(g_nBursts, 1);
        runIp({QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("qwc0")});
    }

private:
    static QStringList activeNames(ControllerMainWindow *pWindow)
    {
        QStringList lNames;
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        for (const QNetworkConfiguration &aConfig : pWindow->my_pNetworkConfigManager->allConfigurations(QNetworkConfiguration::Active))
            lNames << aConfig.name();
        QT_WARNING_POP
        return lNames;
    }

    // The window under construction, found among the top-level widgets.
    static ControllerMainWindow *findWatch()
    {
        // aWindow's constructor has not returned when this is called, so the window is looked up
        // through the application. The cast matches once ControllerMainWindow's own constructor is
        // running; before that the result is null, which the callers check.
        for (QWidget *pWidget : QApplication::topLevelWidgets()) {
            if (auto *pWindow = qobject_cast<ControllerMainWindow *>(pWidget))
                return pWindow;
        }
        return nullptr;
    }

    std::unique_ptr<QTemporaryDir> m_pSettingsDir;
};

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(tst_ControllerMainWindow)
#include "tst_controllermainwindow.moc"

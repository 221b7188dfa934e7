// The real program under a virtual X server, against simulated devices: it
// starts, finds them, shows each page (a picture of each is kept under the
// build tree for people to look at) and quits cleanly when its window closes.

#include "app/CIConfigWidget.h"
#include "DeviceFarm.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define QUILO_HAVE_XCB 1
#endif

#ifdef QUILO_HAVE_XCB
namespace {

// A few core X requests, with libxcb loaded at run time so the test needs
// nothing at link time and skips where the library is missing.
class XDisplay
{
public:
    ~XDisplay()
    {
        // my_fDisconnect is set whenever a connection exists, because open() resolves every symbol
        // before it connects. A connection in the error state is not null either, and libxcb wants
        // that one disconnected too.
        if (my_pConnection)
            my_fDisconnect(my_pConnection);
    }

    // Has to return true before another method is called: they use the function pointers and the
    // connection unchecked. A missing library, a missing symbol and an unreachable display give
    // the same false, which the test turns into a skip.
    bool open(const QByteArray &aDisplay)
    {
        // With version 1 the loader looks for libxcb.so.1, the run-time name, so the unversioned
        // link of a development package is not needed.
        my_aLibrary.setFileNameAndVersion(QStringLiteral("xcb"), 1);
        if (!my_aLibrary.load())
            return false;
// decltype takes the pointer type from the header without a reference the linker would have to
// resolve, and #symbol gives the name to look up. The return inside the macro leaves open() at the
// first symbol not found.
#define QUILO_RESOLVE(member, symbol)                                           \
    member = reinterpret_cast<decltype(&symbol)>(my_aLibrary.resolve(#symbol)); \
    if (!member)                                                                \
        return false;
        QUILO_RESOLVE(my_fConnect, xcb_connect)
        QUILO_RESOLVE(my_fDisconnect, xcb_disconnect)
        QUILO_RESOLVE(my_fHasError, xcb_connection_has_error)
        QUILO_RESOLVE(my_fGetSetup, xcb_get_setup)
        QUILO_RESOLVE(my_fRoots, xcb_setup_roots_iterator)
        QUILO_RESOLVE(my_fQueryTree, xcb_query_tree)
        QUILO_RESOLVE(my_fQueryTreeReply, xcb_query_tree_reply)
        QUILO_RESOLVE(my_fTreeChildren, xcb_query_tree_children)
        QUILO_RESOLVE(my_fTreeChildrenLength, xcb_query_tree_children_length)
        QUILO_RESOLVE(my_fInternAtom, xcb_intern_atom)
        QUILO_RESOLVE(my_fInternAtomReply, xcb_intern_atom_reply)
        QUILO_RESOLVE(my_fGetProperty, xcb_get_property)
        QUILO_RESOLVE(my_fGetPropertyReply, xcb_get_property_reply)
        QUILO_RESOLVE(my_fPropertyValue, xcb_get_property_value)
        QUILO_RESOLVE(my_fPropertyLength, xcb_get_property_value_length)
        QUILO_RESOLVE(my_fGetAttributes, xcb_get_window_attributes)
        QUILO_RESOLVE(my_fGetAttributesReply, xcb_get_window_attributes_reply)
        QUILO_RESOLVE(my_fGetGeometry, xcb_get_geometry)
        QUILO_RESOLVE(my_fGetGeometryReply, xcb_get_geometry_reply)
        QUILO_RESOLVE(my_fSendEvent, xcb_send_event)
        QUILO_RESOLVE(my_fFlush, xcb_flush)
        QUILO_RESOLVE(my_fGetImage, xcb_get_image)
        QUILO_RESOLVE(my_fGetImageReply, xcb_get_image_reply)
        QUILO_RESOLVE(my_fImageData, xcb_get_image_data)
        QUILO_RESOLVE(my_fImageLength, xcb_get_image_data_length)
#undef QUILO_RESOLVE
        my_pConnection = my_fConnect(aDisplay.constData(), nullptr);
        // xcb_connect reports a failed connection through an object in the error state, not
        // through null, so the second test is the one that catches an unreachable display.
        if (!my_pConnection || my_fHasError(my_pConnection))
            return false;
        my_nRoot = my_fRoots(my_fGetSetup(my_pConnection)).data->root;
        return true;
    }

    // The mapped top-level window with this title, or 0.
    xcb_window_t findWindow(const QByteArray &aTitle)
    {
        // Looks at the direct children of the root only. The test starts no window manager on its
        // server, so nothing wraps the program's window in a frame and it stays at this level.
        xcb_query_tree_reply_t *pTree = my_fQueryTreeReply(my_pConnection, my_fQueryTree(my_pConnection, my_nRoot), nullptr);
        if (!pTree)
            return 0;
        // pChildren points into the reply, so pTree may be freed only after the loop.
        const xcb_window_t *pChildren = my_fTreeChildren(pTree);
        const int nChildren = my_fTreeChildrenLength(pTree);
        xcb_window_t nFound = 0;
        for (int i = 0; i < nChildren && !nFound; ++i) {
            // A window that has gone since the list was made gives no replies, counts as not
            // viewable and is passed over. The title has to match byte for byte.
            if (isViewable(pChildren[i]) && property(pChildren[i], XCB_ATOM_WM_NAME) == aTitle)
                nFound = pChildren[i];
        }
        free(pTree);
        return nFound;
    }

    QSize size(xcb_window_t nWindow)
    {
        xcb_get_geometry_reply_t *pReply = my_fGetGeometryReply(my_pConnection, my_fGetGeometry(my_pConnection, nWindow), nullptr);
        if (!pReply)
            return QSize();
        const QSize aSize(pReply->width, pReply->height);
        free(pReply);
        return aSize;
    }

    // Sends a press and then a release straight to the window, with aPos counted from the window's
    // top left corner. The pointer itself does not move.
    void click(xcb_window_t nWindow, const QPoint &aPos)
    {
        for (const bool bPress : {true, false}) {
            xcb_button_press_event_t aEvent;
            memset(&aEvent, 0, sizeof(aEvent));
            aEvent.response_type = bPress ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
            aEvent.detail = 1;
            // Time stamps rise with each event, 1001 for the first press and 1002 for its release,
            // and stay clear of 0, which X reads as "current time".
            aEvent.time = ++my_nTime;
            aEvent.root = my_nRoot;
            aEvent.event = nWindow;
            aEvent.event_x = qint16(aPos.x());
            aEvent.event_y = qint16(aPos.y());
            aEvent.root_x = aEvent.event_x;
            aEvent.root_y = aEvent.event_y;
            aEvent.state = bPress ? 0 : XCB_BUTTON_MASK_1;
            aEvent.same_screen = 1;
            // An empty event mask makes the server hand the event to the client that created the
            // window, whatever events that client selected. The call sends 32 bytes, the size of
            // this structure.
            my_fSendEvent(my_pConnection, 0, nWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&aEvent));
        }
        // No reply is awaited here, so without the flush both events could stay in the client's
        // output buffer.
        my_fFlush(my_pConnection);
    }

    // What a window manager sends when the user closes the window.
    void requestClose(xcb_window_t nWindow)
    {
        xcb_client_message_event_t aEvent;
        memset(&aEvent, 0, sizeof(aEvent));
        aEvent.response_type = XCB_CLIENT_MESSAGE;
        aEvent.format = 32;
        aEvent.window = nWindow;
        aEvent.type = atom("WM_PROTOCOLS");
        aEvent.data.data32[0] = atom("WM_DELETE_WINDOW");
        aEvent.data.data32[1] = XCB_CURRENT_TIME;
        my_fSendEvent(my_pConnection, 0, nWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&aEvent));
        my_fFlush(my_pConnection);
    }

    // Returns a null image when the window cannot be read or its pixels have another layout; the
    // caller takes that as "not yet" and tries again.
    QImage grab(xcb_window_t nWindow)
    {
        const QSize aSize = size(nWindow);
        xcb_get_image_reply_t *pReply = my_fGetImageReply(
                my_pConnection,
                my_fGetImage(my_pConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, nWindow, 0, 0, quint16(aSize.width()), quint16(aSize.height()), ~0u),
                nullptr);
        if (!pReply)
            return QImage();
        // Stays null unless the reply holds four bytes for each pixel: a window of 800 by 600
        // needs at least 1920000 bytes.
        QImage aImage;
        // A 24-bit visual travels as 32 bits per pixel.
        if ((pReply->depth == 24 || pReply->depth == 32) && my_fImageLength(pReply) >= aSize.width() * aSize.height() * 4)
            aImage = QImage(my_fImageData(pReply), aSize.width(), aSize.height(), aSize.width() * 4, QImage::Format_RGB32).copy();
        // The QImage made on the reply's buffer does not own it; copy() gave aImage its own
        // pixels, so the reply can be freed.
        free(pReply);
        return aImage;
    }

private:
    bool isViewable(xcb_window_t nWindow)
    {
        xcb_get_window_attributes_reply_t *pReply
                = my_fGetAttributesReply(my_pConnection, my_fGetAttributes(my_pConnection, nWindow), nullptr);
        const bool bViewable = pReply && pReply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(pReply);
        return bViewable;
    }

    QByteArray property(xcb_window_t nWindow, xcb_atom_t nProperty)
    {
        // The length is counted in units of four bytes, so 1024 reads up to 4096 bytes and a
        // longer value is cut. Any property type is accepted.
        xcb_get_property_reply_t *pReply = my_fGetPropertyReply(
                my_pConnection, my_fGetProperty(my_pConnection, 0, nWindow, nProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (!pReply)
            return QByteArray();
        const QByteArray aValue(static_cast<const char *>(my_fPropertyValue(pReply)), my_fPropertyLength(pReply));
        free(pReply);
        return aValue;
    }

    xcb_atom_t atom(const char *pName)
    {
        xcb_intern_atom_reply_t *pReply
                = my_fInternAtomReply(my_pConnection, my_fInternAtom(my_pConnection, 0, quint16(strlen(pName)), pName), nullptr);
        const xcb_atom_t nAtom = pReply ? pReply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(pReply);
        return nAtom;
    }

    QLibrary my_aLibrary;
    xcb_connection_t *my_pConnection = nullptr;
    xcb_window_t my_nRoot = 0;
    xcb_timestamp_t my_nTime = 1000;

    decltype(&xcb_connect) my_fConnect = nullptr;
    decltype(&xcb_disconnect) my_fDisconnect = nullptr;
    decltype(&xcb_connection_has_error) my_fHasError = nullptr;
    decltype(&xcb_get_setup) my_fGetSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) my_fRoots = nullptr;
    decltype(&xcb_query_tree) my_fQueryTree = nullptr;
    decltype(&xcb_query_tree_reply) my_fQueryTreeReply = nullptr;
    decltype(&xcb_query_tree_children) my_fTreeChildren = nullptr;
    decltype(&xcb_query_tree_children_length) my_fTreeChildrenLength = nullptr;
    decltype(&xcb_intern_atom) my_fInternAtom = nullptr;
    decltype(&xcb_intern_atom_reply) my_fInternAtomReply = nullptr;
    decltype(&xcb_get_property) my_fGetProperty = nullptr;
    decltype(&xcb_get_property_reply) my_fGetPropertyReply = nullptr;
    decltype(&xcb_get_property_value) my_fPropertyValue = nullptr;
    decltype(&xcb_get_property_value_length) my_fPropertyLength = nullptr;
    decltype(&xcb_get_window_attributes) my_fGetAttributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) my_fGetAttributesReply = nullptr;
    decltype(&xcb_get_geometry) my_fGetGeometry = nullptr;
    decltype(&xcb_get_geometry_reply) my_fGetGeometryReply = nullptr;
    decltype(&xcb_send_event) my_fSendEvent = nullptr;
    decltype(&xcb_flush) my_fFlush = nullptr;
    decltype(&xcb_get_image) my_fGetImage = nullptr;
    decltype(&xcb_get_image_reply) my_fGetImageReply = nullptr;
    decltype(&xcb_get_image_data) my_fImageData = nullptr;
    decltype(&xcb_get_image_data_length) my_fImageLength = nullptr;
};

} // namespace
#endif

// One slot holds the whole run because each stage needs what the former left behind: the server,
// the window, the found devices, the page last shown.
class tst_ProgramRun : public QObject
{
    Q_OBJECT

private slots:
    void startsFindsDevicesShowsPagesAndQuits();
};

void tst_ProgramRun::startsFindsDevicesShowsPagesAndQuits()
{
#ifndef QUILO_HAVE_XCB
    QSKIP("built without the X client headers");
#else
    // The program broadcasts: only inside a namespace that has nothing but loopback.
    for (const QNetworkInterface &aInterface : QNetworkInterface::allInterfaces()) {
        // One other interface is enough to skip, even if it is down, since the list covers
        // inactive ones too.
        if (!(aInterface.flags() & QNetworkInterface::IsLoopBack))
            QSKIP("runs the program only inside a private network namespace");
    }
    const QString sXvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (sXvfb.isEmpty())
        QSKIP("no Xvfb to run the program under");

    DeviceFarm aFarm;
    QList<SimulatedDevice *> lDevices = {
            aFarm.addPlayer(QHostAddress(QStringLiteral("127.0.0.2")), QStringLiteral("Kitchen")),
            aFarm.addPlayer(QHostAddress(QStringLiteral("127.0.0.3")), QStringLiteral("Living Room")),
            aFarm.addKeypad(QHostAddress(QStringLiteral("127.0.0.4")), QStringLiteral("Front Door")),
    };
    for (SimulatedDevice *pDevice : lDevices)
        QVERIFY(pDevice);

    // Xvfb picks a free display itself and names it on the given descriptor.
    QProcess aServer;
    // Descriptor 1 is standard output, which QProcess reads. The depth of 24 is one that grab()
    // understands.
    aServer.start(sXvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    QVERIFY(aServer.waitForStarted());
    // An exit of the server ends the wait early; the size check after it then fails and shows what
    // the server wrote to standard error.
    QTRY_VERIFY_WITH_TIMEOUT(aServer.canReadLine() || aServer.state() != QProcess::Running, 10000);
    // A line "99" becomes ":99". With no line only the colon is left, which is why the size must
    // exceed 1.
    const QByteArray aDisplay = ':' + aServer.readLine().trimmed();
    QVERIFY2(aDisplay.size() > 1, aServer.readAllStandardError().constData());
    // A failed check returns from the function, so the cleanup hangs on the scope. Guards and
    // objects go in reverse order: the program is stopped first, then the X connection closed,
    // then the server ended.
    auto stopServer = qScopeGuard([&] {
        aServer.terminate();
        aServer.waitForFinished(5000);
    });

    XDisplay aX;
    if (!aX.open(aDisplay))
        QSKIP("cannot load libxcb or reach the virtual X server");

    QTemporaryDir aHome;
    QVERIFY(aHome.isValid());
    QProcessEnvironment aEnvironment = QProcessEnvironment::systemEnvironment();
    // An inherited platform choice or Wayland display could send the window elsewhere than to the
    // virtual server.
    aEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    aEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without this variable the configuration goes to .config under HOME, where the last checks
    // look for it.
    aEnvironment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    aEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(aDisplay));
    aEnvironment.insert(QStringLiteral("HOME"), aHome.path());
    const QString sRuntime = aHome.filePath(QStringLiteral("runtime"));
    QDir().mkpath(sRuntime);
    QFile::setPermissions(sRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    aEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), sRuntime);

    QProcess aProgram;
    aProgram.setProcessEnvironment(aEnvironment);
    aProgram.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    aProgram.start(QStringLiteral(QUILO_PROGRAM_PATH), QStringList());
    QVERIFY(aProgram.waitForStarted());
    auto stopProgram = qScopeGuard([&] {
        if (aProgram.state() != QProcess::NotRunning) {
            aProgram.kill();
            aProgram.waitForFinished(5000);
        }
    });

    xcb_window_t nWindow = 0;
    // The assignment is part of the condition, so each retry searches again and the last one
    // leaves the window's id in nWindow.
    QTRY_VERIFY_WITH_TIMEOUT((nWindow = aX.findWindow("Quilo Integration Utility")) != 0, 15000);

    // It finds every device: the players become ready, the keypad is polled.
    aFarm.announceAll();
    for (SimulatedDevice *pDevice : lDevices) {
        const QString sPath = pDevice->kind() == SimulatedDevice::Player ? QStringLiteral("/GitVersion") : QStringLiteral("/SyncStatus");
        QVERIFY2(pDevice->requestLog()->waitForRequest(sPath, 15000), qPrintable(pDevice->name()));
    }

    // Where the page buttons sit, from a page switcher laid out the same way.
    CIConfigWidget aLayout;
    // The button positions match only at equal size, so the widget takes that of the program's
    // window.
    aLayout.resize(aX.size(nWindow));
    aLayout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&aLayout));
    const QList<QPair<QAction *, QString>> lPages = {
            {aLayout.my_pInfoAction, QStringLiteral("info")},
            {aLayout.my_pLutronAction, QStringLiteral("lutron")},
            {aLayout.my_piPortAction, QStringLiteral("iport")},
            {aLayout.my_pQuiloAction, QStringLiteral("quilo")},
    };

    const QString sShots = QStringLiteral(QUILO_BINARY_DIR) + QStringLiteral("/artifacts/screenshots");
    QVERIFY(QDir().mkpath(sShots));
    QImage aPrevious;
    for (int i = 0; i < lPages.size(); ++i) {
        QWidget *pButton = aLayout.my_pToolBar->widgetForAction(lPages.at(i).first);
        QVERIFY(pButton);
        aX.click(nWindow, pButton->mapTo(&aLayout, pButton->rect().center()));
        // Each page looks different from the one before it.
        QImage aShot;
        // The repaint follows the click at its own pace, so the picture is taken again until it
        // differs. The first page has no predecessor and any readable picture will do.
        QTRY_VERIFY_WITH_TIMEOUT(!(aShot = aX.grab(nWindow)).isNull() && (i == 0 || aShot != aPrevious), 10000);
        QVERIFY(aShot.save(sShots + QStringLiteral("/page-%1-%2.png").arg(i).arg(lPages.at(i).second)));
        aPrevious = aShot;
    }

    // The subscribed-settings poll runs 2000 ms after a player is ready and
    // posts nothing; nothing asks for settings or the play queue. Nothing
    // signals that quiet poll, so the rest of the 2000 ms is waited out.
    for (SimulatedDevice *pDevice : lDevices) {
        if (pDevice->kind() != SimulatedDevice::Player)
            continue;
        const qint64 nReady = pDevice->requestLog()->last(QStringLiteral("/GitVersion")).monotonicMs;
        QVERIFY(QTest::qWaitFor(
                [&] {
                    // msecsSinceReference() of a clock just started gives the present reading of
                    // the monotonic clock. A player last asked at 10000 is waited for until the
                    // reading passes 12500: the 2000 ms of the poll and 500 ms to spare. If the
                    // pages took longer than that, the wait ends at once.
                    QElapsedTimer aClock;
                    aClock.start();
                    return aClock.msecsSinceReference() > nReady + 2500;
                },
                10000));
    }
    for (SimulatedDevice *pDevice : lDevices) {
        for (const LoggedRequest &aRequest : pDevice->requestLog()->all()) {
            QVERIFY2(aRequest.path != QLatin1String("/Settings") && aRequest.path != QLatin1String("/GetSettings")
                             && !aRequest.path.startsWith(QLatin1String("/Playlist")),
                     qPrintable(pDevice->name() + QLatin1Char(' ') + aRequest.summary()));
        }
    }

    // Closing the one visible window ends the program normally; it keeps
    // the window states on the way out.
    aX.requestClose(nWindow);
    // The files below are looked at only after the end, because the program writes its window
    // states while closing.
    QVERIFY(aProgram.waitForFinished(15000));
    QCOMPARE(aProgram.exitStatus(), QProcess::NormalExit);
    QCOMPARE(aProgram.exitCode(), 0);
    QVERIFY(QFile::exists(aHome.filePath(QStringLiteral(".config/WindowPos/Window Positions.conf"))));
    QVERIFY(QFile::exists(aHome.filePath(QStringLiteral("log.txt"))));
#endif
}

// QTEST_MAIN also creates the application object, which the CIConfigWidget in this process needs.
QTEST_MAIN(tst_ProgramRun)
#include "tst_programrun.moc"

// A player device against a simulated player: when it becomes ready, when it
// asks for authentication instead, and how its loops are started and cut.

#include "DeviceAim.h"
#include "devices/Services2.h"
#include "MessageCapture.h"
#include "PlayerRig.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"

#include <QHostAddress>
#include <QStringList>
#include <QtTest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSignalSpy>

#include <memory>

class tst_MUSCDeviceReadiness : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readyOnceWithOneGitVersion();
    void readinessWaitsForBoth_data();
    void readinessWaitsForBoth();
    void readyAfterOfflineWhenStatusBringsTheList();
    void secondaryZoneAloneOnItsAddress();
    void authenticationRoadOnce();
    void finishedSlotsWithoutPendingReply();
    void restartDropsPendingRequestsAndEtags();
    void abortCutsBothLoops();

private:
    std::unique_ptr<PlayerRig> my_pRig;
};

void tst_MUSCDeviceReadiness::init()
{
    my_pRig.reset(new PlayerRig());
    QVERIFY2(my_pRig->bStarted, qPrintable(my_pRig->sim->errorString()));
}

void tst_MUSCDeviceReadiness::cleanup()
{
    my_pRig.reset();
}

void tst_MUSCDeviceReadiness::readyOnceWithOneGitVersion()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    QSignalSpy aReady(d, &MUSCDevice::MUSCDeviceReady);
    QSignalSpy aAuth(d, &MUSCDevice::MUSCDeviceRequiresAuthentication);
    QSignalSpy aServices(d, &MUSCDevice::PlayerServicesUpdatedSignal);

    d->startQueryingDevice();
    QVERIFY(aReady.wait(5000));
    QCOMPARE(aReady.count(), 1);
    QCOMPARE(aReady.at(0).at(0).value<MUSCDevice *>(), d);
    QVERIFY(d->my_bSyncStatusSeen);
    QVERIFY(d->my_pServices && d->my_pServices->isParsed());
    QCOMPARE(d->getName(), QStringLiteral("Den"));
    QCOMPARE(d->my_sModel, QStringLiteral("Q500"));
    QVERIFY(d->my_aSubscribedSettingsTimer.isActive());
    QTRY_COMPARE(d->my_sVersion, p->gitVersion());

    // More SyncStatus answers and a new services list (the Status "sid"
    // changes) never report the player again.
    const int nServices = aServices.count();
    QPointer<Services2> pOldList = d->my_pServices;
    p->setVolume(31);
    QTRY_COMPARE(d->my_pPlayerStatus->my_nVolume, 31);
    p->setStatusElement(QStringLiteral("sid"), QStringLiteral("7"));
    QTRY_VERIFY(aServices.count() > nServices);
    // The replaced list goes; the new one is current.
    QTRY_VERIFY(pOldList.isNull());
    QVERIFY(!d->my_pPendingServices);
    p->setGroup(QStringLiteral("Upstairs"), QString(), {QStringLiteral("127.0.0.9")});
    QTRY_COMPARE(d->getName(), QStringLiteral("Upstairs"));
    QVERIFY(d->my_pServices->isParsed());

    QCOMPARE(aReady.count(), 1);
    QCOMPARE(aAuth.count(), 0);
    QCOMPARE(my_pRig->log()->count(QStringLiteral("/GitVersion")), 1);

    // 2000 ms after readiness the subscribed-settings poll runs with nothing
    // subscribed: it re-arms for 205 s and posts nothing. The settings and
    // the play queue are never asked for.
    QTRY_COMPARE_WITH_TIMEOUT(d->my_aSubscribedSettingsTimer.interval(), 205000, 10000);
    QVERIFY(d->my_aSubscribedSettingsTimer.isActive());
    QVERIFY(d->my_aSettings.isEmpty());
    for (const LoggedRequest &aRequest : my_pRig->log()->all()) {
        QVERIFY2(aRequest.path != QLatin1String("/Settings") && aRequest.path != QLatin1String("/GetSettings")
                         && !aRequest.path.startsWith(QLatin1String("/Playlist")),
                 qPrintable(aRequest.summary()));
    }
}

void tst_MUSCDeviceReadiness::readinessWaitsForBoth_data()
{
    QTest::addColumn<bool>("servicesFirst");
    QTest::newRow("services parsed before the first SyncStatus answer") << true;
    QTest::newRow("SyncStatus answered before the services list") << false;
}

void tst_MUSCDeviceReadiness::readinessWaitsForBoth()
{
    QFETCH(bool, servicesFirst);
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    QSignalSpy aReady(d, &MUSCDevice::MUSCDeviceReady);
    QSignalSpy aServices(d, &MUSCDevice::PlayerServicesUpdatedSignal);

    if (servicesFirst) {
        // Late, but inside the 1000 ms guard of a poll without an etag.
        p->delayPath(QStringLiteral("/SyncStatus"), 600);
        d->startQueryingDevice();
        QVERIFY(aServices.wait(5000));
        QVERIFY(!d->my_bSyncStatusSeen);
        QCOMPARE(aReady.count(), 0);
        QVERIFY(aReady.wait(5000));
        QVERIFY(d->my_bSyncStatusSeen);
    } else {
        const int nHold = p->holdPath(QStringLiteral("/Services"));
        d->startQueryingDevice();
        QTRY_VERIFY(d->my_bSyncStatusSeen);
        // Two further SyncStatus answers with the list still missing.
        p->setVolume(40);
        QTRY_COMPARE(d->my_pPlayerStatus->my_nVolume, 40);
        p->setVolume(41);
        QTRY_COMPARE(d->my_pPlayerStatus->my_nVolume, 41);
        QCOMPARE(aReady.count(), 0);
        QVERIFY(!d->my_pServices);

        p->removeRule(nHold);
        p->releaseHeld(QStringLiteral("/Services"));
        QVERIFY(aReady.wait(5000));
        QCOMPARE(aServices.count(), 1);
    }
    QCOMPARE(aReady.count(), 1);
    QVERIFY(d->my_pServices->isParsed());
    QTRY_COMPARE(my_pRig->log()->count(QStringLiteral("/GitVersion")), 1);
}

void tst_MUSCDeviceReadiness::readyAfterOfflineWhenStatusBringsTheList()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    QSignalSpy aReady(d, &MUSCDevice::MUSCDeviceReady);
    const int nHoldStatus = p->holdPath(QStringLiteral("/Status"));
    const int nHoldSync = p->holdPath(QStringLiteral("/SyncStatus"));
    // The list asked for at the start stays unanswered: readiness hangs on
    // the one the Status answer makes.
    const int nHoldServices = p->holdPath(QStringLiteral("/Services"));
    d->startQueryingDevice();
    QVERIFY(p->waitForHeld(QStringLiteral("/Status")));
    QVERIFY(p->waitForHeld(QStringLiteral("/SyncStatus")));
    QVERIFY(p->waitForHeld(QStringLiteral("/Services")));
    // Missed long enough to count as offline.
    d->my_nSyncStatusMissCount = 15;
    d->checkIfPlayerIsOffline();
    QVERIFY(d->my_bOffline);

    // The first Status answer ends the offline period and names a services
    // list ("sid") the device has not got, whose request goes out at once;
    // then the first SyncStatus answer.
    p->removeRule(nHoldServices);
    p->removeRule(nHoldStatus);
    p->releaseHeld(QStringLiteral("/Status"));
    QTRY_VERIFY(!d->my_bOffline);
    QVERIFY(p->requestLog()->waitForCount(QStringLiteral("/Services"), 2));
    p->removeRule(nHoldSync);
    p->releaseHeld(QStringLiteral("/SyncStatus"));
    QVERIFY(aReady.wait(5000));
    QVERIFY(d->my_pServices && d->my_pServices->isParsed());
}

void tst_MUSCDeviceReadiness::secondaryZoneAloneOnItsAddress()
{
    // A second zone on port 11001, and on 11000 nothing but a listener that
    // notes the first line of each request and answers 404.
    const QHostAddress address(QStringLiteral("127.0.0.7"));
    SimulatedPlayer zone(address, QStringLiteral("Patio"), QString(), 11001);
    QVERIFY(zone.start());
    QTcpServer primary;
    QVERIFY(primary.listen(address, 11000));
    QStringList onPrimary;
    QObject::connect(&primary, &QTcpServer::newConnection, &primary, [&primary, &onPrimary]() {
        QTcpSocket *socket = primary.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &onPrimary]() {
            if (!socket->canReadLine())
                return;
            onPrimary.append(QString::fromLatin1(socket->readLine().trimmed()));
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });

    MUSCDevice device(nullptr);
    aimDevice(&device, &zone);
    zone.setStatusElement(QStringLiteral("notifyurl"), QStringLiteral("/Notify?id=3"));
    QSignalSpy ready(&device, &MUSCDevice::MUSCDeviceReady);
    device.startQueryingDevice();
    QVERIFY(ready.wait(5000));
    QTRY_COMPARE(device.my_sVersion, zone.gitVersion());

    // After readiness a Status answer sends its notification: on port 11000.
    zone.bumpStatus();
    QTRY_COMPARE(onPrimary, QStringList {QStringLiteral("GET /Notify?id=3 HTTP/1.1")});
    const QList<LoggedRequest> all = zone.requestLog()->all();
    QVERIFY(!all.isEmpty());
    for (const LoggedRequest &request : all)
        QCOMPARE(request.port, quint16(11001));
    device.abortNetworkConnections();
}

void tst_MUSCDeviceReadiness::authenticationRoadOnce()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    p->requireAuthentication(QStringLiteral("/Status"));
    p->requireAuthentication(QStringLiteral("/Services"));
    p->requireAuthentication(QStringLiteral("/RadioBrowse"));
    // The 401 on /Status comes back before the first SyncStatus answer.
    p->delayPath(QStringLiteral("/SyncStatus"), 600);
    QSignalSpy aReady(d, &MUSCDevice::MUSCDeviceReady);
    QSignalSpy aAuth(d, &MUSCDevice::MUSCDeviceRequiresAuthentication);

    d->startQueryingDevice();
    QTRY_VERIFY(d->my_bRequiresAuthentication);
    QVERIFY(!d->my_bSyncStatusSeen);
    QCOMPARE(aAuth.count(), 0);

    QVERIFY(aAuth.wait(5000));
    QCOMPARE(aAuth.at(0).at(0).value<MUSCDevice *>(), d);
    QVERIFY(!d->isAuthenticated());
    QVERIFY(d->requiresAuthentication());

    // The SyncStatus loop runs on; the Status loop stays stopped.
    const int nSync = my_pRig->log()->count(QStringLiteral("/SyncStatus"));
    p->setVolume(45);
    p->setVolume(46);
    QVERIFY(my_pRig->log()->waitForCount(QStringLiteral("/SyncStatus"), nSync + 2, 5000));
    QTRY_COMPARE(d->my_pPlayerStatus->my_nVolume, 46);
    QVERIFY(!d->my_pStatusPollTimer->isActive());
    QVERIFY(!d->my_pStatusTimeoutTimer->isActive());

    QCOMPARE(aAuth.count(), 1);
    QCOMPARE(aReady.count(), 0);
    QCOMPARE(my_pRig->log()->count(QStringLiteral("/Status")), 1);
    QCOMPARE(my_pRig->log()->count(QStringLiteral("/GitVersion")), 0);
    // An unauthenticated player gets no new services list.
    d->updateServicesObject();
    QVERIFY(!d->my_pPendingServices);
    // Credentials are never offered.
    for (const LoggedRequest &r : my_pRig->log()->all())
        QVERIFY2(!r.hasHeader("Authorization"), qPrintable(r.summary()));
}

void tst_MUSCDeviceReadiness::finishedSlotsWithoutPendingReply()
{
    // Reached with no reply pending (a stray call): a plain failure, logged
    // and re-polled after the pause, never a read through a null reply.
    MUSCDevice *d = my_pRig->device;
    MessageCapture aLog;
    QVERIFY(QMetaObject::invokeMethod(d, "finishedStatusSlot"));
    QCOMPARE(aLog.count(QStringLiteral("http Status Error Den")), 1);
    QVERIFY(d->my_pStatusPollTimer->isActive());
    QCOMPARE(d->my_pStatusPollTimer->interval(), 1000);
    QVERIFY(!d->my_bRequiresAuthentication);

    QVERIFY(QMetaObject::invokeMethod(d, "finishedSyncStatusSlot"));
    QVERIFY(d->my_pSyncStatusPollTimer->isActive());
    QCOMPARE(d->my_pSyncStatusPollTimer->interval(), 1000);
    QVERIFY(!d->my_bSyncStatusSeen);
}

void tst_MUSCDeviceReadiness::restartDropsPendingRequestsAndEtags()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    d->startQueryingDevice();
    QVERIFY(p->waitForHeld(QStringLiteral("/Status"), 1, 5000));
    QVERIFY(p->waitForHeld(QStringLiteral("/SyncStatus"), 1, 5000));
    QNetworkReply *pOldStatus = d->my_pStatusReply;
    QNetworkReply *pOldSync = d->my_pSyncStatusReply;
    QVERIFY(pOldStatus && pOldSync);
    const int nStatus = my_pRig->log()->count(QStringLiteral("/Status"));
    const int nSync = my_pRig->log()->count(QStringLiteral("/SyncStatus"));

    d->startQueryingDevice();
    QCOMPARE(d->my_nStatusMissCount, 1);
    QCOMPARE(d->my_nSyncStatusMissCount, 1);
    QVERIFY(d->my_pStatusURL->query().isEmpty());
    QVERIFY(d->my_pSyncStatusURL->query().isEmpty());
    QVERIFY(d->my_pStatusReply && d->my_pStatusReply != pOldStatus);
    QVERIFY(d->my_pSyncStatusReply && d->my_pSyncStatusReply != pOldSync);

    QVERIFY(my_pRig->log()->waitForCount(QStringLiteral("/Status"), nStatus + 1));
    QVERIFY(my_pRig->log()->waitForCount(QStringLiteral("/SyncStatus"), nSync + 1));
    QVERIFY(!my_pRig->requests(QStringLiteral("/Status")).at(nStatus).hasQueryItem(QStringLiteral("etag")));
    QVERIFY(!my_pRig->requests(QStringLiteral("/SyncStatus")).at(nSync).hasQueryItem(QStringLiteral("etag")));
    // The old polls' connections are gone; only the new loops park again.
    QTRY_COMPARE(p->heldCount(QStringLiteral("/Status")), 1);
    QTRY_COMPARE(p->heldCount(QStringLiteral("/SyncStatus")), 1);
}

void tst_MUSCDeviceReadiness::abortCutsBothLoops()
{
    MUSCDevice *d = my_pRig->device;
    SimulatedPlayer *p = my_pRig->sim;
    d->startQueryingDevice();
    QVERIFY(p->waitForHeld(QStringLiteral("/Status"), 1, 5000));
    QVERIFY(p->waitForHeld(QStringLiteral("/SyncStatus"), 1, 5000));

    d->abortNetworkConnections();
    QVERIFY(!d->my_pStatusReply);
    QVERIFY(!d->my_pSyncStatusReply);
    // The parked polls' connections close on the player's side.
    QTRY_COMPARE(p->heldCount(), 0);
    // Timers are left alone: discovery deletes the device right after.
    QVERIFY(d->my_pStatusTimeoutTimer->isActive());
    QVERIFY(d->my_pSyncStatusTimeoutTimer->isActive());
}

QTEST_MAIN(tst_MUSCDeviceReadiness)
#include "tst_muscdevice_readiness.moc"

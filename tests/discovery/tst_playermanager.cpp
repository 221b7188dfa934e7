/*
 * Drives a PlayerManager with hand-made devices: the tests call the registry's slots or emit a
 * device's signals, then read the map, the spies and the journal. The journal mixes log lines with
 * entries written by test receivers, which makes the order between them checkable; init() and
 * cleanup() switch it on and off around each test. A device is reported ready and filed, may
 * become the active player, and leaves by its offline signal. The relay table at the end of the
 * class feeds one data-driven test for the active player's signals.
 */
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"

#include <QPointer>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace {
// Everything the registry logs and relays, in the order it happened.
QStringList *g_pJournal = nullptr;
// Set by init() and put back by cleanup(). The handler passes each message on to it, so the
// journal does not swallow the test's output.
QtMessageHandler g_pPreviousHandler = nullptr;

void journalHandler(QtMsgType type, const QMessageLogContext &context, const QString &sMessage)
{
    if (g_pJournal)
        g_pJournal->append(QStringLiteral("log:") + sMessage);
    if (g_pPreviousHandler)
        g_pPreviousHandler(type, context, sMessage);
}
} // namespace

class tst_PlayerManager : public QObject
{
    Q_OBJECT

private:
    // The name is set to the MAC text, so getName() and the MAC part of uniqueKeyMAC() give the
    // same string. The parent owns the player unless the registry deletes it first.
    MUSCDevice *makePlayer(QObject *pParent, const QString &sMac, const QString &sPort,
                           const QString &sIP = QStringLiteral("127.0.0.1"))
    {
        auto *pPlayer = new MUSCDevice(pParent);
        pPlayer->my_sMAC = sMac;
        pPlayer->my_sPort = sPort;
        pPlayer->my_sIPAddress = sIP;
        pPlayer->my_aAnnounceMap.insert(QStringLiteral("name"), sMac);
        return pPlayer;
    }

private slots:
    void initTestCase()
    {
        // A spy can only record an argument whose type is known to the meta-type system, and the
        // tests read the devices back out of the spies.
        qRegisterMetaType<MUSCDevice *>();
    }

    void init()
    {
        m_aJournal.clear();
        g_pJournal = &m_aJournal;
        g_pPreviousHandler = qInstallMessageHandler(journalHandler);
    }

    void cleanup()
    {
        // Runs after a failed test too, so the handler and the pointer into this object do not
        // carry over to the next one.
        qInstallMessageHandler(g_pPreviousHandler);
        g_pJournal = nullptr;
    }

    void filesReadyPlayersByKey()
    {
        // The owner has to be declared before the manager. Locals are destroyed in reverse order,
        // so the manager leaves the owner's child list before the owner deletes its children; the
        // other way round the owner would delete an object on the stack. The tests below keep the
        // same order.
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        QSignalSpy aAdded(&aManager, &PlayerManager::PlayerManagerAddedKVRDevice);

        MUSCDevice *pMain = makePlayer(&aOwner, QStringLiteral("00_11_22_33_44_55"), QStringLiteral("11000"));
        // Another zone of the same device: same MAC, another port text.
        MUSCDevice *pZone = makePlayer(&aOwner, QStringLiteral("00_11_22_33_44_55"), QStringLiteral("11010"));

        // A player is in the map before anyone hears of it.
        connect(&aManager, &PlayerManager::PlayerManagerAddedKVRDevice, this, [&](MUSCDevice *pDevice) {
            // A failed QCOMPARE in here leaves just this lambda; the test is still marked as
            // failed.
            QCOMPARE(aManager.playerMap->value(pDevice->uniqueKeyMAC()), pDevice);
        });

        // The browser connects each player's ready signal to the registry.
        connect(pMain, &MUSCDevice::MUSCDeviceReady, &aManager, &PlayerManager::MUSCDeviceReadySlot);
        // One player arrives over the signal connection and the other by a direct slot call; both
        // must be filed alike under MAC and port.
        emit pMain->MUSCDeviceReady(pMain);
        aManager.MUSCDeviceReadySlot(pZone);
        QCOMPARE(aManager.playerMap->size(), 2);
        QCOMPARE(aManager.playerMap->value(QStringLiteral("00_11_22_33_44_55:11000")), pMain);
        QCOMPARE(aManager.playerMap->value(QStringLiteral("00_11_22_33_44_55:11010")), pZone);

        // A second ready report files it again and announces it again.
        aManager.MUSCDeviceReadySlot(pMain);
        QCOMPARE(aManager.playerMap->size(), 2);
        // Two first reports and the repeated one: three announcements for two map entries.
        QCOMPARE(aAdded.count(), 3);
        QCOMPARE(aAdded.at(2).at(0).value<MUSCDevice *>(), pMain);

        QCOMPARE(aManager.checkIfPlayerDiscoveredByUniqueID(QStringLiteral("00_11_22_33_44_55:11010")), pZone);
        QCOMPARE(aManager.checkIfPlayerDiscoveredByUniqueID(QStringLiteral("nobody:11000")), nullptr);
        // Both share the address; the first in key order wins.
        QCOMPARE(aManager.checkIfPlayerDiscoveredByIP(QStringLiteral("127.0.0.1")), pMain);
        QCOMPARE(aManager.checkIfPlayerDiscoveredByIP(QStringLiteral("127.0.0.9")), nullptr);
    }

    void authenticationIsAnnouncedButNotFiled()
    {
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        QSignalSpy aAuth(&aManager, &PlayerManager::PlayerManagerMUSCDeviceRequiresAuthentication);
        QSignalSpy aAdded(&aManager, &PlayerManager::PlayerManagerAddedKVRDevice);
        MUSCDevice *pPlayer = makePlayer(&aOwner, QStringLiteral("aa_bb_cc_dd_ee_ff"), QStringLiteral("11000"));

        aManager.MUSCDeviceRequiresAuthenticationSlot(pPlayer);

        QCOMPARE(aAuth.count(), 1);
        QCOMPARE(aAuth.at(0).at(0).value<MUSCDevice *>(), pPlayer);
        QCOMPARE(aAdded.count(), 0);
        QVERIFY(aManager.playerMap->isEmpty());
        // Not connected to its offline signal either: nothing to remove.
        QSignalSpy aRemoved(&aManager, &PlayerManager::removeKVRDeviceSignal);
        emit pPlayer->PlayerWentOffline(pPlayer);
        QCOMPARE(aRemoved.count(), 0);
    }

    void offlineRoadRunsInOrderAndDefersTheDelete()
    {
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        MUSCDevice *pGone = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_01"), QStringLiteral("11000"));
        MUSCDevice *pStays = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_02"), QStringLiteral("11000"));
        aManager.MUSCDeviceReadySlot(pGone);
        aManager.MUSCDeviceReadySlot(pStays);

        const QString sKey = pGone->uniqueKeyMAC();
        int nOtherReceiver = 0;
        connect(pGone, &MUSCDevice::PlayerZoneChanged, this, [&] { ++nOtherReceiver; });

        // Three receivers in connection order, each reading the device.
        auto record = [&](const QString &sWho) {
            // sWho is copied because the parameter is gone by the time a signal fires; the rest is
            // captured by reference and outlives the emissions. Each entry shows that the device
            // can still be read and whether it is still in the map.
            return [&, sWho](MUSCDevice *pDevice) {
                m_aJournal.append(sWho + QLatin1Char(':') + pDevice->getName() + QLatin1Char(':')
                                  + pDevice->uniqueKeyMAC()
                                  + (aManager.playerMap->contains(sKey) ? QStringLiteral(":mapped") : QStringLiteral(":unmapped")));
            };
        };
        connect(&aManager, &PlayerManager::removePlayerSignal, this, record(QStringLiteral("removePlayer")));
        connect(&aManager, &PlayerManager::removeKVRDeviceSignal, this, record(QStringLiteral("first")));
        connect(&aManager, &PlayerManager::removeKVRDeviceSignal, this, record(QStringLiteral("second")));
        connect(&aManager, &PlayerManager::removeKVRDeviceSignal, this, record(QStringLiteral("third")));

        QPointer<MUSCDevice> pWatch(pGone);
        emit pGone->PlayerWentOffline(pGone);

        // Name, MAC and port, then the map state; the name equals the MAC, so that text appears
        // twice. "unmapped" on each line means that the player is taken out of the map before the
        // first receiver hears of it.
        const QString sSuffix = QStringLiteral(":00_00_00_00_00_01:00_00_00_00_00_01:11000:unmapped");
        const QStringList lExpected = {
                QStringLiteral("log:Remove player Slot activated."),
                QStringLiteral("removePlayer") + sSuffix,
                QStringLiteral("first") + sSuffix,
                QStringLiteral("second") + sSuffix,
                QStringLiteral("third") + sSuffix,
        };
        QCOMPARE(m_aJournal, lExpected);
        QCOMPARE(aManager.playerMap->keys(), QStringList {pStays->uniqueKeyMAC()});

        // Every connection from the device is cut, not only the registry's.
        emit pGone->PlayerZoneChanged(pGone);
        QCOMPARE(nOtherReceiver, 0);

        // Still alive until the event loop runs deferred deletes.
        QVERIFY(!pWatch.isNull());
        QCOMPARE(pWatch->uniqueKeyMAC(), sKey);
        // Naming the event type delivers pending deferred deletes at once, without entering an
        // event loop. The QPointer turns null when the device is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pWatch.isNull());
        QCOMPARE(aManager.playerMap->size(), 1);
    }

    void repeatedRemovalIsHarmless()
    {
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        MUSCDevice *pGone = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_03"), QStringLiteral("11000"));
        aManager.MUSCDeviceReadySlot(pGone);
        QSignalSpy aRemoved(&aManager, &PlayerManager::removeKVRDeviceSignal);
        QPointer<MUSCDevice> pWatch(pGone);

        // The device repeats its offline signal at every check; a second
        // removal of the unfiled player still runs every step.
        aManager.removePlayerSlot(pGone);
        aManager.removePlayerSlot(pGone);
        QCOMPARE(aRemoved.count(), 2);
        QVERIFY(aManager.playerMap->isEmpty());
        QVERIFY(!pWatch.isNull());
        QTRY_VERIFY(pWatch.isNull());
    }

    void readyPlayersRelayIndexingAndVolume()
    {
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        MUSCDevice *pPlayer = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_04"), QStringLiteral("11000"));
        // Ready but not active: its volume change is relayed by the general signal, while the
        // active player's volume signal must stay silent.
        aManager.MUSCDeviceReadySlot(pPlayer);
        QSignalSpy aIndexing(&aManager, &PlayerManager::indexingStateChangedSignal);
        QSignalSpy aVolume(&aManager, &PlayerManager::playerVolumeChangedSignal);
        QSignalSpy aActiveVolume(&aManager, &PlayerManager::activePlayerVolumeChangedSignal);

        emit pPlayer->PlayerIndexingChanged(pPlayer);
        emit pPlayer->PlayerVolumeChanged(pPlayer);
        QCOMPARE(aIndexing.count(), 1);
        QCOMPARE(aVolume.count(), 1);
        QCOMPARE(aActiveVolume.count(), 0);
    }

    void activePlayerRelays_data()
    {
        // The rows carry an index and not the RelayRow itself, since a column type would have to
        // be registered as a meta type.
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(relayRows().size()); ++i)
            QTest::newRow(relayRows().at(i).sName) << i;
    }

    void activePlayerRelays()
    {
        QFETCH(int, row);
        const RelayRow &aRow = relayRows().at(row);

        QObject aOwner;
        PlayerManager aManager(&aOwner);
        MUSCDevice *pFirst = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_05"), QStringLiteral("11000"));
        MUSCDevice *pSecond = makePlayer(&aOwner, QStringLiteral("00_00_00_00_00_06"), QStringLiteral("11000"));

        std::unique_ptr<QSignalSpy> pSpy(aRow.makeSpy(&aManager));
        aManager.ActivePlayerChanged(pFirst);
        QCOMPARE(aManager.my_pActivePlayer, pFirst);
        aRow.emitFrom(pFirst);
        // wait() looks for a new emission. A direct relay has already fired inside emitFrom(), so
        // waiting for it would time out; a queued one arrives only when the event loop runs.
        if (aRow.bQueued)
            QVERIFY(pSpy->wait(1000));
        QCOMPARE(pSpy->count(), 1);

        // After a switch the first player no longer feeds the registry.
        aManager.ActivePlayerChanged(pSecond);
        aRow.emitFrom(pFirst);
        // Gives a queued relay that was still connected the chance to arrive, so that the
        // unchanged count means something for the queued rows too.
        QCoreApplication::processEvents();
        QCOMPARE(pSpy->count(), 1);
        aRow.emitFrom(pSecond);
        if (aRow.bQueued)
            QVERIFY(pSpy->wait(1000));
        QCOMPARE(pSpy->count(), 2);
    }

    void noActivePlayer()
    {
        QObject aOwner;
        PlayerManager aManager(&aOwner);
        QSignalSpy aChanged(&aManager, &PlayerManager::activePlayerChangedSignal);
        QSignalSpy aNew(&aManager, &PlayerManager::processNewPlayerSignal);

        // Null is accepted as "no player": both change signals are still sent, the second one with
        // a null device.
        aManager.ActivePlayerChanged(nullptr);
        QCOMPARE(aChanged.count(), 1);
        QCOMPARE(aNew.count(), 1);
        QCOMPARE(aNew.at(0).at(0).value<MUSCDevice *>(), nullptr);

        // The hidden action's road: nothing to remove without an active player.
        QSignalSpy aRemoved(&aManager, &PlayerManager::removeKVRDeviceSignal);
        aManager.removeActivePlayerSlot();
        QCOMPARE(aRemoved.count(), 0);
        QVERIFY(m_aJournal.contains(QStringLiteral("log:removeActivePlayer")));
    }

private:
    // One relay: how to watch it on the registry, how to set it off from a device, and whether it
    // travels by a queued connection. makeSpy returns a new spy that the caller owns;
    // activePlayerRelays() puts it in a unique_ptr.
    struct RelayRow
    {
        const char *sName;
        std::function<QSignalSpy *(PlayerManager *)> makeSpy;
        std::function<void(MUSCDevice *)> emitFrom;
        bool bQueued;
    };

    // Built on first use and kept for the whole run, so the references and row names given out
    // stay valid. A new relay needs one entry here. A wrong bQueued makes its row fail: a direct
    // relay leaves wait() to time out, and a queued one has not arrived when the count is read.
    static const std::vector<RelayRow> &relayRows()
    {
        static const std::vector<RelayRow> lRows = {
                {"repeat", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::repeatStateChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerRepeatStateChanged(d); }, false},
                {"time", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::timeChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerTimeChanged(d); }, false},
                {"volume", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerVolumeChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerVolumeChanged(d); }, false},
                {"service name", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerServiceNameChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerServiceNameChanged(d); }, false},
                {"upgrade status", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerUpgradeStatusChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerUpgradingStatusChanged(d); }, false},
                {"state", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerStateChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerStateChanged(d); }, false},
                {"services changed (queued)", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerServicesChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerServicesChanged(d); }, true},
                {"services updated (queued)", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerServicesUpdatedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerServicesUpdatedSignal(); }, true},
                {"autofill", [](PlayerManager *p) { return new QSignalSpy(p, &PlayerManager::activePlayerAutofillChangedSignal); },
                 [](MUSCDevice *d) { emit d->PlayerAutofillChanged(d); }, false},
        };
        return lRows;
    }

    // Written by journalHandler() through g_pJournal and directly by the receivers of the offline
    // test.
    QStringList m_aJournal;
};

QTEST_MAIN(tst_PlayerManager)
#include "tst_playermanager.moc"

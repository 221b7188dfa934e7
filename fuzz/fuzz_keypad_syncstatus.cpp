// Successive keypad "/SyncStatus" answers through the keypad's poll loop and
// its reader of upgrade stage and progress.

#include "FuzzSupport.h"
#include "devices/KeypadDevice.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KeypadDevice *pKeypad = fuzz::newOfflineDevice<KeypadDevice, fuzz::CannedNetworkManager>();
    auto *pManager = static_cast<fuzz::CannedNetworkManager *>(pKeypad->my_pNetworkManager);
    int nSignals = 0;
    QObject::connect(pKeypad, &AbstractQuiloDevice::QuiloUpgradingStatusChanged,
                     [&nSignals](AbstractQuiloDevice::UpgradeState &) { ++nSignals; });

    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 4);
    for (const QByteArray &aBody : aBodies) {
        const AbstractQuiloDevice::UpgradeState aBefore = pKeypad->my_aUpgradeState;
        nSignals = 0;
        pManager->my_aBody = aBody;
        pKeypad->enableSyncStatusPolling(true);
        fuzz::drainEvents();
        // The answer was read and the loop waits for its next turn.
        FUZZ_CHECK(!pKeypad->my_pSyncStatusPending);
        const AbstractQuiloDevice::UpgradeState &aAfter = pKeypad->my_aUpgradeState;
        const bool bChanged = aBefore.bInProgress != aAfter.bInProgress || aBefore.nTotal != aAfter.nTotal
                || aBefore.nStep != aAfter.nStep || aBefore.nPercent != aAfter.nPercent
                || aBefore.nRetry != aAfter.nRetry || aBefore.nError != aAfter.nError
                || aBefore.nAbortable != aAfter.nAbortable;
        // At most one progress signal per answer; a change always brings one.
        FUZZ_CHECK(nSignals <= 1);
        FUZZ_CHECK(!bChanged || nSignals == 1);
        // Only a /keypad answer ends an upgrade.
        FUZZ_CHECK(!aBefore.bInProgress || aAfter.bInProgress);
    }
    fuzz::drainEvents();
    fuzz::deleteDevice(pKeypad);
    return 0;
}

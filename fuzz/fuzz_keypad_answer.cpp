// Successive keypad "/keypad" answers through the keypad's poll loop and its
// version reader, the first while an upgrade runs.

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
    // A non-null starting version gives the first answer without a version something to keep; the
    // null check in the loop relies on it.
    pKeypad->my_sVersion = QStringLiteral("1.0.0");
    pKeypad->my_aUpgradeState.bInProgress = true;
    int nEnded = 0;
    // Connected before the first poll so that no signal is missed. The lambda holds nEnded by
    // reference, so the counter must outlive the emissions.
    QObject::connect(pKeypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged,
                     [&nEnded](AbstractQuiloDevice::UpgradeStatus eStatus) {
                         FUZZ_CHECK(eStatus == AbstractQuiloDevice::NoUpgradeAvailable);
                         ++nEnded;
                     });

    // The final count needs at least one body even from empty input, since without a pass through
    // the loop nEnded stays 0.
    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 4);
    for (const QByteArray &aBody : aBodies) {
        const KeypadDevice::KeypadAnswer aAnswer = KeypadDevice::parseKeypadAnswer(AbstractQuiloDevice::replyBodyText(aBody));
        const QString sBefore = pKeypad->my_sVersion;
        // The body must be in place before polling starts, because the request made there is
        // answered from it.
        pManager->my_aBody = aBody;
        pKeypad->enableKeypadPolling(true);
        fuzz::drainEvents();
        FUZZ_CHECK(!pKeypad->my_pKeypadPending);
        FUZZ_CHECK(!pKeypad->my_aUpgradeState.bInProgress);
        FUZZ_CHECK(!pKeypad->my_sVersion.isNull());
        // A first answer without a version leaves "1.0.0".
        FUZZ_CHECK(pKeypad->my_sVersion == (aAnswer.bHasVersion ? aAnswer.sVersion : sBefore));
    }
    // Any good answer ends a running upgrade, once.
    FUZZ_CHECK(nEnded == 1);
    fuzz::drainEvents();
    fuzz::deleteDevice(pKeypad);
    return 0;
}

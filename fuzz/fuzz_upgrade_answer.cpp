// An answer of the keypad upgrade service (port 81), delivered to a keypad
// that asked for a check, through the reply slot that classifies it.

#include "FuzzSupport.h"
#include "devices/KeypadDevice.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aBody(reinterpret_cast<const char *>(data), int(size));
    KeypadDevice *pKeypad = fuzz::newOfflineDevice<KeypadDevice, fuzz::CannedNetworkManager>();
    static_cast<fuzz::CannedNetworkManager *>(pKeypad->my_pNetworkManager)->my_aBody = aBody;

    QList<AbstractQuiloDevice::UpgradeStatus> aStatuses;
    QObject::connect(pKeypad, &AbstractQuiloDevice::PlayerUpgradeStateChanged,
                     [&aStatuses](AbstractQuiloDevice::UpgradeStatus eStatus) { aStatuses.append(eStatus); });
    pKeypad->upgradeCheckSlot();
    fuzz::drainEvents();

    // Exactly one verdict per answer, decided by the text before any NUL.
    FUZZ_CHECK(aStatuses.size() == 1);
    const QString sText = AbstractQuiloDevice::replyBodyText(aBody);
    FUZZ_CHECK(aStatuses.first() == AbstractQuiloDevice::classifyUpgradeAnswer(sText));

    fuzz::deleteDevice(pKeypad);
    return 0;
}

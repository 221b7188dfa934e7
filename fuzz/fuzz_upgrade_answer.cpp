// An answer of the keypad upgrade service (port 81) through its
// classification into available, none, started or failed.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aBody(reinterpret_cast<const char *>(data), int(size));
    const QString sBody = AbstractQuiloDevice::replyBodyText(aBody);
    const AbstractQuiloDevice::UpgradeStatus eStatus = AbstractQuiloDevice::classifyUpgradeAnswer(sBody);
    FUZZ_CHECK(eStatus >= AbstractQuiloDevice::UpgradeAvailable && eStatus <= AbstractQuiloDevice::UpgradeCheckFailed);
    // The text after the first NUL never counts.
    const int nNul = aBody.indexOf('\0');
    if (nNul >= 0)
        FUZZ_CHECK(AbstractQuiloDevice::classifyUpgradeAnswer(
                       AbstractQuiloDevice::replyBodyText(aBody.left(nNul))) == eStatus);
    return 0;
}

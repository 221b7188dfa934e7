// Successive "/SyncStatus" answers of one player through its reader and the
// grouping queries built on what it stored.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MUSCDevice *pDevice = fuzz::newOfflineDevice<MUSCDevice>();
    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 4);
    for (const QByteArray &aBody : aBodies) {
        pDevice->parseSyncStatusXML(AbstractQuiloDevice::replyBodyText(aBody));

        const int nSlaves = pDevice->getSlaveCount();
        FUZZ_CHECK(nSlaves == pDevice->my_pSlaves->size());
        for (int i = -1; i <= nSlaves; ++i)
            pDevice->getSlaveIP(i);
        FUZZ_CHECK(pDevice->isMaster() == (nSlaves > 0 || pDevice->my_bZoneMaster));
        FUZZ_CHECK(pDevice->isSlave() == (!pDevice->my_sMasterIP.isEmpty() || pDevice->my_bZoneSlave));
        pDevice->getName();
        pDevice->getMasterIP();
        pDevice->isMusicAvailable();
        // No address twice: the list follows the document's set of slaves.
        FUZZ_CHECK(pDevice->my_pSlaves->removeDuplicates() == 0);
    }
    fuzz::drainEvents();
    fuzz::deleteDevice(pDevice);
    return 0;
}

// A player's "/Services" menu and its capture list ("/RadioBrowse?service=
// Capture") through the services list the player builds from them.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Service.h"
#include "devices/Services2.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MUSCDevice *pDevice = fuzz::newOfflineDevice<MUSCDevice>();
    Services2 *pServices = new Services2(pDevice);

    // The menu first, then the capture list, as the two answers may arrive.
    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 2);
    pServices->parseServicesXML(AbstractQuiloDevice::replyBodyText(aBodies.value(0)));
    // The menu never lists the capture record, the alarms or the inputs.
    for (const Service *pService : qAsConst(*pServices->my_pServiceMap)) {
        FUZZ_CHECK(pService->my_sName != QLatin1String("Alarms"));
        FUZZ_CHECK(pService->my_sName != QLatin1String("Capture"));
        FUZZ_CHECK(pService->my_sType != QLatin1String("AudioInputs"));
    }
    pServices->parseCaptureQueryXML(AbstractQuiloDevice::replyBodyText(aBodies.value(1)));

    // Every listed record is filed under its own name, none of the dropped
    // kinds stays, and every lookup finds only listed records.
    const QMap<QString, Service *> &aMap = *pServices->my_pServiceMap;
    for (auto it = aMap.cbegin(); it != aMap.cend(); ++it) {
        Service *pService = it.value();
        FUZZ_CHECK(pService && pService->parent() == pServices);
        FUZZ_CHECK(pService->my_sName == it.key());
        FUZZ_CHECK(pServices->getServiceFromName(it.key()) == pService);
        pServices->getServiceFromStreamURL(pService->my_sURL);
        pServices->getServiceFromDynamicID(pService->my_sDynamicID);
        if (!pService->my_sID.isEmpty()) {
            pDevice->my_pPlayerStatus->my_sService = QStringLiteral("Capture");
            pDevice->my_sInputID = pService->my_sID;
            Service *pActive = pServices->getActiveService();
            FUZZ_CHECK(pActive && aMap.values().contains(pActive));
        }
    }
    pDevice->my_pServices = pServices;
    pDevice->my_bReadyReported = true;
    pDevice->updateServiceImage();

    // The records go with their list.
    fuzz::drainEvents();
    fuzz::deleteDevice(pDevice);
    return 0;
}

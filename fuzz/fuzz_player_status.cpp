// Successive "/Status" answers of one player through its now-playing reader;
// the player is not ready for the first answer and ready for the later ones.

#include "FuzzSupport.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Services2.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MUSCDevice *pDevice = fuzz::newOfflineDevice<MUSCDevice>();
    // A current list with a capture input, so an input id can resolve.
    pDevice->my_pServices = new Services2(pDevice);
    pDevice->my_pServices->parseServicesXML(QStringLiteral(
            "<services sid=\"1\"><service name=\"TuneIn\" type=\"RadioService\" displayname=\"TuneIn\"/></services>"));
    pDevice->my_pServices->parseCaptureQueryXML(QStringLiteral(
            "<radiotime><item URL=\"Capture%3Ahw%3A1\" id=\"input1\" text=\"Optical\" type=\"audio\"/></radiotime>"));

    const QList<QByteArray> aBodies = fuzz::splitAtNul(data, size, 4);
    for (const QByteArray &aBody : aBodies) {
        pDevice->parseStatusXML(AbstractQuiloDevice::replyBodyText(aBody));
        pDevice->my_bReadyReported = true;

        PlayerStatus *pStatus = pDevice->my_pPlayerStatus;
        pStatus->getPlayState();
        pStatus->getTotalTime();
        pStatus->getElapsedTime();
        pDevice->updateNowPlayingTime();
        pDevice->updateServiceImage();
        FUZZ_CHECK(pStatus->my_bLoveEnabled == pStatus->my_aActions.contains(QStringLiteral("love")));
        FUZZ_CHECK(pStatus->my_bBanEnabled == pStatus->my_aActions.contains(QStringLiteral("ban")));
        fuzz::drainEvents();
    }
    fuzz::deleteDevice(pDevice);
    return 0;
}

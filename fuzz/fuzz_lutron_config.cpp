// A Lutron configuration file through the loader: a damaged or foreign file
// changes nothing, an accepted one saves again to a file that reads.

#include "FuzzSupport.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"

#include <QBuffer>
#include <QString>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aFile(reinterpret_cast<const char *>(data), int(size));

    // The plain reader on its own, as the fuzzed bytes stand.
    {
        QBuffer file;
        file.setData(aFile);
        file.open(QIODevice::ReadOnly);
        LutronDevices model;
        const LutronDevices::ReadResult result = model.readConfigFromXML(&file);
        FUZZ_CHECK(result.bComplete || !result.sError.isEmpty());
    }

    LutronDevices live;
    live.my_sGUID = QStringLiteral("g");
    live.my_sIP = QStringLiteral("127.0.0.5");
    live.my_sUsername = QStringLiteral("u");
    live.my_sPassword = QStringLiteral("p");
    LutronDevices config;
    config.my_sGUID = live.my_sGUID;
    auto *kept = new LutronDevice;
    kept->my_sIntegrationID = QStringLiteral("1");
    config.insertDevice(kept);
    const QByteArray aBefore = config.writeConfigToXML();

    QBuffer file;
    file.setData(aFile);
    file.open(QIODevice::ReadOnly);
    const LutronDevices::ConfigLoad eLoad = config.loadConfigFrom(&file, live);
    if (eLoad != LutronDevices::ConfigAccepted) {
        FUZZ_CHECK(config.writeConfigToXML() == aBefore);
        return 0;
    }
    FUZZ_CHECK(config.isConfigOf(live));
    QBuffer saved;
    saved.setData(config.writeConfigToXML());
    saved.open(QIODevice::ReadOnly);
    LutronDevices reread;
    FUZZ_CHECK(reread.loadConfigFrom(&saved, live) == LutronDevices::ConfigAccepted);
    config.releaseReplacedDevices();
    return 0;
}

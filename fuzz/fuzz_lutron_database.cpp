// A Lutron controller's database ("/DbXmlInfo.xml") through the model's
// reader, twice (a second read merges), and the configuration file we would
// save from what it read.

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
    const QList<QByteArray> aParts = fuzz::splitAtNul(data, size, 2);
    LutronDevices model;
    int nFiled = 0;
    for (const QByteArray &part : aParts) {
        const LutronDevices::ReadResult result = model.parseLutronXML(QString::fromUtf8(part));
        FUZZ_CHECK(result.bComplete || !result.sError.isEmpty());
        nFiled += result.nDevices;
    }
    FUZZ_CHECK(model.my_pDeviceMap->size() <= nFiled);
    for (auto it = model.my_pDeviceMap->constBegin(); it != model.my_pDeviceMap->constEnd(); ++it) {
        FUZZ_CHECK(it.value() && it.value()->my_sIntegrationID == it.key());
        // Every filed button got its label when it started.
        FUZZ_CHECK(it.value()->my_lButtons.size() <= it.value()->my_lKeyLabels.size());
    }

    // Whatever names the controller sent, the file saved from them reads.
    QBuffer file;
    file.setData(model.writeConfigToXML());
    file.open(QIODevice::ReadOnly);
    LutronDevices reread;
    FUZZ_CHECK(reread.readConfigFromXML(&file).bComplete);
    FUZZ_CHECK(reread.my_pDeviceMap->size() <= model.my_pDeviceMap->size());
    model.releaseReplacedDevices();
    return 0;
}

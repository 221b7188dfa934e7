// A Lutron controller's database ("/DbXmlInfo.xml") through the model's
// reader, twice into one model (a second read merges; after a NUL comes
// another database, else the same one is read again), and the configuration
// file we would save from what it read.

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
    QList<QByteArray> aParts = fuzz::splitAtNul(data, size, 2);
    // A second read always merges: the same database again when the input
    // holds only one.
    if (aParts.size() == 1)
        aParts.append(aParts.first());
    LutronDevices model;
    int nFiled = 0;
    QStringList lFirstKeys;
    for (const QByteArray &part : aParts) {
        const LutronDevices::ReadResult result = model.parseLutronXML(QString::fromUtf8(part));
        FUZZ_CHECK(result.bComplete || !result.sError.isEmpty());
        nFiled += result.nDevices;
        if (lFirstKeys.isEmpty())
            lFirstKeys = model.my_pDeviceMap->keys();
    }
    // Reading the same database again files the same devices.
    if (aParts.first() == aParts.last())
        FUZZ_CHECK(model.my_pDeviceMap->keys() == lFirstKeys);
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

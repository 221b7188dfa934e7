// A pasted Lutron integration report through the model's reader, and the
// configuration file we would save from what it read.

#include "FuzzSupport.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"

#include <QBuffer>
#include <QString>

// The one leak left in Qt's JSON parser is suppressed by its function name,
// which only the full unwinder finds inside Qt's frames.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sReport = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    LutronDevices model;
    const LutronDevices::ReadResult result = model.parseLutronJSON(sReport);
    FUZZ_CHECK(!model.my_pCurrentButton);
    FUZZ_CHECK(model.my_pDeviceMap->size() <= result.nDevices);
    for (const LutronDevice *d : qAsConst(*model.my_pDeviceMap)) {
        FUZZ_CHECK(!d->my_lButtons.isEmpty());
        FUZZ_CHECK(d->my_lButtons.size() == d->my_lKeyLabels.size());
        for (const LutronButton *b : d->my_lButtons)
            FUZZ_CHECK(!b->my_sName.isEmpty());
    }

    QBuffer file;
    file.setData(model.writeConfigToXML());
    file.open(QIODevice::ReadOnly);
    LutronDevices reread;
    FUZZ_CHECK(reread.readConfigFromXML(&file).bComplete);
    return 0;
}

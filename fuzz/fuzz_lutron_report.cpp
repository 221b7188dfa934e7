// Pasted Lutron integration reports through the page's Add System checks and
// then the model's reader, as Add System does; a second report after a NUL
// is pasted into the same system and merges. Then the configuration file we
// would save from what was read.

#include "FuzzSupport.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "lutron/LutronSetupWidget.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QString>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sAddress = QStringLiteral("127.0.0.5");
    const QList<QByteArray> aParts = fuzz::splitAtNul(data, size, 2);
    LutronDevices live;
    bool bRead = false;
    for (const QByteArray &aPart : aParts) {
        const QString sReport = QString::fromUtf8(aPart);
        // The address is checked first, whatever was pasted.
        FUZZ_CHECK(LutronSetupWidget::checkReport(QStringLiteral("1.2.3"), sReport) == LutronSetupWidget::ReportBadAddress);
        QString sJsonError;
        const LutronSetupWidget::ReportCheck eCheck = LutronSetupWidget::checkReport(sAddress, sReport, &sJsonError);
        if (eCheck == LutronSetupWidget::ReportEmpty)
            FUZZ_CHECK(sReport.isEmpty());
        if (eCheck == LutronSetupWidget::ReportBadJson)
            FUZZ_CHECK(!sJsonError.isEmpty() && QJsonDocument::fromJson(sReport.toUtf8()).isNull());
        if (eCheck != LutronSetupWidget::ReportAccepted)
            continue;

        const int nBefore = live.my_pDeviceMap->size();
        const LutronDevices::ReadResult result = live.parseLutronJSON(sReport);
        bRead = true;
        // The scratch read said there are devices; the real one finds them.
        FUZZ_CHECK(result.nDevices > 0);
        FUZZ_CHECK(live.my_pDeviceMap->size() >= qMin(nBefore, 1));
        FUZZ_CHECK(!live.my_pCurrentButton);
        for (const LutronDevice *d : qAsConst(*live.my_pDeviceMap)) {
            FUZZ_CHECK(!d->my_lButtons.isEmpty());
            FUZZ_CHECK(d->my_lButtons.size() == d->my_lKeyLabels.size());
            for (const LutronButton *b : d->my_lButtons)
                FUZZ_CHECK(!b->my_sName.isEmpty());
        }
        // The page shows the merged map and then lets the replaced go.
        live.releaseReplacedDevices();
    }
    if (!bRead)
        return 0;
    live.my_sIP = sAddress;
    live.my_sUsername = QStringLiteral("lutron");
    live.my_sPassword = QStringLiteral("p");

    QBuffer file;
    file.setData(live.writeConfigToXML());
    file.open(QIODevice::ReadOnly);
    LutronDevices config;
    FUZZ_CHECK(config.loadConfigFrom(&file, live) == LutronDevices::ConfigAccepted);
    // Only ids that differ in what XML cannot hold may fall together.
    FUZZ_CHECK(config.my_pDeviceMap->size() <= live.my_pDeviceMap->size());
    FUZZ_CHECK(live.my_pDeviceMap->isEmpty() || !config.my_pDeviceMap->isEmpty());
    return 0;
}

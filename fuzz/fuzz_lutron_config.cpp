// A Lutron configuration file through the page's loader: read into a scratch
// model, then the acceptance check against the live system. Each file is
// loaded once for the system it names, so an accepted file merges, and once
// for a system that differs only in its password, which must refuse it. A
// damaged or refused file changes nothing; an accepted one saves again to a
// file that loads.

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

namespace {

// The page opens the file for reading and writing, in text mode.
void openAsFile(QBuffer *file, const QByteArray &aBytes)
{
    file->setData(aBytes);
    file->open(QIODevice::ReadWrite | QIODevice::Text);
}

// A configuration model as the page has it before a load: one device bound
// already, of the system it was made for.
void fillConfig(LutronDevices *config, const LutronDevices &live)
{
    config->my_sGUID = live.my_sGUID;
    config->my_sIP = live.my_sIP;
    config->my_sUsername = live.my_sUsername;
    config->my_sPassword = live.my_sPassword;
    auto *kept = new LutronDevice;
    kept->my_sIntegrationID = QStringLiteral("1");
    kept->my_sName = QStringLiteral("Kept");
    auto *button = new LutronButton;
    button->my_sName = QStringLiteral("Button 1");
    button->my_sPlayerName = QStringLiteral("Den");
    kept->my_lButtons.append(button);
    kept->my_lKeyLabels.append(button->my_sName);
    config->insertDevice(kept);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aFile(reinterpret_cast<const char *>(data), int(size));

    // The plain reader: which system the file names.
    LutronDevices named;
    {
        QBuffer file;
        openAsFile(&file, aFile);
        const LutronDevices::ReadResult result = named.readConfigFromXML(&file);
        FUZZ_CHECK(result.bComplete || !result.sError.isEmpty());
        FUZZ_CHECK(named.my_pDeviceMap->size() <= result.nDevices);
        for (auto it = named.my_pDeviceMap->constBegin(); it != named.my_pDeviceMap->constEnd(); ++it)
            FUZZ_CHECK(it.value() && it.value()->my_sIntegrationID == it.key());
    }

    // Another system, told apart only by its password: refused, untouched.
    {
        LutronDevices other;
        other.my_sGUID = named.my_sGUID;
        other.my_sIP = named.my_sIP;
        other.my_sUsername = named.my_sUsername;
        other.my_sPassword = named.my_sPassword + QLatin1Char('x');
        LutronDevices config;
        fillConfig(&config, other);
        const QByteArray aBefore = config.writeConfigToXML();
        QBuffer file;
        openAsFile(&file, aFile);
        FUZZ_CHECK(config.loadConfigFrom(&file, other) != LutronDevices::ConfigAccepted);
        FUZZ_CHECK(config.writeConfigToXML() == aBefore);
    }

    // The system the file names: a whole file is accepted and merges.
    LutronDevices live;
    live.my_sGUID = named.my_sGUID;
    live.my_sIP = named.my_sIP;
    live.my_sUsername = named.my_sUsername;
    live.my_sPassword = named.my_sPassword;
    LutronDevices config;
    fillConfig(&config, live);
    const QByteArray aBefore = config.writeConfigToXML();
    QBuffer file;
    openAsFile(&file, aFile);
    const LutronDevices::ConfigLoad eLoad = config.loadConfigFrom(&file, live);
    if (eLoad != LutronDevices::ConfigAccepted) {
        FUZZ_CHECK(eLoad == LutronDevices::ConfigDamaged);
        FUZZ_CHECK(config.writeConfigToXML() == aBefore);
        return 0;
    }
    FUZZ_CHECK(config.isConfigOf(live));
    // Every device of the file, plus the one bound before unless the file
    // replaced it.
    FUZZ_CHECK(config.my_pDeviceMap->size() == named.my_pDeviceMap->size() + (named.my_pDeviceMap->contains(QStringLiteral("1")) ? 0 : 1));
    // The page shows the merged map and then lets the replaced go.
    config.releaseReplacedDevices();

    // What the page would save loads again, to the same file.
    const QByteArray aSaved = config.writeConfigToXML();
    QBuffer saved;
    openAsFile(&saved, aSaved);
    LutronDevices reread;
    FUZZ_CHECK(reread.loadConfigFrom(&saved, live) == LutronDevices::ConfigAccepted);
    FUZZ_CHECK(reread.my_pDeviceMap->keys() == config.my_pDeviceMap->keys());
    FUZZ_CHECK(reread.writeConfigToXML() == aSaved);
    return 0;
}

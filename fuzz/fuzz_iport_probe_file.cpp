// An iPort keypad's probe answer all the way to a saved file: the answer
// becomes a probe record, the record a configured keypad with a control on
// every key, the page's writer makes the document and the page's reader
// must take it back. A keypad's texts (and a player's name, here a key's
// state) reach the file as they are, less what XML cannot carry.
//
// Input: the bytes the keypad sends, in one piece.

#include "FuzzSupport.h"
#include "devices/XmlText.h"
#include "iport/iPortButton.h"
#include "iport/iPortConfigFile.h"
#include "iport/iPortDevice.h"
#include "iport/iPortProbeReader.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

namespace {

// No character a reader refuses: controls but tab and line ends, the two
// non-characters, a surrogate without its other half.
bool carriableByXml(const QString &sText)
{
    for (int i = 0; i < sText.size(); ++i) {
        const ushort u = sText.at(i).unicode();
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF)
            return false;
        if (sText.at(i).isHighSurrogate()) {
            if (i + 1 >= sText.size() || !sText.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (sText.at(i).isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QMap<QString, QString> &aActionMap = fuzz::actionTable().aMap;
    const QStringList &lActionNames = fuzz::actionTable().lNames;

    const QByteArray aAnswer(reinterpret_cast<const char *>(data), int(size));
    iPortDevice aProbe;
    aProbe.IP = QStringLiteral("127.0.0.9");
    if (!iPortProbeReader::readAnswerBytes(aAnswer, &aProbe))
        return 0;

    // What Add Device files for a new keypad, and one control per key.
    auto *pConfigured = new iPortDevice();
    pConfigured->deviceid = aProbe.deviceid;
    pConfigured->model = aProbe.model;
    pConfigured->macaddr = aProbe.macaddr;
    pConfigured->IP = aProbe.IP;
    pConfigured->modelIP = aProbe.modelIP;
    pConfigured->keyLabels = aProbe.keyLabels;
    for (int i = 0; i < aProbe.rawButtons.size(); ++i) {
        const iPortButton *pKey = aProbe.rawButtons.at(i);
        auto *pRaw = new iPortButton(nullptr);
        pRaw->label = pKey->label;
        pRaw->state = pKey->state;
        pConfigured->rawButtons.append(pRaw);
        auto *pControl = new iPortButton(nullptr);
        pControl->label = pKey->label;
        pControl->PlayerName = pKey->state;
        pControl->PlayerIP = aProbe.version;
        pControl->PlayerMAC = aProbe.macaddr;
        pControl->PlayerPort = aProbe.uptime;
        pControl->action = lActionNames.at(i % lActionNames.size());
        pConfigured->buttons.append(pControl);
    }
    pConfigured->controlCount = pConfigured->buttons.size();
    const QList<iPortDevice *> lConfigured {pConfigured};

    QString sError;
    const QByteArray aSaved = iPortConfigFile::write(lConfigured, aActionMap, &sError);
    FUZZ_CHECK(sError.isEmpty());
    QList<iPortDevice *> lRead;
    FUZZ_CHECK(iPortConfigFile::read(aSaved, aActionMap, &lRead) == iPortConfigFile::Read);
    FUZZ_CHECK(lRead.size() == 1);

    const auto kept = [](const QString &sOriginal, const QString &sRead) {
        FUZZ_CHECK(carriableByXml(sRead));
        FUZZ_CHECK(utils_xmlSafe(sRead) == sRead);
        // Only what XML cannot carry goes; a text that could is untouched.
        FUZZ_CHECK(sRead == utils_xmlSafe(sOriginal));
        FUZZ_CHECK(!carriableByXml(sOriginal) || sRead == sOriginal);
    };
    const iPortDevice *pRead = lRead.first();
    kept(pConfigured->deviceid, pRead->deviceid);
    kept(pConfigured->model, pRead->model);
    kept(pConfigured->macaddr, pRead->macaddr);
    kept(pConfigured->IP, pRead->IP);
    kept(pConfigured->modelIP, pRead->modelIP);
    FUZZ_CHECK(pRead->rawButtons.size() == pConfigured->rawButtons.size());
    FUZZ_CHECK(pRead->keyLabels.size() == pConfigured->keyLabels.size());
    FUZZ_CHECK(pRead->buttons.size() == pConfigured->buttons.size());
    FUZZ_CHECK(pRead->controlCount == pConfigured->controlCount);
    for (int i = 0; i < pConfigured->rawButtons.size(); ++i) {
        kept(pConfigured->rawButtons.at(i)->label, pRead->rawButtons.at(i)->label);
        FUZZ_CHECK(pRead->keyLabels.at(i) == pRead->rawButtons.at(i)->label);
        const iPortButton *pBefore = pConfigured->buttons.at(i);
        const iPortButton *pAfter = pRead->buttons.at(i);
        kept(pBefore->label, pAfter->label);
        kept(pBefore->PlayerName, pAfter->PlayerName);
        kept(pBefore->PlayerIP, pAfter->PlayerIP);
        kept(pBefore->PlayerMAC, pAfter->PlayerMAC);
        kept(pBefore->PlayerPort, pAfter->PlayerPort);
        FUZZ_CHECK(pAfter->action == pBefore->action);
    }

    // What was read saves to the same bytes: a second round changes nothing.
    FUZZ_CHECK(iPortConfigFile::write(lRead, aActionMap, &sError) == aSaved);
    FUZZ_CHECK(sError.isEmpty());
    qDeleteAll(lConfigured);
    qDeleteAll(lRead);
    return 0;
}

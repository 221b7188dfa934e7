// An iPort configuration file through the page's reader, both passes: the
// first decides whether the file is for iPort, the second reads the keypads.
// Only a whole file of type iPort yields records; what the page would save
// from them reads back to the same keypads and saves to the same bytes.

#include "FuzzSupport.h"
#include "iport/iPortButton.h"
#include "iport/iPortConfigFile.h"
#include "iport/iPortDevice.h"

#include <QBuffer>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

namespace {

// The page opens the file for reading and writing, in text mode.
iPortConfigFile::ReadResult readAsFile(const QByteArray &aBytes, const QMap<QString, QString> &aActionMap,
                                       QList<iPortDevice *> *pDevices)
{
    QBuffer file;
    file.setData(aBytes);
    file.open(QIODevice::ReadWrite | QIODevice::Text);
    return iPortConfigFile::read(&file, aActionMap, pDevices);
}

QStringList labelsOf(const QList<iPortButton *> &lButtons)
{
    QStringList lLabels;
    for (const iPortButton *pButton : lButtons)
        lLabels.append(pButton->label);
    return lLabels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QMap<QString, QString> &aActionMap = fuzz::actionTable().aMap;

    const QByteArray aFile(reinterpret_cast<const char *>(data), int(size));
    // The page reads into a list of its own and keeps it only on success.
    QList<iPortDevice *> lRead;
    const iPortConfigFile::ReadResult eResult = readAsFile(aFile, aActionMap, &lRead);
    if (eResult != iPortConfigFile::Read) {
        FUZZ_CHECK(lRead.isEmpty());
        return 0;
    }
    for (const iPortDevice *pDevice : qAsConst(lRead)) {
        FUZZ_CHECK(pDevice->controlCount == pDevice->buttons.size());
        FUZZ_CHECK(pDevice->port == 10001);
        for (const iPortButton *pButton : pDevice->buttons)
            FUZZ_CHECK(pButton->action.isEmpty() || aActionMap.contains(pButton->action));
        FUZZ_CHECK(!pDevice->rawButtons.contains(nullptr) && !pDevice->buttons.contains(nullptr));
    }

    const QByteArray aSaved = iPortConfigFile::write(lRead, aActionMap);
    QList<iPortDevice *> lReread;
    FUZZ_CHECK(readAsFile(aSaved, aActionMap, &lReread) == iPortConfigFile::Read);
    FUZZ_CHECK(lReread.size() == lRead.size());
    for (int i = 0; i < lRead.size(); ++i) {
        const iPortDevice *pFirst = lRead.at(i);
        const iPortDevice *pAgain = lReread.at(i);
        FUZZ_CHECK(pAgain->deviceid == pFirst->deviceid && pAgain->model == pFirst->model
                   && pAgain->macaddr == pFirst->macaddr && pAgain->IP == pFirst->IP
                   && pAgain->modelIP == pFirst->modelIP);
        FUZZ_CHECK(labelsOf(pAgain->rawButtons) == labelsOf(pFirst->rawButtons));
        // A saved file holds each key once, so its labels are the keys'.
        FUZZ_CHECK(pAgain->keyLabels == labelsOf(pAgain->rawButtons));
        FUZZ_CHECK(pAgain->buttons.size() == pFirst->buttons.size());
        for (int j = 0; j < pFirst->buttons.size(); ++j) {
            const iPortButton *pA = pFirst->buttons.at(j);
            const iPortButton *pB = pAgain->buttons.at(j);
            FUZZ_CHECK(pA->label == pB->label && pA->PlayerName == pB->PlayerName && pA->PlayerIP == pB->PlayerIP
                       && pA->PlayerMAC == pB->PlayerMAC && pA->PlayerPort == pB->PlayerPort
                       && pA->action == pB->action);
        }
    }
    FUZZ_CHECK(iPortConfigFile::write(lReread, aActionMap) == aSaved);

    // Clear Configuration and a later load empty the records the page drops.
    for (iPortDevice *pDevice : qAsConst(lRead)) {
        pDevice->cleariPortDevice();
        FUZZ_CHECK(pDevice->rawButtons.isEmpty() && pDevice->buttons.isEmpty() && pDevice->keyLabels.isEmpty());
    }
    qDeleteAll(lRead);
    qDeleteAll(lReread);
    return 0;
}

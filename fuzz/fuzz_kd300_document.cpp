// A keypad's stored assignments document (the "/ci_conf?type=kd300" answer)
// through the read-back reader, and what we would write back from it.

#include "FuzzSupport.h"
#include "setup/KD300Element.h"

#include <QString>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray aBody(reinterpret_cast<const char *>(data), int(size));
    QString sError;
    const QList<KD300Element> lElements = utils_parseKD300Document(aBody, &sError);
    FUZZ_CHECK(lElements.isEmpty() || sError.isEmpty());

    // Whatever we read back, the file we save from it reads back the same.
    const QByteArray aWritten = utils_writeKD300Document(lElements);
    QString sRereadError;
    const QList<KD300Element> lReread = utils_parseKD300Document(aWritten, &sRereadError);
    FUZZ_CHECK(sRereadError.isEmpty());
    FUZZ_CHECK(lReread == lElements);

    // Names and keys come from announces as any UTF-8: whatever they hold,
    // the saved file stays readable and keeps every assignment.
    const QList<QByteArray> aFields = fuzz::splitAtNul(data, size, 10);
    QList<KD300Element> lFromFields;
    for (int i = 0; i + 4 < aFields.size(); i += 5) {
        KD300Element aElement;
        aElement.KD300Name = QString::fromUtf8(aFields.at(i));
        aElement.KD300ID = QString::fromUtf8(aFields.at(i + 1));
        aElement.PlayerName = QString::fromUtf8(aFields.at(i + 2));
        aElement.PlayerID = QString::fromUtf8(aFields.at(i + 3));
        aElement.KeyLock = QString::fromUtf8(aFields.at(i + 4));
        lFromFields.append(aElement);
    }
    const QList<KD300Element> lSaved = utils_parseKD300Document(utils_writeKD300Document(lFromFields), &sRereadError);
    FUZZ_CHECK(sRereadError.isEmpty());
    FUZZ_CHECK(lSaved.size() == lFromFields.size());
    return 0;
}

// An iPort keypad's probe answer, cut into socket chunks where the fuzzer
// chooses, through the page's joining, its bound and the key rules into a
// probe record.
//
// Input: one byte n (n % 16 cuts), then n two-byte chunk lengths (little
// endian), then the bytes the keypad sends. Chunks never exceed what the
// page reads at once; what is left after the last cut is one more chunk.

#include "FuzzSupport.h"
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"
#include "iport/iPortProbeReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

namespace {

bool parses(const QByteArray &bytes)
{
    QJsonParseError aError;
    QJsonDocument::fromJson(bytes, &aError);
    return aError.error == QJsonParseError::NoError;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t nPos = 0;
    const QList<int> aLengths = fuzz::readCutLengths(data, size, nPos);
    const QByteArray aStream(reinterpret_cast<const char *>(data + nPos), int(size - nPos));
    const QList<QByteArray> aChunks = fuzz::cutIntoChunks(aStream, aLengths, iPortProbeReader::chunkSize);

    iPortProbeReader aReader;
    QByteArray aJoined;
    iPortProbeReader::Status eStatus = iPortProbeReader::Incomplete;
    for (const QByteArray &aChunk : qAsConst(aChunks)) {
        eStatus = aReader.append(aChunk);
        if (eStatus == iPortProbeReader::TooLong) {
            FUZZ_CHECK(aJoined.size() + aChunk.size() > iPortProbeReader::maxAnswerSize);
            break;
        }
        aJoined.append(aChunk);
        FUZZ_CHECK(aJoined.size() <= iPortProbeReader::maxAnswerSize);
        FUZZ_CHECK(!aReader.isEmpty() || aJoined.isEmpty());
        // The first joined bytes that form a document end the answer, and
        // none before them.
        if (eStatus == iPortProbeReader::Complete) {
            FUZZ_CHECK(parses(aJoined));
            break;
        }
        FUZZ_CHECK(!parses(aJoined));
    }
    if (eStatus != iPortProbeReader::Complete) {
        // What the page logs when it gives the answer up.
        FUZZ_CHECK(!aReader.errorString().isNull());
        aReader.clear();
        FUZZ_CHECK(aReader.isEmpty());
        return 0;
    }

    iPortDevice aDevice;
    aDevice.IP = QStringLiteral("127.0.0.9");
    iPortProbeReader::readAnswer(aReader.document(), &aDevice);
    aReader.clear();
    FUZZ_CHECK(aReader.isEmpty() && aReader.document().isNull());

    // One button per entry of "keys", in order, labelled as the key says.
    const QJsonObject aObject = QJsonDocument::fromJson(aJoined).object();
    const QJsonArray aKeys = aObject.value(QStringLiteral("keys")).toArray();
    FUZZ_CHECK(aDevice.rawButtons.size() == aKeys.size());
    FUZZ_CHECK(aDevice.keyLabels.size() == aKeys.size());
    FUZZ_CHECK(aDevice.buttons.isEmpty());
    for (int i = 0; i < aKeys.size(); ++i) {
        FUZZ_CHECK(aDevice.rawButtons.at(i)->label == aDevice.keyLabels.at(i));
        FUZZ_CHECK(aDevice.keyLabels.at(i) == aKeys.at(i).toObject().value(QStringLiteral("label")).toString());
    }
    FUZZ_CHECK(aDevice.modelIP == aDevice.model + QStringLiteral(" / 127.0.0.9"));
    FUZZ_CHECK(aDevice.port == 10001);
    FUZZ_CHECK(!aDevice.identity().isEmpty());

    // The one-shot reading of the same bytes gives the same record.
    iPortDevice aAgain;
    aAgain.IP = aDevice.IP;
    FUZZ_CHECK(iPortProbeReader::readAnswerBytes(aJoined, &aAgain));
    FUZZ_CHECK(aAgain.deviceid == aDevice.deviceid && aAgain.macaddr == aDevice.macaddr
               && aAgain.version == aDevice.version && aAgain.keyLabels == aDevice.keyLabels);

    // An emptied record lets go of its buttons and keeps its port.
    aDevice.cleariPortDevice();
    FUZZ_CHECK(aDevice.rawButtons.isEmpty() && aDevice.buttons.isEmpty() && aDevice.keyLabels.isEmpty());
    FUZZ_CHECK(aDevice.port == 10001);
    return 0;
}

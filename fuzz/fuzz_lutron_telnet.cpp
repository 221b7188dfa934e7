// The Lutron page's Telnet login: what a controller sends, cut into socket
// chunks where the fuzzer chooses, through the dialogue's decisions, with
// the credentials an installer may type. The only bytes ever written are the
// user-name and the password line, each at most twice, never with a control
// character, and the password never reaches the log text: nothing that
// arrives after it went out is logged as it came, so no piece of an echo is.
//
// Input: one byte n (n % 16 cuts), n two-byte chunk lengths (little endian),
// the lengths of the typed user name and password (one byte each), their
// UTF-8 bytes, then the bytes the controller sends.

#include "FuzzSupport.h"
#include "lutron/LutronSetupWidget.h"
#include "lutron/LutronTelnetDialogue.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(fuzz::quietHandler);
    return 0;
}

namespace {

bool isControlByte(uchar c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t nPos = 0;
    const QList<int> aLengths = fuzz::readCutLengths(data, size, nPos);
    const char *pBytes = reinterpret_cast<const char *>(data);
    auto take = [&](size_t nWanted) {
        const size_t n = qMin(nWanted, size - nPos);
        const QByteArray a(pBytes + nPos, int(n));
        nPos += n;
        return a;
    };
    const size_t nUser = nPos < size ? data[nPos++] : 0;
    const size_t nPassword = nPos < size ? data[nPos++] : 0;
    // The page trims what was typed, as it sends it.
    const QString sUser = QString::fromUtf8(take(nUser)).trimmed();
    const QString sPassword = QString::fromUtf8(take(nPassword)).trimmed();
    const QByteArray aStream = take(size);

    // The page never connects with what it cannot send.
    if (!LutronTelnetDialogue::isSendable(sUser) || !LutronTelnetDialogue::isSendable(sPassword))
        return 0;

    const QList<QByteArray> aChunks
            = fuzz::cutIntoChunks(aStream, aLengths, int(LutronSetupWidget::kSocketChunkBytes));

    const QByteArray aUserLine = LutronTelnetDialogue::line(sUser);
    const QByteArray aPasswordLine = LutronTelnetDialogue::line(sPassword);
    const QString sSentPassword = QString::fromLatin1(sPassword.toLatin1());

    LutronTelnetDialogue dialogue;
    dialogue.reset();
    int nUserLines = 0;
    int nPasswordLines = 0;
    bool bPrompt = false;
    for (const QByteArray &aChunk : qAsConst(aChunks)) {
        // An empty read never reaches the slot.
        if (aChunk.isEmpty())
            continue;
        const bool bHidden = dialogue.hidesReceived();
        FUZZ_CHECK(bHidden == (nPasswordLines > 0));
        const LutronTelnetDialogue::Step eStep = dialogue.next(aChunk);
        const QString sLogged = LutronTelnetDialogue::logText(aChunk, eStep, sPassword, bHidden);
        // Hidden, the text tells nothing of the bytes but their number (a
        // password of a letter or two still shows in its words).
        if (bHidden)
            FUZZ_CHECK(sLogged == LutronTelnetDialogue::logText(QByteArray(aChunk.size(), 'x'), eStep, sPassword, true));
        else if (!sSentPassword.contains(QLatin1Char('*')))
            FUZZ_CHECK(!sLogged.contains(sSentPassword));

        const QByteArray aWritten = LutronTelnetDialogue::reply(eStep, sUser, sPassword);
        if (!aWritten.isEmpty())
            dialogue.sent(aWritten);
        if (bPrompt)
            FUZZ_CHECK(eStep == LutronTelnetDialogue::Drop);
        if (eStep == LutronTelnetDialogue::SendUsername) {
            FUZZ_CHECK(aWritten == aUserLine);
            ++nUserLines;
        } else if (eStep == LutronTelnetDialogue::SendPassword) {
            FUZZ_CHECK(aWritten == aPasswordLine);
            ++nPasswordLines;
        } else {
            FUZZ_CHECK(aWritten.isEmpty());
        }
        if (!aWritten.isEmpty()) {
            // One line: its text, then CR LF, and no other line break inside.
            FUZZ_CHECK(aWritten.endsWith("\r\n"));
            for (int i = 0; i < aWritten.size() - 2; ++i)
                FUZZ_CHECK(!isControlByte(uchar(aWritten.at(i))));
        }
        FUZZ_CHECK(nUserLines <= 2 && nPasswordLines <= 2);
        FUZZ_CHECK(dialogue.usernameAnswers() == nUserLines);
        FUZZ_CHECK(dialogue.passwordAnswers() == nPasswordLines);
        if (eStep == LutronTelnetDialogue::Prompt) {
            bPrompt = true;
            FUZZ_CHECK(dialogue.isConnected());
        }
        // The page aborts the socket on both.
        if (eStep == LutronTelnetDialogue::BadLogin || eStep == LutronTelnetDialogue::WrongController) {
            FUZZ_CHECK(!dialogue.isConnected());
            break;
        }
    }

    // A new attempt forgets the old one.
    dialogue.reset();
    FUZZ_CHECK(!dialogue.isConnected() && dialogue.usernameAnswers() == 0 && dialogue.passwordAnswers() == 0);
    return 0;
}

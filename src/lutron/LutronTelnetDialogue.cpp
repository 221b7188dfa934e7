#include "lutron/LutronTelnetDialogue.h"

#include <QMetaEnum>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

} // namespace

void LutronTelnetDialogue::reset()
{
    my_bConnected = false;
    my_nUsernameAnswers = 0;
    my_nPasswordAnswers = 0;
    my_aSent.clear();
    my_nEchoed = 0;
}

LutronTelnetDialogue::Step LutronTelnetDialogue::next(const QByteArray &chunk)
{
    if (my_bConnected)
        return Drop;
    const QByteArray text = chunk.trimmed();
    if (text.isEmpty()) {
        // A line break on its own, before or after a question.
        isEcho(chunk);
        return Blank;
    }
    if (text.contains("bad login"))
        return BadLogin;
    if (text.contains("login:")) {
        // A controller that asks again after a wrong password would be
        // answered for ever; a third question is a refusal.
        if (my_nUsernameAnswers >= kMaxAnswers)
            return BadLogin;
        ++my_nUsernameAnswers;
        return SendUsername;
    }
    if (text.contains("password:")) {
        if (my_nPasswordAnswers >= kMaxAnswers)
            return BadLogin;
        ++my_nPasswordAnswers;
        return SendPassword;
    }
    if (text.contains("GNET>") || text.contains("QNET>")) {
        my_bConnected = true;
        return Prompt;
    }
    // Only what holds no question or prompt: every chunk that led to a login
    // before still does.
    if (isEcho(chunk))
        return Echo;
    return WrongController;
}

void LutronTelnetDialogue::sent(const QByteArray &bytes)
{
    my_aSent = bytes;
    my_nEchoed = 0;
}

bool LutronTelnetDialogue::isEcho(const QByteArray &chunk)
{
    // The sent line in order, a character or a whole line at a time; a
    // terminal may turn its line break into another one.
    int nPos = my_nEchoed;
    for (const char c : chunk) {
        while (nPos < my_aSent.size() && my_aSent.at(nPos) != c && isBlank(my_aSent.at(nPos)))
            ++nPos;
        if (nPos < my_aSent.size() && my_aSent.at(nPos) == c) {
            ++nPos;
            continue;
        }
        if (isBlank(c))
            continue;
        return false;
    }
    my_nEchoed = nPos;
    return true;
}

QByteArray LutronTelnetDialogue::line(const QString &value)
{
    return QStringLiteral("%1\r\n").arg(value).toLatin1();
}

QByteArray LutronTelnetDialogue::reply(Step step, const QString &username, const QString &password)
{
    if (step == SendUsername)
        return line(username);
    if (step == SendPassword)
        return line(password);
    return QByteArray();
}

bool LutronTelnetDialogue::isSendable(const QString &credential)
{
    if (credential.isEmpty())
        return false;
    for (const QChar c : credential) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString LutronTelnetDialogue::maskedText(const QByteArray &bytes, const QString &secret)
{
    QString text = QString::fromLatin1(bytes);
    if (secret.isEmpty())
        return text;
    // Compared as the bytes that went out, so an echo is found as sent.
    const QString sent = QString::fromLatin1(secret.toLatin1());
    text.replace(sent, QStringLiteral("********"));
    return text;
}

QString LutronTelnetDialogue::logText(const QByteArray &bytes, Step step, const QString &secret, bool bHidden)
{
    if (!bHidden)
        return maskedText(bytes, secret);
    return stepName(step) + QStringLiteral(", %1 bytes after the password, not shown").arg(bytes.size());
}

QString LutronTelnetDialogue::stepName(Step step)
{
    const char *pName = QMetaEnum::fromType<Step>().valueToKey(step);
    return pName ? QString::fromLatin1(pName) : QString::number(int(step));
}

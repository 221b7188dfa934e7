#include "lutron/LutronTelnetDialogue.h"

void LutronTelnetDialogue::reset()
{
    my_bConnected = false;
    my_nUsernameAnswers = 0;
    my_nPasswordAnswers = 0;
}

LutronTelnetDialogue::Step LutronTelnetDialogue::next(const QByteArray &chunk)
{
    if (my_bConnected)
        return Drop;
    const QByteArray text = chunk.trimmed();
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
    return WrongController;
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

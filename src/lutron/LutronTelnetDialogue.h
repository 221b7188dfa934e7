#ifndef LUTRONTELNETDIALOGUE_H
#define LUTRONTELNETDIALOGUE_H

#include <QByteArray>
#include <QObject>
#include <QString>

// What the page does with one chunk the controller sent during a login
// attempt. The decision depends only on the chunk and on what the attempt
// has sent and answered so far, so it can be driven without a socket.
class LutronTelnetDialogue
{
    Q_GADGET

public:
    enum Step {
        Drop, // the prompt was seen already: ignore the data
        BadLogin, // the controller refused the credentials
        SendUsername,
        SendPassword,
        Prompt, // logged in: fetch the database
        WrongController, // nothing a controller says at login
        Blank, // nothing but white space: read on
        Echo // the controller repeats what was sent: read on
    };
    Q_ENUM(Step)

    // Some bridges ask twice even for good credentials; a third question
    // means the credentials were refused.
    static constexpr int kMaxAnswers = 2;

    // A new attempt: nothing sent or answered, no prompt seen.
    void reset();

    // The step for one received chunk (trimmed here); advances the state.
    Step next(const QByteArray &chunk);
    // The bytes the page wrote: an echo of them may come next.
    void sent(const QByteArray &bytes);

    bool isConnected() const { return my_bConnected; }
    int usernameAnswers() const { return my_nUsernameAnswers; }
    int passwordAnswers() const { return my_nPasswordAnswers; }
    // Once the password went out, an echo of it may come in pieces that no
    // mask finds: what arrives from then on stays out of the log.
    bool hidesReceived() const { return my_nPasswordAnswers > 0; }

    // The one form of every line written to the controller.
    static QByteArray line(const QString &value);
    // The bytes written for a step: the user-name line or the password line,
    // nothing for every other step.
    static QByteArray reply(Step step, const QString &username, const QString &password);
    // A credential that may be sent: not empty and without a control
    // character, which would end its line early and start another.
    static bool isSendable(const QString &credential);
    // Received bytes as log text, every occurrence of the secret masked.
    static QString maskedText(const QByteArray &bytes, const QString &secret);
    // The log text of a received chunk and its step: the masked bytes, or,
    // when hidden, only the step and the size.
    static QString logText(const QByteArray &bytes, Step step, const QString &secret, bool bHidden);
    static QString stepName(Step step);

private:
    bool isEcho(const QByteArray &chunk);

    bool my_bConnected = false;
    int my_nUsernameAnswers = 0;
    int my_nPasswordAnswers = 0;
    // The last line written and how much of it came back so far.
    QByteArray my_aSent;
    int my_nEchoed = 0;
};

#endif // LUTRONTELNETDIALOGUE_H

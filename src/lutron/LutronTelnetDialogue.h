#ifndef LUTRONTELNETDIALOGUE_H
#define LUTRONTELNETDIALOGUE_H

#include <QByteArray>
#include <QString>

// What the page does with one chunk the controller sent during a login
// attempt. The decision depends only on the chunk and on what the attempt
// has answered so far, so it can be driven without a socket.
class LutronTelnetDialogue
{
public:
    enum Step {
        Drop, // the prompt was seen already: ignore the data
        BadLogin, // the controller refused the credentials
        SendUsername,
        SendPassword,
        Prompt, // logged in: fetch the database
        WrongController // nothing a controller says at login
    };

    // Some bridges ask twice even for good credentials; a third question
    // means the credentials were refused.
    static constexpr int kMaxAnswers = 2;

    // A new attempt: nothing answered, no prompt seen.
    void reset();

    // The step for one received chunk (trimmed here); advances the state.
    Step next(const QByteArray &chunk);

    bool isConnected() const { return my_bConnected; }
    int usernameAnswers() const { return my_nUsernameAnswers; }
    int passwordAnswers() const { return my_nPasswordAnswers; }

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

private:
    bool my_bConnected = false;
    int my_nUsernameAnswers = 0;
    int my_nPasswordAnswers = 0;
};

#endif // LUTRONTELNETDIALOGUE_H

#ifndef MESSAGECAPTURE_H
#define MESSAGECAPTURE_H

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QtGlobal>

// Collects the debug texts the code under test writes, with the time each was
// written, for as long as it lives. With Echo::On the texts also go on to the
// handler that was installed before (the test log), as they would without it.
class MessageCapture
{
public:
    enum class Echo { Off,
                      On };

    explicit MessageCapture(Echo eEcho = Echo::Off);
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList lines() const { return my_aLines; }
    bool contains(const QString &sLine) const { return my_aLines.contains(sLine); }
    int count(const QString &sLine) const { return my_aLines.count(sLine); }
    int countStartingWith(const QString &sPrefix) const;
    bool hasLineStartingWith(const QString &sPrefix) const { return countStartingWith(sPrefix) > 0; }
    // Milliseconds since the capture began, of each line with the prefix.
    QList<qint64> times(const QString &sPrefix) const;
    void clear();

private:
    static void handler(QtMsgType eType, const QMessageLogContext &rContext, const QString &sText);

    static MessageCapture *s_pSelf;
    QStringList my_aLines;
    QList<qint64> my_aTimes;
    QElapsedTimer my_aClock;
    QtMessageHandler my_pPrevious = nullptr;
    Echo my_eEcho = Echo::Off;
};

#endif // MESSAGECAPTURE_H

#ifndef KEYPADDEVICE_H
#define KEYPADDEVICE_H

#include "devices/AbstractQuiloDevice.h"

#include <QPointer>
#include <QString>
#include <QTimer>

class QNetworkReply;

// A KD300 wall keypad. Besides the base "/SyncStatus" loop it polls
// "/keypad" for its firmware version; the first good answer while an upgrade
// runs ends that upgrade.
class KeypadDevice : public AbstractQuiloDevice
{
    Q_OBJECT

public:
    // What a "/keypad" answer says: the version text of the last "Keypad"
    // element that had one.
    struct KeypadAnswer
    {
        bool bHasVersion = false;
        QString sVersion;
    };

    explicit KeypadDevice(QObject *parent = nullptr);
    ~KeypadDevice() override;

    // Tracked, never trusted: the reply may be gone by the time we look.
    QPointer<QNetworkReply> my_pKeypadPending;
    QTimer my_aKeypadTimer;

    void enableKeypadPolling(bool bEnable);
    void parseKeypad(QString &body);

    // Pure parser of a "/keypad" body (no device, no network).
    static KeypadAnswer parseKeypadAnswer(const QString &body);

protected:
    void pollKeypad();
    void timeoutKeypadSlot();
    void keypadReplySlot();

    static constexpr int kKeypadTimeoutMs = 5000;
    static constexpr int kKeypadErrorRearmMs = 3000;

private:
    RequestLoop my_aKeypadLoop;
};

#endif // KEYPADDEVICE_H

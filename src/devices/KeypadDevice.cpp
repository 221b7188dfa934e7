#include "devices/KeypadDevice.h"

#include <QDebug>
#include <QNetworkReply>
#include <QXmlStreamReader>

KeypadDevice::KeypadDevice(QObject *parent)
    : AbstractQuiloDevice(parent)
{
    // The loop helpers live in the base; they call back into this class.
    using BaseSlot = void (AbstractQuiloDevice::*)();
    my_aKeypadLoop.sPath = QStringLiteral("/keypad");
    my_aKeypadLoop.pPending = &my_pKeypadPending;
    my_aKeypadLoop.pTimeout = &my_aKeypadTimer;
    my_aKeypadLoop.nErrorRearmMs = kKeypadErrorRearmMs;
    my_aKeypadLoop.sReplyText = QStringLiteral("1keypadReplySlot");
    my_aKeypadLoop.sTimeoutText = QStringLiteral("1timeoutKeypadSlot");
    my_aKeypadLoop.pReplySlot = static_cast<BaseSlot>(&KeypadDevice::keypadReplySlot);
    my_aKeypadLoop.pBody = static_cast<void (AbstractQuiloDevice::*)(QString &)>(&KeypadDevice::parseKeypad);
    initRequestLoop(my_aKeypadLoop, kKeypadTimeoutMs, static_cast<BaseSlot>(&KeypadDevice::timeoutKeypadSlot),
                    static_cast<BaseSlot>(&KeypadDevice::pollKeypad));
}

KeypadDevice::~KeypadDevice()
{
    if (my_pKeypadPending)
        my_pKeypadPending->disconnect(this);
}

void KeypadDevice::enableKeypadPolling(bool bEnable)
{
    enableRequestLoop(my_aKeypadLoop, bEnable);
}

void KeypadDevice::pollKeypad()
{
    pollRequestLoop(my_aKeypadLoop);
}

void KeypadDevice::timeoutKeypadSlot()
{
    timeOutRequestLoop(my_aKeypadLoop);
}

void KeypadDevice::keypadReplySlot()
{
    finishRequestLoop(my_aKeypadLoop, qobject_cast<QNetworkReply *>(sender()));
}

KeypadDevice::KeypadAnswer KeypadDevice::parseKeypadAnswer(const QString &body)
{
    KeypadAnswer answer;
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Keypad"))
            continue;
        const QXmlStreamAttributes aAttributes = xml.attributes();
        for (const QXmlStreamAttribute &attribute : aAttributes) {
            if (attribute.name() == QLatin1String("version")) {
                answer.bHasVersion = true;
                answer.sVersion = attribute.value().toString();
                if (answer.sVersion.isNull())
                    answer.sVersion = QStringLiteral("");
            }
        }
    }
    return answer;
}

void KeypadDevice::parseKeypad(QString &body)
{
    const KeypadAnswer answer = parseKeypadAnswer(body);
    if (answer.bHasVersion && answer.sVersion != my_sVersion)
        my_sVersion = answer.sVersion;

    // Any good answer while upgrading means the keypad is back from its reboot.
    if (my_aUpgradeState.bInProgress) {
        my_aUpgradeState.bInProgress = false;
        emit PlayerUpgradeStateChanged(NoUpgradeAvailable);
        emit QuiloUpgradingStatusChanged(my_aUpgradeState);
    }
}

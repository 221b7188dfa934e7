#include "devices/KeypadDevice.h"

#include <QDebug>
#include <QNetworkReply>
#include <QXmlStreamReader>

KeypadDevice::KeypadDevice(QObject *parent)
    : AbstractQuiloDevice(parent)
{
    my_aKeypadTimer.setSingleShot(true);
    my_aKeypadTimer.setInterval(kKeypadTimeoutMs);
    connect(&my_aKeypadTimer, &QTimer::timeout, this, &KeypadDevice::timeoutKeypadSlot);

    my_aKeypadRearmTimer.setSingleShot(true);
    connect(&my_aKeypadRearmTimer, &QTimer::timeout, this, &KeypadDevice::pollKeypad);
}

KeypadDevice::~KeypadDevice()
{
    if (my_pKeypadPending)
        my_pKeypadPending->disconnect(this);
}

void KeypadDevice::enableKeypadPolling(bool bEnable)
{
    // A restart cuts the old request loose instead of letting its aborted
    // answer schedule a second loop beside the new one.
    cutLoose(my_pKeypadPending);
    my_aKeypadTimer.stop();
    my_aKeypadRearmTimer.stop();
    if (bEnable)
        pollKeypad();
}

void KeypadDevice::pollKeypad()
{
    cutLoose(my_pKeypadPending);
    my_aKeypadRearmTimer.stop();

    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/keypad"), QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    my_pKeypadPending = pReply;
    connect(pReply, &QNetworkReply::finished, this, &KeypadDevice::keypadReplySlot);
    my_aKeypadTimer.start();
}

void KeypadDevice::timeoutKeypadSlot()
{
    if (my_pKeypadPending)
        my_pKeypadPending->abort();
    qDebug().noquote() << QStringLiteral("1timeoutKeypadSlot");
}

void KeypadDevice::keypadReplySlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;

    qDebug().noquote() << QStringLiteral("1keypadReplySlot") + pReply->errorString();

    int nDelay = kRearmMs;
    bool bParse = false;
    QString sBody;
    if (pReply == my_pKeypadPending) {
        nDelay = kKeypadErrorRearmMs;
        if (pReply->error() == QNetworkReply::NoError) {
            sBody = replyBodyText(pReply->readAll());
            bParse = true;
            nDelay = kRearmMs;
        }
        my_pKeypadPending = nullptr;
    }
    my_aKeypadTimer.stop();
    my_aKeypadRearmTimer.start(nDelay);
    pReply->deleteLater();

    // Last, so a receiver of the upgrade signals finds the loop consistent.
    if (bParse)
        parseKeypad(sBody);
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

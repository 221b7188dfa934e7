#include "iport/iPortProbeReader.h"

#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

// A document can only be complete when the bytes end with the close of an
// object or an array; testing that first keeps a keypad that sends one byte
// at a time from costing a parse per byte.
bool mayBeComplete(const QByteArray &bytes)
{
    for (int i = bytes.size() - 1; i >= 0; --i) {
        const char c = bytes.at(i);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '}' || c == ']';
    }
    return false;
}

} // namespace

iPortProbeReader::Status iPortProbeReader::append(const QByteArray &chunk)
{
    if (my_aBuffer.size() + chunk.size() > maxAnswerSize)
        return TooLong;
    my_aBuffer.append(chunk);
    if (!mayBeComplete(my_aBuffer))
        return Incomplete;
    QJsonParseError aError;
    const QJsonDocument aDocument = QJsonDocument::fromJson(my_aBuffer, &aError);
    if (aError.error != QJsonParseError::NoError)
        return Incomplete;
    my_aDocument = aDocument;
    return Complete;
}

QJsonDocument iPortProbeReader::document() const
{
    return my_aDocument;
}

QString iPortProbeReader::errorString() const
{
    QJsonParseError aError;
    QJsonDocument::fromJson(my_aBuffer, &aError);
    return aError.errorString();
}

bool iPortProbeReader::isEmpty() const
{
    return my_aBuffer.isEmpty();
}

void iPortProbeReader::clear()
{
    my_aBuffer.clear();
    my_aDocument = QJsonDocument();
}

void iPortProbeReader::readAnswer(const QJsonDocument &document, iPortDevice *pDevice)
{
    const QJsonObject aObject = document.object();
    const auto aDeviceId = aObject.constFind(QStringLiteral("deviceid"));
    if (aDeviceId != aObject.constEnd() && !aDeviceId.value().isNull())
        pDevice->deviceid = aDeviceId.value().toString();
    pDevice->model = aObject.value(QStringLiteral("model")).toString();
    pDevice->modelIP = pDevice->model + QStringLiteral(" / ") + pDevice->IP;
    pDevice->macaddr = aObject.value(QStringLiteral("macaddr")).toString();
    pDevice->version = aObject.value(QStringLiteral("version")).toString();
    pDevice->uptime = aObject.value(QStringLiteral("uptime")).toString();

    const QJsonArray aKeys = aObject.value(QStringLiteral("keys")).toArray();
    for (const QJsonValue &aKey : aKeys) {
        const QJsonObject aKeyObject = aKey.toObject();
        auto *pButton = new iPortButton(nullptr);
        pButton->label = aKeyObject.value(QStringLiteral("label")).toString();
        pButton->state = aKeyObject.value(QStringLiteral("state")).toString();
        pDevice->rawButtons.append(pButton);
        pDevice->keyLabels.append(pButton->label);
        qDeleteAll(pDevice->buttons);
        pDevice->buttons.clear();
        qDebug().noquote() << QStringLiteral("5readDataSlot ") + pButton->label + QLatin1Char(' ')
                        + pButton->state;
    }
}

bool iPortProbeReader::readAnswerBytes(const QByteArray &bytes, iPortDevice *pDevice,
                                       QString *pError)
{
    QJsonParseError aError;
    const QJsonDocument aDocument = QJsonDocument::fromJson(bytes, &aError);
    if (aError.error != QJsonParseError::NoError) {
        if (pError)
            *pError = aError.errorString();
        return false;
    }
    readAnswer(aDocument, pDevice);
    return true;
}

#include "lutron/LutronDevices.h"

#include "devices/XmlText.h"
#include "iport/ControlActionTable.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An attribute's text, empty (never null) when the element lacks it.
QString attributeText(const QXmlStreamAttributes &attributes, const QString &sName)
{
    QString s = attributes.value(sName).toString();
    return s.isNull() ? QLatin1String("") : s;
}

// A report value read as an integer: 0 for anything but a whole number in
// range (a huge double must not be cast blindly).
int jsonInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min()
        || d > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(d);
}

QString jsonText(const QJsonValue &value)
{
    return value.toVariant().toString();
}

// The devices of an integration report; none when "LIPIdList" is missing or empty.
QJsonArray reportDevices(const QJsonDocument &report)
{
    const QJsonObject lipIdList = report.object().value(QStringLiteral("LIPIdList")).toObject();
    return lipIdList.value(QStringLiteral("Devices")).toArray();
}

QJsonArray deviceButtons(const QJsonValue &device)
{
    return device.toObject().value(QStringLiteral("Buttons")).toArray();
}

const QString kGUID = QStringLiteral("GUID");
const QString kIP = QStringLiteral("IP");
const QString kUsername = QStringLiteral("Username");
const QString kPassword = QStringLiteral("Password");
const QString kName = QStringLiteral("Name");
const QString kIntegrationID = QStringLiteral("IntegrationID");
const QString kDeviceType = QStringLiteral("DeviceType");
const QString kOutputType = QStringLiteral("OutputType");
const QString kUUID = QStringLiteral("UUID");
const QString kEngraving = QStringLiteral("Engraving");
const QString kComponentNumber = QStringLiteral("ComponentNumber");
const QString kPlayerIP = QStringLiteral("PlayerIP");
const QString kPlayerMAC = QStringLiteral("PlayerMAC");
const QString kPlayerPort = QStringLiteral("PlayerPort");
const QString kPlayerName = QStringLiteral("PlayerName");
const QString kActionURL = QStringLiteral("ActionURL");

} // namespace

LutronDevices::LutronDevices(QObject *parent)
    : QObject(parent), my_sGUID(QLatin1String("")), my_sIP(QLatin1String("")), my_sUsername(QLatin1String("")),
      my_sPassword(QLatin1String("")), my_sProjectName(QLatin1String("")), my_sAppVer(QLatin1String("")),
      my_sXMLVer(QLatin1String("")), my_pDeviceMap(new QMap<QString, LutronDevice *>),
      my_lPlayerNames(QLatin1String(""))
{
    ControlActionTable::fillActions(my_lActionNames, my_aActionMap);
}

LutronDevices::~LutronDevices()
{
    // A device sits in one place only, but a set makes a double delete
    // impossible even if a caller filed one pointer twice.
    QSet<LutronDevice *> owned;
    for (LutronDevice *d : qAsConst(*my_pDeviceMap))
        owned.insert(d);
    owned.unite(my_aReplacedDevices);
    if (my_pCurrentDevice)
        owned.insert(my_pCurrentDevice);
    owned.remove(nullptr);
    qDeleteAll(owned);
    delete my_pCurrentButton;
    delete my_pDeviceMap;
}

void LutronDevices::insertDevice(LutronDevice *device)
{
    if (!device)
        return;
    my_aReplacedDevices.remove(device);
    LutronDevice *old = my_pDeviceMap->value(device->my_sIntegrationID, nullptr);
    if (old && old != device)
        my_aReplacedDevices.insert(old);
    my_pDeviceMap->insert(device->my_sIntegrationID, device);
}

void LutronDevices::clearDevices()
{
    for (LutronDevice *d : qAsConst(*my_pDeviceMap)) {
        if (d)
            my_aReplacedDevices.insert(d);
    }
    my_pDeviceMap->clear();
}

void LutronDevices::clearSystem()
{
    clearDevices();
    for (QString *s : {&my_sGUID, &my_sIP, &my_sUsername, &my_sPassword, &my_sProjectName, &my_sAppVer, &my_sXMLVer})
        *s = QLatin1String("");
    delete my_pCurrentButton;
    my_pCurrentButton = nullptr;
    delete my_pCurrentDevice;
    my_pCurrentDevice = nullptr;
}

void LutronDevices::releaseReplacedDevices()
{
    QSet<LutronDevice *> replaced = my_aReplacedDevices;
    my_aReplacedDevices.clear();
    // One filed under two keys and replaced under one of them is still in use.
    for (LutronDevice *d : qAsConst(*my_pDeviceMap))
        replaced.remove(d);
    qDeleteAll(replaced);
}

QString LutronDevices::urlForAction(const QString &sName) const
{
    return ControlActionTable::urlForAction(my_aActionMap, sName);
}

QString LutronDevices::actionForUrl(const QString &sUrl) const
{
    return ControlActionTable::actionForUrl(my_aActionMap, sUrl);
}

LutronDevices::ReadResult LutronDevices::parseLutronXML(QString xml)
{
    ReadResult result;
    QXmlStreamReader reader(xml);
    QString sArea = QLatin1String("");
    QString sGroup = QLatin1String("");
    // GUID, AppVer and XMLVer take the text token that directly follows
    // their start; any other token ends the wait and is handled as usual.
    QString *pWantText = nullptr;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        QString *pTextTarget = pWantText;
        pWantText = nullptr;
        if (token == QXmlStreamReader::Characters) {
            if (pTextTarget)
                *pTextTarget = reader.text().toString();
            continue;
        }
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == QLatin1String("ProjectName")) {
                my_sProjectName = attributeText(attributes, QStringLiteral("ProjectName"));
            } else if (name == QLatin1String("GUID")) {
                pWantText = &my_sGUID;
            } else if (name == QLatin1String("AppVer")) {
                pWantText = &my_sAppVer;
            } else if (name == QLatin1String("XMLVer")) {
                pWantText = &my_sXMLVer;
            } else if (name == QLatin1String("Area")) {
                const QString sName = attributeText(attributes, kName);
                if (sName != my_sProjectName)
                    sArea = sName;
            } else if (name == QLatin1String("DeviceGroup")) {
                sGroup = attributeText(attributes, kName);
            } else if (name == QLatin1String("Device")) {
                if (!my_pCurrentDevice)
                    my_pCurrentDevice = new LutronDevice;
                my_pCurrentDevice->clearLutronDevice();
                my_pCurrentDevice->my_sArea = sArea;
                my_pCurrentDevice->my_sGroup = sGroup;
                for (const QXmlStreamAttribute &a : attributes) {
                    if (a.name() == kName) {
                        my_pCurrentDevice->my_sName = a.value().toString();
                    } else if (a.name() == kIntegrationID) {
                        my_pCurrentDevice->my_sIntegrationID = a.value().toString();
                    } else if (a.name() == kDeviceType) {
                        LutronDevice *d = my_pCurrentDevice;
                        d->my_sDeviceType = a.value().toString();
                        QString sDisplay;
                        if (!sArea.isEmpty())
                            sDisplay += sArea + QLatin1String(": ");
                        if (!sGroup.isEmpty())
                            sDisplay += sGroup + QLatin1String(": ");
                        d->my_sName = sDisplay + d->my_sDeviceType + QLatin1String(": ") + d->my_sName;
                    }
                }
            } else if (name == QLatin1String("Component")) {
                if (!my_pCurrentButton)
                    my_pCurrentButton = new LutronButton;
                my_pCurrentButton->my_sComponentNumber = attributeText(attributes, kComponentNumber);
            } else if (name == QLatin1String("Button")) {
                if (my_pCurrentButton && my_pCurrentDevice) {
                    LutronButton *b = my_pCurrentButton;
                    b->my_sUUID = attributeText(attributes, kUUID);
                    b->my_sName = attributeText(attributes, kName);
                    b->my_sEngraving = attributeText(attributes, kEngraving);
                    QString sLabel = b->my_sName;
                    if (!b->my_sEngraving.isEmpty())
                        sLabel += QLatin1String(" (") + b->my_sEngraving + QLatin1Char(')');
                    my_pCurrentDevice->my_lKeyLabels.append(sLabel);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("Area")) {
                sArea = QLatin1String("");
            } else if (name == QLatin1String("DeviceGroup")) {
                sGroup = QLatin1String("");
            } else if (name == QLatin1String("Device")) {
                if (my_pCurrentDevice) {
                    insertDevice(my_pCurrentDevice);
                    my_pCurrentDevice = nullptr;
                    ++result.nDevices;
                }
            } else if (name == QLatin1String("Button")) {
                // A button outside any device has nowhere to go.
                if (my_pCurrentButton && my_pCurrentDevice) {
                    my_pCurrentDevice->my_lButtons.append(my_pCurrentButton);
                    my_pCurrentButton = nullptr;
                }
            }
        }
    }
    if (reader.hasError()) {
        result.bComplete = false;
        result.sError = reader.errorString();
    }
    return result;
}

LutronDevices::ReadResult LutronDevices::parseLutronJSON(QString json)
{
    ReadResult result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    qDebug().noquote() << QStringLiteral("3parseLutronJSON jsonResponse ")
                    + (document.isNull() ? QStringLiteral("true") : QStringLiteral("false"));
    if (document.isNull()) {
        result.bComplete = false;
        result.sError = parseError.errorString();
        return result;
    }

    // Every report button is made here; a leftover of a database read would
    // otherwise be lost when the first one takes its place.
    delete my_pCurrentButton;
    my_pCurrentButton = nullptr;

    const QJsonArray devices = reportDevices(document);
    for (const QJsonValue &deviceValue : devices) {
        const QJsonObject deviceObject = deviceValue.toObject();
        qDebug().noquote() << QStringLiteral("3device name ") + jsonText(deviceObject.value(kName))
                        + QLatin1Char(' ') + jsonText(deviceObject.value(QStringLiteral("ID")));
        const QJsonArray buttons = deviceButtons(deviceValue);
        if (buttons.isEmpty())
            continue;

        auto *device = new LutronDevice;
        device->my_sName = deviceObject.value(kName).toString(QLatin1String(""));
        device->my_sIntegrationID = QString::number(jsonInt(deviceObject.value(QStringLiteral("ID"))));

        static const char *const suffixes[] = {" (Play/Pause)", " (Favorite)", " (Skip)", " (Raise)", " (Lower)"};
        int p = 1;
        for (const QJsonValue &buttonValue : buttons) {
            const QJsonObject buttonObject = buttonValue.toObject();
            qDebug().noquote() << QStringLiteral("3Button ") + jsonText(buttonObject.value(kName))
                            + QLatin1Char(' ') + jsonText(buttonObject.value(QStringLiteral("Number")));
            my_pCurrentButton = new LutronButton;
            const QString sOwnName = buttonObject.value(kName).toString();
            my_pCurrentButton->my_sName = sOwnName.isEmpty() ? QStringLiteral("Button %1").arg(p) : sOwnName;
            my_pCurrentButton->my_sComponentNumber = QString::number(jsonInt(buttonObject.value(QStringLiteral("Number"))));
            device->my_lButtons.append(my_pCurrentButton);
            QString sLabel = my_pCurrentButton->my_sName;
            if (sOwnName.isEmpty() && buttons.size() == 5)
                sLabel += QLatin1String(suffixes[p - 1]);
            device->my_lKeyLabels.append(sLabel);
            ++p;
        }
        my_pCurrentButton = nullptr;
        insertDevice(device);
        ++result.nDevices;
    }
    return result;
}

bool LutronDevices::reportHasDevices(const QJsonDocument &report)
{
    const QJsonArray devices = reportDevices(report);
    return std::any_of(devices.begin(), devices.end(),
                       [](const QJsonValue &device) { return !deviceButtons(device).isEmpty(); });
}

LutronDevices::ReadResult LutronDevices::readConfigFromXML(QFile *file)
{
    return readConfigFromXML(static_cast<QIODevice *>(file));
}

LutronDevices::ReadResult LutronDevices::readConfigFromXML(QIODevice *file)
{
    ReadResult result;
    for (QString *s : {&my_sGUID, &my_sIP, &my_sUsername, &my_sPassword, &my_sProjectName, &my_sAppVer, &my_sXMLVer})
        *s = QLatin1String("");
    if (!file) {
        result.bComplete = false;
        result.sError = QStringLiteral("no file");
        return result;
    }

    QXmlStreamReader reader(file);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = reader.name();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (name == QLatin1String("devices")) {
                my_sGUID = attributeText(attributes, kGUID);
                qDebug().noquote() << QStringLiteral("readConfigFromXML: GUID ") + my_sGUID;
                my_sIP = attributeText(attributes, kIP);
                my_sUsername = attributeText(attributes, kUsername);
                my_sPassword = attributeText(attributes, kPassword);
            } else if (name == QLatin1String("device")) {
                if (!my_pCurrentDevice)
                    my_pCurrentDevice = new LutronDevice;
                my_pCurrentDevice->clearLutronDevice();
                my_pCurrentDevice->my_sName = attributeText(attributes, kName);
                my_pCurrentDevice->my_sIntegrationID = attributeText(attributes, kIntegrationID);
                my_pCurrentDevice->my_sDeviceType = attributeText(attributes, kDeviceType);
            } else if (name == QLatin1String("button")) {
                if (!my_pCurrentButton)
                    my_pCurrentButton = new LutronButton;
                LutronButton *b = my_pCurrentButton;
                b->my_sUUID = attributeText(attributes, kUUID);
                b->my_sName = attributeText(attributes, kName);
                b->my_sEngraving = attributeText(attributes, kEngraving);
                b->my_sComponentNumber = attributeText(attributes, kComponentNumber);
                b->my_sPlayerName = attributeText(attributes, kPlayerName);
                b->my_sPlayerIP = attributeText(attributes, kPlayerIP);
                b->my_sPlayerMAC = attributeText(attributes, kPlayerMAC);
                b->my_sPlayerPort = attributeText(attributes, kPlayerPort);
                b->my_sActionName = actionForUrl(attributeText(attributes, kActionURL));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringRef name = reader.name();
            if (name == QLatin1String("button")) {
                if (my_pCurrentButton) {
                    if (my_pCurrentDevice)
                        my_pCurrentDevice->my_lButtons.append(my_pCurrentButton);
                    else
                        delete my_pCurrentButton;
                    my_pCurrentButton = nullptr;
                }
            } else if (name == QLatin1String("device")) {
                if (my_pCurrentDevice) {
                    insertDevice(my_pCurrentDevice);
                    my_pCurrentDevice = nullptr;
                    ++result.nDevices;
                }
                qDebug().noquote() << QStringLiteral("readConfigFromXML: number of devices earlier ")
                                + QString::number(my_pDeviceMap->size());
            }
        }
    }
    qDebug().noquote() << QStringLiteral("readConfigFromXML: number of devices ") + QString::number(my_pDeviceMap->size());
    if (reader.hasError()) {
        result.bComplete = false;
        result.sError = reader.errorString();
    }
    return result;
}

QByteArray LutronDevices::writeConfigToXML() const
{
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    writer.writeStartElement(QStringLiteral("devices"));
    writer.writeAttribute(kGUID, utils_xmlSafe(my_sGUID));
    writer.writeAttribute(kIP, utils_xmlSafe(my_sIP));
    writer.writeAttribute(kUsername, utils_xmlSafe(my_sUsername));
    writer.writeAttribute(kPassword, utils_xmlSafe(my_sPassword));
    for (const LutronDevice *device : qAsConst(*my_pDeviceMap)) {
        if (!device)
            continue;
        writer.writeStartElement(QStringLiteral("device"));
        writer.writeAttribute(kName, utils_xmlSafe(device->my_sName));
        writer.writeAttribute(kIntegrationID, utils_xmlSafe(device->my_sIntegrationID));
        if (!device->my_sDeviceType.isEmpty())
            writer.writeAttribute(kDeviceType, utils_xmlSafe(device->my_sDeviceType));
        else if (!device->my_sOutputType.isEmpty())
            writer.writeAttribute(kOutputType, utils_xmlSafe(device->my_sOutputType));
        for (const LutronButton *button : device->my_lButtons) {
            if (!button)
                continue;
            writer.writeStartElement(QStringLiteral("button"));
            writer.writeAttribute(kUUID, utils_xmlSafe(button->my_sUUID));
            writer.writeAttribute(kName, utils_xmlSafe(button->my_sName));
            writer.writeAttribute(kEngraving, utils_xmlSafe(button->my_sEngraving));
            writer.writeAttribute(kComponentNumber, utils_xmlSafe(button->my_sComponentNumber));
            writer.writeAttribute(kPlayerIP, utils_xmlSafe(button->my_sPlayerIP));
            writer.writeAttribute(kPlayerMAC, utils_xmlSafe(button->my_sPlayerMAC));
            writer.writeAttribute(kPlayerPort, utils_xmlSafe(button->my_sPlayerPort));
            writer.writeAttribute(kPlayerName, utils_xmlSafe(button->my_sPlayerName));
            writer.writeAttribute(kActionURL, urlForAction(button->my_sActionName));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    // The root's end tag is the last thing in the file: no end-of-document
    // call, so no final line break.
    writer.writeEndElement();
    return document;
}

bool LutronDevices::isConfigOf(const LutronDevices &live) const
{
    // Both GUIDs empty is a system added from a report, whose GUID is empty
    // by nature; the address and credentials still have to match.
    return my_sGUID == live.my_sGUID && my_sIP == live.my_sIP && my_sUsername == live.my_sUsername
            && my_sPassword == live.my_sPassword;
}

LutronDevices::ConfigLoad LutronDevices::loadConfigFrom(QIODevice *file, const LutronDevices &live)
{
    LutronDevices scratch;
    const ReadResult result = scratch.readConfigFromXML(file);
    if (!result.bComplete)
        return ConfigDamaged;
    if (!scratch.isConfigOf(live))
        return ConfigRefused;

    my_sGUID = scratch.my_sGUID;
    my_sIP = scratch.my_sIP;
    my_sUsername = scratch.my_sUsername;
    my_sPassword = scratch.my_sPassword;
    my_sProjectName = QLatin1String("");
    my_sAppVer = QLatin1String("");
    my_sXMLVer = QLatin1String("");
    const QList<LutronDevice *> devices = scratch.my_pDeviceMap->values();
    scratch.my_pDeviceMap->clear();
    for (LutronDevice *device : devices)
        insertDevice(device);
    return ConfigAccepted;
}

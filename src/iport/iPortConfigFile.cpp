#include "iport/iPortConfigFile.h"

#include "devices/XmlText.h"
#include "iport/ControlActionTable.h"
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"

#include <QBuffer>
#include <QDebug>
#include <QIODevice>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

QByteArray iPortConfigFile::write(const QList<iPortDevice *> &lDevices,
                                  const QMap<QString, QString> &aActionMap, QString *pError)
{
    QByteArray aDocument;
    QXmlStreamWriter aWriter(&aDocument);
    aWriter.setAutoFormatting(true);
    aWriter.writeStartDocument(QStringLiteral("1.0"), true);
    aWriter.writeStartElement(QStringLiteral("devices"));
    aWriter.writeAttribute(QStringLiteral("type"), QStringLiteral("iPort"));
    qDebug().noquote() << QStringLiteral("saveAsXMLSlot: cfg devices size ")
                    + QString::number(lDevices.size());
    for (const iPortDevice *pDevice : lDevices) {
        aWriter.writeStartElement(QStringLiteral("device"));
        aWriter.writeAttribute(QStringLiteral("deviceid"), utils_xmlSafe(pDevice->deviceid));
        aWriter.writeAttribute(QStringLiteral("model"), utils_xmlSafe(pDevice->model));
        aWriter.writeAttribute(QStringLiteral("macaddr"), utils_xmlSafe(pDevice->macaddr));
        aWriter.writeAttribute(QStringLiteral("IP"), utils_xmlSafe(pDevice->IP));
        aWriter.writeAttribute(QStringLiteral("modelIP"), utils_xmlSafe(pDevice->modelIP));
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: device macaddr ") + pDevice->macaddr;
        qDebug().noquote() << QStringLiteral("saveAsXMLSlot: device modelIP ") + pDevice->modelIP;

        aWriter.writeStartElement(QStringLiteral("rawButtons"));
        for (const iPortButton *pButton : pDevice->rawButtons) {
            aWriter.writeStartElement(QStringLiteral("rawButton"));
            aWriter.writeAttribute(QStringLiteral("label"), utils_xmlSafe(pButton->label));
            aWriter.writeEndElement();
        }
        aWriter.writeEndElement();

        aWriter.writeStartElement(QStringLiteral("buttons"));
        for (const iPortButton *pButton : pDevice->buttons) {
            aWriter.writeStartElement(QStringLiteral("button"));
            aWriter.writeAttribute(QStringLiteral("label"), utils_xmlSafe(pButton->label));
            aWriter.writeAttribute(QStringLiteral("PlayerIP"), utils_xmlSafe(pButton->PlayerIP));
            aWriter.writeAttribute(QStringLiteral("PlayerMAC"), utils_xmlSafe(pButton->PlayerMAC));
            aWriter.writeAttribute(QStringLiteral("PlayerPort"), utils_xmlSafe(pButton->PlayerPort));
            aWriter.writeAttribute(QStringLiteral("PlayerName"), utils_xmlSafe(pButton->PlayerName));
            aWriter.writeAttribute(QStringLiteral("ActionURL"),
                                   ControlActionTable::urlForAction(aActionMap, pButton->action));
            aWriter.writeEndElement();
        }
        aWriter.writeEndElement();

        aWriter.writeEndElement();
    }
    aWriter.writeEndElement();
    aWriter.writeEndDocument();
    if (pError)
        *pError = aWriter.hasError() ? QStringLiteral("the XML writer failed") : QString();
    return aDocument;
}

namespace {

// The first pass: a devices element of type exactly "iPort" anywhere, read
// up to the end or the first XML error.
bool isIPortDocument(QIODevice *pDevice, bool *pError)
{
    QXmlStreamReader aReader(pDevice);
    bool bAccepted = false;
    while (!aReader.atEnd()) {
        if (aReader.readNext() == QXmlStreamReader::StartElement
            && aReader.name() == QLatin1String("devices")
            && aReader.attributes().value(QLatin1String("type")) == QLatin1String("iPort"))
            bAccepted = true;
    }
    *pError = aReader.hasError();
    return bAccepted;
}

// The records the second pass has open; what is still open when it ends is
// freed with it.
struct OpenRecords
{
    std::unique_ptr<iPortDevice> pDevice;
    std::unique_ptr<iPortButton> pRawButton;
    std::unique_ptr<iPortButton> pButton;
    QStringList lLabels;
};

} // namespace

iPortConfigFile::ReadResult iPortConfigFile::read(QIODevice *pDevice,
                                                  const QMap<QString, QString> &aActionMap,
                                                  QList<iPortDevice *> *pDevices)
{
    if (!pDevice->seek(0))
        return Damaged;
    bool bError = false;
    if (!isIPortDocument(pDevice, &bError))
        return NotIPort;
    // A document that breaks off is not loaded in part: the configuration
    // it would replace is worth more than the keypads before the break.
    if (bError || !pDevice->seek(0))
        return Damaged;

    QList<iPortDevice *> lRead;
    OpenRecords aOpen;
    QXmlStreamReader aReader(pDevice);
    while (!aReader.atEnd()) {
        const QXmlStreamReader::TokenType eToken = aReader.readNext();
        if (eToken == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes aAttributes = aReader.attributes();
            const auto value = [&aAttributes](const char *sName) {
                return aAttributes.value(QLatin1String(sName)).toString();
            };
            if (aReader.name() == QLatin1String("device")) {
                if (!aOpen.pDevice)
                    aOpen.pDevice.reset(new iPortDevice());
                aOpen.pDevice->cleariPortDevice();
                aOpen.pDevice->deviceid = value("deviceid");
                aOpen.pDevice->model = value("model");
                aOpen.pDevice->macaddr = value("macaddr");
                aOpen.pDevice->IP = value("IP");
                aOpen.pDevice->modelIP = value("modelIP");
            } else if (aReader.name() == QLatin1String("rawButton")) {
                if (!aOpen.pRawButton)
                    aOpen.pRawButton.reset(new iPortButton(nullptr));
                aOpen.pRawButton->label = value("label");
                aOpen.lLabels.append(aOpen.pRawButton->label);
            } else if (aReader.name() == QLatin1String("button")) {
                if (!aOpen.pButton)
                    aOpen.pButton.reset(new iPortButton(nullptr));
                aOpen.pButton->label = value("label");
                aOpen.pButton->PlayerName = value("PlayerName");
                aOpen.pButton->PlayerIP = value("PlayerIP");
                aOpen.pButton->PlayerMAC = value("PlayerMAC");
                aOpen.pButton->PlayerPort = value("PlayerPort");
                aOpen.pButton->action = ControlActionTable::actionForUrl(aActionMap, value("ActionURL"));
            }
        } else if (eToken == QXmlStreamReader::EndElement) {
            if (aReader.name() == QLatin1String("rawButton")) {
                if (aOpen.pDevice && aOpen.pRawButton) {
                    aOpen.pDevice->rawButtons.append(aOpen.pRawButton.release());
                    aOpen.pDevice->keyLabels = aOpen.lLabels;
                }
                aOpen.pRawButton.reset();
            } else if (aReader.name() == QLatin1String("button")) {
                if (aOpen.pDevice && aOpen.pButton)
                    aOpen.pDevice->buttons.append(aOpen.pButton.release());
                aOpen.pButton.reset();
            } else if (aReader.name() == QLatin1String("device")) {
                if (aOpen.pDevice) {
                    aOpen.pDevice->controlCount = aOpen.pDevice->buttons.size();
                    lRead.append(aOpen.pDevice.release());
                }
                aOpen.lLabels.clear();
            }
        }
    }
    if (aReader.hasError()) {
        qDeleteAll(lRead);
        return Damaged;
    }
    pDevices->append(lRead);
    return Read;
}

iPortConfigFile::ReadResult iPortConfigFile::read(const QByteArray &document,
                                                  const QMap<QString, QString> &aActionMap,
                                                  QList<iPortDevice *> *pDevices)
{
    QByteArray aCopy = document;
    QBuffer aBuffer(&aCopy);
    aBuffer.open(QIODevice::ReadOnly);
    return read(&aBuffer, aActionMap, pDevices);
}

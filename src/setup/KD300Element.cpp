#include "setup/KD300Element.h"

#include "devices/AbstractQuiloDevice.h"
#include "devices/XmlText.h"

#include <QLatin1String>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

QList<KD300Element> utils_parseKD300Document(const QByteArray &body, QString *pError)
{
    QList<KD300Element> lElements;
    QXmlStreamReader aReader(AbstractQuiloDevice::replyBodyText(body));
    int nDepth = 0;
    while (!aReader.atEnd()) {
        const QXmlStreamReader::TokenType eToken = aReader.readNext();
        if (eToken == QXmlStreamReader::StartElement) {
            ++nDepth;
            // Only direct children of the root; whatever the root is called.
            if (nDepth == 2 && aReader.qualifiedName() == QLatin1String("KD300")) {
                const QXmlStreamAttributes aAttributes = aReader.attributes();
                KD300Element aElement;
                aElement.KD300ID = aAttributes.value(QLatin1String("KD300ID")).toString();
                aElement.KD300Name = aAttributes.value(QLatin1String("KD300Name")).toString();
                aElement.PlayerID = aAttributes.value(QLatin1String("PlayerID")).toString();
                aElement.PlayerName = aAttributes.value(QLatin1String("PlayerName")).toString();
                aElement.KeyLock = aAttributes.value(QLatin1String("KeyLock")).toString();
                lElements.append(aElement);
            }
        } else if (eToken == QXmlStreamReader::EndElement) {
            --nDepth;
        }
    }
    // A document that breaks anywhere is not trusted in part.
    if (aReader.hasError()) {
        if (pError)
            *pError = aReader.errorString();
        return QList<KD300Element>();
    }
    if (pError)
        pError->clear();
    return lElements;
}

QByteArray utils_writeKD300Document(const QList<KD300Element> &elements, QString *pError)
{
    QByteArray aDocument;
    QXmlStreamWriter aWriter(&aDocument);
    aWriter.setAutoFormatting(true);
    aWriter.writeStartDocument(QStringLiteral("1.0"), true);
    aWriter.writeStartElement(QStringLiteral("KD300Devices"));
    for (const KD300Element &aElement : elements) {
        aWriter.writeEmptyElement(QStringLiteral("KD300"));
        aWriter.writeAttribute(QStringLiteral("KD300Name"), utils_xmlSafe(aElement.KD300Name));
        aWriter.writeAttribute(QStringLiteral("KD300ID"), utils_xmlSafe(aElement.KD300ID));
        aWriter.writeAttribute(QStringLiteral("KeyLock"), utils_xmlSafe(aElement.KeyLock));
        aWriter.writeAttribute(QStringLiteral("PlayerName"), utils_xmlSafe(aElement.PlayerName));
        aWriter.writeAttribute(QStringLiteral("PlayerID"), utils_xmlSafe(aElement.PlayerID));
    }
    aWriter.writeEndElement();
    aWriter.writeEndDocument();
    if (pError) {
        if (aWriter.hasError())
            *pError = QStringLiteral("the XML writer failed");
        else
            pError->clear();
    }
    return aDocument;
}

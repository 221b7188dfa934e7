#include "StatusDocument.h"

#include <QSet>
#include <QXmlStreamReader>

namespace {

enum class ReadKind { Ignored, Attributes, Marker, Value };

ReadKind readKindOf(const QStringRef& sName, bool bReadNotifyUrl)
{
    static const QSet<QString> aValueElements = {
        QStringLiteral("quality"), QStringLiteral("autofill"), QStringLiteral("totlen"),
        QStringLiteral("cursor"), QStringLiteral("state"), QStringLiteral("mid"),
        QStringLiteral("pid"), QStringLiteral("prid"), QStringLiteral("sid"),
        QStringLiteral("shuffle"), QStringLiteral("inputId"), QStringLiteral("indexing"),
        QStringLiteral("song"), QStringLiteral("secs"), QStringLiteral("service"),
        QStringLiteral("serviceName"), QStringLiteral("image"), QStringLiteral("canSeek"),
        QStringLiteral("repeat"), QStringLiteral("title1"), QStringLiteral("title2"),
        QStringLiteral("title3"), QStringLiteral("artist"), QStringLiteral("album"),
        QStringLiteral("streamUrl"), QStringLiteral("sleep")};

    if (sName == QLatin1String("status") || sName == QLatin1String("action"))
        return ReadKind::Attributes;
    if (sName == QLatin1String("actions"))
        return ReadKind::Marker;
    if (sName == QLatin1String("notifyurl"))
        return bReadNotifyUrl ? ReadKind::Value : ReadKind::Ignored;
    if (aValueElements.contains(sName.toString()))
        return ReadKind::Value;
    return ReadKind::Ignored;
}

} // namespace

bool StatusDocument::has(const QString& sName) const
{
    for (const StatusElement& aElement : aElements) {
        if (aElement.sName == sName)
            return true;
    }
    return false;
}

QString statusBodyText(const QByteArray& aBody)
{
    const int nNul = aBody.indexOf('\0');
    return QString::fromUtf8(nNul < 0 ? aBody : aBody.left(nNul));
}

StatusDocument parseStatusDocument(const QByteArray& aBody, bool bReadNotifyUrl)
{
    return parseStatusDocument(statusBodyText(aBody), bReadNotifyUrl);
}

// Only start elements count, matched by name wherever they sit. A value is the
// token right after its start element; reading it consumes that token, so a
// start element in that place is not looked at.
StatusDocument parseStatusDocument(const QString& sXml, bool bReadNotifyUrl)
{
    StatusDocument aDocument;
    QXmlStreamReader aReader(sXml);
    while (!aReader.atEnd()) {
        aReader.readNext();
        if (aReader.hasError())
            break;
        if (!aReader.isStartElement())
            continue;

        const ReadKind eKind = readKindOf(aReader.name(), bReadNotifyUrl);
        if (eKind == ReadKind::Ignored)
            continue;

        StatusElement aElement;
        aElement.sName = aReader.name().toString();
        if (eKind == ReadKind::Attributes) {
            aElement.aAttributes = aReader.attributes();
        } else if (eKind == ReadKind::Value) {
            aReader.readNext();
            if (!aReader.hasError()) {
                aElement.bCharacters = aReader.isCharacters();
                aElement.sText = aReader.text().toString();
            }
        }
        aDocument.aElements.append(aElement);
    }
    if (aReader.hasError()) {
        aDocument.bError = true;
        aDocument.sError = aReader.errorString();
    }
    return aDocument;
}

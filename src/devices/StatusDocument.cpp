#include "devices/StatusDocument.h"

#include <QXmlStreamReader>

namespace {

enum class ReadKind { Ignored,
                      Attributes,
                      Marker,
                      Value };

ReadKind readKindOf(const QStringRef &sName, bool bReadNotifyUrl)
{
    // Compared in place: a hostile answer may hold hundreds of thousands of
    // elements, and a string made for each would cost an allocation apiece.
    static const QLatin1String aValueElements[] = {
            QLatin1String("quality"), QLatin1String("autofill"), QLatin1String("totlen"),
            QLatin1String("cursor"), QLatin1String("state"), QLatin1String("mid"),
            QLatin1String("pid"), QLatin1String("prid"), QLatin1String("sid"),
            QLatin1String("shuffle"), QLatin1String("inputId"), QLatin1String("indexing"),
            QLatin1String("song"), QLatin1String("secs"), QLatin1String("service"),
            QLatin1String("serviceName"), QLatin1String("image"), QLatin1String("canSeek"),
            QLatin1String("repeat"), QLatin1String("title1"), QLatin1String("title2"),
            QLatin1String("title3"), QLatin1String("artist"), QLatin1String("album"),
            QLatin1String("streamUrl"), QLatin1String("sleep")};

    if (sName == QLatin1String("status") || sName == QLatin1String("action"))
        return ReadKind::Attributes;
    if (sName == QLatin1String("actions"))
        return ReadKind::Marker;
    if (sName == QLatin1String("notifyurl"))
        return bReadNotifyUrl ? ReadKind::Value : ReadKind::Ignored;
    for (const QLatin1String &sValueName : aValueElements) {
        if (sName == sValueName)
            return ReadKind::Value;
    }
    return ReadKind::Ignored;
}

} // namespace

bool StatusDocument::has(const QString &sName) const
{
    for (const StatusElement &aElement : aElements) {
        if (aElement.sName == sName)
            return true;
    }
    return false;
}

// Only start elements count, matched by name wherever they sit. A value is the
// token right after its start element; reading it consumes that token, so a
// start element in that place is not looked at.
StatusDocument parseStatusDocument(const QString &sXml, bool bReadNotifyUrl)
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

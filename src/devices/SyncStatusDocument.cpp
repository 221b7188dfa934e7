/*
 * Turns the XML body of a sync status answer into a flat list of items in document order. One loop
 * pulls tokens from the reader: attributes go through readSyncStatusAttributes and
 * readBluetoothOutput, while elements with a text value are matched against a table and read one
 * token ahead. A number that cannot be used leaves no item behind, so whoever applies the list
 * sees valid ones only. An error ends the loop but keeps the items found before it.
 */
#include "devices/SyncStatusDocument.h"

#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>

namespace {

void readSyncStatusAttributes(const QXmlStreamAttributes &aAttributes, QVector<SyncStatusItem> &rItems)
{
    for (const QXmlStreamAttribute &aAttribute : aAttributes) {
        const QStringRef sAttr = aAttribute.name();
        const QString sValue = aAttribute.value().toString();
        SyncStatusItem aItem;
        if (sAttr == QLatin1String("etag")) {
            aItem.eKind = SyncStatusItem::Etag;
            aItem.sText = sValue;
        } else if (sAttr == QLatin1String("model")) {
            aItem.eKind = SyncStatusItem::Model;
            aItem.sModel = sValue;
        } else if (sAttr == QLatin1String("group")) {
            aItem.eKind = SyncStatusItem::Group;
            aItem.sText = sValue;
        } else if (sAttr == QLatin1String("volume")) {
            bool bOk = false;
            aItem.eKind = SyncStatusItem::Volume;
            // A text such as "abc" or "12.5" fails here and is skipped; an item left at nValue 0
            // would look like a real volume of 0.
            aItem.nValue = sValue.toInt(&bOk, 10);
            if (!bOk)
                continue;
        } else if (sAttr == QLatin1String("outlevel") || sAttr == QLatin1String("db")) {
            // Both names give the same kind, so an element with both attributes yields two items,
            // in attribute order.
            aItem.eKind = SyncStatusItem::OutLevel;
            if (!roundedLevel(sValue, aItem.nValue))
                continue;
        } else if (sAttr == QLatin1String("icon")) {
            aItem.eKind = SyncStatusItem::Icon;
            aItem.sText = sValue;
        } else if (sAttr == QLatin1String("zoneSlave") || sAttr == QLatin1String("zoneMaster")) {
            aItem.eKind = sAttr == QLatin1String("zoneSlave") ? SyncStatusItem::ZoneSlave : SyncStatusItem::ZoneMaster;
            // Only the exact text "true" counts; "True" or "1" gives false, but the item is still
            // added.
            aItem.bTrue = sValue == QLatin1String("true");
        } else if (sAttr == QLatin1String("zone")) {
            aItem.eKind = SyncStatusItem::Zone;
            aItem.sText = sValue;
        } else {
            continue;
        }
        rItems.append(aItem);
    }
}

// Starts from defaults that the attributes overwrite, so even an element without attributes gives
// an item.
SyncStatusItem readBluetoothOutput(const QXmlStreamAttributes &aAttributes)
{
    SyncStatusItem aItem;
    aItem.eKind = SyncStatusItem::Bluetooth;
    aItem.sText = QStringLiteral("");
    aItem.sCodec = QStringLiteral("None");
    for (const QXmlStreamAttribute &aAttribute : aAttributes) {
        const QStringRef sAttr = aAttribute.name();
        if (sAttr == QLatin1String("codec")) {
            aItem.sCodec = aAttribute.value().toString();
        } else if (sAttr == QLatin1String("name")) {
            aItem.sName = aAttribute.value().toString();
            aItem.bHasName = true;
        } else if (sAttr == QLatin1String("id")) {
            aItem.sText = aAttribute.value().toString();
        }
    }
    // An empty attribute must still count as "set" for the next document.
    if (aItem.sText.isNull())
        aItem.sText = QStringLiteral("");
    // The default is "None", so only an attribute that was present can leave this null; present
    // but empty stays different from absent.
    if (aItem.sCodec.isNull())
        aItem.sCodec = QStringLiteral("");
    return aItem;
}

} // namespace

// nLevel is written only on success, so the caller's old value survives a false.
bool roundedLevel(double dValue, int &nLevel)
{
    // Comparisons with NaN are false, so without this test NaN would pass the range check and
    // reach the cast.
    if (!std::isfinite(dValue))
        return false;
    // 2.5 gives floor(3.0) = 3, -2.5 gives floor(-2.0) = -2 and -40.6 gives floor(-40.1) = -41.
    const double dRounded = std::floor(dValue + 0.5);
    // Checked while still a double, because casting a value outside the range of int is undefined
    // behaviour.
    if (dRounded < std::numeric_limits<int>::min() || dRounded > std::numeric_limits<int>::max())
        return false;
    nLevel = static_cast<int>(dRounded);
    return true;
}

bool roundedLevel(const QString &sText, int &nLevel)
{
    bool bOk = false;
    const double dValue = sText.toDouble(&bOk);
    return bOk && roundedLevel(dValue, nLevel);
}

SyncStatusDocument parseSyncStatusDocument(const QString &sBody)
{
    static const struct
    {
        const char *pName;
        SyncStatusItem::Kind eKind;
    } kTextElements[] = {
            {"master", SyncStatusItem::Master},
            {"git", SyncStatusItem::Git},
            {"total", SyncStatusItem::Total},
            {"step", SyncStatusItem::Step},
            {"percent", SyncStatusItem::Percent},
            {"retry", SyncStatusItem::Retry},
            {"error", SyncStatusItem::Error},
            {"abortable", SyncStatusItem::Abortable},
    };

    SyncStatusDocument aDocument;
    QVector<SyncStatusItem> &rItems = aDocument.aItems;
    QXmlStreamReader xml(sBody);
    bool bHaveToken = false; // a token read ahead that still needs a look
    while (true) {
        if (!bHaveToken)
            xml.readNext();
        bHaveToken = false;
        // Tests a token that was read ahead as well, so an error or the end met there also stops
        // the loop.
        if (xml.atEnd() || xml.hasError())
            break;
        if (!xml.isStartElement())
            continue;

        const QStringRef sName = xml.name();
        if (sName == QLatin1String("SyncStatus")) {
            readSyncStatusAttributes(xml.attributes(), rItems);
        } else if (sName == QLatin1String("bluetoothOutput")) {
            rItems.append(readBluetoothOutput(xml.attributes()));
        } else if (sName == QLatin1String("slave")) {
            SyncStatusItem aItem;
            aItem.eKind = SyncStatusItem::Slave;
            const QXmlStreamAttributes aAttributes = xml.attributes();
            for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                if (aAttribute.name() == QLatin1String("id")) {
                    aItem.sText = aAttribute.value().toString();
                    aItem.bHasId = true;
                }
            }
            // Added even without an "id", so there is one item for each slave element.
            rItems.append(aItem);
        } else if (sName == QLatin1String("UpgradeStatusStage2") || sName == QLatin1String("UpgradeStatusStage1")) {
            SyncStatusItem aItem;
            aItem.eKind = sName == QLatin1String("UpgradeStatusStage2") ? SyncStatusItem::Stage2 : SyncStatusItem::Stage1;
            rItems.append(aItem);
        } else {
            for (const auto &aElement : kTextElements) {
                if (sName != QLatin1String(aElement.pName))
                    continue;
                SyncStatusItem aItem;
                aItem.eKind = aElement.eKind;
                // For "<percent>40</percent>" this token is the text "40". For
                // "<total><step>3</step></total>" it is the start of "step": "total" gives no
                // item, and the next round reads "step" as 3.
                xml.readNext();
                const bool bText = xml.isCharacters();
                // Not text (a nested element, an end tag): looked at like
                // any other token.
                bHaveToken = !bText;
                if (aItem.eKind == SyncStatusItem::Master) {
                    // Seen whatever it holds.
                    aItem.bText = bText;
                    if (bText)
                        aItem.sText = xml.text().toString();
                    rItems.append(aItem);
                } else if (bText && aItem.eKind == SyncStatusItem::Git) {
                    aItem.sText = xml.text().toString();
                    rItems.append(aItem);
                } else if (bText) {
                    bool bOk = false;
                    aItem.nValue = xml.text().toString().toInt(&bOk, 10);
                    if (bOk)
                        rItems.append(aItem);
                }
                // sName refers to the reader's own storage, which the read above may have changed,
                // so it must not be compared again.
                break;
            }
        }
    }
    aDocument.bError = xml.hasError();
    return aDocument;
}

// The player's settings: the "/Settings" document read into the settings
// map, and the long poll of the subscribed settings on "/GetSettings".

#include "devices/MUSCDevice.h"

#include "devices/SettingItem.h"

#include <QDebug>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>

namespace {

// Wait set when a poll goes out. An answer to that poll replaces it with one of the two shorter
// waits below, so it runs out only when no answer came.
const int kSubscribedSettingsPollMs = 205000;
const int kSubscribedSettingsErrorMs = 5000;
// After a good answer the next poll starts almost at once, but through the event loop and not as a
// nested call.
const int kSubscribedSettingsNextMs = 1;
const int kSubscribedSettingsServerTimeout = 200;

// Picks the settings that the long poll watches: a fixed set of ids, built on the first call, plus
// ids that have both the prefix and the suffix. "capture-dynamic-2-fixedVolume" matches,
// "capture-dynamic-2" does not.
bool isSubscribed(const QString &sId)
{
    static const QSet<QString> aIds = {
            QStringLiteral("lcd-brightness"),
            QStringLiteral("eq-switch"),
            QStringLiteral("lcd-tempdisplay"),
            QStringLiteral("lcd-volumedisplay"),
            QStringLiteral("eq-dirac"),
            QStringLiteral("eq-subwoofer"),
            QStringLiteral("eq-crossover"),
            QStringLiteral("fixedVolume"),
            QStringLiteral("fixedLevel"),
    };
    return aIds.contains(sId)
            || (sId.startsWith(QLatin1String("capture-dynamic")) && sId.endsWith(QLatin1String("fixedVolume")));
}

// The bounds and step of a range, from its "value" element.
void readRange(SettingItem *pSetting, const QXmlStreamAttributes &aAttributes, bool bDual)
{
    pSetting->my_dMin = SettingItem::readFloat(aAttributes.value(QLatin1String("min")).toString());
    pSetting->my_dMax = SettingItem::readFloat(aAttributes.value(QLatin1String("max")).toString());
    pSetting->my_nMin = SettingItem::roundHalfUp(pSetting->my_dMin);
    pSetting->my_nMax = SettingItem::roundHalfUp(pSetting->my_dMax);
    const double dStep = aAttributes.value(QLatin1String("step")).toDouble();
    // A missing or unreadable step converts to 0, and an infinite or NaN one is turned into 0
    // here, so both end up as 1 below.
    pSetting->my_dStep = std::isfinite(dStep) ? dStep : 0.0;
    pSetting->my_nStep = SettingItem::roundHalfUp(pSetting->my_dStep);
    // The two steps are checked separately. A fractional step that rounds to 0 gives an integer
    // step of 1, while the double keeps its fraction.
    if (pSetting->my_dStep == 0.0)
        pSetting->my_dStep = 1.0;
    if (pSetting->my_nStep == 0)
        pSetting->my_nStep = 1;
    pSetting->my_sUnits = aAttributes.value(QLatin1String("units")).toString();
    if (bDual) {
        bool bOk = false;
        const int nMinRange = aAttributes.value(QLatin1String("minRange")).toInt(&bOk, 10);
        pSetting->my_nMinRange = bOk ? nMinRange : 0;
    }
}

// Adds one choice of a list, keyed by its name. The display name wins over the icon, and a choice
// that has neither, or no name, is left out.
void readChoice(SettingItem *pSetting, const QXmlStreamAttributes &aAttributes)
{
    const QString sName = aAttributes.value(QLatin1String("name")).toString();
    const QString sDisplayName = aAttributes.value(QLatin1String("displayName")).toString();
    const QString sIcon = aAttributes.value(QLatin1String("icon")).toString();
    if (sName.isEmpty())
        return;
    if (!sDisplayName.isEmpty())
        pSetting->setListItem(sName, sDisplayName);
    else if (!sIcon.isEmpty())
        pSetting->setListItem(sName, sIcon);
}

} // namespace

void MUSCDevice::pollSettingsSlot()
{
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Settings?schemaVersion=25"), QString(), 11000);
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processSettingsSlot);
}

void MUSCDevice::processSettingsSlot()
{
    // The reply is found through sender(), so this works only as a slot of the reply's signal; a
    // direct call returns here.
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError) {
        // A failed answer says nothing about the settings: keep them as they are.
        qDebug().noquote() << QStringLiteral("0/Settings request failed, keeping the current settings ")
                        + networkErrorName(pReply->error());
        return;
    }
    processSettingsDocument(replyBodyText(pReply->readAll()));
}

// Merges the document into my_aSettings. New ids are filed, known ones are updated in place, and
// filed ones that the document did not name are disabled but kept, so pointers handed out earlier
// still point to the same objects.
void MUSCDevice::processSettingsDocument(const QString &sBody)
{
    QXmlStreamReader xml(sBody);
    SettingItem *pCurrent = nullptr;
    // A current setting that is not filed is ours to free.
    bool bFiled = false;
    QSet<QString> aSeen;
    // Lets go of the current item and deletes it only while the map does not hold it. Deleting a
    // filed item would leave a dangling pointer in my_aSettings.
    auto dropCurrent = [&]() {
        if (!bFiled)
            delete pCurrent;
        pCurrent = nullptr;
        bFiled = false;
    };

    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError())
            break;
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("setting")) {
                // The previous item may still be current here: either it was filed and stayed
                // current after its end tag, or its end tag has not come yet.
                dropCurrent();
                pCurrent = new SettingItem(this);
                // The attributes go in before the value elements are read, because typeClass()
                // decides below how those are understood.
                for (const QXmlStreamAttribute &aAttribute : xml.attributes())
                    pCurrent->setAttribute(aAttribute.qualifiedName().toString(), aAttribute.value().toString());
            } else if (xml.name() == QLatin1String("value") && pCurrent) {
                const QString sClass = pCurrent->typeClass();
                if (sClass == QLatin1String("range") || sClass == QLatin1String("dual-range"))
                    readRange(pCurrent, xml.attributes(), sClass == QLatin1String("dual-range"));
                else if (sClass == QLatin1String("list") || sClass == QLatin1String("iconlist"))
                    readChoice(pCurrent, xml.attributes());
            }
            continue;
        }
        if (!xml.isEndElement() || xml.name() != QLatin1String("setting") || !pCurrent)
            continue;

        const QString sId = pCurrent->id();
        aSeen.insert(sId);
        if (bFiled) {
            // A filed setting ending a second time (settings nested in one
            // another) has nothing more to say.
            pCurrent = nullptr;
            bFiled = false;
            continue;
        }
        // Also reached when one document names an id twice: the second item is then compared with
        // the one filed a moment ago.
        if (SettingItem *pFiled = my_aSettings.value(sId, nullptr)) {
            if (!pFiled->equals(pCurrent)) {
                qDebug().noquote() << QStringLiteral("1setting ") + sId + QStringLiteral(" changed from:")
                                + pFiled->value() + QStringLiteral(" to:") + pCurrent->value();
                // The filed object is filled anew instead of being replaced, since
                // my_aSubscribedSettings and receivers of earlier signals may hold its pointer.
                pFiled->copyFrom(pCurrent);
                emit PlayerSettingChanged(pFiled);
            }
            // Brings back a setting that an earlier document had left out.
            if (!pFiled->isEnabled()) {
                pFiled->setEnabled(true);
                emit PlayerSettingEnabled(pFiled);
            }
            dropCurrent();
            continue;
        }
        qDebug().noquote() << QStringLiteral("2new setting: ") + sId + QLatin1Char(' ') + pCurrent->value();
        my_aSettings.insert(sId, pCurrent);
        // From here on the map holds the item, and dropCurrent only forgets the pointer.
        bFiled = true;
        getSettingImage(pCurrent);
        // The same pointer goes into the poll list. A known id never gets this far, so an item is
        // not appended twice.
        if (isSubscribed(sId))
            my_aSubscribedSettings.append(pCurrent);
        // Stays current until the next setting starts.
        emit PlayerSettingAdded(pCurrent);
        emit PlayerSettingChanged(pCurrent);
    }
    dropCurrent();

    for (auto it = my_aSettings.cbegin(); it != my_aSettings.cend(); ++it) {
        if (aSeen.contains(it.key()))
            continue;
        // The item stays in the map, so its id is found again and enabled when a later document
        // names it.
        it.value()->setEnabled(false);
        emit PlayerSettingDisabled(it.value());
    }
    emit PlayerSettingsUpdated(this);
}

void MUSCDevice::createStaticSettingItems()
{
}

// Sends the values known here for the enabled subscribed settings. With eq-switch at "1" as the
// only one, the body holds timeout 200 and a settings object with eq-switch "1".
void MUSCDevice::pollSubscribedSettingsSlot()
{
    QJsonObject aSettings;
    for (SettingItem *pSetting : qAsConst(my_aSubscribedSettings)) {
        if (pSetting->isEnabled())
            aSettings.insert(pSetting->id(), pSetting->value());
    }
    // Started before the check for an empty list, so polling goes on and picks up settings that
    // are filed later.
    my_aSubscribedSettingsTimer.start(kSubscribedSettingsPollMs);
    QJsonObject aBody;
    aBody.insert(QStringLiteral("timeout"), kSubscribedSettingsServerTimeout);
    aBody.insert(QStringLiteral("settings"), aSettings);
    my_aSubscribedSettingsDoc = QJsonDocument(aBody);
    if (my_aSubscribedSettings.isEmpty())
        return;

    // One poll at a time: one the player never answered is cut loose.
    dropReply(my_pSubscribedSettingsReply);
    QNetworkReply *pReply = postJsonData(QStringLiteral("/GetSettings"), my_aSubscribedSettingsDoc);
    my_pSubscribedSettingsReply = pReply;
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::parseSubscribedSettingsJsonSlot);
}

void MUSCDevice::parseSubscribedSettingsJsonSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    // An answer from a poll that has since been replaced is freed but otherwise ignored, so it can
    // neither apply its values nor restart the timer of the current poll.
    if (pReply != my_pSubscribedSettingsReply)
        return;
    my_pSubscribedSettingsReply = nullptr;
    const QByteArray aBody = pReply->readAll();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("9parseSubscribedSettings network error ") + pReply->errorString();
        my_aSubscribedSettingsTimer.start(kSubscribedSettingsErrorMs);
        return;
    }
    applySubscribedSettings(aBody);
    my_aSubscribedSettingsTimer.start(kSubscribedSettingsNextMs);
}

void MUSCDevice::applySubscribedSettings(const QByteArray &aBody)
{
    // A body that is not valid JSON, or has no settings object, gives an empty object here, and
    // the loop changes nothing.
    const QJsonObject aSettings = QJsonDocument::fromJson(aBody).object().value(QStringLiteral("settings")).toObject();
    for (auto it = aSettings.constBegin(); it != aSettings.constEnd(); ++it) {
        SettingItem *pSetting = my_aSettings.value(it.key(), nullptr);
        if (!pSetting)
            continue;
        // Taken into the model only: the value came from the player.
        const QString sValue = it.value().toString();
        if (pSetting->value() != sValue)
            pSetting->setValue(sValue, false);
    }
}

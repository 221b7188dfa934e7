/*
 * Keeps one player setting as a map of text attributes, answers reads from it and turns changes
 * into form posts. The text overload of setValue is the hub: number input, toggles, button
 * presses, values from a master chassis and, in multi-master mode, copyFrom all go through it. It
 * posts first, then stores the value and emits the signals, and starts the rate-limit timer last.
 * While that timer runs, values meant for the player are held back, and the timeout sends the
 * latest. Sleep and reindex settings take their value live from the player when there is one, not
 * from the map.
 */
#include "devices/SettingItem.h"

#include "devices/AbstractQuiloDevice.h"
#include "devices/MUSCDevice.h"
#include "devices/PlayerStatus.h"
#include "devices/Remote.h"
#include "devices/Variable.h"

#include <QDebug>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// Length of the window after a sent change in which further values are held, not posted.
const int kRateLimitMs = 150;
const int kMultiMasterMs = 500;
// The answer to a setting post is never read; a player that streams one
// without end is cut off here.
const qint64 kMaxPostAnswerBytes = 64 * 1024;

// Lowest raw reading of each degree from 0 to 125; readings fall as the
// temperature rises.
const int temperatureTable[126] = {
        865, 859, 853, 847, 841, 835, 828, 822, 815, 808, 801, 794, 787, 780, 773, 765, 757, 750, 742, 734, 726,
        718, 710, 702, 693, 685, 676, 668, 659, 650, 642, 633, 624, 615, 606, 597, 588, 579, 570, 562, 553, 544,
        535, 526, 517, 509, 500, 491, 483, 474, 466, 457, 449, 440, 432, 424, 416, 408, 400, 392, 385, 377, 370,
        363, 355, 348, 341, 335, 328, 321, 315, 308, 302, 296, 289, 283, 277, 272, 266, 260, 255, 249, 244, 239,
        234, 229, 224, 219, 215, 210, 205, 201, 197, 192, 188, 184, 180, 176, 173, 169, 165, 162, 158, 155, 151,
        148, 145, 142, 139, 136, 133, 130, 127, 125, 122, 119, 117, 115, 112, 110, 107, 105, 103, 101, 99, 97};

} // namespace

SettingItem::SettingItem(QObject *parent)
    : QObject(parent)
{
    // Single shot matters: the timer must count as stopped when its timeout slot runs, or setValue
    // would hold the value again instead of sending it.
    my_aRateLimitTimer.setSingleShot(true);
    my_aMultiMasterTimer.setSingleShot(true);
    connect(&my_aRateLimitTimer, &QTimer::timeout, this, &SettingItem::rateLimitTimeoutSlot);
    connect(&my_aMultiMasterTimer, &QTimer::timeout, this, &SettingItem::multiMasterTimeoutSlot);
}

SettingItem::~SettingItem() = default;

// Looked up anew on each call, so the answer can change between calls and every caller has to
// allow for null.
MUSCDevice *SettingItem::player() const
{
    if (MUSCDevice *pCurrent = MUSCDevice::instance())
        return pCurrent;
    return qobject_cast<MUSCDevice *>(parent());
}

QString SettingItem::value() const
{
    // Without a player the document's own value is all there is.
    MUSCDevice *pPlayer = player();
    if (typeClass() == QLatin1String("sleep"))
        return pPlayer ? pPlayer->my_sSleep : getAttribute(QStringLiteral("value"));
    if (id() == QLatin1String("reindex")) {
        if (!pPlayer || !pPlayer->my_pPlayerStatus)
            return getAttribute(QStringLiteral("value"));
        // 1 reads "Indexing...", 0 or less reads as empty, and 250 reads "250 songs".
        const qint64 nIndexing = pPlayer->my_pPlayerStatus->my_nIndexing;
        if (nIndexing == 1)
            return QStringLiteral("Indexing...");
        if (nIndexing < 1)
            return QStringLiteral("");
        return QStringLiteral("%1 songs").arg(nIndexing);
    }
    return getAttribute(QStringLiteral("value"));
}

QString SettingItem::id() const
{
    return getAttribute(QStringLiteral("id"));
}

QString SettingItem::name() const
{
    return getAttribute(QStringLiteral("name"));
}

QString SettingItem::displayName() const
{
    return getAttribute(QStringLiteral("displayName"));
}

QString SettingItem::typeClass() const
{
    return getAttribute(QStringLiteral("class"));
}

// A missing attribute and an empty one both read as empty text; code that must tell them apart
// asks the map with contains().
QString SettingItem::getAttribute(QString sName) const
{
    return my_aAttributes.value(sName, QStringLiteral(""));
}

void SettingItem::setAttribute(QString sName, QString sValue)
{
    my_aAttributes.insert(sName, sValue);
}

QString SettingItem::getListItem(QString sName) const
{
    return my_aListItems.value(sName, QStringLiteral(""));
}

void SettingItem::setListItem(QString sName, QString sText)
{
    my_aListItems.insert(sName, sText);
}

void SettingItem::enableRateLimit(bool bEnable)
{
    my_bRateLimit = bEnable;
}

void SettingItem::setEnabled(bool bEnabled)
{
    my_bEnabled = bEnabled;
}

bool SettingItem::isEnabled() const
{
    return my_bEnabled;
}

// The first match wins: reindex text, then the description even if it is empty, then the list text
// of the current value, then the forms with units.
QString SettingItem::displayValue() const
{
    if (id() == QLatin1String("reindex"))
        return value();
    if (my_aAttributes.contains(QStringLiteral("description")))
        return getAttribute(QStringLiteral("description"));
    if (!my_aListItems.isEmpty())
        return getListItem(value());
    const QString sClass = typeClass();
    if (sClass == QLatin1String("range")) {
        // While a value is held back, show the one the user asked for last.
        const bool bHeld = my_aRateLimitTimer.isActive() && !my_sRateLimitedValue.isEmpty();
        return (bHeld ? my_sRateLimitedValue : value()) + my_sUnits;
    }
    if (sClass == QLatin1String("dual-range")) {
        return QStringLiteral("%1%2 to %3%2")
                .arg(QString::number(dualRangeMinValue()), my_sUnits, QString::number(dualRangeMaxValue()));
    }
    return value();
}

// nPart must be 0 or 1. "20,80" gives 20 and 80; a text without exactly two parts gives 0 for
// both.
int SettingItem::dualRangePart(int nPart) const
{
    if (typeClass() != QLatin1String("dual-range"))
        return 0;
    const QStringList aParts = getAttribute(QStringLiteral("value")).split(QLatin1Char(','));
    if (aParts.size() != 2)
        return 0;
    return roundHalfUp(readFloat(aParts.at(nPart)));
}

int SettingItem::dualRangeMinValue() const
{
    return dualRangePart(0);
}

int SettingItem::dualRangeMaxValue() const
{
    return dualRangePart(1);
}

// Bounds, steps, units and flags take no part in the comparison, and copyFrom leaves them alone
// too.
bool SettingItem::equals(SettingItem *pOther) const
{
    return pOther && value() == pOther->value() && my_aListItems == pOther->my_aListItems
            && my_aAttributes == pOther->my_aAttributes;
}

void SettingItem::copyFrom(SettingItem *pOther)
{
    if (!pOther || pOther == this)
        return;
    my_aListItems = pOther->my_aListItems;
    my_aAttributes = pOther->my_aAttributes;
    const QString sValue = pOther->value();
    // Outside multi-master mode the value is stored silently, with no post and no signal.
    // Otherwise setValue passes it on to the player, subject to the rate limit.
    if (!my_bMultiMaster)
        setAttribute(QStringLiteral("value"), sValue);
    else
        setValue(sValue, true);
}

QString SettingItem::temperatureLookup(QString sReading)
{
    const QString sCelsius = QString(QChar(0x2103));
    bool bOk = false;
    const int nReading = sReading.toInt(&bOk, 10);
    if (bOk) {
        // Walks from the hottest degree down and stops at the first entry not below the reading:
        // 491 gives 47, while 492 to 500 give 46. Readings under 97 stop at once at 125. Readings
        // above 865, like text that is no whole number, fall through to the dash.
        for (int nDegrees = 125; nDegrees >= 0; --nDegrees) {
            if (temperatureTable[nDegrees] >= nReading)
                return QString::number(nDegrees) + QLatin1Char(' ') + sCelsius;
        }
    }
    // Colder than the table reaches: the sensor cannot say how cold.
    return QStringLiteral("- ") + sCelsius;
}

double SettingItem::readFloat(const QString &sText)
{
    // Qt answers an overflow with infinity; it is no number either.
    bool bOk = false;
    const float fValue = sText.toFloat(&bOk);
    return bOk ? double(fValue) : 0.0;
}

int SettingItem::roundHalfUp(double dValue)
{
    // As qRound rounds, but without its overflow for values no int holds.
    if (std::isnan(dValue))
        return 0;
    // NaN has to be gone by here, since both range checks would be false for it. The checks come
    // before the cast because casting a double that no int can hold is undefined.
    const double dRounded = std::floor(dValue + 0.5);
    if (dRounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (dRounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(dRounded);
}

// Encoding both sides keeps a '&' or '=' inside a value from splitting the form: "a b" and "1&2"
// become "a%20b=1%262".
QByteArray SettingItem::formBody(const QString &sName, const QString &sValue)
{
    return QUrl::toPercentEncoding(sName) + '=' + QUrl::toPercentEncoding(sValue);
}

void SettingItem::postToPlayer(const QString &sValue)
{
    // The setting's own url attribute takes precedence; the fixed paths are only fallbacks.
    QString sTarget = getAttribute(QStringLiteral("url"));
    if (sTarget.isEmpty())
        sTarget = id() == QLatin1String("volumeLimits") ? QStringLiteral("/audiomodes") : QStringLiteral("/setting");
    const QByteArray aBody = formBody(name(), sValue);
    MUSCDevice *pPlayer = player();
    // The post is dropped, not queued, yet setValue still stores the value locally.
    if (!pPlayer) {
        qDebug().noquote() << QStringLiteral("9SettingItem::setValue no player for ") + id();
        return;
    }
    QNetworkReply *pReply = pPlayer->postFormDataData(sTarget, aBody);
    AbstractQuiloDevice::limitReplySize(pReply, kMaxPostAnswerBytes);
    // The reply frees itself once finished. Its result is not looked at here, so a failed post
    // does not take the stored value back.
    connect(pReply, &QNetworkReply::finished, pReply, &QObject::deleteLater);
    qDebug().noquote() << QStringLiteral("9SettingItem::setValue ") + sTarget + QLatin1Char(' ')
                    + QString::fromLatin1(aBody);
}

void SettingItem::setValue(QString sValue, bool bSendToMS)
{
    // Only the newest value survives the window: if 10 was sent and 11, 12 and 13 follow within
    // 150 ms, just 13 goes out. A held value is neither stored nor signalled yet. Updates not
    // meant for the player pass straight through.
    if (bSendToMS && my_aRateLimitTimer.isActive()) {
        qDebug().noquote() << QStringLiteral("9setValue rateLimit ") + my_sRateLimitedValue + QLatin1Char(' ') + sValue;
        my_sRateLimitedValue = sValue;
        return;
    }
    if (bSendToMS)
        postToPlayer(sValue);
    // The post above goes out even when nothing changes here.
    if (sValue == value())
        return;

    setAttribute(QStringLiteral("value"), sValue);
    // displayValue prefers the description, so it has to follow the new choice; a value with no
    // list entry leaves it empty.
    if (my_aAttributes.contains(QStringLiteral("description")))
        setAttribute(QStringLiteral("description"), getListItem(sValue));
    if (MUSCDevice *pPlayer = player())
        emit pPlayer->PlayerSettingChanged(this);
    emit changed();
    qDebug().noquote() << QStringLiteral("9SettingItem setValue ") + id() + QLatin1Char(' ') + sValue;

    // Reached only after a real change, so posting the same value again opens no window.
    if (my_bRateLimit && bSendToMS)
        my_aRateLimitTimer.start(kRateLimitMs);
}

// Values outside the bounds are ignored, not clamped. Both bounds start at 0, so until they are
// set only 0 passes.
void SettingItem::setValue(int nValue)
{
    if (typeClass() != QLatin1String("range") || nValue < my_nMin || nValue > my_nMax)
        return;
    setValue(QString::number(nValue), true);
}

void SettingItem::rateLimitTimeoutSlot()
{
    // Empty text stands for "nothing held".
    if (my_sRateLimitedValue.isEmpty())
        return;
    const QString sHeld = my_sRateLimitedValue;
    // The timer has stopped, so this posts at once and, if the value changed and the limit is on,
    // opens the next window.
    setValue(sHeld, true);
    my_sRateLimitedValue = QStringLiteral("");
}

void SettingItem::multiMasterTimeoutSlot()
{
    // State 1 means a master value arrived within the last 500 ms, 2 that none did; each new one
    // restarts the wait.
    my_nMultiMasterState = 2;
}

void SettingItem::processIOWatcherSlot(QString sValue)
{
    Q_UNUSED(sValue)
    emit settingIOWatchChanged(this);
}

void SettingItem::toggleBool()
{
    // Anything but an exact "ON", empty text included, turns to "ON".
    setValue(value() == QLatin1String("ON") ? QStringLiteral("OFF") : QStringLiteral("ON"), true);
}

void SettingItem::pressButton()
{
    if (typeClass() == QLatin1String("button"))
        setValue(QStringLiteral("1"), true);
}

void SettingItem::setValueFromMasterChassis(Variable &var)
{
    if (!my_bMultiMaster || var.prefix() != my_sMultiMasterVariable)
        return;
    // Marked before the branches, so even a source name that is ignored below counts as a master
    // value.
    my_nMultiMasterState = 1;
    my_aMultiMasterTimer.start(kMultiMasterMs);

    const QString sName = var.prefix();
    if (sName.endsWith(QLatin1String(".VolumeFixed"))) {
        // "Variable" means not fixed, hence "OFF"; every other text gives "ON".
        setValue(var.value() == QLatin1String("Variable") ? QStringLiteral("OFF") : QStringLiteral("ON"), true);
    } else if (sName == QLatin1String("Main.Mute")) {
        const QString sMute = var.value().compare(QLatin1String("On"), Qt::CaseInsensitive) == 0
                ? QStringLiteral("1")
                : QStringLiteral("0");
        // Stored without a form post, because mute travels as a remote command instead: "on" in
        // any case sends "Volume?mute=1", other text sends 0.
        setValue(sMute, false);
        MUSCDevice *pPlayer = player();
        if (pPlayer && pPlayer->my_pRemote)
            pPlayer->my_pRemote->sendCommand(QStringLiteral("Volume?mute=%1").arg(sMute));
    } else if (sName.startsWith(QLatin1String("Source")) && sName.endsWith(QLatin1String(".Name"))) {
        qDebug().noquote() << QStringLiteral("1Set Multi Master variable Name ignored b/c it's set with RadioBrowse... ugh.");
    } else {
        setValue(var.value(), true);
    }
}

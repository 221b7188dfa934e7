/*
 * Turns the raw now-playing fields into the texts a view shows: a word for the play state and two
 * clock strings. The getters work out their answer from the current field values on each call and
 * change nothing, so writing a field is enough to change what they return.
 */
#include "devices/PlayerStatus.h"

#include "devices/MUSCDevice.h"

PlayerStatus::PlayerStatus(QObject *parent)
    : QObject(parent), my_sService(QStringLiteral("")), my_sImage(QStringLiteral(":/images-hdmiwidget/noartwork.jpg")), my_sArtist(QStringLiteral("")), my_sAlbum(QStringLiteral("")), my_sQuality(QStringLiteral("")), my_sNotifyURL(QStringLiteral("")), my_sStreamURL(QStringLiteral("")), my_sLastStreamURL(QStringLiteral("")), my_sBackURL(QStringLiteral("")), my_sSkipURL(QStringLiteral("")), my_sLoveURL(QStringLiteral("")), my_sBanURL(QStringLiteral("")), my_pDevice(parent)
{
}

QString PlayerStatus::timeText(int nSeconds)
{
    const QChar cZero(QLatin1Char('0'));
    // 3599 gives "59:59", while 3600 takes the longer form below and gives "1:00:00".
    if (nSeconds >= -3599 && nSeconds <= 3599)
        return QStringLiteral("%1:%2").arg((nSeconds / 60) % 60).arg(nSeconds % 60, 2, 10, cZero);
    return QStringLiteral("%1:%2:%3")
            .arg(nSeconds / 3600)
            .arg((nSeconds / 60) % 60, 2, 10, cZero)
            .arg(nSeconds % 60, 2, 10, cZero);
}

QString PlayerStatus::getPlayState() const
{
    // Tested before the offline flag, so a player that goes offline while paused still reads
    // "Paused".
    if (my_sState == QLatin1String("pause"))
        return QStringLiteral("Paused");
    const MUSCDevice *pDevice = qobject_cast<const MUSCDevice *>(my_pDevice);
    if (my_sState == QLatin1String("stop") || my_sState.isEmpty() || (pDevice && pDevice->my_bOffline))
        return QStringLiteral("Stopped");
    return QStringLiteral("Playing");
}

QString PlayerStatus::getTotalTime() const
{
    // A length no int can hold (NaN and infinities among them) is unknown.
    if (!qIsFinite(my_fTotLen) || my_fTotLen <= -1.0f || my_fTotLen >= 2147483647.0f)
        return QStringLiteral("");
    // The cast drops the fraction: 215.9 becomes 215 and gives "3:35".
    return timeText(static_cast<int>(my_fTotLen));
}

QString PlayerStatus::getElapsedTime() const
{
    return timeText(my_nSecs);
}

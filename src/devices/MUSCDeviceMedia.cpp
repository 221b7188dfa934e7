// The player's pictures (artwork, service and setting icons, the quality
// badge, preset and playlist pictures), its presets list and its "/Volume"
// long poll.

#include "devices/MUSCDevice.h"

#include "devices/ImageCache.h"
#include "devices/PlayerStatus.h"
#include "devices/PlaylistObject.h"
#include "devices/Preset.h"
#include "devices/PresetsListModel.h"
#include "devices/Service.h"
#include "devices/Services2.h"
#include "devices/SettingItem.h"
#include "devices/Song.h"
#include "devices/SyncStatusDocument.h"

#include <QDebug>
#include <QDomDocument>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QSslConfiguration>
#include <QUrlQuery>

// ---------------------------------------------------------------- artwork, icons and badges

namespace {

// Bodies beyond this are cut off: no picture of ours is that large.
const qint64 kMaxImageBytes = 16 * 1024 * 1024;

// Pictures come from the player or from the places it names; other schemes
// (local files, data) are not ours to open.
bool isWebUrl(const QUrl &aUrl)
{
    // The host test turns away relative texts: "cover.png" parses as a valid URL but has neither
    // scheme nor host. Callers must therefore build a full URL from a player path before asking
    // here.
    const QString sScheme = aUrl.scheme().toLower();
    return aUrl.isValid() && !aUrl.host().isEmpty()
            && (sScheme == QLatin1String("http") || sScheme == QLatin1String("https"));
}

// Decodes an image reply by its Content-Type; the unknown-type line is the
// caller's, the jpeg/png lines only where bLogFormat is set.
QPixmap decodeImageReply(QNetworkReply *pReply, const QString &sUnknownLine, bool bLogFormat)
{
    // An absent header reads as an empty string, which formatRule() then has to judge like any
    // other type. readAll() drains the reply, so the body is taken once and handed to whichever
    // decode branch is chosen.
    const QString sContentType = QString::fromLatin1(pReply->rawHeader("Content-Type"));
    const QByteArray aBody = pReply->readAll();
    switch (ImageCache::formatRule(sContentType)) {
    case ImageCache::FormatJpeg:
        if (bLogFormat)
            qDebug().noquote() << QStringLiteral("9loading jpeg ") + pReply->url().toString();
        return ImageCache::decodePicture(aBody, "JPEG");
    case ImageCache::FormatPng:
        if (bLogFormat)
            qDebug().noquote() << QStringLiteral("9loading png ") + pReply->url().toString();
        return ImageCache::decodePicture(aBody, "PNG");
    case ImageCache::FormatRefused:
        // A null pixmap is the one failure result of this helper. A refused type and a body that
        // cannot be decoded look the same to the callers, which test isNull().
        return QPixmap();
    case ImageCache::FormatGuess:
        break;
    }
    // FormatGuess is the one case that reaches this point. No format name goes along, so the
    // choice of decoder is left to decodePicture().
    qDebug().noquote() << sUnknownLine + sContentType;
    return ImageCache::decodePicture(aBody, nullptr);
}

} // namespace

// Takes the picture text of the current status record along one of three roads: a resource path is
// loaded at once, a player path gets the player's address in front, and anything else must be a
// full web URL. The network roads end in processImageSlot(). An empty text returns before the
// pending request is dropped, so both the shown picture and a running request are left alone.
void MUSCDevice::getNewImage()
{
    const QString sImage = my_pPlayerStatus ? my_pPlayerStatus->my_sImage : QString();
    qDebug().noquote() << QStringLiteral("8getNewImage() ") + sImage;
    if (sImage.isEmpty())
        return;

    // A newer picture replaces whatever is still on its way.
    dropReply(my_pArtworkReply);

    // Resource pictures need no reply, so the picture and both signals are done before returning.
    // The request dropped above can no longer answer and put an older picture over this one.
    if (sImage.startsWith(QLatin1String(":/"))) {
        // Stored before the signals, because PlayerImageChanged carries just the device and its
        // receivers have to read the picture from this member.
        my_aNowPlayingImage = QPixmap(sImage);
        emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
        emit PlayerImageChanged(this);
        return;
    }

    QUrl aUrl;
    // A text beginning with two slashes also lands here and so stays a path on the player, rather
    // than being read as a host name.
    if (sImage.startsWith(QLatin1Char('/'))) {
        // The image text must be filled in last. It may hold percent escapes, and a "%2F" inserted
        // earlier would be taken by the next arg() as the place marker %2. The
        // "&followRedirects=1" added below counts as a query item because the artwork text brings
        // its own "?".
        QString sText = QStringLiteral("http://%1:%2%3").arg(my_sIPAddress).arg(my_nPort).arg(sImage);
        if (sImage.startsWith(QLatin1String("/Artwork")))
            sText += QStringLiteral("&followRedirects=1");
        aUrl = QUrl(sText);
    } else {
        aUrl = QUrl(sImage);
    }
    // Not fetched, and like a request that could not be made: the picture
    // and its signals stay as they were.
    if (!isWebUrl(aUrl)) {
        qDebug().noquote() << QStringLiteral("9loading image network error ") + sImage;
        return;
    }
    qDebug().noquote() << QStringLiteral("8getNewImage() ") + aUrl.toString();

    QNetworkRequest aRequest(aUrl);
    // Redirects may go from http to https but not back from https to http. More than 16 in a row
    // end the reply with an error, which then reaches processImageSlot() like any other failure.
    aRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    aRequest.setMaximumRedirectsAllowed(16);
    QNetworkReply *pReply = getRequest(aRequest);
    // processImageSlot() compares its sender with this pointer, so it has to be set for each
    // request whose answer should count.
    my_pArtworkReply = pReply;
    limitReplySize(pReply, kMaxImageBytes);
    if (connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processImageSlot))
        qDebug().noquote() << QStringLiteral("8connected finished slot");
    if (connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::imageRequestErrorSlot))
        qDebug().noquote() << QStringLiteral("8connected error slot");
#ifndef QT_NO_SSL
    if (connect(pReply, &QNetworkReply::sslErrors, this, &MUSCDevice::onSslError))
        qDebug().noquote() << QStringLiteral("8connected onSsslErrors");
    qDebug().noquote() << QStringLiteral("Default SSL configuration isNull: ")
                    + (QSslConfiguration::defaultConfiguration().isNull() ? QStringLiteral("true") : QStringLiteral("false"));
    qDebug().noquote() << QStringLiteral("SSL configuration used by QNAM isNull: ")
                    + (aRequest.sslConfiguration().isNull() ? QStringLiteral("true") : QStringLiteral("false"));
#endif
}

// Runs for successes and failures alike, since finished is also emitted after an error. A network
// error keeps the old picture, while a body that arrives but cannot be decoded switches to
// my_aDefaultImage.
void MUSCDevice::processImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    qDebug().noquote() << QStringLiteral("9processImageSlot() ") + pReply->url().query();
    // The reply is the sender of the running signal, so it is released through the event loop and
    // stays readable for the rest of this method. Doing it before the checks covers each early
    // return.
    pReply->deleteLater();
    if (pReply != my_pArtworkReply)
        return;
    // Cleared before the signals at the end: a receiver that calls getNewImage() stores a new
    // reply here, and a later reset would make that answer look stale.
    my_pArtworkReply = nullptr;

    // Used for the log lines alone. The status record may have moved on since the request was
    // sent, so this text need not belong to the reply in hand.
    const QString sImage = my_pPlayerStatus ? my_pPlayerStatus->my_sImage : QString();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("9loading image network error ") + sImage;
        return;
    }
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load now playing image, unknown image format, attempt anyways "), true);
    if (!aPicture.isNull()) {
        my_aNowPlayingImage = aPicture;
    } else {
        qDebug().noquote() << QStringLiteral("9loading now playing image failed ") + sImage;
        my_aNowPlayingImage = my_aDefaultImage;
    }
    emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
    emit PlayerImageChanged(this);
}

// Sets a picture that the caller already holds. A running artwork request is not dropped, so its
// answer can still replace this picture.
void MUSCDevice::updateNowPlayingImage(QPixmap aImage)
{
    my_aNowPlayingImage = aImage;
    emit PlayerArtworkChanged(QPixmap(my_aNowPlayingImage));
    emit PlayerImageChanged(this);
}

// Fetches an icon once and keeps it under its icon text, not under the service name, so services
// naming the same icon share one picture. After a failed answer the text is in neither list, and a
// later call asks again.
void MUSCDevice::getServiceImage(Service *pService)
{
    if (!pService)
        return;
    const QString sIcon = pService->my_sIcon;
    if (sIcon.isEmpty() || my_aServiceIcons.contains(sIcon) || my_aPendingServiceIcons.contains(sIcon))
        return;

    if (sIcon.startsWith(QLatin1String(":/images-vorn-ui/"))) {
        // Inserted before the calls below, because updateServiceImage() looks the picture up in
        // this map. A resource that does not load is stored as a null pixmap, which
        // updateServiceImage() shows as transparent.
        my_aServiceIcons.insert(sIcon, QPixmap(sIcon));
        emit PlayerServiceImagesChanged(this);
        updateServiceImage();
        return;
    }

    QUrl aUrl;
    if (sIcon.startsWith(QLatin1Char('/'))) {
        // The icon and the service name go into one arg() call, which fills both places together,
        // so percent escapes in the icon text are not mistaken for place markers. Encoding keeps
        // the name a single value: "A & B" becomes "A%20%26%20B", and its "&" does not start a new
        // query item.
        aUrl = QUrl(QStringLiteral("http://%1:%2%3?service=%4&style=Sorvane")
                            .arg(my_sIPAddress)
                            .arg(my_nPort)
                            .arg(sIcon, QString::fromLatin1(QUrl::toPercentEncoding(pService->my_sName))));
    } else {
        aUrl = QUrl(sIcon);
    }
    if (!isWebUrl(aUrl)) {
        qDebug().noquote() << QStringLiteral("0loading service image network error ") + sIcon;
        return;
    }

    QNetworkReply *pReply = getRequest(QNetworkRequest(aUrl));
    limitReplySize(pReply, kMaxImageBytes);
    // The reply's own URL has address and query added, so it cannot serve as the map key. The
    // plain icon text travels with the reply instead.
    pReply->setProperty("serviceURL", sIcon);
    my_aPendingServiceIcons.append(sIcon);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processServiceImageSlot);
}

void MUSCDevice::processServiceImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    const QString sIcon = pReply->property("serviceURL").toString();
    // Taken off the pending list before the error check. Otherwise one failed request would block
    // this icon for good.
    my_aPendingServiceIcons.removeAll(sIcon);
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0loading service image network error ") + pReply->url().query();
        return;
    }
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load now playing image, unknown image format, attempt anyways "), false);
    if (aPicture.isNull())
        return;
    my_aServiceIcons.insert(sIcon, aPicture);
    emit PlayerServiceImagesChanged(this);
    updateServiceImage();
}

// Announces the active service's icon, or a blank one when the device has not been reported ready,
// no service is active or the icon has not arrived. processServiceImageSlot() calls it after each
// stored icon, so the blank gives way once the right picture is there.
void MUSCDevice::updateServiceImage()
{
    QPixmap aPicture;
    if (my_pServices && my_bReadyReported) {
        if (Service *pService = my_pServices->getActiveService())
            aPicture = my_aServiceIcons.value(pService->my_sIcon);
    }
    if (aPicture.isNull()) {
        // A new pixmap of a given size starts with undefined content, so the fill is needed to
        // make it truly blank. Receivers get a drawable 40 by 40 picture and not a null one.
        aPicture = QPixmap(40, 40);
        aPicture.fill(Qt::transparent);
    }
    emit PlayerServiceImageChanged(aPicture);
}

// Icons are kept by setting id, and just a stored icon stops a new request. Requests on their way
// are not tracked here, so two early calls both fetch and the later answer replaces the entry.
void MUSCDevice::getSettingImage(SettingItem *pSetting)
{
    if (!pSetting)
        return;
    const QString sId = pSetting->id();
    if (my_aSettingIcons.contains(sId)) {
        qDebug().noquote() << QStringLiteral("5already obtained setting image");
        return;
    }
    const QString sIcon = pSetting->getAttribute(QStringLiteral("icon"));
    if (sIcon.isEmpty())
        return;
    // The icon text directly follows the port, so its first characters matter. With port 80, an
    // icon "1/a.png" would give port 801, and "@other/a.png" would turn address and port into user
    // info and "other" into the host.
    const QUrl aUrl(QStringLiteral("http://%1:%2%3").arg(my_sIPAddress, QString::number(my_nPort), sIcon));
    // The icon names a path on the player; a text that would turn the
    // request to another host or port is refused.
    QUrl aPlayer;
    // Passing the player's address through QUrl gives it the same normal form, such as lower case,
    // that aUrl.host() returns. Comparing with the raw text could refuse a matching host.
    aPlayer.setHost(my_sIPAddress);
    if (!isWebUrl(aUrl) || aUrl.host() != aPlayer.host() || aUrl.port() != my_nPort) {
        qDebug().noquote() << QStringLiteral("9loading setting image failed ") + aUrl.toString();
        return;
    }
    QNetworkReply *pReply = getRequest(QNetworkRequest(aUrl));
    limitReplySize(pReply, kMaxImageBytes);
    pReply->setProperty("id", sId);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processSettingImageSlot);
}

void MUSCDevice::processSettingImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("0loading setting image network error ") + pReply->url().query();
        return;
    }
    const QString sId = pReply->property("id").toString();
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("8could not load setting image, unknown image format, attempt anyways "), false);
    if (aPicture.isNull()) {
        qDebug().noquote() << QStringLiteral("9loading setting image failed ") + pReply->url().toString();
        return;
    }
    qDebug().noquote() << QStringLiteral("5loaded setting icon ") + sId;
    // The icon is stored without a signal; code that wants it finds it in the map at its next
    // look.
    my_aSettingIcons.insert(sId, aPicture);
}

// Asks once for the picture of the preset in this row. The key joins the pending list here and
// storeListPicture() takes it off after a successful decode, so a failed picture keeps its key and
// is not asked for at every repaint.
void MUSCDevice::getPresetImage(const QModelIndex &index)
{
    if (!my_pPresets)
        return;
    Preset *pPreset = my_pPresets->getPreset(index.row());
    if (!pPreset || pPreset->my_sPresetImage.isEmpty())
        return;
    const QString sKey = pPreset->imageKey();
    if (my_aPendingPresetImages.contains(sKey)) {
        qDebug().noquote() << QStringLiteral("already a pending request");
        return;
    }
    QNetworkReply *pReply = nullptr;
    const QString sImage = pPreset->my_sPresetImage;
    // Texts beginning with "/Artwork" go to the player. Others need their own scheme and host, so
    // a path such as "/images/a.png" takes the refused branch below.
    if (sImage.startsWith(QLatin1String("/Artwork"))) {
        pReply = sendNetworkRequest(sImage, QString(), 11000);
    } else {
        const QUrl aUrl(sImage);
        if (!isWebUrl(aUrl)) {
            // Kept as pending like any failed picture, so repaints do not ask again.
            qDebug().noquote() << QStringLiteral("9loading preset image failed ") + sImage;
            my_aPendingPresetImages.append(sKey);
            return;
        }
        QNetworkRequest aRequest(aUrl);
        aRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        pReply = getRequest(aRequest);
    }
    limitReplySize(pReply, kMaxImageBytes);
    pReply->setProperty("imagekey", sKey);
    // This slot just logs. The finished signal follows an error too, and processPresetImageSlot()
    // then releases the reply.
    connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::imageRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processPresetImageSlot);
    my_aPendingPresetImages.append(sKey);
}

namespace {

// Preset and playlist pictures share one road into the pixmap cache.
bool storeListPicture(QNetworkReply *pReply, int nSize, QStringList &rPending, const QString &sFailedLine)
{
    const QString sKey = pReply->property("imagekey").toString();
    const QPixmap aPicture = decodeImageReply(
            pReply, QStringLiteral("5could not load now playing image, unknown image format, attempt anyways "), true);
    // Returns before the key leaves rPending, which is what keeps an undecodable picture from
    // being requested again.
    if (aPicture.isNull()) {
        qDebug().noquote() << sFailedLine + pReply->url().toString();
        return false;
    }
    // The longer side becomes nSize and the shape is kept: with nSize 140, a 600 by 300 picture
    // becomes 140 by 70. Smaller pictures are enlarged by the same rule.
    const QPixmap aScaled = aPicture.scaled(nSize, nSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // QPixmapCache is shared by the whole program and may drop entries when it is full, or refuse
    // one that is too large. The key leaves the pending list in either case, so a picture missing
    // from the cache can be fetched again.
    const bool bInserted = QPixmapCache::insert(sKey, aScaled);
    qDebug().noquote() << QStringLiteral("5inserted image ") + sKey
                    + (bInserted ? QStringLiteral("true") : QStringLiteral("false"));
    rPending.removeAll(sKey);
    return true;
}

} // namespace

void MUSCDevice::processPresetImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    qDebug().noquote() << QStringLiteral("5processPresetImageSlot() ") + pReply->url().query();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("5loading preset image network error ");
        return;
    }
    storeListPicture(pReply, 140, my_aPendingPresetImages, QStringLiteral("9loading preset image failed "));
    // Sent after the picture is in the cache, so a receiver can look it up by this key at once. It
    // also goes out when decoding failed, so receivers have to cope with a key that finds nothing.
    emit PlayerPresetImageLoaded(pReply->property("imagekey").toString());
}

void MUSCDevice::processPlaylistImageSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    qDebug().noquote() << QStringLiteral("5processPlaylistImageSlot() ") + pReply->url().query();
    if (pReply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("5loading playlist image network error ");
        return;
    }
    // Same road as the preset pictures, but with a limit of 180 pixels and the play queue's own
    // pending list.
    storeListPicture(pReply, 180, my_aPendingPlaylistImages, QStringLiteral("9loading playlist image failed "));
    emit PlayerPlaylistImageLoaded(pReply->property("imagekey").toString());
}

// Works out two independent badges from the status record and the Bluetooth fields. Both signals
// go out on each call, and a text that matches no case sends a null pixmap, so a badge shown
// earlier can be cleared.
void MUSCDevice::updateQualityImage()
{
    const QString sQuality = my_pPlayerStatus ? my_pPlayerStatus->my_sQuality : QString();
    QPixmap aBadge;
    if (sQuality == QLatin1String("cd"))
        aBadge = ImageCache::getImage(10);
    else if (sQuality == QLatin1String("hd"))
        aBadge = ImageCache::getImage(12);
    else if (sQuality == QLatin1String("hifi"))
        aBadge = ImageCache::getImage(13);
    else if (sQuality == QLatin1String("mqa"))
        aBadge = ImageCache::getImage(14);
    else if (sQuality == QLatin1String("mqaAuthored"))
        aBadge = ImageCache::getImage(15);
    emit PlayerQualityImageChanged(aBadge);

    // The Bluetooth codec counts when both the output id and the codec are known; otherwise the
    // quality text is tested. Quality "cd" with codec "APTX" and an id set gives images 10 and 48,
    // while without the id the second badge is null.
    const QString sCodec = (!my_sBluetoothID.isEmpty() && !my_sBluetoothCodec.isEmpty()) ? my_sBluetoothCodec : sQuality;
    QPixmap aCodecBadge;
    if (sCodec == QLatin1String("AAC"))
        aCodecBadge = ImageCache::getImage(47);
    else if (sCodec == QLatin1String("APTX"))
        aCodecBadge = ImageCache::getImage(48);
    else if (sCodec == QLatin1String("APTXHD"))
        aCodecBadge = ImageCache::getImage(49);
    emit PlayerBluetoothCodecChanged(aCodecBadge);
}

void MUSCDevice::onSslError(QList<QSslError> errors)
{
    // The errors stay in force: a failed handshake ends the reply with an error.
    for (const QSslError &aError : errors)
        qDebug().noquote() << QStringLiteral("9ssl error ") + aError.errorString();
}

void MUSCDevice::imageRequestErrorSlot(QNetworkReply::NetworkError error)
{
    qDebug().noquote() << QStringLiteral("5imageRequestErrorSlot()") + networkErrorName(error);
}

// ---------------------------------------------------------------- presets

void MUSCDevice::updatePresets()
{
    // A model still pending has not been announced, so it can be thrown away here. my_pPresets is
    // left alone, and the old list stays in use until processNewPresetsSlot() has a good answer.
    if (my_pPendingPresets) {
        my_pPendingPresets->deleteLater();
        my_pPendingPresets = nullptr;
    }
    // Only the answer to the newest preset id may fill the list.
    dropReply(my_pPresetsReply);
    my_pPendingPresets = new PresetsListModel(this);
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Presets"), QUrlQuery(), QString(), 11000);
    my_pPresetsReply = pReply;
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::networkStatusRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processNewPresetsSlot);
}

void MUSCDevice::processNewPresetsSlot()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    pReply->deleteLater();
    QString sBody = replyBodyText(pReply->readAll());
    if (pReply != my_pPresetsReply) {
        qDebug().noquote() << QStringLiteral("9ignoring a stale /Presets answer");
        return;
    }
    // From here on the request counts as answered, whether its body is used or not. The next
    // updatePresets() then finds no reply to drop.
    my_pPresetsReply = nullptr;
    if (!my_pPendingPresets)
        return;
    if (pReply->error() != QNetworkReply::NoError) {
        // Keep what the player showed before rather than an empty list.
        qDebug().noquote() << QStringLiteral("0/Presets request failed, keeping the current presets ")
                        + networkErrorName(pReply->error());
        my_pPendingPresets->deleteLater();
        my_pPendingPresets = nullptr;
        return;
    }

    // The model is filled before it becomes current, so receivers of PlayerPresetsChanged get a
    // parsed list and not one still being built.
    my_pPendingPresets->parsePresetXML(sBody);
    if (my_pPresets)
        my_pPresets->deleteLater();
    my_pPresets = my_pPendingPresets;
    // The model now belongs to my_pPresets. If the pending pointer kept it, the next
    // updatePresets() would delete the list in use. The former model goes through deleteLater(),
    // so it still exists while directly connected receivers switch over.
    my_pPendingPresets = nullptr;
    emit PlayerPresetsChanged(my_pPresets);
    // Each new model needs its own connection to hear of loaded pictures. The former model's
    // connection ends when that object is deleted.
    connect(this, &MUSCDevice::PlayerPresetImageLoaded, my_pPresets, &PresetsListModel::imageLoadedSlot);
}

// ---------------------------------------------------------------- /Volume long poll

void MUSCDevice::startVolumePoll()
{
    // Dropping the earlier request keeps a single chain of polls, as each good answer sends a
    // follow-up. This first request carries no etag; processVolumeResponse() adds it from the
    // answer.
    dropReply(my_pVolumeReply);
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Volume"), QUrlQuery(), QString(), 11000);
    my_pVolumeReply = pReply;
    limitReplySize(pReply, kMaxAnswerBytes);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processVolumeResponse);
}

// Reads one answer, passes on a changed level and sends the next request with the etag just
// received. The chain runs until an answer brings no etag, and startVolumePoll() is then needed to
// begin again.
void MUSCDevice::processVolumeResponse()
{
    QNetworkReply *pReply = qobject_cast<QNetworkReply *>(sender());
    if (!pReply)
        return;
    // A failed answer counts as an empty one: it ends the poll.
    const QString sBody = pReply->error() == QNetworkReply::NoError ? replyBodyText(pReply->readAll()) : QString();

    // A failed request gives an empty text, which does not parse. The empty document has a null
    // root whose attributes all read as empty, so the etag is empty and the method returns below
    // without a new request.
    QDomDocument aDocument;
    if (!aDocument.setContent(sBody)) {
        qDebug().noquote() << QStringLiteral("0error parsing /Volume xml");
        aDocument = QDomDocument();
    }
    const QDomElement aRoot = aDocument.documentElement();
    const QString sDb = aRoot.attribute(QStringLiteral("db"));
    const QString sMute = aRoot.attribute(QStringLiteral("mute"));
    const QString sEtag = aRoot.attribute(QStringLiteral("etag"));
    qDebug().noquote() << QStringLiteral("9volume ") + sDb + QStringLiteral(" ") + sMute + QStringLiteral(" ") + sEtag;
    pReply->deleteLater();
    if (pReply == my_pVolumeReply)
        my_pVolumeReply = nullptr;

    my_sVolumeEtag = sEtag;
    if (my_sVolumeEtag.isEmpty())
        return;

    bool bOk = false;
    const float fDb = sDb.toFloat(&bOk);
    int nLevel = 0;
    // A missing or malformed level, or one that roundedLevel() turns down, leaves the old value in
    // place but does not stop the poll. The comparison keeps answers with an unchanged level from
    // raising the signal.
    if (bOk && my_pPlayerStatus && roundedLevel(double(fDb), nLevel) && nLevel != my_pPlayerStatus->my_nOutLevel) {
        my_pPlayerStatus->my_nOutLevel = nLevel;
        emit PlayerOutLevelChanged(nLevel);
    }

    QUrlQuery aQuery;
    // The player's etag goes back as a value, whatever it holds.
    aQuery.addQueryItem(QStringLiteral("etag"), QString::fromLatin1(QUrl::toPercentEncoding(my_sVolumeEtag)));
    aQuery.addQueryItem(QStringLiteral("timeout"), QStringLiteral("120"));
    QNetworkReply *pNext = sendNetworkRequest(QStringLiteral("/Volume"), aQuery, QString(), 11000);
    // Remembered so that startVolumePoll() can drop the follow-up request as well as the first
    // one.
    my_pVolumeReply = pNext;
    limitReplySize(pNext, kMaxAnswerBytes);
    connect(pNext, &QNetworkReply::finished, this, &MUSCDevice::processVolumeResponse);
}

// Play queue twin of getPresetImage(): one request per image key, with the key kept as pending
// until a picture has been decoded. Songs marked my_bRequested are skipped; the mark is read here,
// not set.
void MUSCDevice::getPlaylistImage(const QModelIndex &index)
{
    if (!my_pPlaylist)
        return;
    const Song *pSong = my_pPlaylist->getSong(index.row());
    if (!pSong || pSong->my_bRequested)
        return;
    const QString sKey = pSong->imageKey();
    if (my_aPendingPlaylistImages.contains(sKey)) {
        qDebug().noquote() << QStringLiteral("already a pending request");
        return;
    }
    // The song's fields are the player's own texts: each stays one value.
    auto encoded = [](const QString &sValue) { return QString::fromLatin1(QUrl::toPercentEncoding(sValue)); };
    QUrlQuery aQuery;
    // QUrlQuery takes values as already encoded and leaves a plus sign as it is, which servers
    // commonly read as a space. Encoding first sends an album "A+B" as "A%2BB".
    aQuery.addQueryItem(QStringLiteral("service"), encoded(pSong->my_sService));
    aQuery.addQueryItem(QStringLiteral("songid"), encoded(pSong->my_sSongID));
    aQuery.addQueryItem(QStringLiteral("album"), encoded(pSong->my_sAlbum));
    aQuery.addQueryItem(QStringLiteral("artist"), encoded(pSong->my_sArtist));
    aQuery.addQueryItem(QStringLiteral("followRedirects"), QStringLiteral("1"));
    QNetworkReply *pReply = sendNetworkRequest(QStringLiteral("/Artwork"), aQuery, QString(), 11000);
    limitReplySize(pReply, kMaxImageBytes);
    // storeListPicture() and the loaded signal both read the key from this property, so the answer
    // finds its cache entry even if the queue has changed in the meantime.
    pReply->setProperty("imagekey", sKey);
    connect(pReply, &QNetworkReply::errorOccurred, this, &MUSCDevice::imageRequestErrorSlot);
    connect(pReply, &QNetworkReply::finished, this, &MUSCDevice::processPlaylistImageSlot);
    my_aPendingPlaylistImages.append(sKey);
}

#include "devices/ImageCache.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>

ImageCache *ImageCache::my_pStaticInstance = nullptr;

ImageCache::ImageCache(QObject *parent)
    : QObject(parent)
{
    my_pStaticInstance = this;
}

ImageCache::~ImageCache()
{
    if (my_pStaticInstance == this)
        my_pStaticInstance = nullptr;
}

ImageCache *ImageCache::instance()
{
    return my_pStaticInstance;
}

namespace {

// No badge pictures are compiled in; both lookups end here.
QPixmap lookupImage(int nImage)
{
    qDebug().noquote() << QStringLiteral("5ImageCache::getImage can't find image ") + QString::number(nImage);
    return QPixmap();
}

QIcon lookupIcon(int nImage)
{
    qDebug().noquote() << QStringLiteral("5ImageCache::getIcon can't find image ") + QString::number(nImage);
    return QIcon();
}

} // namespace

// The lookups work without an instance: nothing in the program builds one.
QPixmap ImageCache::getImage(int nImage)
{
    return my_pStaticInstance ? my_pStaticInstance->getInternalImage(nImage) : lookupImage(nImage);
}

QIcon ImageCache::getIcon(int nImage)
{
    return my_pStaticInstance ? my_pStaticInstance->getInternalIcon(nImage) : lookupIcon(nImage);
}

QPixmap ImageCache::getInternalImage(int nImage) const
{
    return lookupImage(nImage);
}

QIcon ImageCache::getInternalIcon(int nImage) const
{
    return lookupIcon(nImage);
}

ImageCache::FormatRule ImageCache::formatRule(const QString &sContentType)
{
    if (sContentType == QLatin1String("image/jpeg") || sContentType == QLatin1String("image/jpg"))
        return FormatJpeg;
    if (sContentType == QLatin1String("image/png"))
        return FormatPng;
    if (sContentType.contains(QLatin1String("text/xml")))
        return FormatRefused;
    return FormatGuess;
}

QPixmap ImageCache::decodePicture(const QByteArray &aData, const char *pFormat)
{
    if (aData.isEmpty())
        return QPixmap();
    QBuffer aBuffer;
    aBuffer.setData(aData);
    aBuffer.open(QIODevice::ReadOnly);
    QImageReader aReader(&aBuffer, pFormat ? QByteArray(pFormat) : QByteArray());
    // Small files can claim huge sizes; refuse before anything is allocated.
    const QSize aSize = aReader.size();
    if (aSize.isValid() && qint64(aSize.width()) * qint64(aSize.height()) > kMaxPixels) {
        qDebug().noquote() << QStringLiteral("9picture too large %1x%2").arg(aSize.width()).arg(aSize.height());
        return QPixmap();
    }
    const QImage aImage = aReader.read();
    if (aImage.isNull())
        return QPixmap();
    return QPixmap::fromImage(aImage);
}

#ifndef IMAGECACHE_H
#define IMAGECACHE_H

#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>

// Built-in badge pictures by number. This build ships none, so every lookup
// answers with an empty picture.
class ImageCache : public QObject
{
    Q_OBJECT

public:
    explicit ImageCache(QObject *parent = nullptr);
    ~ImageCache() override;

    static ImageCache *instance();
    static QPixmap getImage(int nImage);
    static QIcon getIcon(int nImage);

    QPixmap getInternalImage(int nImage) const;
    QIcon getInternalIcon(int nImage) const;

    // How a picture reply is decoded, by its whole Content-Type value.
    enum FormatRule { FormatJpeg,
                      FormatPng,
                      FormatRefused,
                      FormatGuess };
    static FormatRule formatRule(const QString &sContentType);
    // Null when the data does not decode or would be unreasonably large.
    // A null format guesses it from the data.
    static QPixmap decodePicture(const QByteArray &aData, const char *pFormat);
    static const qint64 kMaxPixels = 8192LL * 8192LL;

    static ImageCache *my_pStaticInstance;
};

#endif // IMAGECACHE_H

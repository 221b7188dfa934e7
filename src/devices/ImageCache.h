#ifndef IMAGECACHE_H
#define IMAGECACHE_H

#include <QIcon>
#include <QObject>
#include <QPixmap>

// Built-in badge pictures by number. This build ships none, so every lookup
// answers with an empty picture.
class ImageCache : public QObject
{
    Q_OBJECT

public:
    explicit ImageCache(QObject* parent = nullptr);
    ~ImageCache() override;

    static ImageCache* instance();
    static QPixmap getImage(int nImage);
    static QIcon getIcon(int nImage);

    QPixmap getInternalImage(int nImage) const;
    QIcon getInternalIcon(int nImage) const;

    static ImageCache* my_pStaticInstance;
};

#endif // IMAGECACHE_H

#ifndef DATAITEM_H
#define DATAITEM_H

#include <QList>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QString>

// Base of the items a list shows: cell texts and picture, and the item's
// named parameters as the player sent them.
class DataItem
{
public:
    DataItem();
    virtual ~DataItem();
    DataItem(const DataItem &) = delete;
    DataItem &operator=(const DataItem &) = delete;

    virtual QString cellTitle() = 0;
    virtual QString cellSubTitle() = 0;
    virtual QPixmap cellArtwork() = 0;
    virtual QString cellURL() = 0;
    virtual bool hasContextMenu() = 0;
    virtual QString typeName() = 0;

    // The parameter, else "art" for "artist", "alb" for "album" and the
    // item's service for "service"; empty otherwise.
    QString getItemParameter(QString sName) const;
    void addItemParameter(QString sName, QString sValue);
    // Every parameter in name order; "alb" and "art" are followed by their
    // long names.
    QList<QPair<QString, QString>> itemParamterList() const;

    QString my_sService = QStringLiteral("");
    QMap<QString, QString> my_aItemParameters;
};

#endif // DATAITEM_H

#include "devices/DataItem.h"

DataItem::DataItem() = default;

DataItem::~DataItem() = default;

QString DataItem::getItemParameter(QString sName) const
{
    auto it = my_aItemParameters.constFind(sName);
    if (it != my_aItemParameters.constEnd())
        return it.value();
    if (sName == QLatin1String("artist") && my_aItemParameters.contains(QStringLiteral("art")))
        return my_aItemParameters.value(QStringLiteral("art"));
    if (sName == QLatin1String("album") && my_aItemParameters.contains(QStringLiteral("alb")))
        return my_aItemParameters.value(QStringLiteral("alb"));
    if (sName == QLatin1String("service"))
        return my_sService;
    return QStringLiteral("");
}

void DataItem::addItemParameter(QString sName, QString sValue)
{
    my_aItemParameters.insert(sName, sValue);
}

QList<QPair<QString, QString>> DataItem::itemParamterList() const
{
    QList<QPair<QString, QString>> aList;
    for (auto it = my_aItemParameters.constBegin(); it != my_aItemParameters.constEnd(); ++it) {
        aList.append(qMakePair(it.key(), it.value()));
        if (it.key() == QLatin1String("alb"))
            aList.append(qMakePair(QStringLiteral("album"), it.value()));
        else if (it.key() == QLatin1String("art"))
            aList.append(qMakePair(QStringLiteral("artist"), it.value()));
    }
    return aList;
}

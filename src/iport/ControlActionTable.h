#ifndef CONTROLACTIONTABLE_H
#define CONTROLACTIONTABLE_H

#include <QMap>
#include <QString>
#include <QStringList>

// One thing a key can make a player do: the name the installer picks and the
// path and query the hub player requests for it.
struct ControlAction
{
    QString name;
    QString url;
};

// The actions a binding table offers. Each holder (the iPort page, the Lutron
// model) keeps its own copy in a name list and a name-to-url map, filled once
// by fillActions.
class ControlActionTable
{
public:
    static constexpr int count = 36;

    // The entries in table order, which is the order of every ACTION combo.
    static QVector<ControlAction> entries();

    // Appends the names in table order, then inserts every name/url pair.
    static void fillActions(QStringList &actionNames, QMap<QString, QString> &actionMap);

    // The url stored under exactly this name; "" when the name is not a key.
    static QString urlForAction(const QMap<QString, QString> &actionMap, const QString &name);

    // The first name, in the map's key order, whose url equals the text
    // exactly; "" when none does.
    static QString actionForUrl(const QMap<QString, QString> &actionMap, const QString &url);
};

#endif // CONTROLACTIONTABLE_H

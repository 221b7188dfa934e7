/*
 * Holds a fixed table of action names and urls and hands it out as a list, as a name-to-url map,
 * and through lookups in both directions. The lookups search the map they are given, not the
 * table, so fillActions has to have filled it first.
 */
#include "iport/ControlActionTable.h"

#include <QVector>

namespace {

// Both pointers refer to string literals, so the rows need no cleanup.
struct Entry
{
    const char *name;
    const char *url;
};

// The urls are stored and written exactly as given here ("+1" keeps its sign);
// this program never requests them itself.
const Entry kEntries[ControlActionTable::count] = {
        {"Play", "/Play"},
        {"Pause", "/Pause"},
        {"Play/Pause", "/Pause?toggle=1"},
        {"Skip Forward", "/Skip"},
        {"Skip Backward", "/Back"},
        {"Volume Up", "/Volume?db=2"},
        {"Volume Down", "/Volume?db=-2"},
        {"Mute", "/Volume?mute=1"},
        {"Unmute", "/Volume?mute=0"},
        {"Sleep 15", "/Sleep?minutes=15"},
        {"Sleep 30", "/Sleep?minutes=30"},
        {"Sleep 45", "/Sleep?minutes=45"},
        {"Sleep 60", "/Sleep?minutes=60"},
        {"Sleep Off", "/Sleep?minutes=0"},
        {"Preset +", "/Preset?id=+1"},
        {"Preset -", "/Preset?id=-1"},
        {"Preset 1", "/Preset?id=1"},
        {"Preset 2", "/Preset?id=2"},
        {"Preset 3", "/Preset?id=3"},
        {"Preset 4", "/Preset?id=4"},
        {"Preset 5", "/Preset?id=5"},
        {"Preset 6", "/Preset?id=6"},
        {"Preset 7", "/Preset?id=7"},
        {"Preset 8", "/Preset?id=8"},
        {"Preset 9", "/Preset?id=9"},
        {"Preset 10", "/Preset?id=10"},
        {"Preset 11", "/Preset?id=11"},
        {"Preset 12", "/Preset?id=12"},
        {"Preset 13", "/Preset?id=13"},
        {"Preset 14", "/Preset?id=14"},
        {"Preset 15", "/Preset?id=15"},
        {"Preset 16", "/Preset?id=16"},
        {"Preset 17", "/Preset?id=17"},
        {"Preset 18", "/Preset?id=18"},
        {"Preset 19", "/Preset?id=19"},
        {"Preset 20", "/Preset?id=20"},
};

} // namespace

QVector<ControlAction> ControlActionTable::entries()
{
    QVector<ControlAction> result;
    result.reserve(count);
    // The loop covers `count` rows. Extra rows would not compile, but too few would leave null
    // pointers and so add empty actions at the end.
    for (const Entry &entry : kEntries)
        result.append({QString::fromLatin1(entry.name), QString::fromLatin1(entry.url)});
    return result;
}

// Appends without clearing: a second call on the same arguments doubles the names, while the map
// just overwrites its entries. The list keeps table order, whereas the map sorts by name.
void ControlActionTable::fillActions(QStringList &actionNames, QMap<QString, QString> &actionMap)
{
    const QVector<ControlAction> all = entries();
    for (const ControlAction &action : all)
        actionNames.append(action.name);
    for (const ControlAction &action : all)
        actionMap.insert(action.name, action.url);
}

QString ControlActionTable::urlForAction(const QMap<QString, QString> &actionMap,
                                         const QString &name)
{
    // An unknown name gives an empty string.
    return actionMap.value(name);
}

QString ControlActionTable::actionForUrl(const QMap<QString, QString> &actionMap,
                                         const QString &url)
{
    // Compares whole urls, so "/Preset?id=+1" finds "Preset +" and "/Preset?id=1" finds "Preset
    // 1". If several names share a url, the first in name order is returned.
    for (auto it = actionMap.constBegin(); it != actionMap.constEnd(); ++it) {
        if (it.value() == url)
            return it.key();
    }
    return QString();
}

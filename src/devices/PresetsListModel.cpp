/*
 * Shows a player's presets as list rows on top of a map from preset id to object. A row is
 * therefore a position in ascending id order, and idOfRow() has to translate it before the map can
 * be used. parsePresetXML() rebuilds the map from a document and data() reads it through
 * getPreset(). Changes are announced as full model resets, which make a view forget its indexes
 * and read the rows again.
 */
#include "devices/PresetsListModel.h"

#include "devices/ImageCache.h"
#include "devices/MUSCDevice.h"
#include "devices/Preset.h"

#include <QDebug>
#include <QPixmap>
#include <QPixmapCache>
#include <QXmlStreamReader>

PresetsListModel::PresetsListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    qDebug().noquote() << QStringLiteral("PresetsListModel constructor");
}

int PresetsListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return my_aPresets.size();
}

// Rows outside the list fall back to the preset with id 0.
int PresetsListModel::idOfRow(int nRow) const
{
    if (nRow < 0 || nRow >= my_aPresets.size())
        return 0;
    // Steps through the map one entry at a time: with ids 2, 5 and 9, row 1 gives 5.
    return std::next(my_aPresets.constBegin(), nRow).key();
}

Preset *PresetsListModel::getPreset(int nRow) const
{
    return my_aPresets.value(idOfRow(nRow), nullptr);
}

QVariant PresetsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= my_aPresets.size())
        return QVariant();
    Preset *pPreset = getPreset(index.row());
    if (!pPreset)
        return QVariant();

    switch (role) {
    case Qt::DisplayRole:
        return pPreset->my_sPresetName;
    case Qt::DecorationRole: {
        QPixmap aPicture;
        if (QPixmapCache::find(pPreset->imageKey(), &aPicture))
            return aPicture;
        // The device is asked for the missing picture, and the default one stands in until a later
        // repaint finds it in the cache.
        if (MUSCDevice *pDevice = MUSCDevice::instance())
            pDevice->getPresetImage(index);
        return ImageCache::getImage(0);
    }
    case Qt::UserRole:
        return QStringLiteral("%1").arg(pPreset->my_nPresetID);
    case Qt::UserRole + 1:
        return pPreset->my_sPresetURL;
    case Qt::UserRole + 2:
        return index.row() == my_nPressedItem;
    default:
        return QVariant();
    }
}

QVariant PresetsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("Color %1").arg(section);
    if (section == 0)
        return QStringLiteral("Color");
    return QVariant();
}

void PresetsListModel::parsePresetXML(QString &sXML)
{
    // Must come before the presets are deleted, so that no view still counts on rows whose objects
    // are gone.
    beginResetModel();
    // Deletes the objects but leaves their pointers in the map, so the clear() has to follow.
    qDeleteAll(my_aPresets);
    my_aPresets.clear();

    QXmlStreamReader aReader(sXML);
    Preset *pCurrent = nullptr;
    while (!aReader.atEnd()) {
        aReader.readNext();
        // Presets closed before the error are kept; the one still open is freed after the loop.
        if (aReader.hasError())
            break;
        if (aReader.isStartElement() && aReader.name() == QLatin1String("preset")) {
            // A preset that never closed before the next one opened is dropped.
            delete pCurrent;
            // Being a child of the model, a preset left in the map is freed along with it.
            pCurrent = new Preset(this);
            const QXmlStreamAttributes aAttributes = aReader.attributes();
            for (const QXmlStreamAttribute &aAttribute : aAttributes) {
                const QStringRef sName = aAttribute.name();
                if (sName == QLatin1String("name"))
                    pCurrent->my_sPresetName = aAttribute.value().toString();
                else if (sName == QLatin1String("url"))
                    pCurrent->my_sPresetURL = aAttribute.value().toString();
                else if (sName == QLatin1String("id"))
                    pCurrent->my_nPresetID = aAttribute.value().toInt();
                else if (sName == QLatin1String("volume"))
                    pCurrent->my_nPresetVolume = aAttribute.value().toInt();
                else if (sName == QLatin1String("image"))
                    pCurrent->my_sPresetImage = aAttribute.value().toString();
            }
        } else if (aReader.isEndElement() && aReader.name() == QLatin1String("preset") && pCurrent) {
            // A repeated id replaces the earlier preset. The map would overwrite the pointer
            // without freeing the object, so that is done first; deleting null does nothing.
            Preset *pEarlier = my_aPresets.value(pCurrent->my_nPresetID, nullptr);
            delete pEarlier;
            my_aPresets.insert(pCurrent->my_nPresetID, pCurrent);
            pCurrent = nullptr;
        }
    }
    delete pCurrent;

    endResetModel();
}

void PresetsListModel::clearPresets()
{
    beginResetModel();
    qDeleteAll(my_aPresets);
    my_aPresets.clear();
    endResetModel();
}

QStringList PresetsListModel::getFreePresetStringList() const
{
    QStringList aFree;
    // With ids 1, 2 and 4 taken, the list begins "3", "5". Ids outside 1 to 40 play no part.
    for (int nId = 1; nId <= 40; ++nId) {
        if (!my_aPresets.contains(nId))
            aFree.append(QString::number(nId));
    }
    return aFree;
}

void PresetsListModel::setPressedItem(int nRow)
{
    beginResetModel();
    // Compared with the row in data(), so it is a row and not a preset id.
    my_nPressedItem = nRow;
    endResetModel();
}

void PresetsListModel::removePreset(int nRow)
{
    beginResetModel();
    my_aPresets.remove(idOfRow(nRow));
    endResetModel();
}

void PresetsListModel::imageLoadedSlot(QString sID)
{
    // The key is not matched to a row: the reset makes the view ask for the pictures of its rows
    // again.
    Q_UNUSED(sID)
    beginResetModel();
    endResetModel();
}

void PresetsListModel::activePresetChangedSlot(QModelIndex index)
{
    Q_UNUSED(index)
    beginResetModel();
    endResetModel();
}

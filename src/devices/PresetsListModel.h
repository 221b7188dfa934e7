/*
 * Declares a list model that keeps presets in a map by id and finds a view's row by its position
 * there.
 */
#ifndef PRESETSLISTMODEL_H
#define PRESETSLISTMODEL_H

#include <QAbstractListModel>
#include <QMap>
#include <QString>
#include <QStringList>

class Preset;

// A player's presets for a view, one row per preset in ascending id order.
class PresetsListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit PresetsListModel(QObject *parent);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void parsePresetXML(QString &sXML);
    void clearPresets();
    // Null if a row outside the list finds no preset with id 0.
    Preset *getPreset(int nRow) const;
    QStringList getFreePresetStringList() const;
    void setPressedItem(int nRow);
    void removePreset(int nRow);

    // Keyed by preset id, not by row.
    QMap<int, Preset *> my_aPresets;
    // The row drawn as pressed; -1 matches no row.
    int my_nPressedItem = -1;

public slots:
    void imageLoadedSlot(QString sID);
    void activePresetChangedSlot(QModelIndex index);

private:
    int idOfRow(int nRow) const;
};

#endif // PRESETSLISTMODEL_H

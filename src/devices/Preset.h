#ifndef PRESET_H
#define PRESET_H

#include <QObject>
#include <QString>

// One stored favourite of a player, as the "/Presets" document lists it.
class Preset : public QObject
{
    Q_OBJECT

public:
    explicit Preset(QObject *parent);

    // Key of the preset's picture in the pixmap cache and the pending list.
    QString imageKey() const;

    QString my_sPresetName;
    QString my_sPresetURL;
    QString my_sPresetImage;
    int my_nPresetID = -1;
    int my_nPresetVolume = -1;
};

#endif // PRESET_H

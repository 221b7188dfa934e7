/*
 * Stores a preset's values, whose image text doubles as the picture's key.
 */
#include "devices/Preset.h"

Preset::Preset(QObject *parent)
    : QObject(parent), my_sPresetName(QStringLiteral("")), my_sPresetURL(QStringLiteral("")), my_sPresetImage(QStringLiteral(""))
{
}

QString Preset::imageKey() const
{
    return my_sPresetImage;
}

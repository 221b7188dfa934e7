#include "devices/HALVolatileSettingItem.h"

HALVolatileSettingItem::HALVolatileSettingItem(QObject *parent)
    : SettingItem(parent)
{
}

QString HALVolatileSettingItem::value() const
{
    return SettingItem::value();
}

void HALVolatileSettingItem::setValue(QString sValue, bool bSendToMS)
{
    Q_UNUSED(bSendToMS)
    setAttribute(QStringLiteral("value"), sValue);
}

void HALVolatileSettingItem::setValue(QString sValue)
{
    setAttribute(QStringLiteral("value"), sValue);
}

void HALVolatileSettingItem::setValue(int nValue)
{
    setAttribute(QStringLiteral("value"), QString::number(nValue));
}

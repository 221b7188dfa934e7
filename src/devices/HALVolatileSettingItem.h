#ifndef HALVOLATILESETTINGITEM_H
#define HALVOLATILESETTINGITEM_H

#include "devices/SettingItem.h"

// A setting that only keeps its value: nothing is posted, nothing announced.
class HALVolatileSettingItem : public SettingItem
{
    Q_OBJECT

public:
    explicit HALVolatileSettingItem(QObject *parent);

    QString value() const override;

public slots:
    void setValue(QString sValue, bool bSendToMS) override;
    void setValue(QString sValue);
    void setValue(int nValue) override;
};

#endif // HALVOLATILESETTINGITEM_H

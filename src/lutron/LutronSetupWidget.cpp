#include "lutron/LutronSetupWidget.h"

LutronSetupWidget::LutronSetupWidget(QWidget *parent)
    : QDialog(parent), my_pParent(parent)
{
}

LutronSetupWidget::~LutronSetupWidget() = default;

void LutronSetupWidget::playerAddedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

void LutronSetupWidget::playerRemovedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

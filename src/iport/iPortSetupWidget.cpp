#include "iport/iPortSetupWidget.h"

iPortSetupWidget::iPortSetupWidget(QWidget *parent)
    : QDialog(parent), my_pParent(parent)
{
}

iPortSetupWidget::~iPortSetupWidget() = default;

void iPortSetupWidget::playerAddedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

void iPortSetupWidget::playerRemovedSlot(MUSCDevice *aDevice)
{
    Q_UNUSED(aDevice)
}

#include "iport/iPortButton.h"

iPortButton::iPortButton(QObject *pParent)
    : QObject(pParent), my_pParent(pParent)
{
}

void iPortButton::clearButton()
{
    label.clear();
    state.clear();
    PlayerName.clear();
    PlayerIP.clear();
    PlayerMAC.clear();
    PlayerPort.clear();
    action.clear();
}

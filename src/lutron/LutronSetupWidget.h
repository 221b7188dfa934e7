#ifndef LUTRONSETUPWIDGET_H
#define LUTRONSETUPWIDGET_H

#include <QDialog>

class MUSCDevice;

// The Lutron page. For now an empty page with the slots the host window wires.
class LutronSetupWidget : public QDialog
{
    Q_OBJECT
    // The host window connects the player slots, which stay private.
    friend class ControllerMainWindow;

public:
    explicit LutronSetupWidget(QWidget *parent = nullptr);
    ~LutronSetupWidget() override;

    // The CIConfigWidget that made the page; first link to the registry.
    QWidget *my_pParent = nullptr;

private slots:
    void playerAddedSlot(MUSCDevice *aDevice);
    void playerRemovedSlot(MUSCDevice *aDevice);
};

#endif // LUTRONSETUPWIDGET_H

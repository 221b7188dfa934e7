#ifndef IPORTSETUPWIDGET_H
#define IPORTSETUPWIDGET_H

#include <QDialog>

class MUSCDevice;

// The iPort page. For now an empty page with the slots the host window wires.
class iPortSetupWidget : public QDialog
{
    Q_OBJECT
    // The host window connects the player slots, which stay private.
    friend class ControllerMainWindow;

public:
    explicit iPortSetupWidget(QWidget *parent = nullptr);
    ~iPortSetupWidget() override;

    // The CIConfigWidget that made the page; first link to the registry.
    QWidget *my_pParent = nullptr;

private slots:
    void playerAddedSlot(MUSCDevice *aDevice);
    void playerRemovedSlot(MUSCDevice *aDevice);
};

#endif // IPORTSETUPWIDGET_H

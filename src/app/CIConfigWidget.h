#ifndef CICONFIGWIDGET_H
#define CICONFIGWIDGET_H

#include <QWidget>

class QAction;
class QLabel;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;
class LutronSetupWidget;
class QuiloSetupWidget;
class iPortSetupWidget;

namespace Ui {
class CIConfigWidget;
}

// The one visible window: a toolbar of page actions beside the page stack.
class CIConfigWidget : public QWidget
{
    Q_OBJECT

public:
    // parent must be the ControllerMainWindow, with its registry and browser built.
    explicit CIConfigWidget(QWidget *parent = nullptr);
    ~CIConfigWidget() override;

    // Kept after main detaches this widget: the pages reach the registry through it.
    QWidget *my_pParent = nullptr;
    LutronSetupWidget *my_pLutronSetupWidget = nullptr;
    iPortSetupWidget *my_piPortSetupWidget = nullptr;
    QuiloSetupWidget *my_pQuiloSetupWidget = nullptr;
    QLabel *my_pInfoLabel = nullptr;
    QToolBar *my_pToolBar = nullptr;
    QAction *my_pLutronAction = nullptr;
    QAction *my_piPortAction = nullptr;
    QAction *my_pInfoAction = nullptr;
    QAction *my_pQuiloAction = nullptr;
    QVBoxLayout *my_pToolBarLayout = nullptr;
    QVBoxLayout *my_pPageLayout = nullptr;
    QStackedWidget *my_pStackedWidget = nullptr;
    Ui::CIConfigWidget *ui = nullptr;

private slots:
    void lutronSetupActionSlot();
    void iPortSetupActionSlot();
    void infoSetupActionSlot();
    void QuiloSetupActionSlot();
};

#endif // CICONFIGWIDGET_H

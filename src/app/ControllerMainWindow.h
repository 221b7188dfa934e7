#ifndef CONTROLLERMAINWINDOW_H
#define CONTROLLERMAINWINDOW_H

#include <QMainWindow>
#include <QMap>
#include <QString>

// The bearer classes are deprecated in Qt 5.15 but are still the only
// portable source of "a network came up" signals.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfiguration>
#include <QNetworkConfigurationManager>
#include <QNetworkSession>

class QAction;
class QCloseEvent;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class CIConfigWidget;
class KVRBrowser;
class LutronSetupWidget;
class PlayerManager;
class QuiloSetupWidget;
class iPortSetupWidget;

namespace Ui {
class ControllerMainWindow;
}

// The hidden owner of the registry, the discovery browser, the pages and
// every device object.
class ControllerMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ControllerMainWindow(QWidget *parent = nullptr);
    ~ControllerMainWindow() override;

    QNetworkReply *getRequest(QNetworkRequest aRequest);

    PlayerManager *my_pPlayerManager = nullptr;
    CIConfigWidget *my_pConfigWidget = nullptr;
    LutronSetupWidget *my_pLutronSetupWidget = nullptr;
    iPortSetupWidget *my_piPortSetupWidget = nullptr;
    QuiloSetupWidget *my_pQuiloSetupWidget = nullptr;
    QAction *my_pExitAction = nullptr;
    QAction *my_pRestoreDefaultsAction = nullptr;
    QAction *my_pAboutAction = nullptr;
    QAction *my_pRemovePlayerAction = nullptr;
    QNetworkAccessManager *my_pNetworkManager = nullptr;
    QNetworkConfiguration my_aNetworkConfiguration;
    QNetworkConfigurationManager *my_pNetworkConfigManager = nullptr;
    QNetworkSession *my_pNetworkSession = nullptr;
    // Null until the browser exists: the network watch may fire from the
    // nested event loop of the browser's port-in-use box.
    KVRBrowser *my_pBrowser = nullptr;
    Ui::ControllerMainWindow *ui = nullptr;
    QWidget *my_pNotificationWidget = nullptr;
    QTimer *my_pNotificationTimer = nullptr;
    QMap<QString, QNetworkConfiguration> my_aActiveConfigurations;
    QMenu *my_pConfigMenu = nullptr;
    QMenu *my_pHelpMenu = nullptr;

public slots:
    void saveWindowStates();
    void restoreWindowStates();
    void notificationDisplayTimeoutSlot();

protected:
    void closeEvent(QCloseEvent *pEvent) override;

private slots:
    void networkConfigChangedSlot(QNetworkConfiguration config);
    void networkOnlineStateChangedSlot(bool bOnline);
    void networkSessionStateChangedSlot(QNetworkSession::State state);
    void exitProgram();
    void aboutActionSlot();
    void restoreDefaultWindowStates();

private:
    void connectSignalsAndSlots();
    void createActions();
    void setDefaultWindowPosition();
    void createMenus();
};
QT_WARNING_POP

#endif // CONTROLLERMAINWINDOW_H

#ifndef TST_LUTRONPAGE_FIXTURE_H
#define TST_LUTRONPAGE_FIXTURE_H

// A Lutron page inside a page stack, with simulated Lutron controllers on
// loopback (Telnet 23, HTTP 80: the test runs as root in its own network
// namespace). The home and temporary folders point into a private
// directory, so the program's settings and files stay there.

#include "DeviceFarm.h"
#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "ModalAnswerer.h"
#include "ScopedEnvironment.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "lutron/LutronSetupWidget.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

inline QString lutronFixture(const QString &name)
{
    return QStringLiteral(QUILO_TEST_DATA_DIR "/") + name;
}

inline QByteArray readLutronFixture(const QString &name)
{
    QFile file(lutronFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

class LutronPageFixture
{
public:
    // With a window: the whole host window (registry, discovery browser, the
    // page switcher with its pages) and simulated players it can find.
    explicit LutronPageFixture(bool bWindow = false)
    {
        my_aEnvironment.set("TMPDIR", my_aDir.path().toUtf8());
        my_aEnvironment.set("HOME", my_aDir.path().toUtf8());
        my_aEnvironment.set("XDG_CONFIG_HOME", (my_aDir.path() + QStringLiteral("/.config")).toUtf8());

        farm = new DeviceFarm(nullptr, bWindow);
        if (bWindow) {
            window = new ControllerMainWindow();
            // As main does: the host window hidden, its page switcher shown alone.
            window->hide();
            switcher = window->my_pConfigWidget;
            switcher->setParent(nullptr);
            page = window->my_pLutronSetupWidget;
            stack = switcher->findChild<QStackedWidget *>();
            window->my_pConfigWidget->my_pLutronAction->trigger();
            switcher->resize(760, 900);
        } else {
            // As in the page switcher: made with the switcher as parent, then
            // taken into the stack, where it stops being a window.
            switcher = new QWidget();
            auto *layout = new QVBoxLayout(switcher);
            stack = new QStackedWidget(switcher);
            layout->addWidget(stack);
            switcher->resize(700, 900);
            page = new LutronSetupWidget(switcher);
            stack->addWidget(page);
        }
        switcher->show();
        boxes = new ModalAnswerer();
        boxes->setHandler([this](QWidget *pModal) { return answerFileDialog(pModal); });
        boxes->start();
        table = page->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        addDevice = button("lutronConnect");
        addSystem = button("casetaAddSystemButton");
    }

    ~LutronPageFixture()
    {
        delete boxes;
        delete switcher;
        delete window;
        delete farm;
    }

    QString dir() const { return my_aDir.path(); }

    static QHostAddress host(int lastOctet) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet)); }

    // A controller with the given database fixture (empty: its built-in one).
    SimulatedLutronController *addController(int lastOctet, const QString &fixture = QString())
    {
        SimulatedLutronController *c = farm->addLutronController(host(lastOctet));
        if (c && !fixture.isEmpty())
            c->setDatabaseFile(lutronFixture(fixture));
        return c;
    }
    // A controller that serves these bytes as its database.
    SimulatedLutronController *addController(int lastOctet, const QByteArray &database)
    {
        SimulatedLutronController *c = farm->addLutronController(host(lastOctet));
        if (c)
            c->setDatabase(database);
        return c;
    }

    QPushButton *button(const char *name) const { return page->findChild<QPushButton *>(QLatin1String(name)); }
    QLineEdit *lineEdit(const char *name) const { return page->findChild<QLineEdit *>(QLatin1String(name)); }
    QPlainTextEdit *reportBox() const { return page->findChild<QPlainTextEdit *>(QStringLiteral("casetaPlainTextBox")); }

    void enterLogin(const QString &address, const QString &user, const QString &password)
    {
        lineEdit("lutronIP")->setText(address);
        lineEdit("lutronUsername")->setText(user);
        lineEdit("lutronPassword")->setText(password);
    }
    // Add Device against the controller with its own credentials.
    void addDeviceFrom(const SimulatedLutronController *c)
    {
        enterLogin(c->address().toString(), c->username(), c->password());
        addDevice->click();
    }
    void addSystemFrom(const QString &address, const QString &report)
    {
        lineEdit("casetaIPAddress")->setText(address);
        reportBox()->setPlainText(report);
        addSystem->click();
    }

    // The attempt is over: Add Device is back.
    bool waitIdle(int timeoutMs = 15000)
    {
        return QTest::qWaitFor([this]() { return addDevice->isEnabled() && addDevice->text() == QLatin1String("Add Device"); },
                               timeoutMs);
    }

    bool configButtonsEnabled() const
    {
        return button("clearConfiguration")->isEnabled() && button("loadConfiguration")->isEnabled()
                && button("saveAsConfiguration")->isEnabled();
    }
    bool configButtonsDisabled() const
    {
        return !button("clearConfiguration")->isEnabled() && !button("loadConfiguration")->isEnabled()
                && !button("saveAsConfiguration")->isEnabled();
    }

    // Column 1 of the device rows, top to bottom.
    QStringList deviceRows() const
    {
        QStringList names;
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem *item = table->item(r, 0);
            if (item && item->text() == QLatin1String("add"))
                names.append(table->item(r, 1) ? table->item(r, 1)->text() : QString());
        }
        return names;
    }
    QStringList liveIds() const { return page->my_pLutronDevices->my_pDeviceMap->keys(); }
    QStringList configIds() const { return page->my_pConfigDevices->my_pDeviceMap->keys(); }
    LutronDevice *liveDevice(const QString &id) const { return page->my_pLutronDevices->my_pDeviceMap->value(id); }
    LutronDevice *configDevice(const QString &id) const { return page->my_pConfigDevices->my_pDeviceMap->value(id); }

    // Add Device against the controller and wait for its end.
    bool readSystem(const SimulatedLutronController *c)
    {
        addDeviceFrom(c);
        return waitIdle();
    }

    // --- the table
    int deviceRow(const QString &id) const
    {
        LutronDevice *d = liveDevice(id);
        return d ? d->my_nTableRow : -1;
    }
    // The control rows under a device row, top to bottom.
    QList<int> controlRows(const QString &id) const
    {
        QList<int> rows;
        const int start = deviceRow(id);
        for (int r = start + 1; start >= 0 && r < table->rowCount(); ++r) {
            QTableWidgetItem *item = table->item(r, 0);
            if (!item || item->text() != QLatin1String("delete"))
                break;
            rows.append(r);
        }
        return rows;
    }
    QComboBox *combo(int row, int column) const { return qobject_cast<QComboBox *>(table->cellWidget(row, column)); }
    QComboBox *keyCombo(const QString &id, int control) const { return combo(controlRows(id).value(control, -1), 1); }
    QComboBox *playerCombo(const QString &id, int control) const { return combo(controlRows(id).value(control, -1), 2); }
    QComboBox *actionCombo(const QString &id, int control) const { return combo(controlRows(id).value(control, -1), 3); }
    static QStringList items(const QComboBox *c)
    {
        QStringList list;
        for (int i = 0; c && i < c->count(); ++i)
            list.append(c->itemText(i));
        return list;
    }
    // "+" of a device row, as the table reports a click.
    void clickAdd(const QString &id) { emit table->itemClicked(table->item(deviceRow(id), 0)); }
    void doubleClickRow(int row) { emit table->itemDoubleClicked(table->item(row, 0)); }
    // KEY, PLAYER and ACTION texts of every control of a device.
    QList<QStringList> controls(const QString &id) const
    {
        QList<QStringList> list;
        for (int r : controlRows(id))
            list.append({combo(r, 1)->currentText(), combo(r, 2)->currentText(), combo(r, 3)->currentText()});
        return list;
    }

    // --- players (window fixture)
    SimulatedPlayer *addPlayer(int lastOctet, const QString &name) { return farm->addPlayer(host(lastOctet), name); }
    // Announces the players and waits until the page lists n of them.
    bool waitPlayers(int n, int timeoutMs = 20000)
    {
        for (SimulatedDevice *d : farm->devices())
            if (d->answersQueries())
                farm->announce(d);
        return QTest::qWaitFor([&]() { return page->my_pLutronDevices->my_lPlayerNames.size() >= n + 1; }, timeoutMs);
    }
    MUSCDevice *player(const SimulatedDevice *sim) const
    {
        return window->my_pPlayerManager->playerMap->value(sim->deviceKey(), nullptr);
    }
    // A player leaves as when its link gives up on it, and stays away.
    void goOffline(SimulatedDevice *sim)
    {
        sim->setAnswersQueries(false);
        if (MUSCDevice *d = player(sim))
            emit d->PlayerWentOffline(d);
    }

    // --- file dialogs: the next answers, in order; an empty path cancels.
    void queueFile(const QString &path) { my_aFiles.append(path); }
    // Save As and Load, their file dialog answered with path (empty: cancelled).
    void saveAs(const QString &path)
    {
        queueFile(path);
        button("saveAsConfiguration")->click();
    }
    void load(const QString &path)
    {
        queueFile(path);
        button("loadConfiguration")->click();
    }
    QString path(const QString &name) const { return my_aDir.path() + QLatin1Char('/') + name; }
    bool answerFileDialog(QWidget *pModal)
    {
        auto *dialog = qobject_cast<QFileDialog *>(pModal);
        if (!dialog)
            return false;
        fileDialogCaptions.append(dialog->windowTitle());
        ModalAnswerer::answerFileDialog(dialog, my_aFiles.isEmpty() ? QString() : my_aFiles.takeFirst());
        return true;
    }
    QStringList fileDialogCaptions;

    DeviceFarm *farm = nullptr;
    ControllerMainWindow *window = nullptr;
    QWidget *switcher = nullptr;
    QStackedWidget *stack = nullptr;
    LutronSetupWidget *page = nullptr;
    ModalAnswerer *boxes = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *addDevice = nullptr;
    QPushButton *addSystem = nullptr;

private:
    QTemporaryDir my_aDir;
    ScopedEnvironment my_aEnvironment;
    QStringList my_aFiles;
};

#endif // TST_LUTRONPAGE_FIXTURE_H

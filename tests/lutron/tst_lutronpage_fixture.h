#ifndef TST_LUTRONPAGE_FIXTURE_H
#define TST_LUTRONPAGE_FIXTURE_H

// A Lutron page inside a page stack, with simulated Lutron controllers on
// loopback (Telnet 23, HTTP 80: the test runs as root in its own network
// namespace). The home and temporary folders point into a private
// directory, so the program's settings and files stay there.

#include "DeviceFarm.h"
#include "ModalAnswerer.h"
#include "lutron/LutronButton.h"
#include "lutron/LutronDevice.h"
#include "lutron/LutronDevices.h"
#include "lutron/LutronSetupWidget.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

inline QString sharedLutronFixture(const QString &name)
{
    return QStringLiteral(QUILO_TEST_DATA_DIR "/") + name;
}

inline QByteArray readSharedLutronFixture(const QString &name)
{
    QFile file(sharedLutronFixture(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

class LutronPageFixture
{
public:
    LutronPageFixture()
    {
        my_aSavedTmp = qgetenv("TMPDIR");
        my_aSavedHome = qgetenv("HOME");
        my_aSavedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("TMPDIR", my_aDir.path().toUtf8());
        qputenv("HOME", my_aDir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (my_aDir.path() + QStringLiteral("/.config")).toUtf8());

        farm = new DeviceFarm(nullptr, false);
        // As in the page switcher: made with the switcher as parent, then
        // taken into the stack, where it stops being a window.
        switcher = new QWidget();
        auto *layout = new QVBoxLayout(switcher);
        stack = new QStackedWidget(switcher);
        layout->addWidget(stack);
        switcher->resize(700, 900);
        page = new LutronSetupWidget(switcher);
        stack->addWidget(page);
        switcher->show();
        boxes = new ModalAnswerer();
        boxes->start();
        table = page->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        addDevice = button("lutronConnect");
        addSystem = button("casetaAddSystemButton");
    }

    ~LutronPageFixture()
    {
        delete boxes;
        delete switcher;
        delete farm;
        qputenv("TMPDIR", my_aSavedTmp);
        qputenv("HOME", my_aSavedHome);
        if (my_aSavedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", my_aSavedConfig);
    }

    QString dir() const { return my_aDir.path(); }

    static QHostAddress host(int lastOctet) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet)); }

    // A controller with the given database fixture (empty: its built-in one).
    SimulatedLutronController *addController(int lastOctet, const QString &fixture = QString())
    {
        SimulatedLutronController *c = farm->addLutronController(host(lastOctet));
        if (c && !fixture.isEmpty())
            c->setDatabaseFile(sharedLutronFixture(fixture));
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

    DeviceFarm *farm = nullptr;
    QWidget *switcher = nullptr;
    QStackedWidget *stack = nullptr;
    LutronSetupWidget *page = nullptr;
    ModalAnswerer *boxes = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *addDevice = nullptr;
    QPushButton *addSystem = nullptr;

private:
    QTemporaryDir my_aDir;
    QByteArray my_aSavedTmp;
    QByteArray my_aSavedHome;
    QByteArray my_aSavedConfig;
};

#endif // TST_LUTRONPAGE_FIXTURE_H

#ifndef TST_IPORTSETUP_FIXTURE_H
#define TST_IPORTSETUP_FIXTURE_H

// The iPort page inside a host window built as the program builds it, so the
// page reaches the player registry through its parent chain. The page
// switcher is detached and shown as main does. Simulated iPort keypads and
// players sit on loopback; the home and temporary folders point into a
// private directory.

#include "DeviceFarm.h"
#include "ModalAnswerer.h"
#include "ScopedEnvironment.h"
#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "iport/iPortButton.h"
#include "iport/iPortDevice.h"
#include "iport/iPortSetupWidget.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class iPortPageFixture
{
public:
    iPortPageFixture()
    {
        for (const char *name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME"})
            my_aEnvironment.set(name, my_aDir.path().toUtf8());
        farm = new DeviceFarm();
        window = new ControllerMainWindow();
        config = window->my_pConfigWidget;
        config->setParent(nullptr);
        config->resize(900, 700);
        config->show();
        config->my_piPortAction->trigger();
        page = window->my_piPortSetupWidget;
        ip = page->findChild<QLineEdit *>(QStringLiteral("iPortIP"));
        addButton = page->findChild<QPushButton *>(QStringLiteral("iPortAdd"));
        deleteButton = page->findChild<QPushButton *>(QStringLiteral("iPortDelete"));
        table = page->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        path = page->findChild<QLineEdit *>(QStringLiteral("configurationFilePath"));
        boxes = new ModalAnswerer();
        boxes->start();
    }

    ~iPortPageFixture()
    {
        delete boxes;
        delete config;
        delete window;
        delete farm;
    }

    QString dir() const { return my_aDir.path(); }

    static QHostAddress host(int lastOctet)
    {
        return QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet));
    }
    SimulatedIPortKeypad *addKeypad(int lastOctet, const QString &model = QString())
    {
        return farm->addIPortKeypad(host(lastOctet), model);
    }

    // Presses Add Device for the address and waits until the probe is over:
    // the buttons are back and the socket is closed.
    bool probe(const QString &address, int timeoutMs = 5000)
    {
        ip->setText(address);
        addButton->click();
        return waitIdle(timeoutMs);
    }
    bool probe(const SimulatedIPortKeypad *keypad) { return probe(keypad->ip()); }
    bool waitIdle(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this]() {
            return addButton->isEnabled() && addButton->text() == QLatin1String("Add Device")
                    && page->my_pSocket->state() == QAbstractSocket::UnconnectedState;
        },
                               timeoutMs);
    }

    SimulatedPlayer *addPlayer(int lastOctet, const QString &name)
    {
        return farm->addPlayer(host(lastOctet), name);
    }
    // Waits until the page knows n players: discovered, ready and filed in
    // the registry, as in the running program.
    bool waitPlayers(int n, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this, n]() { return page->my_lPlayerNames.size() >= n + 1; }, timeoutMs);
    }

    // The next file dialog gets this path (empty: it is cancelled).
    void answerFileDialog(const QString &sPath)
    {
        boxes->setHandler([sPath](QWidget *pWidget) {
            auto *pDialog = qobject_cast<QFileDialog *>(pWidget);
            if (!pDialog)
                return false;
            if (sPath.isEmpty()) {
                pDialog->reject();
                return true;
            }
            pDialog->selectFile(sPath);
            // done() rather than accept(): no overwrite question.
            static_cast<QDialog *>(pDialog)->done(QDialog::Accepted);
            return true;
        });
    }
    QString file(const QString &sName) const { return my_aDir.filePath(sName); }

    void click(int row, int column = 0)
    {
        QTableWidgetItem *pItem = table->item(row, column);
        QVERIFY(pItem);
        table->scrollToItem(pItem);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(pItem).center());
    }
    void doubleClick(int row, int column = 0)
    {
        QTableWidgetItem *pItem = table->item(row, column);
        QVERIFY(pItem);
        table->scrollToItem(pItem);
        // A double click is a press and release, then the double click.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(pItem).center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(pItem).center());
    }

    QStringList column0() const
    {
        QStringList texts;
        for (int r = 0; r < table->rowCount(); ++r)
            texts.append(table->item(r, 0) ? table->item(r, 0)->text() : QString());
        return texts;
    }
    QComboBox *combo(int row, int column) const
    {
        return qobject_cast<QComboBox *>(table->cellWidget(row, column));
    }

    DeviceFarm *farm = nullptr;
    ControllerMainWindow *window = nullptr;
    CIConfigWidget *config = nullptr;
    iPortSetupWidget *page = nullptr;
    QLineEdit *ip = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QTableWidget *table = nullptr;
    QLineEdit *path = nullptr;
    ModalAnswerer *boxes = nullptr;

private:
    QTemporaryDir my_aDir;
    ScopedEnvironment my_aEnvironment;
};

#endif // TST_IPORTSETUP_FIXTURE_H

#ifndef TST_QUILOSETUP_FIXTURE_H
#define TST_QUILOSETUP_FIXTURE_H

// A Quilo page wired the way the host window wires it, fed by a discovery
// browser that finds simulated devices on loopback. The temporary folder and
// the home folder point into a private directory for the page's files.

#include "app/ControllerMainWindow.h"
#include "DeviceFarm.h"
#include "discovery/KVRBrowser.h"
#include "devices/KeypadDevice.h"
#include "devices/MUSCDevice.h"
#include "ModalAnswerer.h"
#include "ScopedEnvironment.h"
#include "discovery/PlayerManager.h"
#include "setup/QuiloSetupWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class QuiloPageFixture
{
public:
    QuiloPageFixture()
    {
        my_aEnvironment.set("TMPDIR", my_aDir.path().toUtf8());
        my_aEnvironment.set("HOME", my_aDir.path().toUtf8());

        farm = new DeviceFarm();
        root = new QObject();
        manager = new PlayerManager(root);
        browser = new KVRBrowser(root);
        pGlobalKVRBrowser = browser;
        // The page sits in a stack as in the host window; boxes and the
        // progress dialog belong to that stack.
        stack = new QStackedWidget();
        stack->resize(900, 600);
        page = new QuiloSetupWidget();
        // Taken from its first parent into the stack, it stops being a window.
        stack->addWidget(page);
        stack->show();
        // The receivers in the host window's order.
        QObject::connect(manager, &PlayerManager::PlayerManagerAddedKVRDevice, page,
                         &QuiloSetupWidget::playerAddedSlot);
        QObject::connect(manager, &PlayerManager::PlayerManagerMUSCDeviceRequiresAuthentication, page,
                         &QuiloSetupWidget::playerAddedSlot);
        QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, browser,
                         &KVRBrowser::removeKVRDeviceSlot);
        QObject::connect(manager, &PlayerManager::removeKVRDeviceSignal, page,
                         &QuiloSetupWidget::playerRemovedSlot);
        boxes = new ModalAnswerer();
        boxes->start();
        table = page->findChild<QTableWidget *>(QStringLiteral("keypadTable"));
        uploadButton = page->findChild<QPushButton *>(QStringLiteral("uploadButton"));
    }

    ~QuiloPageFixture()
    {
        delete boxes;
        delete stack;
        pGlobalKVRBrowser = nullptr;
        delete root;
        delete farm;
    }

    QString dir() const { return my_aDir.path(); }

    static QHostAddress host(int lastOctet)
    {
        return QHostAddress(QStringLiteral("127.0.0.%1").arg(lastOctet));
    }
    SimulatedKeypad *addKeypad(int lastOctet, const QString &name)
    {
        return farm->addKeypad(host(lastOctet), name);
    }
    SimulatedPlayer *addPlayer(int lastOctet, const QString &name)
    {
        return farm->addPlayer(host(lastOctet), name);
    }

    bool waitRows(int n, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return table->rowCount() >= n; }, timeoutMs);
    }
    // A listed keypad polls "/keypad" once a second. Whatever the page sent
    // it before the next poll has reached it by then, so a check that
    // nothing more came waits for that poll instead of a fixed time.
    static bool waitNextPoll(SimulatedKeypad *keypad, int timeoutMs = 5000)
    {
        const int n = keypad->requestLog()->count(QStringLiteral("/keypad"));
        return keypad->requestLog()->waitForCount(QStringLiteral("/keypad"), n + 1, timeoutMs);
    }
    // The player's device object, listed on the page. The page needs only
    // the object; readiness takes the player's whole start-up, so the page
    // is fed directly where readiness has not come yet (as it would be once
    // it comes; a second listing changes nothing).
    MUSCDevice *listPlayer(const SimulatedDevice *player, int timeoutMs = 10000)
    {
        MUSCDevice *device = nullptr;
        if (QTest::qWaitFor(
                    [&] { return (device = qobject_cast<MUSCDevice *>(browser->getDeviceFromMac(player->deviceKey()))); },
                    timeoutMs)) {
            page->playerAddedSlot(device);
            waitListed(device);
        }
        return device;
    }
    // The page lists arrivals one event-loop pass later, all at once.
    void waitListed(MUSCDevice *device, int timeoutMs = 10000)
    {
        QTest::qWait(0);
        if (device->isSlave() || table->rowCount() == 0)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(chooserKeys(table->cellWidget(0, 1)->findChild<QComboBox *>(QStringLiteral("playerCombo")))
                                         .contains(device->uniqueKeyMAC()),
                                 timeoutMs);
    }
    static QStringList chooserKeys(const QComboBox *combo)
    {
        QStringList keys;
        for (int i = 0; combo && i < combo->count(); ++i)
            keys.append(combo->itemData(i, Qt::UserRole + 1).toString());
        return keys;
    }

    int rowOf(const SimulatedDevice *keypad) const
    {
        for (int r = 0; r < table->rowCount(); ++r) {
            QTableWidgetItem *item = table->item(r, 0);
            auto *device = item ? qobject_cast<KeypadDevice *>(item->data(Qt::UserRole + 2).value<QObject *>())
                                : nullptr;
            if (device && device->uniqueKeyMAC() == keypad->deviceKey())
                return r;
        }
        return -1;
    }
    QWidget *playerCell(const SimulatedDevice *keypad) const { return table->cellWidget(rowOf(keypad), 1); }
    QComboBox *chooser(const SimulatedDevice *keypad) const
    {
        return playerCell(keypad)->findChild<QComboBox *>(QStringLiteral("playerCombo"));
    }
    QPushButton *addButton(const SimulatedDevice *keypad) const
    {
        return playerCell(keypad)->findChild<QPushButton *>(QStringLiteral("addButton"));
    }
    QCheckBox *lockBox(const SimulatedDevice *keypad) const
    {
        return table->cellWidget(rowOf(keypad), 2)->findChild<QCheckBox *>(QStringLiteral("keyLockBox"));
    }
    QLabel *versionLabel(const SimulatedDevice *keypad) const
    {
        return table->cellWidget(rowOf(keypad), 3)->findChild<QLabel *>(QStringLiteral("versionLabel"));
    }
    QPushButton *upgradeButton(const SimulatedDevice *keypad) const
    {
        return table->cellWidget(rowOf(keypad), 3)->findChild<QPushButton *>(QStringLiteral("upgradeButton"));
    }
    // Lines of assigned players still on the row, in the order added.
    QList<QWidget *> lines(const SimulatedDevice *keypad) const
    {
        QList<QWidget *> result;
        const QList<QWidget *> all = playerCell(keypad)->findChildren<QWidget *>(QStringLiteral("playerLine"));
        // A removed line is hidden at once and deleted later; a new one is
        // shown only by the next event loop pass.
        for (QWidget *line : all)
            if (!(line->testAttribute(Qt::WA_WState_ExplicitShowHide) && line->isHidden()))
                result.append(line);
        return result;
    }
    QStringList assignedNames(const SimulatedDevice *keypad) const
    {
        QStringList names;
        for (QWidget *line : lines(keypad))
            names.append(line->findChild<QLabel *>(QStringLiteral("playerName"))->text());
        return names;
    }
    // Names of the lines shown greyed: stored players not listed now.
    QStringList greyedNames(const SimulatedDevice *keypad) const
    {
        QStringList names;
        for (QWidget *line : lines(keypad)) {
            auto *label = line->findChild<QLabel *>(QStringLiteral("playerName"));
            if (!label->isEnabled())
                names.append(label->text());
        }
        return names;
    }
    QStringList assignedKeys(const SimulatedDevice *keypad) const
    {
        QStringList keys;
        for (QWidget *line : lines(keypad))
            keys.append(line->property("quiloid").toString());
        return keys;
    }
    QStringList chooserNames(const SimulatedDevice *keypad) const
    {
        QStringList names;
        QComboBox *combo = chooser(keypad);
        for (int i = 0; i < combo->count(); ++i)
            names.append(combo->itemText(i));
        return names;
    }
    bool choose(const SimulatedDevice *keypad, const SimulatedDevice *player) const
    {
        QComboBox *combo = chooser(keypad);
        const int index = combo->findData(player->deviceKey(), Qt::UserRole + 1);
        combo->setCurrentIndex(index);
        return index >= 0;
    }
    bool assign(const SimulatedDevice *keypad, const SimulatedDevice *player) const
    {
        if (!choose(keypad, player))
            return false;
        addButton(keypad)->click();
        return true;
    }

    QProgressDialog *progress() const
    {
        return stack->findChild<QProgressDialog *>(QStringLiteral("uploadProgress"));
    }
    QString progressButtonText() const
    {
        QPushButton *button = progress() ? progress()->findChild<QPushButton *>() : nullptr;
        return button ? button->text() : QString();
    }

    bool invoke(const char *slot) { return QMetaObject::invokeMethod(page, slot); }

    // The page's temporary assignments files.
    QStringList tempFiles() const
    {
        return QDir(my_aDir.path()).entryList({QStringLiteral("KD300-*.xml")}, QDir::Files | QDir::System);
    }
    QByteArray tempFileBytes() const
    {
        const QStringList files = tempFiles();
        if (files.size() != 1)
            return QByteArray();
        QFile file(QDir(my_aDir.path()).filePath(files.first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    DeviceFarm *farm = nullptr;
    QObject *root = nullptr;
    PlayerManager *manager = nullptr;
    KVRBrowser *browser = nullptr;
    QStackedWidget *stack = nullptr;
    QuiloSetupWidget *page = nullptr;
    ModalAnswerer *boxes = nullptr;
    QTableWidget *table = nullptr;
    QPushButton *uploadButton = nullptr;

private:
    QTemporaryDir my_aDir;
    ScopedEnvironment my_aEnvironment;
};

#endif // TST_QUILOSETUP_FIXTURE_H

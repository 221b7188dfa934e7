#ifndef SIMULATEDKEYPAD_H
#define SIMULATEDKEYPAD_H

#include "SimulatedDevice.h"

#include <QByteArray>
#include <QString>

class QTimer;

// A simulated KD300 wall keypad: "/SyncStatus" (keypad form, with the upgrade
// stage elements while upgrading), "/keypad" (version attribute), "/GitVersion"
// (the version as plain text), "/nodename", "/ci_conf" on its HTTP port, and
// the upgrade service "/upgrade?upgrade=check|this|avr" on port 81.
//
// An upgrade ("this" or "avr" while one is available, or startUpgrade()) runs
// stage 1 and then stage 2; each step goes 0..100 % in quarters, one quarter
// per upgradeStepIntervalMs (0: only by advanceUpgrade()). While it runs
// "/keypad" answers 503, like a rebooting keypad, since the program takes the
// first good "/keypad" answer as the end of an upgrade. finishUpgrade() sets
// the new version and answers "/keypad" again.
class SimulatedKeypad : public SimulatedDevice
{
    Q_OBJECT

public:
    SimulatedKeypad(const QHostAddress &address, const QString &name, const QString &mac,
                    quint16 port = 11000, QObject *parent = nullptr);

    void setName(const QString &name) override;

    // The upgrade service's port (81 as the program asks; another for runs
    // without the right to bind low ports). 0 disables the service.
    void setUpgradePort(quint16 port);
    quint16 upgradePort() const;

    void setVersion(const QString &version);
    QString version() const;

    // Documents of the test's own (null: generated). "{etag}" is substituted
    // in the SyncStatus document.
    void setKeypadDocument(const QByteArray &document);
    QByteArray keypadDocument() const;
    void setSyncStatusDocument(const QByteArray &document);
    QByteArray syncStatusDocument() const;
    QString syncStatusEtag() const;

    // Upgrade service.
    void setUpgradeAvailable(bool available);
    bool upgradeAvailable() const;
    void setNextVersion(const QString &version);
    QString nextVersion() const;
    void setUpgradeSteps(int total);
    void setUpgradeStepIntervalMs(int ms);
    void setKeypadFailsWhileUpgrading(bool fails);

    void startUpgrade();
    // One quarter further; after the last step of stage 2 the upgrade finishes.
    void advanceUpgrade();
    void setUpgradeProgress(int stage, int step, int percent);
    void finishUpgrade();
    bool isUpgrading() const;
    int upgradeStage() const;
    int upgradeStep() const;
    int upgradePercent() const;

signals:
    void upgradeStarted();
    void upgradeFinished();

protected:
    bool answer(const LoggedRequest &request, SimHttpResponse &response) override;
    QList<quint16> ports() const override;

private:
    QByteArray buildSyncStatus() const;

    quint16 my_nUpgradePort = 81;
    QString my_sVersion;
    QString my_sNextVersion;
    QByteArray my_aKeypadDocument;
    QByteArray my_aSyncDocument;
    bool my_bUpgradeAvailable = false;
    bool my_bUpgrading = false;
    bool my_bKeypadFails = true;
    int my_nStage = 0;
    int my_nTotal = 3;
    int my_nStep = 0;
    int my_nPercent = 0;
    int my_nIntervalMs = 500;
    QTimer *my_pUpgradeTimer;
};

#endif // SIMULATEDKEYPAD_H

/*
 * Serves the keypad's documents over the HTTP side of SimulatedDevice and plays a firmware upgrade
 * as a small state machine. Stage, step and percent are the shared state: startUpgrade sets them,
 * advanceUpgrade moves them on by timer or by hand, and finishUpgrade clears them and switches the
 * version. buildSyncStatus shows them to the client, and answer() consults my_bUpgrading for the
 * upgrade service and for "/keypad". A change to what "/SyncStatus" shows is stored first and then
 * reported with documentChanged, so a reader woken by it finds the new state.
 */
#include "SimulatedKeypad.h"

#include <QTimer>

SimulatedKeypad::SimulatedKeypad(const QHostAddress &address, const QString &name,
                                 const QString &mac, quint16 port, QObject *parent)
    : SimulatedDevice(Keypad, address, name, mac, port, parent), my_sVersion(QStringLiteral("2.1.7")), my_sNextVersion(QStringLiteral("2.2.0")), my_pUpgradeTimer(new QTimer(this))
{
    addLongPollPath(QStringLiteral("/SyncStatus"));
    connect(my_pUpgradeTimer, &QTimer::timeout, this, &SimulatedKeypad::advanceUpgrade);
}

void SimulatedKeypad::setName(const QString &name)
{
    SimulatedDevice::setName(name);
    documentChanged(QStringLiteral("/SyncStatus"));
}

// The upgrade port is listed once, and only when it is set and differs from the HTTP port.
// answer() tests the same condition, so with equal ports its upgrade branch is not used.
QList<quint16> SimulatedKeypad::ports() const
{
    QList<quint16> list = {port()};
    if (my_nUpgradePort != 0 && my_nUpgradePort != port())
        list.append(my_nUpgradePort);
    return list;
}

void SimulatedKeypad::setUpgradePort(quint16 port)
{
    my_nUpgradePort = port;
}
quint16 SimulatedKeypad::upgradePort() const
{
    return my_nUpgradePort;
}

// No documentChanged here, because the generated SyncStatus document does not carry the version.
void SimulatedKeypad::setVersion(const QString &version)
{
    my_sVersion = version;
}
QString SimulatedKeypad::version() const
{
    return my_sVersion;
}

void SimulatedKeypad::setKeypadDocument(const QByteArray &document)
{
    my_aKeypadDocument = document;
}

QByteArray SimulatedKeypad::keypadDocument() const
{
    // Tests for null, not empty: an empty but non-null document is served as it is, and
    // QByteArray() brings the generated one back.
    if (!my_aKeypadDocument.isNull())
        return my_aKeypadDocument;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Keypad model=\"" + xmlEscape(model())
            + "\" version=\"" + xmlEscape(my_sVersion) + "\" name=\"" + xmlEscape(name()) + "\"/>\n";
}

void SimulatedKeypad::setSyncStatusDocument(const QByteArray &document)
{
    my_aSyncDocument = document;
    documentChanged(QStringLiteral("/SyncStatus"));
}

QString SimulatedKeypad::syncStatusEtag() const
{
    return etag(QStringLiteral("/SyncStatus"));
}

QByteArray SimulatedKeypad::syncStatusDocument() const
{
    if (!my_aSyncDocument.isNull())
        return withEtag(my_aSyncDocument, QStringLiteral("/SyncStatus"));
    return buildSyncStatus();
}

QByteArray SimulatedKeypad::buildSyncStatus() const
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SyncStatus etag=\""
            + syncStatusEtag().toUtf8() + "\" model=\"" + xmlEscape(model()) + "\" name=\""
            + xmlEscape(name()) + "\" mac=\"" + mac().toUpper().toUtf8() + "\">\n";
    if (my_bUpgrading) {
        // Any stage other than 2 shows as stage 1. The retry, error and abortable values are fixed
        // at 0.
        doc += my_nStage == 2 ? "  <UpgradeStatusStage2/>\n" : "  <UpgradeStatusStage1/>\n";
        doc += "  <total>" + QByteArray::number(my_nTotal) + "</total>\n";
        doc += "  <step>" + QByteArray::number(my_nStep) + "</step>\n";
        doc += "  <percent>" + QByteArray::number(my_nPercent) + "</percent>\n";
        doc += "  <retry>0</retry>\n  <error>0</error>\n  <abortable>0</abortable>\n";
    }
    doc += "</SyncStatus>\n";
    return doc;
}

void SimulatedKeypad::setUpgradeAvailable(bool available)
{
    my_bUpgradeAvailable = available;
}
bool SimulatedKeypad::upgradeAvailable() const
{
    return my_bUpgradeAvailable;
}
void SimulatedKeypad::setNextVersion(const QString &version)
{
    my_sNextVersion = version;
}
QString SimulatedKeypad::nextVersion() const
{
    return my_sNextVersion;
}
void SimulatedKeypad::setUpgradeSteps(int total)
{
    // The total includes the one step of stage 1. The default of 3 is one step of stage 1 and two
    // of stage 2; with 1, stage 2 does not appear.
    my_nTotal = qMax(1, total);
}
void SimulatedKeypad::setKeypadFailsWhileUpgrading(bool fails)
{
    my_bKeypadFails = fails;
}

void SimulatedKeypad::setUpgradeStepIntervalMs(int ms)
{
    my_nIntervalMs = ms;
    // Takes effect in the middle of an upgrade: a positive value restarts the timer with the new
    // interval, while 0 stops it and leaves progress to advanceUpgrade calls.
    if (my_bUpgrading) {
        if (ms > 0)
            my_pUpgradeTimer->start(ms);
        else
            my_pUpgradeTimer->stop();
    }
}

bool SimulatedKeypad::isUpgrading() const
{
    return my_bUpgrading;
}
int SimulatedKeypad::upgradeStage() const
{
    return my_nStage;
}
int SimulatedKeypad::upgradeStep() const
{
    return my_nStep;
}
int SimulatedKeypad::upgradePercent() const
{
    return my_nPercent;
}

void SimulatedKeypad::startUpgrade()
{
    // A repeated "this" or "avr" request ends up here during an upgrade and must not set it back
    // to step 1. Whether an upgrade is available is not checked, so a test can start one directly.
    if (my_bUpgrading)
        return;
    my_bUpgrading = true;
    my_nStage = 1;
    my_nStep = 1;
    my_nPercent = 0;
    if (my_nIntervalMs > 0)
        my_pUpgradeTimer->start(my_nIntervalMs);
    documentChanged(QStringLiteral("/SyncStatus"));
    emit upgradeStarted();
}

void SimulatedKeypad::advanceUpgrade()
{
    if (!my_bUpgrading)
        return;
    // A step shows 0, 25, 50, 75 and 100, and the fifth call reaches 125 and moves on. Three steps
    // therefore take 15 calls from start to finish, or 7.5 s at the default 500 ms.
    my_nPercent += 25;
    if (my_nPercent > 100) {
        if (my_nStep >= my_nTotal) {
            finishUpgrade();
            return;
        }
        ++my_nStep;
        my_nPercent = 0;
        my_nStage = 2; // the first step fetches, the rest install
    }
    documentChanged(QStringLiteral("/SyncStatus"));
}

void SimulatedKeypad::setUpgradeProgress(int stage, int step, int percent)
{
    // Puts the state in place as given, without signals, range checks or a version change; stage 0
    // means no upgrade. The timer is not touched, so if it is not running the state holds still,
    // for instance to test one document.
    my_bUpgrading = stage != 0;
    my_nStage = stage;
    my_nStep = step;
    my_nPercent = percent;
    documentChanged(QStringLiteral("/SyncStatus"));
}

void SimulatedKeypad::finishUpgrade()
{
    my_pUpgradeTimer->stop();
    // Remembered before the reset, so that a call with no upgrade running neither changes the
    // version nor emits upgradeFinished. An empty next version keeps the current one.
    const bool was = my_bUpgrading;
    my_bUpgrading = false;
    my_nStage = 0;
    my_nStep = 0;
    my_nPercent = 0;
    if (was) {
        if (!my_sNextVersion.isEmpty())
            my_sVersion = my_sNextVersion;
        my_bUpgradeAvailable = false;
    }
    documentChanged(QStringLiteral("/SyncStatus"));
    if (was)
        emit upgradeFinished();
}

bool SimulatedKeypad::answer(const LoggedRequest &request, SimHttpResponse &response)
{
    // Requests on the upgrade port are settled in this block and do not reach the documents below,
    // so "/keypad" is not served there.
    if (my_nUpgradePort != 0 && request.port == my_nUpgradePort && request.port != port()) {
        if (request.path != QLatin1String("/upgrade"))
            return false;
        const QString what = request.queryValue(QStringLiteral("upgrade"));
        if (what == QLatin1String("check")) {
            if (my_bUpgrading)
                response.body = "<upgrade inProgress=\"true\"/>\n";
            else if (my_bUpgradeAvailable)
                response.body = "<upgrade available=\"true\" version=\"" + xmlEscape(my_sNextVersion) + "\"/>\n";
            else
                response.body = "<upgrade available=\"false\"/>\n";
            return true;
        }
        if (what == QLatin1String("this") || what == QLatin1String("avr")) {
            // Also accepted while an upgrade runs; startUpgrade then returns without effect, and
            // the client gets the same answer as the first time.
            if (my_bUpgrading || my_bUpgradeAvailable) {
                // Answered before the first stage shows, as a keypad does.
                QTimer::singleShot(0, this, &SimulatedKeypad::startUpgrade);
                response.body = "<upgrade inProgress=\"true\"/>\n";
            } else {
                response.body = "<upgrade available=\"false\"/>\n";
            }
            return true;
        }
        response.status = 400;
        response.body = "<error>unknown upgrade request</error>\n";
        return true;
    }

    if (SimulatedDevice::answer(request, response))
        return true;
    if (request.port != port())
        return false;
    if (request.path == QLatin1String("/SyncStatus")) {
        response.body = syncStatusDocument();
        return true;
    }
    if (request.path == QLatin1String("/keypad")) {
        // Only "/keypad" fails during the upgrade. "/SyncStatus" keeps reporting progress, and
        // "/GitVersion" gives the old version until finishUpgrade.
        if (my_bUpgrading && my_bKeypadFails) {
            response.status = 503;
            response.body = "upgrading";
            response.contentType = "text/plain";
            return true;
        }
        response.body = keypadDocument();
        return true;
    }
    if (request.path == QLatin1String("/GitVersion")) {
        response.body = my_sVersion.toUtf8();
        response.contentType = "text/plain";
        return true;
    }
    return false;
}

#ifndef SIMULATEDPLAYER_H
#define SIMULATEDPLAYER_H

#include "SimulatedDevice.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

// A simulated player. Its defaults make the program's MUSCDevice ready:
// "/SyncStatus" with name and model, "/Status" with an etag, a parsable
// "/Services" list and "/RadioBrowse?service=Capture", "/GitVersion" with a
// version element, "/Presets", "/Volume", "/nodename", "/ci_conf" and the
// plain player commands (Play, Pause, Volume?level=, AddSlave, ...).
// "/Status", "/SyncStatus" and "/Volume" are long polls.
class SimulatedPlayer : public SimulatedDevice
{
    Q_OBJECT

public:
    SimulatedPlayer(const QHostAddress &address, const QString &name, const QString &mac,
                    quint16 port = 11000, QObject *parent = nullptr);

    void setName(const QString &name) override;
    void setModel(const QString &model) override;

    // --- "/SyncStatus". Every setter changes the etag and releases parked polls.
    QString syncStatusEtag() const;
    void bumpSyncStatus();
    QByteArray syncStatusDocument() const; // what it answers now
    // A "SyncStatus" attribute of the test's own, or one replacing a generated
    // one (e.g. "icon", "model"); removal drops it, also a generated one.
    void setSyncStatusAttribute(const QString &name, const QString &value);
    void removeSyncStatusAttribute(const QString &name);
    // Grouping: group name, the master's address (slave side), slave addresses (master side).
    void setGroup(const QString &groupName, const QString &masterAddress,
                  const QStringList &slaveAddresses);
    void clearGroup();
    // Zone flags ("true" or absent) and zone name.
    void setZone(bool zoneMaster, bool zoneSlave, const QString &zoneName);
    void setVolume(int volume);
    int volume() const;
    void setDb(double db);
    // Upgrade elements: stage 0 (none), 1 or 2, with total/step/percent.
    void setUpgradeStage(int stage, int total = 0, int step = 0, int percent = 0);
    // Raw XML put inside the "SyncStatus" element (after the generated children).
    void setSyncStatusExtra(const QByteArray &xml);
    // A whole document of the test's own; "{etag}" in it becomes the current
    // etag. A null array goes back to the generated document.
    void setSyncStatusDocument(const QByteArray &document);

    // --- "/Status".
    QString statusEtag() const;
    void bumpStatus();
    QByteArray statusDocument() const;
    // A child element of "status"; kept in first-set order.
    void setStatusElement(const QString &name, const QString &text);
    void removeStatusElement(const QString &name);
    QString statusElement(const QString &name) const;
    void setPlayState(const QString &state); // "play", "pause", "stop", "stream"
    void setStatusDocument(const QByteArray &document); // "{etag}" substituted; null: generated

    // --- Other documents (null: the defaults).
    void setServicesDocument(const QByteArray &document);
    void setCaptureDocument(const QByteArray &document);
    void setPresetsDocument(const QByteArray &document);
    void setSettingsDocument(const QByteArray &document);
    // The play queue: "/Playlist?&length=1" answers its header (name, id,
    // length), "/Playlist?&start=a&end=b" the songs of rows a to b - 1 that
    // exist ("Song n" by "Artist n" on album "Album n", album id "al<n>").
    void setPlaylist(qint64 length, qint64 id = 1, const QString &name = QString());
    static QByteArray playlistWindow(qint64 start, qint64 end, qint64 length, qint64 id = 1,
                                     const QString &name = QString());
    // Version in the "/GitVersion" answer's "version" element.
    void setGitVersion(const QString &version);
    QString gitVersion() const;

    static QByteArray defaultServicesDocument();
    static QByteArray defaultCaptureDocument();
    static QByteArray defaultPresetsDocument();
    // A small valid PNG, served for "/Artwork" and icon paths.
    static QByteArray pngImage();

    // Addresses asked for by "AddSlave" so far, for group tests.
    QStringList addedSlaves() const;

signals:
    void commandReceived(const QString &command, const LoggedRequest &request);

protected:
    bool answer(const LoggedRequest &request, SimHttpResponse &response) override;

private:
    QByteArray buildSyncStatus() const;
    QByteArray buildStatus() const;
    QByteArray buildVolume() const;
    void syncChanged();
    void statusChanged();
    void setStatusText(const QString &name, const QString &text, bool notify);

    QList<QPair<QString, QString>> my_aSyncAttributes;
    QSet<QString> my_aRemovedSyncAttributes;
    QString my_sGroupName;
    QString my_sMasterAddress;
    QStringList my_aSlaves;
    bool my_bZoneMaster = false;
    bool my_bZoneSlave = false;
    QString my_sZoneName;
    int my_nVolume = 20;
    double my_fDb = -20.0;
    int my_nUpgradeStage = 0;
    int my_nUpgradeTotal = 0;
    int my_nUpgradeStep = 0;
    int my_nUpgradePercent = 0;
    QByteArray my_aSyncExtra;
    QByteArray my_aSyncDocument;
    QList<QPair<QString, QString>> my_aStatusElements;
    QByteArray my_aStatusDocument;
    QByteArray my_aServices;
    QByteArray my_aCapture;
    QByteArray my_aPresets;
    QByteArray my_aSettings;
    qint64 my_nPlaylistLength = 0;
    qint64 my_nPlaylistId = 1;
    QString my_sPlaylistName;
    QString my_sGitVersion;
    QStringList my_aAddedSlaves;
};

#endif // SIMULATEDPLAYER_H

#ifndef LUTRONDEVICES_H
#define LUTRONDEVICES_H

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class LutronButton;
class LutronDevice;
class MUSCDevice;
class QFile;
class QIODevice;
class QJsonDocument;

// One Lutron system: its identity, its credentials, its devices, the player
// lists of the page and the player action table. A plain data holder: the
// page reads and writes the members directly.
//
// Ownership: a model owns every device in its map, the devices it replaced
// and the objects a reader left half-filled; no device is ever shared by two
// models. A device that a read or insertDevice() replaces is kept alive
// (the page may still point at it from its table) until
// releaseReplacedDevices() or the model's destruction.
class LutronDevices : public QObject
{
    Q_OBJECT

public:
    // What one read did, for the page's warnings.
    struct ReadResult
    {
        bool bComplete = true; // false: the read stopped at an error
        QString sError; // the reader's complaint when not complete
        int nDevices = 0; // devices this read filed in the map
    };

    // The outcome of loading a configuration file through a scratch model.
    enum ConfigLoad {
        ConfigAccepted, // read whole and of the live system: merged
        ConfigRefused, // of another system: nothing changed
        ConfigDamaged // broke off with an XML error: nothing changed
    };

    explicit LutronDevices(QObject *parent = nullptr);
    // Deletes every device of the map, the replaced ones and the leftovers
    // of an unfinished read.
    ~LutronDevices() override;

    // A controller database ("/DbXmlInfo.xml"), merged into this model.
    ReadResult parseLutronXML(QString xml);
    // A pasted integration report, merged into this model.
    ReadResult parseLutronJSON(QString json);
    // Whether parseLutronJSON would file a device from this report: one
    // with at least one button. Reads nothing into a model, logs nothing.
    static bool reportHasDevices(const QJsonDocument &report);
    // A configuration file on an open device, merged into this model (its
    // identity replaced, devices replaced by IntegrationID).
    ReadResult readConfigFromXML(QFile *file);
    ReadResult readConfigFromXML(QIODevice *file);

    // The configuration document of this model, exactly as it is stored.
    QByteArray writeConfigToXML() const;

    // Reads a configuration file into a scratch model and merges it into
    // this one only when it is whole and of the live system.
    ConfigLoad loadConfigFrom(QIODevice *file, const LutronDevices &live);
    // The acceptance test of a configuration: the same GUID (both empty
    // counts as the same), IP, Username and Password as the live system.
    bool isConfigOf(const LutronDevices &live) const;

    // Files a device under its IntegrationID; a device already there is
    // replaced (and kept until releaseReplacedDevices()).
    void insertDevice(LutronDevice *device);
    // Empties the device map in place (cached map pointers stay valid); the
    // devices are kept until releaseReplacedDevices().
    void clearDevices();
    // clearDevices(), the seven identity strings (credentials included) and
    // the leftovers of an unfinished read; the player lists and the action
    // table stay. For a read of another system.
    void clearSystem();
    // Deletes the devices that were replaced or cleared; call it once no
    // table row points to them any more.
    void releaseReplacedDevices();

    // Url of an action name, empty when the table has no such name.
    QString urlForAction(const QString &sName) const;
    // Name of the first action (in name order) with this url, else empty.
    QString actionForUrl(const QString &sUrl) const;

    QString my_sGUID;
    QString my_sIP;
    QString my_sUsername;
    QString my_sPassword;
    QString my_sProjectName;
    QString my_sAppVer;
    QString my_sXMLVer;
    LutronButton *my_pCurrentButton = nullptr;
    LutronDevice *my_pCurrentDevice = nullptr;
    QMap<QString, LutronDevice *> *my_pDeviceMap = nullptr;
    QMap<QString, MUSCDevice *> *my_pPlayerMap = nullptr;
    QStringList my_lPlayerNames;
    QStringList my_lMasterCandidates;
    QStringList my_lActionNames;
    QMap<QString, QString> my_aActionMap;

private:
    // A set: a re-read of a large database replaces every device, and each
    // insert looks its device up here.
    QSet<LutronDevice *> my_aReplacedDevices;
};

#endif // LUTRONDEVICES_H

/*
 * Plays the HTTP side of a network music player whose state can be changed from code or by
 * requests. Setters change members and then announce the XML document affected through
 * documentChanged; the documents themselves are built from the members at the moment they are
 * asked for, so there is no cached copy to keep in step. Requests arrive in answer(), which lets
 * the base class go first, then matches the path, often calls the same setters, and emits
 * commandReceived for control paths. A document set whole by the caller takes the place of the
 * built one until a null one is set.
 */
#include "SimulatedPlayer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Paths that need no state change: answer() emits commandReceived and replies with a bare ok
// element. The lookup is case-sensitive and on the full path with its slash, so "/keypress"
// matches and "/Keypress" does not. A path with a branch of its own in answer() would never reach
// this set, because the set is consulted last.
const QSet<QString> &plainCommands()
{
    // A function-local static is built on the first call and shared by all players, so callers get
    // a reference that stays valid.
    static const QSet<QString> names = {
            QStringLiteral("/Back"),
            QStringLiteral("/Skip"),
            QStringLiteral("/Sleep"),
            QStringLiteral("/keypress"),
            QStringLiteral("/Reindex"),
            QStringLiteral("/ASR"),
            QStringLiteral("/Genres"),
            QStringLiteral("/PlaylistMode"),
            QStringLiteral("/trigger"),
            QStringLiteral("/Start"),
            QStringLiteral("/TryAgain"),
            QStringLiteral("/Abort"),
            QStringLiteral("/setting"),
            QStringLiteral("/audiomodes"),
            QStringLiteral("/Action"),
            QStringLiteral("/Love"),
            QStringLiteral("/Ban"),
            QStringLiteral("/Info"),
    };
    return names;
}

} // namespace

SimulatedPlayer::SimulatedPlayer(const QHostAddress &address, const QString &name,
                                 const QString &mac, quint16 port, QObject *parent)
    : SimulatedDevice(Player, address, name, mac, port, parent), my_sGitVersion(QStringLiteral("4.1.2"))
{
    // These three are the same paths that syncChanged(), statusChanged() and the volume setters
    // pass to documentChanged(); a new long-polled document needs both halves.
    addLongPollPath(QStringLiteral("/Status"));
    addLongPollPath(QStringLiteral("/SyncStatus"));
    addLongPollPath(QStringLiteral("/Volume"));
    // The list order is the order of the elements in the document. It is filled directly rather
    // than through setStatusElement(), so no change is announced during construction.
    my_aStatusElements = {
            {QStringLiteral("album"), QStringLiteral("Kind of Blue")},
            {QStringLiteral("artist"), QStringLiteral("Miles Davis")},
            {QStringLiteral("canSeek"), QStringLiteral("1")},
            {QStringLiteral("pid"), QStringLiteral("1")},
            {QStringLiteral("prid"), QStringLiteral("1")},
            {QStringLiteral("repeat"), QStringLiteral("2")},
            {QStringLiteral("secs"), QStringLiteral("0")},
            {QStringLiteral("service"), QStringLiteral("LocalMusic")},
            {QStringLiteral("serviceName"), QStringLiteral("Library")},
            {QStringLiteral("shuffle"), QStringLiteral("0")},
            {QStringLiteral("sid"), QStringLiteral("1")},
            {QStringLiteral("song"), QStringLiteral("0")},
            {QStringLiteral("state"), QStringLiteral("pause")},
            {QStringLiteral("title1"), QStringLiteral("So What")},
            {QStringLiteral("title2"), QStringLiteral("Miles Davis")},
            {QStringLiteral("title3"), QStringLiteral("Kind of Blue")},
            {QStringLiteral("totlen"), QStringLiteral("545")},
    };
}

void SimulatedPlayer::setName(const QString &name)
{
    // The base takes the name first, since buildSyncStatus() reads it back through name();
    // announcing before that could hand out the old one.
    SimulatedDevice::setName(name);
    syncChanged();
}

void SimulatedPlayer::setModel(const QString &model)
{
    // The model shows up in three attributes of the document, model, modelName and the icon path,
    // all read through model() when it is built.
    SimulatedDevice::setModel(model);
    syncChanged();
}

// --- SyncStatus

QString SimulatedPlayer::syncStatusEtag() const
{
    return etag(QStringLiteral("/SyncStatus"));
}
void SimulatedPlayer::bumpSyncStatus()
{
    // Announces a change without altering any value, for callers that want pollers to see a new
    // round of the same content.
    syncChanged();
}
void SimulatedPlayer::syncChanged()
{
    documentChanged(QStringLiteral("/SyncStatus"));
}

QByteArray SimulatedPlayer::syncStatusDocument() const
{
    // The test is isNull(), not isEmpty(): an empty but non-null array is served as the document,
    // while QByteArray() goes back to the built one. As long as a document is set, the other
    // setters still store their values and announce a change, but those values don't show.
    if (!my_aSyncDocument.isNull())
        return withEtag(my_aSyncDocument, QStringLiteral("/SyncStatus"));
    return buildSyncStatus();
}

// Collects the attributes as ordered pairs first and writes them afterwards, so that scripted
// attributes and removals can act on the list before any text exists. Child elements follow in a
// fixed order: master, slaves, upgrade progress, extra XML.
QByteArray SimulatedPlayer::buildSyncStatus() const
{
    QList<QPair<QString, QString>> attrs;
    attrs << qMakePair(QStringLiteral("etag"), syncStatusEtag())
          << qMakePair(QStringLiteral("model"), model())
          << qMakePair(QStringLiteral("modelName"), model())
          << qMakePair(QStringLiteral("name"), name())
          << qMakePair(QStringLiteral("brand"), QStringLiteral("Quilo"))
          << qMakePair(QStringLiteral("mac"), mac().toUpper())
          << qMakePair(QStringLiteral("icon"), QStringLiteral("/images/players/") + model() + QStringLiteral(".png"))
          << qMakePair(QStringLiteral("volume"), QString::number(my_nVolume))
          << qMakePair(QStringLiteral("db"), QString::number(my_fDb, 'f', 1))
          << qMakePair(QStringLiteral("schemaVersion"), QStringLiteral("25"));
    // Group and zone attributes are left out altogether when unset, rather than written empty or
    // as "false".
    if (!my_sGroupName.isEmpty())
        attrs << qMakePair(QStringLiteral("group"), my_sGroupName);
    if (my_bZoneMaster)
        attrs << qMakePair(QStringLiteral("zoneMaster"), QStringLiteral("true"));
    if (my_bZoneSlave)
        attrs << qMakePair(QStringLiteral("zoneSlave"), QStringLiteral("true"));
    if (!my_sZoneName.isEmpty())
        attrs << qMakePair(QStringLiteral("zone"), my_sZoneName);
    // Scripted attributes join after the built-in ones and before the removal check below, so a
    // removed name is dropped whichever source it came from.
    for (const auto &extra : my_aSyncAttributes)
        setPair(attrs, extra.first, extra.second);
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SyncStatus";
    for (const auto &a : attrs) {
        if (my_aRemovedSyncAttributes.contains(a.first))
            continue;
        // Only the value is escaped. The name goes in as it is and has to be a valid XML attribute
        // name.
        doc += ' ' + a.first.toUtf8() + "=\"" + xmlEscape(a.second) + '"';
    }
    doc += ">\n";
    if (!my_sMasterAddress.isEmpty())
        doc += "  <master port=\"11000\">" + xmlEscape(my_sMasterAddress) + "</master>\n";
    for (const QString &s : my_aSlaves)
        doc += "  <slave id=\"" + xmlEscape(s) + "\" port=\"11000\"/>\n";
    // Progress is written for stages 1 and 2 only. With setUpgradeStage(0, 5, 2, 40) the numbers
    // are stored but none of the four elements appears.
    if (my_nUpgradeStage == 1 || my_nUpgradeStage == 2) {
        doc += my_nUpgradeStage == 1 ? "  <UpgradeStatusStage1/>\n" : "  <UpgradeStatusStage2/>\n";
        doc += "  <total>" + QByteArray::number(my_nUpgradeTotal) + "</total>\n";
        doc += "  <step>" + QByteArray::number(my_nUpgradeStep) + "</step>\n";
        doc += "  <percent>" + QByteArray::number(my_nUpgradePercent) + "</percent>\n";
    }
    // Inserted unescaped as children of SyncStatus, so it must be well-formed XML by itself or the
    // whole document stops parsing.
    doc += my_aSyncExtra;
    doc += "</SyncStatus>\n";
    return doc;
}

void SimulatedPlayer::setSyncStatusAttribute(const QString &name, const QString &value)
{
    // Setting a name undoes an earlier removal; without this the new value would be stored but
    // still skipped by buildSyncStatus().
    my_aRemovedSyncAttributes.remove(name);
    setPair(my_aSyncAttributes, name, value);
    syncChanged();
}

void SimulatedPlayer::removeSyncStatusAttribute(const QString &name)
{
    // Only marks the name as hidden. A value scripted earlier stays in my_aSyncAttributes, and
    // built-in attributes, even etag, can be hidden the same way.
    my_aRemovedSyncAttributes.insert(name);
    syncChanged();
}

void SimulatedPlayer::setGroup(const QString &groupName, const QString &masterAddress,
                               const QStringList &slaveAddresses)
{
    // All three parts are replaced together, followed by one announcement, so pollers never see a
    // new group name with the old slaves.
    my_sGroupName = groupName;
    my_sMasterAddress = masterAddress;
    my_aSlaves = slaveAddresses;
    syncChanged();
}

void SimulatedPlayer::clearGroup()
{
    // Empty values make buildSyncStatus() omit the group attribute and the master and slave
    // elements. Zone settings are separate and stay as they are.
    setGroup(QString(), QString(), QStringList());
}

void SimulatedPlayer::setZone(bool zoneMaster, bool zoneSlave, const QString &zoneName)
{
    my_bZoneMaster = zoneMaster;
    my_bZoneSlave = zoneSlave;
    my_sZoneName = zoneName;
    syncChanged();
}

void SimulatedPlayer::setVolume(int volume)
{
    // Stored without a range check; only the "/Volume" request clamps to 0..100, so code can set
    // values outside that. The db value is not derived from it and keeps what setDb() gave.
    my_nVolume = volume;
    syncChanged();
    // The volume appears in both SyncStatus and the Volume document, so both have to be announced
    // or pollers of one would miss the change.
    documentChanged(QStringLiteral("/Volume"));
}

int SimulatedPlayer::volume() const
{
    return my_nVolume;
}

void SimulatedPlayer::setDb(double db)
{
    my_fDb = db;
    syncChanged();
    documentChanged(QStringLiteral("/Volume"));
}

void SimulatedPlayer::setUpgradeStage(int stage, int total, int step, int percent)
{
    my_nUpgradeStage = stage;
    my_nUpgradeTotal = total;
    my_nUpgradeStep = step;
    my_nUpgradePercent = percent;
    syncChanged();
}

void SimulatedPlayer::setSyncStatusExtra(const QByteArray &xml)
{
    my_aSyncExtra = xml;
    syncChanged();
}

void SimulatedPlayer::setSyncStatusDocument(const QByteArray &document)
{
    my_aSyncDocument = document;
    syncChanged();
}

// --- Status

QString SimulatedPlayer::statusEtag() const
{
    return etag(QStringLiteral("/Status"));
}
void SimulatedPlayer::bumpStatus()
{
    statusChanged();
}
void SimulatedPlayer::statusChanged()
{
    documentChanged(QStringLiteral("/Status"));
}

// Follows the same rule as syncStatusDocument(): null means built from the elements, anything else
// is served in their place.
QByteArray SimulatedPlayer::statusDocument() const
{
    if (!my_aStatusDocument.isNull())
        return withEtag(my_aStatusDocument, QStringLiteral("/Status"));
    return buildStatus();
}

QByteArray SimulatedPlayer::buildStatus() const
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status etag=\""
            + statusEtag().toUtf8() + "\">\n";
    for (const auto &e : my_aStatusElements) {
        const QByteArray tag = e.first.toUtf8();
        // The text is escaped but the tag name is not, so element names have to be valid XML
        // names.
        doc += "  <" + tag + '>' + xmlEscape(e.second) + "</" + tag + ">\n";
    }
    doc += "</status>\n";
    return doc;
}

// With notify false the text changes but nothing is announced. Several elements can be changed
// that way and then published as one change, either by bumpStatus() or by passing true on the last
// one.
void SimulatedPlayer::setStatusText(const QString &name, const QString &text, bool notify)
{
    setPair(my_aStatusElements, name, text);
    if (notify)
        statusChanged();
}

void SimulatedPlayer::setStatusElement(const QString &name, const QString &text)
{
    setStatusText(name, text, true);
}

void SimulatedPlayer::removeStatusElement(const QString &name)
{
    // Walks from the end so that removeAt() does not shift entries still to be visited; every
    // entry with that name goes. The change is announced even if nothing matched.
    for (int i = my_aStatusElements.size() - 1; i >= 0; --i) {
        if (my_aStatusElements.at(i).first == name)
            my_aStatusElements.removeAt(i);
    }
    statusChanged();
}

// Looks in the element list only, so it doesn't reflect a document given to setStatusDocument().
// The first match wins, and an unknown name gives a null string, which tells it apart from an
// element with empty but non-null text.
QString SimulatedPlayer::statusElement(const QString &name) const
{
    for (const auto &e : my_aStatusElements) {
        if (e.first == name)
            return e.second;
    }
    return QString();
}

void SimulatedPlayer::setPlayState(const QString &state)
{
    setStatusElement(QStringLiteral("state"), state);
}

void SimulatedPlayer::setStatusDocument(const QByteArray &document)
{
    my_aStatusDocument = document;
    statusChanged();
}

// --- Other documents

void SimulatedPlayer::setServicesDocument(const QByteArray &document)
{
    // Unlike the Status and SyncStatus setters, this one and the next three announce nothing: the
    // new content is simply there on the next request. A null document brings back the default
    // answer.
    my_aServices = document;
}
void SimulatedPlayer::setCaptureDocument(const QByteArray &document)
{
    my_aCapture = document;
}
void SimulatedPlayer::setPresetsDocument(const QByteArray &document)
{
    my_aPresets = document;
}
void SimulatedPlayer::setSettingsDocument(const QByteArray &document)
{
    my_aSettings = document;
}
void SimulatedPlayer::setPlaylist(qint64 length, qint64 id, const QString &name)
{
    my_nPlaylistLength = length;
    my_nPlaylistId = id;
    my_sPlaylistName = name;
}
// Makes up rows for the half-open range from start to end, clipped to 0 and length. With length
// 10, start 8 and end 12 give rows 8 and 9; start -3 and end 2 give rows 0 and 1. A start at or
// past the length gives a playlist with no songs. Each song's ids and texts come from its row
// number, so a reader can check that a row landed in the right place.
QByteArray SimulatedPlayer::playlistWindow(qint64 start, qint64 end, qint64 length, qint64 id, const QString &name)
{
    QByteArray document = "<playlist name=\"" + xmlEscape(name) + "\" id=\"" + QByteArray::number(id)
            + "\" modified=\"0\">";
    for (qint64 row = qMax<qint64>(start, 0); row < qMin(end, length); ++row) {
        const QByteArray n = QByteArray::number(row);
        document += "<song id=\"" + n + "\" songid=\"s" + n + "\" albumid=\"al" + n
                + "\" service=\"LocalMusic\"><title>Song " + n + "</title><art>Artist " + n
                + "</art><alb>Album " + n + "</alb></song>";
    }
    return document + "</playlist>\n";
}
void SimulatedPlayer::setGitVersion(const QString &version)
{
    my_sGitVersion = version;
}
QString SimulatedPlayer::gitVersion() const
{
    return my_sGitVersion;
}
QStringList SimulatedPlayer::addedSlaves() const
{
    return my_aAddedSlaves;
}

QByteArray SimulatedPlayer::defaultServicesDocument()
{
    return QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<services sid=\"1\">\n"
            "  <service id=\"LocalMusic\" name=\"LocalMusic\" type=\"LocalMusic\" displayname=\"Library\""
            " icon=\"/Sources/images/LibraryIcon.png\" url=\"/Browse?service=LocalMusic\">\n"
            "    <search prompt=\"Search library\" parameterName=\"expr\"/>\n"
            "  </service>\n"
            "  <service id=\"TuneIn\" name=\"TuneIn\" type=\"RadioService\" displayname=\"TuneIn\""
            " icon=\"/Sources/images/TuneInIcon.png\" url=\"/RadioBrowse?service=TuneIn\"/>\n"
            "  <service id=\"Capture\" name=\"Capture\" type=\"Capture\" displayname=\"Inputs\"/>\n"
            "  <service id=\"Alarms\" name=\"Alarms\" type=\"Alarms\" displayname=\"Alarms\"/>\n"
            "</services>\n");
}

// The URL values are already percent-encoded inside the attributes, so a client has to decode them
// once to get the plain form.
QByteArray SimulatedPlayer::defaultCaptureDocument()
{
    return QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<radiotime service=\"Capture\">\n"
            "  <item URL=\"Capture%3Abluez%3Abluetooth\" image=\"/images/capture/ic_bluetooth.png\""
            " text=\"Bluetooth\" inputType=\"bluetooth\" id=\"input0\" serviceType=\"CaptureService\" type=\"audio\"/>\n"
            "  <item URL=\"Capture%3Ahw%3A1%2C0%2F1%2F25%2F2%3Fid%3Dinput1\" image=\"/images/capture/ic_opticalinput.png\""
            " text=\"Optical\" inputType=\"spdif\" id=\"input1\" serviceType=\"CaptureService\" type=\"audio\"/>\n"
            "</radiotime>\n");
}

// Written as raw XML that never passes xmlEscape(), which is why the ampersands in the image
// addresses are spelled out as entities.
QByteArray SimulatedPlayer::defaultPresetsDocument()
{
    return QByteArrayLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<presets prid=\"1\">\n"
            "  <preset id=\"1\" name=\"Morning Jazz\" url=\"TuneIn:s12345\" volume=\"25\""
            " image=\"/Artwork?service=TuneIn&amp;url=s12345\"/>\n"
            "  <preset id=\"2\" name=\"Evening Classics\" url=\"TuneIn:s67890\" volume=\"20\""
            " image=\"/Artwork?service=TuneIn&amp;url=s67890\"/>\n"
            "</presets>\n");
}

// One image serves every artwork request. It is decoded from base64 on the first call and kept for
// later ones.
QByteArray SimulatedPlayer::pngImage()
{
    static const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=");
    return png;
}

// The db value has one decimal, so -20 is written as "-20.0". The etag is the one for "/Volume",
// which setVolume() and setDb() announce; mute is constant.
QByteArray SimulatedPlayer::buildVolume() const
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<volume db=\""
            + QByteArray::number(my_fDb, 'f', 1) + "\" mute=\"0\" etag=\""
            + etag(QStringLiteral("/Volume")).toUtf8() + "\">"
            + QByteArray::number(my_nVolume) + "</volume>\n";
}

// Returns true once the response is filled in and false for a request this class doesn't handle.
// State is changed before commandReceived is emitted, so a directly connected slot that looks at
// the player sees the result of the command.
bool SimulatedPlayer::answer(const LoggedRequest &request, SimHttpResponse &response)
{
    // The base goes first, so whatever it answers takes precedence over the built-in paths below.
    if (SimulatedDevice::answer(request, response))
        return true;
    // Only requests on the player's main port get these documents; one that came in on another
    // port and was not taken by the base is left unanswered here.
    if (request.port != port())
        return false;
    const QString &path = request.path;

    if (path == QLatin1String("/Status")) {
        response.body = statusDocument();
        return true;
    }
    if (path == QLatin1String("/SyncStatus")) {
        response.body = syncStatusDocument();
        return true;
    }
    if (path == QLatin1String("/Services")) {
        response.body = my_aServices.isNull() ? defaultServicesDocument() : my_aServices;
        return true;
    }
    if (path == QLatin1String("/RadioBrowse")) {
        const QString service = request.queryValue(QStringLiteral("service"));
        // Only the Capture service has content. Other services get an empty radiotime element
        // carrying the name that was asked for.
        if (service == QLatin1String("Capture"))
            response.body = my_aCapture.isNull() ? defaultCaptureDocument() : my_aCapture;
        else
            response.body = "<radiotime service=\"" + xmlEscape(service) + "\"/>\n";
        return true;
    }
    if (path == QLatin1String("/GitVersion")) {
        response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gitVersion><version>"
                + xmlEscape(my_sGitVersion) + "</version></gitVersion>\n";
        emit commandReceived(QStringLiteral("GitVersion"), request);
        return true;
    }
    if (path == QLatin1String("/Presets")) {
        response.body = my_aPresets.isNull() ? defaultPresetsDocument() : my_aPresets;
        return true;
    }
    if (path == QLatin1String("/Volume")) {
        // Without a level this is a plain read and emits no command. With one, 150 becomes 100 and
        // -5 becomes 0, while "abc" leaves the volume alone but is still reported as a command.
        if (request.hasQueryItem(QStringLiteral("level"))) {
            bool ok = false;
            const int level = request.queryValue(QStringLiteral("level")).toInt(&ok);
            if (ok)
                setVolume(qBound(0, level, 100));
            emit commandReceived(QStringLiteral("Volume"), request);
        }
        // Built after the level is applied, so the reply already carries the new volume and etag.
        response.body = buildVolume();
        return true;
    }
    if (path == QLatin1String("/Settings")) {
        response.body = my_aSettings.isNull()
                ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings schemaVersion=\"25\"/>\n")
                : my_aSettings;
        return true;
    }
    if (path == QLatin1String("/GetSettings")) {
        QJsonObject settings;
        // Echoes the requested settings back with the values they came with. A body that isn't a
        // JSON object, or has no "settings" object, falls through as empty objects and gives
        // {"settings":{}}.
        const QJsonObject asked = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("settings")).toObject();
        for (auto it = asked.constBegin(); it != asked.constEnd(); ++it)
            settings.insert(it.key(), it.value());
        QJsonObject root;
        root.insert(QStringLiteral("settings"), settings);
        response.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
        response.contentType = "application/json";
        return true;
    }
    // The suffix test also covers the icon paths named in the other documents. A ".jpg" path gets
    // PNG data too, labelled image/png.
    if (path == QLatin1String("/Artwork") || path.endsWith(QLatin1String(".png"))
        || path.endsWith(QLatin1String(".jpg"))) {
        response.body = pngImage();
        response.contentType = "image/png";
        return true;
    }
    if (path == QLatin1String("/Play") || path == QLatin1String("/Pause")
        || path == QLatin1String("/Stop")) {
        const QString state = path == QLatin1String("/Play") ? QStringLiteral("play")
                : path == QLatin1String("/Pause")            ? QStringLiteral("pause")
                                                             : QStringLiteral("stop");
        setPlayState(state);
        // mid(1) drops the leading slash, so "/Play" is reported as "Play".
        emit commandReceived(path.mid(1), request);
        response.body = "<state>" + state.toUtf8() + "</state>\n";
        return true;
    }
    if (path == QLatin1String("/Repeat") || path == QLatin1String("/Shuffle")) {
        const QString value = request.queryValue(QStringLiteral("state"));
        // "/Repeat" sets the element "repeat" and "/Shuffle" sets "shuffle". An empty state leaves
        // the element untouched, yet the command is still reported and the reply is an empty
        // element.
        if (!value.isEmpty())
            setStatusElement(path.mid(1).toLower(), value);
        emit commandReceived(path.mid(1), request);
        response.body = "<" + path.mid(1).toLower().toUtf8() + ">" + xmlEscape(value) + "</"
                + path.mid(1).toLower().toUtf8() + ">\n";
        return true;
    }
    if (path == QLatin1String("/AddSlave")) {
        const QString slave = request.queryValue(QStringLiteral("slave"));
        const QString group = request.queryValue(QStringLiteral("group"));
        if (!slave.isEmpty()) {
            // my_aAddedSlaves is a log of requests while my_aSlaves is the current membership.
            // Adding the same slave twice gives two log entries but one slave element, and
            // "/RemoveSlave" never shortens the log.
            my_aAddedSlaves.append(slave);
            if (!my_aSlaves.contains(slave))
                my_aSlaves.append(slave);
            // A request without a group name keeps the one already set.
            if (!group.isEmpty())
                my_sGroupName = group;
            syncChanged();
        }
        emit commandReceived(QStringLiteral("AddSlave"), request);
        response.body = "<addSlave><slave id=\"" + xmlEscape(slave) + "\" port=\"11000\"/></addSlave>\n";
        return true;
    }
    if (path == QLatin1String("/RemoveSlave")) {
        my_aSlaves.removeAll(request.queryValue(QStringLiteral("slave")));
        // The name goes only when the last slave has left and there is no master either; a player
        // that is itself grouped under a master keeps its group name.
        if (my_aSlaves.isEmpty() && my_sMasterAddress.isEmpty())
            my_sGroupName.clear();
        syncChanged();
        emit commandReceived(QStringLiteral("RemoveSlave"), request);
        response.body = "<ok/>\n";
        return true;
    }
    if (path == QLatin1String("/Playlist")) {
        // The presence of "start" picks the form: with it, the songs of that window; without it,
        // only name, id and length. A missing or unreadable number counts as 0 in toLongLong(), so
        // an "end" that doesn't parse gives no songs.
        if (request.hasQueryItem(QStringLiteral("start"))) {
            response.body = playlistWindow(request.queryValue(QStringLiteral("start")).toLongLong(),
                                           request.queryValue(QStringLiteral("end")).toLongLong(),
                                           my_nPlaylistLength, my_nPlaylistId, my_sPlaylistName);
        } else {
            response.body = "<playlist><name>" + xmlEscape(my_sPlaylistName) + "</name><id>"
                    + QByteArray::number(my_nPlaylistId) + "</id><length>"
                    + QByteArray::number(my_nPlaylistLength) + "</length></playlist>\n";
        }
        return true;
    }
    if (plainCommands().contains(path)) {
        emit commandReceived(path.mid(1), request);
        response.body = "<ok/>\n";
        return true;
    }
    // Nothing matched, and the response has not been touched by this class.
    return false;
}

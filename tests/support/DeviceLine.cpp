/*
 * Reads the text of a device file into records and turns a record into a running device on a farm.
 * parseText hands each line to parseLine, which splits it into words, checks them and fills one
 * record; no farm is touched until create or createIPort is called on it. The two split the work
 * by bIPort: each returns null for a record that belongs to the other.
 */
#include "DeviceLine.h"

#include "DeviceFarm.h"

#include <QDebug>

namespace {

// Splits on blanks, keeping "quoted values" (with \" inside) whole.
bool splitWords(const QString &line, QStringList *words, QString *error)
{
    QString current;
    bool inQuote = false;
    // Remembers that a quote was opened in this word, so that a bare "" still counts as a word
    // although current stays empty.
    bool any = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuote) {
            // Inside quotes a backslash takes the next character as it is, so \" does not end the
            // value. Outside quotes it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                current += line.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote may open in the middle of a word: name="Living Room" becomes the single word
            // name=Living Room.
            inQuote = true;
            any = true;
        } else if (c.isSpace()) {
            if (any || !current.isEmpty())
                words->append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (inQuote) {
        *error = QStringLiteral("unterminated quote");
        return false;
    }
    // The last word has no blank behind it, so the loop has not stored it yet.
    if (any || !current.isEmpty())
        words->append(current);
    return true;
}

} // namespace

bool DeviceLine::parseLine(const QString &line, DeviceLine *device, bool *isEmpty, QString *error)
{
    *isEmpty = false;
    QString text = line.trimmed();
    // Only a '#' that is the first non-blank character makes a comment; further on it is part of a
    // word.
    if (text.isEmpty() || text.startsWith(QLatin1Char('#'))) {
        *isEmpty = true;
        return true;
    }
    QStringList words;
    if (!splitWords(text, &words, error))
        return false;
    if (words.size() < 2) {
        *error = QStringLiteral("expected: player|keypad|lutron|iport ADDRESS [key=value ...]");
        return false;
    }
    // Filled locally and copied out at the end, so a refused line leaves the caller's record
    // unchanged.
    DeviceLine s;
    const QString kind = words.at(0).toLower();
    if (kind == QLatin1String("keypad"))
        s.bKeypad = true;
    else if (kind == QLatin1String("iport"))
        s.bIPort = true;
    else if (kind == QLatin1String("lutron")) {
        s.bLutron = true;
        // Set before the keys are read, so port= on the line still wins.
        s.nPort = 80;
    } else if (kind != QLatin1String("player")) {
        *error = QStringLiteral("unknown device kind \"%1\"").arg(words.at(0));
        return false;
    }
    s.aAddress = QHostAddress(words.at(1));
    if (!DeviceFarm::isLoopback(s.aAddress)) {
        *error = QStringLiteral("\"%1\" is not a 127.0.0.0/8 address").arg(words.at(1));
        return false;
    }
    for (int i = 2; i < words.size(); ++i) {
        const QString &w = words.at(i);
        const int eq = w.indexOf(QLatin1Char('='));
        // Refuses a missing '=' (-1) and an empty key (0). Only the first '=' splits: name=A=B
        // gives the value A=B.
        if (eq <= 0) {
            *error = QStringLiteral("expected key=value, got \"%1\"").arg(w);
            return false;
        }
        const QString key = w.left(eq).toLower();
        const QString value = w.mid(eq + 1);
        if (key == QLatin1String("name")) {
            s.sName = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            const uint p = value.toUInt(&ok);
            // toUInt already fails for signs of minus and other text, so 0 and values too large
            // for quint16 are left to refuse.
            if (!ok || p == 0 || p > 65535) {
                *error = QStringLiteral("bad port \"%1\"").arg(value);
                return false;
            }
            s.nPort = quint16(p);
        } else if (key == QLatin1String("mac")) {
            s.sMac = SimulatedDevice::normalizeMac(value);
            if (s.sMac.isEmpty()) {
                *error = QStringLiteral("bad MAC address \"%1\"").arg(value);
                return false;
            }
        } else if (key == QLatin1String("model")) {
            s.sModel = value;
        } else if (key == QLatin1String("class")) {
            bool ok = false;
            // 0 is accepted and means the same as no class key, since create sets only a nonzero
            // class.
            s.nClass = value.toInt(&ok);
            if (!ok || s.nClass < 0 || s.nClass > 65535) {
                *error = QStringLiteral("bad class \"%1\"").arg(value);
                return false;
            }
        } else if (key == QLatin1String("version")) {
            s.sVersion = value;
        } else if (key == QLatin1String("upgrade")) {
            // Another value leaves the flag false without an error. The comparison is
            // case-sensitive; only the kind and the keys are lowercased.
            s.bUpgradeAvailable = value == QLatin1String("available") || value == QLatin1String("yes")
                    || value == QLatin1String("true");
        } else if (s.bLutron && key == QLatin1String("database")) {
            // This key and the next three are taken on a lutron line only; for other kinds they
            // end in the unknown key error.
            s.sDatabaseFile = value;
        } else if (s.bLutron && key == QLatin1String("username")) {
            s.sUsername = value;
        } else if (s.bLutron && key == QLatin1String("password")) {
            s.sPassword = value;
        } else if (s.bLutron && key == QLatin1String("prompt")) {
            if (value != QLatin1String("GNET") && value != QLatin1String("QNET")) {
                *error = QStringLiteral("bad prompt \"%1\" (GNET or QNET)").arg(value);
                return false;
            }
            s.sPrompt = value;
        } else if (key == QLatin1String("keys") && s.bIPort) {
            bool ok = false;
            s.nKeys = value.toInt(&ok);
            if (!ok || s.nKeys < 0 || s.nKeys > 1000) {
                *error = QStringLiteral("bad key count \"%1\"").arg(value);
                return false;
            }
        } else {
            *error = QStringLiteral("unknown key \"%1\"").arg(key);
            return false;
        }
    }
    *device = s;
    return true;
}

bool DeviceLine::parseText(const QString &text, QList<DeviceLine> *devices, QString *error)
{
    // A carriage return left at a line's end is removed by the trimming in parseLine.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        DeviceLine device;
        bool empty = false;
        QString e;
        // Blank and comment lines count towards the number reported. Devices from earlier lines
        // stay in the list after an error.
        if (!parseLine(lines.at(i), &device, &empty, &e)) {
            *error = QStringLiteral("line %1: %2").arg(i + 1).arg(e);
            return false;
        }
        if (!empty)
            devices->append(device);
    }
    return true;
}

SimulatedIPortKeypad *DeviceLine::createIPort(DeviceFarm *farm) const
{
    if (!bIPort)
        return nullptr;
    // 11000 is the record's default port, so it stands for "not given" and becomes 10001, even if
    // the line says port=11000; port=12000 is kept. An empty MAC is passed as a null string, for
    // which the farm derives one.
    SimulatedIPortKeypad *k = farm->addIPortKeypad(aAddress, sModel, sMac.isEmpty() ? QString() : sMac,
                                                   nPort == 11000 ? quint16(10001) : nPort);
    if (!k)
        return nullptr;
    if (!sVersion.isEmpty())
        k->setVersion(sVersion);
    k->setKeyCount(nKeys);
    return k;
}

SimulatedDevice *DeviceLine::create(DeviceFarm *farm) const
{
    if (bIPort)
        return nullptr;
    if (bLutron) {
        // Built here so that database, login and prompt are set before the farm takes it over.
        // Until then this method owns it and must delete it on failure.
        auto *controller = new SimulatedLutronController(aAddress, sName, nPort);
        if (!sDatabaseFile.isEmpty() && !controller->setDatabaseFile(sDatabaseFile)) {
            qWarning().noquote() << QStringLiteral("quilo-sim: cannot read ") + sDatabaseFile;
            delete controller;
            return nullptr;
        }
        // Both parts are set in one call, so a part not given is filled with the controller's
        // current value.
        controller->setCredentials(sUsername.isEmpty() ? controller->username() : sUsername,
                                   sPassword.isEmpty() ? controller->password() : sPassword);
        // QNET is sent on as "QNET> ".
        if (!sPrompt.isEmpty())
            controller->setPrompt(sPrompt.toLatin1() + "> ");
        return farm->addDevice(controller) ? controller : nullptr;
    }
    SimulatedDevice *d = bKeypad ? static_cast<SimulatedDevice *>(farm->addKeypad(aAddress, sName, sMac, nPort))
                                 : farm->addPlayer(aAddress, sName, sMac, nPort);
    if (!d)
        return nullptr;
    if (!sModel.isEmpty())
        d->setModel(sModel);
    if (nClass)
        d->setDiscoveryClass(nClass);
    if (auto *k = qobject_cast<SimulatedKeypad *>(d)) {
        if (!sVersion.isEmpty())
            k->setVersion(sVersion);
        k->setUpgradeAvailable(bUpgradeAvailable);
    } else if (!sVersion.isEmpty()) {
        // A device that is not a keypad came from addPlayer above, so the cast holds.
        static_cast<SimulatedPlayer *>(d)->setGitVersion(sVersion);
    }
    return d;
}

#ifndef DEVICELINE_H
#define DEVICELINE_H

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

class DeviceFarm;
class SimulatedDevice;
class SimulatedIPortKeypad;

// One device line of the standalone simulator's device file:
//   player 127.0.0.2 name="Living Room" port=11000 mac=00:11:22:33:44:55 model=Q500 class=1
//   keypad 127.0.0.4 name="Front Door" version=2.1.7 upgrade=available
//   lutron 127.0.0.9 name="Main Repeater" database=DbXmlInfo.xml username=lutron password=integration prompt=QNET
//   iport 127.0.0.6 model="iPort SM Keypad" mac=00:11:22:33:44:66 keys=8
// '#' starts a comment; values with blanks are quoted.
struct DeviceLine
{
    bool bKeypad = false;
    bool bLutron = false; // a Lutron controller (HTTP on 80, Telnet on 23)
    // An iPort keypad (TCP 10001, never announced); takes model, mac, version, keys.
    bool bIPort = false;
    int nKeys = 6;
    QHostAddress aAddress;
    quint16 nPort = 11000;
    QString sName;
    QString sMac;
    QString sModel;
    int nClass = 0; // 0: the kind's default
    QString sVersion;
    bool bUpgradeAvailable = false;
    // Lutron controller only: database file (empty: the built-in demo
    // database), login and the prompt's kind ("GNET" or "QNET").
    QString sDatabaseFile;
    QString sUsername;
    QString sPassword;
    QString sPrompt;

    // False with a reason for a malformed line; an empty or comment line
    // gives true with *isEmpty set.
    static bool parseLine(const QString &line, DeviceLine *device, bool *isEmpty, QString *error);
    // Whole file text; the first error stops with its line number.
    static bool parseText(const QString &text, QList<DeviceLine> *devices, QString *error);

    // Adds the device to the farm; null when it could not start (or is an iPort keypad).
    SimulatedDevice *create(DeviceFarm *farm) const;
    SimulatedIPortKeypad *createIPort(DeviceFarm *farm) const;
};

#endif // DEVICELINE_H

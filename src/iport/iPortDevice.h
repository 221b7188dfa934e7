#ifndef IPORTDEVICE_H
#define IPORTDEVICE_H

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class iPortButton;

// One iPort keypad: what its probe answer said, or what a configuration file
// holds for it. The record owns its buttons.
class iPortDevice : public QObject
{
    Q_OBJECT

public:
    iPortDevice();
    ~iPortDevice() override;

    // Empties the texts, deletes every button and resets the control count;
    // the port keeps its value.
    void cleariPortDevice();

    // What tells two keypads apart: the MAC address, or the address for a
    // keypad that did not report one (else every such keypad is the same).
    QString identity() const;

    QString IP;
    int port = 10001;
    QString deviceid;
    QString model;
    QString modelIP;
    QString macaddr;
    QString version;
    QString uptime;
    QList<iPortButton *> rawButtons;
    QStringList keyLabels;
    QList<iPortButton *> buttons;
    int controlCount = 0;
};

#endif // IPORTDEVICE_H

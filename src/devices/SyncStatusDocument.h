#ifndef SYNCSTATUSDOCUMENT_H
#define SYNCSTATUSDOCUMENT_H

#include <QString>
#include <QVector>

// One finding of a "/SyncStatus" document, in document order. Players and
// keypads answer the same document; each device applies the kinds it knows
// one by one, so the reading itself needs no device and no network.
struct SyncStatusItem
{
    enum Kind {
        // Of the "SyncStatus" element, one per attribute.
        Model,
        // Elements.
        Stage1,
        Stage2,
        Total,
        Step,
        Percent,
        Retry,
        Error,
        Abortable,
        // More attributes of "SyncStatus".
        Etag,
        Group,
        Volume,
        OutLevel,
        Icon,
        ZoneSlave,
        ZoneMaster,
        Zone,
        // More elements.
        Bluetooth,
        Slave,
        Master,
        Git
    };
    Kind eKind = Model;
    QString sModel; // Model
    int nValue = 0; // the counters, Volume, OutLevel (only valid numbers are read)
    // Etag, Group, Icon, Zone, Git; Master when bText; Slave's "id" when
    // bHasId; Bluetooth's "id" ("" when absent).
    QString sText;
    bool bText = false; // Master: its content was character data
    bool bTrue = false; // ZoneSlave, ZoneMaster: the value was "true"
    bool bHasId = false; // Slave: it carried an "id"
    QString sCodec; // Bluetooth: "codec", "None" when absent
    QString sName; // Bluetooth: "name" when bHasName
    bool bHasName = false;
};

// A "/SyncStatus" body read up to its end or its first error. Element names
// are matched exactly wherever they stand (nesting does not matter); an
// element whose value is text reads the token right after it, and when that
// is no text the element is skipped and the token looked at like any other.
struct SyncStatusDocument
{
    QVector<SyncStatusItem> aItems;
    bool bError = false;
};

SyncStatusDocument parseSyncStatusDocument(const QString &sBody);

// Nearest integer, halves upward; false for a value no int can hold.
bool roundedLevel(double dValue, int &nLevel);
bool roundedLevel(const QString &sText, int &nLevel);

#endif // SYNCSTATUSDOCUMENT_H

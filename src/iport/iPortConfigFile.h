#ifndef IPORTCONFIGFILE_H
#define IPORTCONFIGFILE_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class QIODevice;
class iPortDevice;

// The iPort configuration document: the configured keypads, their keys and
// the player and action bound to each control. The same bytes are saved to
// a file and posted to the hub player.
class iPortConfigFile
{
public:
    enum ReadResult { Read, // a document of type iPort, read whole
                      NotIPort, // no devices element of type "iPort"
                      Damaged }; // of type iPort, but it breaks off with an XML error

    // The document for the keypads; actions become urls through the map.
    // Characters XML cannot carry are left out; *pError is empty unless the
    // writer failed, when the bytes are no document to keep.
    static QByteArray write(const QList<iPortDevice *> &lDevices,
                            const QMap<QString, QString> &aActionMap, QString *pError = nullptr);

    // Reads the document from the start of the device into new records
    // (appended to *pDevices, owned by the caller); urls become action
    // names through the map. On anything but Read nothing is appended.
    static ReadResult read(QIODevice *pDevice, const QMap<QString, QString> &aActionMap,
                           QList<iPortDevice *> *pDevices);
    static ReadResult read(const QByteArray &document, const QMap<QString, QString> &aActionMap,
                           QList<iPortDevice *> *pDevices);
};

#endif // IPORTCONFIGFILE_H

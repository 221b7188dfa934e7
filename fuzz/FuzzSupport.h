#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

// Shared by the fuzz targets: a headless application, a quiet log, devices
// whose requests never reach a network, and input splitting.

#include "devices/AbstractQuiloDevice.h"
#include "iport/ControlActionTable.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A target that links the widget layer may raise a box, which needs a widget
// application; pixmaps alone need only a GUI one.
#ifdef QT_WIDGETS_LIB
#include <QApplication>
using FuzzApplication = QApplication;
#else
#include <QGuiApplication>
using FuzzApplication = QGuiApplication;
#endif

namespace fuzz {

// Every message of the parsers would otherwise be printed per execution;
// a fatal one is a finding and must still end the run.
inline void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "qFatal: %s\n", message.toLocal8Bit().constData());
        abort();
    }
    static const bool bVerbose = qEnvironmentVariableIsSet("QUILO_FUZZ_VERBOSE");
    if (bVerbose)
        fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The pages' action table (names, and name to url), built once.
struct ActionTable
{
    QStringList lNames;
    QMap<QString, QString> aMap;
};
inline const ActionTable &actionTable()
{
    static const ActionTable aTable = []() {
        ActionTable aBuilt;
        ControlActionTable::fillActions(aBuilt.lNames, aBuilt.aMap);
        return aBuilt;
    }();
    return aTable;
}

// The application lives for the whole run.
inline void initApplication()
{
    static int argc = 1;
    static char name[] = "quilo-fuzz";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietHandler);
    static FuzzApplication *pApplication = new FuzzApplication(argc, argv);
    Q_UNUSED(pApplication)
}

// A request that never reaches the wire: it stays running until it is
// aborted, and then ends with the error an abort gives on a real one.
class OfflineReply : public QNetworkReply
{
public:
    OfflineReply(QNetworkAccessManager::Operation eOperation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setOperation(eOperation);
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    void abort() override
    {
        if (isFinished())
            return;
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        emit errorOccurred(OperationCanceledError);
        emit finished();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class OfflineNetworkManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation eOperation, const QNetworkRequest &request, QIODevice *) override
    {
        return new OfflineReply(eOperation, request, this);
    }
};

// An answer with a fixed body: it arrives once control returns to the event
// loop, as a real one would, with status 200 and its length announced.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(QNetworkAccessManager::Operation eOperation, const QNetworkRequest &request,
                const QByteArray &body, QObject *parent)
        : QNetworkReply(parent), my_aBody(body)
    {
        setOperation(eOperation);
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QMetaObject::invokeMethod(
                this, [this]() { deliver(); }, Qt::QueuedConnection);
    }

    void abort() override
    {
        if (isFinished())
            return;
        my_aBody.clear();
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        setFinished(true);
        emit errorOccurred(OperationCanceledError);
        emit finished();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return my_aBody.size() - my_nRead + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *pData, qint64 nMax) override
    {
        const qint64 n = qMin<qint64>(nMax, my_aBody.size() - my_nRead);
        if (n <= 0)
            return isFinished() ? -1 : 0;
        memcpy(pData, my_aBody.constData() + my_nRead, size_t(n));
        my_nRead += n;
        return n;
    }

private:
    void deliver()
    {
        if (isFinished())
            return;
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, my_aBody.size());
        emit metaDataChanged();
        if (isFinished())
            return;
        emit readyRead();
        if (isFinished())
            return;
        emit downloadProgress(my_aBody.size(), my_aBody.size());
        setFinished(true);
        emit finished();
    }

    QByteArray my_aBody;
    qint64 my_nRead = 0;
};

// Answers every request with the body set last.
class CannedNetworkManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    QByteArray my_aBody;
    int my_nRequests = 0;

protected:
    QNetworkReply *createRequest(Operation eOperation, const QNetworkRequest &request, QIODevice *) override
    {
        ++my_nRequests;
        return new CannedReply(eOperation, request, my_aBody, this);
    }
};

// Devices send through their own manager; swap it before anything is sent.
template<typename Device, typename Manager = OfflineNetworkManager>
Device *newOfflineDevice()
{
    Device *pDevice = new Device(nullptr);
    delete pDevice->my_pNetworkManager;
    pDevice->my_pNetworkManager = new Manager(pDevice);
    pDevice->my_aAnnounceMap.insert(QStringLiteral("name"), QStringLiteral("Den"));
    return pDevice;
}

// Delivers what the parse queued and releases what it deleted later, so
// nothing piles up between executions and stale pointers show at once.
inline void drainEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A QTimer::singleShot with a context object stays with the event dispatcher
// until it fires, long after its context is gone. Harmless in the program
// (a few per minute), but thousands per second here would slow every
// execution down; once an execution's objects are deleted, none is needed.
inline void dropSingleShotTimers()
{
    QAbstractEventDispatcher *pDispatcher = QAbstractEventDispatcher::instance();
    if (!pDispatcher)
        return;
    const QObjectList aChildren = pDispatcher->children();
    for (QObject *pChild : aChildren) {
        if (qstrcmp(pChild->metaObject()->className(), "QSingleShotTimer") == 0)
            delete pChild;
    }
}

// Ends an execution: deletes its device, then lets go of what the device left
// queued, so the next execution starts from nothing.
inline void deleteDevice(QObject *pDevice)
{
    delete pDevice;
    drainEvents();
    dropSingleShotTimers();
}

// Reply bodies end at their first NUL, so a NUL separates the successive
// answers one execution feeds to the same object.
inline QList<QByteArray> splitAtNul(const uint8_t *data, size_t size, int nMaxParts)
{
    QList<QByteArray> aParts;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (aParts.size() < nMaxParts) {
        const char *nul = static_cast<const char *>(memchr(p, 0, size_t(end - p)));
        if (!nul || aParts.size() == nMaxParts - 1) {
            aParts.append(QByteArray(p, int(end - p)));
            break;
        }
        aParts.append(QByteArray(p, int(nul - p)));
        p = nul + 1;
    }
    return aParts;
}

// The socket cuts a target's input asks for: one byte n (n % 16 cuts), then
// n two-byte chunk lengths (little endian). nPos is left past them; an
// input cut short gives fewer lengths. The input must not be empty.
inline QList<int> readCutLengths(const uint8_t *data, size_t size, size_t &nPos)
{
    size_t nCuts = data[0] % 16;
    nPos = 1;
    QList<int> aLengths;
    while (nCuts-- > 0 && nPos + 2 <= size) {
        aLengths.append(data[nPos] | (data[nPos + 1] << 8));
        nPos += 2;
    }
    return aLengths;
}

// The stream as a socket hands it over: a chunk per length, none longer
// than a read takes at once, then the rest in chunks of at most that.
inline QList<QByteArray> cutIntoChunks(const QByteArray &aStream, const QList<int> &aLengths, int nChunkMax)
{
    QList<QByteArray> aChunks;
    int nAt = 0;
    for (int nLength : aLengths) {
        nLength = qMin(nLength, nChunkMax);
        aChunks.append(aStream.mid(nAt, nLength));
        nAt = qMin(nAt + nLength, aStream.size());
    }
    while (nAt < aStream.size()) {
        aChunks.append(aStream.mid(nAt, nChunkMax));
        nAt += nChunkMax;
    }
    return aChunks;
}

} // namespace fuzz

#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                            \
        }                                                                                       \
    } while (false)

#endif // FUZZSUPPORT_H

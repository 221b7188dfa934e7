#ifndef REQUESTLOG_H
#define REQUESTLOG_H

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One HTTP request as a simulated device received it.
struct LoggedRequest
{
    qint64 monotonicMs = 0; // QElapsedTimer clock: compare with QElapsedTimer::msecsSinceReference()
    QDateTime time; // wall clock, for humans
    QHostAddress address; // the device address the request reached
    quint16 port = 0; // the device port the request reached (11000, 81, ...)
    quint16 peerPort = 0; // the client's port: tells connections apart
    QString method; // "GET", "POST", "DELETE", ...
    QString path; // decoded path, e.g. "/ci_conf"
    QUrlQuery query; // decoded query items
    QByteArray target; // the request target exactly as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive header lookup; null when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    bool hasQueryItem(const QString &key) const;
    // "GET /Status?etag=3" - for failure messages.
    QString summary() const;
};

// The requests a device (or a whole farm) received, in arrival order.
// Empty path or method arguments match anything.
class RequestLog : public QObject
{
    Q_OBJECT

public:
    explicit RequestLog(QObject *parent = nullptr);

    void append(const LoggedRequest &request);

    QList<LoggedRequest> all() const;
    QList<LoggedRequest> requests(const QString &path = QString(),
                                  const QString &method = QString()) const;
    int count(const QString &path = QString(), const QString &method = QString()) const;
    bool contains(const QString &path, const QString &method = QString()) const;
    // The newest matching request; a default value (empty method) when none.
    LoggedRequest last(const QString &path = QString(), const QString &method = QString()) const;

    // Wait (running the event loop) until a matching request has been logged,
    // already or newly. False on time-out.
    bool waitForRequest(const QString &path, int timeoutMs = 5000,
                        const QString &method = QString());
    // Wait until at least n matching requests are in the log.
    bool waitForCount(const QString &path, int n, int timeoutMs = 5000,
                      const QString &method = QString());

    void clear();

    // A log that keeps nothing still emits requestLogged; the standalone
    // simulator keeps nothing so that hours of long polls cost no memory.
    void setKeeping(bool keep);
    bool isKeeping() const;

    // Every appended request is also appended to this log (a farm's log).
    void setForwardTo(RequestLog *log);

    static bool matches(const LoggedRequest &request, const QString &path, const QString &method);

signals:
    void requestLogged(const LoggedRequest &request);

private:
    QList<LoggedRequest> my_aRequests;
    bool my_bKeep = true;
    RequestLog *my_pForward = nullptr;
};

#endif // REQUESTLOG_H

/*
 * Stores HTTP requests in arrival order, with matches as the one filter behind the queries and the
 * waits. append stores, then signals, then forwards to another log. The waits take a starting
 * count from the list and from there on count signals.
 */
#include "RequestLog.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

// The first of several headers with the same name wins. An empty result can also mean a header
// with an empty value; hasHeader tells the two apart.
QByteArray LoggedRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

bool LoggedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A missing key and a key with an empty value both give an empty string, so use hasQueryItem to
// tell them apart.
QString LoggedRequest::queryValue(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

bool LoggedRequest::hasQueryItem(const QString &key) const
{
    return query.hasQueryItem(key);
}

QString LoggedRequest::summary() const
{
    QString s = method + QLatin1Char(' ') + path;
    const QString q = query.toString(QUrl::FullyDecoded);
    if (!q.isEmpty())
        s += QLatin1Char('?') + q;
    return s;
}

RequestLog::RequestLog(QObject *parent)
    : QObject(parent)
{
}

void RequestLog::append(const LoggedRequest &request)
{
    // Stored before the signal, so a slot that queries a keeping log already finds this request.
    if (my_bKeep)
        my_aRequests.append(request);
    emit requestLogged(request);
    if (my_pForward)
        my_pForward->append(request);
}

QList<LoggedRequest> RequestLog::all() const
{
    return my_aRequests;
}

// The path must match exactly, case included, while the method ignores case: "get" finds "GET",
// but "/status" does not find "/Status".
bool RequestLog::matches(const LoggedRequest &request, const QString &path, const QString &method)
{
    if (!path.isEmpty() && request.path != path)
        return false;
    if (!method.isEmpty() && request.method.compare(method, Qt::CaseInsensitive) != 0)
        return false;
    return true;
}

QList<LoggedRequest> RequestLog::requests(const QString &path, const QString &method) const
{
    QList<LoggedRequest> out;
    for (const LoggedRequest &r : my_aRequests) {
        if (matches(r, path, method))
            out.append(r);
    }
    return out;
}

int RequestLog::count(const QString &path, const QString &method) const
{
    int n = 0;
    for (const LoggedRequest &r : my_aRequests) {
        if (matches(r, path, method))
            ++n;
    }
    return n;
}

bool RequestLog::contains(const QString &path, const QString &method) const
{
    return count(path, method) > 0;
}

LoggedRequest RequestLog::last(const QString &path, const QString &method) const
{
    for (int i = my_aRequests.size() - 1; i >= 0; --i) {
        if (matches(my_aRequests.at(i), path, method))
            return my_aRequests.at(i);
    }
    return LoggedRequest();
}

bool RequestLog::waitForRequest(const QString &path, int timeoutMs, const QString &method)
{
    return waitForCount(path, 1, timeoutMs, method);
}

bool RequestLog::waitForCount(const QString &path, int n, int timeoutMs, const QString &method)
{
    // Counted as they come: a rescan per request would grow with the log.
    int have = count(path, method);
    if (have >= n)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Counting signals rather than stored entries lets the wait work on a log that keeps nothing.
    // With n = 3 and two matches already stored, the next match raises have to 3 and ends the
    // loop. Using the loop as context drops the connection when this function returns.
    connect(this, &RequestLog::requestLogged, &loop, [&](const LoggedRequest &r) {
        if (matches(r, path, method) && ++have >= n)
            loop.quit();
    });
    timer.start(timeoutMs);
    loop.exec();
    return have >= n;
}

void RequestLog::clear()
{
    my_aRequests.clear();
}

// Turning keeping off also discards what was stored so far.
void RequestLog::setKeeping(bool keep)
{
    my_bKeep = keep;
    if (!keep)
        my_aRequests.clear();
}

bool RequestLog::isKeeping() const
{
    return my_bKeep;
}

// The target is not owned and must outlive its use here; null ends the forwarding. Logs must not
// forward in a circle, since append calls the next log's append directly.
void RequestLog::setForwardTo(RequestLog *log)
{
    my_pForward = log;
}

/*
 * Serves one HTTP/1.x connection. readSome collects bytes, takeOneRequest cuts complete requests
 * off the buffer, gives each a slot and emits requestReceived, and respond fills the slot with
 * that id. Answers may be given in any order, but flush writes only from the front of the slot
 * list, so they leave in request order. Every ending leads to finish, which emits closed once and
 * schedules the deletion.
 */
#include "SimHttpConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {

// Applies both to the decoded size of a chunked body and to a declared Content-Length.
const qint64 maxBodyBytes = 32 * 1024 * 1024;

// Decodes a chunked body starting at offset. Returns the bytes consumed,
// 0 when more data is needed, -1 when malformed.
int decodeChunked(const QByteArray &buffer, int offset, QByteArray *body)
{
    // Decoding starts over from offset on each call, and body is written only on success. For
    // "5\r\nhello\r\n0\r\n\r\n" the parts take 3, 7, 3 and 2 bytes, so 15 is returned.
    int pos = offset;
    QByteArray out;
    for (;;) {
        const int eol = buffer.indexOf("\r\n", pos);
        // A size line that is still open after 1024 bytes counts as malformed, which bounds the
        // wait for its end.
        if (eol < 0)
            return buffer.size() - pos > 1024 ? -1 : 0;
        QByteArray sizeText = buffer.mid(pos, eol - pos);
        // Chunk extensions are cut off and the rest is read as hex: "1A;x=y" means 26 bytes.
        const int semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // The limit is checked on the announced size, before the chunk's data has to be buffered.
        if (!ok || size < 0 || out.size() + size > maxBodyBytes)
            return -1;
        pos = eol + 2;
        if (size == 0) {
            // Optional trailer lines, then the blank line.
            for (;;) {
                const int end = buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return 0;
                if (end == pos) {
                    *body = out;
                    return end + 2 - offset;
                }
                pos = end + 2;
            }
        }
        // The two extra bytes are the line break that closes the chunk's data.
        if (buffer.size() < pos + size + 2)
            return 0;
        out.append(buffer.constData() + pos, int(size));
        pos += int(size);
        if (buffer.mid(pos, 2) != "\r\n")
            return -1;
        pos += 2;
    }
}

} // namespace

QByteArray SimHttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

SimHttpHead SimHttpHead::parse(const QByteArray &buffer, int maxHeadBytes)
{
    SimHttpHead head;
    int end = buffer.indexOf("\r\n\r\n");
    int sepLength = 4;
    // Heads that end in bare line feeds are accepted too. Whichever blank line comes first ends
    // the head, so a later one inside the body is not taken for it.
    const int lfEnd = buffer.indexOf("\n\n");
    if (lfEnd >= 0 && (end < 0 || lfEnd < end)) {
        end = lfEnd;
        sepLength = 2;
    }
    if (end < 0) {
        head.state = buffer.size() > maxHeadBytes ? Bad : Incomplete;
        return head;
    }
    if (end > maxHeadBytes) {
        head.state = Bad;
        return head;
    }
    head.headLength = end + sepLength;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // From here each early return reports Bad; only a head that passes all the checks becomes
    // Complete.
    head.state = Bad;
    if (lines.isEmpty())
        return head;
    // The split is on single spaces and must give exactly three parts, so a doubled space makes
    // the head Bad.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine.at(0).isEmpty() || requestLine.at(1).isEmpty())
        return head;
    head.method = requestLine.at(0);
    head.target = requestLine.at(1);
    head.version = requestLine.at(2);
    if (!head.version.startsWith("HTTP/1."))
        return head;
    // Persistent by default except for HTTP/1.0; a Connection header below can change it either
    // way.
    head.keepAlive = head.version != "HTTP/1.0";
    bool haveLength = false;
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return head;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        head.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A repeated Content-Length is accepted only with the same value, since two different
            // lengths would leave the end of the body unclear.
            if (!ok || length < 0 || (haveLength && length != head.contentLength))
                return head;
            head.contentLength = length;
            haveLength = true;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            head.chunked = value.toLower().contains("chunked");
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            const QByteArray v = value.toLower();
            if (v.contains("close"))
                head.keepAlive = false;
            else if (v.contains("keep-alive"))
                head.keepAlive = true;
        }
    }
    if (head.contentLength > maxBodyBytes)
        return head;
    head.state = Complete;
    return head;
}

SimHttpConnection::SimHttpConnection(QTcpSocket *socket, const QHostAddress &deviceAddress,
                                     quint16 devicePort, QObject *parent)
    : QObject(parent), my_pSocket(socket), my_aDeviceAddress(deviceAddress), my_nDevicePort(devicePort)
{
    socket->setParent(this);
    my_nPeerPort = socket->peerPort();
    connect(socket, &QTcpSocket::readyRead, this, &SimHttpConnection::readSome);
    connect(socket, &QTcpSocket::disconnected, this, &SimHttpConnection::finish);
    // The end of a connection can be reported both here and through disconnected; finish ignores
    // the second call.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError)
            finish();
    });
    if (socket->bytesAvailable() > 0)
        readSome();
}

SimHttpConnection::~SimHttpConnection()
{
}

bool SimHttpConnection::isOpen() const
{
    return !my_bFinished && my_pSocket && my_pSocket->state() == QAbstractSocket::ConnectedState;
}

// Counts requests whose answers have not been fully handed to the socket, including ready ones
// held back by an earlier unanswered request.
int SimHttpConnection::pendingCount() const
{
    return my_aSlots.size();
}

quint16 SimHttpConnection::peerPort() const
{
    return my_nPeerPort;
}

void SimHttpConnection::readSome()
{
    if (!my_pSocket || my_bFinished)
        return;
    my_aBuffer.append(my_pSocket->readAll());
    if (my_bClosing) {
        my_aBuffer.clear(); // nothing after a close request is read
        return;
    }
    // One read may bring several requests, so the buffer is worked through until it holds no
    // complete one or a request asks to close.
    while (!my_bClosing && takeOneRequest()) {
    }
}

// Returns true only when a request was taken and announced. While a request is incomplete, its
// bytes stay in the buffer and are parsed again from the start on the next read.
bool SimHttpConnection::takeOneRequest()
{
    // Blank lines between requests are allowed.
    int skip = 0;
    while (skip < my_aBuffer.size() && (my_aBuffer.at(skip) == '\r' || my_aBuffer.at(skip) == '\n'))
        ++skip;
    if (skip)
        my_aBuffer.remove(0, skip);
    if (my_aBuffer.isEmpty())
        return false;

    const SimHttpHead head = SimHttpHead::parse(my_aBuffer);
    if (head.state == SimHttpHead::Incomplete)
        return false;

    QByteArray body;
    int consumed = head.headLength;
    bool bad = head.state == SimHttpHead::Bad;
    // Chunked framing takes precedence: a Content-Length next to it does not decide where the body
    // ends.
    if (!bad && head.chunked) {
        const int n = decodeChunked(my_aBuffer, head.headLength, &body);
        if (n == 0)
            return false;
        if (n < 0)
            bad = true;
        else
            consumed += n;
    } else if (!bad) {
        if (my_aBuffer.size() - head.headLength < head.contentLength)
            return false;
        body = my_aBuffer.mid(head.headLength, int(head.contentLength));
        consumed += int(head.contentLength);
    }

    Slot slot;
    slot.nId = my_nNextId++;
    // After a malformed request the start of the next one is unknown, so the rest of the buffer is
    // dropped. The 400 takes a slot like any other answer and so waits for earlier ones.
    if (bad) {
        my_bClosing = true;
        my_aBuffer.clear();
        SimHttpResponse r;
        r.status = 400;
        r.body = "bad request";
        r.contentType = "text/plain";
        r.closeAfter = true;
        my_aSlots.append(slot);
        respond(slot.nId, r);
        return false;
    }
    // Removed before the signal below, so the buffer already begins after this request when slots
    // run.
    my_aBuffer.remove(0, consumed);
    if (!head.keepAlive)
        my_bClosing = true;

    LoggedRequest request;
    QElapsedTimer clock;
    // The clock must be started for msecsSinceReference() to be valid; it then gives the current
    // monotonic time.
    clock.start();
    request.monotonicMs = clock.msecsSinceReference();
    request.time = QDateTime::currentDateTime();
    request.address = my_aDeviceAddress;
    request.port = my_nDevicePort;
    request.peerPort = my_nPeerPort;
    request.method = QString::fromLatin1(head.method);
    request.target = head.target;
    request.headers = head.headers;
    request.body = body;
    QByteArray target = head.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const int slash = target.indexOf('/', target.indexOf("//") + 2);
        target = slash < 0 ? QByteArray("/") : target.mid(slash);
    }
    const int hash = target.indexOf('#');
    if (hash >= 0)
        target.truncate(hash);
    // The query is split off before decoding, so an encoded "%3F" stays part of the path.
    const int q = target.indexOf('?');
    const QByteArray rawPath = q < 0 ? target : target.left(q);
    request.path = QUrl::fromPercentEncoding(rawPath);
    if (q >= 0)
        request.query = QUrlQuery(QString::fromLatin1(target.mid(q + 1)));

    // The slot must be in the list before the signal, because a receiver may call respond() from
    // within it.
    my_aSlots.append(slot);
    emit requestReceived(this, slot.nId, request);
    return true;
}

// Fills the waiting slot and lets flush decide when it goes out. An unknown id, or one already
// answered, changes nothing.
void SimHttpConnection::respond(quint64 requestId, const SimHttpResponse &response)
{
    for (Slot &slot : my_aSlots) {
        if (slot.nId != requestId || slot.bReady)
            continue;
        slot.bReady = true;
        // The slot still keeps its place in line, so the close or reset happens only after earlier
        // requests have been answered.
        if (response.noAnswer) {
            slot.bNoAnswer = true;
            slot.bReset = response.reset;
            break;
        }
        // These statuses carry no body, so any body given is left out along with its type and
        // length headers.
        const bool noBody = response.status == 204 || response.status == 304
                || (response.status >= 100 && response.status < 200);
        QByteArray wire;
        wire.reserve(160 + response.body.size());
        wire += "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                + SimHttpResponse::reasonPhrase(response.status) + "\r\n";
        if (!noBody) {
            if (!response.contentType.isEmpty())
                wire += "Content-Type: " + response.contentType + "\r\n";
            wire += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        for (const auto &h : response.headers)
            wire += h.first + ": " + h.second + "\r\n";
        const bool close = response.closeAfter || my_bClosing;
        wire += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        wire += "\r\n";
        if (!noBody)
            wire += response.body;
        slot.aWire = wire;
        // Only closeAfter closes right behind this answer. A close asked for by the client waits
        // in flush until no slots are left.
        slot.bClose = response.closeAfter;
        slot.nTrickleMs = response.trickleMs;
        break;
    }
    flush();
}

void SimHttpConnection::flush()
{
    if (!my_pSocket || my_bFinished || my_bTrickling)
        return;
    while (!my_aSlots.isEmpty() && my_aSlots.first().bReady) {
        Slot &first = my_aSlots.first();
        // Sends one byte per interval, and the last byte goes out by the normal path below. Three
        // bytes at 50 ms leave at about 0, 50 and 100 ms. Meanwhile my_bTrickling holds back other
        // answers, which would otherwise land between the bytes.
        if (first.nTrickleMs > 0 && first.aWire.size() > 1) {
            my_pSocket->write(first.aWire.left(1));
            first.aWire.remove(0, 1);
            my_bTrickling = true;
            QTimer::singleShot(first.nTrickleMs, this, [this]() {
                my_bTrickling = false;
                flush();
            });
            return;
        }
        // Taken out by value, because closeNow and resetNow clear the list; the reference first is
        // invalid from here on.
        const Slot slot = my_aSlots.takeFirst();
        if (slot.bNoAnswer) {
            if (slot.bReset)
                resetNow();
            else
                closeNow();
            return;
        }
        my_pSocket->write(slot.aWire);
        if (slot.bClose) {
            closeNow();
            return;
        }
    }
    // The client asked to close and every request taken from it has been answered.
    if (my_bClosing && my_aSlots.isEmpty())
        closeNow();
}

void SimHttpConnection::closeNow()
{
    if (!my_pSocket || my_bFinished)
        return;
    my_aSlots.clear();
    // disconnectFromHost() first sends what is still waiting to be written, so the last answer is
    // not cut off. finish then usually comes through the disconnected signal.
    my_pSocket->disconnectFromHost();
    if (my_pSocket->state() == QAbstractSocket::UnconnectedState)
        finish();
}

void SimHttpConnection::resetNow()
{
    if (!my_pSocket || my_bFinished)
        return;
    my_aSlots.clear();
#ifdef Q_OS_UNIX
    const qintptr fd = my_pSocket->socketDescriptor();
    if (fd >= 0) {
        // Lingering switched on with a time of zero makes the close send RST instead of an orderly
        // FIN. It must be set before abort(), while the descriptor is still open.
        struct linger lin;
        lin.l_onoff = 1;
        lin.l_linger = 0;
        ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &lin, sizeof(lin));
    }
#endif
    my_pSocket->abort();
    finish();
}

void SimHttpConnection::finish()
{
    if (my_bFinished)
        return;
    // Set before anything else, so a nested or repeated call returns at once and closed is emitted
    // a single time.
    my_bFinished = true;
    my_aSlots.clear();
    emit closed(this);
    // Deferred because finish can run inside a signal of the socket, which is a child of this
    // object and would be destroyed with it.
    deleteLater();
}

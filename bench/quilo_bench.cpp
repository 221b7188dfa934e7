// quilo-bench: how the program's discovery, device links and Quilo page
// scale with the number of players and keypads, beside two references that
// talk to the same simulated devices: the limit (a minimal client that asks
// the least) and the fair floor (the program's requests, XML, log lines and
// table rows, done plainly). Then devices come and go for a while.
//
//   quilo-bench [--quick] [--runs N] [--steady-seconds S] [--simulators K]
//               [--sizes A,B,C] [--churn-seconds S] [--churn-only]
//                                                 the whole run; needs a private
//                                                 network namespace (scripts/bench.sh)
//   quilo-bench program P K [A]                   the program's own objects, driven by
//                                                 lines on standard input
//   quilo-bench client ready P K                  the limit: discovery and the
//   quilo-bench client steady DEVICES             requests before ready, the steady
//   quilo-bench client upload DEVICES FILE        polling, the upload fan-out
//   quilo-bench floor ready P K                   the fair floor, the same three
//   quilo-bench floor steady DEVICES
//   quilo-bench floor upload DEVICES FILE
//
// Several simulators (quilo-sim processes, so that they are not the limit)
// each serve players first, then keypads, on consecutive loopback addresses;
// DEVICES is "BASE/P/K,BASE/P/K,..". Nothing is sent outside 127.0.0.0/8.

#include "app/AllocatorArenas.h"
#include "app/ApplicationFonts.h"
#include "app/CIConfigWidget.h"
#include "app/ControllerMainWindow.h"
#include "discovery/KVRBrowser.h"
#include "app/LogMessageHandler.h"
#include "devices/KeypadDevice.h"
#include "devices/MUSCDevice.h"
#include "discovery/PlayerManager.h"
#include "setup/QuiloSetupWidget.h"
#include "setup/UploadCountdown.h"

#include <QAbstractEventDispatcher>
#include <QDebug>
#include <QUrl>
#include <QXmlStreamReader>
#include <QVBoxLayout>
#include <QStandardItemModel>
#include <QStandardItem>
#include <QPointer>
#include <QNetworkRequest>
#include <QNetworkReply>
#include <QNetworkAccessManager>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QNetworkInterface>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

// Qt's table of debugging hooks (qhooks_p.h), exported by QtCore.
extern Q_DECL_IMPORT quintptr qtHookData[];

namespace {

// Both ends of discovery use this port: the references bind it to hear announces and send their
// queries to it. A listening socket therefore also receives the query that was broadcast beside
// it; readAnnounces yields nothing for it, since its record type is 'Q' and not 'A'.
const quint16 kDiscoveryPort = 11430;

QHostAddress broadcastTarget()
{
    // Every socket sharing the discovery port on this host receives it.
    return QHostAddress(QStringLiteral("127.255.255.255"));
}

QByteArray queryDatagram()
{
    // Eleven bytes in the layout readAnnounces walks: a six-byte header (6, "KVRP", 1), then one
    // record whose first byte, 5, counts itself, the type 'Q' and the three bytes after it, so 6 +
    // 5 = 11.
    return QByteArray("\x06KVRP\x01\x05Q\x01\xff\xff", 11);
}

void say(const QByteArray &line)
{
    // The flush matters as much as the text: standard output is a pipe to the parent, which C
    // buffers in large blocks, and the parent blocks in Child::tryLine until a whole line arrives.
    // Without it a "ready" line could sit here until the parent's time-out, and std::_Exit in two
    // of the roles would drop it altogether.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void die(const QByteArray &text)
{
    // std::exit runs no destructors of local objects. When the run itself dies, its QTemporaryDir
    // is therefore not removed and the .err and log files stay for reading, and ~Child does not
    // stop the children; the bench's own roles end instead when their standard input closes (see
    // StdinLines).
    std::fprintf(stderr, "quilo-bench: %s\n", text.constData());
    std::exit(1);
}

// Calls back once per line arriving on standard input.
class StdinLines
{
public:
    // Needs the application object first, since a socket notifier works through the thread's event
    // dispatcher, and delivers nothing until the event loop runs. Standard input is read with
    // read(2) and not through stdio, so no bytes hide in a stdio buffer where the notifier could
    // not see them.
    explicit StdinLines(std::function<void(const QByteArray &)> onLine)
        : my_fOnLine(std::move(onLine)), my_aNotifier(0, QSocketNotifier::Read)
    {
        QObject::connect(&my_aNotifier, &QSocketNotifier::activated, &my_aNotifier, [this]() {
            char buffer[4096];
            const ssize_t n = ::read(0, buffer, sizeof buffer);
            // End of input, or a read error, ends the process: that is how a child goes away when
            // its parent does. The notifier is switched off first, because a closed pipe stays
            // readable and would wake the loop again and again.
            if (n <= 0) {
                my_aNotifier.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            my_aBuffer.append(buffer, int(n));
            // One read may hold several lines or part of one. With "assign\nupl" the callback gets
            // "assign" and "upl" stays in the buffer until its end arrives. The line is taken out
            // of the buffer before the callback runs.
            int eol;
            while ((eol = my_aBuffer.indexOf('\n')) >= 0) {
                const QByteArray line = my_aBuffer.left(eol).trimmed();
                my_aBuffer.remove(0, eol + 1);
                my_fOnLine(line);
            }
        });
    }

private:
    std::function<void(const QByteArray &)> my_fOnLine;
    QSocketNotifier my_aNotifier;
    QByteArray my_aBuffer;
};

QHostAddress addressAt(const QHostAddress &base, int index)
{
    return QHostAddress(base.toIPv4Address() + quint32(index));
}

// "BASE/P/K,BASE/P/K": the simulators' devices, players first in each.
struct DeviceList
{
    QList<QHostAddress> players;
    QList<QHostAddress> keypads;
};

DeviceList parseDeviceList(const QString &text)
{
    DeviceList list;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = part.split(QLatin1Char('/'));
        const QHostAddress base(f.value(0));
        const int players = f.value(1).toInt();
        const int keypads = f.value(2).toInt();
        for (int i = 0; i < players; ++i)
            list.players.append(addressAt(base, i));
        for (int j = 0; j < keypads; ++j)
            list.keypads.append(addressAt(base, players + j));
    }
    return list;
}

QByteArray etagOf(const QByteArray &document)
{
    // A text search for the first etag attribute, not a parse, so the limit pays next to nothing
    // for it. The leading space keeps attributes whose names merely end in "etag" from matching,
    // and 7 is the length of the searched text. With no etag the result is empty, and a long poll
    // given that asks for the plain document.
    const int start = document.indexOf(" etag=\"");
    if (start < 0)
        return QByteArray();
    const int end = document.indexOf('"', start + 7);
    return end < 0 ? QByteArray() : document.mid(start + 7, end - start - 7);
}

// ------------------------------------------------------------ minimal client

// One keep-alive HTTP/1.1 connection, one request at a time: the least a
// client can do to read these devices.
class HttpConnection
{
public:
    using Done = std::function<void(int status, const QByteArray &body)>;

    HttpConnection(const QHostAddress &address, quint16 port)
        : my_aAddress(address), my_nPort(port)
    {
        // Nothing connects here; the first request opens the socket. The three handlers are the
        // whole control flow: connected sends what waits, readyRead collects the answer, and
        // errorOccurred ends the request in hand.
        QObject::connect(&my_aSocket, &QTcpSocket::connected, &my_aSocket, [this]() { writePending(); });
        QObject::connect(&my_aSocket, &QTcpSocket::readyRead, &my_aSocket, [this]() { readSome(); });
        // A peer that closes the connection is reported here too. The socket is aborted before the
        // request is failed, because the callback may ask again at once, as clientReady does, and
        // request() opens a new connection only from the unconnected state. Bytes of a
        // half-received answer are dropped first, or they would be read as the start of the next
        // one. If no request was waiting, the close goes unnoticed and the next request
        // reconnects.
        QObject::connect(&my_aSocket, &QAbstractSocket::errorOccurred, &my_aSocket, [this](QAbstractSocket::SocketError) {
            my_aIn.clear();
            my_aSocket.abort();
            fail();
        });
    }

    // What a callback that uses this connection is tied to.
    QObject *context() { return &my_aSocket; }

    void request(const QByteArray &method, const QByteArray &target, const QByteArray &body, Done done)
    {
        // The caller must have had its previous answer: a second request would replace the
        // callback and the bytes still to be sent. Every loop in the client keeps this rule by
        // asking again from inside its callback or from a timer started there.
        my_fDone = std::move(done);
        my_bBusy = true;
        my_aOut = method + ' ' + target + " HTTP/1.1\r\nHost: " + my_aAddress.toString().toLatin1()
                + ':' + QByteArray::number(my_nPort) + "\r\n";
        // A POST states its length even when the body is empty, so the server knows that nothing
        // follows; a GET without a body carries neither header.
        if (!body.isEmpty() || method == "POST")
            my_aOut += "Content-Type: application/xml\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
        my_aOut += "\r\n";
        my_aOut += body;
        // Connected means send now; unconnected means open the socket and let the connected signal
        // send. While a connect is under way neither branch runs, and the text waits in my_aOut
        // for the same signal.
        if (my_aSocket.state() == QAbstractSocket::ConnectedState)
            writePending();
        else if (my_aSocket.state() == QAbstractSocket::UnconnectedState)
            my_aSocket.connectToHost(my_aAddress, my_nPort);
    }

    void get(const QByteArray &target, Done done) { request("GET", target, QByteArray(), std::move(done)); }

private:
    void writePending()
    {
        // Reached both from request() and from the connected signal. Clearing the text after the
        // write is what keeps it from being sent twice.
        if (my_aOut.isEmpty())
            return;
        my_aSocket.write(my_aOut);
        my_aOut.clear();
    }

    void readSome()
    {
        // Called for every piece that arrives; the answer is handed on only once the header block
        // and as many body bytes as Content-Length states are in the buffer. Until then each call
        // returns and leaves the bytes for the next. An answer without that header counts as
        // having an empty body; chunked bodies are not decoded.
        my_aIn.append(my_aSocket.readAll());
        const int headEnd = my_aIn.indexOf("\r\n\r\n");
        if (headEnd < 0 || !my_bBusy)
            return;
        // Header names may come in any case, so the whole head is compared in lower case. The body
        // is cut from the original bytes and keeps its case.
        const QByteArray head = my_aIn.left(headEnd).toLower();
        qint64 length = 0;
        // The leading line break ties the match to the start of a header line; with it the
        // searched text is 17 characters long. The end is searched from at + 2, past that same
        // break. When this is the last header there is no further break in head, and the -1 takes
        // the rest.
        const int at = head.indexOf("\r\ncontent-length:");
        if (at >= 0) {
            const int eol = head.indexOf("\r\n", at + 2);
            length = head.mid(at + 17, eol < 0 ? -1 : eol - at - 17).trimmed().toLongLong();
        }
        if (my_aIn.size() < headEnd + 4 + length)
            return;
        // In "HTTP/1.1 200 OK" the status starts at offset 9, after the eight characters of the
        // version and a space.
        const int status = my_aIn.mid(9, 3).toInt();
        const QByteArray body = my_aIn.mid(headEnd + 4, int(length));
        my_aIn.remove(0, headEnd + 4 + int(length));
        // The server will not answer on this connection again. It is dropped before the callback,
        // so that a request made from there finds the socket unconnected and opens a new one.
        if (head.contains("\r\nconnection: close"))
            my_aSocket.abort();
        my_bBusy = false;
        // The callback often starts the next request on this same connection, which assigns
        // my_fDone and sets my_bBusy. So the state is reset first and the function moved into a
        // local: otherwise the new request would be wiped out afterwards, or the function would be
        // replaced while it runs.
        Done done = std::move(my_fDone);
        my_fDone = nullptr;
        if (done)
            done(status, body);
    }

    void fail()
    {
        // Turns a lost connection into an answer with status -1 and no body, so callers treat it
        // like any status other than 200. With readSome clearing the same flag, a request gets its
        // callback once, from one or the other.
        if (!my_bBusy)
            return;
        my_bBusy = false;
        Done done = std::move(my_fDone);
        my_fDone = nullptr;
        if (done)
            done(-1, QByteArray());
    }

    QHostAddress my_aAddress;
    quint16 my_nPort;
    // Also the context object of the class's own connections and, through context(), of the
    // callers' retry timers: once the socket is destroyed, those timers no longer fire into a
    // connection that is gone.
    QTcpSocket my_aSocket;
    QByteArray my_aOut;
    QByteArray my_aIn;
    Done my_fDone;
    bool my_bBusy = false;
};

struct Announced
{
    // What the references need of one announced service. The key joins hardware address, port and
    // device class, and is what "seen before" is decided on: the same box announced with another
    // port or class is another entry.
    QHostAddress address;
    quint16 port = 11000;
    bool bPlayer = false;
    bool bKeypad = false;
    QByteArray key;
};

// The announce records of one datagram, read as the discovery protocol lays them out.
QList<Announced> readAnnounces(const QByteArray &datagram)
{
    QList<Announced> out;
    const auto *p = reinterpret_cast<const uchar *>(datagram.constData());
    const int size = datagram.size();
    // Six bytes of header and at least one more. Anything else that arrives on the shared port is
    // passed over without a word.
    if (size < 7 || p[0] != 6 || datagram.mid(1, 4) != "KVRP" || p[5] != 1)
        return out;
    int pos = 6;
    while (pos < size) {
        // A record's first byte is its full length, itself included. Below 2 there would be no
        // room for the type byte, and a 0 would leave pos where it is and loop for ever; a length
        // reaching past the datagram means it was cut short. Either ends the walk with what was
        // found so far.
        const int length = p[pos];
        if (length < 2 || pos + length > size)
            break;
        // The fixed part of an announce: length, 'A', a 6 and the six address bytes at +3, a 4 and
        // the four IPv4 bytes at +10, and at +14 the number of device records. That makes 15
        // bytes, and checking the length first keeps the later index expressions inside the
        // record.
        if (p[pos + 1] == 'A' && length >= 15 && p[pos + 2] == 6 && p[pos + 9] == 4) {
            const QByteArray mac = datagram.mid(pos + 3, 6).toHex();
            // Network order, highest byte first: 127, 0, 4, 2 becomes 0x7f000402. The casts come
            // before the shifts, since a byte shifted by 24 as an int could run into the sign bit.
            const QHostAddress address(quint32(p[pos + 10]) << 24 | quint32(p[pos + 11]) << 16
                                       | quint32(p[pos + 12]) << 8 | quint32(p[pos + 13]));
            const int records = p[pos + 14];
            int r = pos + 15;
            const int end = pos + length;
            // Each device record is a two-byte class, a pair count and that many pairs. The counts
            // come from the sender, so both loops also stop at the end of the announce, whatever
            // the counts claim.
            for (int i = 0; i < records && r + 3 <= end; ++i) {
                const int deviceClass = p[r] << 8 | p[r + 1];
                const int pairs = p[r + 2];
                r += 3;
                QByteArray model;
                // Stands when no "port" pair is sent. It is kept as text because the key below is
                // built from it too.
                QByteArray port = "11000";
                // A pair is two length-prefixed texts, for example 4 "port" 5 "11000", which moves
                // r by 5 and then by 6. mid() clips at the end of the datagram, so a length that
                // is too large gives a shorter text and not a read beyond the buffer.
                for (int k = 0; k < pairs && r < end; ++k) {
                    const int keyLength = p[r];
                    const QByteArray keyText = datagram.mid(r + 1, keyLength);
                    r += 1 + keyLength;
                    if (r >= end)
                        break;
                    const int valueLength = p[r];
                    const QByteArray value = datagram.mid(r + 1, valueLength);
                    r += 1 + valueLength;
                    if (keyText == "port")
                        port = value;
                    else if (keyText == "model")
                        model = value;
                }
                Announced a;
                a.address = address;
                a.port = quint16(port.toUInt());
                // Class 3 is a player, and so is class 1 unless its model says KD300; class 5 is a
                // keypad. Records that are neither are dropped below and never reach the counts
                // that "ready" waits for.
                a.bPlayer = deviceClass == 3 || (deviceClass == 1 && model != "KD300");
                a.bKeypad = deviceClass == 5;
                a.key = mac + ':' + port + ':' + QByteArray::number(deviceClass);
                if (a.bPlayer || a.bKeypad)
                    out.append(a);
            }
            break; // the walk ends at the first announce, as in the program
        }
        pos += length;
    }
    return out;
}

int clientReady(int players, int keypads)
{
    // The socket is bound before the first query goes out, so no answer can come before there is
    // someone to hear it. Sharing the address lets the simulators on the same host hold the port
    // as well.
    QUdpSocket socket;
    if (!socket.bind(kDiscoveryPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        die("client: cannot bind the discovery port");
    // The callbacks keep raw HttpConnection pointers while this vector grows. It holds unique_ptr
    // so that a reallocation moves the pointers and not the connections themselves.
    std::vector<std::unique_ptr<HttpConnection>> connections;
    QSet<QByteArray> seen;
    int playersReady = 0;
    // For the limit a keypad "row" is merely a counted announce; there is no table. The program's
    // and the floor's rows are real ones, and this count stands in for them at no cost.
    int rows = 0;
    int versions = 0;
    bool readyTold = false;
    bool versionsTold = false;
    QElapsedTimer clock;
    clock.start();

    // Prints each milestone once, at the first call that finds it reached; the flags hold back
    // later calls. With 0 players and 0 keypads both lines appear at the first call, before the
    // event loop starts.
    auto check = [&]() {
        if (!readyTold && playersReady >= players && rows >= keypads) {
            readyTold = true;
            say("ready ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1));
        }
        if (!versionsTold && versions >= keypads) {
            versionsTold = true;
            say("versions ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1));
        }
    };
    // Retried until answered: the limit is what it takes to get every answer.
    std::function<void(HttpConnection *, QByteArray, std::function<void()>)> fetch =
            [&fetch](HttpConnection *c, QByteArray target, std::function<void()> done) {
                c->get(target, [&fetch, c, target, done](int status, const QByteArray &) {
                    if (status == 200)
                        done();
                    else
                        fetch(c, target, done);
                });
            };

    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&]() {
        // Drains the socket completely: Qt does not signal readyRead again while datagrams are
        // left unread. The size can be -1 when the read fails in between, hence the lower bound of
        // 0 before it becomes a buffer size.
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(0, socket.pendingDatagramSize())), '\0');
            const qint64 n = socket.readDatagram(datagram.data(), datagram.size());
            if (n < 0)
                break;
            datagram.truncate(int(n));
            for (const Announced &a : readAnnounces(datagram)) {
                // Devices announce again after every repeated query. Without this test a second
                // announce would open more connections and count the device twice, and "ready"
                // would be told too early.
                if (seen.contains(a.key))
                    continue;
                seen.insert(a.key);
                if (a.bKeypad) {
                    // The row counts from the announce, the version from its answer. That is why
                    // the two milestones are separate and "ready" can come before "versions".
                    ++rows;
                    connections.emplace_back(new HttpConnection(a.address, a.port));
                    fetch(connections.back().get(), "/GitVersion", [&]() { ++versions; check(); });
                    continue;
                }
                // A player is ready with its first SyncStatus and a parsed
                // services list (both services requests); Status runs beside them.
                auto remaining = std::make_shared<int>(4);
                for (const char *target : {"/Status", "/SyncStatus", "/Services", "/RadioBrowse?service=Capture"}) {
                    connections.emplace_back(new HttpConnection(a.address, a.port));
                    fetch(connections.back().get(), target, [&, remaining]() {
                        if (--*remaining == 0) {
                            ++playersReady;
                            check();
                        }
                    });
                }
            }
        }
        check();
    });

    // The client stays up after its last milestone and leaves on "quit". The parent reads its CPU
    // time right after "versions" and its memory 2.5 seconds later, from the living process.
    StdinLines input([&](const QByteArray &line) {
        if (line == "quit")
            QCoreApplication::quit();
    });
    // Hundreds of announces arrive at once: room for all of them.
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
    // A query at once and again each second until every device answered, as
    // the program's burst does (an announce can be lost like any datagram).
    QUdpSocket sender;
    sender.writeDatagram(queryDatagram(), broadcastTarget(), kDiscoveryPort);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &again, [&]() {
        // Once every device has been counted the timer keeps ticking but sends nothing. A player
        // still being asked also keeps the queries going; the repeated announces are then filtered
        // by the seen set.
        if (playersReady < players || rows < keypads)
            sender.writeDatagram(queryDatagram(), broadcastTarget(), kDiscoveryPort);
    });
    again.start(1000);
    check();
    return QCoreApplication::exec();
}

// The program's polling, without the program: both long polls of every
// player, the two one-second loops of every keypad.
int clientSteady(const DeviceList &devices)
{
    // Every poll gets a connection of its own, because HttpConnection carries one request at a
    // time and a long poll can occupy it for a minute. With 100 players and 100 keypads that makes
    // 400 sockets.
    std::vector<std::unique_ptr<HttpConnection>> connections;
    auto connection = [&](const QHostAddress &a) {
        connections.emplace_back(new HttpConnection(a, 11000));
        return connections.back().get();
    };
    std::function<void(HttpConnection *, QByteArray, QByteArray, int)> longPoll =
            [&longPoll](HttpConnection *c, QByteArray path, QByteArray etag, int gapMs) {
                // The first request has no etag and is answered with the plain document; later
                // ones look like "/Status?etag=ab12&timeout=60.0" and let the device hold the
                // answer back until something changes or the time is up.
                const QByteArray target = etag.isEmpty() ? path : path + "?etag=" + etag + "&timeout=60.0";
                c->get(target, [&longPoll, c, path, etag, gapMs](int status, const QByteArray &body) {
                    // After a failure the last known etag is kept, so the next request continues
                    // the long poll where it stood. The gap before asking again is the caller's
                    // after an answer (1 ms for Status, 1000 ms for SyncStatus) and one second
                    // after a failure.
                    const QByteArray next = status == 200 ? etagOf(body) : etag;
                    QTimer::singleShot(status == 200 ? gapMs : 1000, c->context(), [&longPoll, c, path, next, gapMs]() {
                        longPoll(c, path, next, gapMs);
                    });
                });
            };
    std::function<void(HttpConnection *, QByteArray)> loop = [&loop](HttpConnection *c, QByteArray path) {
        c->get(path, [&loop, c, path](int status, const QByteArray &) {
            // The pause starts when the answer is in, so the period is one second plus the time
            // the device took, as in the floor's loop; both references thus slow down alike with a
            // slow device.
            QTimer::singleShot(status == 200 ? 1000 : 3000, c->context(), [&loop, c, path]() { loop(c, path); });
        });
    };
    for (const QHostAddress &a : devices.players) {
        longPoll(connection(a), "/Status", QByteArray(), 1);
        longPoll(connection(a), "/SyncStatus", QByteArray(), 1000);
    }
    for (const QHostAddress &a : devices.keypads) {
        loop(connection(a), "/SyncStatus");
        loop(connection(a), "/keypad");
    }
    // Said before the first connection is open, since the requests go out once the event loop
    // runs. The parent waits another three seconds before it starts measuring.
    say("running");
    StdinLines input([](const QByteArray &line) {
        if (line == "quit")
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int clientUpload(const DeviceList &devices, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        die("client: cannot read " + fileName.toLocal8Bit());
    // Read before "idle", so that the time after "go" holds no disk access.
    const QByteArray document = file.readAll();
    std::vector<std::unique_ptr<HttpConnection>> connections;
    // The connections are only prepared here. Each opens its socket at its first request, so the
    // limit's upload time includes connecting to every keypad.
    for (const QHostAddress &a : devices.keypads)
        connections.emplace_back(new HttpConnection(a, 11000));
    int remaining = devices.keypads.size();
    int failed = 0;
    QElapsedTimer clock;
    say("idle");
    StdinLines input([&](const QByteArray &line) {
        // "go" starts the fan-out; any other line, "quit" among them, ends the client.
        if (line != "go") {
            QCoreApplication::quit();
            return;
        }
        clock.start();
        for (auto &c : connections) {
            // The document goes to all keypads at once, not one after the other. The counters are
            // shared by the callbacks without locking, which is sound because they all run in this
            // thread's event loop.
            c->request("POST", "/ci_conf?type=kd300", document, [&](int status, const QByteArray &) {
                failed += status == 200 ? 0 : 1;
                if (--remaining == 0) {
                    say("uploaded ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1)
                        + " failed=" + QByteArray::number(failed));
                    // The client ends by itself after its report. The parent may still send "quit"
                    // when it cleans up; Child::stop returns early if the process has already
                    // gone.
                    QCoreApplication::quit();
                }
            });
        }
    });
    return QCoreApplication::exec();
}

int clientMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Skips the program's name and the word "client". Each form must have exactly its number of
    // arguments; anything else ends in the usage text with exit status 1.
    const QStringList args = app.arguments().mid(2);
    if (args.value(0) == QLatin1String("ready") && args.size() == 3)
        return clientReady(args.at(1).toInt(), args.at(2).toInt());
    if (args.value(0) == QLatin1String("steady") && args.size() == 2)
        return clientSteady(parseDeviceList(args.at(1)));
    if (args.value(0) == QLatin1String("upload") && args.size() == 3)
        return clientUpload(parseDeviceList(args.at(1)), args.at(2));
    die("client: ready P K | steady DEVICES | upload DEVICES FILE");
}

// ------------------------------------------------------------ the program

// Every live QObject of the process, whoever owns it, counted through Qt's
// object hooks: objects outside the window grow as well as those in it.
QAtomicInt nLiveObjects;
void objectAdded(QObject *)
{
    // QtCore calls the hooks from whichever thread creates or destroys an object, so the count is
    // atomic. The hooks must stay this small: one that created a QObject itself would call back
    // into itself.
    nLiveObjects.ref();
}
void objectRemoved(QObject *)
{
    nLiveObjects.deref();
}

void countLiveObjects()
{
    // The hook table's layout is versioned and stable across Qt 5.
    enum { AddQObject = 3,
           RemoveQObject = 4 };
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
}

// Every message the program logs, after the program's own handler has
// written it: the bench's watchers wake on what the page logs, not on a clock.
std::function<void(const QString &)> fLogTap;
void tappedMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The tap is empty until programMain sets it, hence the test. Whatever it calls must not log
    // through Qt, or it would land here again; the watchers report with say(), which writes to
    // standard output directly.
    logMessageHandler(type, context, message);
    if (fLogTap)
        fLogTap(message);
}

QString newestAssignmentsFile()
{
    // Child points TMPDIR at the run's working folder, and that is where the temporary location
    // then lies, so files of other programs do not mix in. QDir::Time lists the newest first.
    // Without a match the result is empty and the "uploaded" line has an empty file field.
    const QDir dir(QStandardPaths::writableLocation(QStandardPaths::TempLocation));
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("KD300-*.xml")}, QDir::Files, QDir::Time);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

// The program as main() builds it, with the Quilo page in front; "program P K"
// reports when P players are ready and K keypads have their rows, then obeys
// lines on standard input: "assign", "upload", "quit".
int programMain(int argc, char **argv)
{
    // As main() does, before anything starts a thread.
    limitAllocatorArenas();
    // Before the QApplication on the next line, so the count starts near zero and includes what
    // the application object creates.
    countLiveObjects();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quilo Integration Utility"));
    bGlobalLogToStderr = false;
    nGlobalDebugLevel = 0;
    qInstallMessageHandler(tappedMessageHandler);
    // The same faces and font as the program: text layout cost follows them.
    loadApplicationFonts();
    QApplication::setFont(applicationFont());

    const QStringList args = app.arguments();
    // Counts that are missing read as 0. "program 0 0" is the run without devices: "ready" and
    // "versions" are then true at once, and the parent measures the bare window's memory.
    const int wantPlayers = args.value(2).toInt();
    const int wantKeypads = args.value(3).toInt();
    const int wantAssignments = args.value(4).toInt();
    // From here on the program finds the devices by itself: the browser sends
    // its first query while the window is built.
    QElapsedTimer clock;
    // All times up to the first command count from here and so include building the window.
    // "assign" and "upload" restart this same clock, after which every line reports the time since
    // that command.
    clock.start();
    auto ms = [&clock]() { return QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1); };
    // Counted from the start: the window's constructor runs the event loop
    // once, and versions can be shown in there.
    int versionsLogged = 0;
    std::function<void()> fVersionsShown;
    // The counting happens even while fVersionsShown is still empty, so messages from the
    // constructor are not lost. Once as many lines as wanted keypads have been logged, each
    // further one calls the check; before that the table is not searched, which would cost a walk
    // over its rows for every version.
    fLogTap = [&](const QString &message) {
        if (message.startsWith(QLatin1String("0updated GitVersion ")) && ++versionsLogged >= wantKeypads
            && fVersionsShown)
            fVersionsShown();
    };
    auto *pWindow = new ControllerMainWindow();
    pWindow->hide();
    CIConfigWidget *pSwitcher = pWindow->my_pConfigWidget;
    // Without a parent the widget is a window of its own and shows although the main window stays
    // hidden. It also leaves the main window's object tree, which is why the sampling below adds
    // its children separately.
    pSwitcher->setParent(nullptr);
    pSwitcher->show();
    // The slot is called by name, and in the same thread, so it has finished when invokeMethod
    // returns. The page pointer is read after it for that reason.
    QMetaObject::invokeMethod(pSwitcher, "QuiloSetupActionSlot");
    QuiloSetupWidget *pPage = pWindow->my_pQuiloSetupWidget;
    // The object names are the contract with the page: here the table and the button, further down
    // "playerCombo", "addButton", "playerLine", "versionLabel", "uploadCountdown" and
    // "uploadProgress". A name changed in the page has to change here too; these two are checked
    // at once, while the ones inside the cells are searched at each use.
    auto *pTable = pPage->findChild<QTableWidget *>(QStringLiteral("keypadTable"));
    auto *pUpload = pPage->findChild<QPushButton *>(QStringLiteral("uploadButton"));
    if (!pTable || !pUpload || !pGlobalKVRBrowser)
        die("program: the Quilo page is not as expected");

    // The "env:" prefix tells the parent that the limit came from the environment, and so holds
    // for the two references as well; runMain tests for exactly this text. Otherwise the value is
    // the program's own setting.
    const QByteArray arenas = qEnvironmentVariableIsSet("MALLOC_ARENA_MAX")
            ? "env:" + qgetenv("MALLOC_ARENA_MAX")
            : QByteArray::number(allocatorArenaLimit());
    say("built ms=" + ms() + " arenas=" + arenas);
    // The keypad key of a row, and the player assigned on it by "assign".
    const auto rowKey = [pTable](int row) {
        // Column 0 carries the keypad object in its item data. The key and not the row number
        // identifies a keypad, because rows can go and come back elsewhere while devices flap. A
        // row without a keypad gives an empty text.
        QTableWidgetItem *pItem = pTable->item(row, 0);
        auto *pKeypad = pItem ? qobject_cast<KeypadDevice *>(pItem->data(Qt::UserRole + 2).value<QObject *>()) : nullptr;
        return pKeypad ? pKeypad->uniqueKeyMAC() : QString();
    };
    QHash<QString, QString> assigned;
    // The pointers are only counted, not followed, so one whose player has gone does no harm here.
    // Being a set, it counts a player that is reported twice under the same pointer once.
    QSet<MUSCDevice *> ready;
    bool readyTold = false;
    // Woken by each version the page shows, and at 50 ms for one it missed.
    QTimer versionWatch;
    versionWatch.setInterval(50);

    // Called after each player and each keypad, and once when the event loop starts. The rows are
    // read from the table itself, so "ready" means that the page really shows them and not just
    // that the browser has announced them.
    auto check = [&]() {
        if (!readyTold && ready.size() >= wantPlayers && pTable->rowCount() >= wantKeypads) {
            readyTold = true;
            say("ready ms=" + ms());
        }
    };
    QObject::connect(pWindow->my_pPlayerManager, &PlayerManager::PlayerManagerAddedKVRDevice, pWindow->my_pPlayerManager,
                     [&](MUSCDevice *p) { ready.insert(p); check(); });
    // Connected after the page: the row exists when this runs.
    QObject::connect(pGlobalKVRBrowser, &KVRBrowser::AddedKVRDevice, pGlobalKVRBrowser, [&](AbstractQuiloDevice *) { check(); });
    QTimer assignmentWatch;
    // Looked at every 50 ms instead of on a signal, so the reported time can be that much late.
    // Runs only when the fourth argument asks for assignments, as the restart runs do.
    assignmentWatch.setInterval(50);
    QObject::connect(&assignmentWatch, &QTimer::timeout, &assignmentWatch, [&]() {
        int lines = 0;
        for (int i = 0; i < pTable->rowCount(); ++i) {
            // Column 1 holds one "playerLine" widget per assigned player, directly below the cell
            // widget. Restricting the search to direct children keeps it from walking the chooser
            // and everything under it.
            if (QWidget *pCell = pTable->cellWidget(i, 1))
                lines += pCell->findChildren<QWidget *>(QStringLiteral("playerLine"), Qt::FindDirectChildrenOnly).size();
        }
        if (lines < wantAssignments)
            return;
        assignmentWatch.stop();
        say("assignments ms=" + ms());
    });
    const auto checkVersions = [&]() {
        // The timer's activity doubles as the "not yet reported" state. Before it is started,
        // calls from the log tap return here; after every row has its version the timer is
        // stopped, so the line is printed once, whether the tap or the timer saw it first.
        if (!versionWatch.isActive() || pTable->rowCount() < wantKeypads)
            return;
        for (int i = 0; i < pTable->rowCount(); ++i) {
            QWidget *pCell = pTable->cellWidget(i, 3);
            // One row without a label or with an empty one means not finished. The loop looks at
            // the page's labels and not at the number of log lines, so the time told is when the
            // versions can be seen. With no rows and none wanted it passes straight through.
            auto *pLabel = pCell ? pCell->findChild<QLabel *>(QStringLiteral("versionLabel")) : nullptr;
            if (!pLabel || pLabel->text().isEmpty())
                return;
        }
        versionWatch.stop();
        say("versions ms=" + ms());
    };
    QObject::connect(&versionWatch, &QTimer::timeout, &versionWatch, checkVersions);
    fVersionsShown = checkVersions;

    // Connected after the page: its dialog shows the outcome when this runs.
    auto *pCountdown = pPage->findChild<UploadCountdown *>(QStringLiteral("uploadCountdown"));
    if (!pCountdown)
        die("program: the Quilo page has no upload countdown");
    bool bUploading = false;
    QObject::connect(pCountdown, &UploadCountdown::finished, pCountdown, [&]() {
        // The countdown speaks for this bench only after an "upload" command. Clearing the flag
        // gives one "uploaded" line for each command.
        if (!bUploading)
            return;
        bUploading = false;
        // Wherever the page parents it.
        QProgressDialog *pDialog = nullptr;
        for (QWidget *pWidget : QApplication::allWidgets()) {
            if (pWidget->objectName() == QLatin1String("uploadProgress"))
                pDialog = qobject_cast<QProgressDialog *>(pWidget);
        }
        // The parent splits lines at spaces, so the dialog's text is sent with underscores:
        // "Successfully Uploaded" becomes Successfully_Uploaded, the very word runMain compares
        // with. The file name is sent as it is and has to be free of spaces.
        say("uploaded ms=" + ms() + " file=" + newestAssignmentsFile().toLocal8Bit() + " label="
            + (pDialog ? pDialog->labelText().toUtf8().replace(' ', '_') : QByteArray("no-dialog")));
    });

    StdinLines input([&](const QByteArray &line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "assign") {
            // One player per keypad through the row's own chooser and Add button.
            clock.start();
            assigned.clear();
            for (int i = 0; i < pTable->rowCount(); ++i) {
                QWidget *pCell = pTable->cellWidget(i, 1);
                auto *pCombo = pCell ? pCell->findChild<QComboBox *>(QStringLiteral("playerCombo")) : nullptr;
                auto *pAdd = pCell ? pCell->findChild<QPushButton *>(QStringLiteral("addButton")) : nullptr;
                if (!pCombo || !pAdd || pCombo->count() == 0)
                    continue;
                // Spreads the players over the rows: with 3 players, row 4 takes entry 1. With as
                // many players as keypads every keypad gets a different one.
                pCombo->setCurrentIndex(i % pCombo->count());
                // click() runs the connected handlers before it returns, so the time reported
                // below covers what the page does inside them. Work the page puts off to a later
                // pass of the event loop is not in it.
                pAdd->click();
                assigned.insert(rowKey(i), pCombo->currentData(Qt::UserRole + 1).toString());
            }
            // Rows without a usable chooser were skipped, so this can be fewer than the table has;
            // churnPhase refuses to go on in that case.
            say("assigned ms=" + ms() + " rows=" + QByteArray::number(assigned.size()));
        } else if (words.value(0) == "upload") {
            clock.start();
            // Set before the click, so that an outcome signalled during the click itself is
            // reported too.
            bUploading = true;
            pUpload->click();
        } else if (words.value(0) == "sample") {
            // What must not grow while devices come and go.
            QSet<QString> keys;
            int duplicates = 0;
            // The chooser of the first row stands for all of them in a sample, which keeps
            // sampling cheap; the "check" command goes through every row. Two entries under one
            // key count as one duplicate.
            QComboBox *pCombo = pTable->rowCount() > 0 ? pTable->cellWidget(0, 1)->findChild<QComboBox *>(QStringLiteral("playerCombo")) : nullptr;
            for (int i = 0; pCombo && i < pCombo->count(); ++i) {
                const QString key = pCombo->itemData(i, Qt::UserRole + 1).toString();
                duplicates += keys.contains(key) ? 1 : 0;
                keys.insert(key);
            }
            int timers = 0;
            // These are the objects owned by the two windows. What has no parent there is missing
            // from the list, and the live count from the hooks, further down in the same line,
            // covers the whole process instead.
            QList<QObject *> all = pWindow->findChildren<QObject *>();
            all += pSwitcher->findChildren<QObject *>();
            for (QObject *o : qAsConst(all))
                timers += QAbstractEventDispatcher::instance()->registeredTimers(o).size();
            say("sample players=" + QByteArray::number(pWindow->findChildren<MUSCDevice *>().size())
                + " keypads=" + QByteArray::number(pWindow->findChildren<KeypadDevice *>().size())
                + " ready=" + QByteArray::number(pWindow->my_pPlayerManager->playerMap->size())
                + " replies=" + QByteArray::number(pWindow->findChildren<QNetworkReply *>().size())
                + " objects=" + QByteArray::number(all.size()) + " timers=" + QByteArray::number(timers)
                + " rows=" + QByteArray::number(pTable->rowCount()) + " entries="
                + QByteArray::number(pCombo ? pCombo->count() : 0) + " duplicates=" + QByteArray::number(duplicates)
                + " live=" + QByteArray::number(nLiveObjects.loadRelaxed())
                + " heap=" + QByteArray::number(qulonglong(mallinfo2().uordblks / 1024)));
        } else if (words.value(0) == "check") {
            // The end state after devices came back: one row per keypad, each
            // ready player once in every chooser, every version shown, every
            // assignment made before still on its row.
            QStringList faults;
            QSet<QString> rowKeys;
            const QList<KeypadDevice *> keypads = pWindow->findChildren<KeypadDevice *>();
            if (pTable->rowCount() != keypads.size())
                faults << QStringLiteral("rows=%1,keypads=%2").arg(pTable->rowCount()).arg(keypads.size());
            const QStringList readyKeys = pWindow->my_pPlayerManager->playerMap->keys();
            int versionsMissing = 0, choosersWrong = 0, assignmentsLost = 0;
            for (int i = 0; i < pTable->rowCount(); ++i) {
                const QString key = rowKey(i);
                if (rowKeys.contains(key))
                    faults << QStringLiteral("second-row:") + key;
                rowKeys.insert(key);
                auto *pCombo = pTable->cellWidget(i, 1)->findChild<QComboBox *>(QStringLiteral("playerCombo"));
                QStringList entries;
                for (int j = 0; j < pCombo->count(); ++j)
                    entries << pCombo->itemData(j, Qt::UserRole + 1).toString();
                // removeDuplicates returns how many it took out, so 0 means each key was there
                // once. Every ready player must then be among the entries. Additional entries,
                // such as a player that is just not ready, do not count against the chooser.
                bool ok = entries.removeDuplicates() == 0;
                for (const QString &player : readyKeys)
                    ok = ok && entries.contains(player);
                choosersWrong += ok ? 0 : 1;
                auto *pLabel = pTable->cellWidget(i, 3)->findChild<QLabel *>(QStringLiteral("versionLabel"));
                versionsMissing += pLabel && !pLabel->text().isEmpty() ? 0 : 1;
                QStringList lines;
                for (QWidget *pLine : pTable->cellWidget(i, 1)->findChildren<QWidget *>(QStringLiteral("playerLine"), Qt::FindDirectChildrenOnly))
                    lines << pLine->property("quiloid").toString();
                // Compared with what "assign" recorded for this keypad, wherever its row now is. A
                // keypad that was given nothing cannot lose anything.
                if (assigned.contains(key) && !lines.contains(assigned.value(key)))
                    ++assignmentsLost;
            }
            if (choosersWrong)
                faults << QStringLiteral("choosers-wrong=%1").arg(choosersWrong);
            if (versionsMissing)
                faults << QStringLiteral("versions-missing=%1").arg(versionsMissing);
            if (assignmentsLost)
                faults << QStringLiteral("assignments-lost=%1").arg(assignmentsLost);
            say("check rows=" + QByteArray::number(pTable->rowCount()) + " ready=" + QByteArray::number(readyKeys.size())
                + " assigned=" + QByteArray::number(assigned.size()) + " faults="
                + (faults.isEmpty() ? QByteArray("none") : faults.join(QLatin1Char(',')).toUtf8()));
        } else if (words.value(0) == "timers") {
            // The same count as "timers" in a sample, broken down by the class of the owning
            // object, which tells where a growing number comes from. QMap keeps the classes in
            // alphabetical order, so two reports can be compared line by line.
            QMap<QByteArray, int> byClass;
            int total = 0;
            QList<QObject *> all = pWindow->findChildren<QObject *>();
            all += pSwitcher->findChildren<QObject *>();
            for (QObject *o : all) {
                const int n = QAbstractEventDispatcher::instance()->registeredTimers(o).size();
                if (n) {
                    byClass[o->metaObject()->className()] += n;
                    total += n;
                }
            }
            QByteArray report = "timers total=" + QByteArray::number(total);
            for (auto it = byClass.cbegin(); it != byClass.cend(); ++it)
                report += ' ' + it.key() + '=' + QByteArray::number(it.value());
            say(report);
        } else if (words.value(0) == "quit") {
            QCoreApplication::quit();
        }
    });
    // Where it stands, for a run that does not get ready.
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, &progress, [&]() {
        // One line a second. When "ready" does not come in time, the parent takes the newest of
        // these with lastLine to say how many players and rows there were.
        say("progress ms=" + ms() + " players=" + QByteArray::number(ready.size()) + " rows="
            + QByteArray::number(pTable->rowCount()));
    });
    progress.start(1000);
    // Started after everything it uses exists; until this line checkVersions turns every call
    // away.
    versionWatch.start();
    if (wantAssignments > 0)
        assignmentWatch.start();
    // The first look, from inside the running event loop. It catches rows and versions that were
    // there before the connections above were made, and the run with no devices, for which no
    // signal would ever come.
    QTimer::singleShot(0, pPage, [&]() {
        check();
        checkVersions();
    });
    const int result = QApplication::exec();
    std::_Exit(result); // the objects' teardown is not measured
}

// ------------------------------------------------------------ the fair floor

// What any client that does the program's work must do, done plainly: the
// program's requests per device, each answer parsed as XML and logged as one
// line the way the program logs, one network access manager per device, and
// the Quilo page's table of rows of widgets with one shared player list.

void readXml(const QByteArray &body)
{
    // The parse is done for its cost alone and the result is dropped. atEnd() also becomes true
    // after an error, so an empty or malformed answer ends the loop.
    QXmlStreamReader reader(body);
    while (!reader.atEnd())
        reader.readNext();
}

// A device as a plain Qt client would have it: one network manager that shares its connections
// among all requests to this address, in contrast to the limit's one socket per loop. Replies,
// timers and callbacks are tied to this object and end with it.
class FloorDevice : public QObject
{
public:
    using Done = std::function<void(int status, const QByteArray &body)>;

    FloorDevice(const QHostAddress &address, quint16 port, QObject *parent)
        : QObject(parent), my_aManager(this),
          my_sBase(QStringLiteral("http://%1:%2").arg(address.toString()).arg(port))
    {
    }

    void request(const QByteArray &method, const QString &target, const QByteArray &body, Done done)
    {
        QNetworkRequest r(QUrl(my_sBase + target));
        QNetworkReply *reply = nullptr;
        if (method == "POST") {
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/xml"));
            reply = my_aManager.post(r, body);
        } else {
            reply = my_aManager.get(r);
        }
        // deleteLater, because a reply must not be deleted inside its own finished signal. Qt
        // reports HTTP statuses of 400 and above as errors as well, so those and lost connections
        // arrive at the callback as -1. The answer is parsed and logged before the callback runs,
        // failures included, so this work is part of every time the floor reports.
        connect(reply, &QNetworkReply::finished, this, [reply, target, done]() {
            reply->deleteLater();
            const QByteArray answer = reply->readAll();
            const int status = reply->error() == QNetworkReply::NoError
                    ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()
                    : -1;
            readXml(answer);
            qDebug().noquote() << QStringLiteral("8answer ") + target + QStringLiteral(" ") + QString::number(status);
            done(status, answer);
        });
    }

    void get(const QString &target, Done done) { request("GET", target, QByteArray(), std::move(done)); }

    // Asked again until answered, as the limit does.
    void fetch(const QString &target, std::function<void(const QByteArray &)> done)
    {
        get(target, [this, target, done](int status, const QByteArray &body) {
            // Waits 100 ms before it asks again, where the limit asks at once. The timer's context
            // is the device, so nothing is asked after it has been destroyed.
            if (status == 200)
                done(body);
            else
                QTimer::singleShot(100, this, [this, target, done]() { fetch(target, done); });
        });
    }

    // A long poll: asked again gapMs after an answer with its etag, 1 s after a failure.
    void longPoll(const QString &path, const QString &etag, int gapMs)
    {
        const QString target = etag.isEmpty() ? path : path + QStringLiteral("?etag=") + etag + QStringLiteral("&timeout=60.0");
        get(target, [this, path, etag, gapMs](int status, const QByteArray &body) {
            // An answer brings the next etag; after a failure the old one is used again, as in the
            // limit's long poll.
            const QString next = status == 200 ? QString::fromLatin1(etagOf(body)) : etag;
            QTimer::singleShot(status == 200 ? gapMs : 1000, this, [this, path, next, gapMs]() { longPoll(path, next, gapMs); });
        });
    }

    // A keypad loop: asked again 1 s after an answer, 3 s after a failure.
    void loop(const QString &path)
    {
        get(path, [this, path](int status, const QByteArray &) {
            QTimer::singleShot(status == 200 ? 1000 : 3000, this, [this, path]() { loop(path); });
        });
    }

private:
    QNetworkAccessManager my_aManager;
    QString my_sBase;
};

// The Quilo page's rows, built the way the page builds them.
class FloorTable : public QObject
{
public:
    FloorTable()
    {
        // The window is really shown, if on the offscreen platform, because layout and header
        // sizing are the costs this table is here to reproduce.
        my_aWindow.resize(900, 600);
        auto *layout = new QVBoxLayout(&my_aWindow);
        my_pTable = new QTableWidget(&my_aWindow);
        my_pTable->setColumnCount(4);
        my_pTable->setHorizontalHeaderLabels({QStringLiteral("KD300 Name"), QStringLiteral("Quilo Player"),
                                              QStringLiteral("Keypad Lock"), QStringLiteral("Version")});
        my_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        my_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        my_pTable->verticalHeader()->hide();
        layout->addWidget(my_pTable);
        my_aWindow.show();
        // Both timers are single-shot with interval 0: started any number of times during one pass
        // of the event loop, they fire once after it. That turns a burst of players into one
        // sorted insertion and a burst of rows into one sizing.
        my_aFlush.setSingleShot(true);
        my_aFlush.setInterval(0);
        connect(&my_aFlush, &QTimer::timeout, this, &FloorTable::flush);
        my_aSize.setSingleShot(true);
        my_aSize.setInterval(0);
        connect(&my_aSize, &QTimer::timeout, this, [this]() {
            // Going back to sizing by contents makes the headers measure all rows, once for the
            // rows of that pass.
            my_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
            my_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        });
    }

    int rows() const { return my_pTable->rowCount(); }

    QLabel *addRow(const QString &name)
    {
        // Headers that size to contents measure every row at each change:
        // plain while rows come, sized once per pass.
        my_pTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        my_pTable->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        my_aSize.start();
        const int n = my_pTable->rowCount();
        // The row is appended empty and filled at index n below, so n has to be read before the
        // count is raised.
        my_pTable->setRowCount(n + 1);
        // Made outside the page's window and moved in: a widget that leaves
        // a window walks that window's whole focus chain, and sizing to
        // contents moves the chooser's list into its popup.
        auto *combo = new QComboBox();
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        auto *lock = new QCheckBox();
        auto *playerCell = new QWidget();
        auto *players = new QVBoxLayout(playerCell);
        players->setSpacing(0);
        players->setContentsMargins(0, 0, 0, 0);
        auto *line = new QHBoxLayout();
        line->setSpacing(0);
        line->setContentsMargins(0, 0, 0, 0);
        line->setAlignment(Qt::AlignCenter);
        line->addWidget(combo);
        line->addSpacing(5);
        auto *add = new QPushButton(QStringLiteral("Add"));
        add->setFixedWidth(60);
        line->addWidget(add);
        players->addLayout(line);
        auto *lockCell = new QWidget();
        auto *lockLayout = new QHBoxLayout(lockCell);
        lockLayout->setAlignment(Qt::AlignCenter);
        lockLayout->addWidget(lock);
        auto *versionCell = new QWidget();
        auto *versionLayout = new QVBoxLayout(versionCell);
        auto *version = new QLabel(QString());
        version->setAlignment(Qt::AlignCenter);
        versionLayout->addWidget(version);
        versionLayout->addWidget(new QPushButton(QStringLiteral("Check for Upgrade")));
        // All choosers share one model, so a player is inserted and sorted once and appears in
        // every row. The model belongs to this table object, not to the chooser that shows it.
        combo->setModel(&my_aPlayers);
        my_pTable->setItem(n, 0, new QTableWidgetItem(name, 1999));
        // From here the table owns the cell widget and everything in it. The label returned to the
        // caller lives inside such a cell and goes away with its row.
        my_pTable->setCellWidget(n, 1, playerCell);
        my_pTable->setCellWidget(n, 2, lockCell);
        my_pTable->setCellWidget(n, 3, versionCell);
        return version;
    }

    // Listed in one batch per pass of the event loop, sorted.
    void addPlayer(const QString &name)
    {
        // The list collects names until the timer fires; a later name starts a new batch.
        my_lPending.append(name);
        my_aFlush.start();
    }

private:
    void flush()
    {
        // The rows go in with one appendRows, so the choosers hear of one insertion instead of one
        // for each player. The whole model is sorted afterwards, since a new batch may belong
        // between names already listed.
        QList<QStandardItem *> items;
        for (const QString &name : qAsConst(my_lPending))
            items.append(new QStandardItem(name));
        my_lPending.clear();
        my_aPlayers.invisibleRootItem()->appendRows(items);
        my_aPlayers.sort(0);
    }

    QWidget my_aWindow;
    QTableWidget *my_pTable = nullptr;
    QStandardItemModel my_aPlayers;
    QStringList my_lPending;
    QTimer my_aFlush;
    QTimer my_aSize;
};

QString nameIn(const QByteArray &syncStatus)
{
    QXmlStreamReader reader(syncStatus);
    // Returns in its first round, so this reads the "name" attribute of the root element and no
    // further. A document without a root element gives an empty name.
    while (reader.readNextStartElement())
        return reader.attributes().value(QLatin1String("name")).toString();
    return QString();
}

int floorReady(int players, int keypads, const QElapsedTimer &clock)
{
    QUdpSocket socket;
    if (!socket.bind(kDiscoveryPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        die("floor: cannot bind the discovery port");
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 8 * 1024 * 1024);
    // Parent of every FloorDevice and context of the handlers here, so one object's end takes all
    // requests and timers with it.
    QObject root;
    FloorTable table;
    QSet<QByteArray> seen;
    int playersReady = 0;
    int versions = 0;
    bool readyTold = false;
    bool versionsTold = false;

    auto check = [&]() {
        if (!readyTold && playersReady >= players && table.rows() >= keypads) {
            readyTold = true;
            say("ready ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1));
        }
        if (!versionsTold && versions >= keypads) {
            versionsTold = true;
            say("versions ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1));
        }
    };
    QObject::connect(&socket, &QUdpSocket::readyRead, &root, [&]() {
        while (socket.hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(0, socket.pendingDatagramSize())), '\0');
            const qint64 n = socket.readDatagram(datagram.data(), datagram.size());
            if (n < 0)
                break;
            datagram.truncate(int(n));
            for (const Announced &a : readAnnounces(datagram)) {
                if (seen.contains(a.key))
                    continue;
                seen.insert(a.key);
                qDebug().noquote() << QStringLiteral("Added KVR Device ") + QString::fromLatin1(a.key);
                auto *device = new FloorDevice(a.address, a.port, &root);
                if (a.bKeypad) {
                    // As in the program the row comes with the announce, before any answer. Its
                    // version label is filled in later.
                    QLabel *version = table.addRow(QString::fromLatin1(a.key));
                    // The keypad's two loops start with it; the version and the
                    // stored document are asked once.
                    device->loop(QStringLiteral("/SyncStatus"));
                    device->loop(QStringLiteral("/keypad"));
                    // Asked once and not repeated on failure; nothing waits for the answer. Only
                    // the version, asked for with fetch below, counts towards a milestone.
                    device->get(QStringLiteral("/ci_conf?type=kd300"), [](int, const QByteArray &) {});
                    // The label belongs to the table and not to the device whose answer fills it.
                    // The guarded pointer turns null if the row has gone by then, and the version
                    // is still counted.
                    QPointer<QLabel> label(version);
                    device->fetch(QStringLiteral("/GitVersion"), [&, label](const QByteArray &body) {
                        if (label)
                            label->setText(QString::fromLatin1(body));
                        ++versions;
                        check();
                    });
                    continue;
                }
                // The program's order: Status, SyncStatus and a services
                // pair at once; the first Status answer names the service in
                // use, which starts the pair again, and that second pair is
                // the list the player is ready with (beside its first
                // SyncStatus). The Status answer also brings the presets and
                // the long poll; each services answer the icons it names.
                // The first SyncStatus answer starts its long poll a second
                // later. Once ready, the version and the Lutron and iPort
                // documents (each page reads its own back).
                struct PlayerState
                {
                    QString name;
                    bool syncSeen = false;
                    // Runs -1, 2, 1, 0. The -1 keeps "not asked yet" apart from "all answered":
                    // with a plain 0 at the start, a SyncStatus that came before Status would make
                    // the player ready without its list.
                    int secondPair = -1; // answers of the second pair still due
                    bool ready = false;
                    QSet<QString> icons;
                };
                auto state = std::make_shared<PlayerState>();
                auto maybeReady = [&, state, device]() {
                    // Called after each SyncStatus and each answer of the second pair, in whatever
                    // order they come; the call that finds both conditions met goes on, and the
                    // flag stops all later ones. The name is known by then, because syncSeen is
                    // set after it.
                    if (state->ready || !state->syncSeen || state->secondPair != 0)
                        return;
                    state->ready = true;
                    table.addPlayer(state->name);
                    device->get(QStringLiteral("/GitVersion"), [](int, const QByteArray &) {});
                    device->get(QStringLiteral("/ci_conf?type=lutron"), [](int, const QByteArray &) {});
                    device->get(QStringLiteral("/ci_conf?type=iport"), [](int, const QByteArray &) {});
                    ++playersReady;
                    check();
                };
                auto askIcons = [state, device](const QByteArray &body) {
                    QXmlStreamReader reader(body);
                    while (!reader.atEnd()) {
                        if (reader.readNext() != QXmlStreamReader::StartElement)
                            continue;
                        // Services name theirs "icon", capture inputs "image".
                        QString icon = reader.attributes().value(QLatin1String("icon")).toString();
                        if (icon.isEmpty())
                            icon = reader.attributes().value(QLatin1String("image")).toString();
                        // Paths on the device alone are asked for, and each path once per player.
                        // The set is shared by both services pairs, so the second pair does not
                        // fetch the same icons over again.
                        if (!icon.startsWith(QLatin1Char('/')) || state->icons.contains(icon))
                            continue;
                        state->icons.insert(icon);
                        const QString service = reader.attributes().value(QLatin1String("id")).toString();
                        device->get(icon + QStringLiteral("?service=") + service + QStringLiteral("&style=Sorvane"),
                                    [](int, const QByteArray &) {});
                    }
                };
                // The same two requests serve both rounds; the flag captured here decides whether
                // an answer counts. Late answers of the first pair therefore cannot lower the
                // counter of the second.
                auto servicesPair = [state, device, askIcons, maybeReady](bool second) {
                    for (const char *target : {"/Services", "/RadioBrowse?service=Capture"}) {
                        device->fetch(QLatin1String(target), [state, second, askIcons, maybeReady](const QByteArray &body) {
                            askIcons(body);
                            if (second) {
                                --state->secondPair;
                                maybeReady();
                            }
                        });
                    }
                };
                device->fetch(QStringLiteral("/SyncStatus"), [state, device, maybeReady](const QByteArray &body) {
                    state->name = nameIn(body);
                    state->syncSeen = true;
                    const QString etag = QString::fromLatin1(etagOf(body));
                    // Continues with the etag of the answer just read, so the first long poll does
                    // not return the same state straight away.
                    QTimer::singleShot(1000, device, [device, etag]() { device->longPoll(QStringLiteral("/SyncStatus"), etag, 1000); });
                    maybeReady();
                });
                servicesPair(false);
                device->fetch(QStringLiteral("/Status"), [state, device, servicesPair](const QByteArray &body) {
                    device->longPoll(QStringLiteral("/Status"), QString::fromLatin1(etagOf(body)), 1);
                    device->get(QStringLiteral("/Presets"), [](int, const QByteArray &) {});
                    // The number of answers due is set before the pair is asked, so that each of
                    // them finds a counter to lower.
                    state->secondPair = 2;
                    servicesPair(true);
                });
            }
        }
        // Rows are added without calling check() themselves; one look after the drained batch
        // covers them all. It also reports a run that waits for keypads alone.
        check();
    });

    StdinLines input([](const QByteArray &line) {
        if (line == "quit")
            QCoreApplication::quit();
    });
    QUdpSocket sender;
    sender.writeDatagram(queryDatagram(), broadcastTarget(), kDiscoveryPort);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, &root, [&]() {
        if (playersReady < players || table.rows() < keypads)
            sender.writeDatagram(queryDatagram(), broadcastTarget(), kDiscoveryPort);
    });
    again.start(1000);
    check();
    return QCoreApplication::exec();
}

// The program's polling done plainly: both long polls of every player, the
// two one-second loops of every keypad, every answer parsed and logged.
int floorSteady(const DeviceList &devices)
{
    // One FloorDevice per device carries both of its loops, so they share a network manager,
    // whereas the limit opens a connection for each. An empty etag makes the first request a plain
    // one.
    QObject root;
    for (const QHostAddress &a : devices.players) {
        auto *d = new FloorDevice(a, 11000, &root);
        d->longPoll(QStringLiteral("/Status"), QString(), 1);
        d->longPoll(QStringLiteral("/SyncStatus"), QString(), 1000);
    }
    for (const QHostAddress &a : devices.keypads) {
        auto *d = new FloorDevice(a, 11000, &root);
        d->loop(QStringLiteral("/SyncStatus"));
        d->loop(QStringLiteral("/keypad"));
    }
    say("running");
    StdinLines input([](const QByteArray &line) {
        if (line == "quit")
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}

int floorUpload(const DeviceList &devices, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        die("floor: cannot read " + fileName.toLocal8Bit());
    const QByteArray document = file.readAll();
    QObject root;
    QList<FloorDevice *> keypads;
    for (const QHostAddress &a : devices.keypads)
        keypads.append(new FloorDevice(a, 11000, &root));
    int remaining = keypads.size();
    int failed = 0;
    QElapsedTimer clock;
    // Warm, as the program's keypads are when it uploads: each manager has
    // talked to its keypad and keeps its two loops going.
    int unanswered = keypads.size();
    for (FloorDevice *d : qAsConst(keypads)) {
        d->fetch(QStringLiteral("/SyncStatus"), [&unanswered, d](const QByteArray &) {
            d->loop(QStringLiteral("/SyncStatus"));
            d->loop(QStringLiteral("/keypad"));
            if (--unanswered == 0)
                say("idle");
        });
    }
    StdinLines input([&](const QByteArray &line) {
        if (line != "go") {
            QCoreApplication::quit();
            return;
        }
        clock.start();
        for (FloorDevice *d : qAsConst(keypads)) {
            // These posts share each device's manager with its two running loops. The floor
            // reports and stays; the parent ends it with "quit" when its Child is destroyed.
            d->request("POST", QStringLiteral("/ci_conf?type=kd300"), document, [&](int status, const QByteArray &) {
                failed += status == 200 ? 0 : 1;
                if (--remaining == 0)
                    say("uploaded ms=" + QByteArray::number(clock.nsecsElapsed() / 1e6, 'f', 1)
                        + " failed=" + QByteArray::number(failed));
            });
        }
    });
    return QCoreApplication::exec();
}

int floorMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A log of its own beside the program's, written the program's way.
    const QString home = QDir::current().filePath(QStringLiteral("floor-home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    bGlobalLogToStderr = false;
    nGlobalDebugLevel = 0;
    qInstallMessageHandler(logMessageHandler);
    loadApplicationFonts();
    QApplication::setFont(applicationFont());
    // Where the program's clock starts: before its window, its first log
    // line and its discovery socket.
    QElapsedTimer clock;
    // Started here and passed to floorReady, so that the first log line, the socket and the table
    // are inside the measured time, as their counterparts are in the program.
    clock.start();
    qDebug().noquote() << QStringLiteral("floor starts");
    const QStringList args = app.arguments().mid(2);
    int result = 1;
    if (args.value(0) == QLatin1String("ready") && args.size() == 3)
        result = floorReady(args.at(1).toInt(), args.at(2).toInt(), clock);
    else if (args.value(0) == QLatin1String("steady") && args.size() == 2)
        result = floorSteady(parseDeviceList(args.at(1)));
    else if (args.value(0) == QLatin1String("upload") && args.size() == 3)
        result = floorUpload(parseDeviceList(args.at(1)), args.at(2));
    else
        die("floor: ready P K | steady DEVICES | upload DEVICES FILE");
    // Leaves without running destructors of static objects or flushing stdio, which say() has done
    // for each line already.
    std::_Exit(result); // the teardown is not measured
}

// ------------------------------------------------------------ the run

struct ProcStat
{
    // One reading of a process. CPU time is a running total, so its users subtract two readings;
    // the other three are the state at that moment. A process that has gone leaves them all at 0.
    double cpuSeconds = 0;
    qint64 rssKb = 0;
    int threads = 0;
    int descriptors = 0;
};

ProcStat procStat(qint64 pid)
{
    ProcStat s;
    // Nanoseconds on a CPU, summed over the threads: the tick counts of
    // /proc/PID/stat are too coarse for spans of a few milliseconds.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The first field of a thread's schedstat is its time on a CPU in nanoseconds. The sum
        // takes in the threads that exist at the moment of reading.
        QFile sched(tasks.filePath(tid) + QStringLiteral("/schedstat"));
        if (sched.open(QIODevice::ReadOnly))
            s.cpuSeconds += sched.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line like "VmRSS:    51200 kB" gives 51200: the label is cut off, the blanks
            // trimmed and the unit dropped with the split.
            if (line.startsWith("VmRSS:"))
                s.rssKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("Threads:"))
                s.threads = line.mid(8).trimmed().toInt();
        }
    }
    // Links such as "socket:[123]" point to no file, and QDir leaves such entries out unless
    // System is given; without it sockets and pipes, most of what these processes hold, would be
    // missing.
    s.descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    return s;
}

class Child
{
public:
    Child(const QString &name, const QString &program, const QStringList &args, const QString &workDir)
        : my_sName(name)
    {
        // Every child starts from the same changed environment: no display needed, home and
        // temporary folder inside the run's own folder, and no proxy, which would otherwise stand
        // between the clients and the loopback devices.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), workDir);
        env.insert(QStringLiteral("TMPDIR"), workDir);
        for (const char *proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env.remove(QLatin1String(proxy));
        my_aProcess.setProcessEnvironment(env);
        my_aProcess.setWorkingDirectory(workDir);
        // Standard error goes to a file named after the child, so it needs no reading here and
        // cannot fill a pipe and block the child. Names have to differ from child to child to keep
        // the files apart; a name used twice is appended to.
        my_aProcess.setStandardErrorFile(workDir + QLatin1Char('/') + name + QStringLiteral(".err"),
                                         QIODevice::Append);
        my_aProcess.start(program, args);
        if (!my_aProcess.waitForStarted(10000))
            die("cannot start " + program.toLocal8Bit());
    }
    // The end of a Child's scope is the end of its process. runMain leans on this: the block or
    // loop body a Child stands in decides what runs side by side.
    ~Child() { stop(); }

    void send(const QByteArray &line)
    {
        // Waits briefly for the line to leave this process, because there is no event loop running
        // here that would send it later.
        my_aProcess.write(line + '\n');
        my_aProcess.waitForBytesWritten(1000);
    }

    // The first line starting with prefix, also one that came before others.
    QByteArray waitLine(const QByteArray &prefix, int timeoutMs)
    {
        const QByteArray line = tryLine(prefix, timeoutMs);
        // For lines a run cannot do without: their absence ends the whole bench, with the child's
        // state in the message. Where a missing line is a possible result, tryLine is used
        // instead.
        if (line.isEmpty())
            die(my_sName.toLocal8Bit() + ": no \"" + prefix + "\" line (" + endText() + "; see its .err file)");
        return line;
    }

    // The same, or nothing after the time-out.
    QByteArray tryLine(const QByteArray &prefix, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Lines that do not match stay in my_aLines, in their order, for a later call; the
            // match is taken out. So "versions" may arrive before "ready" is asked for, and each
            // "sample" answer is read once.
            while (my_aProcess.canReadLine())
                my_aLines.append(my_aProcess.readLine().trimmed());
            for (int i = 0; i < my_aLines.size(); ++i) {
                if (my_aLines.at(i).startsWith(prefix))
                    return my_aLines.takeAt(i);
            }
            const qint64 left = timeoutMs - clock.elapsed();
            // After the time-out, or once the process has ended, lines already received are still
            // looked through before giving up: a child may say its last line and exit at once, as
            // the uploading client does.
            if (left <= 0 || my_aProcess.state() != QProcess::Running) {
                if (my_aProcess.canReadLine())
                    continue;
                return QByteArray();
            }
            // Waits at most 200 ms at a time, so the state of the process is looked at again even
            // when it says nothing. Waiting here is also what moves its output into QProcess.
            my_aProcess.waitForReadyRead(int(qMin<qint64>(left, 200)));
        }
    }

    static double field(const QByteArray &line, const QByteArray &key)
    {
        // Reads "key=value" words: for "uploaded ms=12.5 failed=0" and the key "failed" this gives
        // 0. Comparing with the '=' keeps "ready" from matching "readyX=1". A missing key gives
        // -1, which Runs counts as missed and target() shows as n/a.
        for (const QByteArray &word : line.split(' ')) {
            if (word.startsWith(key + '='))
                return word.mid(key.size() + 1).toDouble();
        }
        return -1;
    }
    static QByteArray text(const QByteArray &line, const QByteArray &key)
    {
        // The same search for values that are not numbers; a missing key gives an empty text.
        // Values cannot contain spaces.
        for (const QByteArray &word : line.split(' ')) {
            if (word.startsWith(key + '='))
                return word.mid(key.size() + 1);
        }
        return QByteArray();
    }

    // Whether it is still there, and how it ended if not.
    QByteArray endText() const
    {
        if (my_aProcess.state() == QProcess::Running)
            return "still running";
        if (my_aProcess.exitStatus() == QProcess::CrashExit)
            return "crashed: " + my_aProcess.errorString().toLocal8Bit();
        return "exited with " + QByteArray::number(my_aProcess.exitCode());
    }

    qint64 pid() const { return my_aProcess.processId(); }
    ProcStat stat() const { return procStat(pid()); }

    void stop()
    {
        if (my_aProcess.state() == QProcess::NotRunning)
            return;
        // Asks first, in two ways: the line "quit" and the end of input. Three seconds later comes
        // terminate and after three more kill, so a stuck child delays the run but does not
        // outlive its Child. A process that has already ended is left alone.
        my_aProcess.write("quit\n");
        my_aProcess.closeWriteChannel();
        if (!my_aProcess.waitForFinished(3000)) {
            my_aProcess.terminate();
            if (!my_aProcess.waitForFinished(3000))
                my_aProcess.kill();
            my_aProcess.waitForFinished(3000);
        }
    }

private:
public:
    // The newest line starting with prefix seen so far.
    QByteArray lastLine(const QByteArray &prefix)
    {
        // Leaves the lines in place, unlike tryLine, and does not wait: it sees what has been
        // received so far. It searches from the end, since progress lines pile up while something
        // else is waited for.
        while (my_aProcess.canReadLine())
            my_aLines.append(my_aProcess.readLine().trimmed());
        for (int i = my_aLines.size() - 1; i >= 0; --i) {
            if (my_aLines.at(i).startsWith(prefix))
                return my_aLines.at(i);
        }
        return QByteArray();
    }

private:
    QString my_sName;
    QProcess my_aProcess;
    QList<QByteArray> my_aLines;
};

// Datagrams this network namespace dropped because a socket's receive buffer was full.
double udpReceiveBufferErrors()
{
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    // The file has two "Udp: " lines, names first and values second, in the same order; the
    // position of RcvbufErrors in the first picks the value in the second. The number counts from
    // the start of the namespace, so users take a difference. -1 means it could not be read.
    QList<QByteArray> names;
    for (const QByteArray &line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp: "))
            continue;
        const QList<QByteArray> fields = line.mid(5).split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int at = names.indexOf("RcvbufErrors");
        return at >= 0 ? fields.value(at).toDouble() : -1;
    }
    return -1;
}

QString fmt(double value, int decimals = 1)
{
    return QString::number(value, 'f', decimals);
}

void figure(const QString &line)
{
    say(line.toUtf8());
}

QString ratio(double a, double b)
{
    // Zero or -1 on either side means there was nothing to compare, so the text is n/a and no
    // division takes place.
    return a > 0 && b > 0 ? fmt(a / b, 2) : QStringLiteral("n/a");
}

// The program's targets that were missed, for the summary at the end.
QStringList lMissedTargets;

// "[target at most 1.5: met]", or MISS, beside a figure of the program.
QString target(const QString &what, double value, double most, const QString &unit = QString())
{
    // Besides making the text it records a miss for the summary, so it should be called once for
    // each figure. A value equal to the limit is met; a negative one is "no figure" and not
    // recorded. target("upload", 1.62, 1.5) returns "[target at most 1.5: MISS]" and adds "upload
    // 1.62 (at most 1.5)".
    const QString limit = QStringLiteral("at most %1%2").arg(QString::number(most), unit);
    if (value < 0)
        return QStringLiteral("[target %1: n/a]").arg(limit);
    if (value <= most)
        return QStringLiteral("[target %1: met]").arg(limit);
    lMissedTargets << QStringLiteral("%1 %2%3 (at most %4%3)").arg(what, fmt(value, 2), unit, QString::number(most));
    return QStringLiteral("[target %1: MISS]").arg(limit);
}

double ratioValue(double a, double b)
{
    // ratio() as a number: the -1 is what target() takes for "no figure".
    return a > 0 && b > 0 ? a / b : -1;
}

const double kExponentTarget = 1.1;

// Growth from n1 to n2 devices as an exponent: 1 is linear, 2 quadratic.
// A figure of the program (what) stands beside its target.
QString growth(double v1, double v2, double n1, double n2, const QString &what = QString())
{
    if (v1 <= 0 || v2 <= 0)
        return what.isEmpty() ? QStringLiteral("n/a") : QStringLiteral("n/a ") + target(what, -1, kExponentTarget);
    // From 100 to 250 devices, a time that grows from 400 to 1000 ms gives ln 2.5 / ln 2.5 = 1;
    // one that grows 6.25-fold gives 2. The two sizes must differ, since the divisor is the
    // logarithm of their ratio. With no name given, the verdict is a plain remark and no target is
    // recorded.
    const double e = std::log(v2 / v1) / std::log(n2 / n1);
    const QString verdict = what.isEmpty() ? (e <= kExponentTarget ? QStringLiteral("(linear or better)") : QStringLiteral("(superlinear)"))
                                           : target(what, e, kExponentTarget);
    return QStringLiteral("x%1 for x%2 devices, exponent %3 %4")
            .arg(fmt(v2 / v1, 2), fmt(n2 / n1, 1), fmt(e, 2), verdict);
}

void settle(int ms)
{
    // Blocks the whole parent. The children's lines wait in their pipes meanwhile and are read by
    // the next waitLine.
    QThread::msleep(ulong(ms));
}

// Simulated devices spread over several quilo-sim processes.
class SimSet
{
public:
    SimSet(const QString &name, const QString &program, int players, int keypads, quint32 firstAddress,
           int count, bool discovery, const QString &workDir, const QStringList &extra = QStringList())
    {
        QStringList parts;
        for (int i = 0; i < count; ++i) {
            // The remainder goes to the first ones: 10 players on 4 simulators are 3, 3, 2 and 2.
            // A simulator left with neither players nor keypads is not started.
            const int p = players / count + (i < players % count ? 1 : 0);
            const int k = keypads / count + (i < keypads % count ? 1 : 0);
            if (p + k == 0)
                continue;
            // 1024 addresses for each simulator.
            const QHostAddress base(firstAddress + quint32(i) * 1024u);
            parts << QStringLiteral("%1/%2/%3").arg(base.toString()).arg(p).arg(k);
            QStringList args {QStringLiteral("--players"), QString::number(p), QStringLiteral("--keypads"),
                              QString::number(k), QStringLiteral("--base"), base.toString(),
                              discovery ? QStringLiteral("--no-announce") : QStringLiteral("--no-discovery"),
                              QStringLiteral("--stats")};
            // "{i}" in an extra argument becomes the simulator's number, so "1{i}" gives the seeds
            // 10, 11, 12 and so on, and the simulators do not flap in step. The list is copied
            // because replaceInStrings changes it in place.
            args += QStringList(extra).replaceInStrings(QStringLiteral("{i}"), QString::number(i));
            my_aSims.emplace_back(new Child(QStringLiteral("%1-%2").arg(name).arg(i), program, args, workDir));
        }
        // All are started before any is waited for, so they come up side by side. When the
        // constructor returns, every device is there.
        for (auto &sim : my_aSims)
            sim->waitLine("quilo-sim ready", 60000);
        my_sDevices = parts.join(QLatin1Char(','));
    }

    QString devices() const { return my_sDevices; }

    // A line to every simulator, and the answer of each.
    QList<QByteArray> tell(const QByteArray &line, const QByteArray &answer, int timeoutMs = 5000)
    {
        QList<QByteArray> answers;
        // Sent to all before any answer is awaited, so the command takes effect almost at the same
        // time everywhere. The answers come back in the order of the simulators.
        for (auto &sim : my_aSims)
            sim->send(line);
        for (auto &sim : my_aSims)
            answers.append(sim->waitLine(answer, timeoutMs));
        return answers;
    }

    double requests()
    {
        // Running totals since the simulators started; a rate needs two calls and the time between
        // them.
        double total = 0;
        for (auto &sim : my_aSims)
            sim->send("stats");
        for (auto &sim : my_aSims)
            total += Child::field(sim->waitLine("stats", 5000), "requests");
        return total;
    }

    QList<double> cpu() const
    {
        // One value per simulator, in a fixed order, because share() pairs two such lists by
        // position to find the busiest.
        QList<double> out;
        for (const auto &sim : my_aSims)
            out.append(sim->stat().cpuSeconds);
        return out;
    }

private:
    std::vector<std::unique_ptr<Child>> my_aSims;
    QString my_sDevices;
};

// CPU of a set of processes between two readings: the sum and the busiest one, per wall second.
struct Share
{
    double total = 0;
    double busiest = 0;
};

Share share(const QList<double> &before, const QList<double> &after, double seconds)
{
    // Readings of 1 and 2 s before and 2 and 2.5 s after a 2 s span are shares of 0.5 and 0.25:
    // 0.75 in total, 0.5 for the busiest. The busiest shows whether a simulator filled a core and
    // held back what it served. The span must be longer than 0.
    Share s;
    for (int i = 0; i < before.size() && i < after.size(); ++i) {
        const double used = (after.at(i) - before.at(i)) / seconds;
        s.total += used;
        s.busiest = qMax(s.busiest, used);
    }
    return s;
}

QString percent(double share)
{
    return fmt(100 * share, 0) + QLatin1Char('%');
}

// How long a run may take to get ready before it is reported as not ready.
const int kReadyCapMs = 45000;

// "ready" figure text, or where a run stood when it was given up.
QString readyText(double ms, const QByteArray &progress)
{
    // A negative time marks a run that was given up; the text then says how far it had come, from
    // its last progress line.
    if (ms >= 0)
        return fmt(ms) + QStringLiteral(" ms");
    return QStringLiteral("NOT READY after %1 s (%2 players ready, %3 rows)")
            .arg(kReadyCapMs / 1000)
            .arg(Child::field(progress, "players"))
            .arg(Child::field(progress, "rows"));
}

// One figure over repeated runs: median, minimum and maximum.
struct Runs
{
    // In the order of the runs; missed runs are counted apart, so that the -1 that stands for them
    // does not pull down the median or the minimum.
    QList<double> values;
    int missed = 0; // runs that never got there

    void add(double v)
    {
        if (v >= 0)
            values.append(v);
        else
            ++missed;
    }
    bool isEmpty() const { return values.isEmpty(); }
    double median() const
    {
        if (values.isEmpty())
            return -1;
        // Sorts a copy, so that values keeps the order of the runs. For an even number the two
        // middle ones are averaged: 1, 2, 3 and 10 give 2.5, which one slow run hardly moves.
        QList<double> v = values;
        std::sort(v.begin(), v.end());
        const int n = v.size();
        return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
    }
    double min() const { return values.isEmpty() ? -1 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.isEmpty() ? -1 : *std::max_element(values.begin(), values.end()); }
    // "M ms (A-B over N runs)".
    QString text(const QString &unit = QStringLiteral(" ms"), int decimals = 1) const
    {
        // When no run got there the text is just n/a. Otherwise misses are told after the figures,
        // which then describe the successful runs alone.
        if (values.isEmpty())
            return QStringLiteral("n/a");
        QString t = fmt(median(), decimals) + unit;
        if (values.size() > 1)
            t += QStringLiteral(" (%1-%2 over %3 runs)").arg(fmt(min(), decimals), fmt(max(), decimals)).arg(values.size());
        if (missed)
            t += QStringLiteral(", %1 runs NOT THERE").arg(missed);
        return t;
    }
};

QString ratios(const Runs &program, const Runs &floor, const Runs &limit)
{
    return QStringLiteral("program/floor %1, program/limit %2")
            .arg(ratio(program.median(), floor.median()), ratio(program.median(), limit.median()));
}

struct SizeResult
{
    // Everything measured at one size. The Runs gather one value for each repetition and the drops
    // are summed over them, while the Share fields are overwritten and hold the last run. The
    // assign, upload and restart figures stay empty for sizes that do not upload.
    int n = 0;
    Runs ready, versions, built, floorReady, floorVersions, limitReady, limitVersions;
    Runs rssKb, programShare, floorRssKb, limitRssKb, floorShare, limitShare;
    Runs assign, upload, floorUpload, limitUpload;
    Runs restartReady, restartAssigned;
    double dropsProgram = 0, dropsRestart = 0, dropsLimit = 0, dropsFloor = 0;
    QByteArray notReady, restartNotReady; // the last progress line of a run that did not get ready
    Share simProgram, simLimit, simFloor;
};

// The program's log lines that say the network layer thought itself offline.
int offlineLines(const QString &dir)
{
    // The log lies in the working folder because that is the program's HOME. It grows with every
    // program started there, so the count is for all of them up to now. -1 means there was no log
    // to read.
    QFile log(dir + QStringLiteral("/log.txt"));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return log.readAll().count("network not accessible");
}

// Least squares over (t, v): the slope and its standard error.
struct Slope
{
    double slope = 0;
    double error = 0;
};

Slope fitSlope(const QList<double> &t, const QList<double> &v)
{
    Slope s;
    // Two points always lie on a line and leave no spread to judge, and the error below divides by
    // n - 2; so fewer than three give a slope and an error of 0. Both lists must be of the same
    // length.
    const int n = t.size();
    if (n < 3)
        return s;
    double mt = 0, mv = 0;
    for (int i = 0; i < n; ++i) {
        mt += t.at(i);
        mv += v.at(i);
    }
    mt /= n;
    mv /= n;
    double stt = 0, stv = 0;
    // Slope = sum of (t - mean t)(v - mean v) over sum of (t - mean t) squared. For t = 0, 5, 10
    // and v = 100, 101, 102 that is 10 / 50 = 0.2 with an error of 0. If every t is the same the
    // divisor is 0, and the function leaves before using it.
    for (int i = 0; i < n; ++i) {
        stt += (t.at(i) - mt) * (t.at(i) - mt);
        stv += (t.at(i) - mt) * (v.at(i) - mv);
    }
    if (stt <= 0)
        return s;
    s.slope = stv / stt;
    double residual = 0;
    for (int i = 0; i < n; ++i) {
        const double e = v.at(i) - mv - s.slope * (t.at(i) - mt);
        residual += e * e;
    }
    // The standard error of the slope: the scatter left around the line, over n - 2 degrees of
    // freedom, divided by the spread in time. A slope no larger than this cannot be told from
    // noise, which is why both are printed.
    s.error = std::sqrt(residual / (n - 2) / stt);
    return s;
}

// Devices that come and go for a long time: a quarter of them flap while the
// program runs; what it holds must not grow, and the page must end as it
// began once every device is back.
void churnPhase(const QString &self, const QString &sim, const QString &dir, int simCount, int n, int seconds)
{
    const quint32 first = QHostAddress(QStringLiteral("127.0.192.2")).toIPv4Address();
    // The program has to settle before anything flaps, so flapping starts later, with the line
    // "churn on". The ranges given here are repeated as words in the first figure below and have
    // to be changed in both places.
    SimSet sims(QStringLiteral("sim-churn"), sim, n, n, first, simCount, true, dir,
                {QStringLiteral("--churn"), QStringLiteral("0.25"), QStringLiteral("--churn-seed"), QStringLiteral("1{i}"),
                 QStringLiteral("--churn-later"), QStringLiteral("--churn-online"), QStringLiteral("10000-30000"),
                 QStringLiteral("--churn-silent"), QStringLiteral("5000-50000")});
    Child program(QStringLiteral("program-churn"), self, {QStringLiteral("program"), QString::number(n), QString::number(n)}, dir);
    const QByteArray arenas = Child::text(program.waitLine("built", 60000), "arenas");
    if (program.tryLine("ready", kReadyCapMs).isEmpty())
        die("churn: the program did not get ready: " + program.lastLine("progress"));
    program.waitLine("versions", 60000);
    // The choosers list the players one pass after they are ready.
    for (QElapsedTimer listed;; settle(100)) {
        // Asks every 100 ms until the first chooser lists all n players. The timer is started at
        // the first look that falls short, and 30 seconds after that the phase gives up.
        program.send("sample");
        if (Child::field(program.waitLine("sample", 10000), "entries") >= n)
            break;
        if (listed.isValid() && listed.elapsed() > 30000)
            die("churn: the choosers do not list every player");
        if (!listed.isValid())
            listed.start();
    }
    program.send("assign");
    // The end check looks for lost assignments, which means something only if every keypad had one
    // to begin with.
    if (Child::field(program.waitLine("assigned", 60000), "rows") < n)
        die("churn: not every row got its player");
    settle(2000);

    // Position for position the names of what sample() returns; an entry added to one has to be
    // added to the other. Index 0, resident memory, is the one the loop below holds against a
    // target.
    const QStringList names {QStringLiteral("resident memory (KiB)"), QStringLiteral("threads"),
                             QStringLiteral("open descriptors"), QStringLiteral("player objects"),
                             QStringLiteral("keypad objects"), QStringLiteral("pending replies"),
                             QStringLiteral("QObjects of the window"), QStringLiteral("registered timers"),
                             QStringLiteral("table rows"), QStringLiteral("chooser entries"),
                             QStringLiteral("live QObjects of the process"), QStringLiteral("heap in use (KiB)")};
    const auto sample = [&program]() {
        program.send("sample");
        const QByteArray line = program.waitLine("sample", 10000);
        // The child's own counts come from its answer and the first three values from /proc right
        // after, so a row of values belongs to nearly the same moment.
        const ProcStat p = program.stat();
        return QList<double> {double(p.rssKb), double(p.threads), double(p.descriptors),
                              Child::field(line, "players"), Child::field(line, "keypads"),
                              Child::field(line, "replies"), Child::field(line, "objects"),
                              Child::field(line, "timers"), Child::field(line, "rows"),
                              Child::field(line, "entries"), Child::field(line, "live"),
                              Child::field(line, "heap")};
    };
    // Taken with every device present and every player assigned, before the first one falls
    // silent: the "before" of the figures.
    const QList<double> start = sample();
    int flapping = 0;
    for (const QByteArray &answer : sims.tell("churn on", "churn on"))
        flapping += int(Child::field(answer, "devices"));
    QList<double> times;
    QList<QList<double>> values;
    QElapsedTimer clock;
    clock.start();
    int duplicatesSeen = 0;
    while (clock.elapsed() < qint64(seconds) * 1000) {
        settle(5000);
        times.append(clock.elapsed() / 1000.0);
        values.append(sample());
        // A separate sample for the duplicates, of which the worst moment is kept and not a course
        // over time. A doubled entry may be gone again at the end, so the end check alone would
        // not show it.
        program.send("sample");
        duplicatesSeen = qMax(duplicatesSeen, int(Child::field(program.waitLine("sample", 10000), "duplicates")));
    }
    int rounds = 0;
    for (const QByteArray &answer : sims.tell("churn off", "churn off", 30000))
        rounds += int(Child::field(answer, "rounds"));

    // Every device back: every player ready again.
    QElapsedTimer back;
    back.start();
    QByteArray line;
    for (;;) {
        program.send("sample");
        line = program.waitLine("sample", 10000);
        // Two conditions: all players are ready again, and there are no more player objects than
        // players, so those replaced by a returning device have been freed. After 180 seconds it
        // goes on regardless, and the check and the figures show what was missing.
        if ((Child::field(line, "ready") >= n && Child::field(line, "players") <= n) || back.elapsed() > 180000)
            break;
        settle(1000);
    }
    settle(3000);
    program.send("check");
    const QByteArray check = program.waitLine("check", 10000);
    const QList<double> end = sample();
    QFile log(dir + QStringLiteral("/log.txt"));
    const int internal = log.open(QIODevice::ReadOnly) ? log.readAll().count("Internal problem") : -1;

    figure(QStringLiteral("churn, %1 players + %1 keypads, %2 of them flapping (silent 5-50 s, back 10-30 s), %3 s: %4 silences in all; allocator arenas %5")
                   .arg(n)
                   .arg(flapping)
                   .arg(seconds)
                   .arg(rounds)
                   .arg(QString::fromLatin1(arenas)));
    // The fit uses the second half of the samples. Memory that fills up once after the start, such
    // as caches and allocator pools, would otherwise be read as steady growth.
    const int half = times.size() / 2;
    for (int m = 0; m < names.size(); ++m) {
        QList<double> t, v;
        double low = 1e300, high = -1e300;
        for (int i = half; i < times.size(); ++i) {
            t.append(times.at(i));
            v.append(values.at(i).at(m));
            low = qMin(low, values.at(i).at(m));
            high = qMax(high, values.at(i).at(m));
        }
        const Slope s = fitSlope(t, v);
        // Resident memory is the one with a target, in MiB per hour.
        const QString judged = m == 0 ? QStringLiteral(" = %1 MiB/h (noise +-%2) %3")
                                                .arg(fmt(s.slope * 3600 / 1024, 2), fmt(s.error * 3600 / 1024, 2),
                                                     target(QStringLiteral("churn growth of resident memory"),
                                                            s.slope * 3600 / 1024, 3, QStringLiteral(" MiB/h")))
                                      : QString();
        figure(QStringLiteral("churn, %1: %2 before, %3 after every device came back; second half %4-%5, growth %6 per hour (noise +-%7)%8")
                       .arg(names.at(m), fmt(start.at(m), 0), fmt(end.at(m), 0), fmt(low, 0), fmt(high, 0),
                            fmt(s.slope * 3600, 1), fmt(s.error * 3600, 1), judged));
    }
    figure(QStringLiteral("churn, end state after %1 s: %2; most chooser entries under one key at once: %3; \"Internal problem\" lines in log.txt: %4")
                   .arg(back.elapsed() / 1000)
                   .arg(QString::fromUtf8(check))
                   .arg(duplicatesSeen)
                   .arg(internal));
}

// The last line: the program's targets that were missed. A miss is a
// finding, not a failure of the run.
int targetsSummary()
{
    figure(lMissedTargets.isEmpty() ? QStringLiteral("targets: every target met")
                                    : QStringLiteral("targets MISSED: ") + lMissedTargets.join(QStringLiteral("; ")));
    return 0;
}

int runMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The options without a value are taken out first. What is left is read as pairs.
    const bool quick = args.removeAll(QStringLiteral("--quick")) > 0;
    int steadySeconds = quick ? 10 : 60;
    int simCount = 4;
    int runs = quick ? 3 : 5;
    int churnSeconds = quick ? 120 : 600;
    const bool churnOnly = args.removeAll(QStringLiteral("--churn-only")) > 0;
    // Looks at each word with the one after it, so an option at the very end without a value is
    // ignored and the last of several wins. Counts that have to be at least 1 are raised to it;
    // the steady-state windows below divide by runs.
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--steady-seconds"))
            steadySeconds = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--simulators"))
            simCount = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--churn-seconds"))
            churnSeconds = qMax(0, args.at(i + 1).toInt());
    }
    QList<int> sizes = quick ? QList<int> {10, 40, 100} : QList<int> {10, 100, 250};
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &n : args.at(i + 1).split(QLatin1Char(',')))
                sizes.append(n.toInt());
        }
    }
    // The growth figures compare the last two sizes, and the steady state is measured at the last
    // but one. The sizes should be given in rising order for these to mean what they say.
    if (sizes.size() < 2)
        die("--sizes needs at least two sizes");
    // 100 in the default list of 10, 100 and 250, and 40 in the quick one.
    const int steadyN = sizes.at(sizes.size() - 2);

    // The bench starts itself again in its other roles, so the program, the floor and the limit
    // come from the same build.
    const QString self = QCoreApplication::applicationFilePath();
    const QString sim = QStringLiteral(QUILO_SIM_PATH);
    QTemporaryDir work;
    if (!work.isValid())
        die("no temporary folder");
    const QString dir = work.path();
    // Three separate address ranges: the first for the simulators the program discovers, the
    // others for the two steady-state sets beside it. churnPhase has a fourth at 127.0.192.2.
    const quint32 firstA = QHostAddress(QStringLiteral("127.0.4.2")).toIPv4Address();
    const quint32 firstB = QHostAddress(QStringLiteral("127.0.64.2")).toIPv4Address();
    const quint32 firstC = QHostAddress(QStringLiteral("127.0.128.2")).toIPv4Address();

    // A networked machine has an interface up beside loopback, and Qt's
    // network layer counts itself online only then. A pair of virtual
    // interfaces joined to each other, without addresses, carries no query
    // and reaches nothing; without it the figures would include the
    // program's "network not accessible, force it" road.
    const bool linked = QProcess::execute(QStringLiteral("sh"),
                                          {QStringLiteral("-c"),
                                           QStringLiteral("ip link add qbench0 type veth peer name qbench1 2>/dev/null;"
                                                          "ip link set qbench0 up && ip link set qbench1 up")})
            == 0;
    // The program broadcasts its queries on every IPv4 broadcast address:
    // no interface but loopback may have one.
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        // Checked before any child is started, since it is the children that broadcast. The
        // virtual pair made above passes, because it is given no IPv4 address.
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries()) {
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                die("interface " + i.name().toLocal8Bit() + " has an IPv4 address: run this in a private network namespace (scripts/bench.sh)");
        }
    }

    say("quilo-bench: " + QByteArray::number(QThread::idealThreadCount()) + " cores, "
        + QByteArray::number(simCount) + " simulator processes, " + QByteArray::number(runs)
        + " runs of each phase, steady state " + QByteArray::number(steadySeconds) + " s; logs in "
        + dir.toLocal8Bit());
    say(linked ? "network: loopback and an unaddressed virtual pair, so the network layer counts itself online"
               : "network: loopback only (no virtual pair: the figures include the \"force it\" road)");
    say("references: the limit is one keep-alive socket per request loop that reads the least the program must "
        "(one request per keypad); the floor sends the program's requests per device through one network access "
        "manager per device, parses every answer as XML, logs one line per answer the program's way and builds "
        "the Quilo page's table of rows with one shared, sorted player list");

    if (churnOnly) {
        churnPhase(self, sim, dir, simCount, 100, churnSeconds);
        return targetsSummary();
    }

    QList<SizeResult> results;
    double rssIdleKb = 0;
    double builtIdleMs = 0;
    {
        // In a block of its own, so the idle program has been stopped before the measurements with
        // devices begin.
        Child program(QStringLiteral("program-0"), self, {QStringLiteral("program"), QStringLiteral("0"), QStringLiteral("0")}, dir);
        const QByteArray built = program.waitLine("built", 60000);
        builtIdleMs = Child::field(built, "ms");
        const QByteArray arenas = Child::text(built, "arenas");
        say("allocator arenas in the program: " + arenas
            + (arenas.startsWith("env:") ? QByteArray(" (from the environment, as in the floor and the limit)")
                                         : QByteArray(" (the floor and the limit keep the allocator's default)")));
        program.waitLine("versions", 60000);
        // The same 2.5 seconds are waited before the memory readings of the other runs, so that
        // this baseline can be subtracted from them.
        settle(2500);
        rssIdleKb = double(program.stat().rssKb);
    }
    double steadyProgramCpu = 0, steadyProgramRate = 0, steadyClientCpu = 0, steadyClientRate = 0;
    double steadyFloorCpu = 0, steadyFloorRate = 0;
    Runs steadyProgramRuns, steadyClientRuns, steadyFloorRuns; // CPU per second in each window
    Share steadySimA, steadySimB, steadySimC;
    int offline = -1;

    for (int n : sizes) {
        SizeResult r;
        r.n = n;
        const QString tag = QStringLiteral("%1 players + %1 keypads").arg(n);
        // In the default run 100 and 250 devices upload; in the quick one just 100, the last. The
        // growth of the upload is then left out at the end, because there is no second size to
        // compare.
        const bool upload = n >= 100 || n == sizes.last();
        // One set of simulators serves everything at this size in turn: the references, the
        // program, the uploads and the restarts. The restarts depend on it, since they read back
        // the assignments the keypads were sent earlier.
        SimSet simA(QStringLiteral("sim-%1").arg(n), sim, n, n, firstA, simCount, true, dir);
        QString file;

        for (int run = 0; run < runs; ++run) {
            const bool last = run == runs - 1;
            // ---- the two references, the fair floor and the limit, measured alike
            const auto reference = [&](const QString &mode, Runs &readyRuns, Runs &versionRuns, Share &simShare,
                                       double &drops, Runs &cpuShare, Runs &rss) {
                // The simulators' CPU and the drop count are read before the child exists, so what
                // it causes from its first query on falls between the two readings.
                const QList<double> sim0 = simA.cpu();
                const double drops0 = udpReceiveBufferErrors();
                Child child(QStringLiteral("%1-%2-%3").arg(mode).arg(n).arg(run), self,
                            {mode, QStringLiteral("ready"), QString::number(n), QString::number(n)}, dir);
                const double ready = Child::field(child.waitLine("ready", 300000), "ms");
                const double versions = Child::field(child.waitLine("versions", 300000), "ms");
                readyRuns.add(ready);
                versionRuns.add(versions);
                // The span ends at the later of the two milestones. Each run overwrites the
                // simulators' share, so the last one is what gets printed.
                simShare = share(sim0, simA.cpu(), qMax(ready, versions) / 1000.0);
                drops += udpReceiveBufferErrors() - drops0;
                // The CPU time counts from the start of the process and the span from the child's
                // own clock, a little later. With several threads or a costly start the share can
                // therefore exceed one core.
                cpuShare.add(child.stat().cpuSeconds / (qMax(ready, versions) / 1000.0));
                settle(2500);
                rss.add(double(child.stat().rssKb));
            };
            reference(QStringLiteral("floor"), r.floorReady, r.floorVersions, r.simFloor, r.dropsFloor, r.floorShare,
                      r.floorRssKb);
            reference(QStringLiteral("client"), r.limitReady, r.limitVersions, r.simLimit, r.dropsLimit, r.limitShare,
                      r.limitRssKb);
            // ---- the program
            const QList<double> sim0 = simA.cpu();
            const double drops0 = udpReceiveBufferErrors();
            Child program(QStringLiteral("program-%1-%2").arg(n).arg(run), self,
                          {QStringLiteral("program"), QString::number(n), QString::number(n)}, dir);
            r.built.add(Child::field(program.waitLine("built", 60000), "ms"));
            const QByteArray readyLine = program.tryLine("ready", kReadyCapMs);
            // A finding to be reported, not the end of the bench. The rest of this run is skipped:
            // with it the steady state if this was its run, and the uploads if it was the last, in
            // which case file stays empty and the restarts are left out too.
            if (readyLine.isEmpty()) {
                r.notReady = program.lastLine("progress");
                r.ready.add(-1);
                r.rssKb.add(double(program.stat().rssKb));
                r.dropsProgram += udpReceiveBufferErrors() - drops0;
                continue;
            }
            const double readyMs = Child::field(readyLine, "ms");
            r.ready.add(readyMs);
            const double versionsMs = Child::field(program.waitLine("versions", 300000), "ms");
            r.versions.add(versionsMs);
            const double span = qMax(readyMs, versionsMs) / 1000.0;
            r.simProgram = share(sim0, simA.cpu(), span);
            r.dropsProgram += udpReceiveBufferErrors() - drops0;
            r.programShare.add(program.stat().cpuSeconds / span);
            settle(2500);
            r.rssKb.add(double(program.stat().rssKb));
            if (offline < 0)
                offline = offlineLines(dir);

            // Measured once, while this program is still running and in its normal polling. The
            // two references join it on simulators of their own, so all three are measured over
            // the same seconds on the same machine and none takes answers from another's devices.
            if (n == steadyN && run == 0) {
                SimSet simB(QStringLiteral("sim-steady"), sim, n, n, firstB, simCount, false, dir);
                SimSet simC(QStringLiteral("sim-steady-floor"), sim, n, n, firstC, simCount, false, dir);
                Child client(QStringLiteral("client-steady"), self,
                             {QStringLiteral("client"), QStringLiteral("steady"), simB.devices()}, dir);
                Child floor(QStringLiteral("floor-steady"), self,
                            {QStringLiteral("floor"), QStringLiteral("steady"), simC.devices()}, dir);
                client.waitLine("running", 30000);
                floor.waitLine("running", 30000);
                // Lets the new processes get past their connecting and their first answers before
                // the first reading.
                settle(3000);
                const double countA0 = simA.requests(), countB0 = simB.requests(), countC0 = simC.requests();
                const ProcStat p0 = program.stat(), c0 = client.stat(), f0 = floor.stat();
                const QList<double> a0 = simA.cpu(), b0 = simB.cpu(), e0 = simC.cpu();
                QElapsedTimer wall;
                wall.start();
                // The same span in windows, for the spread of the figures.
                ProcStat pw = p0, cw = c0, fw = f0;
                double windowStart = 0;
                for (int w = 1; w <= runs; ++w) {
                    // Each window's end is computed from the start of the span, so delays do not
                    // add up: 60 s in 5 windows end at 12, 24, 36, 48 and 60 s. What a window is
                    // divided by is its real length, from one reading to the next.
                    const qint64 until = qint64(steadySeconds) * 1000 * w / runs;
                    settle(int(qMax<qint64>(0, until - wall.elapsed())));
                    const double now = wall.nsecsElapsed() / 1e9;
                    const ProcStat pn = program.stat(), cn = client.stat(), fn = floor.stat();
                    steadyProgramRuns.add((pn.cpuSeconds - pw.cpuSeconds) / (now - windowStart));
                    steadyClientRuns.add((cn.cpuSeconds - cw.cpuSeconds) / (now - windowStart));
                    steadyFloorRuns.add((fn.cpuSeconds - fw.cpuSeconds) / (now - windowStart));
                    pw = pn;
                    cw = cn;
                    fw = fn;
                    windowStart = now;
                }
                const double countA1 = simA.requests(), countB1 = simB.requests(), countC1 = simC.requests();
                const ProcStat p1 = program.stat(), c1 = client.stat(), f1 = floor.stat();
                const QList<double> a1 = simA.cpu(), b1 = simB.cpu(), e1 = simC.cpu();
                const double seconds = wall.nsecsElapsed() / 1e9;
                steadyProgramCpu = (p1.cpuSeconds - p0.cpuSeconds) / seconds;
                steadyClientCpu = (c1.cpuSeconds - c0.cpuSeconds) / seconds;
                steadyFloorCpu = (f1.cpuSeconds - f0.cpuSeconds) / seconds;
                steadyProgramRate = (countA1 - countA0) / seconds;
                steadyClientRate = (countB1 - countB0) / seconds;
                steadyFloorRate = (countC1 - countC0) / seconds;
                steadySimA = share(a0, a1, seconds);
                steadySimB = share(b0, b1, seconds);
                steadySimC = share(e0, e1, seconds);
            }

            // In the last run, so that the earlier ones get ready with keypads that this size has
            // not yet been given assignments for.
            if (upload && last) {
                program.send("assign");
                r.assign.add(Child::field(program.waitLine("assigned", 300000), "ms"));
                // The page lays the table out again 50 ms after the last Add.
                settle(500);
                // Repeated within the one running program, whose assignments stay as they are, so
                // every upload sends the same amount.
                for (int u = 0; u < runs; ++u) {
                    program.send("upload");
                    const QByteArray line = program.waitLine("uploaded", 300000);
                    r.upload.add(Child::field(line, "ms"));
                    const QByteArray label = Child::text(line, "label");
                    // Any other outcome would make the time meaningless, so the bench stops with
                    // the dialog's text.
                    if (label != "Successfully_Uploaded")
                        die("program upload ended with " + label);
                    file = QString::fromLocal8Bit(Child::text(line, "file"));
                    settle(200);
                }
            }
        }

        // The file is the one the program wrote for its last upload, so the references send the
        // very same document. The program itself has been stopped by now, as its loop body has
        // ended.
        if (upload && !file.isEmpty()) {
            for (int u = 0; u < runs; ++u) {
                for (const bool floorRun : {true, false}) {
                    Child client(QStringLiteral("%1-upload-%2-%3").arg(floorRun ? QStringLiteral("floor") : QStringLiteral("client")).arg(n).arg(u),
                                 self,
                                 {floorRun ? QStringLiteral("floor") : QStringLiteral("client"), QStringLiteral("upload"),
                                  simA.devices(), file},
                                 dir);
                    client.waitLine("idle", 30000);
                    client.send("go");
                    const QByteArray done = client.waitLine("uploaded", 300000);
                    if (Child::field(done, "failed") != 0)
                        die("upload of a reference failed: " + done);
                    (floorRun ? r.floorUpload : r.limitUpload).add(Child::field(done, "ms"));
                }
            }
            // ---- the program again: every keypad now holds the assignments
            for (int run = 0; run < runs; ++run) {
                const double drops0 = udpReceiveBufferErrors();
                // The fourth argument makes the program report when n assignment lines are shown,
                // one for each keypad, as the upload left them there.
                Child program(QStringLiteral("program-restart-%1-%2").arg(n).arg(run), self,
                              {QStringLiteral("program"), QString::number(n), QString::number(n), QString::number(n)}, dir);
                const QByteArray readyLine = program.tryLine("ready", kReadyCapMs);
                if (readyLine.isEmpty()) {
                    r.restartNotReady = program.lastLine("progress");
                    r.restartReady.add(-1);
                } else {
                    r.restartReady.add(Child::field(readyLine, "ms"));
                    r.restartAssigned.add(Child::field(program.waitLine("assignments", 300000), "ms"));
                }
                r.dropsRestart += udpReceiveBufferErrors() - drops0;
            }
        }

        // Runs that did not get ready are described by the last progress line kept, beside the
        // median of those that did.
        const QString notReady = r.ready.missed ? QStringLiteral(" (%1)").arg(readyText(-1, r.notReady)) : QString();
        figure(QStringLiteral("time to ready, %1 (players ready, keypad rows on the Quilo page): program %2%3, floor %4, limit %5; %6 %8 (window constructor returned at %7)")
                       .arg(tag, r.ready.text(), notReady, r.floorReady.text(), r.limitReady.text(),
                            ratios(r.ready, r.floorReady, r.limitReady), r.built.text(),
                            target(QStringLiteral("time to ready program/floor, %1").arg(tag),
                                   ratioValue(r.ready.median(), r.floorReady.median()), 1.5)));
        figure(QStringLiteral("time to keypad versions shown, %1: program %2, floor %3, limit %4; %5")
                       .arg(tag, r.versions.text(), r.floorVersions.text(), r.limitVersions.text(),
                            ratios(r.versions, r.floorVersions, r.limitVersions)));
        Runs sharePercent;
        for (double v : qAsConst(r.programShare.values))
            sharePercent.add(100 * v);
        Runs floorPercent, limitPercent;
        for (double v : qAsConst(r.floorShare.values))
            floorPercent.add(100 * v);
        for (double v : qAsConst(r.limitShare.values))
            limitPercent.add(100 * v);
        // All texts go in with one arg() call, which fills the places in a single pass. The values
        // contain per cent signs themselves, and separate calls could take one followed by a digit
        // for a place to fill.
        figure(QStringLiteral("CPU while getting ready, %1: program %2 of one core, floor %3, limit %4; %5")
                       .arg(tag, sharePercent.text(QStringLiteral("%"), 0), floorPercent.text(QStringLiteral("%"), 0),
                            limitPercent.text(QStringLiteral("%"), 0), ratios(sharePercent, floorPercent, limitPercent)));
        figure(QStringLiteral("simulators while getting ready, %1, last run: %2 in all, busiest %3 serving the program (serving the floor: %4, busiest %5; the limit: %6, busiest %7)")
                       .arg(tag, percent(r.simProgram.total), percent(r.simProgram.busiest), percent(r.simFloor.total),
                            percent(r.simFloor.busiest), percent(r.simLimit.total), percent(r.simLimit.busiest)));
        if (!r.upload.isEmpty()) {
            figure(QStringLiteral("assigning one player per keypad (Add on every row), %1 keypads: %2")
                           .arg(n)
                           .arg(r.assign.text()));
            figure(QStringLiteral("upload fan-out to \"Successfully Uploaded\", %1 keypads: program %2, floor %3, limit %4; %5 %6")
                           .arg(n)
                           .arg(r.upload.text(), r.floorUpload.text(), r.limitUpload.text(),
                                ratios(r.upload, r.floorUpload, r.limitUpload),
                                target(QStringLiteral("upload program/floor, %1 keypads").arg(n),
                                       ratioValue(r.upload.median(), r.floorUpload.median()), 1.5)));
            const QString restartMissed = r.restartReady.missed ? QStringLiteral(" (%1)").arg(readyText(-1, r.restartNotReady)) : QString();
            figure(QStringLiteral("restart with the assignments stored on every keypad, %1: ready %2%3, every row's assignment shown %4; ready: %5")
                           .arg(tag, r.restartReady.text(), restartMissed, r.restartAssigned.text(),
                                ratios(r.restartReady, r.floorReady, r.limitReady)));
        }
        figure(QStringLiteral("discovery datagrams dropped on full receive buffers, %1, over all runs: %2 while the program got ready%3, %4 while the floor did, %5 while the limit did")
                       .arg(tag, fmt(r.dropsProgram, 0),
                            upload ? QStringLiteral(", %1 in its restarts").arg(fmt(r.dropsRestart, 0)) : QString(),
                            fmt(r.dropsFloor, 0), fmt(r.dropsLimit, 0)));
        Runs rssMiB, floorMiB, limitMiB;
        for (double kb : qAsConst(r.rssKb.values))
            rssMiB.add(kb / 1024.0);
        for (double kb : qAsConst(r.floorRssKb.values))
            floorMiB.add(kb / 1024.0);
        for (double kb : qAsConst(r.limitRssKb.values))
            limitMiB.add(kb / 1024.0);
        figure(QStringLiteral("resident memory, %1 after ready: program %2, floor %3, limit %4; %5")
                       .arg(tag, rssMiB.text(QStringLiteral(" MiB")), floorMiB.text(QStringLiteral(" MiB")),
                            limitMiB.text(QStringLiteral(" MiB")), ratios(rssMiB, floorMiB, limitMiB)));
        results.append(r);
    }

    figure(QStringLiteral("resident memory, no devices: %1 MiB (window constructor returned at %2 ms)")
                   .arg(fmt(rssIdleKb / 1024.0), fmt(builtIdleMs)));
    figure(QStringLiteral("\"network not accessible\" lines in the program's log after its first ready run: %1").arg(offline));
    figure(QStringLiteral("steady state CPU over %1 s, %2 players + %2 keypads: program %3 ms per s, floor %4 ms per s, limit %5 ms per s; program/floor %6, program/limit %7")
                   .arg(steadySeconds)
                   .arg(steadyN)
                   .arg(fmt(1000 * steadyProgramCpu), fmt(1000 * steadyFloorCpu), fmt(1000 * steadyClientCpu),
                        ratio(steadyProgramCpu, steadyFloorCpu), ratio(steadyProgramCpu, steadyClientCpu)));
    // CPU seconds per second times 1000 is milliseconds per second: 0.05 of a core is 50 ms per s.
    const auto perSecondMs = [](const Runs &cpu) {
        Runs ms;
        for (double v : cpu.values)
            ms.add(1000 * v);
        return ms;
    };
    const Runs steadyProgramMs = perSecondMs(steadyProgramRuns), steadyFloorMs = perSecondMs(steadyFloorRuns),
               steadyClientMs = perSecondMs(steadyClientRuns);
    figure(QStringLiteral("steady state CPU in %1 windows of that span, ms per s: program %2, floor %3, limit %4; %5 %6")
                   .arg(steadyProgramMs.values.size())
                   .arg(steadyProgramMs.text(QString()), steadyFloorMs.text(QString()), steadyClientMs.text(QString()),
                        ratios(steadyProgramMs, steadyFloorMs, steadyClientMs),
                        target(QStringLiteral("steady state CPU program/floor"),
                               ratioValue(steadyProgramMs.median(), steadyFloorMs.median()), 1.3)));
    figure(QStringLiteral("steady state requests, %1 players + %1 keypads: program %2 requests/s, floor %3 requests/s, limit %4 requests/s")
                   .arg(steadyN)
                   .arg(fmt(steadyProgramRate), fmt(steadyFloorRate), fmt(steadyClientRate)));
    // At 50 ms of CPU per second and 200 requests per second a request costs 0.25 ms. It sets the
    // work against what was really asked, should one side have polled more often than another.
    // Without requests the result is 0, which ratio() shows as n/a.
    const auto perRequest = [](double cpu, double rate) { return rate > 0 ? 1000 * cpu / rate : 0; };
    figure(QStringLiteral("steady state CPU per request: program %1 ms, floor %2 ms, limit %3 ms; program/floor %4, program/limit %5")
                   .arg(fmt(perRequest(steadyProgramCpu, steadyProgramRate), 3),
                        fmt(perRequest(steadyFloorCpu, steadyFloorRate), 3),
                        fmt(perRequest(steadyClientCpu, steadyClientRate), 3),
                        ratio(perRequest(steadyProgramCpu, steadyProgramRate), perRequest(steadyFloorCpu, steadyFloorRate)),
                        ratio(perRequest(steadyProgramCpu, steadyProgramRate), perRequest(steadyClientCpu, steadyClientRate))));
    figure(QStringLiteral("simulators in the steady state: %1 of one core in all serving the program (busiest %2), %3 serving the floor (busiest %4), %5 serving the limit (busiest %6)")
                   .arg(percent(steadySimA.total), percent(steadySimA.busiest), percent(steadySimC.total),
                        percent(steadySimC.busiest), percent(steadySimB.total), percent(steadySimB.busiest)));

    const SizeResult &mid = results.at(results.size() - 2);
    const SizeResult &big = results.last();
    // n stands for n players and n keypads, hence the factor 2: 30000 KiB more at size 100 are 150
    // KiB for each device. The second figure leaves out the idle program and takes the difference
    // between two sizes, so costs that come once with the first device drop out of it.
    const double perDevice0 = (mid.rssKb.median() - rssIdleKb) / (2.0 * mid.n);
    const double perDevice1 = (big.rssKb.median() - mid.rssKb.median()) / (2.0 * (big.n - mid.n));
    figure(QStringLiteral("memory growth per device (player or keypad), medians: %1 KiB from 0 to %2, %3 KiB from %2 to %4")
                   .arg(fmt(perDevice0))
                   .arg(mid.n)
                   .arg(fmt(perDevice1))
                   .arg(big.n));
    // The references have no run without devices, so they are compared over the step between the
    // two larger sizes alone.
    const double floorPerDevice = (big.floorRssKb.median() - mid.floorRssKb.median()) / (2.0 * (big.n - mid.n));
    const double limitPerDevice = (big.limitRssKb.median() - mid.limitRssKb.median()) / (2.0 * (big.n - mid.n));
    figure(QStringLiteral("memory growth per device from %1 to %2, medians: program %3 KiB %8, floor %4 KiB, limit %5 KiB; program/floor %6, program/limit %7")
                   .arg(mid.n)
                   .arg(big.n)
                   .arg(fmt(perDevice1), fmt(floorPerDevice), fmt(limitPerDevice), ratio(perDevice1, floorPerDevice),
                        ratio(perDevice1, limitPerDevice),
                        target(QStringLiteral("memory per device"), perDevice1, 150, QStringLiteral(" KiB"))));
    // Only the program's exponent stands beside its target.
    const auto grow = [&](const char *who, const Runs &a, const Runs &b, const QString &what = QString()) {
        return QStringLiteral("%1 %2").arg(QLatin1String(who), growth(a.median(), b.median(), mid.n, big.n, what));
    };
    figure(QStringLiteral("growth of the medians, time to ready %1 -> %2: %3; %4; %5")
                   .arg(mid.n)
                   .arg(big.n)
                   .arg(grow("program", mid.ready, big.ready, QStringLiteral("growth exponent, time to ready")),
                        grow("floor", mid.floorReady, big.floorReady),
                        grow("limit", mid.limitReady, big.limitReady)));
    figure(QStringLiteral("growth of the medians, time to keypad versions %1 -> %2: %3; %4; %5")
                   .arg(mid.n)
                   .arg(big.n)
                   .arg(grow("program", mid.versions, big.versions, QStringLiteral("growth exponent, time to keypad versions")),
                        grow("floor", mid.floorVersions, big.floorVersions),
                        grow("limit", mid.limitVersions, big.limitVersions)));
    // The idle memory is subtracted first. Left in, the constant part would flatten the curve and
    // hide growth that is worse than linear.
    figure(QStringLiteral("growth, memory above no devices %1 -> %2: %3")
                   .arg(mid.n)
                   .arg(big.n)
                   .arg(growth(mid.rssKb.median() - rssIdleKb, big.rssKb.median() - rssIdleKb, mid.n, big.n,
                               QStringLiteral("growth exponent, memory"))));
    // Both sizes need uploads; a quick run has them for its largest alone and skips this block.
    if (!mid.upload.isEmpty() && !big.upload.isEmpty()) {
        figure(QStringLiteral("growth of the medians, upload fan-out %1 -> %2: %3; %4; %5")
                       .arg(mid.n)
                       .arg(big.n)
                       .arg(grow("program", mid.upload, big.upload, QStringLiteral("growth exponent, upload")),
                            grow("floor", mid.floorUpload, big.floorUpload),
                            grow("limit", mid.limitUpload, big.limitUpload)));
        figure(QStringLiteral("growth, assigning a player on every row %1 -> %2: %3")
                       .arg(mid.n)
                       .arg(big.n)
                       .arg(growth(mid.assign.median(), big.assign.median(), mid.n, big.n,
                                   QStringLiteral("growth exponent, assigning"))));
        figure(QStringLiteral("growth of the medians, restart with stored assignments %1 -> %2: ready %3; assignments shown %4")
                       .arg(mid.n)
                       .arg(big.n)
                       .arg(growth(mid.restartReady.median(), big.restartReady.median(), mid.n, big.n,
                                   QStringLiteral("growth exponent, restart ready")),
                            growth(mid.restartAssigned.median(), big.restartAssigned.median(), mid.n, big.n,
                                   QStringLiteral("growth exponent, restart assignments shown"))));
    }
    figure(QStringLiteral("growth, steady state: measured at %1 + %1 only, where it is %2 ms CPU per device per s")
                   .arg(steadyN)
                   .arg(fmt(1000 * steadyProgramCpu / (2.0 * steadyN), 3)));
    // Last of all, when the simulators and programs of the sizes above have been stopped; it
    // always uses 100 players and 100 keypads. 0 seconds leaves it out.
    if (churnSeconds > 0)
        churnPhase(self, sim, dir, simCount, 100, churnSeconds);
    return targetsSummary();
}

} // namespace

int main(int argc, char *argv[])
{
    // The first argument picks the role before any application object exists, because each role
    // makes its own: the program and the floor a QApplication with widgets, the others a
    // QCoreApplication. Anything else, options included, is the full run.
    if (argc > 1 && std::string(argv[1]) == "program")
        return programMain(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "client")
        return clientMain(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "floor")
        return floorMain(argc, argv);
    return runMain(argc, argv);
}

/*
 * Accepts local connections, gathers each request up to its blank line, records it and asks the
 * handler for a Response. That answer goes out at once, after a delay or on release(), and
 * answer() then picks a plain, raw, broken or streamed form. Long answers are driven by socket
 * signals and timers, so nothing here blocks and the owner's event loop must run. State that
 * outlives a call sits in shared pointers captured by the lambdas.
 */
#include "support/fakehttpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <utility>

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    // Until a test calls setHandler(), every request gets a 404.
    m_handler = [](const Request &) { return Response{404, "not found"}; };
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::start()
{
    // Port 0 lets the system pick a free port, so port() and baseUrl() are useful only after this
    // has succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeHttpServer::port() const
{
    return m_server.serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void FakeHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

static QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray FakeHttpServer::garbage(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    // The start value must not be 0: shifting and xoring 0 gives 0 again, and every byte would be
    // the same.
    quint32 x = 2463534242u; // xorshift: no text, no header of any picture format
    for (char &c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

static QByteArray headerBlock(const FakeHttpServer::Response &resp, qint64 contentLength)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reasonPhrase(resp.status) + "\r\n";
    out += "Content-Type: " + resp.contentType + "\r\n";
    // A negative length leaves the header out, so the client can tell the end only by the
    // connection closing.
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    for (const auto &h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

void FakeHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Shared by the copies of the lambda below, so a request arriving in several pieces adds
        // up across readyRead signals.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 n) { m_bytesSent += n; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->remove(0, end + 4);
            const QList<QByteArray> lines = head.split('\n');
            Request req;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.url = QUrl::fromEncoded(first.value(1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // Recorded before the handler runs, so the handler already finds this request counted,
            // and unanswered requests count too.
            m_requests.append(req);
            const Response resp = m_handler(req);
            if (resp.neverAnswer)
                return;
            // The client may leave while its answer is held, and the socket then deletes itself;
            // the guard turns null and the answer is dropped.
            QPointer<QTcpSocket> guard(socket);
            auto send = [this, guard, resp] {
                if (guard)
                    answer(guard, resp);
            };
            // A held answer ignores delayMs.
            if (resp.held)
                m_held.append(send);
            else if (resp.delayMs > 0)
                QTimer::singleShot(resp.delayMs, socket, send);
            else
                send();
        });
    }
}

void FakeHttpServer::release()
{
    // Emptied before sending, so heldCount() is already 0 while the answers go out, and a request
    // held meanwhile waits for the next release().
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &send : held)
        send();
}

void FakeHttpServer::answer(QTcpSocket *socket, const Response &resp)
{
    using Hostile = Response::Hostile;
    if (resp.hangUp) {
        // abort() drops the connection at once, whereas disconnectFromHost() below first lets the
        // written bytes go out.
        socket->abort();
        return;
    }
    if (!resp.raw.isEmpty()) {
        socket->write(resp.raw);
        socket->disconnectFromHost();
        return;
    }
    switch (resp.hostile) {
    case Hostile::None:
        socket->write(headerBlock(resp, resp.body.size()) + resp.body);
        socket->disconnectFromHost();
        return;
    case Hostile::Endless:
    case Hostile::Huge:
        stream(socket, resp);
        return;
    case Hostile::Trickle:
        trickle(socket, resp);
        return;
    case Hostile::CloseMidway:
        // A body of 7 bytes is announced as 7, but only 3 are sent.
        socket->write(headerBlock(resp, resp.body.size()) + resp.body.left(resp.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
}

// Writes filler only while little waits unsent, so that the test holds no
// more than that, whatever the size of the answer.
void FakeHttpServer::stream(QTcpSocket *socket, const Response &resp)
{
    static constexpr qint64 kChunk = 64 * 1024;
    const bool endless = resp.hostile == Response::Hostile::Endless;
    const qint64 total = resp.hugeBytes;
    socket->write(headerBlock(resp, endless ? -1 : total) + resp.body);
    // Filler still to send. With hugeBytes 100000, a body of 10 and a tail of 6 this is 99984: one
    // chunk of 65536, one of 34448, then the tail.
    auto left = std::make_shared<qint64>(total - resp.body.size() - resp.tail.size());
    const QByteArray chunk(kChunk, resp.filler);
    auto more = [socket, left, chunk, endless, tail = resp.tail] {
        // Stops adding once 256 KiB wait unsent; the next bytesWritten signal resumes the loop.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * kChunk) {
            if (!endless && *left <= 0) {
                socket->write(tail);
                socket->disconnectFromHost();
                *left = -1; // done; later bytesWritten signals find nothing to do
                return;
            }
            const qint64 n = endless ? kChunk : std::min(kChunk, *left);
            socket->write(chunk.constData(), n);
            if (!endless)
                *left -= n;
        }
    };
    // The connection holds its own copy of the lambda, and both copies count down the same shared
    // number.
    connect(socket, &QTcpSocket::bytesWritten, socket, [more, left, endless] {
        if (endless || *left >= 0)
            more();
    });
    more();
}

void FakeHttpServer::trickle(QTcpSocket *socket, const Response &resp)
{
    socket->write(headerBlock(resp, resp.body.size()));
    auto sent = std::make_shared<qsizetype>(0);
    // As a child of the socket the timer ends with it, so no tick can reach a deleted socket.
    auto *timer = new QTimer(socket);
    auto next = [socket, timer, sent, body = resp.body] {
        // The close takes a tick of its own: 3 bytes at 5000 ms go out at 0, 5 and 10 s, and the
        // connection closes at 15 s.
        if (*sent >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    };
    connect(timer, &QTimer::timeout, socket, next);
    // Sends the first byte now instead of one interval later.
    next();
    timer->start(resp.trickleMs);
}

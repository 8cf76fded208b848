#include "support/fakehttpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
{
    m_handler = [](const Request &) { return Response{404, "not found"}; };
    connect(&m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::start()
{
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

void FakeHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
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
            m_requests.append(req);
            const Response resp = m_handler(req);
            QPointer<QTcpSocket> guard(socket);
            auto send = [guard, resp] {
                if (!guard)
                    return;
                if (resp.hangUp) {
                    guard->abort();
                    return;
                }
                if (!resp.raw.isEmpty()) {
                    guard->write(resp.raw);
                    guard->disconnectFromHost();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + ' ' + reasonPhrase(resp.status) + "\r\n";
                out += "Content-Type: " + resp.contentType + "\r\n";
                out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
                for (const auto &h : resp.headers)
                    out += h.first + ": " + h.second + "\r\n";
                out += "Connection: close\r\n\r\n";
                out += resp.body;
                guard->write(out);
                guard->disconnectFromHost();
            };
            if (resp.neverAnswer)
                return;
            if (resp.delayMs > 0)
                QTimer::singleShot(resp.delayMs, socket, send);
            else
                send();
        });
    }
}

#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>

// A small HTTP/1.1 server on 127.0.0.1 for tests: canned answers, slow
// answers, errors and garbage. Runs on the thread that owns it; the test's
// event loop (QTest::qWaitFor, QSignalSpy::wait) drives it.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QUrl url; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // lower-case names
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;       // wait this long before answering
        bool hangUp = false;   // close the connection without any answer
        bool neverAnswer = false;
        bool held = false;     // answered when the test calls release()
        QByteArray raw;        // when set, sent as is instead of a proper answer

        // Hostile answers. The body is sent as the answer's first bytes.
        enum class Hostile {
            None,
            Endless,     // no Content-Length, and filler after the body for ever
            Huge,        // Content-Length hugeBytes: body, filler, then tail, streamed
            Trickle,     // the body, one byte every trickleMs
            CloseMidway, // Content-Length of the body, half of it, then the connection closes
        };
        Hostile hostile = Hostile::None;
        qint64 hugeBytes = 200LL * 1024 * 1024;
        QByteArray tail;
        char filler = ' ';
        int trickleMs = 5000;
    };
    using Handler = std::function<Response(const Request &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    bool start(); // listens on 127.0.0.1 at a free port
    quint16 port() const;
    QString baseUrl() const; // http://127.0.0.1:PORT

    void setHandler(Handler handler);
    QList<Request> requests() const { return m_requests; }
    int requestCount() const { return static_cast<int>(m_requests.size()); }
    // Answers every request held so far; the number of requests held now.
    void release();
    int heldCount() const { return static_cast<int>(m_held.size()); }
    // Bytes handed to the system on every connection: what a client can have
    // received at most.
    qint64 bytesSent() const { return m_bytesSent; }

    // Bytes that are no text and no picture, the same on every call.
    static QByteArray garbage(int size);

private:
    void onConnection();
    void answer(class QTcpSocket *socket, const Response &resp);
    void stream(QTcpSocket *socket, const Response &resp);
    void trickle(QTcpSocket *socket, const Response &resp);

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
    qint64 m_bytesSent = 0;
};

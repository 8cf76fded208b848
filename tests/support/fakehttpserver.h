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
        QByteArray raw;        // when set, sent as is instead of a proper answer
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

private:
    void onConnection();

    QTcpServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
};

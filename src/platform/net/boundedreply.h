#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>

class QNetworkReply;

namespace tavelin {

// Holds one network reply to a body ceiling and an overall deadline.
// A QNetworkReply keeps a body of any size in memory unless its reader stops
// it, and a request's transfer timeout only notices silence, not a server
// that sends a byte now and then. This reads the body as it arrives, aborts
// the reply once it passes the ceiling (at once when Content-Length already
// says so) or when the deadline passes, and remembers why. It is a child of
// the reply and goes with it.
class BoundedReply : public QObject {
    Q_OBJECT
public:
    enum class Ending {
        Finished, // ended by itself or by its owner: see the reply's error() and status
        TooLarge, // the body passed the ceiling
        Deadline, // the deadline passed first
    };
    struct Outcome {
        Ending ending = Ending::Finished;
        QByteArray body; // what came, up to the ceiling; empty unless Finished
    };

    // Call right after the request is made, before the event loop runs.
    static void watch(QNetworkReply *reply, qint64 maxBodyBytes, std::chrono::milliseconds deadline);
    // Once the reply has finished: how it ended and its body.
    static Outcome take(QNetworkReply *reply);

private:
    BoundedReply(QNetworkReply *reply, qint64 maxBodyBytes, std::chrono::milliseconds deadline);
    void checkLength();
    void readMore();
    void cut(Ending why);

    QNetworkReply *m_reply;
    qint64 m_max;
    QByteArray m_body;
    Ending m_ending = Ending::Finished;
    QTimer m_deadline;
};

} // namespace tavelin

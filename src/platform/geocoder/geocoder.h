#pragma once
#include "platform/geocoder/placemark.h"

#include <QByteArray>
#include <QCache>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavelin {

class Geocoder;

// Why a request brought no placemarks.
struct GeocodeError {
    enum class Kind {
        InvalidRequest, // position out of range or empty search text; nothing was sent
        Network,        // the server could not be reached
        Timeout,        // no answer within the time limit
        HttpStatus,     // the server answered with an error status (429, 500 ...)
        BadAnswer,      // the answer could not be read
        TooLarge,       // the answer was larger than any geocoder answer; reading stopped there
        NotFound,       // the server found no place
        Cancelled,      // the geocoder was destroyed before the answer came
    };
    Kind kind = Kind::Network;
    int httpStatus = 0; // for HttpStatus
    QString message;    // for people reading logs; never shown as rich text
};

// The outcome of one request: placemarks, or an error (then no placemarks).
struct GeocodeAnswer {
    QList<Placemark> placemarks;
    std::optional<GeocodeError> error;
};

// Readers of the server's answers (format=jsonv2&addressdetails=1).
namespace nominatim {
GeocodeAnswer parseSearch(const QByteArray &json);  // an array of places
GeocodeAnswer parseReverse(const QByteArray &json); // one place, or {"error": ...}
Placemark placemarkFromJson(const class QJsonObject &place);
} // namespace nominatim

// The receiver of answers, for the program's completion-handler objects.
// Called once per request, on the geocoder's thread (the main thread); error
// is empty on success, and then placemarks holds at least one place.
class GeocodeCompletionHandler {
public:
    virtual ~GeocodeCompletionHandler() = default;
    virtual void completed(Geocoder *geocoder, const QList<Placemark> &placemarks,
                           const std::optional<GeocodeError> &error) = 0;
};

using GeocodeCallback =
    std::function<void(Geocoder *geocoder, const QList<Placemark> &placemarks, const std::optional<GeocodeError> &error)>;

using GeocodeRequestId = quint64;

// The one queue through which every geocoding request of the program goes:
// in order, one at a time, sent at least minimumInterval apart, answers
// cached by request (position or text). Lives on the main thread.
class GeocodeQueue : public QObject {
    Q_OBJECT
public:
    // The program-wide queue (one request per second), made on first use and
    // owned by the application object, which ends it when it is about to quit.
    static GeocodeQueue *shared();

    // A queue of one's own, for tests; network is handed in or made here.
    explicit GeocodeQueue(std::chrono::milliseconds minimumInterval, QNetworkAccessManager *network = nullptr,
                          QObject *parent = nullptr);
    ~GeocodeQueue() override;

    std::chrono::milliseconds minimumInterval() const { return m_interval; }
    int pendingCount() const { return static_cast<int>(m_entries.size()); }
    void clearCache() { m_cache.clear(); }

private:
    friend class Geocoder;
    struct Entry {
        GeocodeRequestId id = 0;
        QPointer<Geocoder> geocoder;
        GeocodeCallback callback;
        QUrl url;                                // empty when answered without a request
        std::optional<GeocodeError> presetError; // answered without a request
        bool reverse = false;
        std::chrono::milliseconds timeout{0};
    };

    void enqueue(Entry entry);
    void cancelAll(Geocoder *geocoder); // answers its waiting requests with Cancelled
    void schedule(int delayMs);
    void processNext();
    void onReplyFinished();
    void finishHead(const GeocodeAnswer &answer);

    std::chrono::milliseconds m_interval;
    QNetworkAccessManager *m_network = nullptr;
    std::deque<Entry> m_entries; // the head is the one being sent or answered
    QPointer<QNetworkReply> m_reply; // in flight for the head entry
    QTimer m_wake;
    QElapsedTimer m_sinceLastSend; // invalid until the first send
    QCache<QString, QList<Placemark>> m_cache;
};

// A Nominatim client: forward and reverse geocoding. Requests may be made from
// any thread; answers always arrive later, on the geocoder's thread, through
// the event loop, exactly once per request. A worker waiting for its own
// answer passes a callback that fulfils its promise (the id also tells its
// request apart).
class Geocoder : public QObject {
    Q_OBJECT
public:
    // Base URL from the settings (config Key::GeocoderUrl), the shared queue.
    explicit Geocoder(QObject *parent = nullptr);
    // Another queue, for tests (not owned).
    explicit Geocoder(GeocodeQueue *queue, QObject *parent = nullptr);

    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(15)};
    // A jsonv2 answer is a few kilobytes; a larger one is not read.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    // Requests still waiting are answered with a Cancelled error.
    ~Geocoder() override;

    void setBaseUrl(const QUrl &url);
    QUrl baseUrl() const;
    // Per request, from the moment it is sent to the last byte of the answer.
    void setTimeout(std::chrono::milliseconds limit);
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Forward geocoding of an address text (sent as given; callers trim).
    GeocodeRequestId geocodeAddressString(const QString &text, GeocodeCompletionHandler *handler);
    GeocodeRequestId geocodeAddressString(const QString &text, GeocodeCallback callback);

    // Reverse geocoding of a position in decimal degrees. Out of range
    // (latitude beyond ±90, longitude beyond ±180, not a number) answers
    // InvalidRequest without a request.
    GeocodeRequestId reverseGeocodeLocation(double latitude, double longitude, GeocodeCompletionHandler *handler);
    GeocodeRequestId reverseGeocodeLocation(double latitude, double longitude, GeocodeCallback callback);

    // "Tavelin/<version> (<update server>)", sent with every request.
    static QByteArray userAgent();

private:
    GeocodeRequestId submit(bool reverse, const QString &text, double latitude, double longitude,
                            GeocodeCallback callback);

    QPointer<GeocodeQueue> m_queue;
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout{defaultTimeout};
};

} // namespace tavelin

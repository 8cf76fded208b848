// A geocoder: the requests of one caller, made into the service's URLs and
// put on the queue.
#include "platform/geocoder/geocoder.h"

#include "platform/config/config.h"

#include <QUrlQuery>
#include <atomic>
#include <cmath>

namespace tavelin {

namespace {
// Shared by all geocoders, so ids are unique within the process. It is atomic because requests may
// be made from several threads.
std::atomic<GeocodeRequestId> g_nextId{1};
} // namespace

Geocoder::Geocoder(QObject *parent)
    : Geocoder(GeocodeQueue::shared(), parent)
{
}

// The service address is read once, here. A later change of the setting reaches only geocoders
// built afterwards; an existing one needs setBaseUrl.
Geocoder::Geocoder(GeocodeQueue *queue, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_baseUrl(QUrl(config::value(config::Key::GeocoderUrl)))
{
}

Geocoder::~Geocoder()
{
    // Answers this geocoder's queued requests with Cancelled while the object still exists.
    // Requests still waiting in the event loop are not on the queue yet; submit's posted function
    // deals with those.
    if (m_queue)
        m_queue->cancelAll(this);
}

void Geocoder::setBaseUrl(const QUrl &url)
{
    m_baseUrl = url;
}

QUrl Geocoder::baseUrl() const
{
    return m_baseUrl;
}

void Geocoder::setTimeout(std::chrono::milliseconds limit)
{
    // A limit of zero or less becomes 1 ms. The value is read when the posted request runs, so a
    // change also reaches requests made just before it in the same event loop turn.
    m_timeout = std::max(limit, std::chrono::milliseconds(1));
}

QByteArray Geocoder::userAgent()
{
    return config::userAgent();
}

// The handler is kept as a bare pointer, so it must outlive the answer; a null handler means the
// answer is dropped. Use the callback form with a guard where the handler may go first.
GeocodeRequestId Geocoder::geocodeAddressString(const QString &text, GeocodeCompletionHandler *handler)
{
    return geocodeAddressString(text, [handler](Geocoder *g, const QList<Placemark> &p,
                                                const std::optional<GeocodeError> &e) {
        if (handler)
            handler->completed(g, p, e);
    });
}

GeocodeRequestId Geocoder::geocodeAddressString(const QString &text, GeocodeCallback callback)
{
    // The two zeros are placeholders, as a search does not read the position.
    return submit(false, text, 0.0, 0.0, std::move(callback));
}

GeocodeRequestId Geocoder::reverseGeocodeLocation(double latitude, double longitude, GeocodeCompletionHandler *handler)
{
    return reverseGeocodeLocation(latitude, longitude, [handler](Geocoder *g, const QList<Placemark> &p,
                                                                 const std::optional<GeocodeError> &e) {
        if (handler)
            handler->completed(g, p, e);
    });
}

GeocodeRequestId Geocoder::reverseGeocodeLocation(double latitude, double longitude, GeocodeCallback callback)
{
    return submit(true, QString(), latitude, longitude, std::move(callback));
}

namespace {
// Joins with exactly one slash: a base path of "/api/" and the name "search" give "/api/search",
// and an empty path gives "/search".
QUrl endpoint(const QUrl &base, const QString &name)
{
    QUrl url = base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QLatin1Char('/') + name);
    url.setFragment(QString());
    return url;
}

// Percent-encodes everything but the unreserved characters, so that "&",
// "=", "+" and "#" in a search text stay part of the value.
QString encodedValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The fixed form also steadies the cache key: 48.85837 becomes "48.8583700", and positions equal
// to seven decimals share one cached answer.
QString coordinateText(double value)
{
    // Fixed notation: never an exponent; 7 decimals is about a centimetre.
    return QString::number(value, 'f', 7);
}
} // namespace

// Both kinds of request end here. The URL is built in a function posted to the queue, and bad
// input is not refused on the spot but queued with a preset error, so the caller hears of it
// through the callback like any other result.
GeocodeRequestId Geocoder::submit(bool reverse, const QString &text, double latitude, double longitude,
                                  GeocodeCallback callback)
{
    const GeocodeRequestId id = g_nextId.fetch_add(1);
    QPointer<GeocodeQueue> queue = m_queue;
    if (!queue) {
        // No queue (the application is closing): answer all the same, later.
        QMetaObject::invokeMethod(
            this,
            [this, callback = std::move(callback)] {
                if (callback)
                    callback(this, {}, GeocodeError{GeocodeError::Kind::Cancelled, 0, QStringLiteral("geocoder closed")});
            },
            Qt::QueuedConnection);
        return id;
    }
    QPointer<Geocoder> self(this);
    // Mutable, so that the callback can be moved out of the closure into the entry.
    auto post = [queue, self, id, reverse, text, latitude, longitude, callback = std::move(callback)]() mutable {
        if (!queue)
            return;
        GeocodeQueue::Entry entry;
        entry.id = id;
        entry.geocoder = self;
        entry.callback = std::move(callback);
        entry.reverse = reverse;
        // The geocoder was destroyed between the call and this turn of the event loop, too early
        // for cancelAll to find the request. The callback then receives a null geocoder with the
        // Cancelled error.
        if (!self) {
            entry.presetError = GeocodeError{GeocodeError::Kind::Cancelled, 0, QStringLiteral("geocoder closed")};
            queue->enqueue(std::move(entry));
            return;
        }
        entry.timeout = self->m_timeout;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
        query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
        if (reverse) {
            // The finite test is needed because NaN compares false with any limit and would pass
            // the range test. Exactly 90 and 180 are allowed.
            if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
                std::fabs(longitude) > 180.0) {
                entry.presetError = GeocodeError{GeocodeError::Kind::InvalidRequest, 0,
                                                 QStringLiteral("position out of range")};
            } else {
                query.addQueryItem(QStringLiteral("lat"), coordinateText(latitude));
                query.addQueryItem(QStringLiteral("lon"), coordinateText(longitude));
            }
        } else {
            // Blanks are trimmed for this test only; the text is sent as typed.
            if (text.trimmed().isEmpty())
                entry.presetError = GeocodeError{GeocodeError::Kind::InvalidRequest, 0, QStringLiteral("empty search")};
            else
                query.addQueryItem(QStringLiteral("q"), encodedValue(text));
        }
        // An entry with a preset error keeps an empty URL, which is fine because processNext looks
        // at the error first.
        if (!entry.presetError) {
            QUrl url = endpoint(self->m_baseUrl, reverse ? QStringLiteral("reverse") : QStringLiteral("search"));
            // The query is already encoded at this point. StrictMode does not repair faulty text
            // but makes the URL invalid, which the next test catches.
            url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
            // A base address without a scheme, such as a bare host name, ends here instead of
            // reaching the network.
            if (!url.isValid() || url.scheme().isEmpty())
                entry.presetError = GeocodeError{GeocodeError::Kind::InvalidRequest, 0,
                                                 QStringLiteral("no geocoder address")};
            entry.url = url;
        }
        queue->enqueue(std::move(entry));
    };
    // Always through the event loop: the answer comes after this call returns,
    // and a call from a worker thread reaches the queue's own thread.
    QMetaObject::invokeMethod(queue.data(), std::move(post), Qt::QueuedConnection);
    return id;
}

} // namespace tavelin

#include "platform/geocoder/geocoder.h"

#include "platform/config/config.h"
#include "platform/net/boundedreply.h"
#include "platform/net/quitting.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrlQuery>
#include <cmath>

namespace tavelin {

// ---------------------------------------------------------------- answers

namespace nominatim {

namespace {
QString firstOf(const QJsonObject &address, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString v = address.value(QLatin1String(key)).toString();
        if (!v.isEmpty())
            return v;
    }
    return {};
}

// Nominatim sends coordinates as texts; accept numbers too.
std::optional<double> coordinate(const QJsonValue &v)
{
    bool ok = false;
    double d = 0.0;
    if (v.isString())
        d = v.toString().toDouble(&ok);
    else if (v.isDouble()) {
        d = v.toDouble();
        ok = true;
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

GeocodeError badAnswer(const QString &why)
{
    return {GeocodeError::Kind::BadAnswer, 0, why};
}
} // namespace

Placemark placemarkFromJson(const QJsonObject &place)
{
    Placemark p;
    const QJsonObject address = place.value(QLatin1String("address")).toObject();
    p.name = place.value(QLatin1String("name")).toString();
    if (p.name.isEmpty()) {
        const QString display = place.value(QLatin1String("display_name")).toString();
        p.name = display.section(QLatin1Char(','), 0, 0).trimmed();
    }
    p.subLocality = firstOf(address, {"suburb", "quarter", "neighbourhood"});
    p.subThoroughfare = address.value(QLatin1String("house_number")).toString();
    p.thoroughfare = firstOf(address, {"road", "pedestrian", "footway", "path"});
    p.locality = firstOf(address, {"city", "town", "village", "municipality", "hamlet"});
    p.administrativeArea = firstOf(address, {"state", "region", "province"});
    p.postalCode = address.value(QLatin1String("postcode")).toString();
    p.country = address.value(QLatin1String("country")).toString();
    const auto lat = coordinate(place.value(QLatin1String("lat")));
    const auto lon = coordinate(place.value(QLatin1String("lon")));
    if (lat && lon && std::fabs(*lat) <= 90.0 && std::fabs(*lon) <= 180.0) {
        p.hasLocation = true;
        p.latitude = *lat;
        p.longitude = *lon;
    }
    return p;
}

GeocodeAnswer parseSearch(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return {{}, badAnswer(err.errorString())};
    if (!doc.isArray())
        return {{}, badAnswer(QStringLiteral("search answer is not a list"))};
    GeocodeAnswer answer;
    for (const QJsonValue &v : doc.array()) {
        if (v.isObject())
            answer.placemarks.append(placemarkFromJson(v.toObject()));
    }
    if (answer.placemarks.isEmpty())
        answer.error = GeocodeError{GeocodeError::Kind::NotFound, 0, QStringLiteral("no place found")};
    return answer;
}

GeocodeAnswer parseReverse(const QByteArray &json)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError)
        return {{}, badAnswer(err.errorString())};
    if (!doc.isObject())
        return {{}, badAnswer(QStringLiteral("reverse answer is not an object"))};
    const QJsonObject obj = doc.object();
    if (obj.contains(QLatin1String("error")))
        return {{}, GeocodeError{GeocodeError::Kind::NotFound, 0, obj.value(QLatin1String("error")).toString()}};
    if (obj.isEmpty())
        return {{}, GeocodeError{GeocodeError::Kind::NotFound, 0, QStringLiteral("no place found")}};
    return {{placemarkFromJson(obj)}, std::nullopt};
}

} // namespace nominatim

// ---------------------------------------------------------------- queue

namespace {
// Network timing varies by a few milliseconds; keep clear of the limit.
constexpr int kSpacingMarginMs = 50;

std::atomic<GeocodeRequestId> g_nextId{1};
} // namespace

GeocodeQueue *GeocodeQueue::shared()
{
    static QPointer<GeocodeQueue> queue;
    if (!queue) {
        queue = new GeocodeQueue(std::chrono::seconds(1), nullptr, QCoreApplication::instance());
        deleteWhenQuitting(queue);
    }
    return queue;
}

GeocodeQueue::GeocodeQueue(std::chrono::milliseconds minimumInterval, QNetworkAccessManager *network,
                           QObject *parent)
    : QObject(parent)
    , m_interval(minimumInterval)
    , m_network(network ? network : new QNetworkAccessManager(this))
    , m_cache(2000)
{
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &GeocodeQueue::processNext);
}

GeocodeQueue::~GeocodeQueue()
{
    m_wake.stop();
    if (QNetworkReply *reply = m_reply.data()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Whatever still waits is answered, so that no caller waits for ever.
    std::deque<Entry> left;
    left.swap(m_entries);
    for (Entry &e : left) {
        if (e.callback)
            e.callback(e.geocoder.data(), {},
                       GeocodeError{GeocodeError::Kind::Cancelled, 0, QStringLiteral("geocoder closed")});
    }
}

void GeocodeQueue::enqueue(Entry entry)
{
    m_entries.push_back(std::move(entry));
    if (m_entries.size() == 1)
        schedule(0);
}

void GeocodeQueue::schedule(int delayMs)
{
    if (!m_wake.isActive() || m_wake.remainingTime() > delayMs)
        m_wake.start(std::max(0, delayMs));
}

void GeocodeQueue::cancelAll(Geocoder *geocoder)
{
    const GeocodeError cancelled{GeocodeError::Kind::Cancelled, 0, QStringLiteral("geocoder closed")};
    std::deque<Entry> mine;
    std::deque<Entry> others;
    bool headWasMine = false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        const bool isMine = e.geocoder == geocoder;
        if (i == 0 && isMine)
            headWasMine = true;
        (isMine ? mine : others).push_back(std::move(e));
    }
    if (QNetworkReply *reply = m_reply.data(); headWasMine && reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_reply = nullptr;
    }
    m_entries.swap(others);
    for (Entry &e : mine) {
        if (e.callback)
            e.callback(geocoder, {}, cancelled);
    }
    if (!m_entries.empty() && !m_reply)
        schedule(0);
}

void GeocodeQueue::processNext()
{
    while (!m_entries.empty() && !m_reply) {
        Entry &head = m_entries.front();
        if (head.presetError) {
            finishHead({{}, head.presetError});
            continue;
        }
        const QString key = head.url.toString(QUrl::FullyEncoded);
        if (const QList<Placemark> *cached = m_cache.object(key)) {
            finishHead({*cached, std::nullopt});
            continue;
        }
        const qint64 spacing = static_cast<qint64>(m_interval.count()) + (m_interval.count() > 0 ? kSpacingMarginMs : 0);
        if (m_sinceLastSend.isValid() && m_sinceLastSend.elapsed() < spacing) {
            schedule(static_cast<int>(spacing - m_sinceLastSend.elapsed()));
            return;
        }
        QNetworkRequest request(head.url);
        request.setHeader(QNetworkRequest::UserAgentHeader, Geocoder::userAgent());
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Accept-Language", QLocale::system().bcp47Name().toLatin1());
        m_sinceLastSend.start();
        m_reply = m_network->get(request);
        BoundedReply::watch(m_reply, Geocoder::maxAnswerBytes, head.timeout);
        connect(m_reply, &QNetworkReply::finished, this, &GeocodeQueue::onReplyFinished);
        return;
    }
}

void GeocodeQueue::onReplyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || sender() != reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    if (m_entries.empty())
        return;

    GeocodeAnswer answer;
    const BoundedReply::Outcome got = BoundedReply::take(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError netError = reply->error();
    if (got.ending == BoundedReply::Ending::Deadline || netError == QNetworkReply::TimeoutError) {
        answer.error = GeocodeError{GeocodeError::Kind::Timeout, 0, QStringLiteral("no answer in time")};
    } else if (got.ending == BoundedReply::Ending::TooLarge) {
        answer.error = GeocodeError{GeocodeError::Kind::TooLarge, 0,
                                    QStringLiteral("answer larger than %1 bytes").arg(Geocoder::maxAnswerBytes)};
    } else if (status >= 400) {
        answer.error = GeocodeError{GeocodeError::Kind::HttpStatus, status,
                                    QStringLiteral("server answered %1").arg(status)};
    } else if (netError != QNetworkReply::NoError) {
        answer.error = GeocodeError{GeocodeError::Kind::Network, status, reply->errorString()};
    } else {
        answer = m_entries.front().reverse ? nominatim::parseReverse(got.body) : nominatim::parseSearch(got.body);
        if (!answer.error)
            m_cache.insert(m_entries.front().url.toString(QUrl::FullyEncoded), new QList<Placemark>(answer.placemarks));
    }
    finishHead(answer);
    if (!m_entries.empty())
        schedule(0);
}

void GeocodeQueue::finishHead(const GeocodeAnswer &answer)
{
    Entry head = std::move(m_entries.front());
    m_entries.pop_front();
    if (head.callback) {
        if (answer.error)
            head.callback(head.geocoder.data(), {}, answer.error);
        else
            head.callback(head.geocoder.data(), answer.placemarks, std::nullopt);
    }
}

// ---------------------------------------------------------------- geocoder

Geocoder::Geocoder(QObject *parent)
    : Geocoder(GeocodeQueue::shared(), parent)
{
}

Geocoder::Geocoder(GeocodeQueue *queue, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_baseUrl(QUrl(config::value(config::Key::GeocoderUrl)))
{
}

Geocoder::~Geocoder()
{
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
    m_timeout = std::max(limit, std::chrono::milliseconds(1));
}

QByteArray Geocoder::userAgent()
{
    return config::userAgent();
}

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

QString coordinateText(double value)
{
    // Fixed notation: never an exponent; 7 decimals is about a centimetre.
    return QString::number(value, 'f', 7);
}
} // namespace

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
    auto post = [queue, self, id, reverse, text, latitude, longitude, callback = std::move(callback)]() mutable {
        if (!queue)
            return;
        GeocodeQueue::Entry entry;
        entry.id = id;
        entry.geocoder = self;
        entry.callback = std::move(callback);
        entry.reverse = reverse;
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
            if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
                std::fabs(longitude) > 180.0) {
                entry.presetError = GeocodeError{GeocodeError::Kind::InvalidRequest, 0,
                                                 QStringLiteral("position out of range")};
            } else {
                query.addQueryItem(QStringLiteral("lat"), coordinateText(latitude));
                query.addQueryItem(QStringLiteral("lon"), coordinateText(longitude));
            }
        } else {
            if (text.trimmed().isEmpty())
                entry.presetError = GeocodeError{GeocodeError::Kind::InvalidRequest, 0, QStringLiteral("empty search")};
            else
                query.addQueryItem(QStringLiteral("q"), encodedValue(text));
        }
        if (!entry.presetError) {
            QUrl url = endpoint(self->m_baseUrl, reverse ? QStringLiteral("reverse") : QStringLiteral("search"));
            url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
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

/*
 * Fetches map tiles over the network, decodes them and serves them from memory, with an optional
 * disk cache behind. Callers ask for one tile with tile() or hand over a ranked list with want();
 * both fill one queue, which pump() drains into a few parallel requests. onFinished() turns a
 * reply into a pixmap or a failure, signals it and pumps again. A key that is queued or in flight
 * stays in m_requested, which prevents a second request for it, so code that drops a key from the
 * queue must remove it there too.
 */
#include "platform/mapview/tileloader.h"

#include "platform/config/config.h"
#include "platform/net/boundedreply.h"
#include "platform/net/quitting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <utility>

namespace tavelin {

namespace {
constexpr int kMaxInFlight = 4;
constexpr size_t kMaxQueued = 256;
// Tiles go into the memory cache at the default cost of 1, so this is a count of tiles, not bytes.
// At 256 x 256 pixels and four bytes a pixel, 768 tiles take 192 MiB.
constexpr int kMemoryTiles = 768;
constexpr qint64 kRetryAfterMs = 30'000;
constexpr qint64 kDiskCacheBytes = 512LL * 1024 * 1024;
// Marks a request as the second try, from disk; onFinished() reads it back from the reply's
// request, so that a tile is not retried for ever.
const auto kStaleOnly = static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);

// Tiles whose server says nothing about freshness are kept a week, as the
// tile providers ask; what the server says is honoured as it stands.
class TileDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        QNetworkCacheMetaData md = metaData;
        bool saysFreshness = md.expirationDate().isValid();
        for (const auto &header : md.rawHeaders()) {
            const QByteArray name = header.first.toLower();
            if (name == "cache-control" || name == "expires")
                saysFreshness = true;
        }
        if (!saysFreshness)
            md.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(7));
        return QNetworkDiskCache::prepare(md);
    }
};

// Decodes a tile, refusing a picture that would unpack larger than a tile.
QImage decodeTile(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > TileLoader::maxTileSide || size.height() > TileLoader::maxTileSide))
        return {};
    return reader.read();
}

QString fill(QString t, const TileKey &k)
{
    // With z 3, x 5 and y 2, "{z}/{x}/{y}.png" becomes "3/5/2.png".
    t.replace(QLatin1String("{z}"), QString::number(k.z));
    t.replace(QLatin1String("{x}"), QString::number(k.x));
    t.replace(QLatin1String("{y}"), QString::number(k.y));
    return t;
}
} // namespace

TileSource TileSource::fromConfig()
{
    using config::Key;
    // Filled by position: the order must match the members of TileSource, and since all are
    // strings the compiler would not notice a swap.
    return {config::value(Key::TilesStandard),        config::value(Key::TilesSatellite),
            config::value(Key::TilesLabels),          config::value(Key::AttributionStandard),
            config::value(Key::AttributionSatellite)};
}

QString TileSource::urlTemplate(TileLayer layer) const
{
    switch (layer) {
    case TileLayer::Standard: return standard;
    case TileLayer::Satellite: return satellite;
    case TileLayer::Labels: return labels;
    }
    return {};
}

QString TileLoader::defaultCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/tiles");
}

QByteArray TileLoader::userAgent()
{
    return config::userAgent();
}

TileLoader *TileLoader::shared()
{
    static QPointer<TileLoader> loader;
    // The QPointer turns null when the loader is destroyed, so a dangling pointer is never
    // returned here.
    if (!loader) {
        loader = new TileLoader(TileSource::fromConfig(), defaultCacheDirectory(), QCoreApplication::instance());
        deleteWhenQuitting(loader);
    }
    return loader;
}

TileLoader::TileLoader(const TileSource &source, const QString &cacheDirectory, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_network(new QNetworkAccessManager(this))
    , m_memory(kMemoryTiles)
{
    if (!cacheDirectory.isEmpty()) {
        auto *cache = new TileDiskCache(m_network);
        cache->setCacheDirectory(cacheDirectory);
        cache->setMaximumCacheSize(kDiskCacheBytes);
        m_network->setCache(cache);
    }
    connect(m_network, &QNetworkAccessManager::finished, this, &TileLoader::onFinished);
}

TileLoader::~TileLoader()
{
    // An abort emits finished at once; a loader going away must not answer
    // it by starting the next tile.
    m_network->disconnect(this);
    const auto replies = std::exchange(m_inFlight, {});
    for (auto it = replies.keyBegin(); it != replies.keyEnd(); ++it)
        (*it)->abort();
}

void TileLoader::setTimeout(std::chrono::milliseconds limit)
{
    // Zero and negative limits become 1 ms.
    m_timeout = std::max(limit, std::chrono::milliseconds(1));
}

void TileLoader::setTileSource(const TileSource &source)
{
    if (source == m_source)
        return;
    const auto replies = m_inFlight.keys();
    // Emptied before the aborts, because abort() emits finished at once: onFinished() must not
    // find the reply, or it would record a failure and pump the old queue.
    m_inFlight.clear();
    for (QNetworkReply *reply : replies) {
        reply->abort(); // finished arrives; ignored since it is no longer in flight
    }
    m_source = source;
    m_memory.clear();
    m_queue.clear();
    m_requested.clear();
    m_asked.clear();
    m_wanted.clear();
    m_failedAt.clear();
}

const QPixmap *TileLoader::cachedTile(const TileKey &key) const
{
    return m_memory.object(key);
}

// Tells whether a key may be queued now. A key already requested leaves state untouched, so tile()
// keeps reporting Loading for it.
bool TileLoader::shouldFetch(const TileKey &key, State *state)
{
    if (m_requested.contains(key))
        return false;
    const auto failed = m_failedAt.constFind(key);
    if (failed != m_failedAt.constEnd()) {
        // A tile that failed at 0 ms is still refused at 29,999 ms; at 30,000 ms the record is
        // erased and it may be fetched again.
        if (QDateTime::currentMSecsSinceEpoch() - *failed < kRetryAfterMs) {
            if (state)
                *state = State::Failed;
            return false;
        }
        m_failedAt.erase(failed);
    }
    // A layer without a template fails here with no tileFailed signal; the caller learns it from
    // state.
    if (m_source.urlTemplate(key.layer).trimmed().isEmpty()) {
        m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
        if (state)
            *state = State::Failed;
        return false;
    }
    return true;
}

void TileLoader::schedulePump()
{
    // Started from the event loop, not from inside a paint; one posted pump
    // serves every tile a paint asks for.
    if (!m_pumpQueued) {
        m_pumpQueued = true;
        QMetaObject::invokeMethod(this, &TileLoader::pump, Qt::QueuedConnection);
    }
}

// The pixmap belongs to the memory cache and may be evicted by a later insert, so callers should
// use it at once and not keep the pointer.
const QPixmap *TileLoader::tile(const TileKey &key, State *state)
{
    if (const QPixmap *p = m_memory.object(key)) {
        if (state)
            *state = State::Ready;
        return p;
    }
    if (state)
        *state = State::Loading;
    if (!shouldFetch(key, state))
        return nullptr;
    m_requested.insert(key);
    m_asked.insert(key);
    m_queue.push_front(key);
    // The oldest requests go first. Clearing their marks lets a later call ask for them again.
    while (m_queue.size() > kMaxQueued) {
        m_requested.remove(m_queue.back());
        m_asked.remove(m_queue.back());
        m_queue.pop_back();
    }
    schedulePump();
    return nullptr;
}

void TileLoader::want(const QObject *client, const QList<TileKey> &keys)
{
    QSet<TileKey> &mine = m_wanted[client];
    mine = QSet<TileKey>(keys.cbegin(), keys.cend());
    const QSet<TileKey> queued(m_queue.cbegin(), m_queue.cend());
    // This client's tiles first, in its order; then what others still want.
    std::deque<TileKey> queue;
    // With A, B, C queued and a client wanting C, D, where D is new, the queue becomes C, D, A, B.
    // A and B then stay only if tile() asked for them or another client wants them.
    for (const TileKey &key : keys) {
        if (queued.contains(key)) {
            queue.push_back(key);
        } else if (!m_memory.contains(key) && shouldFetch(key, nullptr)) {
            m_requested.insert(key);
            queue.push_back(key);
        }
    }
    for (const TileKey &key : m_queue)
        if (!mine.contains(key))
            queue.push_back(key);
    m_queue = std::move(queue);
    dropUnwanted();
    if (!m_queue.empty())
        schedulePump();
}

void TileLoader::forget(const QObject *client)
{
    if (m_wanted.remove(client))
        dropUnwanted();
}

void TileLoader::dropUnwanted()
{
    // Has a side effect: a key judged unwanted also loses its requested mark, so that it can be
    // queued again later.
    const auto unwanted = [this](const TileKey &key) {
        if (m_asked.contains(key))
            return false;
        for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
            if (it->contains(key))
                return false;
        m_requested.remove(key);
        return true;
    };
    std::erase_if(m_queue, unwanted);
}

void TileLoader::pump()
{
    // Cleared first, so that tiles queued from now on can post another pump.
    m_pumpQueued = false;
    while (!m_queue.empty() && m_inFlight.size() < kMaxInFlight) {
        const TileKey key = m_queue.front();
        m_queue.pop_front();
        m_asked.remove(key);
        const QUrl url(fill(m_source.urlTemplate(key.layer), key));
        // A template without a scheme gives a relative address; it fails here without taking up a
        // place in flight.
        if (!url.isValid() || url.scheme().isEmpty()) {
            fail(key);
            continue;
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
        get(request, key);
    }
}

// Serves first tries and the repeat from disk alike, so both have the same limits and count as in
// flight.
void TileLoader::get(const QNetworkRequest &request, const TileKey &key)
{
    QNetworkReply *reply = m_network->get(request);
    BoundedReply::watch(reply, maxTileBytes, m_timeout);
    m_inFlight.insert(reply, key);
}

void TileLoader::fail(const TileKey &key)
{
    m_requested.remove(key);
    // Recorded before the signal, so a slot that asks for the tile again is told Failed instead of
    // starting a new fetch.
    m_failedAt.insert(key, QDateTime::currentMSecsSinceEpoch());
    emit tileFailed(key);
}

void TileLoader::onFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = m_inFlight.find(reply);
    if (it == m_inFlight.end())
        return; // from a tile source no longer in use
    const TileKey key = *it;
    m_inFlight.erase(it);

    // Reads as 0 when the reply carries no HTTP status, as when no server answered.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool staleOnly = reply->request().attribute(kStaleOnly).toBool();
    const BoundedReply::Outcome got = BoundedReply::take(reply);
    QImage image;
    if (got.ending == BoundedReply::Ending::Finished && reply->error() == QNetworkReply::NoError &&
        (status == 0 || (status >= 200 && status < 300)))
        image = decodeTile(got.body);

    if (!image.isNull()) {
        // Marks and memory are settled before tileReady, so a slot calling tile() gets the pixmap
        // straight away.
        m_requested.remove(key);
        m_failedAt.remove(key);
        m_memory.insert(key, new QPixmap(QPixmap::fromImage(std::move(image))));
        emit tileReady(key);
    } else if (status == 0 && !staleOnly && m_network->cache() && reply->error() != QNetworkReply::NoError) {
        // Offline: an expired copy on disk is better than none.
        QNetworkRequest again = reply->request();
        // AlwaysCache reads from disk alone, even past expiry. The key stays in m_requested
        // meanwhile, and if no copy exists the repeat ends in fail().
        again.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
        again.setAttribute(kStaleOnly, true);
        get(again, key);
    } else {
        // Garbage is not kept for next time.
        if (m_network->cache() && !staleOnly)
            m_network->cache()->remove(reply->url());
        fail(key);
    }
    // The finished reply has left m_inFlight, so its place can go to the next queued tile, unless
    // the repeat has just taken it.
    pump();
}

} // namespace tavelin

#pragma once
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <chrono>
#include <deque>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tavelin {

enum class TileLayer : quint8 { Standard = 0, Satellite = 1, Labels = 2 };

struct TileKey {
    TileLayer layer = TileLayer::Standard;
    int z = 0;
    int x = 0;
    int y = 0;
    friend bool operator==(const TileKey &, const TileKey &) = default;
};

inline size_t qHash(const TileKey &k, size_t seed = 0)
{
    return ::qHash((quint64(quint8(k.layer)) << 56) ^ (quint64(k.z) << 48) ^ (quint64(quint32(k.x)) << 24) ^
                       quint64(quint32(k.y)),
                   seed);
}

// Where tiles come from: URL templates with {z}, {x} and {y}, and the texts
// naming their providers, drawn on the map.
struct TileSource {
    QString standard;
    QString satellite;
    QString labels;
    QString attributionStandard;
    QString attributionSatellite;

    // From the settings (config Key::Tiles*, Key::Attribution*; the
    // TAVELIN_TILES_* environment variables override them).
    static TileSource fromConfig();
    QString urlTemplate(TileLayer layer) const;
    friend bool operator==(const TileSource &, const TileSource &) = default;
};

// Fetches tiles in the background into a disk cache (honouring the servers'
// cache headers, kept a week at least where they give none) and keeps the
// decoded ones in memory. Lives on the main thread.
class TileLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Ready, Loading, Failed };

    // The program's loader, shared by every map; made on first use and owned
    // by the application object, which ends it, with its requests and its
    // network thread, when it is about to quit. Disk cache under the user's
    // cache folder.
    static TileLoader *shared();

    // cacheDirectory empty: no disk cache.
    explicit TileLoader(const TileSource &source, const QString &cacheDirectory, QObject *parent = nullptr);
    ~TileLoader() override;

    void setTileSource(const TileSource &source); // forgets every tile held
    const TileSource &tileSource() const { return m_source; }

    // A tile not whole by this time after its request counts as failed and
    // frees its place for the next.
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(20)};
    void setTimeout(std::chrono::milliseconds limit);
    // A 256-pixel PNG or JPEG tile is some kilobytes; larger answers are not read.
    static constexpr qint64 maxTileBytes = 2 * 1024 * 1024;
    // Tiles are 256 or 512 pixels wide; a picture that unpacks larger is refused.
    static constexpr int maxTileSide = 1024;

    // The tile when it is in memory; otherwise null, and a fetch is started
    // (once) unless the tile failed lately. state tells which.
    const QPixmap *tile(const TileKey &key, State *state = nullptr);
    // Only what is in memory; starts nothing.
    const QPixmap *cachedTile(const TileKey &key) const;

    // The tiles one client (a map) shows now, the most wanted first; replaces
    // what it wanted before. Those not in memory are fetched, ahead of the
    // rest; queued tiles that no client wants any more are dropped, so a map
    // that moves on leaves nothing behind for the levels it passed. Tiles on
    // their way still arrive.
    void want(const QObject *client, const QList<TileKey> &keys);
    // The client shows nothing any more (hidden or gone).
    void forget(const QObject *client);

    int pendingCount() const { return static_cast<int>(m_queue.size() + m_inFlight.size()); }
    bool isIdle() const { return pendingCount() == 0; }

    static QString defaultCacheDirectory();
    static QByteArray userAgent();

signals:
    void tileReady(tavelin::TileKey key);
    void tileFailed(tavelin::TileKey key);

private:
    bool shouldFetch(const TileKey &key, State *state);
    void dropUnwanted();
    void schedulePump();
    void pump();
    void get(const QNetworkRequest &request, const TileKey &key);
    void onFinished(QNetworkReply *reply);
    void fail(const TileKey &key);

    TileSource m_source;
    QNetworkAccessManager *m_network;
    QCache<TileKey, QPixmap> m_memory;
    std::deque<TileKey> m_queue;             // newest first
    QHash<QNetworkReply *, TileKey> m_inFlight;
    QSet<TileKey> m_requested;               // queued or in flight
    QSet<TileKey> m_asked;                   // queued through tile(): kept until fetched
    QHash<const QObject *, QSet<TileKey>> m_wanted; // by client
    QHash<TileKey, qint64> m_failedAt;       // msecs since epoch
    bool m_pumpQueued = false;
    std::chrono::milliseconds m_timeout = defaultTimeout;
};

} // namespace tavelin

Q_DECLARE_METATYPE(tavelin::TileKey)

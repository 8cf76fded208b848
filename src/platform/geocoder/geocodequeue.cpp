// The one queue of every geocoding request: one at a time, spaced by its
// interval, answers cached by request, each caller answered exactly once.
#include "platform/geocoder/geocoder.h"

#include "platform/net/boundedreply.h"
#include "platform/net/quitting.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tavelin {

namespace {
// Network timing varies by a few milliseconds; keep clear of the limit.
constexpr int kSpacingMarginMs = 50;
} // namespace

GeocodeQueue *GeocodeQueue::shared()
{
    // The application object owns the queue, so a plain static pointer would dangle once it is
    // deleted. The QPointer turns null instead, and a later call builds a new queue.
    static QPointer<GeocodeQueue> queue;
    if (!queue) {
        queue = new GeocodeQueue(std::chrono::seconds(1), nullptr, QCoreApplication::instance());
        deleteWhenQuitting(queue);
    }
    return queue;
}

// Without a network manager from the caller the queue creates one as its own child. The cache
// holds up to 2000 answers, as each is inserted at the default cost of 1.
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
        // Disconnected before the abort, because abort() emits finished() at once and would run
        // onReplyFinished on a queue that is being destroyed.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    // Whatever still waits is answered, so that no caller waits for ever.
    std::deque<Entry> left;
    // Moved out first, so that a callback does not run while m_entries itself is being walked.
    left.swap(m_entries);
    for (Entry &e : left) {
        if (e.callback)
            e.callback(e.geocoder.data(), {},
                       GeocodeError{GeocodeError::Kind::Cancelled, 0, QStringLiteral("geocoder closed")});
    }
}

void GeocodeQueue::enqueue(Entry entry)
{
    // Only an entry that finds the queue empty needs a wake. Behind others, a pending wake or the
    // running reply already carries the queue forward.
    m_entries.push_back(std::move(entry));
    if (m_entries.size() == 1)
        schedule(0);
}

void GeocodeQueue::schedule(int delayMs)
{
    // The earlier wake wins: with 800 ms left, a call with 0 restarts the timer, while a call with
    // 900 changes nothing. Waking early does no harm, as processNext checks the spacing itself.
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
        // ~Geocoder calls this from its own body, before ~QObject clears the QPointers, so the
        // entries still compare equal to it.
        const bool isMine = e.geocoder == geocoder;
        if (i == 0 && isMine)
            headWasMine = true;
        (isMine ? mine : others).push_back(std::move(e));
    }
    // A running reply belongs to the front entry. If that entry is another geocoder's, its request
    // goes on undisturbed.
    if (QNetworkReply *reply = m_reply.data(); headWasMine && reply) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        m_reply = nullptr;
    }
    // Done before the callbacks, because until the swap m_entries holds only moved-from entries.
    m_entries.swap(others);
    for (Entry &e : mine) {
        if (e.callback)
            e.callback(geocoder, {}, cancelled);
    }
    // If a reply is still running, its end schedules the next step.
    if (!m_entries.empty() && !m_reply)
        schedule(0);
}

void GeocodeQueue::processNext()
{
    // Preset errors and cached answers are settled in turn without any waiting; the loop is left
    // when a request is sent, when the spacing demands a pause or when nothing remains.
    while (!m_entries.empty() && !m_reply) {
        Entry &head = m_entries.front();
        if (head.presetError) {
            finishHead({{}, head.presetError});
            continue;
        }
        const QString key = head.url.toString(QUrl::FullyEncoded);
        if (const QList<Placemark> *cached = m_cache.object(key)) {
            // The list is copied into the answer, since the cache owns the original and may drop
            // it later.
            finishHead({*cached, std::nullopt});
            continue;
        }
        // With an interval of 1000 ms the spacing is 1050 ms, so a request that comes 400 ms after
        // the last send waits another 650. An interval of 0 gets no margin and never waits.
        const qint64 spacing = static_cast<qint64>(m_interval.count()) + (m_interval.count() > 0 ? kSpacingMarginMs : 0);
        if (m_sinceLastSend.isValid() && m_sinceLastSend.elapsed() < spacing) {
            schedule(static_cast<int>(spacing - m_sinceLastSend.elapsed()));
            return;
        }
        QNetworkRequest request(head.url);
        request.setHeader(QNetworkRequest::UserAgentHeader, Geocoder::userAgent());
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Accept-Language", QLocale::system().bcp47Name().toLatin1());
        // The spacing counts from the sending of a request, not from its answer.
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
    // A signal from any reply but the current one is ignored, so it cannot finish the wrong entry.
    if (!reply || sender() != reply)
        return;
    // Cleared first, because processNext starts nothing while a reply is set. The reply is the
    // sender of this signal, so it is deleted later rather than here.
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
        // Failures are not cached, so the same request goes out again next time. The key is read
        // from the front entry, which finishHead removes.
        if (!answer.error)
            m_cache.insert(m_entries.front().url.toString(QUrl::FullyEncoded), new QList<Placemark>(answer.placemarks));
    }
    finishHead(answer);
    if (!m_entries.empty())
        schedule(0);
}

void GeocodeQueue::finishHead(const GeocodeAnswer &answer)
{
    // Taken off the queue before its callback runs. References to the front entry, like the one in
    // processNext, are dead after this call.
    Entry head = std::move(m_entries.front());
    m_entries.pop_front();
    if (head.callback) {
        if (answer.error)
            head.callback(head.geocoder.data(), {}, answer.error);
        else
            head.callback(head.geocoder.data(), answer.placemarks, std::nullopt);
    }
}

} // namespace tavelin

/*
 * Reads a network reply into a buffer under a size ceiling and a timer. watch() attaches the
 * object to the reply, whose signals drive checkLength() and readMore(); an excess or a timeout
 * goes through cut(), which records the first reason and aborts. The owner then calls take() once,
 * which finds the object among the reply's children and moves the body out.
 */
#include "platform/net/boundedreply.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace tavelin {

namespace {
// Qt stops reading from the socket while this much waits unread in the reply.
constexpr qint64 kReadChunk = 64 * 1024;
} // namespace

void BoundedReply::watch(QNetworkReply *reply, qint64 maxBodyBytes, std::chrono::milliseconds deadline)
{
    new BoundedReply(reply, maxBodyBytes, deadline);
}

BoundedReply::BoundedReply(QNetworkReply *reply, qint64 maxBodyBytes, std::chrono::milliseconds deadline)
    : QObject(reply)
    , m_reply(reply)
    , m_max(std::max<qint64>(0, maxBodyBytes))
{
    // The extra byte lets an excess show itself, and keeps the size above 0, which Qt reads as
    // unlimited.
    reply->setReadBufferSize(std::min(m_max + 1, kReadChunk));
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedReply::checkLength);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::readMore);
    connect(reply, &QNetworkReply::finished, &m_deadline, &QTimer::stop);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { cut(Ending::Deadline); });
    m_deadline.start(std::max(deadline, std::chrono::milliseconds(1)));
}

BoundedReply::Outcome BoundedReply::take(QNetworkReply *reply)
{
    auto *self = reply->findChild<BoundedReply *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(self);
    if (!self)
        return {};
    self->readMore(); // what came with the end
    Outcome out{self->m_ending, std::move(self->m_body)};
    self->m_body.clear();
    return out;
}

void BoundedReply::checkLength()
{
    bool known = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_max)
        cut(Ending::TooLarge);
}

void BoundedReply::readMore()
{
    while (m_ending == Ending::Finished && m_reply->bytesAvailable() > 0) {
        // With a ceiling of 10 and 8 bytes held, up to 3 are read: 10 in all is accepted, 11 is
        // cut.
        const qint64 room = m_max + 1 - m_body.size();
        const QByteArray chunk = m_reply->read(std::min(m_reply->bytesAvailable(), room));
        if (chunk.isEmpty())
            break;
        m_body += chunk;
        if (m_body.size() > m_max)
            cut(Ending::TooLarge);
    }
}

void BoundedReply::cut(Ending why)
{
    if (m_ending != Ending::Finished)
        return;
    if (why == Ending::Deadline && m_reply->isFinished())
        return;
    // Set before abort(), whose finished signal may call take() straight away. The owner must not
    // delete the reply in that slot, as readMore() checks m_ending again afterwards.
    m_ending = why;
    m_body.clear();
    m_body.squeeze();
    m_deadline.stop();
    // Emits finished() at once; the owner takes the outcome from there.
    if (!m_reply->isFinished())
        m_reply->abort();
}

} // namespace tavelin

#include "app/updatecheck.h"

#include "app/mashelper.h"
#include "builddefaults.h"
#include "platform/services/services.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

UpdateCheck::UpdateCheck(bool userInitiated, QObject *parent)
    : QObject(parent)
    , m_userInitiated(userInitiated)
{
}

UpdateCheck::~UpdateCheck()
{
    if (QNetworkReply *reply = m_reply.data())
        reply->abort();
}

void UpdateCheck::start()
{
    m_currentVersion = versioncheck::cutVersion(MASHelper::getplistinfo(MASHelper::pappversion));
    const QUrl url = MASHelper::serverUrl(QStringLiteral("/ver/tavelin.txt"));
    if (!url.isValid()) {
        // Answered from the event loop like every other outcome.
        QTimer::singleShot(0, this, [this] { conclude(QString(), false); });
        return;
    }
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tavelin/" TAVELIN_VERSION_TEXT));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Certificates are checked (Qt's default); ssl errors are never ignored.
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, &UpdateCheck::onReplyFinished);

    // The whole exchange, however slowly the server sends, ends by this time.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (QNetworkReply *pending = m_reply.data())
            pending->abort();
    });
    m_timer->start(m_timeLimitMs);
}

void UpdateCheck::onReplyFinished()
{
    if (m_timer)
        m_timer->stop();
    QNetworkReply *reply = m_reply.data();
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // A version file is a few bytes; a large answer is no version file.
    const QByteArray body = ok ? reply->read(64 * 1024) : QByteArray();
    reply->deleteLater();
    conclude(QString::fromUtf8(body).trimmed(), ok);
}

void UpdateCheck::conclude(const QString &trimmedAnswer, bool transferOk)
{
    if (m_done)
        return;
    m_done = true;
    using versioncheck::UpdateOutcome;
    // A failed transfer (no connection, time limit passed, HTTP error) says
    // nothing about versions, whatever page came with it.
    const UpdateOutcome outcome = transferOk ? versioncheck::evaluate(m_currentVersion, trimmedAnswer)
                                             : UpdateOutcome::Unreachable;
    tavelin::Dialogs &dialogs = *tavelin::services().dialogs;
    switch (outcome) {
    case UpdateOutcome::Unreachable:
        if (m_userInitiated)
            dialogs.message(nullptr, versioncheck::unreachableMessage);
        break;
    case UpdateOutcome::UpToDate:
        if (m_userInitiated)
            dialogs.message(nullptr, versioncheck::upToDateMessage);
        break;
    case UpdateOutcome::Newer:
        if (MASHelper::messagedlg(versioncheck::newerVersionQuestion(trimmedAnswer))) {
            const QUrl download = MASHelper::serverUrl(QStringLiteral("/download/tavelin.dmg"));
            if (download.isValid())
                tavelin::services().urls->open(download);
        }
        break;
    }
    emit finished(outcome, trimmedAnswer);
    deleteLater();
}

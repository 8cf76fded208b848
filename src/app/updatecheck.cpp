#include "app/updatecheck.h"

#include "app/mashelper.h"
#include "builddefaults.h"
#include "platform/net/boundedreply.h"
#include "platform/net/quitting.h"
#include "platform/services/services.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

UpdateCheck::UpdateCheck(bool userInitiated, QObject *parent)
    : QObject(parent)
    , m_userInitiated(userInitiated)
{
    // A check still on its way when the program quits ends then, quietly,
    // with its network thread.
    tavelin::deleteWhenQuitting(this);
}

UpdateCheck::~UpdateCheck()
{
    // Ends quietly: no dialog and no signal from a check being destroyed.
    if (QNetworkReply *reply = m_reply.data()) {
        reply->disconnect(this);
        reply->abort();
    }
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
    // The whole exchange, however slowly the server sends, ends by the time
    // limit, and no more than a version file's worth of answer is read.
    tavelin::BoundedReply::watch(reply, maxAnswerBytes, std::chrono::milliseconds(m_timeLimitMs));
    connect(reply, &QNetworkReply::finished, this, &UpdateCheck::onReplyFinished);
}

void UpdateCheck::onReplyFinished()
{
    QNetworkReply *reply = m_reply.data();
    if (!reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    const tavelin::BoundedReply::Outcome got = tavelin::BoundedReply::take(reply);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Past the size or time limit counts as no answer.
    const bool ok = got.ending == tavelin::BoundedReply::Ending::Finished && reply->error() == QNetworkReply::NoError &&
                    status >= 200 && status < 300;
    conclude(ok ? QString::fromUtf8(got.body).trimmed() : QString(), ok);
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
    case UpdateOutcome::Unreadable:
        if (m_userInitiated)
            dialogs.message(nullptr, versioncheck::unreadableMessage);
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

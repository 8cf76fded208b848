#pragma once
#include "app/versioncheck.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One check for a newer version: an HTTPS GET of "/ver/tavelin.txt" on the
// update server, answered on the main thread without ever blocking it.
// Silent checks speak only when a newer version exists; a check the user
// asked for always ends with one dialog. Deletes itself when done.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeLimitMs = 10000;
    // The answer's first line is the version; a longer answer is no version file.
    static constexpr qint64 maxAnswerBytes = 8 * 1024;

    explicit UpdateCheck(bool userInitiated, QObject *parent = nullptr);
    ~UpdateCheck() override;

    void setTimeLimit(int ms) { m_timeLimitMs = ms; } // the whole exchange, from start()
    void start();

signals:
    // After the dialogs: the outcome and the trimmed answer of the server.
    void finished(versioncheck::UpdateOutcome outcome, const QString &answer);

private:
    void onReplyFinished();
    void conclude(const QString &trimmedAnswer, bool transferOk);

    bool m_userInitiated;
    int m_timeLimitMs = defaultTimeLimitMs;
    QString m_currentVersion;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    bool m_done = false;
};

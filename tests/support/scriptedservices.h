#pragma once
#include "platform/services/services.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>

// Scripted dialogs: answers are queued by the test; every call is recorded.
class ScriptedDialogs : public tavelin::Dialogs {
public:
    struct Call {
        QString kind; // "message" (also with details), "question", "openFiles", "selectFolder", "saveFile"
        QString text; // message or question text, or the dialog title
        QString initialDir;
        QString suggestedName;
        QList<tavelin::FileFilter> filters;
        QString title;       // question title
        QString explanation; // question explanation
        QString details;     // behind a message's "Show Details"
    };

    std::deque<bool> questionAnswers;     // default when empty: false ("No")
    std::deque<QStringList> openAnswers;  // default: cancelled
    std::deque<QString> folderAnswers;    // default: cancelled
    std::deque<QString> saveAnswers;      // default: cancelled
    QList<Call> calls;
    // Runs while a message is "open" (after it is recorded), as a modal box
    // would let the event loop run; none by default.
    std::function<void(const QString &text)> whileMessageOpen;

    QStringList messages() const;
    QStringList questions() const;

    void message(QWidget *, const QString &text) override;
    void messageWithDetails(QWidget *, const QString &text, const QString &details) override;
    bool question(QWidget *, const QString &text, const QString &title = QString(),
                  const QString &explanation = QString()) override;
    QStringList openFiles(QWidget *, const QString &title, const QString &initialDir,
                          const QList<tavelin::FileFilter> &filters) override;
    QString selectFolder(QWidget *, const QString &title, const QString &initialDir) override;
    QString saveFile(QWidget *, const QString &title, const QString &initialDir, const QString &suggestedName,
                     const QList<tavelin::FileFilter> &filters) override;
};

class RecordingUrlOpener : public tavelin::UrlOpener {
public:
    QList<QUrl> opened;
    bool open(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

class FixedClock : public tavelin::Clock {
public:
    explicit FixedClock(QDateTime t) : time(std::move(t)) {}
    QDateTime time;
    QDateTime now() const override { return time; }
};

// Installs scripted services for one test and restores the desktop ones after.
class ScriptedServicesScope {
public:
    ScriptedServicesScope();
    ~ScriptedServicesScope();
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<RecordingUrlOpener> urls;
    std::shared_ptr<FixedClock> clock;
};

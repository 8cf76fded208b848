#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class QWidget;

namespace tavelin {

// One filter of an open or save dialog: a name and its extensions (".jpg").
struct FileFilter {
    QString name;
    QStringList extensions;
};

// The filters of a file dialog as Qt takes them: each extension in lower and
// upper case. With a combined name and more than one filter, a first filter
// of that name takes the files of all of them.
QString dialogFilterText(const QList<FileFilter> &filters, const QString &combinedName = QString());

// Every message, question and file dialog of the program goes through here,
// so that tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal message with a fixed sentence; the text is shown as plain text.
    virtual void message(QWidget *parent, const QString &text) = 0;
    // A modal message with the whole account behind a "Show Details" button;
    // the box fits the screen however long the account.
    virtual void messageWithDetails(QWidget *parent, const QString &text, const QString &details) = 0;
    // A Yes/No question with the question icon; true for "Yes". The title and
    // the explanation under the message are optional.
    virtual bool question(QWidget *parent, const QString &text, const QString &title = QString(),
                          const QString &explanation = QString()) = 0;
    // Multi-file open dialog; empty when cancelled. It offers first one
    // filter for all the photo types given, then one per type.
    virtual QStringList openFiles(QWidget *parent, const QString &title, const QString &initialDir,
                                  const QList<FileFilter> &filters) = 0;
    // Folder dialog; empty when cancelled.
    virtual QString selectFolder(QWidget *parent, const QString &title, const QString &initialDir) = 0;
    // Save dialog; empty when cancelled. The title is all the dialog says
    // about what is asked. The path ends in one of the filters' extensions:
    // a name typed without one gets the first.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &initialDir,
                             const QString &suggestedName, const QList<FileFilter> &filters) = 0;
};

// Hands web links, mail links and documents to the desktop.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// "Now", where dates are built from it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The replaceable services, created at start-up; tests install their own.
struct Services {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<UrlOpener> urls;
    std::shared_ptr<Clock> clock;
};

// The current services; the desktop versions until others are installed.
Services &services();
void installServices(Services s); // null members keep the desktop versions

// The desktop versions, for installServices callers that replace only some.
std::shared_ptr<Dialogs> desktopDialogs();
std::shared_ptr<UrlOpener> desktopUrlOpener();
std::shared_ptr<Clock> systemClock();

} // namespace tavelin

#pragma once
#include <QList>
#include <QString>
#include <optional>

// What the update server's answer means for this program; no network here.
namespace versioncheck {

enum class UpdateOutcome {
    Unreachable, // no answer: no connection, no answer in time, an HTTP error
    Unreadable,  // the server answered, but no version can be read in it
    UpToDate,
    Newer,
};

extern const QString unreachableMessage; // "Our Update Server cannot be reached ..."
extern const QString unreadableMessage;  // the answer holds no version
extern const QString upToDateMessage;    // "You are currently up to date"

// The text before the third ".": "4.8.3.1" gives "4.8.3"; fewer dots stay whole.
QString cutVersion(const QString &version);

// "4.10.0" as {4, 10, 0}; nothing unless the text is numbers joined by ".".
std::optional<QList<quint64>> parseVersion(const QString &text);

// Compares part by part as numbers; missing parts count as 0.
// Negative, zero or positive as a sorts before, equal to or after b.
int compareVersions(const QList<quint64> &a, const QList<quint64> &b);

// The version a line names: numbers joined by ".", with a "v" before them
// or a pre-release or build mark after them allowed ("v4.9.0", "4.9.0-beta").
std::optional<QList<quint64>> versionOfLine(const QString &line);

// The outcome for the trimmed answer of a transfer that succeeded. The first
// line of the answer is the newest version; an answer that names "google"
// (any letter case) counts as up to date; an answer whose first line names
// no version (an empty one too) counts as unreadable; an unknown current
// version gets no offer.
UpdateOutcome evaluate(const QString &currentVersion, const QString &trimmedAnswer);

// The question for a newer version, quoting the whole trimmed answer.
QString newerVersionQuestion(const QString &trimmedAnswer);

} // namespace versioncheck

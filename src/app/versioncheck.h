#pragma once
#include <QList>
#include <QString>
#include <optional>

// What the update server's answer means for this program; no network here.
namespace versioncheck {

enum class UpdateOutcome {
    Unreachable, // nothing usable came back
    UpToDate,
    Newer,
};

extern const QString unreachableMessage; // "Our Update Server cannot be reached ..."
extern const QString upToDateMessage;    // "You are currently up to date"

// The text before the third ".": "4.8.3.1" gives "4.8.3"; fewer dots stay whole.
QString cutVersion(const QString &version);

// "4.10.0" as {4, 10, 0}; nothing unless the text is numbers joined by ".".
std::optional<QList<quint64>> parseVersion(const QString &text);

// Compares part by part as numbers; missing parts count as 0.
// Negative, zero or positive as a sorts before, equal to or after b.
int compareVersions(const QList<quint64> &a, const QList<quint64> &b);

// The outcome for the trimmed answer of a transfer that succeeded (an empty
// answer counts as unreachable). The first line of the answer is the newest
// version; an answer that names "google" (any letter case) counts as up to
// date; an answer whose first line is no version counts as unreachable; an
// unknown current version gets no offer.
UpdateOutcome evaluate(const QString &currentVersion, const QString &trimmedAnswer);

// The question for a newer version, quoting the whole trimmed answer.
QString newerVersionQuestion(const QString &trimmedAnswer);

} // namespace versioncheck

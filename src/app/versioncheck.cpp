#include "app/versioncheck.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace versioncheck {

const QString unreachableMessage =
    QStringLiteral("Our Update Server cannot be reached at the moment. Please try again later");
const QString unreadableMessage =
    QStringLiteral("Our Update Server answered, but its answer could not be read. Please try again later");
const QString upToDateMessage = QStringLiteral("You are currently up to date");

QString cutVersion(const QString &version)
{
    int dots = 0;
    QString kept;
    for (const QChar c : version) {
        if (c == QLatin1Char('.'))
            ++dots;
        // Tested before the append, so the third dot is dropped along with what follows it.
        if (dots > 2)
            break;
        kept += c;
    }
    return kept;
}

std::optional<QList<quint64>> parseVersion(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QList<quint64> parts;
    // The split keeps empty parts, so "4..1" and "4." are refused by the empty test below.
    for (const QString &part : text.split(QLatin1Char('.'))) {
        // Digits only, short enough never to overflow.
        if (part.isEmpty() || part.size() > 18)
            return std::nullopt;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        parts << part.toULongLong();
    }
    return parts;
}

int compareVersions(const QList<quint64> &a, const QList<quint64> &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const quint64 x = i < a.size() ? a[i] : 0;
        const quint64 y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<QList<quint64>> versionOfLine(const QString &line)
{
    static const QRegularExpression form(QStringLiteral("^[vV]?([0-9]+(?:\\.[0-9]+)*)(?:[-+][0-9A-Za-z.+-]*)?$"));
    const QRegularExpressionMatch m = form.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return parseVersion(m.captured(1));
}

UpdateOutcome evaluate(const QString &currentVersion, const QString &trimmedAnswer)
{
    if (trimmedAnswer.contains(QLatin1String("google"), Qt::CaseInsensitive))
        return UpdateOutcome::UpToDate;
    const QString firstLine = trimmedAnswer.section(QLatin1Char('\n'), 0, 0).trimmed();
    const auto offered = versionOfLine(firstLine);
    if (!offered)
        return UpdateOutcome::Unreadable;
    const auto current = parseVersion(currentVersion.trimmed());
    if (!current)
        return UpdateOutcome::UpToDate;
    return compareVersions(*offered, *current) > 0 ? UpdateOutcome::Newer : UpdateOutcome::UpToDate;
}

QString newerVersionQuestion(const QString &trimmedAnswer)
{
    return QStringLiteral("There is an Updated Version ") + trimmedAnswer +
           QStringLiteral(" available. Do You Want to Download It Now ?");
}

} // namespace versioncheck

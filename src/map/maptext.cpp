/*
 * Converts between coordinates and field text, and capitalises search text.
 */
#include "map/maptext.h"

#include <QRegularExpression>
#include <cmath>

namespace tavelin {

// Rounds to seven decimals, then trims: 52.5200000 becomes "52.52" and 10.0000000 becomes "10". A
// tiny negative value rounds to "-0", which is turned into "0". Infinity and NaN skip the
// trimming.
QString coordinateString(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    QString s = QString::number(value, 'f', 7);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

double leadingNumber(const QString &text)
{
    // Accepts forms such as "12.", "-.5" and "1e3"; a decimal comma ends the number, so "12,5"
    // gives 12.
    static const QRegularExpression number(
        QStringLiteral("^\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0.0;
    return m.captured(1).toDouble(); // an overflow gives infinity, which nothing accepts
}

QString titleCase(const QString &text)
{
    QString out = text;
    bool atWordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar ch = out.at(i);
        if (ch.isSpace()) {
            atWordStart = true;
        } else if (atWordStart && ch.isLetterOrNumber()) {
            // The first letter of the word, past any opening quote or bracket.
            if (ch.isLetter())
                out[i] = ch.toUpper();
            // A digit also ends the word start, so "3rd" stays as typed.
            atWordStart = false;
        }
    }
    return out;
}

} // namespace tavelin

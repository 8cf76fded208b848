#pragma once
#include <QChar>
#include <QString>

namespace tavelin {

// A stored coordinate as text: at most six decimals (the nearest value), no
// trailing zeros, "." as separator, no grouping; "-" in front when the
// trimmed reference equals negativeLetter ('S' or 'W') in any letter case.
QString coordinatetext(double degrees, const QString &reference, QChar negativeLetter);

} // namespace tavelin

#pragma once
#include <QString>

namespace tavelin {

// A coordinate taken from the map as text: plain decimal notation, at most
// seven decimals (about a centimetre), no trailing zeros, never an exponent.
QString coordinateString(double value);

// The number a text begins with, after leading blanks ("12.5abc" is 12.5);
// 0 when it begins with none.
double leadingNumber(const QString &text);

// The first letter of each word in upper case; the rest as typed.
QString titleCase(const QString &text);

} // namespace tavelin

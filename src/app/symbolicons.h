#pragma once
#include <QIcon>
#include <QString>

// Icons for the named symbols the toolbar and the share button use: the
// desktop theme's icon where it has one, else a drawing of our own in the
// palette's text colour (a monochrome "template" look).
namespace symbolicons {

// The freedesktop theme names tried for a symbol, best first.
QStringList themeNames(const QString &symbolName);

// The symbol at the given size in points; never a null icon for the names
// the program uses.
QIcon icon(const QString &symbolName, int pointSize);

// Only the drawing, without asking the theme.
QIcon drawn(const QString &symbolName, int pointSize);

} // namespace symbolicons

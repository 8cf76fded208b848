#pragma once
#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>

// Icons for the named symbols the toolbar and the share button use: the
// desktop theme's icon where it has one, else a drawing of our own in the
// palette's text colour (a monochrome "template" look).
namespace symbolicons {

// The freedesktop theme names tried for a symbol, best first.
QStringList themeNames(const QString &symbolName);

// Only the drawing, without asking the theme.
QIcon drawn(const QString &symbolName, int pointSize);

// Starts drawing these symbols (name, size in points) on a worker, in the
// palette's current text colour, for drawn() to take when it is asked for
// them; it waits for the worker if it has to.
void drawMeanwhile(const QList<std::pair<QString, int>> &symbols);

// Gives `set` the first icon the theme has of `themeNames`, or `fallback`.
// While theme lookups are held, `set` gets the fallback at once and the
// theme's icon, if it has one, once they are released (unless `context` is
// gone by then).
void applyThemed(QObject *context, const QStringList &themeNames, const QIcon &fallback,
                 std::function<void(const QIcon &)> set);
// applyThemed with the symbol's theme names and drawing.
void apply(QObject *context, const QString &symbolName, int pointSize, std::function<void(const QIcon &)> set);

// The first theme lookup reads the theme's whole index, which takes
// milliseconds the window's first frame need not wait for: start-up holds the
// lookups until then. Releasing runs the waiting ones on a later turn of the
// event loop.
void holdThemeLookups();
void releaseThemeLookups();

} // namespace symbolicons

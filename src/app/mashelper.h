#pragma once
#include <QString>
#include <QUrl>

// Bundle information, the Yes/No question and the companion viewer's page.
namespace MASHelper {

// The Info.plist key of the bundle version.
extern const QString pappversion;

// The string value of a key in the application folder's Info.plist, found by
// a line scan: the first line that, trimmed, equals "<key>KEY</key>"
// (letter case ignored) and the line after it, trimmed, without its first
// eight and last nine characters. "Not Found" when the file is missing or
// cannot be read, when no line matches, or when the key line is the last one.
QString getplistinfo(const QString &key);

// A Yes/No question with the trimmed text; true for "Yes".
bool messagedlg(const QString &text);

// An address on the update server (config Key::UpdateServer) with the given
// path; invalid when the setting is not an http(s) address.
QUrl serverUrl(const QString &path);

// The companion viewer's web page: "/apps/tavelin-viewer/" on the update server.
QUrl viewerPageUrl();
// Hands the viewer's page to the desktop.
void openViewerPage();

} // namespace MASHelper

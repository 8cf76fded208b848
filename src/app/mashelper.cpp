/*
 * Thin helpers over the configuration and desktop services; the viewer page's address is built and
 * checked by serverUrl before it is opened.
 */
#include "app/mashelper.h"

#include "platform/config/config.h"
#include "platform/services/services.h"


namespace MASHelper {

const QString pappversion = QStringLiteral("CFBundleVersion");

QString getplistinfo(const QString &key)
{
    return tavelin::appfolder::infoplistvalue(key);
}

bool messagedlg(const QString &text)
{
    return tavelin::services().dialogs->question(nullptr, text.trimmed());
}

QUrl serverUrl(const QString &path)
{
    QString base = tavelin::config::value(tavelin::config::Key::UpdateServer).trimmed();
    // The path brings its own leading slash: a base ending in "//" joined to "/apps/" keeps just
    // one.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A setting without a scheme or host fails here, and the empty result makes openViewerPage do
    // nothing.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return {};
    return url;
}

QUrl viewerPageUrl()
{
    return serverUrl(QStringLiteral("/apps/tavelin-viewer/"));
}

void openViewerPage()
{
    const QUrl url = viewerPageUrl();
    if (url.isValid())
        tavelin::services().urls->open(url);
}

} // namespace MASHelper

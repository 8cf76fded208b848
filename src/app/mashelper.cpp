#include "app/mashelper.h"

#include "platform/config/config.h"
#include "platform/services/services.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QTextStream>

namespace MASHelper {

const QString pappversion = QStringLiteral("CFBundleVersion");

namespace {
const QString notFound = QStringLiteral("Not Found");
}

QString getplistinfo(const QString &key)
{
    const QString path = tavelin::appfolder::contentsDir() + QStringLiteral("/Info.plist");
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable())
        return notFound;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return notFound;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);

    const QString target = QStringLiteral("<key>") + key.trimmed() + QStringLiteral("</key>");
    QString line;
    while (in.readLineInto(&line)) {
        if (line.trimmed().compare(target, Qt::CaseInsensitive) != 0)
            continue;
        QString value;
        if (!in.readLineInto(&value))
            return notFound; // the key stood on the last line
        value = value.trimmed();
        // Between "<string>" and "</string>"; the line's form is not checked.
        const qsizetype length = value.size() - 8 - 9;
        return length > 0 ? value.mid(8, length) : QString();
    }
    return notFound;
}

bool messagedlg(const QString &text)
{
    return tavelin::services().dialogs->question(nullptr, text.trimmed());
}

QUrl serverUrl(const QString &path)
{
    QString base = tavelin::config::value(tavelin::config::Key::UpdateServer).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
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

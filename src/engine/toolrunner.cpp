#include "engine/toolrunner.h"

#include "platform/config/config.h"
#include "platform/process/process.h"

#include <QFileInfo>
#include <future>

namespace tavelin {

namespace {
std::vector<std::string> toVector(const QStringList &list)
{
    std::vector<std::string> v;
    v.reserve(static_cast<size_t>(list.size()));
    for (const auto &s : list)
        v.push_back(s.toStdString());
    return v;
}
} // namespace

ToolPresence toolpresence()
{
    ToolPresence p;
    p.path = appfolder::resourcesDir() + QStringLiteral("/exiftool/exiftool");
    const QFileInfo info(p.path);
    p.exists = info.exists() && info.isFile();
    return p;
}

QString photoArgument(const QString &photoPath)
{
    return QFileInfo(photoPath).absoluteFilePath();
}

QString toolread(const QString &photoPath, const QString &tag, std::chrono::milliseconds timeout)
{
    const ToolPresence tool = toolpresence();
    const QStringList args{photoArgument(photoPath), tag, QStringLiteral("-s"), QStringLiteral("-s"), QStringLiteral("-s")};
    process::Options options;
    options.captureStdout = true;
    options.timeout = timeout;
    const process::Result r = process::run(tool.path.toStdString(), toVector(args), options);
    if (!r.started)
        throw ToolError("cannot start the metadata tool: " + r.startError);
    if (r.timedOut)
        return QString();
    return QString::fromUtf8(r.out.data(), static_cast<qsizetype>(r.out.size()));
}

QString ToolWriteResult::reason() const
{
    if (timedOut)
        return QStringLiteral("the metadata tool did not finish in time");
    if (!errors.isEmpty())
        return errors.join(QStringLiteral("; "));
    if (exitCode != 0)
        return QStringLiteral("the metadata tool failed (status %1)").arg(exitCode);
    return QString();
}

ToolWriteResult toolwrite(const QStringList &args, std::chrono::milliseconds timeout)
{
    const ToolPresence tool = toolpresence();
    process::Options options;
    options.captureStderr = true;
    options.timeout = timeout;
    const process::Result r = process::run(tool.path.toStdString(), toVector(args), options);
    if (!r.started)
        throw ToolError("cannot start the metadata tool: " + r.startError);
    ToolWriteResult w;
    w.timedOut = r.timedOut;
    w.exitCode = r.exitCode;
    const QString err = QString::fromUtf8(r.err.data(), static_cast<qsizetype>(r.err.size()));
    for (const QString &line : err.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // "Error: ..." and the tool's "Error opening file ..." style lines.
        if (t.startsWith(QLatin1String("Error")))
            w.errors << t;
    }
    return w;
}

PlaceTexts toolreadplaces(const QString &photoPath)
{
    const auto read = [photoPath](const QString &tag) {
        try {
            return toolread(photoPath, tag);
        } catch (const ToolError &) {
            return QString();
        }
    };
    auto country = std::async(std::launch::async, read, kCountryTag);
    auto place = std::async(std::launch::async, read, kPlaceTag);
    PlaceTexts texts;
    texts.address = read(kAddressTag);
    texts.country = country.get();
    texts.place = place.get();
    return texts;
}

void startengine()
{
    const ToolPresence tool = toolpresence();
    if (!tool.exists)
        return;
    process::startDetached(tool.path.toStdString(), {"-ver"});
}

} // namespace tavelin

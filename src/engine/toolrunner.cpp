/*
 * Runs the exiftool program as a child process to read tags, write tags and make a start-up
 * version run. Each run takes its path from toolpresence and goes through process::run with its
 * own options. Reads pass through readrun, which undoes the tool's escapes; writes have their
 * printed lines sorted into a ToolWriteResult. Only a failed start becomes a ToolError, which
 * toolreadplaces turns into an empty text; a timeout is reported through the return value.
 */
#include "engine/toolrunner.h"

#include "platform/config/config.h"
#include "platform/process/process.h"

#include <QFileInfo>
#include <QThreadPool>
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

// Tests only that a file is there, not that it can be executed, so a run may still fail to start.
ToolPresence toolpresence()
{
    ToolPresence p;
    p.path = appfolder::resourcesDir() + QStringLiteral("/exiftool/exiftool");
    const QFileInfo info(p.path);
    p.exists = info.exists() && info.isFile();
    return p;
}

// A relative path is resolved against the current directory; symbolic links are left as they are,
// and the file need not exist.
QString photoArgument(const QString &photoPath)
{
    return QFileInfo(photoPath).absoluteFilePath();
}

namespace {
QString readrun(const QString &photoPath, const QString &tag, std::chrono::milliseconds timeout,
                const std::shared_ptr<process::Cancel> &cancel)
{
    const ToolPresence tool = toolpresence();
    const QStringList args{photoArgument(photoPath), tag, QStringLiteral("-s"), QStringLiteral("-s"),
                           QStringLiteral("-s"), QStringLiteral("-ec")};
    process::Options options;
    options.captureStdout = true;
    options.timeout = timeout;
    options.cancel = cancel;
    const process::Result r = process::run(tool.path.toStdString(), toVector(args), options);
    // Tested before started, so that a run cancelled before its start gives "" and not a
    // ToolError.
    if (r.cancelled || r.timedOut)
        return QString();
    if (!r.started)
        throw ToolError("cannot start the metadata tool: " + r.startError);
    // The explicit size keeps a NUL byte in the output from cutting the text short.
    return unescapetooltext(QString::fromUtf8(r.out.data(), static_cast<qsizetype>(r.out.size())));
}
} // namespace

QString toolread(const QString &photoPath, const QString &tag, std::chrono::milliseconds timeout)
{
    return readrun(photoPath, tag, timeout, nullptr);
}

// The standard read time limit applies here as well, whether or not cancel is ever set.
QString toolread(const QString &photoPath, const QString &tag, const std::shared_ptr<process::Cancel> &cancel)
{
    return readrun(photoPath, tag, kToolReadTimeout, cancel);
}

// One pass from left to right, each escape consumed whole, so an escaped backslash followed by n
// yields a backslash and the letter n, not a line break.
QString unescapetooltext(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')) && !text.contains(QChar(0)))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar(0))
            continue;
        // A lone backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar e = text.at(++i);
        switch (e.unicode()) {
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'x': {
            bool ok = false;
            const uint code = text.mid(i + 1, 2).toUInt(&ok, 16);
            // i stands on the x, so i + 2 < size demands both digits. \x0b gives code 11 and skips
            // two places; \x4 at the end of the text fails the test, and its characters are kept
            // as they came.
            if (ok && i + 2 < text.size()) {
                if (code != 0)
                    out += QChar(char16_t(code));
                i += 2;
            } else {
                out += QLatin1String("\\x");
            }
            break;
        }
        default: out += e; break; // "\\" and anything the tool did not escape
        }
    }
    return out;
}

namespace {
// "    1 image files updated" and the like: the count before the words.
int summaryCount(const QString &out, QLatin1String words)
{
    // The first matching line with a number wins. "    1 image files updated" is trimmed, loses
    // the 19 characters of the words and leaves 1. A printed 0 thus stays distinct from -1, no
    // count found.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.endsWith(words)) {
            bool ok = false;
            const int n = t.left(t.size() - words.size()).trimmed().toInt(&ok);
            if (ok)
                return n;
        }
    }
    return -1;
}
} // namespace

ToolWriteResult toolwrite(const QStringList &args, std::chrono::milliseconds timeout)
{
    const ToolPresence tool = toolpresence();
    process::Options options;
    options.captureStdout = true; // its count of updated files
    options.captureStderr = true;
    options.timeout = timeout;
    options.endsWithProgram = false; // a photo is never left half written
    const process::Result r = process::run(tool.path.toStdString(), toVector(args), options);
    // Beyond this point nothing is thrown for a bad run: a timeout or a nonzero exit code is
    // returned beside whatever lines the tool printed.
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
        else if (t.startsWith(QLatin1String("Warning")))
            w.warnings << t;
    }
    const QString out = QString::fromUtf8(r.out.data(), static_cast<qsizetype>(r.out.size()));
    w.updated = summaryCount(out, QLatin1String("image files updated"));
    w.unchanged = summaryCount(out, QLatin1String("image files unchanged"));
    return w;
}

PlaceTexts toolreadplaces(const QString &photoPath)
{
    // Failures are caught per read, so one run that cannot start doesn't cost the other two texts.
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
    // Read on the calling thread between the two launches and their get() calls; waiting on a
    // future first would put the runs one after another.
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
    // On Qt's pool, which the program waits for before it ends, so that the
    // run is never left behind; bounded like a read.
    QThreadPool::globalInstance()->start([path = tool.path.toStdString()] {
        process::Options options;
        options.captureStdout = true;
        options.captureStderr = true;
        options.timeout = kToolReadTimeout;
        // The result is dropped, so a failed start or a timeout here goes unreported.
        process::run(path, {"-ver"}, options);
    });
}

} // namespace tavelin

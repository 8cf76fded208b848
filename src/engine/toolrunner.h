#pragma once
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace tavelin::process {
class Cancel;
}

namespace tavelin {

// The metadata tool cannot be started at all.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ToolPresence {
    QString path;   // Resources/exiftool/exiftool
    bool exists = false;
};

// Looks for the tool afresh; a missing folder counts as a missing tool.
ToolPresence toolpresence();

// A read takes about 0.15 s; the window waits for the reads of a shown photo,
// so a hung tool must cost seconds. A write runs on the batch's worker.
inline constexpr std::chrono::milliseconds kToolReadTimeout{std::chrono::seconds(5)};
inline constexpr std::chrono::milliseconds kToolWriteTimeout{std::chrono::seconds(180)};

// One read run: photo, tag, -s -s -s, with control characters escaped by the
// tool ("-ec") and unescaped here, so a line break inside a value comes back
// as a line break. The standard output as UTF-8, untrimmed; "" when nothing
// came or the run passed its time limit. Throws ToolError when the tool
// cannot be started.
QString toolread(const QString &photoPath, const QString &tag,
                 std::chrono::milliseconds timeout = kToolReadTimeout);
// The same read for work that may be given up: once `cancel` is set the run
// is ended, or not started, and gives "".
QString toolread(const QString &photoPath, const QString &tag, const std::shared_ptr<process::Cancel> &cancel);

// Undoes the tool's C-style escapes (\\, \n, \r, \t, \xHH); NULs are dropped.
QString unescapetooltext(const QString &text);

struct ToolWriteResult {
    bool timedOut = false;
    int exitCode = -1;
    QStringList errors;   // the tool's error lines ("Error: ...", "Error opening ...")
    QStringList warnings; // its "Warning: ..." lines
    int updated = -1;     // "N image files updated"; -1 when it printed no count
    int unchanged = -1;   // "N image files unchanged"

    // The run itself went through; whether the photo holds what was asked is
    // for the writer to judge (judgewrite).
    bool ok() const { return !timedOut && exitCode == 0 && errors.isEmpty(); }
};

// One write run with the caller's vector (photo argument first). Throws
// ToolError when the tool cannot be started.
ToolWriteResult toolwrite(const QStringList &args, std::chrono::milliseconds timeout = kToolWriteTimeout);

// The tags of the stored place texts.
inline const QString kCountryTag = QStringLiteral("-XMP-iptcCore:CreatorCountry");
inline const QString kPlaceTag = QStringLiteral("-XMP-iptcCore:Location");
inline const QString kAddressTag = QStringLiteral("-XMP-iptcCore:CreatorAddress");

// The three stored place texts as toolread gives them; a run that cannot
// start gives "". The runs are independent processes and go side by side, so
// the three cost about one tool start.
struct PlaceTexts {
    QString country, place, address;
};
PlaceTexts toolreadplaces(const QString &photoPath);

// Start-up run: "-ver" on Qt's global thread pool, not waited for; nothing
// when the tool is missing.
void startengine();

// Absolute native path for a photo path text, so that a name beginning with
// "-" never reads as an option.
QString photoArgument(const QString &photoPath);

} // namespace tavelin

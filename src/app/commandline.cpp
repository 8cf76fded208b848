/*
 * Answers --help and --version as UTF-8 text, and turns a failed connection to the window system
 * into one line on standard error. The options need no state: an argument is matched, its text
 * built from the configuration keys and written out. The connection part shares two file-wide
 * variables: the guard's constructor fills them, the message handler collects into them while the
 * guard lives, and its destructor replays what was collected to the earlier handler. A fatal
 * message never gets that far, as the handler ends the process.
 */
#include "app/commandline.h"

#include "platform/config/config.h"

#include <QSettings>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tavelin::config::Key;

const char *describe(Key key)
{
    switch (key) {
    case Key::UpdateServer: return "update and viewer server";
    case Key::SupportEmail: return "support mail address";
    case Key::GeocoderUrl: return "geocoder (Nominatim) base URL";
    case Key::TilesStandard: return "standard map tiles, a URL with {z}, {x} and {y}";
    case Key::TilesSatellite: return "satellite tiles, likewise";
    case Key::TilesLabels: return "labels overlay tiles, likewise";
    case Key::AttributionStandard: return "attribution text of the standard tiles";
    case Key::AttributionSatellite: return "attribution text of the satellite tiles";
    case Key::CopyrightHolder: return "copyright holder";
    }
    return "";
}

void print(FILE *to, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    // Flushed here because holdMessage leaves through std::_Exit, which need not write out
    // buffered output.
    std::fflush(to);
}

// --- while Qt connects to the window system

struct Held {
    QtMsgType type;
    // A copy, since the context's category pointer need not outlive the handler call.
    std::string category;
    QString text;
};

QtMessageHandler g_previous = nullptr;
std::vector<Held> *g_held = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        g_held->push_back({type, context.category ? context.category : "", text});
        return;
    }
    // Qt found no window system it can use; it would abort now.
    const QByteArray display = qgetenv("DISPLAY");
    QString line;
    // With any of the three variables set there was something to connect to, so the other branch
    // reports Qt's own reason instead.
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        line = QStringLiteral("tavelin: no display to open the window on (DISPLAY is not set)\n");
    } else {
        QString reason;
        // rfind at position 0 is a prefix test: "qt.qpa.plugin" matches, "my.qt.qpa" does not. The
        // first match wins; without one, the fatal message's first line serves.
        for (const Held &h : *g_held)
            if (h.category.rfind("qt.qpa", 0) == 0) {
                reason = h.text;
                break;
            }
        if (reason.isEmpty())
            reason = text.section(QLatin1Char('\n'), 0, 0);
        line = QStringLiteral("tavelin: cannot open the window: %1\n").arg(reason.simplified());
    }
    print(stderr, line);
    std::_Exit(1);
}

} // namespace

QString versiontext()
{
    return QStringLiteral("Tavelin %1\n").arg(tavelin::config::versionText());
}

QString helptext()
{
    const QString settingsFile =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, tavelin::config::bundleIdentifier()).fileName();
    QString out = QStringLiteral("Usage: tavelin [--help | --version]\n"
                                 "\n"
                                 "Puts a position, a place, an address, a country, notes, keywords and a date\n"
                                 "into photos.\n"
                                 "\n"
                                 "Options:\n"
                                 "  --help       show this help and exit\n"
                                 "  --version    show the program's name and version and exit\n"
                                 "\n"
                                 "Environment: each variable, when set, overrides the entry of the group\n"
                                 "[services] in %1 and the build's setting.\n")
                      .arg(settingsFile);
    // The width -30 pads each variable name on the right to 30 characters, so the descriptions
    // line up.
    for (const Key key : tavelin::config::allKeys)
        out += QStringLiteral("  %1  %2\n")
                   .arg(QString::fromLatin1(tavelin::config::environmentVariable(key)), -30)
                   .arg(QString::fromLatin1(describe(key)));
    return out;
}

std::optional<int> answeroptions(int argc, char **argv)
{
    // The first known option decides: "--version --help" prints the version only. Other arguments
    // are passed over.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            print(stdout, helptext());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            print(stdout, versiontext());
            return 0;
        }
    }
    return std::nullopt;
}

DisplayConnectionGuard::DisplayConnectionGuard()
{
    // The list has to exist before the handler is installed, because holdMessage appends to it
    // without a check.
    g_held = new std::vector<Held>;
    g_previous = qInstallMessageHandler(holdMessage);
}

DisplayConnectionGuard::~DisplayConnectionGuard()
{
    // Restored before the replay: a message logged during it would otherwise be appended to the
    // vector being walked.
    qInstallMessageHandler(g_previous);
    for (const Held &h : *g_held) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.empty() ? nullptr : h.category.c_str());
        g_previous(h.type, context, h.text);
    }
    delete g_held;
    g_held = nullptr;
}

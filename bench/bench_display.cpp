// Showing a photo as the user waits for it, in a real window on a private X
// server: a click on a row, a press of Down, and Down held over 20 rows, each
// sent through the X server, until every detail field of the photo is on
// screen (the server's damage reports of the fields' area, behind the
// window's first paint after the photo's details were written). Beside each,
// on the same photos in the same run, the work a display cannot do without:
// the full decode of the preview alone, the slowest of the four tool reads
// alone, and the five at once, spread over the cores. Everything runs on the
// cores the benchmark was given (bench/run pins it with taskset); each figure
// names their number. Photos: distinct 24-megapixel camera-like JPEGs.
#include "engine/toolrunner.h"
#include "mainwindow/window1.h"
#include "platform/config/config.h"
#include "platform/imagesource/imagesource.h"
#include "platform/mapview/mapview.h"
#include "platform/services/services.h"

#include <QApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegion>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "fixtures.h"
#include "windowbench.h"
#include "xserver.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <sched.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

// The rows the benchmarks use must all fit in this list: clicks take rows 11 to 22, presses of
// Down 200 to 212, and the five holds start at 400 and need about 25 rows each, so they end a
// little past 520.
constexpr int kPhotos = 1000;
constexpr int kSteps = 12;    // clicks, and presses of Down
constexpr int kHolds = 5;     // times Down is held
constexpr int kHeldRows = 20; // rows it is held over
// Milliseconds allowed on top of the baseline. The labels spell out "30 ms" as text, so they have
// to change along with this value.
constexpr double kSlackMs = 30;

// Every time stamp here comes from this one clock, so the stamps of the X watching thread can be
// compared with those taken on the window's thread.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

int cores()
{
    // The affinity mask counts the cores this process may run on, so a run pinned to four of
    // sixteen reports 4. The machine's own count is used only if the mask cannot be read.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : int(std::thread::hardware_concurrency());
}

// Takes a copy because it sorts, which leaves the caller's series in step with its neighbours. An
// even count averages the two middle values: 10, 20, 30, 50 gives 25. An empty series gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// CPU time of the calling thread alone, so two readings can be subtracted only when both were
// taken on the same thread.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The X side of the measurement: input through the XTEST extension on one
// connection, and on another the server's reports of what it drew into the
// window (DAMAGE, every rectangle), taken down with the time they came.
class XSide {
public:
    struct Drawn {
        qint64 ns;
        QRect rect; // in the window
    };

    // Needs a window that already exists on the display. Whatever was opened before a failed
    // return stays in the members for the destructor to release. Call it once: assigning a new
    // thread over the running one would terminate the program.
    bool open(const std::string &display, xcb_window_t window)
    {
        m_in = xcb_connect(display.c_str(), nullptr);
        m_watch = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_in) || xcb_connection_has_error(m_watch))
            return false;
        const xcb_setup_t *setup = xcb_get_setup(m_in);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        free(xcb_test_get_version_reply(m_in, xcb_test_get_version(m_in, 2, 2), nullptr));
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_in, xcb_get_keyboard_mapping(m_in, setup->min_keycode, uint8_t(count)), nullptr);
        if (!map)
            return false;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        // The server's table holds keysyms_per_keycode entries for each keycode in turn, so the
        // entry's index divided by that number is the offset from the lowest keycode. With a
        // lowest keycode of 8 and 7 entries each, a match at index 756 gives 8 + 108 = 116. Zero
        // is no valid keycode, so m_down left at 0 means the key was not found.
        for (int i = 0; i < count * map->keysyms_per_keycode && !m_down; ++i)
            if (syms[i] == 0xff54) // XK_Down
                m_down = xcb_keycode_t(first + i / map->keysyms_per_keycode);
        free(map);

        // This reply belongs to xcb's own cache and must not be freed, unlike the replies around
        // it.
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_watch, &xcb_damage_id);
        if (!damage || !damage->present || !m_down)
            return false;
        free(xcb_damage_query_version_reply(m_watch, xcb_damage_query_version(m_watch, 1, 1), nullptr));
        // At the raw level every rectangle is reported as it is drawn. The other levels hold back
        // reports until the damage is subtracted, which would lose the time of later drawing.
        xcb_damage_create(m_watch, xcb_generate_id(m_watch), window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_watch);
        // Extension events have no fixed number: the server assigns the base when it loads the
        // extension.
        const uint8_t notify = damage->first_event + XCB_DAMAGE_NOTIFY;
        m_thread = std::thread([this, notify] {
            while (xcb_generic_event_t *e = xcb_wait_for_event(m_watch)) {
                // Stamped before anything else is done with the event, so that waiting for the
                // lock does not count as drawing time.
                const qint64 now = nowNs();
                // The top bit only marks events sent by another client, so it is masked off before
                // comparing.
                if ((e->response_type & 0x7f) == notify) {
                    const auto *d = reinterpret_cast<const xcb_damage_notify_event_t *>(e);
                    // The callback is copied under the lock but run outside it, since the mutex is
                    // not recursive and a callback that asked for drawnSince would otherwise block
                    // on itself.
                    std::function<void()> tell;
                    {
                        std::lock_guard lock(m_mutex);
                        m_drawn.push_back({now, QRect(d->area.x, d->area.y, d->area.width, d->area.height)});
                        tell = m_tell;
                    }
                    if (tell)
                        tell();
                }
                free(e);
            }
        });
        return true;
    }

    ~XSide()
    {
        // The order matters. Closing the socket both ways makes xcb_wait_for_event return null,
        // which ends the thread's loop; only after the join may the connection be freed, because
        // the thread reads from it until then.
        if (m_watch)
            ::shutdown(xcb_get_file_descriptor(m_watch), SHUT_RDWR); // ends the wait
        if (m_thread.joinable())
            m_thread.join();
        if (m_watch)
            xcb_disconnect(m_watch);
        if (m_in)
            xcb_disconnect(m_in);
    }

    // Called on the watching thread after each report.
    void onDrawn(std::function<void()> tell)
    {
        std::lock_guard lock(m_mutex);
        m_tell = std::move(tell);
    }

    std::vector<Drawn> drawnSince(qint64 ns) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Drawn> out;
        for (const Drawn &d : m_drawn)
            if (d.ns >= ns)
                out.push_back(d);
        return out;
    }

    // Keeps the list short between steps, as drawnSince walks all of it each time it is asked.
    void forgetDrawn()
    {
        std::lock_guard lock(m_mutex);
        m_drawn.clear();
    }

    // Takes a point in root window coordinates, as rowOnScreen returns; the detail of 0 makes the
    // motion absolute. xcb buffers requests, so each input method flushes, or the server would not
    // see the input until later.
    void moveTo(QPoint p)
    {
        xcb_test_fake_input(m_in, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(p.x()), int16_t(p.y()), 0);
        xcb_flush(m_in);
    }

    // Clicks wherever the pointer stands, so moveTo has to come first.
    void click()
    {
        xcb_test_fake_input(m_in, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_in, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_in);
    }

    // A press with no release leaves the key held, and the server then repeats it; measureHeld
    // relies on this and must send the release itself.
    void down(bool press)
    {
        xcb_test_fake_input(m_in, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, m_down, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(m_in);
    }

private:
    xcb_connection_t *m_in = nullptr;
    xcb_connection_t *m_watch = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_down = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Drawn> m_drawn;
    std::function<void()> m_tell;
};

// These point at locals of main, which owns them; the benchmark functions receive only a State and
// reach the window and the X server through here.
benchfix::XServer *g_server = nullptr;
XSide *g_x = nullptr;
Window1 *g_window = nullptr;
QString g_folder;

// The moment the window asks for its first paint after a display it started
// has ended: that paint holds every field of the photo.
class DisplayEnd : public QObject {
public:
    // Create it before sending the input: it must see an event pass while the display is pending,
    // or it never counts the display as started. Filtering on the application shows it the events
    // of all objects, so the window's own are picked out by address.
    explicit DisplayEnd(Window1 &w)
        : m_window(w)
    {
        qApp->installEventFilter(this);
    }
    ~DisplayEnd() override { qApp->removeEventFilter(this); }
    // 0 until the display has ended. It is set once, and later repaints do not move it.
    qint64 at = 0;
    std::function<void()> tell;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (at)
            return false;
        if (m_window.displaypending()) {
            m_started = true;
        } else if (m_started && e->type() == QEvent::UpdateRequest && watched == &m_window) {
            // The filter runs before the window handles the request, so this time lies ahead of
            // the paint and the paint's damage reports all carry later stamps. The queued call
            // runs tell after the event has been delivered.
            at = nowNs();
            if (tell)
                QMetaObject::invokeMethod(qApp, tell, Qt::QueuedConnection);
        }
        return false;
    }

private:
    Window1 &m_window;
    bool m_started = false;
};

// The detail fields and the preview, in the window's coordinates.
QRegion fieldsArea(Window1 &w)
{
    // Damage rectangles are relative to the window, so the fields are mapped to it as well. Hidden
    // fields are left out, since they would never be drawn.
    QRegion area;
    const QWidget *fields[] = {w.imagepreview, w.thefilename, w.gpslatitude, w.gpslongitude, w.gpscountry,
                               w.gpsplace,     w.gpsaddress,  w.picnote,     w.pickeywords,  w.TakenOnDay,
                               w.TakenOnTime};
    for (const QWidget *f : fields)
        if (f && f->isVisible())
            area += QRect(f->mapTo(&w, QPoint(0, 0)), f->size());
    return area;
}

// From `start` to the server's drawing of the fields in the paint that shows
// the whole photo; -1 when it did not come within the limit.
struct Shown {
    double ms = -1;
    double ownCpuMs = 0; // the window's thread meanwhile
};

// Expects an `end` created before the input was sent, and must run on the window's thread, whose
// CPU time it takes. It waits for two things, the end of the display and a report that touches the
// fields, and each of them triggers the same check.
Shown waitShown(Window1 &w, DisplayEnd &end, qint64 start, double cpuAtStart, int limitMs = 30000)
{
    const QRegion area = fieldsArea(w);
    QEventLoop loop;
    qint64 drawnAt = 0;
    const auto check = [&] {
        if (drawnAt || !end.at)
            return;
        // Takes the last report within 3 ms of the first one that touches the fields. With the
        // display ended at 100 ms and reports at 104, 105.5, 106.9 and 120, the result is 106.9;
        // the one at 120 belongs to a later paint.
        qint64 first = 0;
        for (const XSide::Drawn &d : g_x->drawnSince(end.at)) {
            if (!area.intersects(d.rect))
                continue;
            if (!first)
                first = d.ns;
            if (d.ns - first <= 3000000) // the rest of the same paint
                drawnAt = d.ns;
        }
        if (drawnAt)
            loop.quit();
    };
    end.tell = check;
    // Reports arrive on the watching thread, so the check is posted to the loop and runs on the
    // window's thread, where drawnAt and `end` can be read without a lock.
    g_x->onDrawn([&] { QMetaObject::invokeMethod(&loop, check, Qt::QueuedConnection); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    // The rest of that paint's reports may still be on their way.
    if (drawnAt) {
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        // The check returns at once while drawnAt is set, so it is cleared to go over the now
        // longer list again. The extra 10 ms do not enter the figure, which comes from the
        // report's own stamp.
        drawnAt = 0;
        check();
    }
    // Both callbacks refer to locals of this function and so are taken away before it returns.
    g_x->onDrawn(nullptr);
    end.tell = nullptr;
    Shown s;
    if (drawnAt) {
        s.ms = ms(drawnAt - start);
        s.ownCpuMs = threadCpuMs() - cpuAtStart;
    }
    return s;
}

// Lets the maps' zoom animation of the photo shown before end, so that each
// measured step starts from a window at rest, as a user's next click does.
void settle(Window1 &w)
{
    // Gives up after five seconds, so a map that goes on animating cannot hang the run.
    const qint64 until = nowNs() + 5000000000LL;
    while (((w.mapview && w.mapview->isAnimating()) || (w.bigmapview && w.bigmapview->isAnimating()))
           && nowNs() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    // The sleep gives late events time to arrive, and the turn of the event loop behind it handles
    // them before a measurement starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QCoreApplication::processEvents();
}

// Waits with the event loop running, so the window goes on handling input and painting, which a
// plain sleep would hold up.
void spin(int msecs)
{
    QEventLoop loop;
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Has a side effect callers count on: it scrolls the row into view. The events are processed
// before the cell is measured, and the cell is cut to the viewport so the point lies on a visible
// part of the row.
QPoint rowOnScreen(Window1 &w, int row)
{
    w.PhotoList->scrollToItem(w.PhotoList->item(row, 0));
    QCoreApplication::processEvents();
    QWidget *vp = w.PhotoList->viewport();
    const QRect cell = w.PhotoList->visualRect(w.PhotoList->model()->index(row, 1)) & vp->rect();
    return vp->mapToGlobal(QPoint(cell.left() + 20, cell.center().y()));
}

// Guards against timing the wrong photo: the name shown must be the one in column 3 of this very
// row. A latitude is required too, so the fixture photos have to carry a position.
bool shows(Window1 &w, int row)
{
    return !w.displaypending() && w.thefilename->text() == w.PhotoList->item(row, 3)->text()
           && !w.gpslatitude->text().isEmpty() && !w.previewpicture.isNull();
}

// ---- what a display cannot do without, on the same photo ----

struct Floor {
    double decode = 0, slowestRead = 0, allFive = 0;
};

const QString kTags[] = {QStringLiteral("-keywords"), tavelin::kCountryTag, tavelin::kPlaceTag, tavelin::kAddressTag};

// DoNotOptimize keeps the compiler from dropping a result nobody uses. A file that does not open
// still returns a time, that of the failed attempt.
double decodeMs(const QString &path)
{
    const qint64 t = nowNs();
    const std::optional<tavelin::ImageSource> src = tavelin::ImageSource::open(path);
    benchmark::DoNotOptimize(src ? src->image() : QImage());
    return ms(nowNs() - t);
}

double readMs(const QString &path, const QString &tag)
{
    const qint64 t = nowNs();
    benchmark::DoNotOptimize(tavelin::toolread(path, tag));
    return ms(nowNs() - t);
}

// Runs the reads one after another first, so that each has the machine to itself, then starts all
// five jobs together and takes the time until the last has finished, thread start included. It
// blocks the calling thread throughout, so the window must be at rest.
Floor floorOf(const QString &path)
{
    Floor f;
    f.decode = decodeMs(path);
    for (const QString &tag : kTags)
        f.slowestRead = std::max(f.slowestRead, readMs(path, tag));
    const qint64 t = nowNs();
    std::vector<std::thread> jobs;
    jobs.emplace_back([&] { decodeMs(path); });
    for (const QString &tag : kTags)
        jobs.emplace_back([&, tag] { readMs(path, tag); });
    for (std::thread &j : jobs)
        j.join();
    f.allFive = ms(nowNs() - t);
    return f;
}

// Tool processes this program has running: its children but the X server,
// and of them those not reading `except`.
int toolProcesses(const QString &except = QString())
{
    // Counts direct children only, and gives -1 when /proc cannot be opened. A process that ends
    // while the list is read is skipped, as its stat file no longer opens.
    int n = 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return -1;
    const QByteArray skip = except.toUtf8();
    while (const dirent *e = readdir(proc)) {
        // Names that are not numbers, such as "self", give 0 and are passed over.
        const int pid = atoi(e->d_name);
        if (pid <= 0 || pid == g_server->pid())
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program name stands in parentheses and may itself hold spaces or a ")", so the split
        // begins behind the last one. "4711 (perl) S 4700 ..." leaves "S", the state, and "4700",
        // the parent. Zombies have finished their work and are not counted.
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 2 || fields[1].toInt() != getpid() || fields[0] == "Z")
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // The empty check is needed because every command line contains an empty string, so
        // without it nothing would be counted.
        if (!skip.isEmpty() && cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(skip))
            continue;
        ++n;
    }
    closedir(proc);
    return n;
}

// ---- the figures ----

struct Series {
    // One entry per measured step, in milliseconds except for staleAtStop and left, which are
    // process counts. Only measureHeld fills those two and fromRelease.
    std::vector<double> shown, cpu, decode, slowest, allFive, fromRelease, staleAtStop, left;
};

// With medians of 180 for the decode, 90 for the slowest read and 210 for all five at once, the
// baseline is 210 and the goal 240 ms.
double goalOf(const Series &s)
{
    return std::max({median(s.decode), median(s.slowest), median(s.allFive)}) + kSlackMs;
}

void report(benchmark::State &state, const Series &s, const std::string &what)
{
    const double goal = goalOf(s);
    // Google Benchmark wants seconds here and adds up what it is given. The call comes once, after
    // the loop, so the time shown is the median step only while the benchmark is registered with a
    // single iteration.
    state.SetIterationTime(median(s.shown) / 1000);
    state.counters["cores"] = cores();
    state.counters["min_ms"] = minimum(s.shown);
    state.counters["median_ms"] = median(s.shown);
    state.counters["decode_ms"] = median(s.decode);
    state.counters["slowest_read_ms"] = median(s.slowest);
    state.counters["all_five_ms"] = median(s.allFive);
    state.counters["baseline_ms"] = goal - kSlackMs;
    state.counters["goal_ms"] = goal;
    state.counters["own_work_ms"] = median(s.cpu);
    std::fprintf(stderr, "%s on %d cores: shown min %.0f median %.0f ms; decode %.0f, slowest read %.0f, all five %.0f "
                         "ms (medians)\n",
                 what.c_str(), cores(), minimum(s.shown), median(s.shown), median(s.decode), median(s.slowest),
                 median(s.allFive));
}

void measureSteps(benchmark::State &state, bool click)
{
    Window1 &w = *g_window;
    Series s;
    for (auto _ : state) {
        // The row is advanced before each step, so clicks measure rows 11 to 22 and presses of
        // Down rows 201 to 212. Row 200 is only clicked to start from and does not enter the
        // series.
        int row = click ? 10 : 200;
        if (!click) {
            g_x->moveTo(rowOnScreen(w, row));
            spin(50);
            DisplayEnd end(w);
            g_x->click(); // the list has the focus from here on
            if (waitShown(w, end, nowNs(), threadCpuMs()).ms < 0 || !shows(w, row)) {
                state.SkipWithError("the first photo was not shown");
                return;
            }
        }
        for (int i = 0; i < kSteps; ++i) {
            ++row;
            // Needed for the key as well, though it does not use the point: the row is scrolled
            // into view now, so that this work falls outside the measured time.
            const QPoint at = rowOnScreen(w, row);
            if (click) {
                g_x->moveTo(at); // hovering belongs to the step before
                spin(30);
            }
            settle(w);
            g_x->forgetDrawn();
            // The watcher has to exist before the input is sent, and the clocks are read last, so
            // that neither settling nor setting up is counted.
            DisplayEnd end(w);
            const double cpu = threadCpuMs();
            const qint64 start = nowNs();
            if (click) {
                g_x->click();
            } else {
                // Released at once, before the server starts repeating, so the selection moves by
                // one row.
                g_x->down(true);
                g_x->down(false);
            }
            const Shown shown = waitShown(w, end, start, cpu);
            if (shown.ms < 0 || !shows(w, row)) {
                std::fprintf(stderr, "row %d: shown %.0f ms, end %lld, pending %d, name '%s', latitude '%s', preview %d\n",
                             row, shown.ms, (long long)end.at, int(w.displaypending()),
                             qPrintable(w.thefilename->text()), qPrintable(w.gpslatitude->text()),
                             int(!w.previewpicture.isNull()));
                state.SkipWithError("photo not shown");
                return;
            }
            // The zoom animation that follows a display would compete for the cores with the
            // baseline work, so it is left to finish first.
            settle(w);
            const Floor f = floorOf(w.PhotoList->item(row, 2)->text());
            s.shown.push_back(shown.ms);
            s.cpu.push_back(shown.ownCpuMs);
            s.decode.push_back(f.decode);
            s.slowest.push_back(f.slowestRead);
            s.allFive.push_back(f.allFive);
        }
    }
    report(state, s, click ? "click" : "Down");
    const double goal = goalOf(s);
    const bool met = median(s.shown) <= goal;
    state.SetLabel("baseline=max(decode, slowest read, all five at once), same photos, same run (counter);goal=median "
                   "<= baseline + 30 ms;met=" +
                   std::string(met ? "yes" : "no"));
}

void measureHeld(benchmark::State &state)
{
    Window1 &w = *g_window;
    Series s;
    // Starts well beyond the rows of the other two benchmarks, so the photos here are not ones
    // they have shown.
    int row = 400;
    for (auto _ : state) {
        for (int i = 0; i < kHolds; ++i) {
            g_x->moveTo(rowOnScreen(w, row));
            spin(50);
            {
                DisplayEnd end(w);
                g_x->click();
                if (waitShown(w, end, nowNs(), threadCpuMs()).ms < 0 || !shows(w, row)) {
                    state.SkipWithError("the first photo was not shown");
                    return;
                }
            }
            settle(w);
            // Held until the selection has moved on by kHeldRows: the
            // server repeats the key as a user's keyboard does.
            const int stop = row + kHeldRows;
            // Overwritten at each change of the selection, so after the hold it is the moment the
            // last row was reached, from which the display is timed.
            qint64 lastMove = 0;
            const QMetaObject::Connection moved =
                QObject::connect(w.PhotoList->selectionModel(), &QItemSelectionModel::currentChanged,
                                 [&] { lastMove = nowNs(); });
            g_x->forgetDrawn();
            auto end = std::make_unique<DisplayEnd>(w);
            double cpu = threadCpuMs();
            g_x->down(true);
            // If the key does not repeat, the loop ends after 20 seconds and the test of the last
            // row below reports the failure.
            const qint64 limit = nowNs() + 20000000000LL;
            while (w.PhotoList->currentRow() < stop && nowNs() < limit) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // A fresh watcher forgets the displays of rows passed on the way. With a stop at
                // row 420 it is renewed while the selection is short of 419, then kept, so that it
                // sees the last photo's display begin. The CPU reading is renewed with it and so
                // leaves out most of the hold.
                if (w.PhotoList->currentRow() < stop - 1)
                    end = std::make_unique<DisplayEnd>(w), cpu = threadCpuMs();
            }
            g_x->down(false);
            const qint64 released = nowNs();
            const QString shownPath = w.PhotoList->item(stop, 2)->text();
            // Taken right at the release, leaving out the tools that read the photo at the stop,
            // so what remains is work for rows already passed.
            const int stale = toolProcesses(shownPath);
            const Shown shown = waitShown(w, *end, lastMove, cpu); // a repeat on its way may go a row further
            QObject::disconnect(moved);
            const int last = w.PhotoList->currentRow();
            if (shown.ms < 0 || last < stop || !shows(w, last)) {
                state.SkipWithError("the photo Down stopped on was not shown");
                return;
            }
            const int left = toolProcesses();
            settle(w);
            const Floor f = floorOf(w.PhotoList->item(last, 2)->text());
            s.shown.push_back(shown.ms);
            // Moves the starting point from the last selection to the release. Selected at 1000
            // ms, released at 1004 and drawn at 1240 gives 240 shown and 236 from the release.
            s.fromRelease.push_back(shown.ms - ms(released - lastMove));
            s.cpu.push_back(shown.ownCpuMs);
            s.staleAtStop.push_back(stale);
            s.left.push_back(left);
            s.decode.push_back(f.decode);
            s.slowest.push_back(f.slowestRead);
            s.allFive.push_back(f.allFive);
            // The next hold starts five rows further on, from the row actually reached rather than
            // the one aimed at: a stop at 420 leads to 425.
            row = last + 5;
        }
    }
    report(state, s, "Down held");
    state.counters["from_release_median_ms"] = median(s.fromRelease);
    // The worst hold is reported, not the median, so a process left behind once still shows. The
    // series cannot be empty here, as each hold either adds its values or returns with an error.
    state.counters["stale_processes_at_stop"] = *std::max_element(s.staleAtStop.begin(), s.staleAtStop.end());
    state.counters["processes_left"] = *std::max_element(s.left.begin(), s.left.end());
    const double goal = goalOf(s);
    const bool met = median(s.shown) <= goal && state.counters["processes_left"] == 0;
    state.SetLabel("baseline=display/click/" + std::to_string(cores()) +
                   "_cores;goal=from the last row's selection: median <= max(decode, slowest read, all five) + 30 "
                   "ms, as the click; no tool process left;met=" +
                   std::string(met ? "yes" : "no"));
}

} // namespace

int main(int argc, char **argv)
{
    // Takes the benchmark flags out of argv before QApplication reads the rest.
    benchmark::Initialize(&argc, argv);
    benchfix::XServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "bench_display: no Xvfb to run on\n");
        return 1;
    }
    g_server = &server;
    // Set before the QApplication is made, which picks its platform plugin and connects to the
    // display in its constructor.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", QByteArray::fromStdString(server.display()));
    benchfix::pointServicesNowhere();
    QTemporaryDir scratch;
    const QString tile = scratch.filePath(QStringLiteral("tile.png"));
    benchfix::tilePicture().save(tile, "PNG");
    for (const char *name : {"TAVELIN_TILES_STANDARD", "TAVELIN_TILES_SATELLITE", "TAVELIN_TILES_LABELS"})
        qputenv(name, QUrl::fromLocalFile(tile).toString().toUtf8());
    QApplication app(argc, argv);
    QTemporaryDir settings;
    if (!benchfix::useBuildFolder(settings))
        return 1;
    g_folder = benchfix::cameraFolder(kPhotos);
    if (g_folder.isEmpty()) {
        std::fprintf(stderr, "bench_display: cannot make the fixture folder\n");
        return 1;
    }
    tavelin::installServices({std::make_shared<benchfix::AnsweringDialogs>(), nullptr, nullptr});
    Window1 window;
    window.move(0, 0);
    window.show();
    spin(500);
    // Declared after the window and the server so that it is destroyed first, while both still
    // exist.
    XSide x;
    if (!x.open(server.display(), xcb_window_t(window.winId()))) {
        std::fprintf(stderr, "bench_display: no XTEST or DAMAGE on %s\n", server.display().c_str());
        return 1;
    }
    g_x = &x;
    g_window = &window;
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(g_folder)});
        // The drop's pauses are replaced by an empty function, as filling the list is not measured
        // here, and the previous one is put back afterwards.
        const auto previous = Window1::setPauseFunction([](double) {});
        window.PhotoList_DropObject(&data);
        Window1::setPauseFunction(previous);
        spin(200);
    }
    const std::string n = std::to_string(cores()) + "_cores";
    // The core count is part of the name, so runs pinned to different numbers of cores stay apart.
    // Manual time and one iteration go together with report, which sets the time once for the
    // whole series.
    benchmark::RegisterBenchmark(("display/click/" + n).c_str(), [](benchmark::State &s) { measureSteps(s, true); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark(("display/down_key/" + n).c_str(), [](benchmark::State &s) { measureSteps(s, false); })
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark(("display/down_held_20_rows/" + n).c_str(), measureHeld)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    g_x = nullptr;
    return 0;
}

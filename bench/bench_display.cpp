// The whole program as a user feels it under a real display: kalvo runs on the xcb platform of
// an Xvfb server of its own, holding the 1,000,000-line file, and one X client sends it Ctrl+End,
// Ctrl+Home and twenty PgDn as key events while it pings the window every 10 ms the way a window
// manager does (_NET_WM_PING), on the same connection: a ping is answered only when the event
// loop gets to it, so the longest round trip after a key is how long the window did not answer.
// Beside it, in the same run, the same keys in the main window on the offscreen platform, with
// a 1 ms timer as the probe.
#include "app/mainwindow.h"
#include "app/session.h"
#include "benchsupport.h"
#include "chip/memorymappanel.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "hexgen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;
using B = QsciScintillaBase;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

const std::string& documentPath() {
    static const std::string path =
        kalvo::WriteBenchFile("display", kalvo::GeneratePicHex(1000000, 0.01, 20240601u));
    return path;
}

// The keys of the scenario and how long each waits for its answer before the next.
struct Step {
    const char* name;
    std::uint32_t keysym;
    bool control;
    int repeat;
    int gapMs; // between repeats, and after the last
};
constexpr std::uint32_t kEnd = 0xff57, kHome = 0xff50, kNext = 0xff56;
const Step kSteps[] = {{"ctrl_end", kEnd, true, 1, 800},
                       {"ctrl_home", kHome, true, 1, 800},
                       {"pgdn", kNext, false, 20, 50}};

// The longest wait after each step's keys, in milliseconds.
using StepFigures = std::map<std::string, double>;

// A process started by path, ended (SIGTERM, then SIGKILL) when this object goes.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    bool start(const std::vector<std::string>& args, const std::vector<std::string>& env,
               int keepFd = -1) {
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (keepFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        return rc == 0;
    }

    void stop() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// An Xvfb server on a free display, which it chooses and tells through a pipe.
class Server {
public:
    bool start(std::string& error) {
        int fds[2];
        if (::pipe(fds) != 0) {
            error = "no pipe";
            return false;
        }
        const bool started = m_xvfb.start({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                           "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                          {}, fds[1]);
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            error = "Xvfb could not be started (package xvfb)";
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            error = "Xvfb named no display";
            return false;
        }
        m_display = ":" + number;
        return true;
    }
    const std::string& display() const { return m_display; }

private:
    Child m_xvfb;
    std::string m_display;
};

// The X client: finds the program's window, sends it keys and pings, and collects the replies.
class Prober {
public:
    explicit Prober(const std::string& display) {
        m_conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        // The window's answers to pings go to the root, to the clients that watch its structure
        // (or redirect its children, as a window manager does).
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_pidAtom = atom("_NET_WM_PID");
        loadKeymap();
    }
    ~Prober() {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    Prober(const Prober&) = delete;
    Prober& operator=(const Prober&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_conn) && m_ping != XCB_NONE; }

    // The viewable top-level window of process `pid`, once it is there.
    bool findWindow(pid_t pid, int timeoutMs) {
        const auto start = Clock::now();
        while (msSince(start) < timeoutMs) {
            auto* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr);
            if (tree) {
                const xcb_window_t* children = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree) && !m_window; ++i) {
                    if (viewable(children[i]) && pidOf(children[i]) == pid)
                        m_window = children[i];
                }
                std::free(tree);
            }
            if (m_window) {
                xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_PARENT, m_window, XCB_CURRENT_TIME);
                xcb_flush(m_conn);
                return true;
            }
            ::usleep(20000);
        }
        return false;
    }

    // Pings every 10 ms until `ms` have passed; the longest round trip of the pings sent then
    // (a ping still unanswered at the end counts with its age). Keys go out at `keysAt` (ms
    // from now) with a ping right behind each.
    double watch(int ms, const std::vector<std::pair<int, const Step*>>& keysAt = {}) {
        const auto start = Clock::now();
        std::map<std::uint32_t, Clock::time_point> pending;
        double worst = 0;
        double nextPing = 0;
        std::size_t nextKey = 0;
        for (;;) {
            const double now = msSince(start);
            if (now >= ms && pending.empty())
                break;
            if (now >= ms + 5000)
                break; // an answer that never comes
            if (nextKey < keysAt.size() && now >= keysAt[nextKey].first) {
                sendKey(*keysAt[nextKey].second);
                pending[sendPing()] = Clock::now();
                ++nextKey;
            }
            if (now < ms && now >= nextPing) {
                pending[sendPing()] = Clock::now();
                nextPing = now + 10;
            }
            xcb_flush(m_conn);
            pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            ::poll(&p, 1, 1);
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
                    if (m->type == m_protocols && m->data.data32[0] == m_ping) {
                        const auto it = pending.find(m->data.data32[1]);
                        if (it != pending.end()) {
                            worst = std::max(worst, msSince(it->second));
                            pending.erase(it);
                        }
                    }
                }
                std::free(e);
            }
            if (xcb_connection_has_error(m_conn))
                return -1;
        }
        for (const auto& [id, sent] : pending)
            worst = std::max(worst, msSince(sent));
        return worst;
    }

    // A picture of the window's contents, to tell that a key changed what it shows.
    std::string picture() {
        auto* geometry =
            xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_window), nullptr);
        if (!geometry)
            return {};
        auto* image =
            xcb_get_image_reply(m_conn,
                                xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, 0, 0,
                                              geometry->width, geometry->height, ~0u),
                                nullptr);
        std::free(geometry);
        if (!image)
            return {};
        std::string bytes(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                          static_cast<std::size_t>(xcb_get_image_data_length(image)));
        std::free(image);
        return bytes;
    }

    bool hasKeys() const {
        return keycode(kEnd) && keycode(kHome) && keycode(kNext) && keycode(kControl);
    }

private:
    static constexpr std::uint32_t kControl = 0xffe3;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    }

    bool viewable(xcb_window_t w) {
        auto* attributes =
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr);
        const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    }

    long pidOf(xcb_window_t w) {
        auto* reply = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        long pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pid;
    }

    void loadKeymap() {
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* map = xcb_get_keyboard_mapping_reply(
            m_conn,
            xcb_get_keyboard_mapping(m_conn, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (!map)
            return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int code = 0; code < count; ++code) {
            for (int i = 0; i < map->keysyms_per_keycode; ++i) {
                const xcb_keysym_t sym = syms[code * map->keysyms_per_keycode + i];
                if (!m_keycodes.count(sym))
                    m_keycodes[sym] = static_cast<xcb_keycode_t>(setup->min_keycode + code);
            }
        }
        std::free(map);
    }

    xcb_keycode_t keycode(std::uint32_t sym) const {
        const auto it = m_keycodes.find(sym);
        return it == m_keycodes.end() ? 0 : it->second;
    }

    void sendKey(const Step& step) {
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t key{};
            key.response_type = type;
            key.detail = keycode(step.keysym);
            key.time = XCB_CURRENT_TIME;
            key.root = m_root;
            key.event = m_window;
            key.state = step.control ? XCB_MOD_MASK_CONTROL : 0;
            key.same_screen = 1;
            xcb_send_event(m_conn, 0, m_window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS
                                                 : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&key));
        }
    }

    std::uint32_t sendPing() {
        xcb_client_message_event_t ping{};
        ping.response_type = XCB_CLIENT_MESSAGE;
        ping.format = 32;
        ping.window = m_window;
        ping.type = m_protocols;
        ping.data.data32[0] = m_ping;
        ping.data.data32[1] = ++m_serial; // the timestamp field, echoed back
        ping.data.data32[2] = m_window;
        xcb_send_event(m_conn, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&ping));
        return m_serial;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_protocols = XCB_NONE, m_ping = XCB_NONE, m_pidAtom = XCB_NONE;
    std::map<xcb_keysym_t, xcb_keycode_t> m_keycodes;
    std::uint32_t m_serial = 0;
};

std::filesystem::path programPath() {
    if (const char* env = std::getenv("KALVO_PROGRAM"))
        return env;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "src" /
           "app" / "kalvo";
}

// The keys of one step with their times, from 0.
std::vector<std::pair<int, const Step*>> timesOf(const Step& step) {
    std::vector<std::pair<int, const Step*>> keys;
    for (int i = 0; i < step.repeat; ++i)
        keys.emplace_back(i * step.gapMs, &step);
    return keys;
}

// What is kept beside the settings when the memory-map panel is to be shown at start, with the
// document's device chosen: the panel then maps the whole file while the keys come.
std::string chipSettingsWithPanel() {
    return "[chip]\nMemoryMapShown=1\n[devices]\n16f877a=" + documentPath() + "\n";
}

bool writeText(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// One run of the program under the server; empty figures with `error` set when it failed.
StepFigures runUnderX(const std::string& display, bool panel, std::string& error) {
    static int run = 0;
    std::error_code ec;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path(ec) /
        ("kalvo-bench-x-" + std::to_string(::getpid()) + "-" + std::to_string(++run));
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    const std::string dir = scratch.string();
    if (panel && !writeText(scratch / "kalvo" / "chip.ini", chipSettingsWithPanel())) {
        error = "the device settings could not be written";
        return {};
    }
    std::vector<std::string> env = {
        "DISPLAY=" + display,    "QT_QPA_PLATFORM=xcb",    "HOME=" + dir,
        "TMPDIR=" + dir,         "XDG_CONFIG_HOME=" + dir, "XDG_DATA_HOME=" + dir,
        "XDG_STATE_HOME=" + dir, "XDG_CACHE_HOME=" + dir,  "XDG_RUNTIME_DIR=" + dir};
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);
    // Without a session bus of our own, none is started for the program on this display (it
    // would outlive the run).
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + (bus ? bus : "disabled:"));
    StepFigures figures;
    {
        Prober prober(display);
        if (!prober.ok() || !prober.hasKeys()) {
            error = "no X connection, or no keys for End, Home, Next and Control";
            return {};
        }
        Child program;
        if (!program.start({programPath().string(), documentPath()}, env)) {
            error = "the program could not be started: " + programPath().string();
            return {};
        }
        if (!prober.findWindow(program.pid(), 60000)) {
            error = "the program's window did not show";
            return {};
        }
        // Settled: the file shown and every ping answered at once for half a second.
        for (int i = 0; i < 60 && prober.watch(500) > 20; ++i) {
        }
        std::string before = prober.picture();
        for (const Step& step : kSteps) {
            const double worst = prober.watch(step.repeat * step.gapMs, timesOf(step));
            if (worst < 0) {
                error = "the X connection broke";
                return {};
            }
            figures[step.name] = worst;
            const std::string after = prober.picture();
            if (after.empty() || after == before) {
                error = std::string("the window did not change after ") + step.name;
                return {};
            }
            before = after;
            // Until the window answers at once again, so that steps do not overlap.
            for (int i = 0; i < 60 && prober.watch(200) > 20; ++i) {
            }
        }
    }
    std::filesystem::remove_all(scratch, ec);
    return figures;
}

// The same keys in the main window on the offscreen platform of this process, with a 1 ms timer:
// the longest stretch without the event loop turning, from each step's first key until its
// time is up.
StepFigures runOffscreen(bool panel, std::string& error) {
    kalvo::NoPrompts prompts;
    kalvo::Session session(prompts, std::string());
    const std::filesystem::path chip = std::filesystem::temp_directory_path() /
                                       ("kalvo-bench-chip-" + std::to_string(::getpid()) + ".ini");
    if (panel) {
        if (!writeText(chip, chipSettingsWithPanel())) {
            error = "the device settings could not be written";
            return {};
        }
        session.setChipSettingsFile(chip.string());
    }
    if (!session.start({documentPath()})) {
        error = "the program did not start";
        return {};
    }
    kalvo::MainWindow& window = *session.window();
    QApplication::setActiveWindow(&window);
    if (!QTest::qWaitForWindowExposed(&window)) {
        error = "no window";
        return {};
    }
    QTest::qWait(500);
    if (panel &&
        (!window.memoryMap().isVisible() ||
         !window.memoryMap().deviceLabel()->text().contains(QStringLiteral("PIC16F877A")))) {
        error = "the memory-map panel is not shown over the chosen device";
        return {};
    }
    B* editor = window.tabs().CurrentEditor();
    StepFigures figures;
    for (const Step& step : kSteps) {
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        int sent = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QEventLoop loop;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
            if (sent < step.repeat && now >= qint64{sent} * step.gapMs * 1000000) {
                const Qt::KeyboardModifiers mods =
                    step.control ? Qt::ControlModifier : Qt::NoModifier;
                const Qt::Key key = step.keysym == kEnd    ? Qt::Key_End
                                    : step.keysym == kHome ? Qt::Key_Home
                                                           : Qt::Key_PageDown;
                QTest::keyClick(editor, key, mods);
                ++sent;
                const qint64 after = clock.nsecsElapsed();
                worst = std::max(worst, after - last);
                last = after;
            }
            if (now >= qint64{step.repeat} * step.gapMs * 1000000)
                loop.quit();
        });
        clock.start();
        ticker.start();
        loop.exec();
        figures[step.name] = static_cast<double>(worst) / 1e6;
        QTest::qWait(300);
    }
    if (panel && !QTest::qWaitFor([&] { return window.memoryMap().map().has_value(); }, 10000)) {
        error = "the memory map was not built";
        return {};
    }
    window.allowClose();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::error_code ec;
    std::filesystem::remove(chip, ec);
    return figures;
}

// Each counter is the mean over the runs, with its smallest and largest value beside it.
void report(benchmark::State& state, const std::vector<StepFigures>& runs, const char* prefix) {
    for (const Step& step : kSteps) {
        double sum = 0, low = 1e9, high = 0;
        for (const StepFigures& run : runs) {
            const double v = run.at(step.name);
            sum += v;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        const std::string name = std::string(prefix) + step.name;
        state.counters[name + "_ms"] = sum / static_cast<double>(runs.size());
        state.counters[name + "_min"] = low;
        state.counters[name + "_max"] = high;
    }
}

// Argument 1: with the memory-map panel shown, mapping the file over a 16F877A chosen for it.
void BM_Program_KeysUnderXAndOffscreen(benchmark::State& state) {
    documentPath();
    const bool panel = state.range(0) != 0;
    Server server;
    std::string error;
    if (!server.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<StepFigures> x, offscreen;
    for (auto _ : state) {
        StepFigures f = runUnderX(server.display(), panel, error);
        if (f.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        x.push_back(std::move(f));
        f = runOffscreen(panel, error);
        if (f.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        offscreen.push_back(std::move(f));
        state.SetIterationTime(1e-3);
    }
    report(state, x, "x_");
    report(state, offscreen, "off_");
}
BENCHMARK(BM_Program_KeysUnderXAndOffscreen)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // This process shows its own window offscreen; the program under test gets the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

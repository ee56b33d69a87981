// The whole-process start-up: from the process's start to its sign-in window mapped on the X display,
// library loading included, which the in-process `start` benchmark misses. Each run starts the program
// in a program folder of its own (the executable copied into it, as installed), waits for the window
// titled "Login" to be mapped, then closes it as the user does (the window manager's close) and waits for
// the process to end. The baseline, bench_bare_window, opens the same database and reads the accounts.
// The programs run in turn (program, baseline, program, ...), so that drift meets both alike.
//
// Usage (under an X server, e.g. bench/run_startup.sh):
//   bench_startup [--runs N] [--program LABEL=DIR]...
//   bench_startup --make-folder DIR N   (a program folder with N cards, to profile a start by hand)
// Each --program is a folder holding vitacard-app (and vitacard-pageview.so where it has one); without
// one, this build's. VITACARD_BENCH_MILLION=1 adds 1,000,000 cards to 1,000 and 100,000.
#include "bench_support.h"
#include "data/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlcipher/sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Contender
{
    std::string label;
    QString programDir; // empty for the baseline
};

class Display
{
public:
    Display()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            throw std::runtime_error("no X display: run under Xvfb (bench/run_startup.sh)");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_netName = atom("_NET_WM_NAME");
        m_protocols = atom("WM_PROTOCOLS");
        m_delete = atom("WM_DELETE_WINDOW");
        xcb_flush(m_c);
    }
    ~Display() { xcb_disconnect(m_c); }

    // Waits (at most `seconds`) for a window titled `title` to be mapped; 0 when none was. The moment the
    // process's first window (the program's splash) was mapped is kept in firstMapped.
    xcb_window_t waitForMapped(const std::string& title, int seconds)
    {
        firstMapped = {};
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            xcb_generic_event_t* event = xcb_poll_for_event(m_c);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
                poll(&fd, 1, 100);
                continue;
            }
            xcb_window_t mapped = 0;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            std::free(event);
            if (mapped && firstMapped == Clock::time_point())
                firstMapped = Clock::now();
            if (mapped && titleOf(mapped) == title)
                return mapped;
        }
        return 0;
    }

    // What the window manager's close button sends.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocols;
        message.data.data32[0] = m_delete;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }

    Clock::time_point firstMapped;

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
            std::free(event);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    std::string titleOf(xcb_window_t window)
    {
        for (const xcb_atom_t property : {m_netName, xcb_atom_t(XCB_ATOM_WM_NAME)}) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
            std::string title;
            if (reply && xcb_get_property_value_length(reply) > 0)
                title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             std::size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!title.empty())
                return title;
        }
        return {};
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_atom_t m_netName, m_protocols, m_delete;
};

void copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to))
        throw std::runtime_error("cannot copy " + from.toStdString());
}

// A program folder with `count` cards and one account.
QString masterFolder(int count)
{
    const QString folder = QDir(Bench::scratchFolder()).filePath(QStringLiteral("master-%1").arg(count));
    Bench::makeProgramFolder(folder, count);
    return folder;
}

// The master folder copied for one contender, with its executable (and page-view library) in it.
QString folderFor(const QString& master, const Contender& contender, int index)
{
    const QString folder = master + QStringLiteral("-%1").arg(index);
    QDir().mkpath(folder + QStringLiteral("/vitacard"));
    for (const QString& name : {QStringLiteral("vitacard.ini"), QStringLiteral("img100.gif"),
                                QStringLiteral("vitacard/trans.gif"), DatabaseFileName})
        copyFile(master + u'/' + name, folder + u'/' + name);
    if (!contender.programDir.isEmpty()) {
        copyFile(contender.programDir + QStringLiteral("/vitacard-app"),
                 folder + QStringLiteral("/vitacard-app"));
        QFile::setPermissions(folder + QStringLiteral("/vitacard-app"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString library = contender.programDir + QStringLiteral("/vitacard-pageview.so");
        if (QFileInfo::exists(library))
            copyFile(library, folder + QStringLiteral("/vitacard-pageview.so"));
    }
    return folder;
}

// One start: seconds from the spawn to the sign-in window mapped; `first`: to the first window mapped.
double startOnce(Display& display, const Contender& contender, const QString& folder, const QString& bare,
                 double* first = nullptr)
{
    std::vector<std::string> args;
    if (contender.programDir.isEmpty())
        args = {bare.toStdString(), folder.toStdString()};
    else
        args = {(folder + QStringLiteral("/vitacard-app")).toStdString()};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    display.drain();
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    const xcb_window_t window = display.waitForMapped("Login", 120);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (first)
        *first = std::chrono::duration<double>(display.firstMapped - start).count();
    if (window)
        display.close(window);
    // The program ends through its own way out (Cancel), which removes its single-instance lock.
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (i == 199) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        usleep(50000);
    }
    if (!window)
        throw std::runtime_error(contender.label + ": no sign-in window appeared");
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    try {
        int runs = 15;
        std::vector<Contender> contenders;
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--runs" && i + 1 < argc) {
                runs = std::atoi(argv[++i]);
            } else if (arg == "--make-folder" && i + 2 < argc) {
                // A program folder to profile a start by hand in (the executable is copied in by the user).
                Bench::makeProgramFolder(QString::fromLocal8Bit(argv[i + 1]), std::atoi(argv[i + 2]));
                return 0;
            } else if (arg == "--program" && i + 1 < argc) {
                const std::string value = argv[++i];
                const std::size_t eq = value.find('=');
                if (eq == std::string::npos)
                    throw std::runtime_error("--program LABEL=DIR");
                contenders.push_back({value.substr(0, eq), QString::fromStdString(value.substr(eq + 1))});
            } else {
                std::fprintf(
                    stderr,
                    "usage: bench_startup [--runs N] [--program LABEL=DIR]... | --make-folder DIR N\n");
                return 2;
            }
        }
        if (contenders.empty())
            contenders.push_back({"program", QStringLiteral(VITACARD_PROGRAM_DIR)});
        contenders.push_back({"bare window", QString()});
        const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window");

        Display display;
        std::printf(
            "Start-up to the sign-in window mapped, median of %d runs in turn, ms (min-max); and to the "
            "first window (the program's splash) mapped\n",
            runs);
        for (const int size : Bench::benchmarkSizes()) {
            const QString master = masterFolder(size);
            std::vector<QString> folders;
            for (std::size_t c = 0; c < contenders.size(); ++c)
                folders.push_back(folderFor(master, contenders[c], int(c)));
            std::vector<std::vector<double>> times(contenders.size()), firsts(contenders.size());
            for (std::size_t c = 0; c < contenders.size(); ++c) // one start each to warm the caches
                startOnce(display, contenders[c], folders[c], bare);
            for (int run = 0; run < runs; ++run)
                for (std::size_t c = 0; c < contenders.size(); ++c) {
                    double first = 0;
                    times[c].push_back(startOnce(display, contenders[c], folders[c], bare, &first));
                    firsts[c].push_back(first);
                }
            const double baseline = median(times.back());
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                const auto [low, high] = std::minmax_element(times[c].begin(), times[c].end());
                std::printf("%9d  %-12s %8.1f  (%.1f-%.1f)  ratio %.2f   first window mapped %.1f\n", size,
                            contenders[c].label.c_str(), median(times[c]) * 1000, *low * 1000, *high * 1000,
                            median(times[c]) / baseline, median(firsts[c]) * 1000);
            }
            std::fflush(stdout);
            for (const QString& folder : folders)
                QDir(folder).removeRecursively();
            QDir(master).removeRecursively();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
    return 0;
}

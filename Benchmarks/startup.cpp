// The start as a person sees it, measured from outside the process: the probe starts the program
// with a profile of its own (fresh HOME and XDG folders) on the display it runs on and watches the
// screen, polling the root window's image, from exec to the first pixels of a window and to the
// window fully painted (the frame the screen then keeps: no change beyond a caret's worth of pixels
// for a second and a half). A bare Qt window (one empty main window of the program's size) is
// started the same way, alternating with the program in the same run. Once the screen has settled,
// the distinct memory of the process tree: the sum of Pss (/proc/<pid>/smaps_rollup) over the
// process and every process below it, so that a page shared by several of them counts once.
// Two profiles: a fresh one (the welcome page) and one holding the demo workspace.
#include "BenchReport.h"
#include "Demo/DemoDataSeeder.h"
#include "Storage/MailStore.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace tessary;
namespace fs = std::filesystem;

constexpr int runs = 7;
// Frames that differ in fewer pixels than this are the same frame (a blinking caret).
constexpr long samePixels = 400;
// The screen counts as settled once it kept its frame this long.
constexpr double quietMs = 1500;
constexpr double giveUpMs = 30000;

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The root window's image, read through shared memory.
class ScreenWatch {
public:
    bool open() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display || !XShmQueryExtension(m_display))
            return false;
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        m_width = DisplayWidth(m_display, screen);
        m_height = DisplayHeight(m_display, screen);
        m_image =
            XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                            ZPixmap, nullptr, &m_shm, m_width, m_height);
        if (!m_image || m_image->bits_per_pixel != 32)
            return false;
        m_shm.shmid = shmget(IPC_PRIVATE, std::size_t(m_image->bytes_per_line) * m_height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char*>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        if (!XShmAttach(m_display, &m_shm))
            return false;
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
        return true;
    }
    ~ScreenWatch() {
        if (m_display && m_image) {
            XShmDetach(m_display, &m_shm);
            XDestroyImage(m_image);
            shmdt(m_shm.shmaddr);
        }
        if (m_display)
            XCloseDisplay(m_display);
    }
    // The current frame, copied out.
    std::vector<std::uint32_t> grab() {
        XShmGetImage(m_display, m_root, m_image, 0, 0, AllPlanes);
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(m_image->data);
        std::vector<std::uint32_t> frame(pixels,
                                         pixels + std::size_t(m_image->bytes_per_line / 4) * m_height);
        return frame;
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    Display* m_display = nullptr;
    Window m_root = 0;
    int m_width = 0, m_height = 0;
    XImage* m_image = nullptr;
    XShmSegmentInfo m_shm{};
};

long differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    long count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += ((a[i] ^ b[i]) & 0xffffffu) != 0;
    return count;
}

// Every process below `pid`, from the parents /proc names.
std::vector<int> processTree(int pid) {
    std::multimap<int, int> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        int parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<int> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it)
            tree.push_back(it->second);
    }
    return tree;
}

// The sum of Pss over the tree, in MB.
double treePssMB(int pid) {
    long kB = 0;
    for (int process : processTree(pid)) {
        std::ifstream rollup("/proc/" + std::to_string(process) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.rfind("Pss:", 0) == 0) {
                kB += std::stol(line.substr(4));
                break;
            }
    }
    return double(kB) / 1024;
}

struct Profile {
    fs::path root;
    std::vector<std::string> environment;
};

// A profile of its own: HOME and the XDG folders in a new folder; with `demo`, its data folder
// holds the demo workspace, as the welcome page's button leaves it.
Profile makeProfile(bool demo) {
    char pattern[] = "/tmp/tessary-start.XXXXXX";
    Profile profile{fs::path(mkdtemp(pattern)), {}};
    std::map<std::string, std::string> values;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    values["HOME"] = profile.root.string();
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const fs::path folder = profile.root / name;
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        values[name] = folder.string();
    }
    values.erase("TESSARY_STORAGE_DIR");
    if (demo) {
        const fs::path data = profile.root / "data";
        MailStore store(data / "tessary.sqlite");
        DemoDataSeeder::seedDemoAccounts(store);
        store.close();
        values["TESSARY_STORAGE_DIR"] = data.string();
    }
    for (const auto& [name, value] : values)
        profile.environment.push_back(name + "=" + value);
    return profile;
}

struct Figures {
    std::vector<double> firstPixels, painted, memory, grabs;
};

bool alive(int pid) {
    return ::kill(pid, 0) == 0;
}

// Ends the program and everything it started (each by its pid), SIGTERM first.
void stop(int pid) {
    const std::vector<int> tree = processTree(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    const double until = nowMs() + 5000;
    while (waitpid(pid, &status, WNOHANG) == 0 && nowMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int process : tree)
        if (alive(process))
            ::kill(process, SIGKILL);
    waitpid(pid, &status, 0);
}

bool runOnce(ScreenWatch& screen, const std::string& program, bool demo, Figures& into) {
    Profile profile = makeProfile(demo);
    const std::vector<std::uint32_t> empty = screen.grab();
    std::vector<char*> envp;
    for (std::string& text : profile.environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    const double start = nowMs();
    pid_t pid = 0;
    // What the programs print is not the probe's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return false;
    std::vector<std::uint32_t> kept = empty;
    double keptSince = start, firstPixels = -1, last = start;
    std::vector<double> intervals;
    bool ok = true;
    for (;;) {
        std::vector<std::uint32_t> frame = screen.grab();
        const double now = nowMs();
        intervals.push_back(now - last);
        last = now;
        if (differingPixels(frame, kept) >= samePixels) {
            kept = std::move(frame);
            keptSince = now;
            if (firstPixels < 0)
                firstPixels = now - start;
        }
        if (firstPixels >= 0 && now - keptSince >= quietMs)
            break;
        int status = 0;
        if (now - start > giveUpMs || waitpid(pid, &status, WNOHANG) == pid) {
            ok = false;
            break;
        }
    }
    if (ok) {
        into.firstPixels.push_back(firstPixels);
        into.painted.push_back(keptSince - start);
        into.memory.push_back(treePssMB(pid));
        into.grabs.push_back(bench::bestAndMedian(intervals).median);
    }
    stop(pid);
    // The next start begins on the empty screen again.
    const double until = nowMs() + 5000;
    while (differingPixels(screen.grab(), empty) >= samePixels && nowMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fs::remove_all(profile.root);
    return ok;
}

void printSide(const char* label, const Figures& side, const Figures& bare) {
    const auto first = bench::bestAndMedian(side.firstPixels);
    const auto painted = bench::bestAndMedian(side.painted);
    const auto memory = bench::bestAndMedian(side.memory);
    const auto barePainted = bench::bestAndMedian(bare.painted);
    std::printf(
        "  %-16s first pixels %7.1f / %7.1f   fully painted %7.1f / %7.1f (%.2fx / %.2fx the bare window)"
        "   memory %6.1f MB (median)\n",
        label, first.best, first.median, painted.best, painted.median, painted.best / barePainted.best,
        painted.median / barePainted.median, memory.median);
}

} // namespace

// `bench-startup [program]`: another build of the program in place of this one (an earlier build,
// to compare with).
int main(int argc, char** argv) {
    bench::MachineLoad load;
    ScreenWatch screen;
    if (!screen.open()) {
        std::fprintf(stderr, "no display with the shared-memory extension and 32-bit pixels\n");
        return 1;
    }
    const std::string program = argc > 1 ? argv[1] : TESSARY_PROGRAM;
    const std::string bareWindow = TESSARY_BARE_WINDOW;
    std::printf(
        "program %s; screen %dx%d; %d runs of each side, alternating; times in ms from exec, best / median\n",
        program.c_str(), screen.width(), screen.height(), runs);
    for (const bool demo : {false, true}) {
        Figures bare, tessary;
        for (int run = 0; run < runs; ++run) {
            if (!runOnce(screen, bareWindow, demo, bare) || !runOnce(screen, program, demo, tessary)) {
                std::fprintf(stderr, "a start did not settle within %.0f s\n", giveUpMs / 1000);
                return 1;
            }
        }
        std::printf("%s:\n", demo ? "demo workspace" : "fresh profile (welcome page)");
        printSide("bare Qt window", bare, bare);
        printSide("Tessary", tessary, bare);
        std::printf("  the screen was read every %.1f ms (median)\n",
                    bench::bestAndMedian(tessary.grabs).median);
    }
    std::printf("memory: the sum of Pss over the process tree once the screen has settled\n");
    return 0;
}

// The start as a person sees it, measured from outside the process: the probe starts the program
// with a profile of its own (fresh HOME and XDG folders) on the display it runs on and watches the
// screen, polling the root window's image, from exec to the first pixels of a window and to the
// window fully painted (the frame the screen then keeps: no change beyond a caret's worth of pixels
// for a second and a half). A bare Qt window (one empty main window of the program's size) is
// started the same way, alternating with the program in the same run. Once the screen has settled,
// the distinct memory of the process tree: every resident page of the process and of every process
// below it (the web engine's helpers and renderers included) counted once, by its frame number.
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

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// What one process of the tree is: the web engine's helpers name their part (--type=zygote,
// renderer, gpu-process, utility), the others their program. The helpers write their command line
// over their arguments, as one text.
std::string roleOf(int pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (const auto type = command.find(" --type="); type != std::string::npos)
        return command.substr(type + 8, command.find(' ', type + 8) - type - 8);
    const std::string program = command.substr(0, command.find(' '));
    return program.substr(program.rfind('/') + 1);
}

// The resident pages of one process: the frame of each page where /proc/<pid>/pagemap tells it
// (root may read frame numbers), and per mapping what smaps counts, for the estimate without them.
struct ResidentPages {
    std::vector<std::uint64_t> frames;
    bool framesKnown = true;
    long privateKB = 0;
    // Shared pages by what backs them (file and offset, or the address an anonymous mapping has in
    // every process forked from one), in kB.
    std::map<std::string, long> sharedKB;
};

ResidentPages residentPages(int pid) {
    ResidentPages pages;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream smaps(folder + "/smaps");
    const int pagemap = ::open((folder + "/pagemap").c_str(), O_RDONLY);
    const long pageSize = sysconf(_SC_PAGESIZE);
    std::uint64_t start = 0, end = 0;
    std::string key;
    std::vector<std::uint64_t> entries;
    const auto readFrames = [&] {
        // Only mappings with resident pages are read: the engine reserves terabytes it never touches.
        entries.resize((end - start) / std::uint64_t(pageSize));
        const ssize_t bytes = pread(pagemap, entries.data(), entries.size() * sizeof(std::uint64_t),
                                    off_t(start / std::uint64_t(pageSize) * sizeof(std::uint64_t)));
        for (ssize_t i = 0; i < bytes / ssize_t(sizeof(std::uint64_t)); ++i) {
            const std::uint64_t entry = entries[std::size_t(i)];
            if (!(entry >> 63))
                continue;
            const std::uint64_t frame = entry & ((std::uint64_t(1) << 55) - 1);
            if (frame == 0)
                pages.framesKnown = false;
            else
                pages.frames.push_back(frame);
        }
    };
    for (std::string line; std::getline(smaps, line);) {
        const auto dash = line.find('-');
        const auto space = line.find(' ');
        if (dash != std::string::npos && space != std::string::npos && dash < space &&
            line.find_first_not_of("0123456789abcdef") == dash) {
            start = std::stoull(line.substr(0, dash), nullptr, 16);
            end = std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16);
            // "start-end perms offset dev inode path": an anonymous mapping (inode 0) by its address.
            std::istringstream fields(line.substr(space + 1));
            std::string perms, offset, device, inode;
            fields >> perms >> offset >> device >> inode;
            key = inode == "0" ? line.substr(0, space) : device + ":" + inode + "@" + offset;
            continue;
        }
        const auto value = [&](const char* name) {
            return line.rfind(name, 0) == 0 ? std::stol(line.substr(std::strlen(name))) : -1L;
        };
        if (const long rss = value("Rss:"); rss > 0 && pagemap >= 0)
            readFrames();
        if (const long kB = value("Private_Clean:"); kB > 0)
            pages.privateKB += kB;
        if (const long kB = value("Private_Dirty:"); kB > 0)
            pages.privateKB += kB;
        for (const char* name : {"Shared_Clean:", "Shared_Dirty:"})
            if (const long kB = value(name); kB > 0) {
                long& kept = pages.sharedKB[key];
                kept = std::max(kept, kB);
            }
    }
    if (pagemap >= 0)
        ::close(pagemap);
    else
        pages.framesKnown = false;
    return pages;
}

// The distinct memory of the tree: every resident page of its processes counted once, however
// many of them map it (Pss would divide a shared page among every process of the machine that
// maps it, a library's pages among unrelated programs too). Exact from the frame numbers; without
// them, private pages plus each shared mapping once, at its largest.
struct TreeMemory {
    double totalMB = 0;
    bool exact = true;
    struct Part {
        int pid = 0;
        std::string role;
        double residentMB = 0; // its pages, shared or not
        double onlyMB = 0;     // the pages no other process of the tree maps
    };
    std::vector<Part> parts;
};

TreeMemory treeMemory(int pid) {
    TreeMemory memory;
    std::vector<std::pair<int, ResidentPages>> processes;
    for (int process : processTree(pid)) {
        processes.emplace_back(process, residentPages(process));
        memory.exact = memory.exact && processes.back().second.framesKnown;
    }
    const double pageMB = double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    if (memory.exact) {
        std::map<std::uint64_t, int> holders;
        for (auto& [process, pages] : processes) {
            std::sort(pages.frames.begin(), pages.frames.end());
            pages.frames.erase(std::unique(pages.frames.begin(), pages.frames.end()), pages.frames.end());
            for (std::uint64_t frame : pages.frames)
                ++holders[frame];
        }
        memory.totalMB = double(holders.size()) * pageMB;
        for (const auto& [process, pages] : processes) {
            long only = 0;
            for (std::uint64_t frame : pages.frames)
                only += holders[frame] == 1;
            memory.parts.push_back({process, roleOf(process), double(pages.frames.size()) * pageMB,
                                    double(only) * pageMB});
        }
        return memory;
    }
    long kB = 0;
    std::map<std::string, long> shared;
    for (const auto& [process, pages] : processes) {
        kB += pages.privateKB;
        long sharedKB = 0;
        for (const auto& [key, value] : pages.sharedKB) {
            long& kept = shared[key];
            kept = std::max(kept, value);
            sharedKB += value;
        }
        memory.parts.push_back({process, roleOf(process), double(pages.privateKB + sharedKB) / 1024,
                                double(pages.privateKB) / 1024});
    }
    for (const auto& [key, value] : shared)
        kB += value;
    memory.totalMB = double(kB) / 1024;
    return memory;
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
    std::vector<TreeMemory> trees;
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
        TreeMemory tree = treeMemory(pid);
        into.memory.push_back(tree.totalMB);
        into.trees.push_back(std::move(tree));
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
    std::printf("  %-16s distinct memory best %6.1f MB / median %6.1f MB%s\n", "", memory.best, memory.median,
                side.trees.empty() || side.trees.front().exact ? "" : " (estimated from smaps)");
}

// Where the memory of the run with the median figure is, process by process.
void printProcesses(const Figures& side) {
    if (side.trees.empty())
        return;
    std::vector<const TreeMemory*> sorted;
    for (const TreeMemory& tree : side.trees)
        sorted.push_back(&tree);
    std::sort(sorted.begin(), sorted.end(),
              [](const TreeMemory* a, const TreeMemory* b) { return a->totalMB < b->totalMB; });
    const TreeMemory& median = *sorted[sorted.size() / 2];
    std::printf("    its processes (the median run, %.1f MB): resident / only its own\n", median.totalMB);
    for (const TreeMemory::Part& part : median.parts)
        std::printf("      %-24s pid %7d  %6.1f MB / %6.1f MB\n", part.role.c_str(), part.pid, part.residentMB,
                    part.onlyMB);
}

} // namespace

// `bench-startup [program]`: another build of the program in place of this one (an earlier build,
// to compare with), or another mail program started the same way (its first window, no account).
int main(int argc, char** argv) {
    bench::MachineLoad load;
    ScreenWatch screen;
    if (!screen.open()) {
        std::fprintf(stderr, "no display with the shared-memory extension and 32-bit pixels\n");
        return 1;
    }
    const std::string program = argc > 1 ? argv[1] : TESSARY_PROGRAM;
    const std::string bareWindow = TESSARY_BARE_WINDOW;
    // The program's own file name labels its rows ("Tessary", or the other mail program's).
    const std::string label = fs::path(program).filename().string();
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
        printSide(label.c_str(), tessary, bare);
        printProcesses(tessary);
        std::printf("  the screen was read every %.1f ms (median)\n",
                    bench::bestAndMedian(tessary.grabs).median);
    }
    std::printf("memory: the distinct memory of the process tree once the screen has settled (each resident page "
                "of the program and every process below it counted once)\n");
    return 0;
}

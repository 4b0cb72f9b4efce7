// What every benchmark prints beside its own figures: the machine's load when it started and when
// it ended (a figure from a busy machine is read differently), and, for the Google Benchmark
// programs, the best and the median of at least five repetitions of every benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tessary::bench {

inline constexpr int minimumRepetitions = 5;

// The 1, 5 and 15 minute load averages, as /proc/loadavg gives them.
inline std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

// Prints the load when made and, with the load at that moment, again when it goes out of scope.
class MachineLoad {
public:
    MachineLoad() : m_start(loadAverage()) {
        std::printf("machine load (1, 5, 15 min) at start: %s\n", m_start.c_str());
        std::fflush(stdout);
    }
    ~MachineLoad() {
        std::printf("machine load (1, 5, 15 min): %s at start, %s at end, %u cores\n", m_start.c_str(),
                    loadAverage().c_str(), std::thread::hardware_concurrency());
        std::fflush(stdout);
    }
    MachineLoad(const MachineLoad&) = delete;
    MachineLoad& operator=(const MachineLoad&) = delete;

private:
    std::string m_start;
};

struct BestAndMedian {
    double best = 0;
    double median = 0;
    std::size_t runs = 0;
};

inline BestAndMedian bestAndMedian(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, n};
}

// The console table as usual, and every repetition's time per iteration kept by benchmark name
// (without its "repeats:" part), for the best and median lines after the table.
class RepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0)
                continue;
            benchmark::BenchmarkName name = run.run_name;
            name.repetitions.clear();
            std::string key = name.str();
            if (!seconds.count(key))
                order.push_back(key);
            seconds[key].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            cpuSeconds[key].push_back(run.cpu_accumulated_time / static_cast<double>(run.iterations));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    BestAndMedian figures(const std::string& name) const {
        auto it = seconds.find(name);
        return it == seconds.end() ? BestAndMedian{} : bestAndMedian(it->second);
    }

    // The first benchmark whose name starts with `prefix`.
    std::string named(const std::string& prefix) const {
        for (const std::string& name : order)
            if (name.compare(0, prefix.size(), prefix) == 0)
                return name;
        return {};
    }

    BestAndMedian cpuFigures(const std::string& name) const {
        auto it = cpuSeconds.find(name);
        return it == cpuSeconds.end() ? BestAndMedian{} : bestAndMedian(it->second);
    }

    void printBestAndMedian() const {
        if (order.empty())
            return;
        std::printf("\nbest and median of the repetitions (wall time per iteration):\n");
        for (const std::string& name : order) {
            BestAndMedian f = figures(name);
            std::printf("  %-60s best %10.3f ms   median %10.3f ms   (%zu runs)\n", name.c_str(), f.best * 1e3,
                        f.median * 1e3, f.runs);
        }
    }

    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> cpuSeconds;
    std::vector<std::string> order;
};

// The command line with "--benchmark_repetitions=5" added unless it names repetitions itself.
class RepeatedArguments {
public:
    RepeatedArguments(int argc, char** argv) : m_repetitions("--benchmark_repetitions=" + std::to_string(minimumRepetitions)) {
        bool named = false;
        for (int i = 0; i < argc; ++i) {
            m_arguments.push_back(argv[i]);
            named = named || (i > 0 && std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0);
        }
        if (!named)
            m_arguments.insert(m_arguments.begin() + (argc > 0 ? 1 : 0), m_repetitions.data());
        m_count = static_cast<int>(m_arguments.size());
        m_arguments.push_back(nullptr);
    }
    int& argc() { return m_count; }
    char** argv() { return m_arguments.data(); }

private:
    std::string m_repetitions;
    std::vector<char*> m_arguments;
    int m_count = 0;
};

// One run of the registered benchmarks for a main of its own: made before anything else (the load
// at start), it initializes the library with five repetitions by default; `run` prints the best
// and median lines after the table, and the load at end comes when it goes out of scope.
class BenchmarkSession {
public:
    BenchmarkSession(int argc, char** argv) : m_arguments(argc, argv) {
        benchmark::Initialize(&m_arguments.argc(), m_arguments.argv());
    }
    ~BenchmarkSession() { benchmark::Shutdown(); }
    BenchmarkSession(const BenchmarkSession&) = delete;
    BenchmarkSession& operator=(const BenchmarkSession&) = delete;

    bool unrecognizedArguments() { return benchmark::ReportUnrecognizedArguments(m_arguments.argc(), m_arguments.argv()); }

    const RepetitionReporter& run() {
        benchmark::RunSpecifiedBenchmarks(&m_reporter);
        m_reporter.printBestAndMedian();
        return m_reporter;
    }

private:
    MachineLoad m_load;
    RepeatedArguments m_arguments;
    RepetitionReporter m_reporter;
};

// A whole Google Benchmark main.
inline int runBenchmarks(int argc, char** argv) {
    BenchmarkSession session(argc, argv);
    if (session.unrecognizedArguments())
        return 1;
    session.run();
    return 0;
}

} // namespace tessary::bench

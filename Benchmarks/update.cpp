// The verified update download against `curl -o`, both from the update rig's loopback HTTPS server:
// a 200 MB signed package fetched through update::downloadVerifiedPackage (streamed to disk and
// through SHA-256) and by the curl program. Prints the best and median of each side, their
// throughput ratio, and the peak resident memory one download adds.
#include "BenchReport.h"
#include "UpdateBench.h"
#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Update/UpdatePackage.h"

#include "TestSupport.h"
#include "UpdateSigning.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace tessary;

namespace {

constexpr std::size_t packageSize = 200u * 1024 * 1024;
constexpr int runs = 9;

double best(std::vector<double> values) { return *std::min_element(values.begin(), values.end()); }
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A field of /proc/self/status in kB.
long statusKB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Gives freed heap back first, so what a run reuses of earlier runs counts as added; then sets the
// peak resident size back to the current one.
void resetPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename F> double seconds(F&& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    tessary::bench::MachineLoad load;
    testing::TemporaryDirectory rigDir("tessary-bench-update");
    std::optional<bench::UpdateBenchRig> rig(std::in_place, rigDir.path());
    const std::string baseURL = rig->baseURL;
    const std::string caFile = rig->caFile;
    const std::filesystem::path www = rig->www;

    // Random bytes written in pieces: the benchmark itself never holds the package.
    const Bytes digest = bench::writeRandomFile(www / "package.tar.gz", packageSize, 42);
    const std::string url = baseURL + "/files/package.tar.gz";
    const AppcastRelease release = testing::signedBy(
        {.version = "4.3.0", .build = 52, .downloadUrl = url, .sha256 = crypto::hexEncoded(digest)},
        testing::updateSigningKey(), rigDir.path());
    const std::string key = testing::updatePublicKey();

    std::vector<double> ours, curls, addedMB;
    for (int run = 0; run < runs; ++run) {
        const auto folder = files::makeUniqueTemporaryDirectory("tessary-bench-dl");
        resetPeak();
        const long before = statusKB("VmRSS");
        ours.push_back(seconds([&] { update::downloadVerifiedPackage(release, key, folder); }));
        addedMB.push_back(static_cast<double>(statusKB("VmHWM") - before) / 1024.0);
        std::filesystem::remove_all(folder);

        const auto out = rigDir.path() / "curl-out";
        curls.push_back(seconds([&] {
            if (testing::runProgram({"/usr/bin/curl", "-s", "--cacert", caFile, "-o", out.string(), url}) != 0)
                std::fprintf(stderr, "curl failed\n");
        }));
        std::filesystem::remove(out);
    }
    rig.reset();

    const double megabytes = static_cast<double>(packageSize) / (1024.0 * 1024.0);
    std::printf("200 MB package from loopback HTTPS, %d runs each (MB/s):\n", runs);
    std::printf("  verified download (stream + SHA-256)  best %7.1f  median %7.1f\n", megabytes / best(ours),
                megabytes / median(ours));
    std::printf("  curl -o                               best %7.1f  median %7.1f\n", megabytes / best(curls),
                megabytes / median(curls));
    std::printf("  throughput vs curl -o                 best %.2fx  median %.2fx  (goal >= 0.9x)\n",
                best(curls) / best(ours), median(curls) / median(ours));
    std::printf("peak resident memory added by one download (MB): best %.1f  median %.1f  (goal <= 32)\n",
                best(addedMB), median(addedMB));
    return 0;
}

// What the update benchmarks share: the update rig's server started in a folder of theirs, and
// large files of random bytes written in pieces so that a benchmark never holds them whole.
#pragma once

#include "Platform/Crypto.h"
#include "Platform/Http.h"

#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tessary::bench {

// The update rig, started in `folder` (its TESSARY_RIG_DIR) and trusted through its CA.
class UpdateBenchRig {
public:
    explicit UpdateBenchRig(const std::filesystem::path& folder) : m_folder(folder / "update") {
        if (testing::runProgram({script(), "start", m_folder.string()}) != 0) {
            std::fprintf(stderr, "the update rig did not start\n");
            std::exit(1);
        }
        ::setenv("TESSARY_RIG_DIR", folder.c_str(), 1);
        baseURL = testing::requireRigValue("update", "UPDATE_HTTPS_URL");
        caFile = testing::requireRigValue("update", "UPDATE_CA_FILE");
        www = testing::requireRigValue("update", "UPDATE_WWW_DIR");
        http::setCertificateAuthorityFile(std::filesystem::path(caFile));
    }
    ~UpdateBenchRig() { testing::runProgram({script(), "stop", m_folder.string()}); }
    UpdateBenchRig(const UpdateBenchRig&) = delete;
    UpdateBenchRig& operator=(const UpdateBenchRig&) = delete;

    std::string baseURL;
    std::string caFile;
    std::filesystem::path www;

private:
    static std::string script() { return TESSARY_SOURCE_DIR "/scripts/rigs/update-server"; }
    std::filesystem::path m_folder;
};

// `size` bytes (a multiple of 1 MiB) that compress badly, like a package; returns their SHA-256.
inline Bytes writeRandomFile(const std::filesystem::path& file, std::size_t size, unsigned seed) {
    crypto::Sha256 hash;
    std::mt19937_64 generator(seed);
    std::ofstream out(file, std::ios::binary);
    std::string piece(1 << 20, '\0');
    for (std::size_t written = 0; written < size; written += piece.size()) {
        for (std::size_t i = 0; i < piece.size(); i += 8) {
            const std::uint64_t value = generator();
            std::memcpy(piece.data() + i, &value, 8);
        }
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        hash.update(piece);
    }
    return hash.finish();
}

} // namespace tessary::bench

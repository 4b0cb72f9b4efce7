// The update rig's server: its addresses, its CA, and a folder of its files for each test so that
// tests running in parallel publish their own packages and count their own requests.
#pragma once

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Http.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace tessary::testing {

class UpdateRig {
public:
    UpdateRig() {
        m_httpsURL = requireRigValue("update", "UPDATE_HTTPS_URL");
        m_httpURL = requireRigValue("update", "UPDATE_HTTP_URL");
        http::setCertificateAuthorityFile(std::filesystem::path(requireRigValue("update", "UPDATE_CA_FILE")));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_name = std::string(info ? info->name() : "test") + "-" + Uuid::random().string();
        m_folder = std::filesystem::path(requireRigValue("update", "UPDATE_WWW_DIR")) / m_name;
        std::filesystem::create_directory(m_folder);
    }
    ~UpdateRig() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    UpdateRig(const UpdateRig&) = delete;
    UpdateRig& operator=(const UpdateRig&) = delete;

    // Puts `contents` where the server serves it as `name`; returns its path below /files/.
    std::string publish(const std::string& name, std::string_view contents) const {
        files::writeNewFile(m_folder, name, contents, 0644);
        return m_name + "/" + name;
    }

    std::string fileURL(const std::string& path) const { return m_httpsURL + "/files/" + path; }
    std::string unsizedURL(const std::string& path) const { return m_httpsURL + "/unsized/" + path; }
    std::string plainHttpFileURL(const std::string& path) const { return m_httpURL + "/files/" + path; }
    std::string redirectURL(const std::string& target) const {
        std::string encoded;
        for (unsigned char c : target) {
            static constexpr char hex[] = "0123456789ABCDEF";
            if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
                encoded.push_back(static_cast<char>(c));
            else
                encoded += std::string{'%', hex[c >> 4], hex[c & 15]};
        }
        return m_httpsURL + "/redirect?to=" + encoded;
    }

    // How many GETs asked for /files/<path> so far (over either port).
    int hits(const std::string& path) const {
        auto response = http::send({.url = m_httpsURL + "/hits?path=/files/" + path, .timeoutSeconds = 10});
        auto parsed = json::parse(response.body);
        if (response.status != 200 || !parsed)
            throw std::runtime_error("hits request failed: " + response.body);
        return (*parsed)["hits"].get<int>();
    }

private:
    std::string m_httpsURL;
    std::string m_httpURL;
    std::string m_name;
    std::filesystem::path m_folder;
};

// `size` bytes that compress badly, like a package.
inline std::string randomContents(std::size_t size, unsigned seed = 1) {
    std::mt19937_64 generator(seed);
    std::string contents(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t value = generator();
        std::memcpy(contents.data() + i, &value, 8);
    }
    return contents;
}

} // namespace tessary::testing

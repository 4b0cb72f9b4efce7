// The test provider of the oauth rig: its address, its CA, and one tenant per test so that tests
// running in parallel keep their own clients, tokens and counters.
#pragma once

#include "Platform/Http.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tessary::testing {

class OAuthTenant {
public:
    OAuthTenant() {
        m_baseURL = requireRigValue("oauth", "OAUTH_BASE_URL");
        m_caFile = requireRigValue("oauth", "OAUTH_CA_FILE");
        http::setCertificateAuthorityFile(std::filesystem::path(m_caFile));
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_name = std::string(info ? info->name() : "tenant") + "-" + Uuid::random().string();
    }

    std::string authorizeURL() const { return m_baseURL + "/" + m_name + "/authorize"; }
    std::string tokenURL() const { return m_baseURL + "/" + m_name + "/token"; }
    const std::string& caFile() const { return m_caFile; }

    // Sets modes ("tokenMode=error400&rotate=1") and returns the counters.
    Json control(const std::string& query = {}) const {
        http::Request request;
        request.url = m_baseURL + "/" + m_name + "/control" + (query.empty() ? "" : "?" + query);
        request.timeoutSeconds = 10;
        auto response = http::send(request);
        auto parsed = json::parse(response.body);
        if (response.status != 200 || !parsed)
            throw std::runtime_error("control request failed: " + response.body);
        return *parsed;
    }
    int tokenPosts() const { return control()["tokenPosts"].get<int>(); }
    Json lastForm() const { return control()["lastForm"]; }

private:
    std::string m_baseURL;
    std::string m_caFile;
    std::string m_name;
};

} // namespace tessary::testing

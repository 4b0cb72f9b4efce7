// The smtp rig for the tests: its listeners, its CA, clients trusting that CA, unique senders
// (tests run in parallel and find their own messages by sender) and the messages it received.
#pragma once

#include "Platform/Crypto.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Text.h"
#include "Platform/Uuid.h"
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/SMTPClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessary::testing {

// One message as the server stored it (after de-stuffing).
struct ReceivedMessage {
    std::string mailFrom;
    std::vector<std::string> mailOptions;
    std::vector<std::string> rcptTos;
    std::string data;
    bool tls = false;
    std::optional<std::string> login;
    std::optional<std::string> mechanism;
    std::vector<std::string> attempts; // AUTH mechanisms tried in that session, in order
};

class SMTPRig {
public:
    enum class Listener { tls, startTLS, loginOnly };

    SMTPRig()
        : m_tlsPort(std::stoi(requireRigValue("smtp", "SMTP_TLS_PORT"))),
          m_startTLSPort(std::stoi(requireRigValue("smtp", "SMTP_STARTTLS_PORT"))),
          m_loginOnlyPort(std::stoi(requireRigValue("smtp", "SMTP_LOGINONLY_PORT"))),
          m_caFile(requireRigValue("smtp", "SMTP_CA_FILE")),
          m_receivedDir(requireRigValue("smtp", "SMTP_RECEIVED_DIR")) {}

    int port(Listener listener) const {
        switch (listener) {
        case Listener::tls:
            return m_tlsPort;
        case Listener::startTLS:
            return m_startTLSPort;
        case Listener::loginOnly:
            return m_loginOnlyPort;
        }
        return 0;
    }

    static SecurityMode security(Listener listener) {
        return listener == Listener::startTLS ? SecurityMode::startTLS : SecurityMode::implicitTLS;
    }

    // A client whose transport trusts the test CA (and only through its CA-file setting).
    std::unique_ptr<SMTPClient> client(Listener listener, const std::string& host = "127.0.0.1",
                                       bool trustTestCA = true) const {
        auto transport =
            std::make_unique<AsyncSocketTransport>(host, port(listener), security(listener), 10.0);
        transport->setExtraCAFile(trustTestCA ? std::optional<std::string>(m_caFile) : std::nullopt);
        return std::make_unique<SMTPClient>(std::move(transport), security(listener));
    }

    // A sender address no other test uses.
    static std::string uniqueAddress(const std::string& prefix) {
        return prefix + "-" + text::asciiLowercased(Uuid::random().string()) + "@sender.test";
    }

    // The n-th message (from 1) the server accepted from this sender, or nullopt.
    std::optional<ReceivedMessage> received(const std::string& sender, int n = 1) const {
        auto content = files::readFile(std::filesystem::path(m_receivedDir) / (sender + "-" + std::to_string(n) + ".json"));
        if (!content)
            return std::nullopt;
        auto parsed = json::parse(*content);
        if (!parsed) {
            ADD_FAILURE() << "unreadable record of " << sender;
            return std::nullopt;
        }
        const Json& record = *parsed;
        ReceivedMessage message;
        message.mailFrom = record.at("mail_from").get<std::string>();
        message.mailOptions = record.at("mail_options").get<std::vector<std::string>>();
        message.rcptTos = record.at("rcpt_tos").get<std::vector<std::string>>();
        message.data =
            stringFromBytes(crypto::base64Decode(record.at("data").get<std::string>()).value_or(Bytes{}));
        message.tls = record.at("tls").get<bool>();
        if (record.at("login").is_string())
            message.login = record.at("login").get<std::string>();
        if (record.at("mechanism").is_string())
            message.mechanism = record.at("mechanism").get<std::string>();
        message.attempts = record.at("attempts").get<std::vector<std::string>>();
        return message;
    }

    // The rig's users: the password of L is "secret-" + L, its token "token-for-" + L.
    static std::string password(const std::string& login) { return "secret-" + login; }
    static std::string token(const std::string& login) { return "token-for-" + login; }

private:
    int m_tlsPort;
    int m_startTLSPort;
    int m_loginOnlyPort;
    std::string m_caFile;
    std::string m_receivedDir;
};

} // namespace tessary::testing

// A scripted SMTP peer for replies a real server cannot be made to send: the transcript is a
// list of steps (what the client must write, what the server answers, the TLS upgrade), checked
// strictly in order. A write that differs, or a read while the server waits for the client,
// fails the test and breaks the connection.
#pragma once

#include "Protocols/MailTransport.h"
#include "Protocols/TransportError.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessary::testing {

struct SMTPStep {
    enum class Kind { client, server, upgrade };
    Kind kind;
    std::string text;
    std::size_t repeat = 1;
};

// A command line written by the client (CR LF added).
inline SMTPStep C(std::string line) {
    return {SMTPStep::Kind::client, std::move(line) + "\r\n"};
}
// Bytes written by the client in one write, exactly.
inline SMTPStep clientBytes(std::string bytes) {
    return {SMTPStep::Kind::client, std::move(bytes)};
}
// One server line (without its terminator), optionally repeated.
inline SMTPStep S(std::string line, std::size_t repeat = 1) {
    return {SMTPStep::Kind::server, std::move(line), repeat};
}
inline SMTPStep upgrade() {
    return {SMTPStep::Kind::upgrade, {}};
}

// What the test keeps after the client has taken the transport.
struct SMTPScript {
    std::vector<SMTPStep> steps;
    std::size_t position = 0;
    std::size_t repeated = 0;
    bool connected = false;
    bool closed = false;
    int closeCount = 0;
    bool upgraded = false;
    std::vector<std::string> writes;

    bool finished() const { return position == steps.size(); }
};

class ScriptedSMTPTransport final : public MailTransport {
public:
    explicit ScriptedSMTPTransport(std::shared_ptr<SMTPScript> script) : m_script(std::move(script)) {}

    void connect() override {
        if (m_script->closed)
            throw TransportError::closed();
        m_script->connected = true;
    }

    std::string readLine() override {
        SMTPScript& s = *m_script;
        if (s.closed || !s.connected)
            throw TransportError::closed();
        if (s.finished())
            throw TransportError::closed(); // the peer hung up
        SMTPStep& step = s.steps[s.position];
        if (step.kind != SMTPStep::Kind::server) {
            ADD_FAILURE() << "client reads while the server waits for step " << s.position << ": "
                          << step.text;
            s.closed = true;
            throw TransportError::timeout();
        }
        if (++s.repeated >= step.repeat) {
            s.repeated = 0;
            ++s.position;
        }
        return step.text;
    }

    Bytes readExact(std::size_t) override {
        ADD_FAILURE() << "SMTP never reads exact counts";
        throw TransportError::closed();
    }

    using MailTransport::write;
    void write(std::string_view bytes) override {
        SMTPScript& s = *m_script;
        if (s.closed || !s.connected)
            throw TransportError::closed();
        s.writes.emplace_back(bytes);
        if (s.finished() || s.steps[s.position].kind != SMTPStep::Kind::client ||
            s.steps[s.position].text != bytes) {
            ADD_FAILURE() << "unexpected client write at step " << s.position << ": \"" << bytes << "\""
                          << (s.finished() ? std::string(" (script finished)")
                                           : " (expected \"" + s.steps[s.position].text + "\")");
            s.closed = true;
            throw TransportError::closed();
        }
        ++s.position;
    }

    void upgradeToTLS() override {
        SMTPScript& s = *m_script;
        if (s.closed || !s.connected)
            throw TransportError::closed();
        if (s.finished() || s.steps[s.position].kind != SMTPStep::Kind::upgrade) {
            ADD_FAILURE() << "unexpected TLS upgrade at step " << s.position;
            s.closed = true;
            throw TransportError::tlsFailed("unexpected");
        }
        s.upgraded = true;
        ++s.position;
    }

    void close() noexcept override {
        m_script->closed = true;
        ++m_script->closeCount;
    }

private:
    std::shared_ptr<SMTPScript> m_script;
};

} // namespace tessary::testing

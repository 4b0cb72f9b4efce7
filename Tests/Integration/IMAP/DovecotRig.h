// Access to the Dovecot rig from the tests: ports, the test CA, clients for its users, and
// doveadm for what a test needs the server to do on its own (deliver mail, new UIDVALIDITY).
#pragma once

#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/IMAPClient.h"

#include "TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessary::testing {

// A transport that passes everything through and tells a waiting test thread when the server's
// continuation ("+ ...") has been read, so the test acts only once IDLE has begun.
class ContinuationWatch final : public MailTransport {
public:
    explicit ContinuationWatch(std::unique_ptr<MailTransport> inner) : m_inner(std::move(inner)) {}

    void connect() override { m_inner->connect(); }
    std::string readLine() override {
        std::string line = m_inner->readLine();
        if (!line.empty() && line.front() == '+') {
            std::lock_guard lock(m_mutex);
            m_seen = true;
            m_changed.notify_all();
        }
        return line;
    }
    Bytes readExact(std::size_t count) override { return m_inner->readExact(count); }
    using MailTransport::write;
    void write(std::string_view bytes) override { m_inner->write(bytes); }
    void upgradeToTLS() override { m_inner->upgradeToTLS(); }
    void close() noexcept override { m_inner->close(); }

    // True once a continuation has been read; false when none came within `limit`.
    bool waitForContinuation(std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_seen; });
    }

private:
    std::unique_ptr<MailTransport> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_seen = false;
};

struct DovecotRig {
    enum class Instance { main, limited };

    static std::string value(const std::string& key) { return requireRigValue("dovecot", key); }
    static std::int64_t port(const std::string& key) { return std::stoll(value(key)); }
    static std::string password(const std::string& user) { return value("PASSWORD_PREFIX") + user; }
    static std::string token(const std::string& user) { return value("TOKEN_PREFIX") + user; }

    static std::unique_ptr<AsyncSocketTransport> transport(SecurityMode security, double timeout = 10,
                                                           Instance instance = Instance::main,
                                                           const std::string& host = "localhost") {
        std::int64_t number = instance == Instance::limited ? port("LIMITED_PORT")
                              : security == SecurityMode::implicitTLS ? port("IMAPS_PORT")
                                                                      : port("IMAP_PORT");
        auto result = std::make_unique<AsyncSocketTransport>(host, number, security, timeout);
        result->setExtraCAFile(value("CA_FILE"));
        return result;
    }

    // A client of `user`, connected and logged in with its password.
    static std::unique_ptr<IMAPClient> loggedIn(const std::string& user, SecurityMode security = SecurityMode::implicitTLS,
                                                Instance instance = Instance::main, double timeout = 10) {
        auto client = std::make_unique<IMAPClient>(transport(security, timeout, instance), security);
        client->connect();
        client->login(user, password(user), false);
        return client;
    }

    // The same over a ContinuationWatch, which `watch` points at (owned by the client).
    static std::unique_ptr<IMAPClient> loggedInWatched(const std::string& user, ContinuationWatch*& watch, double timeout = 60) {
        auto watched = std::make_unique<ContinuationWatch>(transport(SecurityMode::implicitTLS, timeout));
        watch = watched.get();
        auto client = std::make_unique<IMAPClient>(std::move(watched), SecurityMode::implicitTLS);
        client->connect();
        client->login(user, password(user), false);
        return client;
    }

    // Runs doveadm against the main instance with `input` on its standard input.
    static void doveadm(const std::vector<std::string>& arguments, const std::string& input = {}) {
        std::vector<std::string> all = {value("DOVEADM"), "-c", value("CONFIG")};
        all.insert(all.end(), arguments.begin(), arguments.end());
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            throw std::runtime_error("pipe");
        pid_t child = ::fork();
        if (child == 0) {
            ::dup2(pipeEnds[0], 0);
            ::close(pipeEnds[0]);
            ::close(pipeEnds[1]);
            std::vector<char*> argv = nullTerminated(all);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[0]);
        std::size_t offset = 0;
        while (offset < input.size()) {
            ssize_t count = ::write(pipeEnds[1], input.data() + offset, input.size() - offset);
            if (count <= 0)
                break;
            offset += static_cast<std::size_t>(count);
        }
        ::close(pipeEnds[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("doveadm failed: " + arguments.front());
    }

    static void deliver(const std::string& user, const std::string& subject, const std::string& mailbox = "INBOX") {
        doveadm({"save", "-u", user, "-m", mailbox}, message(subject));
    }

    static std::string message(const std::string& subject, const std::string& body = "Hello.\r\n") {
        return "From: Alice <alice@example.com>\r\nTo: Bob <bob@example.com>\r\nSubject: " + subject +
               "\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.com>\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n" + body;
    }
};

} // namespace tessary::testing

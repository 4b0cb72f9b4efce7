// Moving the data directory while a sync against the Dovecot rig is under way: the copy is taken
// only once the sync has stored what it fetched.
#include "EngineRig.h"
#include "Localization/L10n.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/LocalEncryptedSecretStore.h"
#include "Storage/MailStore.h"
#include "SyncRig.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/StorageArea.h"
#include "ViewModels/SyncArea.h"

#include <QSettings>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessary {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DovecotRig;
using testing::waitUntil;

// A loopback relay to the rig's plain IMAP port that, once a client has sent a command holding
// `word`, forwards it but keeps the server's answer back until the test releases it: the client's
// operation is then under way for as long as the test wants.
class HoldingProxy {
public:
    // The listener is bound, listening and its port known before the accept thread starts, so a
    // client may connect to port() as soon as the constructor returns.
    HoldingProxy(std::int64_t targetPort, std::string word)
        : m_targetPort(static_cast<std::uint16_t>(targetPort)), m_word(std::move(word)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port stays 0 and bind picks a free one; getsockname then writes
        // the chosen port back into the same struct.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    // Shutting the listener down wakes the accept thread. It is joined first so that nothing
    // appends to m_relays during the loop, and each relay sees m_stopped after at most one 20 ms
    // poll unless it is blocked in a read or write.
    ~HoldingProxy() {
        m_released = true;
        m_stopped = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        for (auto& relay : m_relays) relay.join();
    }
    // The threads capture this, so the object has to stay at its address. Deleting the copies also
    // leaves it without a move.
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    std::int64_t port() const { return m_port; }
    // Stays true after release(): it tells that a hold has begun, not that it still lasts.
    bool isHolding() const { return m_holding; }
    // One way only. The holding relay notices at its next turn of the loop, about 20 ms later at
    // most.
    void release() { m_released = true; }

private:
    void acceptLoop() {
        for (;;) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            // Covers a connection accepted just as the destructor begins: it is closed and gets no
            // relay.
            if (m_stopped) {
                ::close(client);
                return;
            }
            // One thread per client, so holding one connection does not stall the others.
            m_relays.emplace_back([this, client] { relay(client); });
        }
    }

    void relay(int client) {
        int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_targetPort);
        // Closing the client as well lets it see a dropped connection instead of waiting for a
        // greeting.
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            ::close(server);
            return;
        }
        // Local to this connection: other relays keep passing answers while this one holds.
        bool holdsThisOne = false;
        std::string pending;
        char buffer[16384];
        while (!m_stopped) {
            // While holding, the server's descriptor is polled for no input, so its answer waits
            // unread in the socket until release.
            const bool answering = !holdsThisOne || m_released;
            pollfd fds[2] = {{client, POLLIN, 0}, {server, static_cast<short>(answering ? POLLIN : 0), 0}};
            if (::poll(fds, 2, 20) < 0) break;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t count = ::read(server, buffer, sizeof buffer);
                if (count <= 0 || !writeAll(client, buffer, count)) break;
            }
            // The command is forwarded before the search, yet no answer can slip past: this same
            // thread reads the server, and only after computing `answering` again.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t count = ::read(client, buffer, sizeof buffer);
                if (count <= 0 || !writeAll(server, buffer, count)) break;
                // Text is gathered across reads because the word may be split, such as " FET" in
                // one and "CH " in the next.
                pending.append(buffer, static_cast<std::size_t>(count));
                // Once one connection holds, later matches hold nothing more.
                if (!m_holding && pending.find(m_word) != std::string::npos) {
                    holdsThisOne = true;
                    m_holding = true;
                }
                // Keeps the buffer small: at 5000 bytes the first 4936 go. The 64 left are enough
                // to complete a split word as short as the 7 characters of " FETCH ".
                if (pending.size() > 4096) pending.erase(0, pending.size() - 64);
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    // A write may take fewer bytes than offered, so it repeats with the rest until all are sent or
    // one fails.
    static bool writeAll(int fd, const char* data, ssize_t size) {
        while (size > 0) {
            ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
            if (written <= 0) return false;
            data += written;
            size -= written;
        }
        return true;
    }

    std::uint16_t m_targetPort;
    std::string m_word;
    int m_listener = -1;
    std::int64_t m_port = 0;
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
    std::vector<std::thread> m_relays; // touched by the accept thread only, joined after it
};

// The task and flag are passed as parameters, not captured, because the coroutine outlives the
// temporary lambda. The shared flag stays valid if the task ends after the 60 s wait. A task that
// throws never sets it, so the result is false.
bool finish(QCoro::Task<> task) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> running, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(running);
        *flag = true;
    }(std::move(task), done);
    return waitUntil([&] { return *done; }, 60s);
}

std::size_t inboxMessagesIn(const fs::path& directory, const MailAccount& account) {
    MailStore store(directory / "tessary.sqlite");
    return store.fetchMessages(MailStore::MessageQuery{.folderId = MailFolder::identifier(account.id, "INBOX"), .limit = 10000})
        .size();
}

TEST(StorageSwitchDovecot, TheCopyWaitsForTheSyncUnderWay) {
    const std::string user = "u131";
    testing::EngineRig::resetUser(user);
    testing::appendMessages(user, "INBOX", "moving", 12);
    // The spaces match both "FETCH" and "UID FETCH" commands after their tag; the search is
    // case-sensitive.
    HoldingProxy proxy(DovecotRig::port("IMAP_PORT"), " FETCH ");

    // Only the sync the test starts talks to the server.
    QSettings settings;
    settings.setValue(QStringLiteral("tessary.autoSyncInterval"), rawValue(AutoSyncInterval::manual));
    settings.setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);
    L10n::shared().setPreference(AppLanguage::zhHans);

    MailAccount account = testing::dovecotAccount(user);
    // The account goes through the proxy, and without encryption, since the proxy has to find the
    // word in plain text.
    account.imapHost = "127.0.0.1";
    account.imapPort = proxy.port();
    account.imapSecurity = SecurityMode::none;
    const fs::path original = StorageLocationManager::defaultApplicationSupportDirectory();
    // Account and password are put in the default directory before the view model exists, so that
    // bootstrap finds them there.
    MailStore(original / "tessary.sqlite").upsertAccount(account);
    LocalEncryptedSecretStore(original, false).savePassword(DovecotRig::password(user), account.id);

    testing::RecordingDesktop desktop;
    MailViewModel model(desktop.services());
    ASSERT_TRUE(finish(model.bootstrap()));
    ASSERT_EQ(model.accountsArea().accounts().size(), 1u);

    QTemporaryDir scratch;
    // The folder is not created here, so a database in it can only come from the switch.
    const fs::path target = fs::path(scratch.path().toStdString()) / "moved";
    auto sync = model.sync().syncAccount(account, false, true);
    ASSERT_TRUE(waitUntil([&] { return proxy.isHolding(); }, 30s));
    auto switching = model.switchStorageDirectory(target, true);
    // Gives a copy that did not wait the time to appear.
    testing::spinFor(300ms);
    // The server still holds the sync's answer: no copy may have been taken yet.
    EXPECT_TRUE(model.storage().isBusyStorageOperation());
    EXPECT_FALSE(fs::exists(target / "tessary.sqlite"));

    // Must come before either finish: the sync cannot end while its answer is held, and the switch
    // waits for the sync.
    proxy.release();
    ASSERT_TRUE(finish(std::move(sync)));
    ASSERT_TRUE(finish(std::move(switching)));
    ASSERT_TRUE(model.presentation().bannerNotice());
    EXPECT_EQ(model.presentation().bannerNotice()->message, QStringLiteral("已迁移全部数据并切换保存目录"));
    EXPECT_EQ(model.storage().activeStorageDirectory(), target);
    // All 12 were still on the server when the switch was asked for, so a copy taken too early
    // would hold fewer.
    EXPECT_EQ(inboxMessagesIn(target, account), 12u);
    // The view model reads its mail from the new directory.
    EXPECT_EQ(model.accountsArea().accounts().size(), 1u);
}

} // namespace
} // namespace tessary

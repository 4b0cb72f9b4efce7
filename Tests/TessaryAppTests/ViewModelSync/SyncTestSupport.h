// A view model with an in-memory store, a vault and a real engine, and servers that fail the way
// a test needs: a closed port, or a peer whose greeting says the mailbox is not connected yet.
#pragma once

#include "Localization/L10n.h"
#include "LoopbackPeer.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "RecordingDesktopServices.h"
#include "Storage/InMemorySecretStore.h"
#include "ViewModels/AccountsArea.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace tessary::testing {

// A loopback port nothing listens on (bound once, then released).
inline std::int64_t closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// One connection's worth of a server that is busy: its greeting carries the marker text.
inline std::unique_ptr<LoopbackPeer> busyServer() {
    return std::make_unique<LoopbackPeer>(
        [](int fd) { LoopbackPeer::send(fd, "* BYE User is authenticated but not connected.\r\n"); });
}

class ViewModelSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        model = std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets), desktop.services());
    }

    // A plain-text account on loopback, stored with its password and listed in the view model.
    MailAccount addAccount(const std::string& name, std::int64_t port, bool enabled = true, bool demo = false) {
        MailAccount account;
        account.id = Uuid::random();
        account.displayName = name;
        account.emailAddress = name + "@example.com";
        account.username = account.emailAddress;
        account.providerId = "custom";
        account.imapHost = "127.0.0.1";
        account.imapPort = port;
        account.imapSecurity = SecurityMode::none;
        account.isEnabled = enabled;
        account.isDemo = demo;
        store->upsertAccount(account);
        secrets->savePassword("secret", account.id);
        auto listed = model->accountsArea().accounts();
        listed.push_back(account);
        MailViewModelProbe::setAccounts(*model, std::move(listed));
        return account;
    }

    MailAccount stored(const MailAccount& account) {
        for (const MailAccount& candidate : store->fetchAccounts())
            if (candidate.id == account.id) return candidate;
        ADD_FAILURE() << "account not stored";
        return account;
    }

    // Each full reload ends by refreshing the launcher badge: the number of reloads so far.
    std::size_t reloads() const { return desktop.notifications->badges.size(); }

    QString bannerText() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }
    bool bannerIsError() const {
        return model->presentation().bannerNotice() && model->presentation().bannerNotice()->isError;
    }

    RecordingDesktop desktop;
    std::shared_ptr<MailStore> store = std::make_shared<MailStore>(MailStore::InMemory{});
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<MailViewModel> model;
};

} // namespace tessary::testing

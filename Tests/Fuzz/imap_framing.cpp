// The IMAP client's framing over a scripted server: the first byte picks the security mode and
// LOGIN or XOAUTH2, the rest is everything the server sends (lines, and the {n} literals they
// announce). A session of the usual commands runs against it; only IMAPError and TransportError
// escape, and no error's command shows the credentials.
#include "FuzzSupport.h"
#include "Protocols/IMAPClient.h"
#include "Protocols/IMAPError.h"
#include "Protocols/TransportError.h"
#include "ScriptedTransport.h"

#include <functional>

namespace {

const std::string username = "fuzz@example.com";
const std::string password = "pw-3Xr9";

// One step of the session; a failed step leaves the connection to the next as the client left it.
void step(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const tessary::IMAPError& error) {
        if (error.command().find(password) != std::string::npos)
            fuzz::fail("credentials in an error's command", error.command());
    } catch (const tessary::TransportError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    auto transport =
        std::make_unique<tessary::testing::ScriptedTransport>(std::string(fuzz::textOf(data + 1, size - 1)), mode & 4);
    tessary::IMAPClient client(std::move(transport),
                               mode & 1 ? tessary::SecurityMode::startTLS : tessary::SecurityMode::none);
    step([&] { client.connect(); });
    step([&] {
        if (mode & 2)
            client.authenticateXOAuth2(username, password, mode & 8);
        else
            client.login(username, password, mode & 8);
    });
    step([&] { (void)client.listMailboxes(); });
    step([&] { (void)client.select("INBOX"); });
    step([&] { (void)client.searchAllUIDs(0); });
    step([&] { (void)client.fetchFlags(1, 50); });
    step([&] { (void)client.fetchHeaders({1, 2, 3}); });
    step([&] { (void)client.fetchFullMessage(1); });
    step([&] { client.setSeen(std::vector<std::uint32_t>{1, 2}, true); });
    step([&] { client.moveMessages({1, 2}, "Archive"); });
    step([&] { client.appendMessage("Sent", tessary::bytesFromString("Subject: x\r\n\r\nbody\r\n"), {"\\Seen"}); });
    step([&] { (void)client.idleWaitForChange(); });
    step([&] { client.logout(); });
    client.closeImmediately();
    return 0;
}

// The SMTP client's reply reader, over a scripted server: the first byte picks the security mode
// and PLAIN/LOGIN or XOAUTH2, the rest is everything the server sends. Only SMTPError and
// TransportError escape, and no error's command shows the credentials.
#include "FuzzSupport.h"
#include "Platform/Crypto.h"
#include "Protocols/SMTPClient.h"
#include "Protocols/TransportError.h"
#include "ScriptedTransport.h"

namespace {

const std::string username = "fuzz@example.com";
const std::string password = "pw-3Xr9";

// Searches the command for the bare password, its base64 form as AUTH LOGIN sends it, and the
// base64 of NUL, user name, NUL, password as AUTH PLAIN does. The NULs need the length argument,
// since a plain "\0" literal would give an empty string.
void requireRedacted(const tessary::SMTPError& error) {
    for (const std::string& secret :
         {password, tessary::crypto::base64Encode(password),
          tessary::crypto::base64Encode(std::string("\0", 1) + username + std::string("\0", 1) + password)})
        if (error.command().find(secret) != std::string::npos)
            fuzz::fail("credentials in an error's command", error.command());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The bits are independent: a first byte of 3 gives startTLS with XOAUTH2, and 0 gives no TLS
    // with the password login.
    const std::uint8_t mode = data[0];
    std::string server(fuzz::textOf(data + 1, size - 1));
    // The lines are views into server, so this loop has to finish before the string is moved into
    // the transport.
    for (std::string_view line : tessary::text::split(server, '\n')) {
        auto parsed = tessary::SMTPClient::parseReplyLine(line);
        if (parsed.code && (*parsed.code < 0 || *parsed.code > 999))
            fuzz::fail("reply code out of range", line);
        if (parsed.continues && !parsed.code)
            fuzz::fail("continuation without a code", line);
    }

    auto transport = std::make_unique<tessary::testing::ScriptedTransport>(std::move(server), mode & 4);
    tessary::SMTPClient client(std::move(transport),
                               mode & 1 ? tessary::SecurityMode::startTLS : tessary::SecurityMode::none);
    try {
        if (mode & 2)
            client.connectAndAuthenticateXOAuth2(username, password);
        else
            client.connectAndAuthenticate(username, password);
        // Reached when authentication returns without throwing. The body has a line starting with
        // a dot, which SMTP requires to be doubled on the wire.
        client.submit("fuzz@example.com", {"to@example.com", "cc@example.com"},
                      tessary::bytesFromString("Subject: x\r\n\r\n.line\r\n"));
    } catch (const tessary::SMTPError& error) {
        requireRedacted(error);
    } catch (const tessary::TransportError&) {
    }
    // Outside the try, so it also runs after a caught error, and anything it throws counts as a
    // failure.
    client.quit();
    return 0;
}

// The SMTP submission client: greeting, EHLO, STARTTLS, AUTH (PLAIN falling back to LOGIN, or
// XOAUTH2), one message with its envelope and dot-stuffed DATA, QUIT. One client per connection;
// every command waits for its reply before the next is written (no PIPELINING).
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Bytes.h"
#include "Protocols/MailTransport.h"
#include "Protocols/SMTPError.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// One complete server reply: the code of its last numbered line (0 when none had one) and
// every line, codes included, joined by LF.
struct SMTPReply {
    int code = 0;
    std::string text;

    bool operator==(const SMTPReply&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SMTPReply& reply);

// What one reply line says about its reply (RFC 5321 section 4.2: Reply-code [ SP / "-" ] text).
struct SMTPReplyLine {
    std::optional<int> code; // absent when the line does not start with three digits
    bool continues = false;  // a numbered line whose 4th character is neither absent nor a space

    bool operator==(const SMTPReplyLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SMTPReplyLine& line);

// What an EHLO reply offers (RFC 5321 4.1.1.1, ehlo-line = ehlo-keyword *(SP ehlo-param)):
// the keywords in upper case, and the SASL mechanisms of the AUTH line (RFC 4954).
struct SMTPExtensions {
    std::set<std::string> keywords;
    std::set<std::string> authMechanisms;

    bool operator==(const SMTPExtensions&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SMTPExtensions& extensions);

// Operations may be called from any thread, one at a time (a second caller waits for the first).
class SMTPClient {
public:
    // The name we give in EHLO: an address literal, valid for every server and revealing nothing.
    static constexpr std::string_view ehloDomain = "[127.0.0.1]";
    // A reply longer than this (all its lines together) is a protocol failure; the transport
    // bounds a single line the same way.
    static constexpr std::size_t maxReplyLength = 64u * 1024u * 1024u;

    // Builds and owns an AsyncSocketTransport with the same values; no I/O.
    SMTPClient(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds);
    SMTPClient(std::unique_ptr<MailTransport> transport, SecurityMode security);
    virtual ~SMTPClient();
    SMTPClient(const SMTPClient&) = delete;
    SMTPClient& operator=(const SMTPClient&) = delete;

    // Connect, greeting, EHLO, STARTTLS in that mode, then AUTH PLAIN (or LOGIN).
    virtual void connectAndAuthenticate(const std::string& username, const std::string& password);
    // The same with AUTH XOAUTH2.
    virtual void connectAndAuthenticateXOAuth2(const std::string& username, const std::string& accessToken);
    // Builds the message, submits it to its to, cc and bcc addresses, and returns the built bytes
    // (not dot-stuffed): the Sent copy.
    virtual Bytes send(const EmailAddress& from, const OutgoingMessage& message);
    // Submits ready message bytes: MAIL FROM, one RCPT TO per recipient, DATA. Every address is
    // checked before anything is written.
    virtual void submit(std::string_view sender, const std::vector<std::string>& recipients,
                        const Bytes& data);
    // QUIT (its reply and failures ignored), then close; never fails.
    virtual void quit() noexcept;
    // Closes the transport without a word; never fails, callable from any thread (it interrupts
    // a blocked read).
    virtual void closeImmediately() noexcept;

    // CR LF line breaks only (bare CR and bare LF become CR LF) and a second dot before every
    // line that starts with one (RFC 5321 section 4.5.2).
    static Bytes dotStuff(const Bytes& data);
    static SMTPReplyLine parseReplyLine(std::string_view line);
    // Every line of the reply is read as an ehlo-line, the first (the server's name) too; the
    // old "AUTH=" form counts as AUTH.
    static SMTPExtensions parseEHLOReply(std::string_view text);
    // An envelope address as it goes between "<" and ">": CR and LF removed, trimmed; nullopt
    // when what remains holds "<", ">", white space or control characters (or is not UTF-8).
    static std::optional<std::string> cleanEnvelopeAddress(std::string_view address);

private:
    struct Command;

    SMTPReply readReply();
    SMTPReply exchange(const Command& command);
    SMTPReply sendEHLO();
    void greetAndSecure();
    void authPlain(const std::string& username, const std::string& password);
    void authLogin(const std::string& username, const std::string& password);

    std::unique_ptr<MailTransport> m_transport;
    const SecurityMode m_security;
    std::mutex m_mutex;
    SMTPExtensions m_extensions; // of the last EHLO
};

} // namespace tessary

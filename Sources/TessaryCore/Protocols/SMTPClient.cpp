// SMTP submission over a MailTransport: reply framing, EHLO and STARTTLS, the three SASL
// mechanisms, the envelope and the DATA phase.
#include "Protocols/SMTPClient.h"

#include "Platform/Crypto.h"
#include "Platform/Text.h"
#include "Protocols/AsyncSocketTransport.h"
#include "MIME/MIMEBuilder.h"
#include "Protocols/TransportError.h"
#include "Protocols/XOAuth2.h"

#include <unicode/utf8.h>

namespace tessary {

namespace {

using Lock = std::lock_guard<std::mutex>;

std::string base64(std::string_view text) {
    return crypto::base64Encode(text);
}

// The address is sent between "<" and ">" on a command line, so neither bracket may occur in it.
// The second test covers the C0 controls, DEL and the C1 controls.
bool isForbiddenInEnvelope(char32_t c) {
    if (c == '<' || c == '>')
        return true;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    return text::isWhitespaceOrNewline(c);
}

} // namespace

// A command line and the form that errors may show: secrets never reach the latter.
struct SMTPClient::Command {
    // Holds no line ending, because writeLine appends CR LF. Only exchange reads this field; error
    // texts take the redacted one.
    std::string wire;
    std::string redacted;

    static Command plain(std::string line) { return Command{line, line}; }
    static Command secret(std::string line, std::string shown) {
        return Command{std::move(line), std::move(shown)};
    }
};

std::ostream& operator<<(std::ostream& out, const SMTPReply& reply) {
    return out << "SMTPReply{" << reply.code << ", \"" << reply.text << "\"}";
}

std::ostream& operator<<(std::ostream& out, const SMTPReplyLine& line) {
    out << "SMTPReplyLine{";
    if (line.code)
        out << *line.code;
    else
        out << "no code";
    return out << (line.continues ? ", continues}" : ", last}");
}

std::ostream& operator<<(std::ostream& out, const SMTPExtensions& extensions) {
    out << "SMTPExtensions{keywords=[";
    for (const auto& keyword : extensions.keywords)
        out << ' ' << keyword;
    out << " ], auth=[";
    for (const auto& mechanism : extensions.authMechanisms)
        out << ' ' << mechanism;
    return out << " ]}";
}

// The mode is used twice: the transport gets it for connecting, and m_security decides whether
// greetAndSecure sends STARTTLS.
SMTPClient::SMTPClient(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds)
    : m_transport(std::make_unique<AsyncSocketTransport>(std::move(host), port, security, timeoutSeconds)),
      m_security(security) {}

// Takes ownership of the given transport, which must not be connected yet, since greetAndSecure
// connects it.
SMTPClient::SMTPClient(std::unique_ptr<MailTransport> transport, SecurityMode security)
    : m_transport(std::move(transport)), m_security(security) {}

SMTPClient::~SMTPClient() = default;

// Reply-line = Reply-code [ SP textstring ] / Reply-code "-" [ textstring ] (RFC 5321 4.2).
SMTPReplyLine SMTPClient::parseReplyLine(std::string_view line) {
    SMTPReplyLine result;
    // Without three leading digits the result has no code, which readReply takes as the end of the
    // reply.
    if (line.size() < 3)
        return result;
    int code = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        char c = line[i];
        if (c < '0' || c > '9')
            return result;
        code = code * 10 + (c - '0');
    }
    result.code = code;
    // "250-SIZE" announces another line, while "250 OK" and a bare "250" are the last one.
    result.continues = line.size() > 3 && line[3] != ' ';
    return result;
}

// Expects the text as readReply joins it, with the code still at the front of every line.
// Everything is upper-cased, so lookups such as count("PLAIN") work however the server spells its
// mechanisms.
SMTPExtensions SMTPClient::parseEHLOReply(std::string_view text) {
    SMTPExtensions extensions;
    for (std::string_view line : text::split(text, '\n')) {
        if (line.size() < 4)
            continue;
        std::vector<std::string> words = text::splitAtAsciiWhitespace(text::asciiUppercased(line.substr(4)));
        if (words.empty())
            continue;
        std::string keyword = words.front();
        // Handles the "AUTH=LOGIN PLAIN" spelling: the first word becomes "LOGIN" and the rest
        // follow, as if the line had read "AUTH LOGIN PLAIN". Mechanisms from both spellings
        // collect in the same set. A bare "AUTH=" leaves an empty word, which the loop below
        // drops.
        if (text::startsWith(keyword, "AUTH=")) {
            words.front() = keyword.substr(5);
            keyword = "AUTH";
        } else {
            words.erase(words.begin());
        }
        if (keyword == "AUTH")
            for (auto& mechanism : words)
                if (!mechanism.empty())
                    extensions.authMechanisms.insert(std::move(mechanism));
        extensions.keywords.insert(std::move(keyword));
    }
    return extensions;
}

// Gathers one reply, however many lines it has, into a single text with "\n" between lines. The
// codes stay in that text, which is why parseEHLOReply and the XOAUTH2 challenge both skip four
// characters.
SMTPReply SMTPClient::readReply() {
    SMTPReply reply;
    for (bool first = true;; first = false) {
        std::string line = m_transport->readLine();
        // Counts the separator too, so the limit holds for the joined text and is tested before
        // anything is appended.
        std::size_t length = reply.text.size() + line.size() + (first ? 0 : 1);
        if (line.size() > maxReplyLength || length > maxReplyLength) {
            // Endless continuation lines would otherwise grow without bound; the stream is
            // of no further use.
            m_transport->close();
            throw TransportError::lineTooLong();
        }
        if (!first)
            reply.text.push_back('\n');
        reply.text.append(line);
        SMTPReplyLine parsed = parseReplyLine(line);
        // A line without a code ends the reply at once, since nothing says that more will follow
        // and another read could block until the timeout.
        if (!parsed.code)
            return reply;
        // Each line overwrites the code, so the last coded line decides.
        reply.code = *parsed.code;
        if (!parsed.continues)
            return reply;
    }
}

// Commands and replies go strictly in turn: each reply must be read before the next command, or
// later replies would be matched to the wrong one. Judging the code is left to the caller.
SMTPReply SMTPClient::exchange(const Command& command) {
    m_transport->writeLine(command.wire);
    return readReply();
}

SMTPReply SMTPClient::sendEHLO() {
    Command command = Command::plain("EHLO " + std::string(ehloDomain));
    SMTPReply reply = exchange(command);
    if (reply.code != 250)
        throw SMTPError::unexpectedReply(250, reply.text, command.redacted);
    // Replaces the whole set rather than adding to it, and only after a 250. Choosing the login
    // mechanism relies on this set.
    m_extensions = parseEHLOReply(reply.text);
    return reply;
}

// Brings the connection to the point where credentials may be sent: connect, greeting, EHLO and,
// in STARTTLS mode, the upgrade with a second EHLO. Both callers already hold m_mutex; it is not
// recursive, so locking here again would deadlock.
void SMTPClient::greetAndSecure() {
    m_transport->connect();
    SMTPReply greeting = readReply();
    // The server speaks first, so its greeting has to be read before EHLO; otherwise it would be
    // taken for the EHLO reply.
    if (greeting.code != 220)
        throw SMTPError::unexpectedReply(220, greeting.text);
    sendEHLO();
    if (m_security != SecurityMode::startTLS)
        return;
    // Sent in this mode whether or not the EHLO reply offers it: a server that cannot refuses,
    // and we never go on in plain text.
    Command command = Command::plain("STARTTLS");
    SMTPReply reply = exchange(command);
    // Throwing here keeps the login from running at all when the upgrade is refused.
    if (reply.code != 220)
        throw SMTPError::unexpectedReply(220, reply.text, command.redacted);
    // Refuses (and closes) when the server sent anything after its 220 in plain text.
    m_transport->upgradeToTLS();
    // The capabilities seen before TLS are not to be trusted; the second EHLO replaces them.
    sendEHLO();
}

void SMTPClient::connectAndAuthenticate(const std::string& username, const std::string& password) {
    Lock lock(m_mutex);
    greetAndSecure();
    // LOGIN is tried whenever PLAIN is not listed, even if the server did not announce LOGIN
    // either; a server without it refuses in authLogin.
    if (m_extensions.authMechanisms.count("PLAIN"))
        authPlain(username, password);
    else
        authLogin(username, password);
}

// RFC 4616: authzid NUL authcid NUL passwd, with an empty authorization identity.
void SMTPClient::authPlain(const std::string& username, const std::string& password) {
    std::string message;
    message.reserve(username.size() + password.size() + 2);
    // User "u" with password "p" gives the four bytes NUL u NUL p. The NULs are pushed as
    // characters because a C string literal would end at the first one.
    message.push_back('\0');
    message.append(username);
    message.push_back('\0');
    message.append(password);
    // The credentials travel with the command itself, so a single reply settles the attempt.
    SMTPReply reply = exchange(Command::secret("AUTH PLAIN " + base64(message), "AUTH PLAIN <credentials>"));
    if (reply.code == 235)
        return;
    // Some servers list PLAIN and refuse it; LOGIN on the same connection is the fallback.
    authLogin(username, password);
}

// Three exchanges in fixed order: 334 to the command, 334 to the user name, 235 to the password.
// Any other code throws with the server's text and the redacted form of the step that failed.
// After a refused PLAIN, this is the error the caller sees.
void SMTPClient::authLogin(const std::string& username, const std::string& password) {
    Command start = Command::plain("AUTH LOGIN");
    SMTPReply reply = exchange(start);
    if (reply.code != 334)
        throw SMTPError::authenticationFailed(reply.text, start.redacted);
    // The prompts' texts are not examined: user name first, password second.
    Command user = Command::secret(base64(username), "<user name>");
    reply = exchange(user);
    if (reply.code != 334)
        throw SMTPError::authenticationFailed(reply.text, user.redacted);
    Command secret = Command::secret(base64(password), "<password>");
    reply = exchange(secret);
    if (reply.code != 235)
        throw SMTPError::authenticationFailed(reply.text, secret.redacted);
}

// Sends the token without looking at the announced mechanisms, and has no fallback to a password
// login.
void SMTPClient::connectAndAuthenticateXOAuth2(const std::string& username, const std::string& accessToken) {
    Lock lock(m_mutex);
    greetAndSecure();
    Command command = Command::secret("AUTH XOAUTH2 " + XOAuth2::saslInitialResponse(username, accessToken),
                                      "AUTH XOAUTH2 <credentials>");
    SMTPReply reply = exchange(command);
    if (reply.code == 235)
        return;
    if (reply.code == 334) {
        // RFC 7628-style error challenge: an empty response ends the exchange, and the server's
        // final reply carries the outcome.
        std::string challenge = reply.text.size() < 5 ? std::string() : reply.text.substr(4);
        // The challenge is the text after "334 ", or empty when the reply holds nothing beyond it.
        // A challenge that yields no detail only shortens the error message.
        std::optional<std::string> detail = XOAuth2::decodeChallenge(challenge);
        Command empty = Command::plain("");
        // The empty command goes out as a bare CR LF. Reading the answer also leaves no reply
        // pending on the stream.
        SMTPReply final = exchange(empty);
        if (detail)
            throw SMTPError::authenticationFailed("XOAUTH2 发信认证被拒绝（" + *detail + "）：" + final.text,
                                                  command.redacted);
        throw SMTPError::authenticationFailed("XOAUTH2 发信认证被拒绝：" + final.text, command.redacted);
    }
    throw SMTPError::authenticationFailed("XOAUTH2 发信认证失败：" + reply.text, command.redacted);
}

std::optional<std::string> SMTPClient::cleanEnvelopeAddress(std::string_view address) {
    std::string cleaned = text::trimmed(text::removingCharacters(address, "\r\n"));
    // Anything that could close the path or start ESMTP parameters or a new command is refused
    // rather than sent.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(cleaned.data());
    std::int32_t length = static_cast<std::int32_t>(cleaned.size());
    // U8_NEXT moves offset past one code point, hence no increment in the loop. It sets c below
    // zero for ill-formed UTF-8, which is refused; other characters beyond ASCII pass.
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || isForbiddenInEnvelope(static_cast<char32_t>(c)))
            return std::nullopt;
    }
    return cleaned;
}

namespace {

// How a refused address appears in the error: control characters shown as U+FFFD so the text
// stays on one line.
std::string shownAddress(std::string_view address) {
    std::string shown;
    // Replacing byte by byte is possible because every byte of a multi-byte UTF-8 sequence is 0x80
    // or above and so is copied untouched.
    for (unsigned char c : text::sanitizedUtf8(address)) {
        if (c < 0x20 || c == 0x7F)
            shown.append("\xEF\xBF\xBD");
        else
            shown.push_back(static_cast<char>(c));
    }
    return shown;
}

} // namespace

// Does not lock, because submit takes the mutex itself and a second lock on this thread would
// deadlock. The result is the message as built, before dot-stuffing.
Bytes SMTPClient::send(const EmailAddress& from, const OutgoingMessage& message) {
    Bytes built = MIMEBuilder::build(from, message);
    std::vector<std::string> recipients;
    recipients.reserve(message.to.size() + message.cc.size() + message.bcc.size());
    // To, Cc and Bcc all become envelope recipients in that order; an address found in two lists
    // is submitted twice.
    for (const auto* list : {&message.to, &message.cc, &message.bcc})
        for (const EmailAddress& address : *list)
            recipients.push_back(address.address);
    submit(from.address, recipients, built);
    return built;
}

// Runs one mail transaction on a connection that has already been authenticated. The mutex is held
// from the first command to the final reply, so another send cannot slip its commands in between.
void SMTPClient::submit(std::string_view sender, const std::vector<std::string>& recipients,
                        const Bytes& data) {
    Lock lock(m_mutex);
    std::optional<std::string> cleanSender = cleanEnvelopeAddress(sender);
    if (!cleanSender)
        throw SMTPError::sendFailed("发件人地址无效：" + shownAddress(sender));
    std::vector<std::string> cleanRecipients;
    cleanRecipients.reserve(recipients.size());
    // All addresses are checked before the first command goes out, so an invalid one fails without
    // the server having seen anything of this message.
    for (const std::string& recipient : recipients) {
        std::optional<std::string> cleaned = cleanEnvelopeAddress(recipient);
        if (!cleaned)
            throw SMTPError::sendFailed("收件人地址无效：" + shownAddress(recipient));
        cleanRecipients.push_back(std::move(*cleaned));
    }

    Command mailFrom = Command::plain("MAIL FROM:<" + *cleanSender + ">");
    SMTPReply reply = exchange(mailFrom);
    if (reply.code != 250)
        throw SMTPError::sendFailed(reply.text, mailFrom.redacted);
    if (cleanRecipients.empty())
        throw SMTPError::sendFailed("至少需要填写一位收件人");
    for (const std::string& recipient : cleanRecipients) {
        Command rcptTo = Command::plain("RCPT TO:<" + recipient + ">");
        reply = exchange(rcptTo);
        // 251 also means accepted: the server will forward for a user who is not local. Any other
        // code gives up the whole message, and as DATA has not been sent yet, no recipient gets
        // it.
        if (reply.code != 250 && reply.code != 251)
            throw SMTPError::sendFailed("收件人 " + recipient + " 被拒绝：" + reply.text, rcptTo.redacted);
    }
    Command dataCommand = Command::plain("DATA");
    reply = exchange(dataCommand);
    // The content may follow only after 354; sent earlier, its lines would be read as commands.
    if (reply.code != 354)
        throw SMTPError::sendFailed(reply.text, dataCommand.redacted);

    Bytes stuffed = dotStuff(data);
    m_transport->write(stuffed);
    // The end marker is a line holding a single dot. Content ending in CR LF needs only ".\r\n";
    // the longer form there would add an empty line to the message. Testing for CR LF is enough
    // because dotStuff leaves no other line break. Empty content takes the longer form.
    bool endsWithLineBreak =
        stuffed.size() >= 2 && stuffed[stuffed.size() - 2] == '\r' && stuffed.back() == '\n';
    m_transport->write(std::string_view(endsWithLineBreak ? ".\r\n" : "\r\n.\r\n"));
    reply = readReply();
    if (reply.code != 250)
        throw SMTPError::sendFailed(reply.text, "<end of data>");
}

// Makes content fit for DATA: every line break becomes CR LF, and a line starting with a dot gets
// a second one, so that no line can pass for the end marker. ".a\n..b" becomes "..a\r\n...b".
Bytes SMTPClient::dotStuff(const Bytes& data) {
    Bytes out;
    out.reserve(data.size() + 64);
    bool lineStart = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint8_t byte = data[i];
        if (byte == '\n' || byte == '\r') {
            // Treats CR LF as one break; without the skip, the LF would add an empty line.
            if (byte == '\r' && i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            out.push_back('\r');
            out.push_back('\n');
            lineStart = true;
            continue;
        }
        if (lineStart && byte == '.')
            out.push_back('.');
        out.push_back(byte);
        // Only the first byte of a line can need doubling; dots further on are copied as they are.
        lineStart = false;
    }
    return out;
}

// Waits for the mutex, so a submission running on another thread finishes first. Failures are
// swallowed, and the transport is closed on each path.
void SMTPClient::quit() noexcept {
    Lock lock(m_mutex);
    bool written = false;
    try {
        m_transport->writeLine("QUIT");
        written = true;
    } catch (...) {
    }
    // The farewell reply is awaited only if QUIT went out, as a failed write would leave nothing
    // to wait for.
    if (written) {
        try {
            readReply();
        } catch (...) {
        }
    }
    m_transport->close();
}

// The interrupted call on the other thread fails with a TransportError, and unwinding there
// releases the mutex.
void SMTPClient::closeImmediately() noexcept {
    // No lock: this must get through while another thread is blocked in a read.
    m_transport->close();
}

} // namespace tessary

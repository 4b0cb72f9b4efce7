// IMAP client operations: framing of replies, tagged completions, login, mailboxes, messages
// and IDLE. Parsing of complete responses lives in IMAPResponseParser.
#include "Protocols/IMAPClient.h"

#include "Models/TessaryVersion.h"
#include "Platform/Text.h"
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/ModifiedUTF7.h"
#include "Protocols/TransportError.h"
#include "Protocols/XOAuth2.h"

#include "TessaryBuildConfig.h"

#include <algorithm>
#include <cstdio>

namespace tessary {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::string uidList(const std::vector<std::uint32_t>& uids) {
    std::string list;
    for (std::uint32_t uid : uids) {
        if (uid == 0)
            continue;
        if (!list.empty())
            list.push_back(',');
        list.append(std::to_string(uid));
    }
    return list;
}

// UID STORE adding or removing one system flag, without the untagged FETCH echo.
IMAPCommand storeFlag(const std::string& list, bool add, std::string_view flag) {
    return IMAPCommand("UID STORE " + list + (add ? " +FLAGS.SILENT (" : " -FLAGS.SILENT (") + std::string(flag) + ")");
}

std::string upper(std::string_view line) { return text::asciiUppercased(line); }

} // namespace

IMAPClient::IMAPClient(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds)
    : m_transport(std::make_unique<AsyncSocketTransport>(std::move(host), port, security, timeoutSeconds)),
      m_security(security) {}

IMAPClient::IMAPClient(std::unique_ptr<MailTransport> transport, SecurityMode security)
    : m_transport(std::move(transport)), m_security(security) {}

IMAPClient::~IMAPClient() = default;

std::string_view IMAPClient::supportEmail() { return buildconfig::supportEmail; }

std::int64_t IMAPClient::tagCounter() const {
    Lock lock(m_mutex);
    return m_tagCounter;
}

bool IMAPClient::idSent() const {
    Lock lock(m_mutex);
    return m_idSent;
}

std::set<std::string> IMAPClient::capabilities() const {
    Lock lock(m_mutex);
    return m_capabilities;
}

bool IMAPClient::hasCapability(std::string_view name) const {
    Lock lock(m_mutex);
    return m_capabilities.count(std::string(name)) > 0;
}

IMAPConnectionState IMAPClient::state() const {
    Lock lock(m_mutex);
    return m_state;
}

// ---- Command layer -------------------------------------------------------------------------

std::string IMAPClient::nextTag() {
    ++m_tagCounter;
    char tag[32];
    std::snprintf(tag, sizeof tag, "A%04lld", static_cast<long long>(m_tagCounter));
    return tag;
}

void IMAPClient::recordCapabilities(std::string_view line) {
    for (auto& name : IMAPResponseParser::capabilityNames(line))
        m_capabilities.insert(std::move(name));
}

IMAPResponseItem IMAPClient::readLogicalResponse() {
    IMAPResponseItem item;
    for (;;) {
        std::string physical = m_transport->readLine();
        auto literal = IMAPResponseParser::trailingLiteralLength(physical);
        item.line.append(physical);
        if (!literal)
            return item;
        item.literals.push_back(m_transport->readExact(static_cast<std::size_t>(*literal)));
        item.line.push_back('\n');
    }
}

std::vector<IMAPResponseItem> IMAPClient::sendCommand(const IMAPCommand& command) {
    std::string tag = nextTag();
    m_transport->writeLine(tag + " " + command.wire());
    std::vector<IMAPResponseItem> responses;
    for (;;) {
        IMAPResponseItem item = readLogicalResponse();
        recordCapabilities(item.line);
        if (auto rest = IMAPResponseParser::taggedRest(item.line, tag)) {
            if (IMAPResponseParser::isOK(*rest))
                return responses;
            throw IMAPError::commandFailed(command.redacted(), std::string(*rest));
        }
        responses.push_back(std::move(item));
    }
}

// ---- Connection and login ------------------------------------------------------------------

void IMAPClient::connect() {
    Lock lock(m_mutex);
    m_transport->connect();
    std::string greeting = m_transport->readLine();
    std::string greetingUpper = upper(greeting);
    bool preauth = text::startsWith(greetingUpper, "* PREAUTH");
    if (!text::startsWith(greetingUpper, "* OK") && !preauth)
        throw IMAPError::greetingFailed(greeting);
    recordCapabilities(greeting);
    if (m_security == SecurityMode::startTLS) {
        sendCommand(IMAPCommand("STARTTLS"));
        m_transport->upgradeToTLS();
        // What the server said before TLS cannot be trusted.
        m_capabilities.clear();
    }
    m_state = preauth ? IMAPConnectionState::authenticated : IMAPConnectionState::notAuthenticated;
}

void IMAPClient::login(const std::string& username, const std::string& password, bool sendIMAPID) {
    Lock lock(m_mutex);
    try {
        sendCommand(IMAPCommand("LOGIN").secret(username).secret(password));
    } catch (const IMAPError& error) {
        if (error.kind() == IMAPError::Kind::commandFailed)
            throw IMAPError::authenticationFailed(error.response());
        throw;
    }
    m_state = IMAPConnectionState::authenticated;
    if (sendIMAPID)
        sendClientID();
}

void IMAPClient::authenticateXOAuth2(const std::string& username, const std::string& accessToken, bool sendIMAPID) {
    Lock lock(m_mutex);
    std::string tag = nextTag();
    // Sent on the command line whether or not the server announced SASL-IR; never echoed.
    m_transport->writeLine(tag + " AUTHENTICATE XOAUTH2 " + XOAuth2::saslInitialResponse(username, accessToken));
    std::optional<std::string> challenge;
    for (;;) {
        std::string line = m_transport->readLine();
        if (text::startsWith(line, "+")) {
            if (auto summary = XOAuth2::decodeChallenge(text::spaceTrimmed(std::string_view(line).substr(1))))
                challenge = summary;
            // An empty answer asks the server to finish with its tagged reply.
            m_transport->writeLine("");
            continue;
        }
        if (auto rest = IMAPResponseParser::taggedRest(line, tag)) {
            recordCapabilities(line);
            if (IMAPResponseParser::isOK(*rest)) {
                m_state = IMAPConnectionState::authenticated;
                if (sendIMAPID)
                    sendClientID();
                return;
            }
            if (challenge)
                throw IMAPError::authenticationFailed("XOAUTH2 认证被拒绝（" + *challenge + "）：" + std::string(*rest));
            throw IMAPError::authenticationFailed("XOAUTH2 认证被拒绝：" + std::string(*rest));
        }
        recordCapabilities(line);
    }
}

void IMAPClient::sendClientID() {
    Lock lock(m_mutex);
    if (m_idSent)
        return;
    std::string parameters;
    for (std::string_view piece : {std::string_view("name"), std::string_view("Tessary"), std::string_view("version"),
                                   TessaryVersion::current, std::string_view("vendor"), std::string_view("Tessary"),
                                   std::string_view("support-email"), supportEmail()}) {
        if (!parameters.empty())
            parameters.push_back(' ');
        parameters.append(quote(piece));
    }
    try {
        sendCommand(IMAPCommand("ID (" + parameters + ")"));
    } catch (const IMAPError&) {
    } catch (const TransportError&) {
    }
    m_idSent = true;
}

void IMAPClient::logout() {
    Lock lock(m_mutex);
    try {
        sendCommand(IMAPCommand("LOGOUT"));
    } catch (const IMAPError&) {
    } catch (const TransportError&) {
    }
    m_transport->close();
    m_state = IMAPConnectionState::loggedOut;
}

void IMAPClient::closeImmediately() {
    // No lock: this must get through while another thread is blocked in a read.
    m_transport->close();
}

bool IMAPClient::supportsIDLE() {
    Lock lock(m_mutex);
    for (const auto& response : sendCommand(IMAPCommand("CAPABILITY")))
        recordCapabilities(response.line);
    return m_capabilities.count("IDLE") > 0;
}

void IMAPClient::refreshCapabilities() {
    Lock lock(m_mutex);
    try {
        for (const auto& response : sendCommand(IMAPCommand("CAPABILITY")))
            recordCapabilities(response.line);
    } catch (const IMAPError&) {
    } catch (const TransportError&) {
    }
}

// ---- Mailboxes -----------------------------------------------------------------------------

std::vector<IMAPMailboxInfo> IMAPClient::listMailboxes() {
    Lock lock(m_mutex);
    std::vector<IMAPMailboxInfo> mailboxes;
    for (const auto& response : sendCommand(IMAPCommand("LIST \"\" \"*\"")))
        if (auto info = IMAPResponseParser::parseListLine(response.line, response.literals); info && info->isSelectable)
            mailboxes.push_back(std::move(*info));
    return mailboxes;
}

IMAPSelectStatus IMAPClient::select(const std::string& mailbox) { return openMailbox("SELECT", mailbox); }

IMAPSelectStatus IMAPClient::examine(const std::string& mailbox) { return openMailbox("EXAMINE", mailbox); }

IMAPSelectStatus IMAPClient::openMailbox(std::string_view commandName, const std::string& mailbox) {
    Lock lock(m_mutex);
    IMAPCommand command(commandName);
    command.quoted(mailbox);
    std::vector<IMAPResponseItem> responses;
    try {
        responses = sendCommand(command);
    } catch (const IMAPError& error) {
        if (error.kind() != IMAPError::Kind::commandFailed)
            throw;
        // A failed SELECT leaves no mailbox selected (RFC 3501 6.3.1).
        if (m_state == IMAPConnectionState::selected)
            m_state = IMAPConnectionState::authenticated;
        // Some providers refuse mailbox access ("Unsafe Login") until the client declares itself.
        if (text::lowercased(error.response()).find("unsafe") != std::string::npos && !m_idSent) {
            sendClientID();
            responses = sendCommand(command);
        } else {
            throw IMAPError::commandFailed(std::string(commandName) + " " + mailbox, error.response());
        }
    }
    m_state = IMAPConnectionState::selected;
    return IMAPResponseParser::parseSelectStatus(responses);
}

std::string IMAPClient::createMailbox(const std::string& name) {
    Lock lock(m_mutex);
    std::string encoded = ModifiedUTF7::encode(name);
    sendCommand(IMAPCommand("CREATE").quoted(encoded));
    return encoded;
}

std::string IMAPClient::renameMailbox(const std::string& from, const std::string& to) {
    Lock lock(m_mutex);
    std::string encoded = ModifiedUTF7::encode(to);
    sendCommand(IMAPCommand("RENAME").quoted(from).quoted(encoded));
    return encoded;
}

void IMAPClient::deleteMailbox(const std::string& mailbox) {
    Lock lock(m_mutex);
    sendCommand(IMAPCommand("DELETE").quoted(mailbox));
}

// ---- Messages ------------------------------------------------------------------------------

std::vector<std::uint32_t> IMAPClient::searchAllUIDs(std::uint32_t afterUID) {
    Lock lock(m_mutex);
    // No UID lies above the largest one, and the range "4294967296:*" cannot be formed.
    if (afterUID == UINT32_MAX)
        return {};
    auto command = afterUID == 0 ? IMAPCommand("UID SEARCH ALL")
                                 : IMAPCommand("UID SEARCH UID " + std::to_string(std::uint64_t(afterUID) + 1) + ":*");
    // "n:*" includes the highest UID even when it lies below n.
    return IMAPResponseParser::parseSearchUIDs(sendCommand(command), [afterUID](std::uint32_t uid) { return uid > afterUID; });
}

std::vector<std::uint32_t> IMAPClient::searchOlderUIDs(std::uint32_t beforeUID) {
    Lock lock(m_mutex);
    if (beforeUID < 2)
        return {};
    auto responses = sendCommand(IMAPCommand("UID SEARCH UID 1:" + std::to_string(beforeUID - 1)));
    return IMAPResponseParser::parseSearchUIDs(responses, [beforeUID](std::uint32_t uid) { return uid < beforeUID; });
}

std::map<std::uint32_t, IMAPFlagState> IMAPClient::fetchFlags(std::uint32_t from, std::uint32_t to) {
    Lock lock(m_mutex);
    if (from == 0 || from > to)
        return {};
    auto responses = sendCommand(IMAPCommand("UID FETCH " + std::to_string(from) + ":" + std::to_string(to) + " (UID FLAGS)"));
    return IMAPResponseParser::parseFlagResponses(responses);
}

std::vector<IMAPFetchedMessage> IMAPClient::fetchHeaders(const std::vector<std::uint32_t>& uids) {
    Lock lock(m_mutex);
    // UID 0 is never sent: the server would refuse the whole batch.
    std::string list = uidList(uids);
    if (list.empty())
        return {};
    auto responses = sendCommand(IMAPCommand(
        "UID FETCH " + list
        + " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES CONTENT-TYPE)])"));
    return IMAPResponseParser::parseFetchResponses(std::move(responses));
}

std::optional<IMAPFetchedMessage> IMAPClient::fetchFullMessage(std::uint32_t uid) {
    Lock lock(m_mutex);
    if (uid == 0)
        return std::nullopt;
    auto responses = sendCommand(IMAPCommand("UID FETCH " + std::to_string(uid) + " (UID FLAGS RFC822.SIZE BODY.PEEK[])"));
    for (auto& message : IMAPResponseParser::parseFetchResponses(std::move(responses)))
        if (message.uid == uid && !message.rawData.empty())
            return std::move(message);
    return std::nullopt;
}

void IMAPClient::setSeen(std::uint32_t uid, bool isRead) { setSeen(std::vector<std::uint32_t>{uid}, isRead); }

void IMAPClient::setSeen(const std::vector<std::uint32_t>& uids, bool isRead) {
    Lock lock(m_mutex);
    std::string list = uidList(uids);
    if (list.empty())
        return;
    sendCommand(storeFlag(list, isRead, "\\Seen"));
}

void IMAPClient::setFlagged(std::uint32_t uid, bool isStarred) { setFlagged(std::vector<std::uint32_t>{uid}, isStarred); }

void IMAPClient::setFlagged(const std::vector<std::uint32_t>& uids, bool isStarred) {
    Lock lock(m_mutex);
    std::string list = uidList(uids);
    if (list.empty())
        return;
    sendCommand(storeFlag(list, isStarred, "\\Flagged"));
}

void IMAPClient::expungeStep(const std::string& list) {
    // Without UIDPLUS, plain EXPUNGE removes every \Deleted message of the mailbox.
    if (m_capabilities.count("UIDPLUS"))
        sendCommand(IMAPCommand("UID EXPUNGE " + list));
    else
        sendCommand(IMAPCommand("EXPUNGE"));
}

void IMAPClient::deleteMessage(std::uint32_t uid) { deleteMessages({uid}); }

void IMAPClient::deleteMessages(const std::vector<std::uint32_t>& uids) {
    Lock lock(m_mutex);
    std::string list = uidList(uids);
    if (list.empty())
        return;
    sendCommand(storeFlag(list, true, "\\Deleted"));
    expungeStep(list);
}

void IMAPClient::moveMessage(std::uint32_t uid, const std::string& to) { moveMessages({uid}, to); }

void IMAPClient::moveMessages(const std::vector<std::uint32_t>& uids, const std::string& to) {
    Lock lock(m_mutex);
    std::string list = uidList(uids);
    if (list.empty())
        return;
    if (m_capabilities.count("MOVE")) {
        sendCommand(IMAPCommand("UID MOVE " + list).quoted(to));
        return;
    }
    // COPY first: when it fails the source is untouched.
    sendCommand(IMAPCommand("UID COPY " + list).quoted(to));
    sendCommand(storeFlag(list, true, "\\Deleted"));
    expungeStep(list);
}

void IMAPClient::emptySelectedMailbox() {
    Lock lock(m_mutex);
    sendCommand(IMAPCommand("STORE 1:* +FLAGS.SILENT (\\Deleted)"));
    sendCommand(IMAPCommand("EXPUNGE"));
}

void IMAPClient::appendMessage(const std::string& to, const Bytes& rawData, const std::vector<std::string>& flags) {
    Lock lock(m_mutex);
    std::string tag = nextTag();
    std::string flagList;
    for (const auto& flag : flags) {
        if (!flagList.empty())
            flagList.push_back(' ');
        flagList.append(flag);
    }
    m_transport->writeLine(tag + " APPEND " + quote(to) + " (" + flagList + ") {" + std::to_string(rawData.size()) + "}");
    // The message goes out only after the server's go-ahead.
    for (;;) {
        std::string line = m_transport->readLine();
        if (text::startsWith(line, "+"))
            break;
        if (text::startsWith(line, "*"))
            continue;
        if (auto rest = IMAPResponseParser::taggedRest(line, tag))
            throw IMAPError::commandFailed("APPEND", std::string(*rest));
        throw IMAPError::commandFailed("APPEND", line);
    }
    m_transport->write(rawData);
    m_transport->writeLine("");
    for (;;) {
        std::string line = m_transport->readLine();
        if (auto rest = IMAPResponseParser::taggedRest(line, tag)) {
            if (IMAPResponseParser::isOK(*rest))
                return;
            throw IMAPError::commandFailed("APPEND", std::string(*rest));
        }
    }
}

// ---- IDLE ----------------------------------------------------------------------------------

bool IMAPClient::idleWaitForChange(std::stop_token stop) {
    Lock lock(m_mutex);
    if (stop.stop_requested())
        return false;
    // A stop closes the transport, which wakes the blocked read.
    std::stop_callback onStop(stop, [this] { m_transport->close(); });
    try {
        return idleWait();
    } catch (const TransportError&) {
        if (stop.stop_requested())
            return false;
        throw;
    }
}

bool IMAPClient::idleWait() {
    std::string tag = nextTag();
    m_transport->writeLine(tag + " IDLE");
    bool changeSeen = false;
    for (;;) {
        IMAPResponseItem item = readLogicalResponse();
        const std::string& line = item.line;
        if (text::startsWith(line, "+")) {
            if (changeSeen) {
                sendDoneAndConsumeTaggedCompletion(tag);
                return true;
            }
            break;
        }
        if (auto rest = IMAPResponseParser::taggedRest(line, tag))
            throw IMAPError::commandFailed("IDLE", std::string(*rest));
        if (text::startsWith(line, "*")) {
            std::string lineUpper = upper(line);
            if (text::startsWith(lineUpper, "* BYE"))
                return false;
            if (IMAPResponseParser::isIdleChangeLine(lineUpper))
                changeSeen = true;
        }
    }
    for (;;) {
        IMAPResponseItem item;
        try {
            item = readLogicalResponse();
        } catch (const TransportError& error) {
            if (error.kind() != TransportError::Kind::timeout)
                throw;
            m_transport->close();
            return false;
        }
        if (IMAPResponseParser::taggedRest(item.line, tag))
            return false;
        std::string lineUpper = upper(item.line);
        if (text::startsWith(lineUpper, "* BYE"))
            return false;
        if (text::startsWith(lineUpper, "* ") && IMAPResponseParser::isIdleChangeLine(lineUpper)) {
            sendDoneAndConsumeTaggedCompletion(tag);
            return true;
        }
    }
}

void IMAPClient::sendDoneAndConsumeTaggedCompletion(const std::string& tag) {
    m_transport->writeLine("DONE");
    for (;;) {
        IMAPResponseItem item = readLogicalResponse();
        if (IMAPResponseParser::taggedRest(item.line, tag))
            return;
    }
}

} // namespace tessary

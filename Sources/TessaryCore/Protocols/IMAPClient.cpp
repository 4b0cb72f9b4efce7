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
#include <deque>

namespace tessary {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The error of a command the server refused; an answer that says the mailbox is not ready yet is
// told apart here, once, so callers decide by the error's kind.
IMAPError refusal(std::string command, std::string answer) {
    if (IMAPError::saysServerBusy(answer))
        return IMAPError::serverBusy(std::move(answer));
    return IMAPError::commandFailed(std::move(command), std::move(answer));
}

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

// A UID SEARCH of a range, with the test its answer's UIDs pass: a server may answer with UIDs
// outside the range ("n:*" includes the highest UID even when it lies below n).
struct UIDSearch {
    IMAPCommand command;
    std::function<bool(std::uint32_t)> keeps;
};

// The search of searchAllUIDs (afterUID below UINT32_MAX).
UIDSearch newerUIDSearch(std::uint32_t afterUID) {
    return {afterUID == 0
                ? IMAPCommand("UID SEARCH ALL")
                : IMAPCommand("UID SEARCH UID " + std::to_string(std::uint64_t(afterUID) + 1) + ":*"),
            [afterUID](std::uint32_t uid) { return uid > afterUID; }};
}

// The search of searchOlderUIDs (beforeUID above 1).
UIDSearch olderUIDSearch(std::uint32_t beforeUID) {
    return {IMAPCommand("UID SEARCH UID 1:" + std::to_string(beforeUID - 1)),
            [beforeUID](std::uint32_t uid) { return uid < beforeUID; }};
}

// The search sent behind a mailbox to open, if it has one.
std::optional<UIDSearch> searchBehind(const IMAPClient::MailboxToOpen& then) {
    if (then.searchAfterUID)
        return newerUIDSearch(*then.searchAfterUID);
    if (then.searchBeforeUID && *then.searchBeforeUID >= 2)
        return olderUIDSearch(*then.searchBeforeUID);
    return std::nullopt;
}

// Whether `line` completes one of the commands sent ahead (an EXAMINE and its SEARCH); if so, its
// completion is kept in `early` for its turn.
bool keptAheadCompletion(std::string_view line,
                         const std::optional<std::pair<std::string, std::string>>& aheadTags,
                         std::map<std::string, std::string, std::less<>>& early) {
    if (aheadTags)
        for (const std::string* tag : {&aheadTags->first, &aheadTags->second})
            if (!tag->empty())
                if (auto rest = IMAPResponseParser::taggedRest(line, *tag)) {
                    early.emplace(*tag, std::string(*rest));
                    return true;
                }
    return false;
}

std::string headerFetchCommand(const std::string& list) {
    return "UID FETCH " + list
           + " (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO CC SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES "
             "CONTENT-TYPE)])";
}

// UID STORE adding or removing one system flag, without the untagged FETCH echo.
IMAPCommand storeFlag(const std::string& list, bool add, std::string flag) {
    IMAPCommand command("UID STORE " + list);
    command.atom(add ? "+FLAGS.SILENT" : "-FLAGS.SILENT").flagList({std::move(flag)});
    return command;
}

// "256 MiB", or the byte count when it is not a whole number of MiB.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " 字节";
}

std::string upper(std::string_view line) { return text::asciiUppercased(line); }

// The one check of a mailbox name for every command that names one: CR, LF and NUL cannot stand
// in a quoted string and are left out, before CREATE and RENAME encode a new name too, so the
// mailbox CREATE makes is the one SELECT, RENAME and MOVE reach under the same name.
std::string mailboxName(std::string_view name) {
    return text::removingCharacters(name, std::string_view("\r\n\0", 3));
}

// The server said no (NO, or a busy server's refusal): the connection itself is still in step.
bool isRefusal(const IMAPError& error) {
    return error.kind() == IMAPError::Kind::commandFailed || error.kind() == IMAPError::Kind::serverBusy;
}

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

void IMAPClient::setMaxReplyBytes(std::size_t limit) {
    Lock lock(m_mutex);
    m_maxReplyBytes = limit;
}

// ---- Command layer -------------------------------------------------------------------------

std::string IMAPClient::nextTag() {
    if (m_failedAhead)
        std::rethrow_exception(m_failedAhead);
    // A mailbox opened ahead answers only the next command: any other changes what it stands for.
    m_openedAhead.reset();
    ++m_tagCounter;
    char tag[32];
    std::snprintf(tag, sizeof tag, "A%04lld", static_cast<long long>(m_tagCounter));
    return tag;
}

void IMAPClient::recordCapabilities(std::string_view line) {
    for (auto& name : IMAPResponseParser::capabilityNames(line))
        m_capabilities.insert(std::move(name));
}

void IMAPClient::charge(std::size_t& budget, std::size_t bytes) {
    if (bytes > budget) {
        // The rest of the reply is never read, so the conversation cannot go on.
        m_transport->close();
        throw IMAPError::protocolError("服务器对单条指令的响应超过 " + sizeText(m_maxReplyBytes) + "，连接已中止");
    }
    budget -= bytes;
}

IMAPResponseItem IMAPClient::readLogicalResponse(std::size_t& budget) {
    IMAPResponseItem item;
    for (;;) {
        std::string physical = m_transport->readLine();
        // Each line may become a response of its own: its record counts as well as its text.
        charge(budget, physical.size() + sizeof(IMAPResponseItem));
        auto literal = IMAPResponseParser::trailingLiteralLength(physical);
        item.line.append(physical);
        if (!literal)
            return item;
        // Charged before the read allocates it.
        charge(budget, static_cast<std::size_t>(*literal) + sizeof(Bytes));
        item.literals.push_back(m_transport->readExact(static_cast<std::size_t>(*literal)));
        item.line.push_back('\n');
    }
}

IMAPResponseItem IMAPClient::readLogicalResponse() {
    std::size_t budget = m_maxReplyBytes;
    return readLogicalResponse(budget);
}

std::vector<IMAPResponseItem> IMAPClient::readCompletion(const std::string& tag, const std::string& command,
                                                         const std::function<bool(std::string_view)>& otherCompletion) {
    std::size_t budget = m_maxReplyBytes;
    std::vector<IMAPResponseItem> responses;
    for (;;) {
        IMAPResponseItem item = readLogicalResponse(budget);
        recordCapabilities(item.line);
        if (otherCompletion(item.line))
            continue;
        if (auto rest = IMAPResponseParser::taggedRest(item.line, tag)) {
            if (IMAPResponseParser::isOK(*rest))
                return responses;
            throw refusal(command, std::string(*rest));
        }
        responses.push_back(std::move(item));
    }
}

std::vector<IMAPResponseItem> IMAPClient::sendCommand(const IMAPCommand& command, const ContinuationHandler& onContinuation) {
    const std::vector<IMAPCommand::Segment> segments = command.segments();
    std::string tag = nextTag();
    m_transport->writeLine(tag + " " + segments.front().text);
    std::size_t segment = 0;
    std::size_t budget = m_maxReplyBytes;
    std::vector<IMAPResponseItem> responses;
    for (;;) {
        // The segment just written ended in a literal announcement: its bytes wait for "+".
        const bool awaitingGoAhead = segments[segment].literal != nullptr;
        IMAPResponseItem item = readLogicalResponse(budget);
        if (text::startsWith(item.line, "+")) {
            if (awaitingGoAhead) {
                m_transport->write(*segments[segment].literal);
                ++segment;
                m_transport->writeLine(segments[segment].text);
                continue;
            }
            if (onContinuation) {
                onContinuation(item.line);
                continue;
            }
        }
        recordCapabilities(item.line);
        if (auto rest = IMAPResponseParser::taggedRest(item.line, tag)) {
            // A completion before a literal went out refuses the command, whatever its status.
            if (!awaitingGoAhead && IMAPResponseParser::isOK(*rest))
                return responses;
            throw refusal(command.redacted(), std::string(*rest));
        }
        if (awaitingGoAhead && !text::startsWith(item.line, "*"))
            throw refusal(command.redacted(), item.line);
        responses.push_back(std::move(item));
    }
}

// ---- Connection and login ------------------------------------------------------------------

void IMAPClient::connect() {
    Lock lock(m_mutex);
    m_failedAhead = nullptr;
    m_openedAhead.reset();
    m_transport->connect();
    std::string greeting = m_transport->readLine();
    std::string greetingUpper = upper(greeting);
    bool preauth = text::startsWith(greetingUpper, "* PREAUTH");
    if (!text::startsWith(greetingUpper, "* OK") && !preauth) {
        if (IMAPError::saysServerBusy(greeting))
            throw IMAPError::serverBusy(greeting);
        throw IMAPError::greetingFailed(greeting);
    }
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

void IMAPClient::loginAndOpen(const std::string& username, const std::string& password, bool sendIMAPID,
                              const MailboxToOpen& then) {
    Lock lock(m_mutex);
    if (sendIMAPID && !m_idSent) {
        login(username, password, sendIMAPID);
        return;
    }
    IMAPCommand command("LOGIN");
    command.secret(username).secret(password);
    const std::string tag = nextTag();
    m_transport->writeLine(tag + " " + command.segments().front().text);
    const std::optional<std::pair<std::string, std::string>> aheadTags = sendMailboxToOpen(then);
    std::map<std::string, std::string, std::less<>> early;
    auto isAheadCompletion = [&](std::string_view line) {
        return keptAheadCompletion(line, aheadTags, early);
    };
    try {
        readCompletion(tag, command.redacted(), isAheadCompletion);
    } catch (const IMAPError& error) {
        // The commands behind it were refused too; they are read, so a caller that goes on finds
        // the conversation in step, and the LOGIN's own refusal is what is reported.
        if (aheadTags)
            try {
                readMailboxToOpen(then, *aheadTags, early);
            } catch (const IMAPError&) {
            } catch (const TransportError&) {
            }
        m_openedAhead.reset();
        m_state = IMAPConnectionState::notAuthenticated;
        if (error.kind() == IMAPError::Kind::commandFailed)
            throw IMAPError::authenticationFailed(error.response());
        throw;
    }
    m_state = IMAPConnectionState::authenticated;
    if (aheadTags)
        readMailboxToOpen(then, *aheadTags, early);
}

void IMAPClient::authenticateXOAuth2(const std::string& username, const std::string& accessToken, bool sendIMAPID) {
    Lock lock(m_mutex);
    // The initial response goes on the command line whether or not the server announced SASL-IR.
    IMAPCommand command("AUTHENTICATE XOAUTH2");
    command.secretAtom(XOAuth2::saslInitialResponse(username, accessToken));
    std::optional<std::string> challenge;
    try {
        sendCommand(command, [&](std::string_view line) {
            if (auto summary = XOAuth2::decodeChallenge(text::spaceTrimmed(line.substr(1))))
                challenge = summary;
            // An empty answer asks the server to finish with its tagged reply.
            m_transport->writeLine("");
        });
    } catch (const IMAPError& error) {
        if (error.kind() != IMAPError::Kind::commandFailed)
            throw;
        if (challenge)
            throw IMAPError::authenticationFailed("XOAUTH2 认证被拒绝（" + *challenge + "）：" + error.response());
        throw IMAPError::authenticationFailed("XOAUTH2 认证被拒绝：" + error.response());
    }
    m_state = IMAPConnectionState::authenticated;
    if (sendIMAPID)
        sendClientID();
}

void IMAPClient::sendClientID() {
    Lock lock(m_mutex);
    if (m_idSent)
        return;
    IMAPCommand command("ID");
    command.quotedList({"name", "Tessary", "version", TessaryVersion::current, "vendor", "Tessary", "support-email",
                        supportEmail()});
    try {
        sendCommand(command);
    } catch (const IMAPError&) {
    } catch (const TransportError&) {
    }
    m_idSent = true;
}

void IMAPClient::logout() {
    Lock lock(m_mutex);
    if (m_state == IMAPConnectionState::loggedOut) {
        m_transport->close();
        return;
    }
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
    if (commandName == "EXAMINE")
        if (auto ahead = takeOpenedAhead(mailbox, std::nullopt))
            return ahead->status;
    IMAPCommand command(commandName);
    command.quoted(mailboxName(mailbox));
    std::vector<IMAPResponseItem> responses;
    try {
        responses = sendCommand(command);
    } catch (const IMAPError& error) {
        if (!isRefusal(error))
            throw;
        responses = reopenAfterRefusal(commandName, mailbox, command, error);
    }
    m_state = IMAPConnectionState::selected;
    return IMAPResponseParser::parseSelectStatus(responses);
}

std::vector<IMAPResponseItem> IMAPClient::reopenAfterRefusal(std::string_view commandName,
                                                             const std::string& mailbox,
                                                             const IMAPCommand& command,
                                                             const IMAPError& error) {
    // A failed SELECT leaves no mailbox selected (RFC 3501 6.3.1).
    if (m_state == IMAPConnectionState::selected)
        m_state = IMAPConnectionState::authenticated;
    if (error.kind() == IMAPError::Kind::serverBusy)
        throw error;
    // Some providers refuse mailbox access ("Unsafe Login") until the client declares itself.
    if (text::lowercased(error.response()).find("unsafe") != std::string::npos && !m_idSent) {
        sendClientID();
        return sendCommand(command);
    }
    throw IMAPError::commandFailed(std::string(commandName) + " " + mailbox, error.response());
}

IMAPClient::ExaminedMailbox IMAPClient::examineAndSearchUIDs(const std::string& mailbox,
                                                             std::uint32_t afterUID) {
    Lock lock(m_mutex);
    if (afterUID == UINT32_MAX)
        return {examine(mailbox), {}};
    if (auto ahead = takeOpenedAhead(mailbox, afterUID))
        return std::move(*ahead);
    const UIDSearch search = newerUIDSearch(afterUID);
    return examineAndSearch(mailbox, search.command, search.keeps, [&] { return searchAllUIDs(afterUID); });
}

IMAPClient::ExaminedMailbox IMAPClient::examineAndSearchOlderUIDs(const std::string& mailbox,
                                                                  std::uint32_t beforeUID) {
    Lock lock(m_mutex);
    if (beforeUID < 2)
        return {examine(mailbox), {}};
    if (auto ahead = takeOpenedAhead(mailbox, std::nullopt, beforeUID))
        return std::move(*ahead);
    const UIDSearch search = olderUIDSearch(beforeUID);
    return examineAndSearch(mailbox, search.command, search.keeps,
                            [&] { return searchOlderUIDs(beforeUID); });
}

IMAPClient::ExaminedMailbox
IMAPClient::examineAndSearch(const std::string& mailbox, const IMAPCommand& search,
                             const std::function<bool(std::uint32_t)>& keep,
                             const std::function<std::vector<std::uint32_t>()>& searchAlone) {
    IMAPCommand examineCommand("EXAMINE");
    examineCommand.quoted(mailboxName(mailbox));
    const std::vector<IMAPCommand::Segment> segments = examineCommand.segments();
    // A name sent as a literal waits for the server's go-ahead, so nothing can follow it at once.
    if (segments.size() != 1) {
        IMAPSelectStatus status = examine(mailbox);
        return {status, searchAlone()};
    }
    const std::string examineTag = nextTag();
    m_transport->writeLine(examineTag + " " + segments.front().text);
    const std::string searchTag = nextTag();
    m_transport->writeLine(searchTag + " " + search.segments().front().text);

    std::optional<std::string> searchEnded; // a completion the server sent ahead of the EXAMINE's
    auto isSearchCompletion = [&](std::string_view line) {
        if (auto rest = IMAPResponseParser::taggedRest(line, searchTag)) {
            searchEnded = std::string(*rest);
            return true;
        }
        return false;
    };
    std::vector<IMAPResponseItem> examined;
    std::optional<IMAPError> examineRefused;
    try {
        examined = readCompletion(examineTag, examineCommand.redacted(), isSearchCompletion);
    } catch (const IMAPError& error) {
        if (!isRefusal(error))
            throw;
        examineRefused = error;
    }
    // The search's answer is read whatever became of the EXAMINE, so the next command finds the
    // conversation where it expects it.
    std::vector<IMAPResponseItem> searched;
    std::exception_ptr searchRefused;
    try {
        if (!searchEnded)
            searched = readCompletion(searchTag, search.redacted(), [](std::string_view) { return false; });
        else if (!IMAPResponseParser::isOK(*searchEnded))
            throw refusal(search.redacted(), *searchEnded);
    } catch (const IMAPError&) {
        searchRefused = std::current_exception();
    }
    if (examineRefused) {
        // The search ran with no mailbox open; it goes again once the mailbox is.
        IMAPSelectStatus status = IMAPResponseParser::parseSelectStatus(
            reopenAfterRefusal("EXAMINE", mailbox, examineCommand, *examineRefused));
        m_state = IMAPConnectionState::selected;
        return {status, searchAlone()};
    }
    m_state = IMAPConnectionState::selected;
    IMAPSelectStatus status = IMAPResponseParser::parseSelectStatus(examined);
    if (searchRefused)
        std::rethrow_exception(searchRefused);
    return {status, IMAPResponseParser::parseSearchUIDs(searched, keep)};
}

std::string IMAPClient::createMailbox(const std::string& name) {
    Lock lock(m_mutex);
    std::string encoded = ModifiedUTF7::encode(mailboxName(name));
    sendCommand(IMAPCommand("CREATE").quoted(encoded));
    return encoded;
}

std::string IMAPClient::renameMailbox(const std::string& from, const std::string& to) {
    Lock lock(m_mutex);
    std::string encoded = ModifiedUTF7::encode(mailboxName(to));
    sendCommand(IMAPCommand("RENAME").quoted(mailboxName(from)).quoted(encoded));
    return encoded;
}

void IMAPClient::deleteMailbox(const std::string& mailbox) {
    Lock lock(m_mutex);
    sendCommand(IMAPCommand("DELETE").quoted(mailboxName(mailbox)));
}

// ---- Messages ------------------------------------------------------------------------------

std::vector<std::uint32_t> IMAPClient::searchAllUIDs(std::uint32_t afterUID) {
    Lock lock(m_mutex);
    // No UID lies above the largest one, and the range "4294967296:*" cannot be formed.
    if (afterUID == UINT32_MAX)
        return {};
    const UIDSearch search = newerUIDSearch(afterUID);
    return IMAPResponseParser::parseSearchUIDs(sendCommand(search.command), search.keeps);
}

std::vector<std::uint32_t> IMAPClient::searchOlderUIDs(std::uint32_t beforeUID) {
    Lock lock(m_mutex);
    if (beforeUID < 2)
        return {};
    const UIDSearch search = olderUIDSearch(beforeUID);
    return IMAPResponseParser::parseSearchUIDs(sendCommand(search.command), search.keeps);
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
    auto responses = sendCommand(IMAPCommand(headerFetchCommand(list)));
    return IMAPResponseParser::parseFetchResponses(std::move(responses), IMAPResponseParser::headerFieldsSection);
}

std::optional<IMAPClient::ExaminedMailbox>
IMAPClient::takeOpenedAhead(const std::string& mailbox, std::optional<std::uint32_t> searchAfterUID,
                            std::optional<std::uint32_t> searchBeforeUID) {
    if (m_failedAhead)
        std::rethrow_exception(m_failedAhead);
    if (!m_openedAhead || m_openedAhead->request.mailbox != mailbox ||
        (searchAfterUID && m_openedAhead->request.searchAfterUID != searchAfterUID) ||
        (searchBeforeUID && m_openedAhead->request.searchBeforeUID != searchBeforeUID))
        return std::nullopt;
    ExaminedMailbox answer = std::move(m_openedAhead->answer);
    m_openedAhead.reset();
    return answer;
}

std::optional<std::pair<std::string, std::string>> IMAPClient::sendMailboxToOpen(const MailboxToOpen& then) {
    IMAPCommand examine("EXAMINE");
    examine.quoted(mailboxName(then.mailbox));
    const std::vector<IMAPCommand::Segment> segments = examine.segments();
    // A name sent as a literal waits for the server's go-ahead; the caller's call opens it.
    if (segments.size() != 1 || then.searchAfterUID == UINT32_MAX)
        return std::nullopt;
    std::pair<std::string, std::string> tags{nextTag(), {}};
    m_transport->writeLine(tags.first + " " + segments.front().text);
    if (const std::optional<UIDSearch> search = searchBehind(then)) {
        tags.second = nextTag();
        m_transport->writeLine(tags.second + " " + search->command.segments().front().text);
    }
    return tags;
}

void IMAPClient::readMailboxToOpen(const MailboxToOpen& then, const std::pair<std::string, std::string>& tags,
                                   const std::map<std::string, std::string, std::less<>>& early) {
    // Completed among the batches' answers, its untagged answers went to a batch: it cannot be used.
    bool usable = !early.contains(tags.first) && !early.contains(tags.second);
    std::map<std::string, std::string, std::less<>> ended = early;
    auto isSearchCompletion = [&](std::string_view line) {
        if (tags.second.empty())
            return false;
        if (auto rest = IMAPResponseParser::taggedRest(line, tags.second)) {
            ended.emplace(tags.second, std::string(*rest));
            usable = false;
            return true;
        }
        return false;
    };
    // The answer to one of the two, or its refusal; an answer read early has its status only.
    auto answerTo = [&](const std::string& tag, const char* command, const auto& otherCompletion) {
        if (auto found = ended.find(tag); found != ended.end()) {
            if (!IMAPResponseParser::isOK(found->second))
                throw refusal(command, found->second);
            return std::vector<IMAPResponseItem>{};
        }
        return readCompletion(tag, command, otherCompletion);
    };
    std::vector<IMAPResponseItem> examined, searched;
    try {
        examined = answerTo(tags.first, "EXAMINE", isSearchCompletion);
        m_state = IMAPConnectionState::selected;
    } catch (const IMAPError& error) {
        if (!isRefusal(error))
            throw;
        // A failed EXAMINE leaves no mailbox selected (RFC 3501 6.3.1).
        m_state = IMAPConnectionState::authenticated;
        usable = false;
    }
    if (!tags.second.empty()) {
        try {
            searched = answerTo(tags.second, "UID SEARCH", [](std::string_view) { return false; });
        } catch (const IMAPError& error) {
            if (!isRefusal(error))
                throw;
            usable = false;
        }
    }
    if (!usable)
        return;
    ExaminedMailbox answer{.status = IMAPResponseParser::parseSelectStatus(examined)};
    if (const std::optional<UIDSearch> search = searchBehind(then))
        answer.uids = IMAPResponseParser::parseSearchUIDs(searched, search->keeps);
    m_openedAhead = OpenedAhead{.request = then, .answer = std::move(answer)};
}

void IMAPClient::fetchHeaderBatches(const std::vector<std::vector<std::uint32_t>>& batches,
                                    const HeaderBatchHandler& onBatch,
                                    const std::optional<MailboxToOpen>& then) {
    Lock lock(m_mutex);
    struct InFlight {
        std::size_t index;
        std::string tag; // empty: nothing to send (no UID but 0)
        std::string command;
    };
    std::deque<InFlight> inFlight;
    std::size_t next = 0;
    bool aheadSent = false;
    std::optional<std::pair<std::string, std::string>> aheadTags; // EXAMINE and SEARCH (or none)
    // The commands are short (a few hundred bytes), so a full window never blocks on a server
    // that is busy writing its answers.
    auto fill = [&] {
        for (; next < batches.size() && inFlight.size() < headerPipelineDepth; ++next) {
            std::string list = uidList(batches[next]);
            if (list.empty()) {
                inFlight.push_back({next, {}, {}});
                continue;
            }
            std::string command = headerFetchCommand(list);
            std::string tag = nextTag();
            m_transport->writeLine(tag + " " + command);
            inFlight.push_back({next, std::move(tag), std::move(command)});
        }
        // Behind the last batch: the server opens it once the batches are answered.
        if (then && !aheadSent && next == batches.size()) {
            aheadSent = true;
            aheadTags = sendMailboxToOpen(*then);
        }
    };
    fill();
    // A server may finish pipelined commands out of order: a completion read early is kept for
    // its turn (its untagged answers went to the batch read at the time, which stores them).
    std::map<std::string, std::string, std::less<>> earlyCompletions;
    auto isOtherInFlight = [&](std::string_view line) {
        for (const auto& other : inFlight)
            if (!other.tag.empty())
                if (auto rest = IMAPResponseParser::taggedRest(line, other.tag)) {
                    earlyCompletions.emplace(other.tag, std::string(*rest));
                    return true;
                }
        return keptAheadCompletion(line, aheadTags, earlyCompletions);
    };
    while (!inFlight.empty()) {
        InFlight sent = std::move(inFlight.front());
        inFlight.pop_front();
        HeaderBatch batch;
        if (!sent.tag.empty()) {
            std::vector<IMAPResponseItem> responses;
            try {
                if (auto early = earlyCompletions.find(sent.tag); early != earlyCompletions.end()) {
                    if (!IMAPResponseParser::isOK(early->second))
                        throw refusal(sent.command, early->second);
                } else {
                    responses = readCompletion(sent.tag, sent.command, isOtherInFlight);
                }
            } catch (const TransportError&) {
                throw;
            } catch (...) {
                batch.error = std::current_exception();
            }
            // The server works on the next batches while this one is parsed and handed over.
            fill();
            if (!batch.error) {
                try {
                    batch.headers = IMAPResponseParser::parseFetchResponses(std::move(responses),
                                                                            IMAPResponseParser::headerFieldsSection);
                } catch (...) {
                    batch.error = std::current_exception();
                }
            }
        }
        fill();
        try {
            onBatch(sent.index, std::move(batch));
        } catch (...) {
            // The commands still in flight are answered and read, so the next command finds the
            // conversation where it expects it.
            while (!inFlight.empty()) {
                InFlight other = std::move(inFlight.front());
                inFlight.pop_front();
                if (!other.tag.empty() && !earlyCompletions.contains(other.tag))
                    try {
                        readCompletion(other.tag, other.command, isOtherInFlight);
                    } catch (const IMAPError&) {
                    }
            }
            if (aheadTags)
                try {
                    readMailboxToOpen(*then, *aheadTags, earlyCompletions);
                } catch (const IMAPError&) {
                }
            throw;
        }
    }
    if (aheadTags)
        try {
            readMailboxToOpen(*then, *aheadTags, earlyCompletions);
        } catch (const TransportError&) {
            m_failedAhead = std::current_exception();
        }
}

std::optional<IMAPFetchedMessage> IMAPClient::fetchFullMessage(std::uint32_t uid) {
    Lock lock(m_mutex);
    if (uid == 0)
        return std::nullopt;
    auto responses = sendCommand(IMAPCommand("UID FETCH " + std::to_string(uid) + " (UID FLAGS RFC822.SIZE BODY.PEEK[])"));
    for (auto& message : IMAPResponseParser::parseFetchResponses(std::move(responses), IMAPResponseParser::wholeMessageSection))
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
        sendCommand(IMAPCommand("UID MOVE " + list).quoted(mailboxName(to)));
        return;
    }
    // COPY first: when it fails the source is untouched.
    sendCommand(IMAPCommand("UID COPY " + list).quoted(mailboxName(to)));
    sendCommand(storeFlag(list, true, "\\Deleted"));
    expungeStep(list);
}

void IMAPClient::emptySelectedMailbox(std::uint32_t throughUID) {
    Lock lock(m_mutex);
    if (throughUID == 0)
        return;
    const std::string range = "1:" + std::to_string(throughUID);
    sendCommand(storeFlag(range, true, "\\Deleted"));
    expungeStep(range);
}

void IMAPClient::appendMessage(const std::string& to, const Bytes& rawData, const std::vector<std::string>& flags) {
    Lock lock(m_mutex);
    // Neither the mailbox nor the flags nor the message appear in an error.
    IMAPCommand command("APPEND");
    command.redactedAs("APPEND").quoted(mailboxName(to)).flagList(flags).literal(rawData);
    sendCommand(command);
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
            throw refusal("IDLE", std::string(*rest));
        if (text::startsWith(line, "*")) {
            std::string lineUpper = upper(line);
            if (text::startsWith(lineUpper, "* BYE"))
                return endAfterBye();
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
            return endAfterBye();
        if (text::startsWith(lineUpper, "* ") && IMAPResponseParser::isIdleChangeLine(lineUpper)) {
            sendDoneAndConsumeTaggedCompletion(tag);
            return true;
        }
    }
}

bool IMAPClient::endAfterBye() {
    // The server has ended the session (RFC 3501 7.1.5) even when it keeps the socket open: no
    // LOGOUT would be answered.
    m_transport->close();
    m_state = IMAPConnectionState::loggedOut;
    return false;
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

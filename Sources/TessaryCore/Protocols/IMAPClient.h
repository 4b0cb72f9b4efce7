// The IMAP4rev1 client: one object per connection, one blocking operation per protocol task.
// It writes one command, reads to that command's tagged completion, and only then writes the
// next (header batches alone keep a few FETCHes in flight, and may have the next mailbox opened
// behind them); replies are framed here (lines plus literals) and parsed by IMAPResponseParser.
#pragma once

#include "Models/MailAccount.h"
#include "Protocols/IMAPCommand.h"
#include "Protocols/IMAPError.h"
#include "Protocols/IMAPFetchedMessage.h"
#include "Protocols/IMAPMailboxInfo.h"
#include "Protocols/IMAPResponseItem.h"
#include "Protocols/IMAPResponseParser.h"
#include "Protocols/IMAPSelectStatus.h"
#include "Protocols/MailTransport.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessary {

enum class IMAPConnectionState { notAuthenticated, authenticated, selected, loggedOut };

// Operations may be called from any thread, one at a time (a second caller waits for the
// first). closeImmediately() alone never waits: called from another thread it interrupts a
// blocked read, which is how a running IDLE is preempted.
class IMAPClient {
public:
    // Most one command's reply may hold, its lines and literals together (with the bookkeeping
    // of each, so a flood of tiny lines is bounded too). Beyond it the connection is closed and
    // the command fails with IMAPError protocolError.
    static constexpr std::size_t maxReplyBytes = 256u * 1024u * 1024u;

    // The address sent in the ID declaration: a product setting of the build, empty by default.
    static std::string_view supportEmail();

    // Builds and owns an AsyncSocketTransport with the same values; no I/O.
    IMAPClient(std::string host, std::int64_t port, SecurityMode security, double timeoutSeconds);
    IMAPClient(std::unique_ptr<MailTransport> transport, SecurityMode security);
    virtual ~IMAPClient();
    IMAPClient(const IMAPClient&) = delete;
    IMAPClient& operator=(const IMAPClient&) = delete;

    std::int64_t tagCounter() const;
    bool idSent() const;
    std::set<std::string> capabilities() const;
    bool hasCapability(std::string_view upperCaseName) const;
    IMAPConnectionState state() const;
    // Replaces maxReplyBytes for this client (tests use a small one).
    void setMaxReplyBytes(std::size_t limit);

    // Connection and login.
    virtual void connect();
    virtual void login(const std::string& username, const std::string& password, bool sendIMAPID);
    virtual void authenticateXOAuth2(const std::string& username, const std::string& accessToken, bool sendIMAPID);
    // Declares the client with ID once per connection; never fails.
    virtual void sendClientID();
    // LOGOUT (failures ignored), then close; never fails.
    virtual void logout();
    // True when the server announces IDLE (names seen so far count).
    virtual bool supportsIDLE();
    // CAPABILITY, failures ignored.
    virtual void refreshCapabilities();
    // Closes the transport without a word; never fails, callable from any thread.
    virtual void closeImmediately();

    // Mailboxes. `mailbox` and `from` are raw (listed) names; create/rename take display names
    // and return the encoded names they sent.
    virtual std::vector<IMAPMailboxInfo> listMailboxes();
    virtual IMAPSelectStatus select(const std::string& mailbox);
    virtual IMAPSelectStatus examine(const std::string& mailbox);
    virtual std::string createMailbox(const std::string& name);
    virtual std::string renameMailbox(const std::string& from, const std::string& to);
    virtual void deleteMailbox(const std::string& mailbox);

    // examine() and searchAllUIDs(afterUID) in one round trip: the search goes out right behind
    // the EXAMINE, before its answer. A refused EXAMINE throws as examine() does (the search,
    // which found no mailbox open, is sent again after an EXAMINE that succeeds on a second try).
    struct ExaminedMailbox {
        IMAPSelectStatus status;
        std::vector<std::uint32_t> uids;
    };
    virtual ExaminedMailbox examineAndSearchUIDs(const std::string& mailbox, std::uint32_t afterUID);
    // The same with searchOlderUIDs(beforeUID).
    virtual ExaminedMailbox examineAndSearchOlderUIDs(const std::string& mailbox, std::uint32_t beforeUID);

    // Messages of the selected mailbox, by UID (UID 0 never reaches the server).
    virtual std::vector<std::uint32_t> searchAllUIDs(std::uint32_t afterUID);
    virtual std::vector<std::uint32_t> searchOlderUIDs(std::uint32_t beforeUID);
    virtual std::map<std::uint32_t, IMAPFlagState> fetchFlags(std::uint32_t from, std::uint32_t to);
    virtual std::vector<IMAPFetchedMessage> fetchHeaders(const std::vector<std::uint32_t>& uids);
    // The headers of each batch, one FETCH per batch as fetchHeaders sends it, with up to
    // headerPipelineDepth of them in flight: the next batch's command goes out before the answer to
    // the one before is read, so the server never waits for a round trip. `onBatch` gets the
    // batches in order, each with its headers or with the error its FETCH ended in (the server
    // refused it, or its reply broke the limits); a TransportError ends the call.
    struct HeaderBatch {
        std::vector<IMAPFetchedMessage> headers;
        std::exception_ptr error;
    };
    using HeaderBatchHandler = std::function<void(std::size_t index, HeaderBatch batch)>;
    static constexpr std::size_t headerPipelineDepth = 8;
    void fetchHeaderBatches(const std::vector<std::vector<std::uint32_t>>& batches,
                            const HeaderBatchHandler& onBatch) {
        fetchHeaderBatches(batches, onBatch, std::nullopt);
    }
    // The mailbox a caller opens next, sent behind the last batch so that the server opens it while
    // the batches are read: its EXAMINE, with the UID SEARCH of examineAndSearchUIDs(mailbox,
    // *searchAfterUID) behind it when one is named. Its answer is kept, and the next examine() or
    // examineAndSearchUIDs() of that mailbox (and search) takes it without a round trip, provided
    // no other command went out in between. A refused one is read and forgotten: the caller's own
    // call opens the mailbox as usual.
    struct MailboxToOpen {
        std::string mailbox;
        std::optional<std::uint32_t> searchAfterUID;
        // In place of searchAfterUID: the UID SEARCH of examineAndSearchOlderUIDs(mailbox, *searchBeforeUID).
        std::optional<std::uint32_t> searchBeforeUID;
    };
    virtual void fetchHeaderBatches(const std::vector<std::vector<std::uint32_t>>& batches,
                                    const HeaderBatchHandler& onBatch,
                                    const std::optional<MailboxToOpen>& then);
    // login() with `then` sent right behind the LOGIN, before its answer, so that the server opens
    // the mailbox as soon as the user is signed in; its answer is kept as behind header batches. A
    // refused LOGIN throws as login() does, and what went behind it is read and forgotten. When the
    // ID declaration is still to be sent, it goes first and the caller's own call opens the mailbox.
    virtual void loginAndOpen(const std::string& username, const std::string& password, bool sendIMAPID,
                              const MailboxToOpen& then);
    virtual std::optional<IMAPFetchedMessage> fetchFullMessage(std::uint32_t uid);
    virtual void setSeen(std::uint32_t uid, bool isRead);
    virtual void setSeen(const std::vector<std::uint32_t>& uids, bool isRead);
    virtual void setFlagged(std::uint32_t uid, bool isStarred);
    virtual void setFlagged(const std::vector<std::uint32_t>& uids, bool isStarred);
    virtual void deleteMessage(std::uint32_t uid);
    virtual void deleteMessages(const std::vector<std::uint32_t>& uids);
    virtual void moveMessage(std::uint32_t uid, const std::string& to);
    virtual void moveMessages(const std::vector<std::uint32_t>& uids, const std::string& to);
    // Deletes the messages with UIDs 1 to `throughUID` (none for 0): mail that arrived later stays.
    virtual void emptySelectedMailbox(std::uint32_t throughUID);
    // APPEND with a synchronizing literal; `rawData` uses CR LF line ends. A flag that is not a
    // system flag or a keyword atom is refused (IMAPError) before anything is sent.
    virtual void appendMessage(const std::string& to, const Bytes& rawData, const std::vector<std::string>& flags);

    // One IDLE command: true when the server announced a change (IDLE has been ended with DONE),
    // false when it ended the wait itself, on BYE (the session is over: the transport is closed
    // and logout() sends nothing), on a read timeout (the transport is then closed) or when
    // `stop` is requested (the transport is closed to wake the read).
    virtual bool idleWaitForChange(std::stop_token stop = {});

    static std::string quote(std::string_view text) { return IMAPResponseParser::quote(text); }
    static std::optional<std::int64_t> trailingLiteralLength(std::string_view line) {
        return IMAPResponseParser::trailingLiteralLength(line);
    }
    static std::optional<IMAPMailboxInfo> parseListLine(std::string_view line, const std::vector<Bytes>& literals) {
        return IMAPResponseParser::parseListLine(line, literals);
    }
    static std::vector<IMAPFetchedMessage> parseFetchResponses(std::vector<IMAPResponseItem> responses,
                                                               std::string_view section) {
        return IMAPResponseParser::parseFetchResponses(std::move(responses), section);
    }
    static bool isIdleChangeLine(std::string_view upperCasedLine) {
        return IMAPResponseParser::isIdleChangeLine(upperCasedLine);
    }

private:
    // Answers a continuation request ("+" line) that is not the go-ahead for a literal.
    using ContinuationHandler = std::function<void(std::string_view line)>;

    std::string nextTag();
    // Writes the command (its literals after each go-ahead) and reads to its tagged completion.
    std::vector<IMAPResponseItem> sendCommand(const IMAPCommand& command, const ContinuationHandler& onContinuation = {});
    // Reads to the tagged completion of `tag`, which was written already, and throws as
    // sendCommand does; lines `otherCompletion` takes (those of other commands in flight) are
    // left out.
    std::vector<IMAPResponseItem> readCompletion(const std::string& tag, const std::string& command,
                                                 const std::function<bool(std::string_view)>& otherCompletion);
    // One response, charged against `budget` (bytes still allowed for the reply it belongs to).
    IMAPResponseItem readLogicalResponse(std::size_t& budget);
    // One response with a budget of its own.
    IMAPResponseItem readLogicalResponse();
    void charge(std::size_t& budget, std::size_t bytes);
    void recordCapabilities(std::string_view line);
    IMAPSelectStatus openMailbox(std::string_view command, const std::string& mailbox);
    // EXAMINE with `search` right behind it; `keep` filters the UIDs found, `searchAlone` searches
    // on its own (after an EXAMINE that could not be pipelined or went through only on a retry).
    ExaminedMailbox examineAndSearch(const std::string& mailbox, const IMAPCommand& search,
                                     const std::function<bool(std::uint32_t)>& keep,
                                     const std::function<std::vector<std::uint32_t>()>& searchAlone);
    // After `command` (a SELECT or EXAMINE of `mailbox`) was refused with `error`: throws the error
    // to report, or returns the answer to the command sent again after declaring the client.
    std::vector<IMAPResponseItem> reopenAfterRefusal(std::string_view commandName, const std::string& mailbox,
                                                     const IMAPCommand& command, const IMAPError& error);
    void expungeStep(const std::string& list);
    void sendDoneAndConsumeTaggedCompletion(const std::string& tag);
    bool idleWait();
    // After an untagged BYE: closed and logged out; returns false (no change seen).
    bool endAfterBye();

    // A mailbox opened behind header batches, waiting for the call it was opened for.
    struct OpenedAhead {
        MailboxToOpen request;
        ExaminedMailbox answer;
    };
    // Sends `then` (nothing when its name cannot go on one line); returns its tags, or none.
    std::optional<std::pair<std::string, std::string>> sendMailboxToOpen(const MailboxToOpen& then);
    // Reads the answers to what sendMailboxToOpen sent, keeping the mailbox for its call when both
    // went through; `early` holds a completion read among the batches' answers, if any.
    void readMailboxToOpen(const MailboxToOpen& then, const std::pair<std::string, std::string>& tags,
                           const std::map<std::string, std::string, std::less<>>& early);
    // The answer kept for `mailbox`, taken (and so used once), when it answers `searchAfterUID` or
    // `searchBeforeUID` (any answer of the mailbox serves an EXAMINE alone).
    std::optional<ExaminedMailbox>
    takeOpenedAhead(const std::string& mailbox, std::optional<std::uint32_t> searchAfterUID,
                    std::optional<std::uint32_t> searchBeforeUID = std::nullopt);

    std::unique_ptr<MailTransport> m_transport;
    const SecurityMode m_security;

    mutable std::recursive_mutex m_mutex;
    std::int64_t m_tagCounter = 0;
    bool m_idSent = false;
    std::set<std::string> m_capabilities;
    IMAPConnectionState m_state = IMAPConnectionState::notAuthenticated;
    std::size_t m_maxReplyBytes = maxReplyBytes;
    std::optional<OpenedAhead> m_openedAhead; // dropped by the next command sent
    // The connection failed while a mailbox was opened ahead, after the batches before it were all
    // answered: the next command fails with it, so the batches stand as answered.
    std::exception_ptr m_failedAhead;
};

} // namespace tessary

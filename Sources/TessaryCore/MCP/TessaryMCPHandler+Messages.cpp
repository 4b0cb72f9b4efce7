// The tools on one stored message or a batch of them: reading, read and star flags, and the local
// marks (colour label, snooze time, private note) that never reach a server.
#include "MCP/TessaryMCPHandler.h"

#include "Content/CalendarInviteParser.h"
#include "Content/SmartContentExtractor.h"
#include "MCP/MCPArguments.h"
#include "MCP/MCPToolError.h"
#include "MIME/HTMLText.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

namespace tessary {

namespace {

using Kind = MCPToolError::Kind;

// The message id argument (used as given), or the tool's error for a missing one.
std::string requireMessageId(const Json& args, Kind missing) {
    std::optional<std::string> id = mcp::textArgument(args, "message_id");
    // An empty id counts as missing. A blank one is not trimmed, so it passes here and is left to
    // the lookup.
    if (!id || id->empty())
        throw MCPToolError(missing);
    return *id;
}

// Each tool passes its own `notFound` kind, so the error code tells which tool failed. The label,
// snooze and note tools drop the returned message: for them this is the existence test that must
// come before the write.
MailMessage requireMessage(MailStore& store, const std::string& id, Kind notFound) {
    std::optional<MailMessage> message = store.fetchMessageDetail(id);
    if (!message)
        throw MCPToolError(notFound, id);
    return *message;
}

// No date becomes an empty string, so the JSON field keeps its string type.
std::string optionalDateText(const std::optional<Date>& date) { return date ? date->iso8601() : ""; }

Json addressList(const std::vector<EmailAddress>& addresses) {
    Json list = Json::array();
    for (const EmailAddress& address : addresses)
        list.push_back(address.formattedRFC5322());
    return list;
}

} // namespace

// Answers from the stored message, replaced by the engine's version when that returns one. The
// body text, highlights and invite are derived after that replacement; moved before it, they would
// miss a body that has just been fetched.
Json TessaryMCPHandler::toolReadMessage(const Json& args) {
    std::string id = requireMessageId(args, Kind::readMissingMessageId);
    MailMessage message = requireMessage(m_store, id, Kind::readMessageNotFound);

    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    std::vector<MailFolder> folders = m_store.fetchFolders(message.accountId);
    // Points into `accounts`, which must stay unchanged until the result is built.
    const MailAccount* account = nullptr;
    for (const MailAccount& candidate : accounts)
        if (candidate.id == message.accountId)
            account = &candidate;
    // Stays empty when no stored folder has the message's folder id; the engine call takes it
    // either way.
    std::optional<MailFolder> folder;
    for (const MailFolder& candidate : folders)
        if (candidate.id == message.folderId)
            folder = candidate;
    // Without a matching account the stored copy is answered as it is, with an empty
    // account_email. An exception from the engine is not caught here and fails the whole call.
    if (account) {
        // Fetches the body (without \Seen) only when it is missing and the server can be asked.
        if (std::optional<MailMessage> loaded = m_engine.loadMessageDetail(id, *account, folder))
            message = std::move(*loaded);
    }

    // Chosen by presence, not by content: a text body that is present but empty stays empty and
    // does not fall back to the HTML. With neither body, the snippet goes through the same tag
    // stripping.
    std::string textBody = message.textBody ? *message.textBody
                           : message.htmlBody ? MIMEParser::stripHTML(*message.htmlBody)
                                              : MIMEParser::stripHTML(message.snippet);
    Json attachments = Json::array();
    for (const MailAttachment& attachment : message.attachments) {
        // Inline parts belong to the body's display, so the list leaves them out.
        if (attachment.isInline)
            continue;
        attachments.push_back(
            {{"filename", attachment.filename}, {"mime_type", attachment.mimeType}, {"size", attachment.size}});
    }
    Json highlights = Json::array();
    for (const SmartHighlight& highlight : SmartContentExtractor::extract(message.subject, textBody))
        highlights.push_back(
            {{"kind", rawValue(highlight.kind)}, {"label", highlight.label}, {"value", highlight.copyValue}});

    // The keys up to smart_highlights are there for each message; absent values are written as
    // empty strings.
    Json result = {
        {"id", message.id},
        {"account_email", account ? account->emailAddress : ""},
        {"subject", message.subject},
        {"from", message.from.formattedRFC5322()},
        {"to", addressList(message.to)},
        {"cc", addressList(message.cc)},
        {"date", message.date.iso8601()},
        {"is_read", message.isRead},
        {"is_starred", message.isStarred},
        {"color_label", message.colorLabel ? std::string(rawValue(*message.colorLabel)) : ""},
        {"snooze_until", optionalDateText(message.snoozeUntil)},
        {"private_note", message.privateNote.value_or("")},
        {"text_body", textBody},
        {"attachments", std::move(attachments)},
        {"smart_highlights", std::move(highlights)},
    };
    // The one optional key: a client must test for calendar_invite, since a message without an
    // invite has none.
    if (std::optional<CalendarInviteInfo> invite = CalendarInviteParser::extract(message)) {
        result["calendar_invite"] = {
            {"summary", invite->summary},
            {"start", optionalDateText(invite->startDate)},
            {"end", optionalDateText(invite->endDate)},
            {"is_all_day", invite->isAllDay},
            {"location", invite->location.value_or("")},
            {"organizer", invite->organizer.value_or("")},
        };
    }
    return result;
}

// Loads the messages first, then lets the engine apply each flag that was given to the whole
// batch. The engine takes accounts and folders as maps by id, so one batch may span several
// accounts.
Json TessaryMCPHandler::toolMarkMessages(const Json& args) {
    std::optional<std::vector<std::string>> ids = mcp::textListArgument(args, "message_ids");
    if (!ids || ids->empty())
        throw MCPToolError(Kind::missingMessageIds);

    MailSyncEngine::AccountsById accountsById;
    for (MailAccount& account : m_store.fetchAccounts())
        accountsById.emplace(account.id, std::move(account));
    MailSyncEngine::FoldersById foldersById;
    for (MailFolder& folder : m_store.fetchFolders())
        foldersById.emplace(folder.id, std::move(folder));
    // Ids the store does not know are dropped without an error: three ids of which one is unknown
    // go on as two messages.
    std::vector<MailMessage> messages;
    for (const std::string& id : *ids)
        if (std::optional<MailMessage> message = m_store.fetchMessageDetail(id))
            messages.push_back(std::move(*message));
    // Comes before the flag test, so a call whose ids are all unknown answers 0 even when it names
    // no flag.
    if (messages.empty())
        return {{"updated", 0}};

    // An absent flag differs from false: is_read false marks as unread, while no is_read leaves
    // the read state alone.
    std::optional<bool> isRead = mcp::boolArgument(args, "is_read");
    std::optional<bool> isStarred = mcp::boolArgument(args, "is_starred");
    if (!isRead && !isStarred)
        throw MCPToolError(Kind::noFlagGiven);
    // The two flags are independent and read goes first. If that step throws, the star step is not
    // reached; if the star step throws, the read step has already run.
    if (isRead)
        m_engine.batchSetRead(messages, *isRead, accountsById, foldersById);
    if (isStarred)
        m_engine.batchSetStarred(messages, *isStarred, accountsById, foldersById);
    // Counts the messages found, including those that already had the wanted state.
    return {{"updated", messages.size()}};
}

// Sets or clears in one call: `label` stays empty unless a colour is recognised, and an empty
// label is what clears. Leaving the argument out therefore clears as well.
Json TessaryMCPHandler::toolSetEmailLabel(const Json& args) {
    std::string id = requireMessageId(args, Kind::labelMissingMessageId);
    requireMessage(m_store, id, Kind::labelMessageNotFound);
    std::optional<MailLabelColor> label;
    if (std::optional<std::string> given = mcp::textArgument(args, "label")) {
        std::string wanted = text::lowercased(text::trimmed(*given));
        // Compared after trimming and lowercasing: " Red " becomes "red" and is looked up, while
        // "CLEAR", "none" and blanks skip the lookup. An unknown word throws before anything is
        // written.
        if (!wanted.empty() && wanted != "none" && wanted != "clear") {
            label = fromRawValue<MailLabelColor>(wanted);
            if (!label)
                throw MCPToolError(Kind::invalidLabel, wanted);
        }
    }
    m_store.setMessageLabel(id, label);
    return {{"status", "updated"},
            {"message_id", id},
            {"color_label", label ? std::string(rawValue(*label)) : ""}};
}

// Follows the label tool's pattern: an absent or blank time clears the snooze, and a text that
// does not parse throws, so the stored time stays as it was.
Json TessaryMCPHandler::toolSetEmailSnooze(const Json& args) {
    std::string id = requireMessageId(args, Kind::snoozeMissingMessageId);
    requireMessage(m_store, id, Kind::snoozeMessageNotFound);
    std::optional<Date> until;
    if (std::optional<std::string> given = mcp::textArgument(args, "snooze_until_iso")) {
        std::string wanted = text::trimmed(*given);
        if (!wanted.empty()) {
            // Internet date-time with whole seconds and "Z" or a "±HH:MM" offset, nothing looser.
            until = Date::parseISO8601(wanted);
            if (!until)
                throw MCPToolError(Kind::invalidSnoozeTime, wanted);
        }
    }
    m_store.setMessageSnooze(id, until);
    // The time is written back from the parsed date, not echoed from the argument.
    return {{"status", "updated"}, {"message_id", id}, {"snooze_until", optionalDateText(until)}};
}

// Has no invalid value to refuse; an absent argument reaches the store as no note.
Json TessaryMCPHandler::toolSetEmailNote(const Json& args) {
    std::string id = requireMessageId(args, Kind::noteMissingMessageId);
    requireMessage(m_store, id, Kind::noteMessageNotFound);
    std::optional<std::string> note = mcp::textArgument(args, "note");
    m_store.setMessageNote(id, note);
    // The store gets the note as given, while the reply shows it trimmed and gives an empty string
    // for none.
    return {{"status", "updated"}, {"message_id", id}, {"private_note", note ? text::trimmed(*note) : ""}};
}

} // namespace tessary

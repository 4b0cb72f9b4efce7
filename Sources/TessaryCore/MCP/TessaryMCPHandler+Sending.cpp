// The tools that reach the mail servers through the handler's engine: syncing accounts and
// sending a message (written directly or filled in from a template).
#include "MCP/TessaryMCPHandler.h"

#include "MCP/MCPArguments.h"
#include "MCP/MCPToolError.h"
#include "MIME/MIMEHeaderDecoding.h"
#include "MIME/MIMEParser.h"
#include "Models/OutgoingMessage.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <exception>

namespace tessary {

namespace {

using Kind = MCPToolError::Kind;

// Fills the account-not-found message, so the client can see which addresses it may use instead.
std::string addressesOf(const std::vector<MailAccount>& accounts) {
    std::vector<std::string> addresses;
    for (const MailAccount& account : accounts)
        addresses.push_back(account.emailAddress);
    return text::joined(addresses, ", ");
}

// Each string may hold several addresses, with display names. A control character refuses the
// call: the parser would drop a CR LF and read what follows it as another name and address.
std::vector<EmailAddress> recipients(const Json& args, std::string_view key) {
    std::vector<EmailAddress> parsed;
    // A missing argument gives an empty list. The caller decides what that means: an error for
    // "to", nothing for "cc" and "bcc".
    for (const std::string& list : mcp::textListArgument(args, key, true).value_or(std::vector<std::string>{})) {
        // Tested on the raw string, before parsing. The same error kind is thrown when the
        // character sits in "cc" or "bcc".
        if (mcp::holdsControlCharacter(list))
            throw MCPToolError(Kind::noRecipients);
        // Flattens in the given order: two strings with two addresses each give four recipients.
        for (EmailAddress& address : MIMEParser::parseAddressList(list))
            parsed.push_back(std::move(address));
    }
    return parsed;
}

} // namespace

// Syncs the accounts one after the other and answers one row for each account tried. A name that
// matches no enabled account gives an empty array, not an error.
Json TessaryMCPHandler::toolSyncAccounts(const Json& args) {
    std::optional<std::string> wanted = mcp::textArgument(args, "account_email");
    Json results = Json::array();
    for (const MailAccount& account : m_store.fetchAccounts()) {
        // Skipped even when the client names this account.
        if (!account.isEnabled)
            continue;
        // Deliberately looser than the strict resolution: every match syncs, the text is untrimmed.
        if (wanted && !wanted->empty() && !text::caseInsensitiveEquals(account.emailAddress, *wanted) &&
            !text::localizedCaseInsensitiveContains(account.displayName, *wanted))
            continue;
        // The try block sits inside the loop, so one unreachable server becomes an "error" row and
        // the remaining accounts still sync.
        try {
            SyncAccountOutcome outcome = syncAccountForTool(account);
            Json subjects = Json::array();
            // Subjects and count come from the same list, so new_unread_count equals the length of
            // new_subjects.
            for (const MailMessage& message : outcome.newUnreadInboxMessages)
                subjects.push_back(message.subject);
            results.push_back({{"account_email", account.emailAddress},
                               {"status", "ok"},
                               {"new_unread_count", outcome.newUnreadInboxMessages.size()},
                               {"new_subjects", std::move(subjects)}});
        } catch (const std::exception& error) {
            results.push_back({{"account_email", account.emailAddress}, {"status", "error"}, {"error", error.what()}});
        }
    }
    return results;
}

// Settles the sender, then the recipients, then the text, and sends last, so each error thrown
// here comes before any mail leaves. The template step needs both earlier results: it fills in the
// sender's display name and the first recipient.
Json TessaryMCPHandler::toolSendEmail(const Json& args) {
    std::vector<MailAccount> accounts = m_store.fetchAccounts();
    if (accounts.empty())
        throw MCPToolError(Kind::noAccounts);

    // The default is the first account in the store's order. The pointer refers into `accounts`,
    // which must not change before the reply is built.
    const MailAccount* sender = &accounts.front();
    std::string fromText = text::trimmed(mcp::textArgument(args, "from_account").value_or(""));
    if (!fromText.empty()) {
        sender = nullptr;
        // The first account that matches in any of the three ways wins. With display names "Home"
        // and "Homework" in that order, "home" picks the first. Once a sender is named there is no
        // fallback to the default, so mail does not go out from an account the client did not ask
        // for.
        for (const MailAccount& account : accounts) {
            if (text::caseInsensitiveEquals(account.emailAddress, fromText) ||
                text::localizedCaseInsensitiveContains(account.displayName, fromText) ||
                text::caseInsensitiveEquals(account.id.string(), fromText)) {
                sender = &account;
                break;
            }
        }
        if (!sender)
            throw MCPToolError(Kind::senderAccountNotFound, fromText, addressesOf(accounts));
    }

    std::vector<EmailAddress> to = recipients(args, "to");
    if (to.empty())
        throw MCPToolError(Kind::noRecipients);
    std::vector<EmailAddress> cc = recipients(args, "cc");
    std::vector<EmailAddress> bcc = recipients(args, "bcc");
    std::string subject = mcp::textArgument(args, "subject").value_or("");
    std::string body = mcp::textArgument(args, "body").value_or("");

    std::optional<std::string> templateName = mcp::textArgument(args, "template_name");
    // An empty template name counts as none. A name that matches nothing throws, even when subject
    // and body were both given.
    if (templateName && !templateName->empty()) {
        std::vector<MailTemplate> templates = m_store.fetchTemplates();
        const MailTemplate* chosen = nullptr;
        for (const MailTemplate& candidate : templates) {
            // A part of the name is enough, and the first match in the store's order is taken.
            if (text::localizedCaseInsensitiveContains(candidate.name, *templateName)) {
                chosen = &candidate;
                break;
            }
        }
        if (!chosen)
            throw MCPToolError(Kind::templateNotFound, *templateName);
        std::map<std::string, std::string> variables =
            mcp::textMapArgument(args, "template_variables").value_or(std::map<std::string, std::string>{});
        // `to` is known not to be empty here. With several recipients only the first one is named
        // in the text, by display name if it has one, else by address.
        const EmailAddress& firstRecipient = to.front();
        std::string recipientName =
            firstRecipient.name && !firstRecipient.name->empty() ? *firstRecipient.name : firstRecipient.address;
        RenderedTemplate rendered = chosen->rendered(sender->displayName, recipientName, variables);
        // What the client wrote wins, field by field: a given subject with an empty body keeps the
        // subject and takes only the body from the template.
        if (subject.empty())
            subject = rendered.subject;
        if (body.empty())
            body = rendered.body;
    }
    // Must follow the template step; set earlier, the placeholder would count as a given subject
    // and hide the template's own.
    if (subject.empty())
        subject = MIMEParser::noSubjectText;

    OutgoingMessage message{
        .fromAccountId = sender->id,
        .to = to,
        .cc = cc,
        .bcc = bcc,
        .subject = subject,
        .textBody = body,
    };
    // Reports failure by throwing, so the "sent" reply below is built only after the engine has
    // returned normally.
    sendMessageForTool(message, *sender);

    // The reply lists the bare "to" addresses only; cc and bcc are not reported back.
    Json addresses = Json::array();
    for (const EmailAddress& address : to)
        addresses.push_back(address.address);
    return {{"status", "sent"}, {"from", sender->emailAddress}, {"to", std::move(addresses)}, {"subject", subject}};
}

} // namespace tessary

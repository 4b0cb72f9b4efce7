// Outgoing mail: submission with the server and local Sent copies, local drafts and read receipts.
// None of it passes the Microsoft gate or touches the IDLE connection.
#include "Sync/MailSyncEngine.h"

#include "MIME/HTMLText.h"
#include "MIME/MIMEParser.h"
#include "Platform/Text.h"
#include "Storage/MailStore.h"

#include <array>
#include <cmath>
#include <string_view>

namespace tessary {

namespace {

// Message-IDs of demo sends: a reserved domain that never resolves.
constexpr std::string_view demoMessageIdDomain = "demo.tessary.invalid";
// Passed to makeSnippet for Sent copies and drafts alike, so both kinds of local row are previewed
// by the same measure.
constexpr std::size_t localSnippetLength = 180;
// Draft UIDs come from the clock, kept below 2^32 with room to spare.
constexpr double draftUIDModulus = 4294962295.0;
// Written into the stored draft itself when the subject is empty, so the record saveLocalDraft
// returns carries it too.
constexpr std::string_view noDraftSubjectText = "（无主题草稿）";

// A presence test, not address validation: "@" alone passes, an empty string does not.
bool holdsAt(std::string_view text) { return text.find('@') != std::string_view::npos; }

// The Message-ID our builder gave the message (its bodies are Base64, so no body line reads as a
// header field).
std::optional<std::string> builtMessageId(const Bytes& raw) {
    auto headers = MIMEParser::parseHeaders(raw);
    // The lookup uses the lower-case name, so it depends on parseHeaders filing fields under
    // lower-case keys.
    auto found = headers.find("message-id");
    if (found == headers.end())
        return std::nullopt;
    std::string value = text::trimmed(found->second);
    // A blank field counts as none, so the caller stores no Message-ID instead of an empty one.
    if (value.empty())
        return std::nullopt;
    return value;
}

// The reader is named by the account's own address, even if the mail reached an alias. Month and
// day are not padded while hour and minute are, so the time reads like 2025年3月7日 09:05.
std::string receiptText(const MailMessage& message, const MailAccount& account, Date at) {
    return "您好，\n\n您发送的邮件「" + message.subject + "」已于 " +
           formatDate(at, "yyyy年M月d日 HH:mm", "zh_CN") + " 被 " + account.displayName + " <" +
           account.emailAddress + "> 阅读。\n\n（此回执由 Tessary Linux 自动发送）";
}

} // namespace

// Decides by the provider id first and falls back to the SMTP host, so an account set up by hand
// is still recognised. The answer controls the upload in sendSingleMessage: true for a provider
// that files nothing would leave the server without a Sent copy, false for one that does would
// give it two.
bool MailSyncEngine::providerAutoSavesSent(const MailAccount& account) {
    static constexpr std::array<std::string_view, 5> providers = {"gmail", "google", "outlook", "office365",
                                                                  "microsoft"};
    // Submission hosts of Google's and Microsoft's consumer and business mail.
    static constexpr std::array<std::string_view, 5> smtpDomains = {"gmail.com", "googlemail.com", "outlook.com",
                                                                    "office365.com", "live.com"};
    // The id must match as a whole, apart from case: "Gmail" matches, "gmail-work" does not and is
    // left to the host test.
    std::string provider = text::lowercased(account.providerId);
    for (auto known : providers)
        if (provider == known)
            return true;
    std::string host = text::lowercased(account.smtpHost);
    // A substring match, so that "smtp.gmail.com" is found through "gmail.com".
    for (auto domain : smtpDomains)
        if (host.find(domain) != std::string::npos)
            return true;
    return false;
}

// Works on the store alone: the first folder with the role wins, and the given names matter only
// when there is none. The created folder is stored before it is returned, so later calls find it
// and the rows that callers file under its id have a folder to belong to.
MailFolder MailSyncEngine::folderOfRole(const MailAccount& account, FolderRole role, const std::string& imapName,
                                        const std::string& displayName) {
    for (MailFolder& folder : m_store.fetchFolders(account.id))
        if (folder.role == role)
            return folder;
    MailFolder local = MailFolder{.accountId = account.id,
                                  .imapName = imapName,
                                  .displayName = displayName,
                                  .delimiter = "/",
                                  .role = role}
                           .normalized();
    m_store.upsertFolders({local});
    return local;
}

void MailSyncEngine::sendMessage(const OutgoingMessage& message, const MailAccount& account) {
    Operation operation(*this);
    // With at most one To address there is nothing to split, so the message goes out as it is, Cc
    // and Bcc included.
    if (!message.sendIndividually || message.to.size() <= 1) {
        sendSingleMessage(message, account);
        return;
    }
    // One message per To address, in order; the first failure ends the run.
    for (const EmailAddress& recipient : message.to) {
        OutgoingMessage single = message;
        single.to = {recipient};
        // Left in place, Cc and Bcc recipients would get one message per To address: with three To
        // addresses, three copies each.
        single.cc.clear();
        single.bcc.clear();
        single.sendIndividually = false;
        // If this throws for the third of four recipients, the first two messages are out and have
        // their Sent copies, and the fourth is never tried.
        sendSingleMessage(single, account);
    }
}

// The order is submission, server copy, local copy: a refused submission throws before either Sent
// copy exists, so Sent never shows mail that the server turned down.
void MailSyncEngine::sendSingleMessage(const OutgoingMessage& message, const MailAccount& account) {
    OutgoingMessage outgoing = message;
    // A reply address on the message wins over the account's. It is set on `outgoing` only, the
    // version that is submitted; the local copy below is built from `message`.
    if (!outgoing.replyTo && account.replyToAddress && holdsAt(*account.replyToAddress))
        outgoing.replyTo = EmailAddress{.name = account.displayName, .address = *account.replyToAddress}.normalized();

    std::string senderAddress = account.emailAddress;
    if (message.fromAliasAddress) {
        std::string alias = text::trimmed(*message.fromAliasAddress);
        // An alias that is blank or lacks "@" is ignored and the account's address stays. The
        // display name is the account's in both cases.
        if (holdsAt(alias))
            senderAddress = alias;
    }
    const EmailAddress sender = EmailAddress{.name = account.displayName, .address = senderAddress}.normalized();

    std::optional<std::string> messageId;
    // A demo account opens no connection at all; it gets a made-up Message-ID and goes straight to
    // the local Sent copy.
    if (account.isDemo) {
        messageId = "<" + text::asciiLowercased(Uuid::random().string()) + "@" + std::string(demoMessageIdDomain) + ">";
    } else {
        SMTPSession smtp = connectAndAuthenticateSMTPWithRetry(account, std::nullopt, serverTimeout);
        Bytes raw;
        try {
            // Submitted once, with no retry around it, since repeating a send whose outcome is
            // unclear could deliver the mail twice. The returned bytes serve both the Message-ID
            // lookup and the server's Sent copy.
            raw = smtp->send(sender, outgoing);
        } catch (...) {
            // Ends the session with QUIT on failure too; leaving the scope would close it without
            // one. quit() ignores its own failures, so the caller still gets the error of the
            // send.
            smtp.quit();
            throw;
        }
        // Ended here so that the SMTP connection is not held open during the IMAP upload.
        smtp.quit();
        messageId = builtMessageId(raw);

        if (!providerAutoSavesSent(account)) {
            // The folder as the last sync left it: no LIST, and nothing is created on the server.
            std::optional<MailFolder> sentFolder;
            // A plain search instead of folderOfRole: an account with no stored Sent folder skips
            // the upload, and no folder is made up for it here.
            for (MailFolder& folder : m_store.fetchFolders(account.id))
                if (folder.role == FolderRole::sent) {
                    sentFolder = std::move(folder);
                    break;
                }
            if (sentFolder) {
                // Best effort: the message is out; a refused or failed upload leaves only the local copy.
                try {
                    IMAPSession session = connectAndAuthenticateIMAP(account, std::nullopt, serverTimeout);
                    try {
                        // Has a try of its own so that a refused append still reaches the LOGOUT
                        // below. The \Seen flag keeps the user's own mail from counting as unread
                        // on the server.
                        session->appendMessage(sentFolder->imapName, raw, {"\\Seen"});
                    } catch (const std::exception&) {
                    }
                    session.logout();
                } catch (const std::exception&) {
                }
            }
        }
    }

    // Reached by every kind of account, including demo ones and those whose provider files its own
    // Sent copy.
    const MailFolder folder = folderOfRole(account, FolderRole::sent, "Sent", "已发送");
    // UID 0 marks a row the server does not know, which keeps later read, star and delete pushes
    // away from it. The random part of the id keeps two sends of the same message apart. `size`
    // counts the bytes of the text body only, without HTML or attachments.
    MailMessage copy{.id = folder.id + "::sent-" + Uuid::random().string(),
                     .accountId = account.id,
                     .folderId = folder.id,
                     .folderRole = FolderRole::sent,
                     .uid = 0,
                     .messageIdHeader = messageId,
                     .subject = message.subject.empty() ? std::string(MIMEParser::noSubjectText) : message.subject,
                     .from = sender,
                     .to = message.to,
                     .cc = message.cc,
                     .date = now(),
                     .snippet = MIMEParser::makeSnippet(message.textBody, localSnippetLength),
                     .textBody = message.textBody,
                     .htmlBody = message.htmlBody,
                     .isRead = true,
                     .hasAttachments = !message.attachments.empty(),
                     .isBodyLoaded = true,
                     .size = static_cast<std::int64_t>(message.textBody.size())};
    // The file contents go into the row, which is marked as loaded, so opening the copy needs no
    // server.
    for (const OutgoingAttachment& attachment : message.attachments)
        copy.attachments.push_back(MailAttachment{.id = Uuid::random().string(),
                                                  .messageId = copy.id,
                                                  .filename = attachment.filename,
                                                  .mimeType = attachment.mimeType,
                                                  .size = static_cast<std::int64_t>(attachment.data.size()),
                                                  .contentId = attachment.contentId,
                                                  .isInline = attachment.isInline,
                                                  .data = attachment.data});
    m_store.upsertMessage(copy);
}

// Each save creates a draft with a new id. A caller that saves repeatedly has to pass the id of
// the last returned draft as existingDraftId, or every save leaves one more draft behind.
MailMessage MailSyncEngine::saveLocalDraft(const OutgoingMessage& message, const MailAccount& account,
                                           const std::optional<std::string>& existingDraftId) {
    Operation operation(*this);
    const MailFolder folder = folderOfRole(account, FolderRole::drafts, "Drafts", "草稿箱");
    // Read once, so that the draft's UID and its date come from the same instant.
    const Date savedAt = now();
    // The UID is the whole seconds of the save time: 1700000000.7 becomes 1700000000. The modulus
    // keeps the value within 32 bits, because converting a larger double is undefined; 4294962300
    // seconds would wrap to 5.
    MailMessage draft{.id = folder.id + "::draft-" + Uuid::random().string().substr(0, 8),
                      .accountId = account.id,
                      .folderId = folder.id,
                      .folderRole = FolderRole::drafts,
                      .uid = static_cast<std::uint32_t>(std::fmod(savedAt.secondsSince1970, draftUIDModulus)),
                      .messageIdHeader = std::nullopt,
                      .inReplyTo = message.inReplyTo,
                      .references = message.references,
                      .subject = message.subject.empty() ? std::string(noDraftSubjectText) : message.subject,
                      .from = EmailAddress{.name = account.displayName, .address = account.emailAddress}.normalized(),
                      .to = message.to,
                      .cc = message.cc,
                      .date = savedAt,
                      .snippet = MIMEParser::makeSnippet(message.textBody, localSnippetLength),
                      .textBody = message.textBody,
                      .htmlBody = message.htmlBody,
                      .isRead = true,
                      .hasAttachments = !message.attachments.empty(),
                      .isBodyLoaded = true,
                      .size = static_cast<std::int64_t>(message.textBody.size())};
    // A draft keeps its files only: inline placement and Content-IDs belong to a send.
    for (const OutgoingAttachment& attachment : message.attachments)
        draft.attachments.push_back(MailAttachment{.id = Uuid::random().string(),
                                                   .messageId = draft.id,
                                                   .filename = attachment.filename,
                                                   .mimeType = attachment.mimeType,
                                                   .size = static_cast<std::int64_t>(attachment.data.size()),
                                                   .data = attachment.data});
    // The new draft has another id, so a plain upsert would not overwrite the old one and both
    // would stay.
    if (existingDraftId)
        m_store.upsertMessageReplacing(draft, *existingDraftId);
    else
        m_store.upsertMessage(draft);
    return draft;
}

// Without a request, or with an unusable address, nothing is sent and the message is only marked.
// Otherwise the mark comes after the send, so an error on the way skips it and the receipt can be
// tried again.
void MailSyncEngine::sendReadReceipt(const MailMessage& message, const MailAccount& account) {
    Operation operation(*this);
    // An address without "@" cannot be answered; the request still counts as handled.
    if (message.readReceiptTo && holdsAt(*message.readReceiptTo)) {
        // Naming the original's Message-ID in inReplyTo lets mail programs tie the receipt to the
        // message it answers.
        OutgoingMessage receipt{.fromAccountId = account.id,
                                .to = {EmailAddress{.address = text::trimmed(*message.readReceiptTo)}},
                                .subject = "已读回执：" + message.subject,
                                .textBody = receiptText(message, account, now()),
                                .inReplyTo = message.messageIdHeader};
        // Takes the ordinary path, so the receipt gets Sent copies like other mail. sendMessage
        // counts a second Operation inside this one; if shutdown began in between, that one throws
        // CancellationError and the request stays open.
        sendMessage(receipt, account);
    }
    m_store.markReadReceiptHandled(message.id);
}

} // namespace tessary

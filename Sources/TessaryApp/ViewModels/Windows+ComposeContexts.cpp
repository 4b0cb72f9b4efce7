// What every compose window starts from: new mail, replies, forwards, templates, contacts,
// stored drafts and unsent messages reopened after a cancelled or failed send.
#include "ViewModels/Windows.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "MIME/MIMEBuilder.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Platform/Text.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/ExportFileNames.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/Navigation.h"

#include <QPointer>

#include <unordered_set>

namespace tessary {

namespace {

// Turns stored messages, templates, contacts and unsent mail into compose contexts and hands them
// to the desktop. Each builder starts from blankContext and fills only the fields its case needs;
// the openers gather the input, call a builder and pass the result on. The reply, forward and
// draft openers await hydration first, because quotes, bodies and attachments are taken from the
// message itself. The lock is tested last, just before the window is requested, except in
// reopenComposeFromDraft, which hands over regardless. The builders are const, so building a
// context without opening a window leaves this object unchanged.
constexpr std::string_view draftPlaceholderSubject = "（无主题草稿）";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// With formatted set, each entry is written by formattedRFC5322, otherwise as the bare address. An
// empty list gives an empty string.
QString joinedAddresses(const std::vector<EmailAddress>& addresses, bool formatted) {
    QStringList parts;
    for (const EmailAddress& address : addresses)
        parts << qs(formatted ? address.formattedRFC5322() : address.address);
    return parts.join(QStringLiteral(", "));
}

// Only the text is lowercased, so the prefix must be passed in lower case: "RE: Plan" matches
// "re:", but a prefix of "Re:" could never match.
bool startsWithIgnoringCase(const std::string& text, std::string_view prefix) {
    return text::lowercased(text).starts_with(prefix);
}

QString senderLabel(const MailMessage& message) {
    return qs(message.from.name && !message.from.name->empty() ? *message.from.name : message.from.address);
}

// Each context gets its own random id, so two windows opened from the same message stay distinct.
ComposeContext blankContext(QString title) {
    ComposeContext context;
    context.id = Uuid::random();
    context.title = std::move(title);
    return context;
}

} // namespace

// The Areas struct may be a temporary, since only the references inside it are kept. The context
// and the areas themselves must outlive this object.
Windows::Windows(AreaContext& context, Areas areas)
    : m_context(context),
      m_navigation(areas.navigation),
      m_accounts(areas.accounts),
      m_lock(areas.lock),
      m_preferences(areas.preferences),
      m_presentation(areas.presentation),
      m_list(areas.list),
      m_reader(areas.reader) {}

// An explicitly selected account wins, then the account owning the selected folder, then the
// filter. A selected folder that can't be found ends with no default instead of falling through to
// the filter.
std::optional<Uuid> Windows::defaultAccountBySelection() const {
    if (const auto selected = m_navigation.selection().accountId()) return selected;
    if (const auto folderId = m_navigation.selection().folderId()) {
        if (const auto found = m_accounts.folder(*folderId)) return found->accountId;
        return std::nullopt;
    }
    return defaultAccountByFilter();
}

// Falls back to the first account in the list when no filter is set; the result is empty only when
// there are no accounts either.
std::optional<Uuid> Windows::defaultAccountByFilter() const {
    if (m_navigation.accountFilterId()) return m_navigation.accountFilterId();
    if (!m_accounts.accounts().empty()) return m_accounts.accounts().front().id;
    return std::nullopt;
}

void Windows::openCompose() {
    ComposeContext context = blankContext(L10n::shared().t(QStringLiteral("新建邮件")));
    context.defaultAccountId = defaultAccountBySelection();
    if (!m_lock.isLocked()) m_context.desktop().openComposeWindow(context);
}

ComposeContext Windows::replyContext(const MailMessage& message, bool replyAll, const QString& prefillText) const {
    const L10n& l10n = L10n::shared();
    ComposeContext context =
        blankContext(replyAll ? l10n.t(QStringLiteral("全部回复")) : l10n.t(QStringLiteral("回复邮件")));
    context.defaultAccountId = message.accountId;
    // An existing prefix in any case is kept as written, so "RE: Plan" stays and "Plan" becomes
    // "Re: Plan"; repeated replies don't pile up prefixes.
    context.initialSubject = startsWithIgnoringCase(message.subject, "re:") ? qs(message.subject)
                                                                            : QStringLiteral("Re: ") + qs(message.subject);
    context.initialTo = qs(message.from.address);
    if (replyAll) {
        const auto owner = m_accounts.account(message.accountId);
        const std::string own = owner ? text::lowercased(owner->emailAddress) : std::string();
        // The sender is already the To recipient, so the same address is kept out of Cc.
        const std::string sender = text::lowercased(message.from.address);
        QStringList cc;
        std::unordered_set<std::string> seen;
        auto consider = [&](const std::vector<EmailAddress>& list) {
            for (const EmailAddress& each : list) {
                const std::string lowered = text::lowercased(each.address);
                // The owner test matters when the account is unknown: own is then empty and would
                // otherwise match an entry with an empty address.
                if ((owner && lowered == own) || lowered == sender) continue;
                if (!seen.insert(each.address).second) continue; // duplicates as written
                cc << qs(each.address);
            }
        };
        // To goes before Cc, which fixes the order of the result. With own address B and sender A,
        // a To of B, C and a Cc of A, C, D give "C, D": B and A are skipped and the second C is a
        // duplicate.
        consider(message.to);
        consider(message.cc);
        context.initialCc = cc.join(QStringLiteral(", "));
    }
    // Formatted once so that the HTML quote and its plain text fallback show the same date.
    const std::string date = MailDateFormatter::fullDateTime(message.date).toStdString();
    context.quotedBlockHTML = qs(QuotedEmailHTMLBuilder::buildQuotedBlockHTML(message, QuotedEmailHTMLBuilder::QuoteStyle::reply, date));
    context.quotedPlainTextFallback = qs(QuotedEmailHTMLBuilder::buildQuotedPlainText(message, QuotedEmailHTMLBuilder::QuoteStyle::reply, date));
    context.quotedInlineAttachments = QuotedEmailHTMLBuilder::extractInlineAttachments(message);
    // The prefill is trimmed at both ends, so a blank one leaves the body empty above the quote.
    context.initialBody = qs(text::trimmed(prefillText.toStdString()));
    const QString sender = senderLabel(message), subject = qs(message.subject);
    context.quotedSummaryTitle = L10n::shared().t(QStringLiteral("回复原邮件：%1 · %2"), sender, subject);
    context.inReplyTo = message.messageIdHeader;
    // Builds the thread chain oldest first: the references the message already carried, then its
    // own id. References "r1 r2" and id "m3" give "r1 r2 m3"; if one part is missing, the other
    // stands alone without a stray space.
    std::vector<std::string> references;
    if (message.references) references.push_back(*message.references);
    if (message.messageIdHeader) references.push_back(*message.messageIdHeader);
    std::string joined;
    for (const std::string& each : references) joined += (joined.empty() ? "" : " ") + each;
    context.references = joined;
    return context;
}

// Unlike a reply, a forward sets no recipient and no inReplyTo or references, so it isn't tied to
// the original thread.
ComposeContext Windows::forwardContext(const MailMessage& message) const {
    const L10n& l10n = L10n::shared();
    ComposeContext context = blankContext(l10n.t(QStringLiteral("转发邮件")));
    context.defaultAccountId = message.accountId;
    // Only "fwd:" counts as already marked: "FWD: Plan" is kept, while "Fw: Plan" becomes "Fwd:
    // Fw: Plan".
    context.initialSubject = startsWithIgnoringCase(message.subject, "fwd:") ? qs(message.subject)
                                                                             : QStringLiteral("Fwd: ") + qs(message.subject);
    const std::string date = MailDateFormatter::fullDateTime(message.date).toStdString();
    context.quotedBlockHTML = qs(QuotedEmailHTMLBuilder::buildQuotedBlockHTML(message, QuotedEmailHTMLBuilder::QuoteStyle::forward, date));
    context.quotedPlainTextFallback =
        qs(QuotedEmailHTMLBuilder::buildQuotedPlainText(message, QuotedEmailHTMLBuilder::QuoteStyle::forward, date));
    // Inline parts travel with the quoted block, while regular attachments become attachments of
    // the new message. A reply takes only the inline ones.
    context.quotedInlineAttachments = QuotedEmailHTMLBuilder::extractInlineAttachments(message);
    context.initialAttachments = QuotedEmailHTMLBuilder::extractRegularAttachments(message);
    const QString sender = senderLabel(message), subject = qs(message.subject);
    context.quotedSummaryTitle = L10n::shared().t(QStringLiteral("转发原邮件：%1 · %2"), sender, subject);
    return context;
}

// The original travels whole as a message/rfc822 part instead of being quoted, so no quoted fields
// are set. The export is made from the message as passed, which is why the opener hydrates it
// first.
ComposeContext Windows::forwardAsAttachmentContext(const MailMessage& message) const {
    ComposeContext context = blankContext(QStringLiteral("作为附件转发"));
    context.defaultAccountId = message.accountId;
    context.initialAttachments.push_back(OutgoingAttachment{
        .id = Uuid::random(),
        .filename = subjectFileName(message.subject, "Forwarded-Mail", 50),
        .mimeType = "message/rfc822",
        .data = MIMEBuilder::exportEML(message),
        .contentId = std::nullopt,
        .isInline = false,
    });
    context.initialSubject = startsWithIgnoringCase(message.subject, "fwd:") ? qs(message.subject)
                                                                             : QStringLiteral("Fwd: ") + qs(message.subject);
    context.initialBody = QStringLiteral("您好，\n\n原邮件已作为 .eml 附件附后，请查收。\n");
    return context;
}

ComposeContext Windows::templateContext(const MailTemplate& mailTemplate) const {
    const L10n& l10n = L10n::shared();
    ComposeContext context = blankContext(l10n.t(QStringLiteral("新建邮件 · %1"), qs(mailTemplate.name)));
    std::optional<MailAccount> chosen;
    if (mailTemplate.defaultAccountId) chosen = m_accounts.account(*mailTemplate.defaultAccountId);
    // The template's account counts only if it still exists; a deleted one gives way to the
    // selection, as for a blank message.
    context.defaultAccountId = chosen ? std::optional<Uuid>(chosen->id) : defaultAccountBySelection();
    std::string senderName;
    // The name comes from the template if it sets one, even an empty one, then from the sending
    // account's sign-off name, then from the localized word for "me".
    if (mailTemplate.defaultSenderName) {
        senderName = *mailTemplate.defaultSenderName;
    } else {
        const auto owner =
            context.defaultAccountId ? m_accounts.account(*context.defaultAccountId) : std::nullopt;
        senderName = owner ? owner->preferredSignOffName() : l10n.t(QStringLiteral("我")).toStdString();
    }
    const RenderedTemplate rendered = mailTemplate.rendered(senderName, std::nullopt);
    context.initialSubject = qs(rendered.subject);
    context.initialBody = qs(rendered.body);
    return context;
}

ComposeContext Windows::contactsContext(const std::vector<MailContact>& contacts, bool sendIndividually) const {
    // Sending individually needs at least two contacts. With one contact the request is dropped,
    // and both the title and the flag are those of an ordinary message.
    const bool individually = sendIndividually && contacts.size() > 1;
    ComposeContext context = blankContext(L10n::shared().t(individually ? QStringLiteral("分别发送（群发单显）") : QStringLiteral("新建邮件")));
    // Goes by the account filter, not by the sidebar selection that openCompose uses for a blank
    // message.
    context.defaultAccountId = defaultAccountByFilter();
    std::vector<EmailAddress> addresses;
    for (const MailContact& contact : contacts) {
        // An empty contact name is passed as no name at all, so the formatter isn't handed an
        // empty display name.
        addresses.push_back(EmailAddress{contact.name.empty() ? std::nullopt : std::optional<std::string>(contact.name),
                                         contact.email});
    }
    context.initialTo = joinedAddresses(addresses, true);
    context.initialSendIndividually = individually;
    return context;
}

ComposeContext Windows::draftContext(const MailMessage& draft) const {
    ComposeContext context = blankContext(QStringLiteral("继续编辑草稿"));
    context.defaultAccountId = draft.accountId;
    context.initialTo = joinedAddresses(draft.to, false);
    context.initialCc = joinedAddresses(draft.cc, false);
    for (const MailAttachment& attachment : draft.attachments) {
        // Inline parts are left out, and so are attachments whose bytes aren't present; the
        // dereference of the data below relies on this test.
        if (attachment.isInline || !attachment.data) continue;
        context.initialAttachments.push_back(OutgoingAttachment{
            .id = Uuid::random(),
            .filename = attachment.filename,
            .mimeType = attachment.mimeType,
            .data = *attachment.data,
            .contentId = std::nullopt,
            .isInline = false,
        });
    }
    // The placeholder stands for a draft without a subject, so it is turned back into an empty
    // field and can't be sent as a real subject. Only an exact match counts.
    context.initialSubject = draft.subject == draftPlaceholderSubject ? QString() : qs(draft.subject);
    // A text body that is present but empty still wins; the snippet serves only when there is
    // none.
    context.initialBody = qs(draft.textBody ? *draft.textBody : draft.snippet);
    context.inReplyTo = draft.inReplyTo;
    context.references = draft.references;
    // Ties the window to the stored draft, so that a later save can name the draft it came from.
    context.existingDraftId = draft.id;
    return context;
}

// The lambda captures nothing and takes everything as parameters: those are copied into the
// coroutine frame, whereas captures would die with the temporary lambda at the first suspension.
// The task is not kept, as a QCoro task starts at once and runs on without its handle.
void Windows::openReply(const MailMessage& message, bool replyAll, const QString& prefillText) {
    [](QPointer<Windows> self, MailMessage message, bool replyAll, QString prefill) -> QCoro::Task<> {
        if (!self) co_return;
        const MailMessage full = co_await self->m_context.hydrateMessageIfNeeded(std::move(message));
        // This object may have been destroyed during the await, so the guarded pointer is tested
        // again before any use.
        if (!self) co_return;
        const ComposeContext context = self->replyContext(full, replyAll, prefill);
        // Tested after the await because the lock can come on while the message is being hydrated.
        if (!self->m_lock.isLocked()) self->m_context.desktop().openComposeWindow(context);
    }(this, message, replyAll, prefillText);
}

// Runs detached in the same way as openReply, with the message copied into the coroutine frame.
void Windows::openForward(const MailMessage& message) {
    [](QPointer<Windows> self, MailMessage message) -> QCoro::Task<> {
        if (!self) co_return;
        const MailMessage full = co_await self->m_context.hydrateMessageIfNeeded(std::move(message));
        if (!self) co_return;
        const ComposeContext context = self->forwardContext(full);
        if (!self->m_lock.isLocked()) self->m_context.desktop().openComposeWindow(context);
    }(this, message);
}

void Windows::openForwardAsAttachment(const MailMessage& message) {
    [](QPointer<Windows> self, MailMessage message) -> QCoro::Task<> {
        if (!self) co_return;
        // The attachment is an export of the entire message, so it must be complete before the
        // context is built.
        const MailMessage full = co_await self->m_context.hydrateMessageIfNeeded(std::move(message));
        if (!self) co_return;
        const ComposeContext context = self->forwardAsAttachmentContext(full);
        if (!self->m_lock.isLocked()) self->m_context.desktop().openComposeWindow(context);
    }(this, message);
}

void Windows::openCompose(const MailTemplate& mailTemplate) {
    const ComposeContext context = templateContext(mailTemplate);
    if (!m_lock.isLocked()) m_context.desktop().openComposeWindow(context);
}

void Windows::openCompose(const std::vector<MailContact>& contacts, bool sendIndividually) {
    const ComposeContext context = contactsContext(contacts, sendIndividually);
    if (!m_lock.isLocked()) m_context.desktop().openComposeWindow(context);
}

// Takes the draft by value so that it lives in the coroutine frame, whatever the caller does with
// its own copy.
QCoro::Task<> Windows::openDraft(MailMessage draft) {
    QPointer<Windows> self(this);
    const MailMessage full = co_await m_context.hydrateMessageIfNeeded(std::move(draft));
    // Members are reached through this below, so nothing may come between the await and this test.
    if (!self) co_return;
    const ComposeContext context = draftContext(full);
    if (!m_lock.isLocked()) m_context.desktop().openComposeWindow(context);
}

// Works without hydration, since an outgoing message already holds its text and attachments.
// Attachments are passed on unchanged, with their ids and any inline parts, unlike in
// draftContext.
void Windows::reopenComposeFromDraft(const OutgoingMessage& draft, std::optional<std::string> existingDraftId,
                                           const QString& title) {
    ComposeContext context = blankContext(title);
    context.defaultAccountId = draft.fromAccountId;
    context.initialTo = joinedAddresses(draft.to, true);
    context.initialCc = joinedAddresses(draft.cc, true);
    context.initialSubject = qs(draft.subject);
    context.initialBody = qs(draft.textBody);
    context.initialAttachments = draft.attachments;
    context.inReplyTo = draft.inReplyTo;
    context.references = draft.references;
    // Empty when the unsent message has no stored draft behind it.
    context.existingDraftId = std::move(existingDraftId);
    // Not refused under the lock: the message would be lost (the desktop holds it until the unlock).
    m_context.desktop().reopenComposeWindow(context);
}

} // namespace tessary

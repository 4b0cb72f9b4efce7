/*
 * Carries a message from the compose window's fields to a send, a scheduled send or a draft. The
 * state object is the hub: controls write to it, its change signal runs refresh, and refresh
 * writes labels, enabled flags, popover and alerts back from it. The constructor lays out widgets;
 * the first show fills the state from the context and starts auto-saving. Sending, scheduling and
 * saving are coroutines sharing one save slot: they claim it, wait for attachment reads, then read
 * the fields. After a suspension they test a guarded pointer, since the window may be gone.
 */
#include "Views/Compose/ComposeSheet.h"

#include "Content/MarkdownEmailRenderer.h"
#include "Content/MissingAttachmentDetector.h"
#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "MIME/MIMEHeaderDecoding.h"
#include "MIME/QuotedEmailHTMLBuilder.h"
#include "Models/MailTemplate.h"
#include "Platform/Format.h"
#include "Platform/Graphemes.h"
#include "Providers/ProviderCatalog.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/Compose/ComposeAttachments.h"
#include "Views/Compose/ComposeEditorCanvas.h"
#include "Views/Compose/ComposeFormBlock.h"
#include "Views/Compose/ComposeFormatToolbar.h"
#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeTemplateControls.h"
#include "Views/Compose/RecipientTokenHelper.h"
#include "Views/Compose/RichTextComposeEditor.h"
#include "Views/Compose/SchedulePresets.h"
#include "Views/DesignSystem/AccountSignaturePopoverButton.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 500;
constexpr int kSenderCaptionWidth = 54;
constexpr int kAliasPickerMaxWidth = 185;
constexpr int kBadgeSize = 24;
constexpr int kBarSpacing = 8;
constexpr int kSchedulePopoverWidth = 280;
// 20,971,520 bytes. Passing it changes the note in the bottom bar and its colour; canSend does not
// look at it, so sending stays possible.
constexpr qint64 kSizeWarningBytes = 20LL * 1024 * 1024;
// Seconds: the schedule popover opens with a time one hour ahead of the clock.
constexpr double kScheduleLead = 3600;
// Seconds: the floor of the date field, so a time already past cannot be picked there.
constexpr double kEarliestScheduleLead = 60;
constexpr int kDropInset = 6;

// The literal is both the lookup key and UTF-8 source text, so rewording one at a call site
// changes which table entry is looked up.
QString t(const char* key) {
    return L10n::shared().t(QString::fromUtf8(key));
}
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string utf8(const QString& text) { return text.toStdString(); }
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A context's recipients become finished tokens: trimmed, with a trailing separator.
QString finishedTokens(const QString& initial) {
    // The trailing separator marks the last name as complete: "ann" gives "ann, ", and "ann,"
    // gains just the space. Blank input gives an empty string, not a lone separator that would
    // look like text in the field.
    const QString trimmed = initial.trimmed();
    if (trimmed.isEmpty()) return {};
    return trimmed + (trimmed.endsWith(QLatin1Char(',')) ? QStringLiteral(" ") : QStringLiteral(", "));
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A child widget shows its parent through unless it fills its own background, hence the auto-fill.
// The token is resolved against the widget's palette once, at the time of the call.
void paintBackground(QWidget* widget, const ThemeToken& token) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, token.resolve(widget->palette()));
    widget->setPalette(palette);
}

// Over the whole window while files hover: a dashed accent frame with the drop hint in its middle;
// every mouse event passes through it.
class DropHighlight final : public QWidget {
public:
    explicit DropHighlight(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* centre = new QVBoxLayout(this);
        centre->addStretch(1);
        centre->addWidget(new ComposeDropHint(this), 0, Qt::AlignCenter);
        centre->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor(palette());
        painter.setPen(QPen(accent, 2, Qt::DashLine));
        painter.setBrush(withOpacity(accent, 0.08));
        // The 2-pixel pen is centred on the outline, so without the inset its outer half would be
        // cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(kDropInset, kDropInset, -kDropInset, -kDropInset), 12, 12);
    }
};

} // namespace

// Every widget that refresh touches is dereferenced there without a null test, so all of them are
// built before the change signals are connected and before the first refresh at the end. The
// lambdas handed to the child blocks look up members when they are called, not when they are
// created.
ComposeSheet::ComposeSheet(ComposeAreas areas, ComposeContext context, std::function<void(CloseGuard)> onRegisterCloseGuard,
                           std::function<void()> onCloseWindow, QWidget* parent)
    : QWidget(parent), m_sending(areas.sending), m_workspace(areas.workspace), m_accounts(areas.accounts),
      m_preferences(areas.preferences), m_navigation(areas.navigation), m_desktop(areas.desktop),
      m_context(std::move(context)),
      m_onRegisterCloseGuard(std::move(onRegisterCloseGuard)), m_onCloseWindow(std::move(onCloseWindow)),
      m_now([] { return Date::now(); }) {
    setObjectName(QStringLiteral("composeSheet"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("composeHeader"));
    paintBackground(header, VelinTheme::windowCanvas);
    m_headerRow = new QHBoxLayout(header);
    buildHeader(m_headerRow);
    stack->addWidget(header);
    stack->addWidget(divider(this));

    m_attachmentActions = new ComposeAttachmentActions(m_state, m_desktop, this);
    // The form is given a function instead of a rich body, because the editor mode and the
    // controller can change between two uses.
    auto* form = new ComposeFormBlock(m_state, m_workspace, buildSenderRow(), [this] { return richBody(); }, this);
    form->setObjectName(QStringLiteral("composeForm"));
    paintBackground(form, VelinTheme::paperSurface);
    stack->addWidget(form);

    m_attachmentDivider = divider(this);
    stack->addWidget(m_attachmentDivider);
    auto* strip = new ComposeAttachmentStrip(m_state, this);
    paintBackground(strip, VelinTheme::windowCanvas);
    stack->addWidget(strip);

    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("composeErrorLine"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setStyleSheet(QStringLiteral("color: #d70015; background: rgba(255, 59, 48, 20);"));
    stack->addWidget(m_errorLine);

    stack->addWidget(divider(this));
    auto* toolbar = new ComposeFormatToolbar(
        m_state, m_preferences, [this] { m_attachmentActions->pickInlineImageForRichEditor(); }, this);
    paintBackground(toolbar, VelinTheme::windowCanvas);
    stack->addWidget(toolbar);
    stack->addWidget(divider(this));

    m_canvas = new ComposeEditorCanvas(m_state, m_preferences, m_context, this);
    stack->addWidget(m_canvas, 1);
    stack->addWidget(divider(this));
    stack->addWidget(buildBottomBar());
    buildSchedulePopover();
    // Not part of the stack layout: it floats over the window, so refresh and resizeEvent have to
    // set its geometry by hand.
    m_dropHighlight = new DropHighlight(this);
    m_dropHighlight->hide();
    setAcceptDrops(true);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window context lets the key work wherever the focus is in the window, including inside the
    // body editor.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ComposeSheet::attemptClose);
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    send->setContext(Qt::WindowShortcut);
    connect(send, &QShortcut::activated, this, [this] {
        // A shortcut does not go through the button, so the button's enabled flag is tested here.
        // That flag already combines canSend with the state of the save slot.
        if (m_sendButton->isEnabled()) runPreSendChecks();
    });
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, [this] {
        if (m_pasteButton->isEnabled()) m_attachmentActions->pasteScreenshotFromClipboard();
    });

    m_autoSaveTimer = new QTimer(this);
    // A precise timer keeps to the millisecond; Qt's default coarse timer may drift by up to five
    // percent of the interval.
    m_autoSaveTimer->setTimerType(Qt::PreciseTimer);
    // The task returned by the tick is dropped and the coroutine runs on by itself, which is why
    // it has to guard against the window disappearing.
    connect(m_autoSaveTimer, &QTimer::timeout, this, [this] { autoSaveTick(); });

    connect(&m_state, &ComposeSheetState::changed, this, &ComposeSheet::refresh);
    connect(&m_state, &ComposeSheetState::changed, this, [this] {
        // The state announces every change, typing included. Comparing with the last count seen
        // limits wake-ups to the moments when a file read starts or ends.
        if (m_state.filesBeingRead() == m_filesBeingRead) return;
        m_filesBeingRead = m_state.filesBeingRead();
        wakeWaiting();
    });
    // Account edits reach the badge, the pickers and the send button through the same refresh as
    // changes of the state.
    connect(&m_accounts, &AccountsArea::changed, this, &ComposeSheet::refresh);
    refresh();
}

ComposeSheet::~ComposeSheet() {
    // The regions refer to the state, a member, which goes before the base class would delete
    // them: they go first, and what they change on their way out reaches nobody.
    m_autoSaveTimer->stop();
    // The blocker lives to the end of this body and so covers the deletion loop below. It silences
    // the state alone, so the accounts object needs its own disconnect. Deleting a child removes
    // it from the children list, which is why the loop takes the first one until none is left.
    const QSignalBlocker quiet(m_state);
    disconnect(&m_accounts, nullptr, this, nullptr);
    while (!children().isEmpty()) delete children().constFirst();
}

void ComposeSheet::registerCloseGuard(CloseGuard guard) const {
    if (m_onRegisterCloseGuard) m_onRegisterCloseGuard(std::move(guard));
}

void ComposeSheet::closeWindow() const {
    if (m_onCloseWindow) m_onCloseWindow();
}

// Closes without asking about unsaved changes. The closed mark is set first because coroutines
// still waiting for file reads test it and give up instead of sending or saving. The host's
// callback takes precedence over closing the top-level widget. Either may destroy this object, so
// no member is touched afterwards.
void ComposeSheet::closeWindowDirectly() {
    m_closed = true;
    m_autoSaveTimer->stop();
    if (m_onCloseWindow) {
        m_onCloseWindow();
    } else if (QWidget* host = window()) {
        host->close();
    }
}

// Schedule times, presets and the auto-save note all read this clock, so replacing it moves them
// together.
void ComposeSheet::setClock(std::function<Date()> now) { m_now = std::move(now); }

void ComposeSheet::setAutoSaveInterval(std::chrono::milliseconds interval) {
    m_autoSaveInterval = interval;
    // A running timer keeps its old interval until restarted, and the restart counts from zero. A
    // timer not yet started picks up the stored interval in showEvent.
    if (m_autoSaveTimer->isActive()) m_autoSaveTimer->start(m_autoSaveInterval);
}

// A default value means there is no rich text to edit: Markdown mode, no controller yet, or a
// controller without its view. Otherwise the result points into the live document, so callers ask
// again for each edit and do not keep it.
ComposeSheetEdits::RichBody ComposeSheet::richBody() const {
    RichTextEditorController* controller = m_state.richController();
    if (!m_state.useRichTextEditor() || !controller || !controller->textView) return {};
    return ComposeSheetEdits::RichBody{.document = controller->textView->document(), .plainStyle = plainBodyCharFormat()};
}

Date ComposeSheet::now() const { return m_now(); }

// MARK: - Set-up and lifecycle

void ComposeSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<ComposeSheet> self(this);
    // Registered on each show. Once this widget is gone the guard answers true, so a leftover
    // registration cannot hold the host window open.
    registerCloseGuard([self] { return !self || self->closeGuard(); });
    // setUp raises this flag, so a window hidden and shown again keeps what was typed and does not
    // start the timer a second time.
    if (m_state.hasInitializedAccount()) return;
    setUp();
    m_autoSaveTimer->start(m_autoSaveInterval);
}

// Fills the state in a fixed order: the account first, because the signature depends on it, then
// the fields, the signature, the rich editor, and the snapshot last.
void ComposeSheet::setUp() {
    // The title bar reads as the header does: a link's "新建邮件" is a key of the table too.
    if (QWidget* host = window(); host != this) host->setWindowTitle(L10n::shared().t(m_context.title));
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    // The context's account wins, then the first account. With no accounts a random id is stored:
    // it matches nothing, so account lookups come back empty and canSend stays false.
    m_state.setSelectedAccountId(m_context.defaultAccountId ? *m_context.defaultAccountId
                                 : !accounts.empty()        ? accounts.front().id
                                                            : Uuid::random());
    m_state.setToText(finishedTokens(m_context.initialTo));
    m_state.setCcText(finishedTokens(m_context.initialCc));
    // The Cc and Bcc rows start open when the context brings Cc recipients; otherwise they start
    // folded.
    m_state.setShowCcBcc(!m_context.initialCc.trimmed().isEmpty());
    m_state.setSubject(m_context.initialSubject);
    m_state.setBodyText(m_context.initialBody);
    m_state.setAttachments(m_context.initialAttachments);
    m_state.setSendIndividually(m_context.initialSendIndividually);
    m_state.setActiveDraftId(m_context.existingDraftId);
    m_state.setUseRichTextEditor(m_preferences.preferRichTextCompose());
    m_state.setSelectedFromAlias({});
    // A reopened draft already carries its signature, and so does a body containing a line of just
    // two hyphens: "Hi", then "--", then "Ann" gets no second one.
    if (!m_context.existingDraftId && !m_state.bodyText().contains(QStringLiteral("\n--\n")))
        applyCustomSignatureText(m_workspace.signature(m_state.selectedAccountId()).trimmed());
    // Loaded after the signature step, so the rich editor receives the prefilled text and the
    // signature together.
    if (m_state.useRichTextEditor())
        if (RichTextEditorController* controller = m_state.richController()) controller->setPlainText(m_state.bodyText());
    // Remembered so that a later change of account knows which name to look for in the text.
    if (const auto found = m_accounts.account(m_state.selectedAccountId()))
        m_state.setLastAppliedTemplateSenderName(qs(found->preferredSignOffName()));
    // Taken when the prefilled fields and the signature are in place, so they count as the
    // starting content and not as edits.
    m_state.setInitialComposeSnapshot(m_state.currentComposeSnapshot());
    // The account chosen here is no change of account: the handler is for later choices only, so
    // a reopened draft does not get a second signature.
    m_state.setHasInitializedAccount(true);
    connect(&m_state, &ComposeSheetState::accountChanged, this, &ComposeSheet::accountDidChange);
}

// Runs for a later choice of account. It replaces the old sign-off name before the signature, and
// both edits go to the state and, in rich mode, to the live document.
void ComposeSheet::accountDidChange() {
    if (!m_state.hasInitializedAccount()) return;
    // An alias belongs to the account just left, so the new one starts from its main address.
    m_state.setSelectedFromAlias({});
    const QString signature = m_workspace.signature(m_state.selectedAccountId()).trimmed();
    if (const auto found = m_accounts.account(m_state.selectedAccountId())) {
        const QString newName = qs(found->preferredSignOffName());
        const auto last = m_state.lastAppliedTemplateSenderName();
        // If "Ann" was applied and the new account signs as "Bo", "Ann" is replaced and "Bo" is
        // recorded, ready for the next switch. With no recorded name there is nothing to look for,
        // but the new name is recorded all the same.
        if (last) ComposeSheetEdits::replaceSenderName(m_state, richBody(), *last, newName);
        m_state.setLastAppliedTemplateSenderName(newName);
    }
    // Called for an empty signature too, so the shared edit code also hears about an account that
    // has none.
    applyCustomSignatureText(signature);
}

// The one route for signature text, used by set-up, account changes and the signature button
// alike.
void ComposeSheet::applyCustomSignatureText(const QString& text) {
    ComposeSheetEdits::applyCustomSignatureText(m_state, richBody(), text.trimmed());
}

// Answers the host's question whether it may close. A refusal over unsaved changes also raises the
// alert, whose buttons then save, close directly or keep editing; the refused close is therefore
// finished from there and not by asking the guard again.
bool ComposeSheet::closeGuard() {
    if (m_state.isSending()) return false;
    if (!m_state.hasUnsavedChanges()) return true;
    m_state.setShowingCloseGuard(true);
    return false;
}

// The route for Escape and the close button. It decides as closeGuard does but performs the close
// itself.
void ComposeSheet::attemptClose() {
    // A send in flight keeps the window: its failure must have a window to come back to.
    if (m_state.isSending()) return;
    if (m_state.hasUnsavedChanges()) {
        m_state.setShowingCloseGuard(true);
        return;
    }
    closeWindowDirectly();
}

// An id that matches no account, for example after that account was removed, falls back to the
// first one. The result is empty only when there are no accounts at all.
std::optional<MailAccount> ComposeSheet::selectedAccount() const {
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    for (const MailAccount& account : accounts)
        if (account.id == m_state.selectedAccountId()) return account;
    if (!accounts.empty()) return accounts.front();
    return std::nullopt;
}

// A cheap test for enabling buttons: To must hold some text, and recipients in Cc alone are not
// enough. Whether the addresses are well formed is checked on pressing send, where the error line
// can name the bad one.
bool ComposeSheet::canSend() const {
    return !m_state.isSending() && !isBlank(m_state.toText()) &&
           !m_accounts.accounts().empty();
}

// MARK: - Building the message

std::vector<EmailAddress> ComposeSheet::parseRecipientList(const QString& text) {
    return RecipientTokenHelper::parseRecipients(text);
}

// Turns the state into one message without changing it. The user's text comes first, then the
// quoted original, then the sender details.
OutgoingMessage ComposeSheet::buildOutgoingDraft(std::vector<EmailAddress> to, std::vector<EmailAddress> cc,
                                                 std::vector<EmailAddress> bcc) const {
    // A copy, because inline and quoted images are appended below and must not show up in the
    // window's own attachment list.
    std::vector<OutgoingAttachment> attachments = m_state.attachments();
    QString userText;
    std::optional<std::string> userHTML;
    if (m_state.useRichTextEditor()) {
        RichTextExport payload;
        if (RichTextEditorController* controller = m_state.richController()) payload = controller->exportPayload();
        // Without a controller, or when the export has no plain text, the text mirrored in the
        // state is used.
        userText = payload.plainText.isEmpty() ? m_state.bodyText() : payload.plainText;
        if (!payload.htmlBody.isEmpty()) userHTML = utf8(payload.htmlBody);
        for (OutgoingAttachment& image : payload.inlineAttachments) attachments.push_back(std::move(image));
    } else {
        userText = m_state.bodyText();
        // Text without Markdown marks gets no HTML part, so a plain message stays plain unless a
        // quote is added below.
        if (MarkdownEmailRenderer::containsMarkdownFormatting(utf8(userText)))
            userHTML = MarkdownEmailRenderer::renderHTML(utf8(userText));
    }

    std::string textBody = utf8(userText);
    std::optional<std::string> htmlBody = userHTML;
    if (m_state.includeQuotedOriginal() && m_context.quotedBlockHTML) {
        // Built before the plain-text quote is appended to textBody. In the other order the quote
        // would reach the HTML twice, once as its own block and once inside the user's text.
        htmlBody = QuotedEmailHTMLBuilder::composeFullHTML(userHTML, textBody, utf8(*m_context.quotedBlockHTML));
        if (m_context.quotedPlainTextFallback && !m_context.quotedPlainTextFallback->isEmpty()) {
            const std::string fallback = utf8(*m_context.quotedPlainTextFallback);
            // "Thanks" and a quote give "Thanks", a blank line, then the quote. An empty body
            // gives the quote alone, without leading blank lines.
            textBody = textBody.empty() ? fallback : textBody + "\n\n" + fallback;
        }
        // The images of the quote travel with it: leaving the original out leaves them out as
        // well.
        attachments.insert(attachments.end(), m_context.quotedInlineAttachments.begin(),
                           m_context.quotedInlineAttachments.end());
    }

    std::optional<EmailAddress> replyTo;
    if (const auto account = selectedAccount()) {
        // A reply-to value without an at sign is ignored, and the message then carries no
        // reply-to.
        if (account->replyToAddress && account->replyToAddress->find('@') != std::string::npos)
            replyTo = EmailAddress{.name = account->displayName, .address = *account->replyToAddress};
    }
    // Designated initialisers have to follow the order in which the struct declares its fields. An
    // empty alias in the state means the main address and is passed on as no alias.
    return OutgoingMessage{
        .fromAccountId = m_state.selectedAccountId(),
        .to = std::move(to),
        .cc = std::move(cc),
        .bcc = std::move(bcc),
        .subject = utf8(m_state.subject().trimmed()),
        .textBody = std::move(textBody),
        .htmlBody = std::move(htmlBody),
        .inReplyTo = m_context.inReplyTo,
        .references = m_context.references,
        .attachments = std::move(attachments),
        .priority = m_state.mailPriority(),
        .requestReadReceipt = m_state.requestReadReceipt(),
        .sendIndividually = m_state.sendIndividually(),
        .replyTo = std::move(replyTo),
        .fromAliasAddress = m_state.selectedFromAlias().isEmpty() ? std::nullopt
                                                                  : std::optional(utf8(m_state.selectedFromAlias())),
    };
}

// Reads the fields as they are at the moment of the call, so callers that wait for file reads call
// it after the wait.
OutgoingMessage ComposeSheet::buildFromFields() const {
    return buildOutgoingDraft(parseRecipientList(m_state.toText()), parseRecipientList(m_state.ccText()),
                              parseRecipientList(m_state.bccText()));
}

// Tells one auto-saved content from the next. With account A, To "ann, ", no Cc or Bcc, subject
// "Hi", body "Yo" and two attachments it is "A|ann, |||Hi|Yo|2". Attachments enter by their count.
QString ComposeSheet::autoSaveFingerprint() const {
    return QStringList{qs(m_state.selectedAccountId().string()), m_state.toText(), m_state.ccText(), m_state.bccText(),
                       m_state.subject(), m_state.bodyText(), QString::number(m_state.attachments().size())}
        .join(QLatin1Char('|'));
}

// MARK: - Sending

QCoro::Task<> ComposeSheet::runPreSendChecks() {
    // A second press while the files are still being read does nothing more.
    if (m_save && *m_save != WindowSave::automatic) co_return;
    if (m_state.filesBeingRead() > 0) {
        // The checks see the files the person chose: the missing-attachment cue counts them.
        QPointer<ComposeSheet> self(this);
        // Holding the slot during the wait disables the three leaving buttons and lets the send
        // button say that files are being read. Failing to get it means another save is under way,
        // so this press ends here.
        if (!co_await claimSave(WindowSave::send) || !self) co_return;
        co_await awaitFileReads();
        if (!self) co_return;
        // Released before the alerts, because sendNow claims the slot again and would be refused
        // if it were still held.
        setSave(std::nullopt);
        if (m_closed) co_return; // closed without saving while the files were read
    }
    std::vector<std::string> texts{utf8(m_state.subject()), utf8(m_state.bodyText())};
    // Placeholders left over from a template stop the chain here. The alert's callback carries on
    // with the next check, so this coroutine ends and does not wait for the answer.
    if (!MailTemplate::extractPlaceholders(texts).empty()) {
        openUnfilledTemplateAlert(this, m_state, [this] { continueAfterPlaceholders(); });
        co_return;
    }
    continueAfterPlaceholders();
}

// The checks form a chain of placeholders, subject, attachment and send. Each alert resumes at the
// step after its own, so a question already answered is not asked again.
void ComposeSheet::continueAfterPlaceholders() {
    if (isBlank(m_state.subject())) {
        m_state.setShowingEmptySubjectAlert(true);
        return;
    }
    continueAfterSubject();
}

void ComposeSheet::continueAfterSubject() {
    if (const auto cue = MissingAttachmentDetector::detectMissingCue(utf8(m_state.subject()), utf8(m_state.bodyText()),
                                                                     !m_state.attachments().empty())) {
        // The cue is stored before the flag, because raising the flag builds the alert and the
        // alert's text reads the cue.
        m_state.setMissingAttachmentCue(qs(*cue));
        m_state.setShowingMissingAttachmentAlert(true);
        return;
    }
    sendNow();
}

// Takes the save slot for a send, schedule or draft and returns whether it got it. An automatic
// save is waited for; any other holder makes the claim fail at once.
QCoro::Task<bool> ComposeSheet::claimSave(WindowSave kind) {
    QPointer<ComposeSheet> self(this);
    // An automatic save in flight finishes first, so the draft it writes is the one replaced.
    while (self && self->m_save == WindowSave::automatic) co_await Moved{self.data()};
    // Several claims can wake together: the first takes the slot and the others find it taken and
    // return false. Nothing suspends between this test and setSave, so no other coroutine can slip
    // in between.
    if (!self || m_save) co_return false;
    setSave(kind);
    co_return true;
}

// The slot is not part of the state and sends no change signal, so waiters are woken and the
// buttons refreshed by hand.
void ComposeSheet::setSave(std::optional<WindowSave> save) {
    if (m_save == save) return;
    m_save = save;
    wakeWaiting();
    refresh();
}

QCoro::Task<> ComposeSheet::awaitFileReads() {
    // A wake-up is only a hint, since setSave sends one too, so the loop tests the count again
    // each time. It also ends when the window is gone, which callers must check.
    QPointer<ComposeSheet> self(this);
    while (self && self->m_state.filesBeingRead() > 0) co_await Moved{self.data()};
}

void ComposeSheet::wakeWaiting() {
    // One queued call serves all changes made before it runs, and with nobody waiting none is
    // posted.
    if (m_waiting.empty() || m_wakePosted) return;
    m_wakePosted = true;
    // Never from inside the change itself: a resumed coroutine may close the window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before resuming, so a change made by a resumed coroutine can post the next
            // wake-up.
            m_wakePosted = false;
            // The list is moved into a local first. A resumed coroutine may wait again and add
            // itself to the member, and it may close the window and destroy this object; the loop
            // then touches neither.
            const std::vector<std::coroutine_handle<>> waiting = std::exchange(m_waiting, {});
            for (std::coroutine_handle<> each : waiting) each.resume();
        },
        Qt::QueuedConnection);
}

// Each early exit after a successful claim has to release the slot, or the three leaving buttons
// would stay disabled for good.
QCoro::Task<> ComposeSheet::sendNow() {
    QPointer<ComposeSheet> self(this);
    if (!co_await claimSave(WindowSave::send) || !self) co_return;
    co_await awaitFileReads();
    if (!self) co_return;
    if (m_closed) {
        setSave(std::nullopt); // closed without saving while the files were read
        co_return;
    }
    // Clears the message of an earlier attempt, so that a corrected address does not leave the old
    // error on screen.
    m_state.setErrorMessage(std::nullopt);
    const QStringList invalid =
        RecipientTokenHelper::findInvalidTokens({m_state.toText(), m_state.ccText(), m_state.bccText()});
    // All three recipient fields are checked, but the first bad entry alone is reported; the next
    // one shows up on the next try.
    if (!invalid.isEmpty()) {
        const QString& token = invalid.front();
        m_state.setErrorMessage(
            L10n::shared().t(QStringLiteral("收件人地址格式不正确：「%1」，请修正后再发送"), token));
        setSave(std::nullopt);
        co_return;
    }
    // Catches a To field in which no entry was reported as wrong and yet no recipient comes out.
    if (parseRecipientList(m_state.toText()).empty()) {
        m_state.setErrorMessage(t("请输入有效的收件人邮箱地址"));
        setSave(std::nullopt);
        co_return;
    }
    // Set before the hand-over: from here until the outcome is known the window refuses to close
    // and its controls are disabled.
    m_state.setIsSending(true);
    // Built after the wait, so files that finished reading in the meantime are part of the
    // message.
    OutgoingMessage message = buildFromFields();
    std::optional<QString> failure;
    try {
        co_await m_sending.scheduleSendWithUndo(std::move(message), m_state.activeDraftId());
    } catch (const std::exception& error) {
        // The exception's text serves as a localization key. The failure is carried out of the
        // handler because the window may be gone, and the state must not be touched before the
        // pointer test below.
        failure = L10n::shared().t(QString::fromUtf8(error.what()));
    }
    if (!self) co_return;
    if (failure) {
        // The error is shown and the window released, with all text still in place for another
        // try.
        m_state.setErrorMessage(failure);
        m_state.setIsSending(false);
        setSave(std::nullopt);
        co_return;
    }
    // The sending flag stays up during the close, so the buttons do not come back to life for a
    // message already handed over. Both marks are cleared afterwards if the window survived.
    closeWindowDirectly();
    if (!self) co_return;
    m_state.setIsSending(false);
    setSave(std::nullopt);
}

// Makes no recipient checks, so an unfinished message with an empty or half-typed To can be kept
// as a draft.
QCoro::Task<> ComposeSheet::saveDraftAndClose() {
    QPointer<ComposeSheet> self(this);
    if (!co_await claimSave(WindowSave::draft) || !self) co_return;
    co_await awaitFileReads();
    if (!self) co_return;
    if (m_closed) {
        setSave(std::nullopt); // closed without saving while the files were read
        co_return;
    }
    OutgoingMessage message = buildFromFields();
    const bool saved = co_await m_workspace.saveDraft(std::move(message), m_state.activeDraftId());
    if (!self) co_return;
    setSave(std::nullopt);
    // A failed save keeps the window and its text; the view model's banner says why.
    if (saved) closeWindowDirectly();
}

// The time is fixed when the person confirms; waiting for file reads does not shift it. The slot
// alone marks this as under way, since the sending flag is not raised.
QCoro::Task<> ComposeSheet::scheduleSendAt(Date at) {
    QPointer<ComposeSheet> self(this);
    if (!co_await claimSave(WindowSave::schedule) || !self) co_return;
    co_await awaitFileReads();
    if (!self) co_return;
    if (m_closed) {
        setSave(std::nullopt); // closed without saving while the files were read
        co_return;
    }
    m_state.setErrorMessage(std::nullopt);
    if (parseRecipientList(m_state.toText()).empty()) {
        m_state.setErrorMessage(t("请输入有效的收件人邮箱地址"));
        setSave(std::nullopt);
        co_return;
    }
    OutgoingMessage message = buildFromFields();
    std::optional<QString> failure;
    try {
        co_await m_sending.scheduleFutureSend(std::move(message), at, m_state.activeDraftId());
    } catch (const std::exception& error) {
        failure = L10n::shared().t(QString::fromUtf8(error.what()));
    }
    if (!self) co_return;
    // Released for success and failure alike, before the outcome is acted on.
    setSave(std::nullopt);
    if (failure) {
        m_state.setErrorMessage(failure);
        co_return;
    }
    closeWindowDirectly();
}

QCoro::Task<> ComposeSheet::autoSaveTick() {
    // One save of the window at a time: none starts while a save, schedule or send is under way.
    if (m_save || !m_state.hasInitializedAccount() || !m_state.hasUnsavedChanges() || m_state.isSending())
        co_return;
    // Taken before the save suspends and stored after it, so it describes the text that was really
    // saved. Typing during the save makes the next fingerprint differ, and the next tick saves
    // again.
    const QString fingerprint = autoSaveFingerprint();
    if (fingerprint == m_state.lastAutoSavedFingerprint()) co_return;
    OutgoingMessage message = buildFromFields();
    QPointer<ComposeSheet> self(this);
    // The automatic kind does not disable the leaving buttons. A press during the save waits in
    // claimSave instead.
    setSave(WindowSave::automatic);
    std::optional<std::string> savedId;
    try {
        // A failure is swallowed: the id stays empty and the stored fingerprint unchanged, so the
        // next tick tries again.
        savedId = co_await m_workspace.autoSaveDraft(std::move(message), m_state.activeDraftId());
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    if (savedId) {
        // From now on automatic saves, manual saves and sends all pass this id, so they refer to
        // the draft just written.
        m_state.setActiveDraftId(savedId);
        m_state.setLastAutoSavedFingerprint(fingerprint);
        m_state.setLastAutoSavedAt(now());
    }
    // Reached after a failed save too; it also wakes a send or save that was waiting for this one
    // to finish.
    setSave(std::nullopt);
}

// MARK: - Header and form

void ComposeSheet::buildHeader(QHBoxLayout* row) {
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(kBarSpacing);
    // Refresh later inserts the provider badge in front of this label, at index 0.
    auto* title = new QLabel(L10n::shared().t(m_context.title), this);
    title->setObjectName(QStringLiteral("composeTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);

    row->addWidget(new ComposeTemplateControls(m_state, m_workspace, m_accounts, m_navigation,
                                               [this] { return richBody(); }, this));

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("composeClose"));
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(t("关闭"));
    connect(m_closeButton, &QToolButton::clicked, this, &ComposeSheet::attemptClose);
    row->addWidget(m_closeButton);
}

// Creates the row with empty pickers; refreshSenderRow fills them and adds the signature button,
// whose account can change.
QWidget* ComposeSheet::buildSenderRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("composeSenderRow"));
    auto* line = new QHBoxLayout(row);
    auto* caption = new QLabel(t("发件人"), row);
    caption->setFixedWidth(kSenderCaptionWidth);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(caption);

    m_accountPicker = new QComboBox(row);
    m_accountPicker->setObjectName(QStringLiteral("composeAccountPicker"));
    m_accountPicker->setAccessibleName(t("发件账号"));
    // The activated signal comes from a choice by the person and not from code. With an
    // index-changed signal, the clearing and refilling in refreshSenderRow would write a different
    // account back to the state.
    connect(m_accountPicker, &QComboBox::activated, this, [this](int index) {
        if (const auto id = Uuid::parse(utf8(m_accountPicker->itemData(index).toString())))
            m_state.setSelectedAccountId(*id);
    });
    line->addWidget(m_accountPicker);

    m_aliasPicker = new QComboBox(row);
    m_aliasPicker->setObjectName(QStringLiteral("composeAliasPicker"));
    m_aliasPicker->setMaximumWidth(kAliasPickerMaxWidth);
    m_aliasPicker->setToolTip(t("选择发件别名地址"));
    connect(m_aliasPicker, &QComboBox::activated, this, [this](int index) {
        // The first entry carries an empty string, which stands for the main address.
        m_state.setSelectedFromAlias(m_aliasPicker->itemData(index).toString());
    });
    line->addWidget(m_aliasPicker);

    m_replyToNote = new QLabel(row);
    m_replyToNote->setObjectName(QStringLiteral("composeReplyToNote"));
    // The address comes from account data, so it is shown literally and not interpreted as rich
    // text.
    m_replyToNote->setTextFormat(Qt::PlainText);
    QFont small = m_replyToNote->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    m_replyToNote->setFont(small);
    // Ignoring the width hint keeps a long address from widening the window; the note takes
    // whatever space is left.
    m_replyToNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_replyToNote, 1);
    // With the note hidden this spacer takes up the spare width. The signature button, added after
    // it, sits at the far end of the row.
    line->addStretch(0);
    m_senderLine = line;
    return row;
}

// MARK: - Bottom bar

QWidget* ComposeSheet::buildBottomBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("composeBottomBar"));
    paintBackground(bar, VelinTheme::windowCanvas);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(kBarSpacing);
    row->setContentsMargins(12, 8, 12, 8);

    // Created without text: refreshBottomBar sets the label from the number and size of the
    // attachments.
    m_attachButton = new QPushButton(bar);
    m_attachButton->setObjectName(QStringLiteral("composeAttach"));
    connect(m_attachButton, &QPushButton::clicked, this, [this] { m_attachmentActions->pickAttachments(); });
    row->addWidget(m_attachButton);

    m_pasteButton = new QPushButton(t("粘贴截图"), bar);
    m_pasteButton->setObjectName(QStringLiteral("composePasteScreenshot"));
    m_pasteButton->setToolTip(t("将剪贴板中的截图直接附加为 PNG 图片 (⌘⇧V)"));
    connect(m_pasteButton, &QPushButton::clicked, this, [this] { m_attachmentActions->pasteScreenshotFromClipboard(); });
    row->addWidget(m_pasteButton);

    m_optionsButton = new QToolButton(bar);
    m_optionsButton->setObjectName(QStringLiteral("composeSendOptions"));
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_optionsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_optionsButton->setToolTip(t("分别发送（群发单显）、邮件优先级与已读回执"));
    auto* options = new QMenu(m_optionsButton);
    QAction* individually = options->addAction(t("分别发送（群发单显）"));
    individually->setCheckable(true);
    // Also fires when the menu syncs its check marks on opening, but then it writes back the value
    // just read from the state.
    connect(individually, &QAction::toggled, this, [this](bool on) { m_state.setSendIndividually(on); });
    QAction* receipt = options->addAction(t("请求已读回执"));
    receipt->setCheckable(true);
    connect(receipt, &QAction::toggled, this, [this](bool on) { m_state.setRequestReadReceipt(on); });
    options->addSeparator();
    QMenu* priorities = options->addMenu(t("邮件优先级"));
    // An action group is exclusive by default, so choosing one priority unchecks the others.
    auto* priorityGroup = new QActionGroup(priorities);
    for (MailPriority priority : allCases<MailPriority>()) {
        QAction* entry = priorities->addAction(localizedName(priority));
        entry->setCheckable(true);
        entry->setActionGroup(priorityGroup);
        entry->setData(static_cast<int>(priority));
        // Triggered, unlike toggled, does not fire when code sets the check mark, so syncing the
        // menu writes no priority.
        connect(entry, &QAction::triggered, this, [this, priority] { m_state.setMailPriority(priority); });
    }
    // The menu is synced as it opens and not on each refresh, because its check marks cannot be
    // seen before then.
    connect(options, &QMenu::aboutToShow, this, [this, individually, receipt, priorityGroup] {
        individually->setChecked(m_state.sendIndividually());
        receipt->setChecked(m_state.requestReadReceipt());
        for (QAction* entry : priorityGroup->actions())
            entry->setChecked(entry->data().toInt() == static_cast<int>(m_state.mailPriority()));
    });
    m_optionsButton->setMenu(options);
    row->addWidget(m_optionsButton);

    m_lengthNote = new QLabel(bar);
    m_lengthNote->setObjectName(QStringLiteral("composeLengthNote"));
    row->addWidget(m_lengthNote);
    m_autoSaveNote = new QLabel(bar);
    m_autoSaveNote->setObjectName(QStringLiteral("composeAutoSaveNote"));
    m_autoSaveNote->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_autoSaveNote);
    row->addStretch(1);

    m_saveDraftButton = new QPushButton(t("存草稿"), bar);
    m_saveDraftButton->setObjectName(QStringLiteral("composeSaveDraft"));
    connect(m_saveDraftButton, &QPushButton::clicked, this, [this] { saveDraftAndClose(); });
    row->addWidget(m_saveDraftButton);

    m_scheduleButton = new QPushButton(t("定时"), bar);
    m_scheduleButton->setObjectName(QStringLiteral("composeSchedule"));
    m_scheduleButton->setToolTip(t("定时发送邮件"));
    connect(m_scheduleButton, &QPushButton::clicked, this, &ComposeSheet::openSchedulePopover);
    row->addWidget(m_scheduleButton);

    m_sendButton = new QPushButton(bar);
    m_sendButton->setObjectName(QStringLiteral("composeSend"));
    // Keeps a plain Return from pressing this button where the window acts as a dialog;
    // Ctrl+Return is the key for sending.
    m_sendButton->setDefault(false);
    m_sendButton->setAutoDefault(false);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { runPreSendChecks(); });
    row->addWidget(m_sendButton);
    return bar;
}

void ComposeSheet::buildSchedulePopover() {
    // The popup flag makes it a top-level window that a click outside closes. The parent gives it
    // an owner, not a place in the layout.
    m_schedulePopover = new QFrame(this, Qt::Popup);
    m_schedulePopover->setObjectName(QStringLiteral("composeSchedulePopover"));
    m_schedulePopover->setFrameShape(QFrame::StyledPanel);
    // At least its width, wider where a language's presets need it: their texts are never cut.
    m_schedulePopover->setMinimumWidth(kSchedulePopoverWidth);
    auto* column = new QVBoxLayout(m_schedulePopover);
    column->setSpacing(10);
    auto* title = new QLabel(t("定时发送"), m_schedulePopover);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(6);
    // The position in this array is cast to SchedulePreset in applySchedulePreset, so the order
    // here has to match that enum's values.
    static const char* const names[] = {"1 小时后", "今晚 20:00", "明早 09:00"};
    for (int preset = 0; preset < 3; ++preset) {
        auto* button = new QPushButton(t(names[preset]), m_schedulePopover);
        button->setObjectName(QStringLiteral("schedulePreset%1").arg(preset));
        // A preset just moves the date in the field; nothing is scheduled before the confirm
        // button is pressed.
        connect(button, &QPushButton::clicked, this, [this, preset] { applySchedulePreset(preset); });
        presets->addWidget(button);
    }
    column->addLayout(presets);
    m_scheduleEdit = new QDateTimeEdit(m_schedulePopover);
    m_scheduleEdit->setObjectName(QStringLiteral("scheduleDate"));
    m_scheduleEdit->setAccessibleName(t("发送时间"));
    m_scheduleEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    connect(m_scheduleEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
        // Refresh sets this field as well. Without the guard its whole-second value would be
        // written back to the state as if the person had chosen it.
        if (!m_refreshing) m_state.setScheduledDate(Date::fromSecondsSince1970(static_cast<double>(chosen.toSecsSinceEpoch())));
    });
    column->addWidget(m_scheduleEdit);
    auto* confirmRow = new QHBoxLayout;
    confirmRow->addStretch(1);
    auto* confirm = new QPushButton(t("确认定时发送"), m_schedulePopover);
    confirm->setObjectName(QStringLiteral("scheduleConfirm"));
    connect(confirm, &QPushButton::clicked, this, [this] {
        // Lowering the flag hides the popover first, so an error or the closing window is not
        // covered by it.
        m_state.setShowingSchedulePopover(false);
        scheduleSendAt(m_state.scheduledDate());
    });
    confirmRow->addWidget(confirm);
    column->addLayout(confirmRow);
    // Watches for the popup hiding itself, which no button handler would notice. If the flag
    // stayed up, the next refresh would show it again.
    m_schedulePopover->installEventFilter(this);
}

bool ComposeSheet::eventFilter(QObject* watched, QEvent* event) {
    // A click outside closes the popover by itself; the flag follows it.
    if (watched == m_schedulePopover && event->type() == QEvent::Hide) m_state.setShowingSchedulePopover(false);
    return QWidget::eventFilter(watched, event);
}

void ComposeSheet::openSchedulePopover() {
    // Each opening starts afresh and drops an earlier choice. Opened at 10:00 it suggests 11:00
    // and accepts nothing before 10:01.
    m_state.setScheduledDate(now().addingSeconds(kScheduleLead));
    const QDateTime earliest = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now().secondsSince1970 + kEarliestScheduleLead));
    m_scheduleEdit->setMinimumDateTime(earliest);
    // Raising the flag is what shows the popover: the change signal runs refresh, which places it
    // and makes it visible.
    m_state.setShowingSchedulePopover(true);
}

void ComposeSheet::applySchedulePreset(int preset) {
    // A preset that yields no date leaves the current choice untouched.
    if (const auto chosen = schedulePresetDate(static_cast<SchedulePreset>(preset), now()))
        m_state.setScheduledDate(*chosen);
}

QString ComposeSheet::attachmentsButtonText() const {
    const auto& attachments = m_state.attachments();
    if (attachments.empty()) return t("添加附件");
    // With two files the label shows the count 2 and their combined size.
    return L10n::shared().t(QStringLiteral("附件 %1（%2）"), qsizetype(attachments.size()),
                            qs(format::fileSize(m_state.totalAttachmentBytes())));
}

QString ComposeSheet::lengthNoteText() const {
    // The warning takes the place of the count. Exactly 20,971,520 bytes still shows the count;
    // one byte more shows the warning.
    if (m_state.totalAttachmentBytes() > kSizeWarningBytes) return t("超过 20MB，部分邮局可能拒收");
    QString body = m_state.bodyText();
    // U+FFFC is the placeholder character for an embedded object such as an inline image, and it
    // should not count as typed text.
    body.remove(QChar(0xFFFC));
    // Counts what a reader sees as one character: an emoji built from several code points adds
    // one, not its number of UTF-16 units.
    return L10n::shared().t(QStringLiteral("%1 字"), qsizetype(text::graphemeClusters(utf8(body)).size()));
}

// MARK: - Refresh

void ComposeSheet::refresh() {
    // Setting widgets below can emit signals that change the state and lead back here; the flag
    // stops that recursion. The date field's handler tests it too.
    if (m_refreshing) return;
    m_refreshing = true;
    const auto account = selectedAccount();

    // The badge is rebuilt each time, as the account or its colour may have changed, and taken out
    // of the layout before it is deleted.
    if (m_badge) {
        m_headerRow->removeWidget(m_badge);
        delete m_badge;
        m_badge = nullptr;
    }
    if (account) {
        m_badge = new ProviderBadgeIcon(qs(ProviderCatalog::preset(account->providerId).shortBadge),
                                        swiftUIColor(account->color), kBadgeSize, this);
        m_badge->setObjectName(QStringLiteral("composeProviderBadge"));
        m_headerRow->insertWidget(0, m_badge);
    }

    refreshSenderRow();
    const bool hasAttachments = !m_state.attachments().empty();
    m_attachmentDivider->setVisible(hasAttachments);
    m_dropHighlight->setGeometry(rect());
    m_dropHighlight->setVisible(m_state.isDropTargeted());
    // Sibling widgets stack in the order they were created, so the frame is brought to the top
    // whenever it shows.
    if (m_state.isDropTargeted()) m_dropHighlight->raise();
    m_errorLine->setVisible(m_state.errorMessage().has_value());
    m_errorLine->setText(m_state.errorMessage().value_or(QString()));

    refreshBottomBar();
    // Lowered before the alerts are synced, so that a state change caused by opening or closing
    // one gets a full refresh.
    m_refreshing = false;
    syncAlerts();
}

void ComposeSheet::refreshSenderRow() {
    const auto account = selectedAccount();
    // The list is refilled from scratch, so added, renamed and removed accounts need no separate
    // handling.
    m_accountPicker->clear();
    for (const MailAccount& each : m_accounts.accounts()) {
        const QString label = m_accounts.disambiguatedLabel(each);
        const QString address = qs(each.emailAddress);
        // An account whose label is its own address, apart from letter case, is listed once. A
        // label such as "Work" is followed by two spaces and the address in angle brackets.
        const QString text = address.compare(label, Qt::CaseInsensitive) == 0
                                 ? address
                                 : label + QStringLiteral("  <") + address + QStringLiteral(">");
        m_accountPicker->addItem(text, qs(each.id.string()));
        // If no id matches, the box stays on its first entry, the same account that
        // selectedAccount falls back to.
        if (each.id == m_state.selectedAccountId()) m_accountPicker->setCurrentIndex(m_accountPicker->count() - 1);
    }

    const bool hasAliases = account && !account->senderAliases.empty();
    m_aliasPicker->setVisible(hasAliases);
    m_aliasPicker->clear();
    if (hasAliases) {
        m_aliasPicker->setAccessibleName(t("别名"));
        // Stays selected when no alias matches the state, since a combo box selects the first item
        // added to it.
        m_aliasPicker->addItem(t("主邮箱"), QString());
        const QString prefix = t("别名：");
        for (const std::string& alias : account->senderAliases) {
            m_aliasPicker->addItem(prefix + qs(alias), qs(alias));
            if (qs(alias) == m_state.selectedFromAlias()) m_aliasPicker->setCurrentIndex(m_aliasPicker->count() - 1);
        }
    }

    const bool hasReplyTo = account && account->replyToAddress && !account->replyToAddress->empty();
    m_replyToNote->setVisible(hasReplyTo);
    // The address is dereferenced just in the branch where hasReplyTo has established that it
    // exists.
    m_replyToNote->setText(hasReplyTo
                               ? L10n::shared().t(QStringLiteral("回复至：%1"), qs(*account->replyToAddress))
                               : QString());

    const std::optional<Uuid> signatureAccount = account ? std::optional(account->id) : std::nullopt;
    // Replaced on a change of account id and not on each refresh: typing refreshes too, and would
    // otherwise destroy the button while its popover is in use.
    if (signatureAccount != m_signatureAccountId) {
        delete m_signatureButton;
        m_signatureButton = nullptr;
        m_signatureAccountId = signatureAccount;
        if (account) {
            m_signatureButton = new AccountSignaturePopoverButton(
                *account, m_workspace, [this](const QString& text) { applyCustomSignatureText(text); },
                m_accountPicker->parentWidget());
            m_signatureButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            m_senderLine->addWidget(m_signatureButton);
        }
    }
}

void ComposeSheet::refreshBottomBar() {
    const bool sending = m_state.isSending();
    const bool sendable = canSend();
    m_attachButton->setText(attachmentsButtonText());
    m_attachButton->setEnabled(!sending);
    m_pasteButton->setEnabled(!sending);

    // The symbol shows that some option differs from the default, the text names a single one:
    // separate sending first, then high priority, then the receipt. Separate sending with high
    // priority shows the first alone, and a priority that is neither normal nor high changes just
    // the symbol.
    const bool changedOptions = m_state.sendIndividually() || m_state.requestReadReceipt() ||
                                m_state.mailPriority() != MailPriority::normal;
    QString badge;
    if (m_state.sendIndividually()) badge = t("分别发送");
    else if (m_state.mailPriority() == MailPriority::high) badge = t("重要");
    else if (m_state.requestReadReceipt()) badge = t("已读回执");
    m_optionsButton->setText((changedOptions ? QStringLiteral("☰") : QStringLiteral("⋯")) +
                             (badge.isEmpty() ? QString() : QStringLiteral(" ") + badge));
    m_optionsButton->setEnabled(!sending);

    m_lengthNote->setText(lengthNoteText());
    QPalette notePalette = m_lengthNote->palette();
    // The same threshold as in lengthNoteText, so the colour and the wording switch together.
    notePalette.setColor(QPalette::WindowText, m_state.totalAttachmentBytes() > kSizeWarningBytes
                                                   ? systemOrange(colorScheme(palette()))
                                                   : tertiaryLabel(palette()));
    m_lengthNote->setPalette(notePalette);

    m_autoSaveNote->setVisible(m_state.lastAutoSavedAt().has_value());
    // The age is worked out at this moment, relative to the window's clock, and is renewed with
    // each refresh.
    if (m_state.lastAutoSavedAt())
        m_autoSaveNote->setText(
            L10n::shared().t(QStringLiteral("草稿已自动保存 %1"),
                             MailDateFormatter::shortRelative(*m_state.lastAutoSavedAt(), now(),
                                                              L10n::shared().resolvedLanguage())));

    // While a save, schedule or send holds the window, none of the three starts another; the one
    // pressed says so while the files it waits for are still being read.
    const bool leaving = m_save && *m_save != WindowSave::automatic;
    // The test of leaving comes first because it guarantees that the slot has a value to
    // dereference.
    const auto waitingFor = [&](WindowSave kind) { return leaving && *m_save == kind && m_state.filesBeingRead() > 0; };
    const QString reading = t("正在读取附件…");
    // A draft needs unsaved changes but no recipient. Scheduling and sending need canSend, which
    // already excludes a send in flight.
    m_saveDraftButton->setEnabled(!sending && !leaving && m_state.hasUnsavedChanges());
    m_saveDraftButton->setText(waitingFor(WindowSave::draft) ? reading : t("存草稿"));
    m_scheduleButton->setEnabled(sendable && !leaving);
    m_scheduleButton->setText(waitingFor(WindowSave::schedule) ? reading : t("定时"));
    m_sendButton->setEnabled(sendable && !leaving);
    // Sending outranks reading: by the time the flag is up, sendNow has finished waiting for the
    // files.
    m_sendButton->setText(sending                         ? t("发送中…")
                          : waitingFor(WindowSave::send) ? reading
                                                          : t("发送邮件 (⌘↩)"));

    // Cut to whole seconds, as the field's own handler does, so 1000.7 becomes 1000. The field is
    // set only when it differs, which leaves the person's cursor alone while they type a date.
    const QDateTime scheduled = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_state.scheduledDate().secondsSince1970));
    if (m_scheduleEdit->dateTime() != scheduled) m_scheduleEdit->setDateTime(scheduled);
    if (m_state.showingSchedulePopover() && !m_schedulePopover->isVisible()) {
        // Before its first show the popover has not been laid out, so its size has to be settled
        // before the position is worked out from it.
        m_schedulePopover->adjustSize();
        // Above the button, its trailing edge at the button's, so it stays over the window.
        const QSize popover = m_schedulePopover->size();
        // For a button 80 wide and a popover of 280 by 150 the offset from the button's corner is
        // -200, -150: the right edges meet and the popover ends where the button begins.
        m_schedulePopover->move(m_scheduleButton->mapToGlobal(
            QPoint(m_scheduleButton->width() - popover.width(), -popover.height())));
        m_schedulePopover->show();
    } else if (!m_state.showingSchedulePopover() && m_schedulePopover->isVisible()) {
        m_schedulePopover->hide();
    }
}

void ComposeSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The highlight is outside the layout and would keep its old size if a drag were over the
    // window during the resize.
    m_dropHighlight->setGeometry(rect());
}

void ComposeSheet::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted shows no highlight and is not followed by a drop on this window.
    if (!ComposeAttachmentActions::acceptsDrag(*event->mimeData())) return;
    event->acceptProposedAction();
    m_state.setIsDropTargeted(true);
}

void ComposeSheet::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    m_state.setIsDropTargeted(false);
}

void ComposeSheet::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here as well.
    m_state.setIsDropTargeted(false);
    if (m_attachmentActions->handleDrop(*event->mimeData())) event->acceptProposedAction();
}

// MARK: - Alerts

QMessageBox* ComposeSheet::makeAlert(const QString& title, const QString& message) {
    // The box deletes itself on closing, which turns the guarded pointers used by syncAlerts back
    // to null. Window modality blocks this compose window and leaves the rest of the application
    // usable.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setText(title);
    if (!message.isEmpty()) box->setInformativeText(message);
    return box;
}

void ComposeSheet::addAlertButton(QMessageBox* box, const QString& text, QMessageBox::ButtonRole role,
                                  void (ComposeSheetState::*clearFlag)(bool), std::function<void()> then) {
    QPushButton* button = box->addButton(text, role);
    // The flag is cleared before the follow-up runs: the follow-up may raise another alert or
    // close the window, and neither should find this one still marked as shown.
    connect(button, &QPushButton::clicked, this, [this, clearFlag, then = std::move(then)] {
        (m_state.*clearFlag)(false);
        if (then) then();
    });
    // Escape then presses this button, so the flag is cleared on that route too.
    if (role == QMessageBox::RejectRole) box->setEscapeButton(button);
}

// Brings each message box in line with its flag: a raised flag without a box opens one, a lowered
// flag with a box closes it, and other cases need nothing. Repeated refreshes therefore do not
// stack alerts.
void ComposeSheet::syncAlerts() {
    struct Alert {
        // A reference to the member pointer, so the loop can store or clear the box in the window
        // itself.
        QPointer<QMessageBox>& box;
        bool shown;
        std::function<QMessageBox*()> make;
    };
    const Alert alerts[] = {
        {m_closeGuardAlert, m_state.showingCloseGuard(),
         [this] {
             QMessageBox* box = makeAlert(t("是否将当前内容保存为草稿？"), t("保存后可随时在侧边栏「草稿箱」中重新打开继续编写。"));
             const auto clear = &ComposeSheetState::setShowingCloseGuard;
             addAlertButton(box, t("保存至草稿箱"), QMessageBox::AcceptRole, clear, [this] { saveDraftAndClose(); });
             // Goes round the close guard, which would see the unsaved changes and ask once more.
             addAlertButton(box, t("放弃修改"), QMessageBox::DestructiveRole, clear, [this] { closeWindowDirectly(); });
             addAlertButton(box, t("继续编辑"), QMessageBox::RejectRole, clear);
             return box;
         }},
        {m_emptySubjectAlert, m_state.showingEmptySubjectAlert(),
         [this] {
             QMessageBox* box = makeAlert(t("邮件主题为空，确定直接发送吗？"), {});
             const auto clear = &ComposeSheetState::setShowingEmptySubjectAlert;
             // Resumes after the subject check; starting over would bring up this same alert
             // again.
             addAlertButton(box, t("仍然发送"), QMessageBox::AcceptRole, clear, [this] { continueAfterSubject(); });
             addAlertButton(box, t("返回补充主题"), QMessageBox::RejectRole, clear);
             return box;
         }},
        {m_missingAttachmentAlert, m_state.showingMissingAttachmentAlert(),
         [this] {
             const QString& cue = m_state.missingAttachmentCue();
             QMessageBox* box = makeAlert(
                 t("忘记添加附件？"),
                 L10n::shared().t(
                     QStringLiteral("邮件中提到了「%1」，但当前尚未添加任何附件。确定要直接发送吗？"), cue));
             const auto clear = &ComposeSheetState::setShowingMissingAttachmentAlert;
             // Picking files does not resume the send. The person presses send again, and the
             // checks then see the new attachments.
             addAlertButton(box, t("添加附件"), QMessageBox::ActionRole, clear, [this] { m_attachmentActions->pickAttachments(); });
             addAlertButton(box, t("仍然发送"), QMessageBox::DestructiveRole, clear, [this] { sendNow(); });
             addAlertButton(box, t("取消"), QMessageBox::RejectRole, clear);
             return box;
         }},
    };
    for (const Alert& alert : alerts) {
        if (alert.shown && !alert.box) {
            // Stored before it opens, so a refresh during opening finds a box and makes no second
            // one. Open returns at once, unlike exec, and the answer arrives through the button
            // handlers.
            alert.box = alert.make();
            alert.box->open();
        } else if (!alert.shown && alert.box) {
            QPointer<QMessageBox> box = alert.box;
            // Cleared before the close, because closing can lead to another refresh and so back
            // here, where the same box would otherwise be closed again.
            alert.box = nullptr;
            box->close();
        }
    }
}

} // namespace tessary

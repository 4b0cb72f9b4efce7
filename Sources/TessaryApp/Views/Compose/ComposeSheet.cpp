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
#include "ViewModels/DisplayColors.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Compose/SchedulePresets.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QActionGroup>
#include <QComboBox>
#include <QCoroSignal>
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
constexpr qint64 kSizeWarningBytes = 20LL * 1024 * 1024;
constexpr double kScheduleLead = 3600;
constexpr double kEarliestScheduleLead = 60;

QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }
QString pick(const char* chinese, const char* english, const char* japanese) {
    return L10n::shared().pick(QString::fromUtf8(chinese), QString::fromUtf8(english), QString::fromUtf8(japanese));
}
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string utf8(const QString& text) { return text.toStdString(); }
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

// A context's recipients become finished tokens: trimmed, with a trailing separator.
QString finishedTokens(const QString& initial) {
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

void paintBackground(QWidget* widget, const ThemeToken& token) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, token.resolve(widget->palette()));
    widget->setPalette(palette);
}

// A token the address check refuses: not one bare or named address.
std::optional<QString> firstInvalidToken(const QString& text) {
    QString normalised = text;
    normalised.replace(QStringLiteral("；"), QStringLiteral(",")).replace(QLatin1Char(';'), QLatin1Char(','))
        .replace(QStringLiteral("，"), QStringLiteral(","));
    const QStringList tokens = normalised.split(QLatin1Char(','));
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        const QString token = tokens[i].trimmed();
        if (token.isEmpty()) continue;
        const auto parsed = MIMEParser::parseAddressList(utf8(token));
        if (parsed.size() != 1) return token;
        const std::string& address = parsed.front().address;
        const auto at = address.find('@');
        if (at == 0 || at == std::string::npos || at + 1 == address.size() || address.find('@', at + 1) != std::string::npos)
            return token;
    }
    return std::nullopt;
}

} // namespace

ComposeSheet::ComposeSheet(MailViewModel& viewModel, ComposeContext context,
                           std::function<void(CloseGuard)> onRegisterCloseGuard, std::function<void()> onCloseWindow,
                           QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_context(std::move(context)),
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

    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("composeForm"));
    paintBackground(form, VelinTheme::paperSurface);
    auto* formRows = new QVBoxLayout(form);
    formRows->setSpacing(0);
    formRows->addWidget(buildSenderRow());
    formRows->addWidget(buildRecipientRow(RecipientField::to, t("收件人")));
    m_ccRow = buildRecipientRow(RecipientField::cc, t("抄送"));
    m_bccRow = buildRecipientRow(RecipientField::bcc, t("密送"));
    formRows->addWidget(m_ccRow);
    formRows->addWidget(m_bccRow);
    m_subjectEdit = new QLineEdit(form);
    m_subjectEdit->setObjectName(QStringLiteral("composeSubject"));
    m_subjectEdit->setPlaceholderText(t("主题"));
    connect(m_subjectEdit, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setSubject(text); });
    formRows->addWidget(m_subjectEdit);
    stack->addWidget(form);

    m_attachmentDivider = divider(this);
    m_attachmentStrip = new QLabel(this);
    m_attachmentStrip->setObjectName(QStringLiteral("composeAttachmentStrip"));
    stack->addWidget(m_attachmentDivider);
    stack->addWidget(m_attachmentStrip);

    m_errorLine = new QLabel(this);
    m_errorLine->setObjectName(QStringLiteral("composeErrorLine"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setStyleSheet(QStringLiteral("color: #d70015; background: rgba(255, 59, 48, 20);"));
    stack->addWidget(m_errorLine);

    stack->addWidget(divider(this));
    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("composeToolbar"));
    paintBackground(toolbar, VelinTheme::windowCanvas);
    toolbar->setMinimumHeight(28);
    stack->addWidget(toolbar);
    stack->addWidget(divider(this));

    m_bodyEdit = new QTextEdit(this);
    m_bodyEdit->setObjectName(QStringLiteral("composeBody"));
    m_bodyEdit->setAcceptRichText(false);
    connect(m_bodyEdit, &QTextEdit::textChanged, this, [this] {
        if (!m_refreshing) m_state.setBodyText(m_bodyEdit->toPlainText());
    });
    if (m_context.quotedBlockHTML) {
        m_editorSplit = new QSplitter(Qt::Vertical, this);
        m_editorSplit->setObjectName(QStringLiteral("composeEditorSplit"));
        m_editorSplit->addWidget(m_bodyEdit);
        auto* quote = new QTextBrowser(m_editorSplit);
        quote->setObjectName(QStringLiteral("composeQuote"));
        quote->setHtml(*m_context.quotedBlockHTML);
        m_editorSplit->addWidget(quote);
        stack->addWidget(m_editorSplit, 1);
    } else {
        stack->addWidget(m_bodyEdit, 1);
    }
    stack->addWidget(divider(this));
    stack->addWidget(buildBottomBar());
    buildSchedulePopover();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &ComposeSheet::attemptClose);
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    send->setContext(Qt::WindowShortcut);
    connect(send, &QShortcut::activated, this, [this] {
        if (m_sendButton->isEnabled()) runPreSendChecks();
    });
    auto* paste = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    paste->setContext(Qt::WindowShortcut);
    connect(paste, &QShortcut::activated, this, [this] {
        if (m_pasteButton->isEnabled()) m_pasteButton->click();
    });

    m_autoSaveTimer = new QTimer(this);
    m_autoSaveTimer->setTimerType(Qt::PreciseTimer);
    connect(m_autoSaveTimer, &QTimer::timeout, this, [this] { autoSaveTick(); });

    connect(&m_state, &ComposeSheetState::changed, this, &ComposeSheet::refresh);
    connect(&m_viewModel, &MailViewModel::accountsChanged, this, &ComposeSheet::refresh);
    refresh();
}

ComposeSheet::~ComposeSheet() = default;

void ComposeSheet::registerCloseGuard(CloseGuard guard) const {
    if (m_onRegisterCloseGuard) m_onRegisterCloseGuard(std::move(guard));
}

void ComposeSheet::closeWindow() const {
    if (m_onCloseWindow) m_onCloseWindow();
}

void ComposeSheet::closeWindowDirectly() {
    m_autoSaveTimer->stop();
    if (m_onCloseWindow) {
        m_onCloseWindow();
    } else if (QWidget* host = window()) {
        host->close();
    }
}

void ComposeSheet::setClock(std::function<Date()> now) { m_now = std::move(now); }

void ComposeSheet::setAutoSaveInterval(std::chrono::milliseconds interval) {
    m_autoSaveInterval = interval;
    if (m_autoSaveTimer->isActive()) m_autoSaveTimer->start(m_autoSaveInterval);
}

void ComposeSheet::setRichBodyExporter(std::function<ComposeBodyExport()> exporter) {
    m_richBodyExporter = std::move(exporter);
}

Date ComposeSheet::now() const { return m_now(); }

// MARK: - Set-up and lifecycle

void ComposeSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<ComposeSheet> self(this);
    registerCloseGuard([self] { return !self || self->closeGuard(); });
    if (m_state.hasInitializedAccount()) return;
    setUp();
    m_autoSaveTimer->start(m_autoSaveInterval);
}

void ComposeSheet::setUp() {
    const std::vector<MailAccount>& accounts = m_viewModel.accounts();
    m_state.setSelectedAccountId(m_context.defaultAccountId ? *m_context.defaultAccountId
                                 : !accounts.empty()        ? accounts.front().id
                                                            : Uuid::random());
    m_state.setToText(finishedTokens(m_context.initialTo));
    m_state.setCcText(finishedTokens(m_context.initialCc));
    m_state.setShowCcBcc(!m_context.initialCc.trimmed().isEmpty());
    m_state.setSubject(m_context.initialSubject);
    m_state.setBodyText(m_context.initialBody);
    m_state.setAttachments(m_context.initialAttachments);
    m_state.setSendIndividually(m_context.initialSendIndividually);
    m_state.setActiveDraftId(m_context.existingDraftId);
    m_state.setUseRichTextEditor(m_viewModel.preferRichTextCompose());
    m_state.setSelectedFromAlias({});
    if (!m_context.existingDraftId && !m_state.bodyText().contains(QStringLiteral("\n--\n")))
        applyCustomSignatureText(m_viewModel.signature(m_state.selectedAccountId()).trimmed());
    if (const auto found = m_viewModel.account(m_state.selectedAccountId()))
        m_state.setLastAppliedTemplateSenderName(qs(found->preferredSignOffName()));
    m_state.setInitialComposeSnapshot(m_state.currentComposeSnapshot());
    // The account chosen here is no change of account: the handler is for later choices only, so
    // a reopened draft does not get a second signature.
    m_state.setHasInitializedAccount(true);
    connect(&m_state, &ComposeSheetState::accountChanged, this, &ComposeSheet::accountDidChange);
}

void ComposeSheet::accountDidChange() {
    if (!m_state.hasInitializedAccount()) return;
    m_state.setSelectedFromAlias({});
    if (const auto found = m_viewModel.account(m_state.selectedAccountId())) {
        const QString newName = qs(found->preferredSignOffName());
        const auto& last = m_state.lastAppliedTemplateSenderName();
        if (last && !last->isEmpty() && *last != newName) {
            // The signature block is about to be swapped whole: a name inside it is not the one the
            // body was signed with.
            QString body = m_state.bodyText();
            const QString& block = m_state.appliedSignatureBlock();
            const qsizetype blockAt = block.isEmpty() ? -1 : body.lastIndexOf(block);
            const qsizetype searchEnd = blockAt >= 0 ? blockAt : body.size();
            const qsizetype at = searchEnd >= last->size() ? body.lastIndexOf(*last, searchEnd - last->size()) : -1;
            if (at >= 0) {
                body.replace(at, last->size(), newName);
                m_state.setBodyText(body);
            }
        }
        m_state.setLastAppliedTemplateSenderName(newName);
    }
    applyCustomSignatureText(m_viewModel.signature(m_state.selectedAccountId()).trimmed());
}

void ComposeSheet::applyCustomSignatureText(const QString& text) {
    const QString trimmed = text.trimmed();
    const QString block = trimmed.isEmpty() ? QString() : QStringLiteral("\n\n--\n") + trimmed;
    QString body = m_state.bodyText();
    const QString& old = m_state.appliedSignatureBlock();
    if (!old.isEmpty()) {
        const qsizetype at = body.lastIndexOf(old);
        if (at >= 0) body.remove(at, old.size());
    }
    if (!block.isEmpty()) body += block;
    m_state.setAppliedSignatureBlock(block);
    m_state.setBodyText(body);
}

bool ComposeSheet::closeGuard() {
    if (m_state.isSending()) return false;
    if (!m_state.hasUnsavedChanges()) return true;
    m_state.setShowingCloseGuard(true);
    return false;
}

void ComposeSheet::attemptClose() {
    // A send in flight keeps the window: its failure must have a window to come back to.
    if (m_state.isSending()) return;
    if (m_state.hasUnsavedChanges()) {
        m_state.setShowingCloseGuard(true);
        return;
    }
    closeWindowDirectly();
}

std::optional<MailAccount> ComposeSheet::selectedAccount() const {
    const std::vector<MailAccount>& accounts = m_viewModel.accounts();
    for (const MailAccount& account : accounts)
        if (account.id == m_state.selectedAccountId()) return account;
    if (!accounts.empty()) return accounts.front();
    return std::nullopt;
}

bool ComposeSheet::canSend() const {
    return !m_state.isSending() && !isBlank(m_state.toText()) && !m_viewModel.accounts().empty();
}

// MARK: - Building the message

std::vector<EmailAddress> ComposeSheet::parseRecipientList(const QString& text) {
    QString normalised = text;
    normalised.replace(QLatin1Char(';'), QLatin1Char(',')).replace(QStringLiteral("，"), QStringLiteral(","));
    return MIMEParser::parseAddressList(utf8(normalised));
}

ComposeBodyExport ComposeSheet::exportBody() const {
    if (m_richBodyExporter) return m_richBodyExporter();
    return ComposeBodyExport{.plainText = m_state.bodyText()};
}

OutgoingMessage ComposeSheet::buildOutgoingDraft(std::vector<EmailAddress> to, std::vector<EmailAddress> cc,
                                                 std::vector<EmailAddress> bcc) const {
    std::vector<OutgoingAttachment> attachments = m_state.attachments();
    QString userText;
    std::optional<std::string> userHTML;
    if (m_state.useRichTextEditor()) {
        ComposeBodyExport payload = exportBody();
        userText = payload.plainText.isEmpty() ? m_state.bodyText() : payload.plainText;
        if (!payload.htmlBody.isEmpty()) userHTML = utf8(payload.htmlBody);
        for (OutgoingAttachment& image : payload.inlineAttachments) attachments.push_back(std::move(image));
    } else {
        userText = m_state.bodyText();
        if (MarkdownEmailRenderer::containsMarkdownFormatting(utf8(userText)))
            userHTML = MarkdownEmailRenderer::renderHTML(utf8(userText));
    }

    std::string textBody = utf8(userText);
    std::optional<std::string> htmlBody = userHTML;
    if (m_state.includeQuotedOriginal() && m_context.quotedBlockHTML) {
        htmlBody = QuotedEmailHTMLBuilder::composeFullHTML(userHTML, textBody, utf8(*m_context.quotedBlockHTML));
        if (m_context.quotedPlainTextFallback && !m_context.quotedPlainTextFallback->isEmpty()) {
            const std::string fallback = utf8(*m_context.quotedPlainTextFallback);
            textBody = textBody.empty() ? fallback : textBody + "\n\n" + fallback;
        }
        attachments.insert(attachments.end(), m_context.quotedInlineAttachments.begin(),
                           m_context.quotedInlineAttachments.end());
    }

    std::optional<EmailAddress> replyTo;
    if (const auto account = selectedAccount()) {
        if (account->replyToAddress && account->replyToAddress->find('@') != std::string::npos)
            replyTo = EmailAddress{.name = account->displayName, .address = *account->replyToAddress};
    }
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

OutgoingMessage ComposeSheet::buildFromFields() const {
    return buildOutgoingDraft(parseRecipientList(m_state.toText()), parseRecipientList(m_state.ccText()),
                              parseRecipientList(m_state.bccText()));
}

QString ComposeSheet::autoSaveFingerprint() const {
    return QStringList{qs(m_state.selectedAccountId().string()), m_state.toText(), m_state.ccText(), m_state.bccText(),
                       m_state.subject(), m_state.bodyText(), QString::number(m_state.attachments().size())}
        .join(QLatin1Char('|'));
}

// MARK: - Sending

void ComposeSheet::runPreSendChecks() {
    std::vector<std::string> texts{utf8(m_state.subject()), utf8(m_state.bodyText())};
    if (!MailTemplate::extractPlaceholders(texts).empty()) {
        m_state.setShowingUnfilledTemplateAlert(true);
        return;
    }
    continueAfterPlaceholders();
}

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
        m_state.setMissingAttachmentCue(qs(*cue));
        m_state.setShowingMissingAttachmentAlert(true);
        return;
    }
    sendNow();
}

QCoro::Task<> ComposeSheet::settleAutoSave() {
    QPointer<ComposeSheet> self(this);
    while (self && self->m_autoSaveInFlight) co_await qCoro(self.data(), &ComposeSheet::autoSaveSettled);
}

QCoro::Task<> ComposeSheet::sendNow() {
    m_state.setErrorMessage(std::nullopt);
    for (const QString* text : {&m_state.toText(), &m_state.ccText(), &m_state.bccText()}) {
        if (const auto token = firstInvalidToken(*text)) {
            m_state.setErrorMessage(L10n::shared().pick(
                QStringLiteral("收件人地址格式不正确：「") + *token + QStringLiteral("」，请修正后再发送"),
                QStringLiteral("Invalid recipient address: \"") + *token + QStringLiteral("\". Please fix it before sending."),
                QStringLiteral("宛先メールアドレスの形式が正しくありません：「") + *token + QStringLiteral("」")));
            co_return;
        }
    }
    if (parseRecipientList(m_state.toText()).empty()) {
        m_state.setErrorMessage(t("请输入有效的收件人邮箱地址"));
        co_return;
    }
    m_state.setIsSending(true);
    QPointer<ComposeSheet> self(this);
    co_await settleAutoSave();
    if (!self) co_return;
    OutgoingMessage message = buildFromFields();
    std::optional<QString> failure;
    try {
        co_await m_viewModel.scheduleSendWithUndo(std::move(message), m_state.activeDraftId());
    } catch (const std::exception& error) {
        failure = L10n::shared().t(QString::fromUtf8(error.what()));
    }
    if (!self) co_return;
    if (failure) {
        m_state.setErrorMessage(failure);
        m_state.setIsSending(false);
        co_return;
    }
    closeWindowDirectly();
    if (self) m_state.setIsSending(false);
}

QCoro::Task<> ComposeSheet::saveDraftAndClose() {
    QPointer<ComposeSheet> self(this);
    co_await settleAutoSave();
    if (!self) co_return;
    OutgoingMessage message = buildFromFields();
    const bool saved = co_await m_viewModel.saveDraft(std::move(message), m_state.activeDraftId());
    // A failed save keeps the window and its text; the view model's banner says why.
    if (self && saved) closeWindowDirectly();
}

QCoro::Task<> ComposeSheet::scheduleSendAt(Date at) {
    m_state.setErrorMessage(std::nullopt);
    if (parseRecipientList(m_state.toText()).empty()) {
        m_state.setErrorMessage(t("请输入有效的收件人邮箱地址"));
        co_return;
    }
    QPointer<ComposeSheet> self(this);
    co_await settleAutoSave();
    if (!self) co_return;
    OutgoingMessage message = buildFromFields();
    std::optional<QString> failure;
    try {
        co_await m_viewModel.scheduleFutureSend(std::move(message), at, m_state.activeDraftId());
    } catch (const std::exception& error) {
        failure = L10n::shared().t(QString::fromUtf8(error.what()));
    }
    if (!self) co_return;
    if (failure) {
        m_state.setErrorMessage(failure);
        co_return;
    }
    closeWindowDirectly();
}

QCoro::Task<> ComposeSheet::autoSaveTick() {
    if (m_autoSaveInFlight || !m_state.hasInitializedAccount() || !m_state.hasUnsavedChanges() || m_state.isSending())
        co_return;
    const QString fingerprint = autoSaveFingerprint();
    if (fingerprint == m_state.lastAutoSavedFingerprint()) co_return;
    OutgoingMessage message = buildFromFields();
    QPointer<ComposeSheet> self(this);
    m_autoSaveInFlight = true;
    std::optional<std::string> savedId;
    try {
        savedId = co_await m_viewModel.autoSaveDraft(std::move(message), m_state.activeDraftId());
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    m_autoSaveInFlight = false;
    if (savedId && savedId != m_state.activeDraftId()) {
        m_state.setActiveDraftId(savedId);
        m_state.setLastAutoSavedFingerprint(fingerprint);
        m_state.setLastAutoSavedAt(now());
    } else if (savedId) {
        m_state.setLastAutoSavedFingerprint(fingerprint);
        m_state.setLastAutoSavedAt(now());
    }
    emit autoSaveSettled();
}

// MARK: - Header and form

void ComposeSheet::buildHeader(QHBoxLayout* row) {
    row->setContentsMargins(14, 8, 10, 8);
    row->setSpacing(kBarSpacing);
    auto* title = new QLabel(L10n::shared().t(m_context.title), this);
    title->setObjectName(QStringLiteral("composeTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title);
    row->addStretch(1);

    auto* templates = new QToolButton(this);
    templates->setObjectName(QStringLiteral("composeTemplatesMenu"));
    templates->setText(t("套用模板"));
    templates->setPopupMode(QToolButton::InstantPopup);
    templates->setMenu(new QMenu(templates));
    row->addWidget(templates);

    m_saveTemplateButton = new QPushButton(t("存为模板"), this);
    m_saveTemplateButton->setObjectName(QStringLiteral("composeSaveTemplate"));
    connect(m_saveTemplateButton, &QPushButton::clicked, this, [this] { m_state.setShowingSaveTemplatePopover(true); });
    row->addWidget(m_saveTemplateButton);

    m_closeButton = new QToolButton(this);
    m_closeButton->setObjectName(QStringLiteral("composeClose"));
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setToolTip(t("关闭"));
    connect(m_closeButton, &QToolButton::clicked, this, &ComposeSheet::attemptClose);
    row->addWidget(m_closeButton);
}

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
        m_state.setSelectedFromAlias(m_aliasPicker->itemData(index).toString());
    });
    line->addWidget(m_aliasPicker);

    m_replyToNote = new QLabel(row);
    m_replyToNote->setObjectName(QStringLiteral("composeReplyToNote"));
    m_replyToNote->setTextFormat(Qt::PlainText);
    QFont small = m_replyToNote->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    m_replyToNote->setFont(small);
    m_replyToNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_replyToNote, 1);
    line->addStretch(0);
    return row;
}

QWidget* ComposeSheet::buildRecipientRow(RecipientField field, const QString& caption) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    auto* label = new QLabel(caption, row);
    label->setFixedWidth(kSenderCaptionWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    auto* edit = new QLineEdit(row);
    static const char* const names[] = {"composeTo", "composeCc", "composeBcc"};
    edit->setObjectName(QString::fromLatin1(names[static_cast<int>(field)]));
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { m_state.setRecipientText(field, text); });
    line->addWidget(edit, 1);
    if (field == RecipientField::to) {
        auto* toggle = new QToolButton(row);
        toggle->setObjectName(QStringLiteral("composeCcBccToggle"));
        toggle->setText(QStringLiteral("Cc/Bcc"));
        connect(toggle, &QToolButton::clicked, this, [this] { m_state.setShowCcBcc(!m_state.showCcBcc()); });
        line->addWidget(toggle);
    }
    (field == RecipientField::to ? m_toEdit : field == RecipientField::cc ? m_ccEdit : m_bccEdit) = edit;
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

    m_attachButton = new QPushButton(bar);
    m_attachButton->setObjectName(QStringLiteral("composeAttach"));
    row->addWidget(m_attachButton);

    m_pasteButton = new QPushButton(t("粘贴截图"), bar);
    m_pasteButton->setObjectName(QStringLiteral("composePasteScreenshot"));
    m_pasteButton->setToolTip(t("将剪贴板中的截图直接附加为 PNG 图片 (⌘⇧V)"));
    row->addWidget(m_pasteButton);

    m_optionsButton = new QToolButton(bar);
    m_optionsButton->setObjectName(QStringLiteral("composeSendOptions"));
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_optionsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_optionsButton->setToolTip(t("分别发送（群发单显）、邮件优先级与已读回执"));
    auto* options = new QMenu(m_optionsButton);
    QAction* individually = options->addAction(t("分别发送（群发单显）"));
    individually->setCheckable(true);
    connect(individually, &QAction::toggled, this, [this](bool on) { m_state.setSendIndividually(on); });
    QAction* receipt = options->addAction(t("请求已读回执"));
    receipt->setCheckable(true);
    connect(receipt, &QAction::toggled, this, [this](bool on) { m_state.setRequestReadReceipt(on); });
    options->addSeparator();
    QMenu* priorities = options->addMenu(t("邮件优先级"));
    auto* priorityGroup = new QActionGroup(priorities);
    for (MailPriority priority : allCases<MailPriority>()) {
        QAction* entry = priorities->addAction(localizedName(priority));
        entry->setCheckable(true);
        entry->setActionGroup(priorityGroup);
        entry->setData(static_cast<int>(priority));
        connect(entry, &QAction::triggered, this, [this, priority] { m_state.setMailPriority(priority); });
    }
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
    m_sendButton->setDefault(false);
    m_sendButton->setAutoDefault(false);
    connect(m_sendButton, &QPushButton::clicked, this, &ComposeSheet::runPreSendChecks);
    row->addWidget(m_sendButton);
    return bar;
}

void ComposeSheet::buildSchedulePopover() {
    m_schedulePopover = new QFrame(this, Qt::Popup);
    m_schedulePopover->setObjectName(QStringLiteral("composeSchedulePopover"));
    m_schedulePopover->setFrameShape(QFrame::StyledPanel);
    m_schedulePopover->setFixedWidth(kSchedulePopoverWidth);
    auto* column = new QVBoxLayout(m_schedulePopover);
    column->setSpacing(10);
    auto* title = new QLabel(t("定时发送"), m_schedulePopover);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    auto* presets = new QHBoxLayout;
    presets->setSpacing(6);
    static const char* const names[] = {"1 小时后", "今晚 20:00", "明早 09:00"};
    for (int preset = 0; preset < 3; ++preset) {
        auto* button = new QPushButton(t(names[preset]), m_schedulePopover);
        button->setObjectName(QStringLiteral("schedulePreset%1").arg(preset));
        connect(button, &QPushButton::clicked, this, [this, preset] { applySchedulePreset(preset); });
        presets->addWidget(button);
    }
    column->addLayout(presets);
    m_scheduleEdit = new QDateTimeEdit(m_schedulePopover);
    m_scheduleEdit->setObjectName(QStringLiteral("scheduleDate"));
    m_scheduleEdit->setAccessibleName(t("发送时间"));
    m_scheduleEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    connect(m_scheduleEdit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& chosen) {
        if (!m_refreshing) m_state.setScheduledDate(Date::fromSecondsSince1970(static_cast<double>(chosen.toSecsSinceEpoch())));
    });
    column->addWidget(m_scheduleEdit);
    auto* confirmRow = new QHBoxLayout;
    confirmRow->addStretch(1);
    auto* confirm = new QPushButton(t("确认定时发送"), m_schedulePopover);
    confirm->setObjectName(QStringLiteral("scheduleConfirm"));
    connect(confirm, &QPushButton::clicked, this, [this] {
        m_state.setShowingSchedulePopover(false);
        scheduleSendAt(m_state.scheduledDate());
    });
    confirmRow->addWidget(confirm);
    column->addLayout(confirmRow);
    m_schedulePopover->installEventFilter(this);
}

bool ComposeSheet::eventFilter(QObject* watched, QEvent* event) {
    // A click outside closes the popover by itself; the flag follows it.
    if (watched == m_schedulePopover && event->type() == QEvent::Hide) m_state.setShowingSchedulePopover(false);
    return QWidget::eventFilter(watched, event);
}

void ComposeSheet::openSchedulePopover() {
    m_state.setScheduledDate(now().addingSeconds(kScheduleLead));
    const QDateTime earliest = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now().secondsSince1970 + kEarliestScheduleLead));
    m_scheduleEdit->setMinimumDateTime(earliest);
    m_state.setShowingSchedulePopover(true);
}

void ComposeSheet::applySchedulePreset(int preset) {
    if (const auto chosen = schedulePresetDate(static_cast<SchedulePreset>(preset), now()))
        m_state.setScheduledDate(*chosen);
}

QString ComposeSheet::attachmentsButtonText() const {
    const auto& attachments = m_state.attachments();
    if (attachments.empty()) return t("添加附件");
    const QString count = QString::number(attachments.size());
    const QString size = qs(format::fileSize(m_state.totalAttachmentBytes()));
    return L10n::shared().pick(QStringLiteral("附件 ") + count + QStringLiteral("（") + size + QStringLiteral("）"),
                               QStringLiteral("Attachments ") + count + QStringLiteral(" (") + size + QStringLiteral(")"),
                               QStringLiteral("添付 ") + count + QStringLiteral("（") + size + QStringLiteral("）"));
}

QString ComposeSheet::lengthNoteText() const {
    if (m_state.totalAttachmentBytes() > kSizeWarningBytes) return t("超过 20MB，部分邮局可能拒收");
    QString body = m_state.bodyText();
    body.remove(QChar(0xFFFC));
    const QString count = QString::number(text::graphemeClusters(utf8(body)).size());
    return L10n::shared().pick(count + QStringLiteral(" 字"), count + QStringLiteral(" chars"),
                               count + QStringLiteral(" 文字"));
}

// MARK: - Refresh

void ComposeSheet::refresh() {
    if (m_refreshing) return;
    m_refreshing = true;
    const auto account = selectedAccount();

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
    m_saveTemplateButton->setEnabled(!m_state.subject().isEmpty() || !isBlank(m_state.bodyText()));

    refreshSenderRow();
    auto sync = [](QLineEdit* edit, const QString& text) {
        if (edit->text() != text) edit->setText(text);
    };
    sync(m_toEdit, m_state.toText());
    sync(m_ccEdit, m_state.ccText());
    sync(m_bccEdit, m_state.bccText());
    sync(m_subjectEdit, m_state.subject());
    m_ccRow->setVisible(m_state.showCcBcc());
    m_bccRow->setVisible(m_state.showCcBcc());
    if (m_bodyEdit->toPlainText() != m_state.bodyText()) m_bodyEdit->setPlainText(m_state.bodyText());

    const bool hasAttachments = !m_state.attachments().empty();
    m_attachmentDivider->setVisible(hasAttachments);
    m_attachmentStrip->setVisible(hasAttachments);
    QStringList names;
    for (const auto& attachment : m_state.attachments()) names << qs(attachment.filename);
    m_attachmentStrip->setText(names.join(QStringLiteral("  ")));
    m_errorLine->setVisible(m_state.errorMessage().has_value());
    m_errorLine->setText(m_state.errorMessage().value_or(QString()));

    refreshBottomBar();
    m_refreshing = false;
    syncAlerts();
}

void ComposeSheet::refreshSenderRow() {
    const auto account = selectedAccount();
    m_accountPicker->clear();
    for (const MailAccount& each : m_viewModel.accounts()) {
        const QString label = m_viewModel.disambiguatedLabel(each);
        const QString address = qs(each.emailAddress);
        const QString text = address.compare(label, Qt::CaseInsensitive) == 0
                                 ? address
                                 : label + QStringLiteral("  <") + address + QStringLiteral(">");
        m_accountPicker->addItem(text, qs(each.id.string()));
        if (each.id == m_state.selectedAccountId()) m_accountPicker->setCurrentIndex(m_accountPicker->count() - 1);
    }

    const bool hasAliases = account && !account->senderAliases.empty();
    m_aliasPicker->setVisible(hasAliases);
    m_aliasPicker->clear();
    if (hasAliases) {
        m_aliasPicker->setAccessibleName(pick("别名", "Alias", "エイリアス"));
        m_aliasPicker->addItem(t("主邮箱"), QString());
        const QString prefix = pick("别名：", "Alias: ", "エイリアス：");
        for (const std::string& alias : account->senderAliases) {
            m_aliasPicker->addItem(prefix + qs(alias), qs(alias));
            if (qs(alias) == m_state.selectedFromAlias()) m_aliasPicker->setCurrentIndex(m_aliasPicker->count() - 1);
        }
    }

    const bool hasReplyTo = account && account->replyToAddress && !account->replyToAddress->empty();
    m_replyToNote->setVisible(hasReplyTo);
    m_replyToNote->setText(hasReplyTo ? pick("回复至：", "Reply-To: ", "返信先：") + qs(*account->replyToAddress) : QString());
}

void ComposeSheet::refreshBottomBar() {
    const bool sending = m_state.isSending();
    const bool sendable = canSend();
    m_attachButton->setText(attachmentsButtonText());
    m_attachButton->setEnabled(!sending);
    m_pasteButton->setEnabled(!sending);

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
    notePalette.setColor(QPalette::WindowText, m_state.totalAttachmentBytes() > kSizeWarningBytes
                                                   ? systemOrange(colorScheme(palette()))
                                                   : tertiaryLabel(palette()));
    m_lengthNote->setPalette(notePalette);

    m_autoSaveNote->setVisible(m_state.lastAutoSavedAt().has_value());
    if (m_state.lastAutoSavedAt())
        m_autoSaveNote->setText(pick("草稿已自动保存 ", "Draft auto-saved ", "下書き自動保存 ") +
                                MailDateFormatter::shortRelative(*m_state.lastAutoSavedAt(), now(), L10n::shared().resolvedLanguage()));

    m_saveDraftButton->setEnabled(!sending && m_state.hasUnsavedChanges());
    m_scheduleButton->setEnabled(sendable);
    m_sendButton->setEnabled(sendable);
    m_sendButton->setText(sending ? t("发送中…") : t("发送邮件 (⌘↩)"));

    const QDateTime scheduled = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(m_state.scheduledDate().secondsSince1970));
    if (m_scheduleEdit->dateTime() != scheduled) m_scheduleEdit->setDateTime(scheduled);
    if (m_state.showingSchedulePopover() && !m_schedulePopover->isVisible()) {
        m_schedulePopover->adjustSize();
        m_schedulePopover->move(m_scheduleButton->mapToGlobal(QPoint(0, -m_schedulePopover->sizeHint().height())));
        m_schedulePopover->show();
    } else if (!m_state.showingSchedulePopover() && m_schedulePopover->isVisible()) {
        m_schedulePopover->hide();
    }
}

void ComposeSheet::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_state.isDropTargeted()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = accentColor(palette());
    QColor fill = accent;
    fill.setAlphaF(0.08);
    QPen pen(accent, 2, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect().adjusted(6, 6, -6, -6), 12, 12);
}

// MARK: - Alerts

QMessageBox* ComposeSheet::makeAlert(const QString& title, const QString& message) {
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
    connect(button, &QPushButton::clicked, this, [this, clearFlag, then = std::move(then)] {
        (m_state.*clearFlag)(false);
        if (then) then();
    });
    if (role == QMessageBox::RejectRole) box->setEscapeButton(button);
}

void ComposeSheet::syncAlerts() {
    struct Alert {
        QPointer<QMessageBox>& box;
        bool shown;
        std::function<QMessageBox*()> make;
    };
    const Alert alerts[] = {
        {m_unfilledAlert, m_state.showingUnfilledTemplateAlert(),
         [this] {
             const auto names = MailTemplate::extractPlaceholders({utf8(m_state.subject()), utf8(m_state.bodyText())});
             QStringList written;
             for (const std::string& name : names) written << QStringLiteral("{{") + qs(name) + QStringLiteral("}}");
             const QString list = written.join(QStringLiteral("、"));
             QMessageBox* box = makeAlert(
                 pick("仍有未填写的模板变量", "Unfilled Template Variables", "未入力のテンプレート変数があります"),
                 L10n::shared().pick(QStringLiteral("邮件主题或正文中仍包含未替换的变量：") + list +
                                         QStringLiteral("。可在主题下方直接填入并一次性同步替换。"),
                                     QStringLiteral("The message still contains unfilled placeholders: ") + list + QStringLiteral("."),
                                     QStringLiteral("件名または本文に未置換の変数が残っています：") + list));
             const auto clear = &ComposeSheetState::setShowingUnfilledTemplateAlert;
             addAlertButton(box, pick("返回填写", "Go Back & Fill", "戻って入力"), QMessageBox::RejectRole, clear, [this] {
                 const auto left = MailTemplate::extractPlaceholders({utf8(m_state.subject()), utf8(m_state.bodyText())});
                 m_state.setHighlightedTemplateVar(left.empty() ? std::nullopt : std::optional(qs(left.front())));
             });
             addAlertButton(box, pick("忽略并发送", "Send Anyway", "このまま送信"), QMessageBox::DestructiveRole, clear,
                            [this] { continueAfterPlaceholders(); });
             return box;
         }},
        {m_closeGuardAlert, m_state.showingCloseGuard(),
         [this] {
             QMessageBox* box = makeAlert(t("是否将当前内容保存为草稿？"), t("保存后可随时在侧边栏「草稿箱」中重新打开继续编写。"));
             const auto clear = &ComposeSheetState::setShowingCloseGuard;
             addAlertButton(box, t("保存至草稿箱"), QMessageBox::AcceptRole, clear, [this] { saveDraftAndClose(); });
             addAlertButton(box, t("放弃修改"), QMessageBox::DestructiveRole, clear, [this] { closeWindowDirectly(); });
             addAlertButton(box, t("继续编辑"), QMessageBox::RejectRole, clear);
             return box;
         }},
        {m_emptySubjectAlert, m_state.showingEmptySubjectAlert(),
         [this] {
             QMessageBox* box = makeAlert(t("邮件主题为空，确定直接发送吗？"), {});
             const auto clear = &ComposeSheetState::setShowingEmptySubjectAlert;
             addAlertButton(box, t("仍然发送"), QMessageBox::AcceptRole, clear, [this] { continueAfterSubject(); });
             addAlertButton(box, t("返回补充主题"), QMessageBox::RejectRole, clear);
             return box;
         }},
        {m_missingAttachmentAlert, m_state.showingMissingAttachmentAlert(),
         [this] {
             const QString& cue = m_state.missingAttachmentCue();
             QMessageBox* box = makeAlert(
                 t("忘记添加附件？"),
                 L10n::shared().pick(QStringLiteral("邮件中提到了「") + cue + QStringLiteral("」，但当前尚未添加任何附件。确定要直接发送吗？"),
                                     QStringLiteral("Your message mentions \"") + cue + QStringLiteral("\" but has no attachments. Send anyway?"),
                                     QStringLiteral("本文に「") + cue + QStringLiteral("」とありますが、添付ファイルがありません。このまま送信しますか？")));
             const auto clear = &ComposeSheetState::setShowingMissingAttachmentAlert;
             addAlertButton(box, t("添加附件"), QMessageBox::ActionRole, clear, [this] { m_attachButton->click(); });
             addAlertButton(box, t("仍然发送"), QMessageBox::DestructiveRole, clear, [this] { sendNow(); });
             addAlertButton(box, t("取消"), QMessageBox::RejectRole, clear);
             return box;
         }},
    };
    for (const Alert& alert : alerts) {
        if (alert.shown && !alert.box) {
            alert.box = alert.make();
            alert.box->open();
        } else if (!alert.shown && alert.box) {
            QPointer<QMessageBox> box = alert.box;
            alert.box = nullptr;
            box->close();
        }
    }
}

} // namespace tessary

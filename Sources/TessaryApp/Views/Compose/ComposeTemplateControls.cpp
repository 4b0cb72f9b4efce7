/*
 * Offers stored templates in a menu, saves the current subject and body as a new one, and raises
 * the alert about unfilled placeholders. The compose state is the single source of truth: buttons
 * and the name field write to it, its change signal runs refresh, and refresh alone shows or hides
 * the popover. Applying a template passes through templateSender, which picks the account, and
 * then to the shared edit functions that change the text. The one piece of progress kept outside
 * the state is the flag of a running save, so code that changes that flag has to call refresh
 * itself.
 */
#include "Views/Compose/ComposeTemplateControls.h"

#include "Localization/L10n.h"
#include "Models/MailTemplate.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AnchoredPopover.h"
#include "Views/DesignSystem/BlankText.h"
#include "Views/DesignSystem/SystemSymbol.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kNameFieldWidth = 240;
constexpr int kPanelPadding = 12;
constexpr int kControlSpacing = 6;

QString qs(const std::string& text) { return QString::fromStdString(text); }

} // namespace

ComposeTemplateControls::ComposeTemplateControls(ComposeSheetState& state, WorkspaceArea& workspace,
                                                 AccountsArea& accounts, Navigation& navigation,
                                                 RichBodySource richBody, QWidget* parent)
    : QWidget(parent), m_state(state), m_workspace(workspace), m_accounts(accounts), m_navigation(navigation),
      m_richBody(std::move(richBody)) {
    const L10n& l10n = L10n::shared();
    const QColor text = palette().color(QPalette::ButtonText);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kControlSpacing);

    m_templates = new QToolButton(this);
    m_templates->setText(l10n.t(QStringLiteral("套用模板")));
    m_templates->setIcon(SystemSymbol::icon("doc.text.fill", text, 12));
    m_templates->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_templates->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_templates);
    m_templates->setMenu(m_menu);
    // The menu is filled each time it is about to open, so it shows the workspace's templates as
    // they are at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &ComposeTemplateControls::buildMenu);
    line->addWidget(m_templates);

    m_saveAs = new QPushButton(SystemSymbol::icon("bookmark.fill", text, 12), l10n.t(QStringLiteral("存为模板")), this);
    line->addWidget(m_saveAs);

    m_popover = new AnchoredPopover(this);
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    auto* title = new QLabel(l10n.t(QStringLiteral("保存当前内容为自定义模板")), m_popover);
    QFont semibold = title->font();
    semibold.setWeight(QFont::DemiBold);
    title->setFont(semibold);
    column->addWidget(title);
    m_name = new QLineEdit(m_popover);
    m_name->setPlaceholderText(l10n.t(QStringLiteral("输入模板名称（如：月度汇报）")));
    m_name->setFixedWidth(kNameFieldWidth);
    column->addWidget(m_name);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_popoverCancel = new QPushButton(l10n.t(QStringLiteral("取消")), m_popover);
    m_popoverSave = new QPushButton(l10n.t(QStringLiteral("保存")), m_popover);
    // In a dialog, an auto-default button can be pressed by Return typed in a line edit; turning
    // this off keeps the name field from triggering either one.
    m_popoverCancel->setAutoDefault(false);
    m_popoverSave->setAutoDefault(false);
    buttons->addWidget(m_popoverCancel);
    buttons->addWidget(m_popoverSave);
    column->addLayout(buttons);

    connect(m_saveAs, &QPushButton::clicked, this, [this] {
        // The name goes in before the flag, so the refresh that opens the popover already finds
        // the subject as the suggested name.
        m_state.setNewTemplateName(m_state.subject());
        m_state.setShowingSaveTemplatePopover(true);
    });
    // The edited signal fires for typing only, so the text that refresh sets does not come back
    // here as input.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& name) { m_state.setNewTemplateName(name); });
    connect(m_popoverCancel, &QPushButton::clicked, this, [this] { m_state.setShowingSaveTemplatePopover(false); });
    connect(m_popoverSave, &QPushButton::clicked, this, [this] { saveTemplate(); });
    // The state has to learn of a dismissal that did not come from it; with the flag still set,
    // the next refresh would open the popover again.
    connect(m_popover, &AnchoredPopover::dismissed, this, [this] { m_state.setShowingSaveTemplatePopover(false); });
    connect(&m_state, &ComposeSheetState::changed, this, &ComposeTemplateControls::refresh);
    refresh();
}

// Brings the controls in line with the state. It runs on every change of any field, so each step
// must be harmless when repeated.
void ComposeTemplateControls::refresh() {
    m_saveAs->setEnabled(!m_state.subject().isEmpty() ||
                         !trimmedBlank(m_state.bodyText()).isEmpty());
    // Setting the text moves the cursor to the end, so equal text is left alone; otherwise typing
    // in the middle of the name would throw the cursor forward.
    if (m_name->text() != m_state.newTemplateName()) m_name->setText(m_state.newTemplateName());
    m_popoverSave->setEnabled(!m_savingTemplate && !trimmedBlank(m_state.newTemplateName()).isEmpty());
    // Comparing the flag with the real visibility means the popover is placed and focus moved only
    // when it opens, not on each later change while it is open.
    if (m_state.showingSaveTemplatePopover() && !m_popover->isVisible()) {
        m_popover->showBelow(m_saveAs);
        m_name->setFocus();
    } else if (!m_state.showingSaveTemplatePopover() && m_popover->isVisible()) {
        m_popover->hide();
    }
}

void ComposeTemplateControls::buildMenu() {
    const L10n& l10n = L10n::shared();
    m_menu->clear();
    const std::vector<MailTemplate>& templates = m_workspace.templates();
    const bool anyCustom =
        std::any_of(templates.begin(), templates.end(), [](const MailTemplate& each) { return !each.isBuiltIn; });
    // The action holds its own copy of the template, so it stays valid if the workspace's list is
    // replaced while the menu exists.
    auto addItem = [this](const QString& title, const MailTemplate& mailTemplate) {
        m_menu->addAction(title, this, [this, mailTemplate] { applyTemplate(mailTemplate); });
    };
    if (anyCustom) {
        m_menu->addSection(l10n.t(QStringLiteral("自定义模板")));
        for (const MailTemplate& each : templates)
            if (!each.isBuiltIn) addItem(qs(each.name), each);
    }
    m_menu->addSection(l10n.t(QStringLiteral("内置常用模板")));
    // Built-in entries add their translated category, while custom ones above show just the name
    // as stored.
    for (const MailTemplate& each : templates)
        if (each.isBuiltIn) addItem(qs(each.name) + QStringLiteral(" · ") + l10n.t(qs(each.category)), each);
    m_menu->addSeparator();
    m_menu->addAction(l10n.t(QStringLiteral("管理全部模板…")), this,
                      [this] { m_navigation.openTool(WorkspaceToolPage::templates); });
}

// Picks the account in order: the template's default if it still exists, then the one selected in
// the state, then the first in the list, else none. With accounts A and B, A selected and B as the
// default, the result is B; if the default has been deleted, it is A.
ComposeSheetEdits::TemplateSender ComposeTemplateControls::templateSender(const MailTemplate& mailTemplate) const {
    ComposeSheetEdits::TemplateSender sender;
    Uuid selected = m_state.selectedAccountId();
    if (mailTemplate.defaultAccountId && m_accounts.account(*mailTemplate.defaultAccountId)) {
        sender.defaultAccountId = mailTemplate.defaultAccountId;
        // Changes the local choice only; the state's selected account is not touched in this const
        // method.
        selected = *mailTemplate.defaultAccountId;
    }
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const MailAccount& each) { return each.id == selected; });
    if (found != accounts.end())
        sender.account = *found;
    else if (!accounts.empty())
        sender.account = accounts.front();
    return sender;
}

void ComposeTemplateControls::applyTemplate(const MailTemplate& mailTemplate) {
    // The rich body is asked for at each use, because the editor may appear after these controls
    // do; without a source, an empty RichBody stands for no document.
    ComposeSheetEdits::applyTemplate(m_state, m_richBody ? m_richBody() : ComposeSheetEdits::RichBody{}, mailTemplate,
                                     templateSender(mailTemplate));
}

// Runs as a coroutine and suspends while the workspace stores the template. A blank name or a save
// already running ends it at once, so a second click cannot store a duplicate.
QCoro::Task<> ComposeTemplateControls::saveTemplate() {
    const QString name = trimmedBlank(m_state.newTemplateName());
    if (name.isEmpty() || m_savingTemplate) co_return;
    const Date now = Date::now();
    // Subject and body are copied before the wait, so typing during the save does not alter what
    // is stored. The category is translated now and kept in that language.
    MailTemplate made{
        .id = Uuid::random(),
        .name = name.toStdString(),
        .category = L10n::shared().t(std::string_view("自定义")),
        .subject = m_state.subject().toStdString(),
        .body = m_state.bodyText().toStdString(),
        .isBuiltIn = false,
        .createdAt = now,
        .updatedAt = now,
    };
    // The widget may be destroyed during the wait; this guard lives in the coroutine's frame and
    // must be checked before any member is touched again.
    QPointer<ComposeTemplateControls> self(this);
    m_savingTemplate = true;
    refresh();
    const bool stored = co_await m_workspace.saveTemplate(std::move(made));
    if (!self) co_return;
    // Cleared before the popover flag changes, since that setter runs refresh straight away.
    m_savingTemplate = false;
    // A refused save keeps the popover and its name, so the person can try again.
    if (stored) m_state.setShowingSaveTemplatePopover(false);
    // After a refused save no state field has changed, so no signal would enable the save button
    // again.
    refresh();
}

// Shows the alert without blocking: the box is returned at once and the answer arrives through its
// signal. The state is captured by reference and must outlive the box, and the returned pointer is
// not valid after the box closes.
QMessageBox* openUnfilledTemplateAlert(QWidget* parent, ComposeSheetState& state, std::function<void()> sendAnyway) {
    const L10n& l10n = L10n::shared();
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(l10n.t(QStringLiteral("仍有未填写的模板变量")));
    box->setInformativeText(ComposeSheetEdits::unfilledVariablesMessage(ComposeSheetEdits::placeholders(state)));
    QPushButton* back = box->addButton(l10n.t(QStringLiteral("返回填写")), QMessageBox::RejectRole);
    QPushButton* send = box->addButton(l10n.t(QStringLiteral("忽略并发送")), QMessageBox::DestructiveRole);
    // Return and Escape both lead back to the form, so sending takes a deliberate choice of the
    // other button.
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    state.setShowingUnfilledTemplateAlert(true);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&state, back, send, sendAnyway = std::move(sendAnyway)](QAbstractButton* clicked) {
                         // Lowered before the callback, so the send checks that follow do not find
                         // this alert still marked as showing.
                         state.setShowingUnfilledTemplateAlert(false);
                         if (clicked == back) {
                             // Placeholders are read again at the click instead of reusing the
                             // list shown; if none is left, the highlight is cleared.
                             const QStringList names = ComposeSheetEdits::placeholders(state);
                             state.setHighlightedTemplateVar(names.isEmpty() ? std::nullopt
                                                                             : std::optional<QString>(names.front()));
                         } else if (clicked == send && sendAnyway) {
                             sendAnyway();
                         }
                     });
    box->open();
    return box;
}

} // namespace tessary

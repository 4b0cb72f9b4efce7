/*
 * Puts an account's signature list and an editor for one signature in a popover below the button.
 * openPopover fills the editor with the first signature or an empty draft, and refresh then
 * derives the chips, the button states and the count in the button's text from three things: the
 * workspace's list, m_editingSignatureId and the editor's content. It runs on workspace changes,
 * on content edits and after loading, so no other handler updates the chips. Saving and deleting
 * are coroutines on the workspace and touch the button afterwards only if it still exists.
 */
#include "Views/DesignSystem/AccountSignaturePopoverButton.h"

#include "Localization/L10n.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AnchoredPopover.h"
#include "Views/DesignSystem/BlankText.h"
#include "Views/DesignSystem/ChipStrip.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QCheckBox>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kEditorWidth = 320;
constexpr int kEditorHeight = 92;
constexpr int kPanelPadding = 12;
constexpr int kPanelSpacing = 8;
constexpr int kChipSpacing = 6;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString titleFor(const MailAccount& account) {
    const QString name = qs(account.displayName);
    return L10n::shared().t(QStringLiteral("「%1」多签名档"), name);
}

} // namespace

AccountSignaturePopoverButton::AccountSignaturePopoverButton(MailAccount account, WorkspaceArea& workspace,
                                                             ApplySignature onApplySignature, QWidget* parent)
    : QPushButton(parent), m_account(std::move(account)), m_workspace(workspace),
      m_onApplySignature(std::move(onApplySignature)) {
    setIcon(SystemSymbol::icon("signature", palette().color(QPalette::ButtonText), 14));
    connect(this, &QPushButton::clicked, this, &AccountSignaturePopoverButton::openPopover);
    connect(&m_workspace, &WorkspaceArea::changed, this, &AccountSignaturePopoverButton::refresh);
    buildPopover();
    refresh();
}

// Returns a copy, so callers may keep iterating or hold a reference into their own list while the
// workspace's map changes; an account without an entry gives an empty list.
std::vector<MailSignature> AccountSignaturePopoverButton::signatures() const {
    const auto found = m_workspace.signaturesByAccount().find(m_account.id);
    return found == m_workspace.signaturesByAccount().end() ? std::vector<MailSignature>{} : found->second;
}

void AccountSignaturePopoverButton::setAccount(MailAccount account) {
    // An equal account keeps an open popover and its draft. For another one the editor text can
    // stay, since openPopover replaces it before the next showing.
    if (account == m_account) return;
    m_account = std::move(account);
    m_popover->hide();
    m_editingSignatureId.reset();
    refresh();
}

bool AccountSignaturePopoverButton::isPopoverShown() const { return m_popover->isVisible(); }

bool AccountSignaturePopoverButton::contentIsBlank() const {
    return trimmedBlank(m_content->toPlainText()).isEmpty();
}

void AccountSignaturePopoverButton::buildPopover() {
    const L10n& l10n = L10n::shared();
    m_popover = new AnchoredPopover(this);
    auto* column = new QVBoxLayout(m_popover);
    column->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    column->setSpacing(kPanelSpacing);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(m_popover);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    header->addWidget(m_title);
    header->addStretch();
    m_new = new QPushButton(SystemSymbol::icon("plus", palette().color(QPalette::ButtonText), 12),
                            l10n.t(QStringLiteral("新建")), m_popover);
    connect(m_new, &QPushButton::clicked, this, &AccountSignaturePopoverButton::startNewSignature);
    header->addWidget(m_new);
    column->addLayout(header);

    const ChipStrip strip = makeChipStrip(m_popover, kChipSpacing);
    QScrollArea* scroll = strip.area;
    m_chipLayout = strip.line;
    m_noSignature = new QPushButton(l10n.t(QStringLiteral("不使用签名")), scroll->widget());
    m_noSignature->setFlat(true);
    m_noSignature->setForegroundRole(QPalette::PlaceholderText);
    m_noSignature->setVisible(bool(m_onApplySignature));
    // Choosing no signature passes an empty text through the same path as a real one.
    connect(m_noSignature, &QPushButton::clicked, this, [this] { apply(QString()); });
    m_chipLayout->insertWidget(0, m_noSignature);
    scroll->setFixedHeight(m_noSignature->sizeHint().height() + 4);
    m_chipLine = scroll;
    column->addWidget(scroll);

    m_name = new QLineEdit(m_popover);
    m_name->setPlaceholderText(l10n.t(QStringLiteral("签名名称（如：正式商务 / 内部简短 / 英文）")));
    column->addWidget(m_name);
    m_content = new QPlainTextEdit(m_popover);
    m_content->setFixedSize(kEditorWidth, kEditorHeight);
    column->addWidget(m_content);
    m_isDefault = new QCheckBox(l10n.t(QStringLiteral("设为该账号默认签名")), m_popover);
    column->addWidget(m_isDefault);

    auto* actions = new QHBoxLayout;
    m_delete = new QPushButton(l10n.t(QStringLiteral("删除")), m_popover);
    m_delete->setStyleSheet(QStringLiteral("QPushButton { color: rgb(220, 38, 38); }"));
    connect(m_delete, &QPushButton::clicked, this, &AccountSignaturePopoverButton::deleteEdited);
    m_sample = new QPushButton(l10n.t(QStringLiteral("插入示例")), m_popover);
    connect(m_sample, &QPushButton::clicked, this, &AccountSignaturePopoverButton::insertSample);
    actions->addWidget(m_delete);
    actions->addWidget(m_sample);
    actions->addStretch();
    m_apply = new QPushButton(l10n.t(QStringLiteral("套用到本封")), m_popover);
    // Applies the editor's text as it stands, saved or not.
    connect(m_apply, &QPushButton::clicked, this, [this] { apply(m_content->toPlainText()); });
    actions->addWidget(m_apply);
    m_save = new QPushButton(l10n.t(QStringLiteral("保存")), m_popover);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &AccountSignaturePopoverButton::save);
    actions->addWidget(m_save);
    column->addLayout(actions);

    // Connected last, because refresh uses the buttons made above; it keeps Save and Apply in step
    // with whether the text is blank.
    connect(m_content, &QPlainTextEdit::textChanged, this, &AccountSignaturePopoverButton::refresh);
}

void AccountSignaturePopoverButton::refresh() {
    const std::vector<MailSignature> list = signatures();
    const QString base = L10n::shared().t(QStringLiteral("签名档"));
    setText(list.empty() ? base : base + QStringLiteral(" (") + QString::number(list.size()) + u')');
    m_title->setText(titleFor(m_account));

    for (QPushButton* chip : m_chips) {
        // refresh may run from the clicked signal of one of these chips, so they are hidden now
        // and destroyed later, in the event loop.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (const MailSignature& signature : list) {
        const bool selected = m_editingSignatureId == signature.id;
        auto* chip = new QPushButton(qs(signature.name), m_chipLine);
        if (signature.isDefault) chip->setIcon(SystemSymbol::icon("star.fill", QColor(255, 149, 0), 10));
        chip->setFlat(true);
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { font-weight: 600; border-radius: 10px; padding: 2px 10px;"
                                                      " background: rgba(10, 132, 255, 0.16); }")
                                     : QStringLiteral("QPushButton { border-radius: 10px; padding: 2px 10px;"
                                                      " background: rgba(128, 128, 128, 0.12); }"));
        // Captured by value: list ends with this call, while the chip can be clicked long after.
        connect(chip, &QPushButton::clicked, this, [this, signature] { loadIntoEditor(signature); });
        // Inserting at the count of new chips puts them in list order and leaves the no-signature
        // button, first placed at 0, behind them.
        m_chipLayout->insertWidget(static_cast<int>(m_chips.size()), chip);
        m_chips.append(chip);
    }
    m_chipLine->setVisible(!list.empty());

    // An id whose signature is gone from the list counts as unsaved, so the sample button takes
    // the place of Delete.
    const bool editingSaved = m_editingSignatureId &&
        std::any_of(list.begin(), list.end(), [&](const MailSignature& each) { return each.id == *m_editingSignatureId; });
    m_delete->setVisible(editingSaved);
    m_sample->setVisible(!editingSaved);
    m_apply->setVisible(m_onApplySignature && !contentIsBlank());
    m_save->setEnabled(!contentIsBlank());
    if (m_popover->isVisible()) m_popover->adjustSize();
}

void AccountSignaturePopoverButton::openPopover() {
    const std::vector<MailSignature> list = signatures();
    if (!list.empty())
        loadIntoEditor(list.front());
    else
        startNewSignature();
    m_popover->showBelow(this);
}

void AccountSignaturePopoverButton::startNewSignature() {
    // Reset first, since clearing the editor can trigger refresh through textChanged, and that
    // refresh must not mark a chip as selected.
    m_editingSignatureId.reset();
    m_name->clear();
    m_content->clear();
    // An account's first signature starts out as the default.
    m_isDefault->setChecked(signatures().empty());
    refresh();
}

void AccountSignaturePopoverButton::loadIntoEditor(const MailSignature& signature) {
    m_editingSignatureId = signature.id;
    m_name->setText(qs(signature.name));
    // setPlainText triggers refresh, which schedules the clicked chip for deletion. The signature
    // may live in that chip's lambda, and reading isDefault on the next line works because
    // deleteLater has not run yet.
    m_content->setPlainText(qs(signature.content));
    m_isDefault->setChecked(signature.isDefault);
    refresh();
}

void AccountSignaturePopoverButton::insertSample() {
    // A name already typed is kept, whereas the content is replaced with two lines: display name,
    // then address.
    if (m_name->text().isEmpty()) m_name->setText(L10n::shared().t(QStringLiteral("正式商务")));
    m_content->setPlainText(qs(m_account.displayName) + u'\n' + qs(m_account.emailAddress));
}

void AccountSignaturePopoverButton::save() {
    if (contentIsBlank()) return;
    // Read before saving: an account's first signature becomes the default even with the box
    // unticked.
    const bool first = signatures().empty();
    // An edited signature keeps its id, and a draft gets a new random one; an empty name falls
    // back to a standard one.
    MailSignature signature = MailSignature{
        .id = m_editingSignatureId.value_or(Uuid::random()),
        .accountId = m_account.id,
        .name = m_name->text().isEmpty() ? L10n::shared().t(std::string_view("默认签名")) : m_name->text().toStdString(),
        .content = m_content->toPlainText().toStdString(),
        .isDefault = m_isDefault->isChecked() || first,
        .updatedAt = Date::now(),
    }.normalized();
    // A coroutine lambda's captures live in the lambda object, which is gone when save returns
    // while the task may still be waiting. Everything is therefore passed as parameters, which the
    // coroutine frame holds. The workspace is only a reference and has to outlive the task; the
    // button may not, hence the QPointer.
    auto run = [](QPointer<AccountSignaturePopoverButton> self, WorkspaceArea& workspace,
                  MailSignature saved) -> QCoro::Task<> {
        co_await workspace.saveSignature(saved);
        if (!self) co_return;
        // With an apply action, saving also applies the normalized content to the message.
        if (self->m_onApplySignature) self->m_onApplySignature(QString::fromStdString(saved.content));
        self->m_popover->hide();
    };
    run(QPointer<AccountSignaturePopoverButton>(this), m_workspace, std::move(signature));
}

void AccountSignaturePopoverButton::deleteEdited() {
    const std::vector<MailSignature> list = signatures();
    const auto found = std::find_if(list.begin(), list.end(), [&](const MailSignature& each) {
        return m_editingSignatureId && each.id == *m_editingSignatureId;
    });
    if (found == list.end()) return;
    auto run = [](QPointer<AccountSignaturePopoverButton> self, WorkspaceArea& workspace,
                  MailSignature removed) -> QCoro::Task<> {
        co_await workspace.deleteSignature(removed);
        // The popover stays open on an empty draft; the removed id must not remain as the edited
        // one.
        if (self) self->startNewSignature();
    };
    run(QPointer<AccountSignaturePopoverButton>(this), m_workspace, *found);
}

void AccountSignaturePopoverButton::apply(const QString& text) {
    if (m_onApplySignature) m_onApplySignature(text);
    m_popover->hide();
}

} // namespace tessary

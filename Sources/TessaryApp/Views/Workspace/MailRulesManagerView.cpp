/*
 * Runs the rules page: a form for a new rule, a dry run that previews what it would match, and the
 * list of saved rules. What the user enters is kept in members rather than in the widgets, so
 * build() can throw the widgets away and restore them after a change of language. The setters
 * update those members, refresh the parts that depend on them and, where the match or its scope
 * changes, start a new dry run. Saving, running and previewing are coroutines that reach the page
 * through a QPointer, because it may be destroyed while they wait. The list is redrawn when the
 * workspace or accounts signal a change.
 */
#include "Views/Workspace/MailRulesManagerView.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/MailRuleRow.h"
#include "Views/Workspace/RulesDryRun.h"
#include "Views/Workspace/RulesTexts.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tessary {
namespace {

using namespace std::chrono_literals;

// Long enough that a burst of keystrokes makes one query, short enough to feel live.
constexpr auto kDryRunPause = 180ms;

constexpr int kHeaderTrailingSpacing = 8;
constexpr qreal kRunButtonSize = 12;
constexpr int kColumnMaxWidth = 960;
constexpr QMargins kColumnMargins{28, 22, 28, 22};
constexpr int kSectionSpacing = 22;

constexpr qreal kCardRadius = 13;
constexpr int kCardInset = 20;
constexpr int kCardSpacing = 14;
constexpr int kTitleRowSpacing = 8;
constexpr qreal kTitleSize = 14;
constexpr qreal kHintSize = 11;
constexpr int kControlRowSpacing = 12;
constexpr int kCaptionSpacing = 5;
constexpr qreal kCaptionSize = 11.5;
constexpr int kAccountPickerWidth = 195;
constexpr int kFieldPickerWidth = 170;
constexpr int kModePickerWidth = 140;
constexpr int kActionPickerWidth = 205;
constexpr qreal kFieldRadius = 6;
constexpr QMargins kFieldInsets{6, 2, 6, 2};
constexpr qreal kAddButtonSize = 12.5;
constexpr QMarginsF kAddButtonPadding{12, 6, 12, 6};

constexpr int kListSpacing = 10;
constexpr int kRowsSpacing = 8;
constexpr qreal kListTitleSize = 13.5;
constexpr qreal kCountSize = 11;
constexpr QMargins kCountInsets{7, 2, 7, 2};

// The keys are the Chinese source texts themselves, hence the conversion from UTF-8.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }
QString text(const std::string& value) { return QString::fromStdString(value); }

QColor indigo() { return swiftUIColor(AccountColor::indigo); }

// A quarter larger than the text size, rounded to whole pixels: 14 gives 17.5 and so 18.
int symbolSide(qreal size) { return int(std::lround(size * 1.25)); }

PaletteLabel::ColorFn secondary() {
    return [](const QPalette& pal) { return secondaryLabel(pal); };
}

// A caption above its control.
QWidget* labelled(const QString& caption, QWidget* control, QWidget* parent) {
    // The caption and control share one box, so hiding the returned widget hides both; the folder
    // picker relies on this.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kCaptionSpacing);
    column->addWidget(new PaletteLabel(caption, systemFont(kCaptionSize, QFont::Medium), secondary(), box));
    // Moves the control out of the parent it was created with, so that it now lives and dies with
    // the box.
    control->setParent(box);
    column->addWidget(control);
    return box;
}

// A text field in a rounded border that follows the scheme.
QWidget* rounded(QLineEdit* field, QWidget* parent) {
    auto* border = new ShapeSurface(kFieldRadius, [](const QPalette& pal) { return VelinTheme::paperSurface.resolve(pal); },
                                     [](const QPalette& pal) { return VelinTheme::strongHairline.resolve(pal); }, parent);
    auto* layout = new QHBoxLayout(border);
    layout->setContentsMargins(kFieldInsets);
    field->setParent(border);
    // The field's own frame and background are switched off so that the surrounding surface's
    // border and fill show through.
    field->setFrame(false);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(pal);
    layout->addWidget(field);
    return border;
}

QComboBox* picker(const QString& title, int width, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    // The visible caption is a separate label that is not tied to the combo box, so the title is
    // also set as its accessible name.
    combo->setAccessibleName(title);
    // A width of 0 means the box sizes itself to its entries, as the folder picker does.
    if (width > 0) combo->setFixedWidth(width);
    else combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

} // namespace

MailRulesManagerView::MailRulesManagerView(WorkspaceArea& workspace, AccountsArea& accounts, PreferencesArea& preferences,
                                           std::function<void()> dismissAction, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_accounts(accounts), m_preferences(preferences),
      m_dismissAction(std::move(dismissAction)) {
    setObjectName(QStringLiteral("mailRulesManagerView"));
    const VisualVibe vibe = m_preferences.visualVibe();
    // Created before the content, so it lies beneath it in the stacking order. Its geometry is set
    // in resizeEvent(), as it belongs to no layout.
    m_backdrop = new AmbientAuraBackdrop(vibe, accentTint(vibe, colorScheme(palette())), this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    build();

    if (m_dismissAction) {
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape closes the page only while the focus is on it or one of its children, so other
        // parts of the same window keep their own use of the key.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { m_dismissAction(); });
    }
    // Only the list and the run button depend on the workspace. The form is left alone, so a
    // change there does not disturb what the user is typing.
    connect(&m_workspace, &WorkspaceArea::changed, this, [this] {
        rebuildRules();
        refreshRunButton();
    });
    // Accounts appear in both pickers, in the rows' chips and folder names, and in the preview's
    // scope, so all of these are refreshed. The dry run is not repeated here; the panel shows the
    // result it already has.
    connect(&m_accounts, &AccountsArea::changed, this, [this] {
        fillAccountPicker();
        fillFolderPicker();
        rebuildRules();
        refreshDryRunPanel();
    });
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this, [this] { refreshLook(); });
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] { build(); });
}

MailRulesManagerView::~MailRulesManagerView() {
    // Cancels a dry run that is still waiting. The coroutine also checks its QPointer, so it does
    // not touch the page after this.
    if (m_previewTask) m_previewTask->cancel();
}

// ---- Building --------------------------------------------------------------------------------

// Every text follows the language, so a change of language builds the page again from its state.
void MailRulesManagerView::build() {
    // Read before the deletion below, because the scroll area goes with the old content.
    const int scrolled = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // Deletes the old widgets at once, together with the rows and the empty card. The pointers to
    // those are cleared here; the other widget pointers are assigned anew further down.
    delete m_content;
    m_rows.clear();
    m_emptyCard = nullptr;

    m_content = new QWidget(this);
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(kHeaderTrailingSpacing);
    ShapeButton::Look runLook = ButtonLooks::bordered(true, true, "play.fill");
    runLook.font = systemFont(kRunButtonSize, QFont::Medium);
    m_runButton = new ShapeButton({}, runLook, trailing);
    m_runButton->setObjectName(QStringLiteral("rulesRunButton"));
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it. It is given a QPointer because the page may close before the run ends.
    connect(m_runButton, &QAbstractButton::clicked, this, [this] { runRulesNow(QPointer<MailRulesManagerView>(this)); });
    trailingRow->addWidget(m_runButton);
    // Stays null when the page has no dismiss action, as there is then nothing to close.
    m_closeButton = nullptr;
    if (m_dismissAction) {
        m_closeButton = new ShapeButton(t("关闭"), ButtonLooks::bordered(false, true), trailing);
        connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_dismissAction(); });
        trailingRow->addWidget(m_closeButton);
    }
    const VisualVibe vibe = m_preferences.visualVibe();
    m_header = new WorkspacePageHeader(t("邮件自动规则"), t("新邮件同步到达时按条件自动标记已读、加星标或归档至指定文件夹"),
                                       QStringLiteral("line.3.horizontal.decrease.circle.fill"), indigo(), vibe, trailing,
                                       m_content);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(m_content));

    auto* column = new QWidget;
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(buildForm(column));
    sections->addWidget(buildList(column));
    sections->addStretch(1);

    m_scroll = new QScrollArea(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(centeredColumnRow(column, kColumnMaxWidth, kColumnMargins, nullptr));
    makeScrollAreaTransparent(m_scroll);
    page->addWidget(m_scroll, 1);

    // The fill and refresh steps come last because they write to widgets made by buildForm() and
    // buildList(). They read only the page's members and areas, so a rebuilt page regains its
    // choices, its running state and its preview.
    fillAccountPicker();
    fillFolderPicker();
    rebuildRules();
    refreshRunButton();
    refreshAddButton();
    refreshDryRunPanel();
    // The content is in no layout, so it gets its size here; resizeEvent() comes only when the
    // page's own size changes. A child added to a visible parent also stays hidden until it is
    // shown.
    m_content->setGeometry(rect());
    m_content->show();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget* MailRulesManagerView::buildForm(QWidget* parent) {
    auto* card = new ShapeSurface(kCardRadius, [](const QPalette& pal) { return materialFill(Material::regular, pal); },
                                   [](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, parent);
    card->setObjectName(QStringLiteral("rulesFormCard"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    rows->setSpacing(kCardSpacing);

    auto* title = new QHBoxLayout;
    title->setSpacing(kTitleRowSpacing);
    title->addWidget(new SymbolLabel("plus.circle.fill", symbolSide(kTitleSize), [](const QPalette&) { return indigo(); }, card));
    title->addWidget(new PaletteLabel(t("新建自动规则"), systemFont(kTitleSize, QFont::Bold),
                                      [](const QPalette& pal) { return primaryColor(pal); }, card));
    title->addStretch(1);
    title->addWidget(new PaletteLabel(t("支持逗号分隔多个关键词"), systemFont(kHintSize),
                                      [](const QPalette& pal) { return tertiaryLabel(pal); }, card));
    rows->addLayout(title);

    // Name and scope.
    auto* identity = new QHBoxLayout;
    identity->setSpacing(kControlRowSpacing);
    m_nameField = new QLineEdit(card);
    m_nameField->setObjectName(QStringLiteral("ruleNameField"));
    m_nameField->setPlaceholderText(t("例如：账单自动归档"));
    // Filled from the member, so a name typed before a change of language survives the rebuild.
    m_nameField->setText(m_ruleName);
    connect(m_nameField, &QLineEdit::textChanged, this, [this](const QString& value) { m_ruleName = value; });
    identity->addWidget(labelled(t("规则名称"), rounded(m_nameField, card), card), 1);
    m_accountPicker = picker(t("适用邮箱"), kAccountPickerWidth, card);
    m_accountPicker->setObjectName(QStringLiteral("ruleAccountPicker"));
    // activated is emitted for the user's choice only, not when code clears, fills or selects.
    // fillAccountPicker() can therefore rebuild the entries without changing the chosen account.
    connect(m_accountPicker, &QComboBox::activated, this, [this](int index) {
        setAccountId(Uuid::parse(m_accountPicker->itemData(index).toString().toStdString()));
    });
    identity->addWidget(labelled(t("适用邮箱"), m_accountPicker, card));
    rows->addLayout(identity);

    // The condition.
    auto* condition = new QHBoxLayout;
    condition->setSpacing(kControlRowSpacing);
    m_fieldPicker = picker(t("匹配字段"), kFieldPickerWidth, card);
    m_fieldPicker->setObjectName(QStringLiteral("ruleFieldPicker"));
    for (const MailRuleField field : allCases<MailRuleField>()) m_fieldPicker->addItem(localizedName(field));
    // The enum value doubles as the entry's index, so the enumerators must count up from 0 in the
    // order of allCases(). The handler below relies on the same order when it turns the index back
    // into a field. The mode and action pickers work the same way.
    m_fieldPicker->setCurrentIndex(int(m_matchField));
    connect(m_fieldPicker, &QComboBox::activated, this, [this](int index) { setMatchField(allCases<MailRuleField>()[index]); });
    condition->addWidget(labelled(t("匹配字段"), m_fieldPicker, card));
    m_modePicker = picker(t("多词逻辑"), kModePickerWidth, card);
    m_modePicker->setObjectName(QStringLiteral("ruleModePicker"));
    for (const MailRuleMatchMode mode : allCases<MailRuleMatchMode>()) m_modePicker->addItem(RulesTexts::matchModeEntry(mode));
    m_modePicker->setCurrentIndex(int(m_matchMode));
    connect(m_modePicker, &QComboBox::activated, this, [this](int index) { setMatchMode(allCases<MailRuleMatchMode>()[index]); });
    condition->addWidget(labelled(RulesTexts::matchModeCaption(), m_modePicker, card));
    m_keywordField = new QLineEdit(card);
    m_keywordField->setObjectName(QStringLiteral("ruleKeywordField"));
    m_keywordField->setPlaceholderText(t("如：发票, 账单, newsletter"));
    // Set before the signal is connected. Otherwise restoring the text would start a dry run and
    // call refreshAddButton() before this build has made its add button.
    m_keywordField->setText(m_matchKeyword);
    // Each edit first stores the text, since both calls that follow read m_matchKeyword and not
    // the field.
    connect(m_keywordField, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_matchKeyword = value;
        refreshAddButton();
        scheduleRulePreview();
    });
    condition->addWidget(labelled(t("包含关键词"), rounded(m_keywordField, card), card), 1);
    rows->addLayout(condition);

    m_dryRunPanel = new RulesDryRunPanel(m_accounts, card);
    rows->addWidget(m_dryRunPanel);

    // The action and the add button.
    auto* action = new QHBoxLayout;
    action->setSpacing(kControlRowSpacing);
    m_actionPicker = picker(t("触发动作"), kActionPickerWidth, card);
    m_actionPicker->setObjectName(QStringLiteral("ruleActionPicker"));
    for (const MailRuleAction each : allCases<MailRuleAction>()) m_actionPicker->addItem(localizedName(each));
    // Runs after the entries are added, because it sets an icon on each entry that exists.
    tintActionIcons();
    m_actionPicker->setCurrentIndex(int(m_action));
    connect(m_actionPicker, &QComboBox::activated, this, [this](int index) { setAction(allCases<MailRuleAction>()[index]); });
    action->addWidget(labelled(t("触发动作"), m_actionPicker, card), 0, Qt::AlignBottom);
    m_folderPicker = picker(t("目标文件夹"), 0, card);
    m_folderPicker->setObjectName(QStringLiteral("ruleFolderPicker"));
    connect(m_folderPicker, &QComboBox::activated, this, [this](int index) {
        // The first entry is a prompt with empty data; choosing it clears the target folder.
        const QString id = m_folderPicker->itemData(index).toString();
        setTargetFolderId(id.isEmpty() ? std::nullopt : std::optional<std::string>(id.toStdString()));
    });
    m_folderControl = labelled(t("目标文件夹"), m_folderPicker, card);
    action->addWidget(m_folderControl, 0, Qt::AlignBottom);
    action->addStretch(1);
    ShapeButton::Look addLook = ButtonLooks::bordered(true, true, "plus.circle.fill");
    addLook.font = systemFont(kAddButtonSize, QFont::DemiBold);
    addLook.symbolSize = kAddButtonSize;
    addLook.padding = kAddButtonPadding;
    m_addButton = new ShapeButton(t("添加规则"), addLook, card);
    m_addButton->setObjectName(QStringLiteral("ruleAddButton"));
    connect(m_addButton, &QAbstractButton::clicked, this, [this] { addRule(); });
    action->addWidget(m_addButton, 0, Qt::AlignBottom);
    rows->addLayout(action);
    // The folder picker matters only to a move. It is set here from m_action so that a rebuilt
    // form matches the restored choice; setAction() does the same for later changes.
    m_folderControl->setVisible(m_action == MailRuleAction::moveToFolder);
    return card;
}

QWidget* MailRulesManagerView::buildList(QWidget* parent) {
    // Makes only the heading and an empty column. rebuildRules() fills both through m_countLabel
    // and m_rulesColumn.
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kListSpacing);

    auto* heading = new QHBoxLayout;
    heading->addWidget(new PaletteLabel(t("已配置的规则"), systemFont(kListTitleSize, QFont::Bold),
                                        [](const QPalette& pal) { return primaryColor(pal); }, section));
    auto* capsule = new ShapeSurface(-1, [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); }, {}, section);
    auto* capsuleLayout = new QHBoxLayout(capsule);
    capsuleLayout->setContentsMargins(kCountInsets);
    m_countLabel = new PaletteLabel({}, systemFont(kCountSize, QFont::DemiBold), secondary(), capsule);
    m_countLabel->setObjectName(QStringLiteral("ruleCountLabel"));
    capsuleLayout->addWidget(m_countLabel);
    heading->addWidget(capsule, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* rules = new QWidget(section);
    m_rulesColumn = new QVBoxLayout(rules);
    m_rulesColumn->setContentsMargins(0, 0, 0, 0);
    m_rulesColumn->setSpacing(kRowsSpacing);
    column->addWidget(rules);
    return section;
}

void MailRulesManagerView::fillAccountPicker() {
    if (!m_accountPicker) return;
    m_accountPicker->clear();
    m_accountPicker->addItem(t("全部邮箱"), QString());
    // Starts at "no entry" when an account is chosen and at the entry for every account otherwise.
    // With accounts A and B and B chosen, the count is 2 just before B is added, so 2 becomes the
    // current index. If the chosen account is not in the list, the picker shows none and
    // m_accountId is kept.
    int current = m_accountId ? -1 : 0;
    for (const MailAccount& account : m_accounts.accounts()) {
        if (m_accountId && account.id == *m_accountId) current = m_accountPicker->count();
        m_accountPicker->addItem(m_accounts.disambiguatedLabel(account),
                                 QString::fromStdString(account.id.string()));
    }
    m_accountPicker->setCurrentIndex(current);
}

void MailRulesManagerView::fillFolderPicker() {
    if (!m_folderPicker) return;
    m_folderPicker->clear();
    m_folderPicker->addItem(t("请选择目标文件夹"), QString());
    // A chosen folder that the scope does not offer stays chosen; the picker then shows none.
    int current = m_targetFolderId ? -1 : 0;
    for (const MailFolder& folder : availableFolders()) {
        // The test for a negative index lets the first match win should the same folder id occur
        // twice.
        if (m_targetFolderId && folder.id == *m_targetFolderId && current < 0) current = m_folderPicker->count();
        m_folderPicker->addItem(RulesTexts::folderEntryLabel(m_accounts, folder, m_accountId.has_value()), text(folder.id));
    }
    m_folderPicker->setCurrentIndex(current);
}

void MailRulesManagerView::rebuildRules() {
    if (!m_rulesColumn) return;
    // Old rows go on the next turn: one of them may be the sender of the click that led here.
    while (QLayoutItem* item = m_rulesColumn->takeAt(0)) {
        // takeAt() hands over only the layout item; the widget still belongs to its parent and
        // would stay on screen. It is hidden now so that it does not show next to the new rows
        // before its deferred deletion.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    m_emptyCard = nullptr;

    // Each row copies its rule, so the rows do not depend on this reference after the loop.
    const std::vector<MailRule>& rules = m_workspace.rules();
    m_countLabel->setText(QString::number(rules.size()));
    QWidget* parent = m_rulesColumn->parentWidget();
    if (rules.empty()) {
        m_emptyCard = new WorkspaceEmptyCard("sparkles", indigo(), t("尚未配置自动规则"),
                                             t("可创建规则自动将推广邮件标为已读、给重要客户邮件加星标，或按关键词自动归档。"), parent);
        m_rulesColumn->addWidget(m_emptyCard);
        return;
    }
    for (const MailRule& rule : rules) {
        auto* row = new MailRuleRow(m_accounts, rule, actionDescription(rule), parent);
        // The row is not altered here. The request goes to the workspace, and the list is drawn
        // again when WorkspaceArea::changed arrives.
        connect(row, &MailRuleRow::toggleRequested, this, [this](const MailRule& which) { m_workspace.toggleRule(which); });
        connect(row, &MailRuleRow::deleteRequested, this, [this](const MailRule& which) { m_workspace.deleteRule(which); });
        m_rulesColumn->addWidget(row);
        m_rows.push_back(row);
    }
}

void MailRulesManagerView::refreshRunButton() {
    if (!m_runButton) return;
    m_runButton->setText(m_isRunningNow ? t("执行中…") : t("立即对收件箱执行"));
    // The two texts differ in length, so the layout is told to ask for the button's size again.
    m_runButton->updateGeometry();
    const auto& rules = m_workspace.rules();
    // Gives false for an empty list too, so the button is off both without rules and when every
    // rule is disabled.
    const bool anyEnabled = std::ranges::any_of(rules, [](const MailRule& rule) { return rule.isEnabled; });
    m_runButton->setEnabled(!m_isRunningNow && anyEnabled);
}

void MailRulesManagerView::refreshAddButton() {
    if (!m_addButton) return;
    // Keywords of blanks alone count as none. A move also needs a target folder: "invoice" with
    // moveToFolder and no folder leaves the button off, and choosing a folder turns it on.
    const bool hasKeywords = !m_matchKeyword.trimmed().isEmpty();
    m_addButton->setEnabled(hasKeywords && (m_action != MailRuleAction::moveToFolder || m_targetFolderId));
}

void MailRulesManagerView::refreshDryRunPanel() {
    if (!m_dryRunPanel) return;
    // A result that holds no keywords hides the panel just as a missing result does.
    const bool shown = m_previewResult && !m_previewResult->keywords.empty();
    // The scope is worked out when the panel is shown, not taken from the time of the query. A
    // caller can thus refresh the panel after a change of account or folder before the new result
    // is there.
    if (shown) m_dryRunPanel->show(*m_previewResult, savedScope());
    m_dryRunPanel->setVisible(shown);
}

void MailRulesManagerView::refreshLook() {
    const VisualVibe vibe = m_preferences.visualVibe();
    m_backdrop->setVibe(vibe);
    // The aura colour depends on both the vibe and the light or dark scheme, which is why this
    // method runs on appearanceChanged and on PaletteChange alike.
    m_backdrop->setAuraColor(accentTint(vibe, colorScheme(palette())));
    if (m_header) m_header->setVibe(vibe);
}

void MailRulesManagerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Backdrop and content both cover the whole page, one over the other, so they are placed by
    // hand and not by a layout.
    m_backdrop->setGeometry(rect());
    if (m_content) m_content->setGeometry(rect());
}

void MailRulesManagerView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshLook();
        tintActionIcons();
    }
}

// The action entries' symbols are drawn in the label colour of the scheme in force.
void MailRulesManagerView::tintActionIcons() {
    if (!m_actionPicker) return;
    // The icons are made in one fixed colour and do not follow the palette by themselves, so
    // changeEvent() calls this again. Entry and action are matched by index, in the order in which
    // buildForm() added them.
    const QColor color = primaryColor(palette());
    for (int index = 0; index < m_actionPicker->count(); ++index)
        m_actionPicker->setItemIcon(index, SystemSymbol::icon(systemImage(allCases<MailRuleAction>()[index]), color));
}

// ---- The form --------------------------------------------------------------------------------

std::vector<MailFolder> MailRulesManagerView::availableFolders() const {
    // With an account chosen this returns that account's folders, or an empty list if none are
    // known for it. Otherwise it joins the folders of all accounts in the order of the account
    // list, not of the map: three folders of A and two of B give five entries, those of A first.
    // Accounts without an entry in the map are passed over.
    const FoldersByAccount& byAccount = m_accounts.foldersByAccount();
    if (m_accountId) {
        const auto found = byAccount.find(*m_accountId);
        return found == byAccount.end() ? std::vector<MailFolder>{} : found->second;
    }
    std::vector<MailFolder> folders;
    for (const MailAccount& account : m_accounts.accounts()) {
        if (const auto found = byAccount.find(account.id); found != byAccount.end())
            folders.insert(folders.end(), found->second.begin(), found->second.end());
    }
    return folders;
}

void MailRulesManagerView::setAccountId(std::optional<Uuid> accountId) {
    if (accountId == m_accountId) return;
    // Must be set before the calls below, as the folder list, the panel's scope and the trial rule
    // all read it. The chosen target folder is kept even if the new account does not offer it.
    m_accountId = std::move(accountId);
    fillFolderPicker();
    refreshDryRunPanel();
    scheduleRulePreview();
}

void MailRulesManagerView::setMatchField(MailRuleField field) {
    if (field == m_matchField) return;
    m_matchField = field;
    // The field does not affect the scope, so the panel needs no refresh here; the earlier result
    // stays until the new one replaces it.
    scheduleRulePreview();
}

void MailRulesManagerView::setMatchMode(MailRuleMatchMode mode) {
    if (mode == m_matchMode) return;
    m_matchMode = mode;
    scheduleRulePreview();
}

void MailRulesManagerView::setAction(MailRuleAction action) {
    if (action == m_action) return;
    // Taken before m_action changes, since savedScope() depends on the action. Say every account
    // is chosen and the target folder belongs to A: switching to moveToFolder narrows the scope
    // from none to A, so a new dry run is needed. Without a target folder the scope stays the same
    // and the result is kept.
    const std::optional<Uuid> scopeBefore = savedScope();
    m_action = action;
    m_folderControl->setVisible(m_action == MailRuleAction::moveToFolder);
    refreshAddButton();
    if (savedScope() != scopeBefore) {
        refreshDryRunPanel();
        scheduleRulePreview();
    }
}

void MailRulesManagerView::setTargetFolderId(std::optional<std::string> folderId) {
    // Taken before the folder changes. With account A chosen, going from one folder of A to
    // another leaves the scope at A and starts no query. While the action is not a move, the
    // folder has no effect on the scope.
    const std::optional<Uuid> scopeBefore = savedScope();
    m_targetFolderId = std::move(folderId);
    refreshAddButton();
    if (savedScope() != scopeBefore) {
        refreshDryRunPanel();
        scheduleRulePreview();
    }
}

// A move rule belongs to the account of its folder: the engine moves mail only within an
// account, so a rule for every account (or another one) would move nothing elsewhere.
std::optional<Uuid> MailRulesManagerView::savedScope() const {
    // A folder that can no longer be found falls through to the account chosen in the form.
    if (m_action == MailRuleAction::moveToFolder && m_targetFolderId) {
        if (const std::optional<MailFolder> folder = m_accounts.folder(*m_targetFolderId))
            return folder->accountId;
    }
    return m_accountId;
}

MailRule MailRulesManagerView::ruleAsSaved(const QString& name, const QString& keywords) const {
    // The form remembers the folder when the user switches to another action, but a rule that does
    // not move is built without it. Each call makes a new id and creation time, so a trial rule
    // and the rule saved later are separate records.
    const bool moves = m_action == MailRuleAction::moveToFolder;
    return MailRule{.id = Uuid::random(),
                    .name = name.toStdString(),
                    .isEnabled = true,
                    .accountId = savedScope(),
                    .matchField = m_matchField,
                    .matchMode = m_matchMode,
                    .matchKeyword = keywords.toStdString(),
                    .action = m_action,
                    .targetFolderId = moves ? m_targetFolderId : std::nullopt,
                    .createdAt = Date::now()};
}

QString MailRulesManagerView::actionDescription(const MailRule& rule) const {
    // Stays empty both when the rule has no target and when its folder is not found; the text is
    // then made without a folder.
    std::optional<MailFolder> folder;
    if (rule.targetFolderId) folder = m_accounts.folder(*rule.targetFolderId);
    return RulesTexts::actionDescription(rule, folder);
}

void MailRulesManagerView::addRule() {
    const QString keywords = m_matchKeyword.trimmed();
    // Checks the trimmed keywords itself rather than relying on the button's state.
    if (keywords.isEmpty()) return;
    QString name = m_ruleName.trimmed();
    // A name left blank is replaced by one made from the action and the keywords.
    if (name.isEmpty()) name = RulesTexts::generatedName(m_action, keywords);
    saveRule(QPointer<MailRulesManagerView>(this), ruleAsSaved(name, keywords));
}

QCoro::Task<> MailRulesManagerView::saveRule(QPointer<MailRulesManagerView> page, MailRule rule) {
    // Fetched before the wait, because afterwards `page` may be null. The rule is taken by value
    // so that the coroutine owns it while suspended.
    WorkspaceArea& workspace = page->m_workspace;
    const bool saved = co_await workspace.saveRule(std::move(rule));
    // A save that failed keeps what was typed, so the user can try again; its banner says why.
    if (!page || !saved) co_return;
    page->clearFormAfterSave();
}

void MailRulesManagerView::clearFormAfterSave() {
    // Cleared first, so that the refreshes below see no folder. Account, field, mode and action
    // stay as they are for the next rule.
    m_targetFolderId.reset();
    m_nameField->setText({});
    // Emptying the field fires textChanged, which clears m_matchKeyword, cancels a pending dry run
    // and removes the preview.
    m_keywordField->setText({});
    fillFolderPicker();
    refreshAddButton();
}

QCoro::Task<> MailRulesManagerView::runRulesNow(QPointer<MailRulesManagerView> page) {
    WorkspaceArea& workspace = page->m_workspace;
    // Set before the first suspension, so the button is already off when the click handler returns
    // and a second click cannot start another run. Being a member, the flag also survives a
    // rebuild of the page during the run.
    page->m_isRunningNow = true;
    page->refreshRunButton();
    co_await workspace.runRulesNow();
    // The page may have been closed during the run; its members are then gone and must not be
    // touched.
    if (!page) co_return;
    page->m_isRunningNow = false;
    page->refreshRunButton();
}

// ---- The dry run -----------------------------------------------------------------------------

// The rule the add button would save now, so the preview counts in the scope the rule will act on.
MailRule MailRulesManagerView::trialRule(const QString& keywords) const { return ruleAsSaved(m_ruleName, keywords); }

void MailRulesManagerView::scheduleRulePreview() {
    // Comes before the check for empty keywords: a query still on its way would otherwise bring
    // back the panel that is cleared below.
    if (m_previewTask) m_previewTask->cancel();
    const QString keywords = m_matchKeyword.trimmed();
    if (keywords.isEmpty()) {
        setPreviewResult(std::nullopt);
        return;
    }
    // The coroutine gets a copy of the handle, and the one kept here is what the next call
    // cancels; this works because copies stand for the same task. Typing "a" and then "ab" 100 ms
    // later cancels the first during its 180 ms pause, so only "ab" is queried.
    TaskHandle handle;
    m_previewTask = handle;
    // The trial rule is built now, not after the pause, so it holds the form as it was at this
    // change.
    runDryRun(QPointer<MailRulesManagerView>(this), handle, trialRule(keywords));
}

// Only the newest dry run may show its result: an older one finds itself cancelled after its
// pause or after its query, and then writes nothing.
QCoro::Task<> MailRulesManagerView::runDryRun(QPointer<MailRulesManagerView> page, TaskHandle handle, MailRule trial) {
    co_await handle.sleepFor(kDryRunPause);
    // Both tests are needed: the page may have been destroyed, or a newer change may have replaced
    // this run while it slept.
    if (!page || handle.isCancelled()) co_return;
    WorkspaceArea& workspace = page->m_workspace;
    // The query starts here and is awaited only below, so dryRunStarted is sent once it has been
    // started and before its result is taken.
    QCoro::Task<MailRulePreviewResult> query = workspace.previewRule(std::move(trial));
    emit page->dryRunStarted();
    MailRulePreviewResult result = co_await std::move(query);
    // The same test again, because the query is a second wait. With changes 300 ms apart the first
    // query has already begun, and its late result is dropped here.
    if (!page || handle.isCancelled()) co_return;
    page->setPreviewResult(std::move(result));
}

void MailRulesManagerView::setPreviewResult(std::optional<MailRulePreviewResult> result) {
    // False only when there was no result before and there is none now. Two results are not
    // compared, so a new one is announced even if it equals the last.
    const bool changed = result.has_value() || m_previewResult.has_value();
    m_previewResult = std::move(result);
    // Brings the panel up to date before the signal, so listeners find the page and the result in
    // step.
    refreshDryRunPanel();
    if (changed) emit previewResultChanged();
}

} // namespace tessary

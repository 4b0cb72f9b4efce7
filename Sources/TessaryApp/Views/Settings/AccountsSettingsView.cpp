/*
 * Lays out the settings tabs and keeps the accounts tab in step with the areas behind it. User
 * actions go straight to an area or to the launch-at-login service; their change signals come back
 * to refresh functions that re-read the values into the controls. Account rows are rebuilt only
 * when the account list differs or the language changes. Texts are set apart from construction, so
 * one function serves both the first fill and a language switch. The areas and the service are
 * held by reference and must outlive the widgets.
 */
#include "Views/Settings/AccountsSettingsView.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/LaunchAtLoginToggle.h"
#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SurfaceCardModifier.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Settings/AccountSettingsRow.h"
#include "Views/Workspace/MCPSetupView.h"
#include "Views/Workspace/TemplateManagerView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kTabMargin = 22;
constexpr int kTabSpacing = 16;
constexpr qreal kCardRadius = 11;
constexpr qreal kCardPadding = 13;
constexpr int kPickerWidth = 155;
constexpr int kSymbolSide = 14;

// The key is the Chinese source text itself, passed as UTF-8. The lookup happens at the call, so a
// text already set on a widget stays in the old language until it is set again.
QString t(const char* key) {
    return L10n::shared().t(QString::fromUtf8(key));
}

// The secondary colour is taken from the parent's palette once, at creation, and fixed in the
// label's own palette.
QLabel* secondaryLabelWidget(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, secondaryLabel(parent->palette()));
    label->setPalette(pal);
    return label;
}

// A picker's group: its symbol and label, a flexible space, then the picker.
QWidget* pickerGroup(const char* symbol, QLabel*& label, QComboBox*& picker, QWidget* parent) {
    // The label and picker come back through the reference parameters. Both are still empty here:
    // retranslate() sets the label's text and fills the picker.
    auto* group = new QWidget(parent);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(group);
    // Rendered once to a pixmap, in the parent's primary colour of this moment.
    icon->setPixmap(SystemSymbol::icon(symbol, primaryColor(parent->palette()), kSymbolSide).pixmap(kSymbolSide));
    row->addWidget(icon);
    label = new QLabel(group);
    label->setFont(systemFont(12.5, QFont::DemiBold));
    row->addWidget(label);
    row->addStretch(1);
    picker = new QComboBox(group);
    picker->setFixedWidth(kPickerWidth);
    row->addWidget(picker);
    return group;
}

// A check box whose box stays visible on a dark card: the style draws the box in the base colour
// with an outline darker than the window colour, both lost on a dark surface.
class SettingsCheckBox : public QCheckBox {
public:
    explicit SettingsCheckBox(QWidget* parent) : QCheckBox(parent) {
        setFont(systemFont(12));
        applyBoxColors();
    }

protected:
    // Setting a palette sends another PaletteChange to this same widget before setPalette()
    // returns. The m_applying flag stops that event from starting applyBoxColors() again without
    // end.
    void changeEvent(QEvent* event) override {
        QCheckBox::changeEvent(event);
        if (event->type() == QEvent::PaletteChange && !m_applying) applyBoxColors();
    }

private:
    void applyBoxColors() {
        // Reads the parent's palette and not its own: its own already holds the mixed colours
        // after the first run, and mixing from those would shift them further with every palette
        // change.
        const QPalette inherited = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        // Only these two roles are the box's own; the rest follows its parent.
        QPalette own;
        // In a light scheme the palette stays empty, so applying it also drops the overrides left
        // from an earlier dark scheme.
        if (colorScheme(inherited) == ColorScheme::dark) {
            const QColor text = inherited.color(QPalette::WindowText);
            own.setColor(QPalette::Base, mix(inherited.color(QPalette::Window), text, 0.12));
            own.setColor(QPalette::Window, mix(inherited.color(QPalette::Window), text, 0.75));
        }
        m_applying = true;
        setPalette(own);
        m_applying = false;
    }
    bool m_applying = false;
};

QCheckBox* toggle(QWidget* parent) { return new SettingsCheckBox(parent); }

QWidget* divider(Qt::Orientation orientation, QWidget* parent) {
    QWidget* line = makeHairline([](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, parent);
    // A vertical line gets a fixed size of 1 by 18, so it stays short between the two picker
    // groups; a horizontal one keeps the size rules makeHairline() gave it.
    if (orientation == Qt::Vertical) {
        line->setFixedSize(1, 18);
    }
    return line;
}

// Each item carries its enum value as an int, and selection goes through that value, so the order
// of the cases has no effect on what is stored. A value missing from the list makes findData()
// return -1, which leaves the picker with no selection. Signals are blocked because clearing and
// refilling would otherwise report index changes nobody chose.
template <typename Enum> void fillPicker(QComboBox* picker, Enum selected) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (Enum value : allCases<Enum>())
        picker->addItem(localizedDisplayName(value), QVariant::fromValue(static_cast<int>(value)));
    picker->setCurrentIndex(picker->findData(static_cast<int>(selected)));
}

} // namespace

QString AccountsSettingsTab::launchAtLoginLabel() {
    return t("开机自动启动 Tessary");
}

QString AccountsSettingsTab::startSilentlyLabel() {
    // The tray is where a hidden window waits here.
    return t("开机时静默驻留系统托盘");
}

AccountsSettingsTab::AccountsSettingsTab(PreferencesArea& preferences, PresentationArea& presentation,
                                         AccountsArea& accounts, WorkspaceArea& workspace,
                                         LaunchAtLoginService& launchAtLogin, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_presentation(presentation), m_accountsArea(accounts),
      m_workspace(workspace), m_launchAtLogin(launchAtLogin) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kTabMargin, kTabMargin, kTabMargin, kTabMargin);
    layout->setSpacing(kTabSpacing);

    // Header: title and subtitle, then the add button.
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new QLabel(this);
    m_title->setFont(systemFont(18, QFont::Bold));
    m_subtitle = secondaryLabelWidget(this);
    m_subtitle->setFont(captionFont());
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_add = new ShapeButton(QString(), ButtonLooks::bordered(true, true, "plus"), this);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_presentation.showAddAccount(); });
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // Preferences card.
    auto* card = new QWidget;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(0, 0, 0, 0);
    cardColumn->setSpacing(10);
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(16);
    // The equal stretch of 1 on both groups splits the width evenly around the divider.
    pickers->addWidget(pickerGroup("arrow.triangle.2.circlepath", m_syncLabel, m_syncPicker, card), 1);
    pickers->addWidget(divider(Qt::Vertical, card), 0, Qt::AlignVCenter);
    pickers->addWidget(pickerGroup("arrow.uturn.backward.circle", m_undoLabel, m_undoPicker, card), 1);
    cardColumn->addLayout(pickers);
    auto* notices = new QHBoxLayout;
    notices->setSpacing(20);
    m_notify = toggle(card);
    m_badge = toggle(card);
    notices->addWidget(m_notify);
    notices->addWidget(m_badge);
    notices->addStretch(1);
    cardColumn->addLayout(notices);
    cardColumn->addWidget(divider(Qt::Horizontal, card));
    auto* login = new QHBoxLayout;
    login->setSpacing(20);
    m_launch = toggle(card);
    m_silent = toggle(card);
    login->addWidget(m_launch);
    login->addWidget(m_silent);
    login->addStretch(1);
    cardColumn->addLayout(login);
    layout->addWidget(new SurfaceCardModifier(card, kCardRadius, kCardPadding, this));

    // activated is emitted for a choice by the user and not for setCurrentIndex(), so refreshing
    // the picker does not write the value back to the preferences. The stored number comes from
    // the item's data, not from its index.
    connect(m_syncPicker, &QComboBox::activated, this, [this](int index) {
        m_preferences.setAutoSyncInterval(static_cast<AutoSyncInterval>(m_syncPicker->itemData(index).toInt()));
    });
    connect(m_undoPicker, &QComboBox::activated, this, [this](int index) {
        m_preferences.setUndoSendDelay(static_cast<UndoSendDelay>(m_undoPicker->itemData(index).toInt()));
    });
    // clicked, unlike toggled, is not emitted by setChecked(). That lets refreshPreferences() set
    // the boxes without triggering these handlers.
    connect(m_notify, &QCheckBox::clicked, this,
            [this](bool on) { m_preferences.setEnableNewMailNotifications(on); });
    connect(m_badge, &QCheckBox::clicked, this, [this](bool on) { m_preferences.setShowDockUnreadBadge(on); });
    connect(m_launch, &QCheckBox::clicked, this, [this](bool on) {
        setLaunchAtLogin(m_presentation, m_launchAtLogin, on);
        // The service's state, not the wish: a failed attempt shows the toggle as it was.
        refreshPreferences();
    });
    connect(m_silent, &QCheckBox::clicked, this, [this](bool on) { m_launchAtLogin.setLaunchMinimized(on); });

    // The account list, or the empty state.
    m_listOrEmpty = new QStackedWidget(this);
    auto* scroll = new QScrollArea(m_listOrEmpty);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    makeScrollAreaTransparent(scroll);
    m_rowsHost = new QWidget;
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    // This stretch stays the last item for the life of the layout and pushes the rows to the top.
    // The code that counts, inserts and removes rows allows for it: a count of 1 means there are
    // no rows.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(m_rowsHost);
    m_listOrEmpty->addWidget(scroll);

    auto* empty = new QWidget(m_listOrEmpty);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* emptySymbol = new QLabel(empty);
    emptySymbol->setPixmap(SystemSymbol::icon("tray", tertiaryLabel(palette()), 36).pixmap(36));
    emptyColumn->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    m_emptyText = secondaryLabelWidget(empty);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_listOrEmpty->addWidget(empty);
    layout->addWidget(m_listOrEmpty, 1);

    // The accounts area may announce changes that do not alter the list; refreshAccounts() decides
    // whether the rows need rebuilding.
    connect(&m_accountsArea, &AccountsArea::changed, this, &AccountsSettingsTab::refreshAccounts);
    // The three signals share one signature, so their member pointers fit in one list. Whichever
    // fires, the whole set of preference controls is read again.
    for (auto signal : {&PreferencesArea::syncChanged, &PreferencesArea::composeChanged,
                        &PreferencesArea::notificationsChanged})
        connect(&m_preferences, signal, this, &AccountsSettingsTab::refreshPreferences);
    connect(&launchAtLogin, &LaunchAtLoginService::isEnabledChanged, this, &AccountsSettingsTab::refreshPreferences);
    connect(&launchAtLogin, &LaunchAtLoginService::launchMinimizedChanged, this,
            &AccountsSettingsTab::refreshPreferences);
    // Calls rebuildRows() directly, because refreshAccounts() would return early with an unchanged
    // account list and the rows would keep the texts they were built with.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, [this] {
        retranslate();
        rebuildRows();
    });

    // The order matters. The calls need every widget above to exist, and retranslate() fills the
    // pickers before refreshPreferences() looks up the current values in them.
    retranslate();
    refreshPreferences();
    refreshAccounts();
}

// Also refills both pickers, since their item names are localized; fillPicker() selects the stored
// value again after clearing.
void AccountsSettingsTab::retranslate() {
    m_title->setText(t("已接入邮箱账号"));
    m_subtitle->setText(t("集中管理全部 IMAP / SMTP 邮箱连接、颜色标识与协议兼容选项"));
    m_add->setText(t("添加邮箱"));
    // The button's preferred width depends on its text, so the layout is told to ask for it again.
    m_add->updateGeometry();
    m_syncLabel->setText(t("自动收信频率"));
    m_undoLabel->setText(t("撤销发送延迟"));
    m_notify->setText(t("收到新邮件时发送系统通知"));
    m_badge->setText(t("在启动器图标显示未读红点角标"));
    m_launch->setText(launchAtLoginLabel());
    m_silent->setText(startSilentlyLabel());
    m_emptyText->setText(t("尚未添加任何邮箱账号"));
    fillPicker(m_syncPicker, m_preferences.autoSyncInterval());
    fillPicker(m_undoPicker, m_preferences.undoSendDelay());
}

// Moves values in one direction, from the preferences and the service into the controls. It can
// run at any time after the pickers are filled, and repeating it changes nothing further.
void AccountsSettingsTab::refreshPreferences() {
    const PreferencesArea& preferences = m_preferences;
    {
        const QSignalBlocker a(m_syncPicker), b(m_undoPicker);
        m_syncPicker->setCurrentIndex(m_syncPicker->findData(static_cast<int>(preferences.autoSyncInterval())));
        m_undoPicker->setCurrentIndex(m_undoPicker->findData(static_cast<int>(preferences.undoSendDelay())));
    }
    m_notify->setChecked(preferences.enableNewMailNotifications());
    m_badge->setChecked(preferences.showDockUnreadBadge());
    m_launch->setChecked(m_launchAtLogin.isEnabled());
    m_silent->setChecked(m_launchAtLogin.launchMinimized());
    // Starting silently applies only with launch at login, so its box is disabled while that is
    // off but still shows the stored choice.
    m_silent->setEnabled(m_launchAtLogin.isEnabled());
}

// The count test matters for an empty list. On the first call with no accounts, both lists are
// empty and equal, but the layout holds just its stretch, so the count is 1 and rebuildRows()
// still runs to select the empty page.
void AccountsSettingsTab::refreshAccounts() {
    // Rows stay while their accounts do (an open signature popover survives a sync's counts).
    if (m_accountsArea.accounts() == m_shownAccounts && m_rowsLayout->count() > 1)
        return;
    rebuildRows();
}

void AccountsSettingsTab::rebuildRows() {
    // Remembers the list the rows are made from, which refreshAccounts() compares with the next
    // one.
    m_shownAccounts = m_accountsArea.accounts();
    // Takes items from the front until just the trailing stretch is left. takeAt() hands over the
    // layout item but does not delete its widget, so both are deleted here.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem* item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Inserts ahead of the stretch, which keeps the accounts in order. With two accounts the first
    // goes in at index 0 (count 1), the second at index 1 (count 2), and the stretch ends at index
    // 2.
    for (const MailAccount& account : m_shownAccounts)
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, new AccountSettingsRow(account, m_accountsArea, m_workspace,
                                                                                   m_presentation, m_rowsHost));
    m_listOrEmpty->setCurrentIndex(m_shownAccounts.empty() ? 1 : 0);
}

// Walks the layout instead of keeping a second list. The trailing stretch has no widget, so the
// cast yields null for it and it is skipped.
std::vector<AccountSettingsRow*> AccountsSettingsTab::rows() const {
    std::vector<AccountSettingsRow*> rows;
    if (showsEmptyState()) return rows;
    for (int index = 0; index < m_rowsLayout->count(); ++index)
        if (auto* row = qobject_cast<AccountSettingsRow*>(m_rowsLayout->itemAt(index)->widget()))
            rows.push_back(row);
    return rows;
}

bool AccountsSettingsTab::showsEmptyState() const { return m_listOrEmpty->currentIndex() == 1; }

AccountsSettingsView::AccountsSettingsView(const SettingsAreas& areas, LaunchAtLoginService& launchAtLogin,
                                           QWidget* parent)
    : QTabWidget(parent), m_accounts(new AccountsSettingsTab(areas.preferences, areas.presentation, areas.accounts,
                                                             areas.workspace, launchAtLogin, this)) {
    // The four addTab() calls below set the tab order that retranslate() matches by index. Titles
    // start empty and are filled by the call at the end.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    addTab(m_accounts, QString());
    addTab(new TemplateManagerView(areas.workspace, areas.accounts, areas.preferences, areas.windows, {}, false, this),
           QString());
    // The page factory is called without a check, so the caller must supply one: calling an empty
    // std::function throws.
    addTab(areas.makeStoragePage(this), QString());
    addTab(new MCPSetupView(areas.preferences, areas.storage, areas.presentation, {}, false, this), QString());
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &AccountsSettingsView::retranslate);
    retranslate();
}

AccountsSettingsView::AccountsSettingsView(const SettingsAreas& areas, QWidget* parent)
    : AccountsSettingsView(areas, LaunchAtLoginService::shared(), parent) {}

// Pairs each tab with the table entry at the same index. The loop runs to count(), so a page added
// in the constructor needs an entry at the same position here, or the loop reads past the end of
// the table.
void AccountsSettingsView::retranslate() {
    struct Tab {
        const char* key;
        const char* symbol;
    };
    // Storage is named for its backups: there is no cloud drive of the desktop's own here.
    constexpr Tab tabs[] = {
        {"邮箱与同步", "tray.2"}, {"发送模板", "doc.text"}, {"存储与备份", "icloud"}, {"MCP · AI Agent", "cpu"}};
    // The icons take their colour from the palette as it is now; they are made again when this
    // function next runs.
    const QColor color = primaryColor(palette());
    for (int index = 0; index < count(); ++index) {
        // "Accounts & Sync" must not turn its "&" into a mnemonic.
        setTabText(index, actionText(t(tabs[index].key)));
        setTabIcon(index, SystemSymbol::icon(tabs[index].symbol, color));
    }
}

} // namespace tessary

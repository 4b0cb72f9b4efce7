// The sidebar's tools section, its sync footer with the sync menu, and the column's backdrop.
#include "Views/Sidebar/SidebarView.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SyncArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Sidebar/SidebarControls.h"
#include "Views/Sidebar/SidebarNavRow.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessary {
namespace {

// Tools
constexpr int kToolRowSpacing = 2;
constexpr int kHeaderGap = 3;
// Footer
constexpr int kFooterInsetX = 12;
constexpr int kFooterInsetY = 9;
constexpr int kFooterSpacing = 7;
constexpr int kFooterMinimumGap = 4;
constexpr int kLabelSpacing = 6;
constexpr qreal kDotSide = 6;
constexpr qreal kSyncingTextSize = 11;
constexpr qreal kStatusTextSize = 10.5;
constexpr qreal kDemoExitSize = 10.5;
constexpr double kAutoSyncDotOpacity = 0.85;
constexpr double kManualDotOpacity = 0.5;
// Backdrop
constexpr double kAuroraDarkOpacity = 0.16;
constexpr double kAuroraLightOpacity = 0.08;

// The key is the source text itself as UTF-8, so the tables below can hold plain literals and be
// translated at the moment of display.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

struct ToolSpec {
    WorkspaceToolPage page;
    // The pointers refer to string literals, which outlive any copy of the spec.
    const char* titleKey;
    const char* icon;
    const char* selectedIcon;
    RowTint tint;
    bool emphasizeBadge;
};

// The order here is the order of the rows on screen. buildToolSection makes one row per entry and
// refreshTools matches them by index, so the list must have the same length and order on every
// call. Titles stay untranslated keys, which lets a refresh pick up a changed language.
std::vector<ToolSpec> toolSpecs() {
    const auto named = [](AccountColor color) { return RowTint::fixed(swiftUIColor(color)); };
    return {
        {WorkspaceToolPage::attachments, "附件中心", "paperclip", "paperclip.circle.fill", named(AccountColor::teal), false},
        {WorkspaceToolPage::rules, "自动规则", "line.3.horizontal.decrease.circle", "line.3.horizontal.decrease.circle.fill",
         named(AccountColor::indigo), false},
        {WorkspaceToolPage::contacts, "通讯录", "person.2", "person.2.fill", named(AccountColor::green), false},
        {WorkspaceToolPage::scheduledSends, "定时发送", "clock", "clock.fill", named(AccountColor::blue), true},
        {WorkspaceToolPage::templates, "发送模板", "doc.text", "doc.text.fill", {RowTint::Kind::orange, {}}, false},
        {WorkspaceToolPage::themes, "主题外观", "paintpalette", "paintpalette.fill", named(AccountColor::pink), false},
        {WorkspaceToolPage::storage, "存储与备份", "icloud", "icloud.fill", named(AccountColor::blue), false},
        {WorkspaceToolPage::mcp, "MCP · AI Agent", "cpu", "cpu.fill", named(AccountColor::purple), false},
        {WorkspaceToolPage::help, "使用帮助", "questionmark.circle", "questionmark.circle.fill",
         {RowTint::Kind::secondary, {}}, false},
    };
}

// The number shown beside a tool. Rules count just the enabled ones, so three rules with one
// switched off give 2. Pages that have nothing to count return 0, which SidebarNavRow draws as no
// badge.
std::int64_t toolBadge(const AccountsArea& accounts, const WorkspaceArea& workspace, WorkspaceToolPage page) {
    switch (page) {
    case WorkspaceToolPage::attachments: return accounts.totalAttachmentCount();
    case WorkspaceToolPage::rules:
        return std::count_if(workspace.rules().begin(), workspace.rules().end(), [](const MailRule& rule) { return rule.isEnabled; });
    case WorkspaceToolPage::contacts: return std::int64_t(workspace.contacts().size());
    case WorkspaceToolPage::scheduledSends: return std::int64_t(workspace.scheduledSends().size());
    case WorkspaceToolPage::templates: return std::int64_t(workspace.templates().size());
    default: return 0;
    }
}

} // namespace

// ---- SyncStatusButton

SyncStatusButton::SyncStatusButton(QWidget* parent) : QAbstractButton(parent), m_spinner(new SidebarSpinner(this)) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A child that is not hidden explicitly appears together with its parent, so the spinner stays
    // hidden until setStatus reports syncing.
    m_spinner->hide();
}

// Takes the complete state at once. An unchanged state returns early, so frequent refreshes
// neither disturb the layout nor repaint.
void SyncStatusButton::setStatus(bool syncing, QColor dot, QString text) {
    if (syncing == m_syncing && dot == m_dot && text == m_text)
        return;
    m_syncing = syncing;
    m_dot = std::move(dot);
    m_text = std::move(text);
    m_spinner->setVisible(syncing);
    // Called directly to centre the spinner again even though the size has not changed; the
    // override ignores its argument, so null is allowed.
    resizeEvent(nullptr);
    // The size hint depends on the text and on the syncing state, so the enclosing layout has to
    // ask for it again.
    updateGeometry();
    update();
}

// Adds up the mark, the gap and the text, rounded up so that a fraction of a pixel does not cause
// eliding: at rest, text 80.3 wide gives ceil(6 + 6 + 80.3) = 93. The height is at least the
// spinner's in both states, so there is room for it before syncing starts.
QSize SyncStatusButton::sizeHint() const {
    const QFont font = systemFont(m_syncing ? kSyncingTextSize : kStatusTextSize);
    const QFontMetricsF metrics(font);
    const qreal lead = m_syncing ? SidebarSpinner::kSide : kDotSide;
    return {int(std::ceil(lead + kLabelSpacing + metrics.horizontalAdvance(m_text))),
            int(std::ceil(std::max<qreal>(metrics.height(), SidebarSpinner::kSide)))};
}

// Narrowed horizontally, never vertically.
QSize SyncStatusButton::minimumSizeHint() const { return {int(kDotSide) + kLabelSpacing, sizeHint().height()}; }

void SyncStatusButton::resizeEvent(QResizeEvent*) { m_spinner->move(0, (height() - m_spinner->height()) / 2); }

void SyncStatusButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qreal x = 0;
    if (m_syncing) {
        // The spinner is a child widget sitting at the left edge, so painting just leaves room for
        // it.
        x = SidebarSpinner::kSide + kLabelSpacing;
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dot);
        painter.drawEllipse(QRectF(0, (height() - kDotSide) / 2, kDotSide, kDotSide));
        x = kDotSide + kLabelSpacing;
    }
    // Must be the same font choice as in sizeHint, or the measured width would not fit the drawn
    // text.
    const QFont font = systemFont(m_syncing ? kSyncingTextSize : kStatusTextSize);
    painter.setFont(font);
    painter.setPen(secondaryLabel(palette()));
    const QRectF textRect(x, 0, std::max<qreal>(0, width() - x), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, textRect.width()));
}

// ---- Tools section

void SidebarView::buildToolSection(QVBoxLayout* into) {
    auto* section = new QWidget(this);
    auto* rows = new QVBoxLayout(section);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kToolRowSpacing);
    m_toolHeader = new SidebarSectionTitle(section, kHeaderGap);
    rows->addWidget(m_toolHeader);
    for (const ToolSpec& spec : toolSpecs()) {
        auto* row = new SidebarNavRow(section);
        // Copied out of the spec because the vector belongs to this loop and is gone by the time
        // the row is clicked.
        const WorkspaceToolPage page = spec.page;
        row->setAction([this, page] { m_areas.navigation.openTool(page); });
        rows->addWidget(row);
        // Rows are stored in spec order and are still blank here; refreshTools gives them their
        // titles, icons and badges.
        m_toolRows.push_back(row);
    }
    into->addWidget(section);
}

// Brings header and rows up to date with the language, the counts and the selection.
// buildToolSection must have run first, since m_toolRows is indexed by the position in the spec
// list.
void SidebarView::refreshTools() {
    m_toolHeader->setText(t("效率工具"));
    const std::vector<ToolSpec> specs = toolSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ToolSpec& spec = specs[i];
        SidebarNavRow* row = m_toolRows[i];
        // The scheduled-send row is present just while something is queued. It is hidden and not
        // removed, so the index pairing with the specs holds.
        if (spec.page == WorkspaceToolPage::scheduledSends)
            row->setVisible(!m_areas.workspace.scheduledSends().empty());
        // Full inputs are passed every time; the row itself discards those that equal what it
        // already shows.
        row->setInputs({
            .title = t(spec.titleKey),
            .icon = spec.icon,
            .selectedIcon = spec.selectedIcon,
            .tint = spec.tint,
            .badge = toolBadge(m_areas.accounts, m_areas.workspace, spec.page),
            .emphasizeBadge = spec.emphasizeBadge,
            .isSelected = m_areas.navigation.selection() == SidebarSelection::tool(spec.page),
        });
    }
}

// ---- Sync footer

namespace {

// The status and the demo's exit button side by side while both fit whole; at a narrower sidebar
// (or a longer text in another language) the exit button takes a line of its own, so the status
// is never cut.
class SyncFooter : public QWidget {
public:
    explicit SyncFooter(QWidget* parent) : QWidget(parent), m_grid(new QGridLayout(this)) {
        m_grid->setContentsMargins(kFooterInsetX, kFooterInsetY, kFooterInsetX, kFooterInsetY);
        m_grid->setHorizontalSpacing(kFooterSpacing + kFooterMinimumGap);
        m_grid->setVerticalSpacing(kFooterSpacing);
        // Column 0 holds the status and column 2 the exit button; the empty column between them
        // takes the spare width and pushes the button to the right edge.
        m_grid->setColumnStretch(1, 1);
    }
    // Places the status for good and leaves the exit button to arrange(), the one place that
    // chooses its cell.
    void setParts(QWidget* status, QWidget* exit) {
        m_status = status;
        m_exit = exit;
        m_grid->addWidget(m_status, 0, 0, Qt::AlignVCenter | Qt::AlignLeft);
        arrange();
    }
    // Puts the exit button beside the status or under it, by what the width allows.
    void arrange() {
        // A resize may arrive before setParts has supplied the widgets.
        if (!m_status || !m_exit)
            return;
        // The width at which both fit whole on one line. With a status 150 wide and a button 50
        // wide this is 24 + 150 + 11 + 50 = 235, so a footer 234 wide stacks them and one 235 wide
        // does not.
        const int needed = kFooterInsetX * 2 + m_status->sizeHint().width() + m_grid->horizontalSpacing() +
                           m_exit->sizeHint().width();
        // A hidden button needs no room, and a width of 0 says nothing about the space to come.
        // isHidden() is true just for an explicit hide, so the test also works before the window
        // is on screen.
        const bool stacked = !m_exit->isHidden() && width() > 0 && width() < needed;
        // Leaves the grid alone when the arrangement stays the same, which most resizes will hit.
        // m_placed lets the first call through, because m_stacked starts out false and would
        // otherwise look like a side-by-side layout already made.
        if (m_placed && stacked == m_stacked)
            return;
        m_placed = true;
        m_stacked = stacked;
        // Takes the button out of its old cell without deleting it or changing its parent; on the
        // first call there is nothing to take out.
        m_grid->removeWidget(m_exit);
        if (stacked)
            m_grid->addWidget(m_exit, 1, 0, 1, 3, Qt::AlignVCenter | Qt::AlignLeft);
        else
            m_grid->addWidget(m_exit, 0, 2, Qt::AlignVCenter | Qt::AlignRight);
    }
    bool isStacked() const { return m_stacked; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    QGridLayout* m_grid;
    QWidget* m_status = nullptr;
    QWidget* m_exit = nullptr;
    bool m_placed = false;
    bool m_stacked = false;
};

} // namespace

// Creates the footer's widgets and connections without any text or state; refreshFooter supplies
// those and needs this to have run.
QWidget* SidebarView::buildFooter() {
    auto* footer = new SyncFooter(this);
    m_footer = footer;
    m_syncButton = new SyncStatusButton(footer);
    connect(m_syncButton, &QAbstractButton::clicked, this, [this] { openSyncMenu(); });
    m_demoExitButton = new SidebarTextButton(QString(), systemFont(kDemoExitSize, QFont::Medium),
                                           {RowTint::Kind::orange, {}}, footer);
    // The guarded pointer turns null if the accounts area is destroyed first, and the click then
    // does nothing.
    QPointer<AccountsArea> accounts(&m_areas.accounts);
    connect(m_demoExitButton, &QAbstractButton::clicked, this, [accounts] {
        if (accounts)
            accounts->clearDemoWorkspace();
    });
    footer->setParts(m_syncButton, m_demoExitButton);
    return footer;
}

QAbstractButton* SidebarView::demoExitButton() const { return m_demoExitButton; }

// Derives the dot, the status line and the demo button from the accounts and preferences. Live
// push takes precedence over the timer setting for both dot and text.
void SidebarView::refreshFooter() {
    const AccountsArea& accounts = m_areas.accounts;
    const PreferencesArea& preferences = m_areas.preferences;
    const ColorScheme scheme = colorScheme(palette());
    const bool idleLive = !accounts.idleConnectedAccountIds().empty();
    // Starts as the dimmed grey of manual mode; a live idle connection makes it full green, and an
    // automatic interval without one a slightly weaker green.
    QColor dot = withOpacity(secondaryLabel(palette()), kManualDotOpacity);
    if (idleLive)
        dot = systemGreen(scheme);
    else if (preferences.autoSyncInterval() != AutoSyncInterval::manual)
        dot = withOpacity(systemGreen(scheme), kAutoSyncDotOpacity);

    const QString synced = MailDateFormatter::relativeSyncTime(latestSyncDate());
    QString status;
    if (idleLive)
        status = L10n::shared().t(QStringLiteral("IDLE 实时推送 · %1"), synced);
    else
        status = synced + QStringLiteral(" · ") + localizedShortLabel(preferences.autoSyncInterval());
    // Any syncing account replaces the status line with the progress text. The dot is passed along
    // as well, although the button paints it just while not syncing.
    const bool syncing = !accounts.syncingAccountIds().empty();
    m_syncButton->setStatus(syncing, dot, syncing ? t("正在收信…") : status);
    m_syncButton->setToolTip(t("点击调整自动收信频率或立即同步"));

    m_demoExitButton->setLabel(t("退出演示"));
    m_demoExitButton->setToolTip(t("清除全部演示账号与邮件"));
    m_demoExitButton->setVisible(accounts.hasDemoAccounts());
    // New text or a changed visibility alters the width needed without any resize event, so the
    // arrangement is checked here too. The cast relies on m_footer being the SyncFooter made in
    // buildFooter.
    static_cast<SyncFooter*>(m_footer)->arrange();
}

// Builds a fresh menu at each opening, so the checkmarks and the push item match the preferences
// at that moment.
QMenu* SidebarView::openSyncMenu() {
    if (m_syncMenu)
        m_syncMenu->deleteLater();
    auto* menu = new QMenu(this);
    // The menu can outlast this call by any length of time, so its actions hold guarded pointers
    // and do nothing once the area is gone.
    QPointer<PreferencesArea> preferences(&m_areas.preferences);
    QPointer<SyncArea> sync(&m_areas.sync);
    const QColor iconColor = primaryColor(palette());
    menu->addSection(actionText(t("实时推送与收信频率")));
    // Read once, so that the icon, the text and the value set on choosing agree: a menu opened
    // with push on passes false.
    const bool pushOn = m_areas.preferences.enableIMAPIdlePush();
    QAction* idle = menu->addAction(SystemSymbol::icon(pushOn ? "checkmark" : "bolt.slash", iconColor),
                                    actionText(t(pushOn ? "IMAP IDLE 实时秒推（开）" : "IMAP IDLE 实时秒推（关）")));
    // The item names the state it is in; choosing it flips it.
    connect(idle, &QAction::triggered, menu, [preferences, pushOn] {
        if (preferences)
            preferences->setEnableIMAPIdlePush(!pushOn);
    });
    menu->addSeparator();
    // One item per interval, with the checkmark on the one in force.
    for (AutoSyncInterval interval : allCases<AutoSyncInterval>()) {
        const bool current = interval == m_areas.preferences.autoSyncInterval();
        QAction* item = current ? menu->addAction(SystemSymbol::icon("checkmark", iconColor), actionText(localizedDisplayName(interval)))
                                : menu->addAction(actionText(localizedDisplayName(interval)));
        // The interval is captured by value, since the loop variable ends with its iteration.
        connect(item, &QAction::triggered, menu, [preferences, interval] {
            if (preferences)
                preferences->setAutoSyncInterval(interval);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(actionText(t("立即同步全部邮箱 (⌘R)"))), &QAction::triggered, menu, [sync] {
        if (sync)
            sync->syncAllAccounts(false);
    });
    m_syncMenu = menu;
    // Opens upwards, because the footer's button is at the lower end of the column. The menu has
    // no final size before it is shown, so its size hint is used: with a hint of 200 and the
    // button's top at 700, the menu starts at 500 and ends at the button. popup() returns at once,
    // without waiting for a choice.
    menu->popup(m_syncButton->mapToGlobal(QPoint(0, -menu->sizeHint().height())));
    return menu;
}

// ---- Backdrop

void SidebarView::paintEvent(QPaintEvent*) {
    // The order of painting matters: base fill, then the glow over it, and the hairline last so
    // that neither covers it. The divider widget found by name just marks the place, and its
    // geometry is relative to its own parent, so it has to be a direct child of this view.
    QPainter painter(this);
    const VisualVibe vibe = m_areas.preferences.visualVibe();
    const ColorScheme scheme = colorScheme(palette());
    painter.fillRect(rect(), sidebarFill(vibe, scheme));
    // Just this vibe gets a second layer, a diagonal tint that fades to nothing at the bottom
    // right and is twice as strong in the dark scheme, 0.16 against 0.08.
    if (vibe == VisualVibe::aurora) {
        QLinearGradient glow(rect().topLeft(), rect().bottomRight());
        glow.setColorAt(0, withOpacity(accentTint(vibe, scheme),
                                       scheme == ColorScheme::dark ? kAuroraDarkOpacity : kAuroraLightOpacity));
        glow.setColorAt(1, Qt::transparent);
        painter.fillRect(rect(), glow);
    }
    // The hairline above the footer.
    if (const QWidget* divider = findChild<QWidget*>(QStringLiteral("footerDivider")))
        painter.fillRect(divider->geometry(), VelinTheme::hairline.resolve(palette()));
}

} // namespace tessary

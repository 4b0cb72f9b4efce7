// The queue page is rebuilt as a whole on every change: the queue is short, and a job the
// dispatcher sends in the background or a compose window schedules joins or leaves at once.
#include "Views/Workspace/ScheduledSendsView.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Models/OutgoingMessage.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ElidedLabel.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/WorkspaceEmptyCard.h"
#include "Views/Workspace/WorkspacePageParts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kColumnSpacing = 14;
constexpr int kRowsSpacing = 10;
constexpr int kRowSpacing = 14;
constexpr int kRowPadding = 16;
constexpr qreal kRowRadius = 13;
constexpr int kTileSide = 42;
constexpr qreal kTileRadius = 10;
constexpr qreal kTileSymbolSize = 17;
constexpr int kTextSpacing = 4;
constexpr int kTitleLineSpacing = 7;
constexpr int kTrailingSpacing = 8;

// The key is the Chinese source text itself. It is looked up at each call, so text built during a
// rebuild is in the language then in force.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

// The orange clock tile at the start of a row.
class ClockTile : public QWidget {
public:
    explicit ClockTile(QWidget* parent) : QWidget(parent) { setFixedSize(kTileSide, kTileSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is worked out at each paint from the current palette, so the tile itself
        // stores no colour.
        const QColor orange = systemOrange(colorScheme(palette()));
        paintRoundedRect(painter, rect(), kTileRadius, withOpacity(orange, 0.13));
        SystemSymbol::draw(painter, rect(), "clock.fill", kTileSymbolSize, orange);
    }
};

} // namespace

// Builds only the lasting frame (backdrop, header, divider and scroll area); the header's buttons
// and the rows are left to rebuild(). The four areas are held by reference and must outlive the
// page.
ScheduledSendsView::ScheduledSendsView(WorkspaceArea& workspace, SendingArea& sending, PreferencesArea& preferences,
                                       Windows& windows, std::function<void()> dismissAction, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_sending(sending), m_preferences(preferences), m_windows(windows),
      m_dismissAction(std::move(dismissAction)) {
    setObjectName(QStringLiteral("scheduledSendsPage"));
    const VisualVibe vibe = m_preferences.visualVibe();
    // The backdrop is in no layout: resizeEvent() gives it its size, lower() keeps it behind the
    // content, and it lets mouse events through.
    m_backdrop = new AmbientAuraBackdrop(vibe, accentTint(vibe, colorScheme(palette())), this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_header = new WorkspacePageHeader(t("定时发送队列"), {}, QStringLiteral("clock.badge.checkmark.fill"),
                                       systemOrange(colorScheme(palette())), vibe, nullptr, this);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scheduledSendsScroll"));
    // The column follows the width of the viewport, so long subjects wrap again on a resize.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(kColumnSpacing);
    scroll->setWidget(workspacePageColumn(m_column, scroll));
    makeWorkspaceScrollTransparent(scroll);
    page->addWidget(scroll, 1);

    // Queue, appearance and language all go through scheduleRebuild(). With this page as the
    // receiver, the connections end when it is destroyed.
    connect(&m_workspace, &WorkspaceArea::changed, this, &ScheduledSendsView::scheduleRebuild);
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this,
            &ScheduledSendsView::scheduleRebuild);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &ScheduledSendsView::scheduleRebuild);
    // The first build runs at once, not through the deferred request, so the page has its content
    // before it is first shown.
    rebuild();
}

void ScheduledSendsView::resizeEvent(QResizeEvent* event) {
    m_backdrop->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void ScheduledSendsView::changeEvent(QEvent* event) {
    // Rows hold colours that were worked out when they were built, such as those of the subject
    // and the send time, so a new palette needs new rows and not just a repaint.
    if (event->type() == QEvent::PaletteChange) scheduleRebuild();
    QWidget::changeEvent(event);
}

// Several changes in one turn of the event loop (a reload replacing the queue and the theme) are
// one rebuild.
void ScheduledSendsView::scheduleRebuild() { m_rebuild.request(); }

// Updates the backdrop and header in place and replaces everything in the column. No row survives
// a rebuild, so pointers to row widgets must not be kept across one.
void ScheduledSendsView::rebuild() {
    const VisualVibe vibe = m_preferences.visualVibe();
    const ColorScheme scheme = colorScheme(palette());
    m_backdrop->setVibe(vibe);
    m_backdrop->setAuraColor(accentTint(vibe, scheme));

    const auto& jobs = m_workspace.scheduledSends();
    const QString count = QString::number(jobs.size());
    m_header->setVibe(vibe);
    m_header->setTitle(t("定时发送队列"));
    m_header->setSubtitle(L10n::shared().t(QStringLiteral("共 %1 封待发送邮件 · 已持久化保存，重启应用不丢失"), count));
    // The buttons are built anew so that their texts follow the language. The widget has no parent
    // until the header takes it.
    m_header->setTrailing(makeTrailing());

    while (QLayoutItem* item = m_columnLayout->takeAt(0)) {
        // deleteLater() waits until control is back in the event loop, so a row is not destroyed
        // while one of its own button handlers is still running. The stretch at the end of the
        // column is an item without a widget, hence the test.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    if (jobs.empty()) {
        m_columnLayout->addWidget(new WorkspaceEmptyCard(
            "clock.badge.checkmark", systemOrange(scheme), t("当前没有待发送的定时邮件"),
            t("在写信窗口点击右下角「定时」按钮，即可预约未来任意时间自动发出，支持群发单显与随时撤回修改。"), m_column));
    } else {
        auto* rows = new QWidget(m_column);
        rows->setObjectName(QStringLiteral("scheduledSendRows"));
        auto* rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(kRowsSpacing);
        for (const ScheduledSendJob& job : jobs) rowsLayout->addWidget(makeRow(job));
        m_columnLayout->addWidget(rows);
    }
    // The stretch takes the height left over, so a short queue stays at the top.
    m_columnLayout->addStretch(1);
}

QWidget* ScheduledSendsView::makeTrailing() {
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kTrailingSpacing);
    auto* compose = new ShapeButton(t("新建定时邮件"), ButtonLooks::bordered(true, true, "square.and.pencil"), trailing);
    compose->setObjectName(QStringLiteral("newScheduledMessageButton"));
    connect(compose, &QAbstractButton::clicked, this, [this] { m_windows.openCompose(); });
    row->addWidget(compose);
    // Without a dismiss action there is neither a close button nor an Escape key: the shortcut
    // belongs to the button and goes with it.
    if (m_dismissAction) {
        auto* close = new ShapeButton(t("关闭"), ButtonLooks::bordered(false, true), trailing);
        close->setObjectName(QStringLiteral("closePageButton"));
        close->setShortcut(QKeySequence(Qt::Key_Escape));
        connect(close, &QAbstractButton::clicked, this, [this] { m_dismissAction(); });
        row->addWidget(close);
    }
    return trailing;
}

// Returns a row without a parent; adding it to the rows layout in rebuild() gives it one. The
// handlers at the end are the only part that acts on the job.
QWidget* ScheduledSendsView::makeRow(const ScheduledSendJob& job) {
    auto* row = new ShapeSurface(
        kRowRadius, [](const QPalette& colors) { return materialFill(Material::regular, colors); },
        [](const QPalette& colors) { return VelinTheme::hairline.resolve(colors); });
    row->setObjectName(QStringLiteral("scheduledSendRow"));
    // The id is kept on the row as text, so a row can be matched to its job without reading its
    // labels.
    row->setProperty("jobId", QString::fromStdString(job.id.string()));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    layout->setSpacing(kRowSpacing);
    layout->addWidget(new ClockTile(row), 0, Qt::AlignVCenter);

    // The page's palette is used because the row has no parent yet and so cannot have inherited
    // the page's colours.
    const QPalette& colors = palette();
    const QColor orange = systemOrange(colorScheme(colors));
    auto* text = new QVBoxLayout;
    text->setSpacing(kTextSpacing);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(kTitleLineSpacing);
    QLabel* subject = makePlainLabel(QString::fromStdString(job.subject), systemFont(14, QFont::DemiBold),
                                      primaryColor(colors), row);
    subject->setObjectName(QStringLiteral("scheduledSubject"));
    subject->setWordWrap(true);
    titleLine->addWidget(subject, 1);
    // Only the To addresses are counted, and at least two are needed: a job with the flag set and
    // a single To address shows no badge, as there is nobody to separate.
    if (job.draft.sendIndividually && job.draft.to.size() >= 2) {
        auto* badge = new ShapeSurface(
            -1, [](const QPalette& p) { return withOpacity(accentColor(p), 0.12); }, {}, row);
        badge->setObjectName(QStringLiteral("individualSendBadge"));
        auto* badgeLayout = new QHBoxLayout(badge);
        badgeLayout->setContentsMargins(7, 2, 7, 2);
        badgeLayout->addWidget(makePlainLabel(t("群发单显"), systemFont(10, QFont::DemiBold), accentColor(colors), badge));
        titleLine->addWidget(badge, 0, Qt::AlignVCenter);
    }
    text->addLayout(titleLine);

    auto* recipients = new ElidedLabel(
        L10n::shared().t(QStringLiteral("收件人：%1"), QString::fromStdString(job.recipientSummary)),
        [](const QPalette& p) { return secondaryLabel(p); }, row);
    recipients->setObjectName(QStringLiteral("scheduledRecipients"));
    recipients->setFont(systemFont(12));
    // Ignored keeps a long recipient list from widening the row; the label takes the width the
    // layout gives it and elides the rest.
    recipients->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    text->addWidget(recipients);

    auto* scheduleLine = new QHBoxLayout;
    scheduleLine->setSpacing(4);
    const QFont scheduleFont = systemFont(11.5, QFont::Medium);
    auto* calendar = new QLabel(row);
    // The pixmap is drawn once in the current orange. It cannot follow a palette change by itself
    // and relies on the rebuild.
    calendar->setPixmap(SystemSymbol::icon("calendar.badge.clock", orange, 13).pixmap(13, 13));
    scheduleLine->addWidget(calendar);
    // The date is formatted here, in the current language, which is one more reason why a language
    // change rebuilds the rows.
    QLabel* when = makePlainLabel(
        L10n::shared().t(QStringLiteral("计划发送：%1"), MailDateFormatter::fullDateTime(job.scheduledAt)),
        scheduleFont, orange, row);
    when->setObjectName(QStringLiteral("scheduledAt"));
    scheduleLine->addWidget(when);
    scheduleLine->addStretch(1);
    text->addLayout(scheduleLine);
    layout->addLayout(text, 1);

    auto* sendNow = new ShapeButton(t("立即发送"), ButtonLooks::bordered(true, true), row);
    sendNow->setObjectName(QStringLiteral("sendNowButton"));
    auto* cancel = new ShapeButton(t("取消并编辑"), ButtonLooks::bordered(false, true), row);
    cancel->setObjectName(QStringLiteral("cancelAndEditButton"));
    layout->addWidget(sendNow, 0, Qt::AlignVCenter);
    layout->addWidget(cancel, 0, Qt::AlignVCenter);

    // Becomes null if the sending area is destroyed first, so both handlers test it before the
    // call.
    QPointer<SendingArea> sending(&m_sending);
    // The job is captured by value: the reference passed in belongs to the queue, which may be
    // replaced before the click.
    connect(sendNow, &QAbstractButton::clicked, this, [sending, job] {
        // Not kept: the send finishes even when the page has gone meanwhile.
        if (sending) sending->sendScheduledNow(job);
    });
    connect(cancel, &QAbstractButton::clicked, this, [this, sending, job] {
        // Dismissing may delete this page: keep what the cancel needs first.
        const std::function<void()> dismiss = m_dismissAction;
        const ScheduledSendJob cancelled = job;
        // The page is dismissed before the job is cancelled. An empty function means that there is
        // nothing to close, and the cancel goes ahead on its own.
        if (dismiss) dismiss();
        if (sending) sending->cancelScheduledSend(cancelled);
    });
    return row;
}

} // namespace tessary

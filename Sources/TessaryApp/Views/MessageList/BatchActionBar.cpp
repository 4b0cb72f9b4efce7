/*
 * Shows a toggle and a count over a row of action buttons, and keeps them in step with the message
 * list. The constructor creates the widgets without titles or tints and connects their clicks;
 * refreshNow then fills in texts, colours and enabled states from the list. Later changes of list,
 * language or palette reach refreshNow through scheduleRefresh and the deferred m_refresh. Clicks
 * go to the list or to MessageActions and never restyle the bar directly. The order in which the
 * constructor adds the buttons must match the table in refreshNow, which pairs them by index.
 */
#include "Views/MessageList/BatchActionBar.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/MessageListTexts.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {

namespace {

constexpr int kBarSpacing = 8;
constexpr int kBarPaddingH = 12;
constexpr int kBarPaddingV = 10;
constexpr int kActionSpacing = 6;
constexpr double kToggleSpacing = 5;
constexpr double kToggleFont = 11.5;
constexpr double kCountFont = 11.5;
constexpr double kToggleSymbol = 13;
constexpr double kButtonSymbol = 12;
constexpr double kButtonCaption = 10.5;
constexpr double kButtonSpacing = 3;
constexpr double kButtonPaddingV = 6;
constexpr double kButtonCorner = 8;
constexpr double kPressScale = 0.95;

// These four return a fixed colour for the scheme passed in, so a stored result goes stale when
// the theme changes; refreshNow resolves them again.
QColor teal(ColorScheme scheme) { return scheme == ColorScheme::dark ? QColor(64, 200, 224) : QColor(48, 176, 199); }
QColor purple(ColorScheme scheme) { return scheme == ColorScheme::dark ? QColor(191, 90, 242) : QColor(175, 82, 222); }
QColor blue(ColorScheme scheme) { return scheme == ColorScheme::dark ? QColor(10, 132, 255) : QColor(0, 122, 255); }
QColor red(ColorScheme scheme) { return scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48); }

// "circle" or "checkmark.circle.fill" and the select-all or deselect-all text, as a plain button.
class SelectAllToggle : public QAbstractButton {
public:
    explicit SelectAllToggle(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

    // The width hint depends on the text, so the layout has to be told to measure again; update()
    // is needed as well because Qt knows nothing of m_allSelected.
    void setState(bool allSelected, const QString& text) {
        m_allSelected = allSelected;
        setText(text);
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(systemFont(kToggleFont, QFont::Medium));
        const double side = QFontMetricsF(SystemSymbol::font(kToggleSymbol)).height();
        // The symbol takes a cell as wide as its font is high. With a side of 16 and a text 60
        // wide, the width is 16 + 5 + 60 + 2 = 83. toSize() rounds to the nearest pixel, and the
        // extra 2 keep that rounding from cutting the text.
        return QSizeF(side + kToggleSpacing + metrics.horizontalAdvance(text()) + 2, std::max(side, metrics.height()))
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Must use the same font and spacing as sizeHint(), or the text no longer fits the width
        // the layout granted.
        const double side = QFontMetricsF(SystemSymbol::font(kToggleSymbol)).height();
        const QRectF symbol(0, 0, side, height());
        SystemSymbol::draw(painter, symbol, m_allSelected ? "checkmark.circle.fill" : "circle", kToggleSymbol,
                           m_allSelected ? accentColor(palette()) : secondaryLabel(palette()));
        painter.setFont(systemFont(kToggleFont, QFont::Medium));
        painter.setPen(primaryColor(palette()));
        painter.drawText(QRectF(side + kToggleSpacing, 0, width() - side - kToggleSpacing, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_allSelected = false;
};

} // namespace

// Only the icon pointer is stored, so the string must outlive the button; the bar passes literals.
// The policy lets the layout share out the width while the height stays at the size hint.
BatchActionButton::BatchActionButton(QString title, const char* icon, QColor tint, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_icon(icon), m_tint(std::move(tint)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SpringPressButtonStyle::apply(this, kPressScale);
}

void BatchActionButton::setTitle(const QString& title) {
    m_title = title;
    // The title lives in m_title and the button's own text() stays empty, so assistive tools need
    // the name set explicitly.
    setAccessibleName(title);
    updateGeometry();
    update();
}

QColor BatchActionButton::foregroundColor() const {
    if (isEnabled())
        return m_tint;
    const QColor secondary = secondaryLabel(palette());
    // Scales the alpha the secondary colour already has instead of replacing it: an alpha of 0.5
    // becomes 0.2.
    return withOpacity(secondary, secondary.alphaF() * 0.4);
}

QColor BatchActionButton::backgroundColor() const {
    return isEnabled() ? withOpacity(m_tint, 0.10) : VelinTheme::subtleFill.resolve(palette());
}

QSize BatchActionButton::sizeHint() const {
    const QFontMetricsF caption(systemFont(kButtonCaption, QFont::Medium));
    const double symbol = QFontMetricsF(SystemSymbol::font(kButtonSymbol)).height();
    // The 8 extra pixels leave 4 on each side of the centred caption. With a symbol 15 high and a
    // caption 13 high, the height is 12 + 15 + 3 + 13 = 43.
    return QSizeF(caption.horizontalAdvance(m_title) + 8, 2 * kButtonPaddingV + symbol + kButtonSpacing + caption.height())
        .toSize();
}

// Lets the row shrink below the caption widths in a narrow column, where paintEvent shortens the
// caption; the height never gives way.
QSize BatchActionButton::minimumSizeHint() const { return QSize(24, sizeHint().height()); }

void BatchActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    paintRoundedRect(painter, bounds, kButtonCorner, backgroundColor());
    const QFont caption = systemFont(kButtonCaption, QFont::Medium);
    const QFontMetricsF metrics(caption);
    const double symbol = QFontMetricsF(SystemSymbol::font(kButtonSymbol)).height();
    // Centres symbol, gap and caption as one block. At a height of 43 with parts of 15, 3 and 13,
    // top is 6, which equals kButtonPaddingV.
    const double top = (height() - symbol - kButtonSpacing - metrics.height()) / 2;
    const QColor color = foregroundColor();
    SystemSymbol::draw(painter, QRectF(0, top, width(), symbol), m_icon, kButtonSymbol, color);
    painter.setFont(caption);
    painter.setPen(color);
    painter.drawText(QRectF(0, top + symbol + kButtonSpacing, width(), metrics.height()), Qt::AlignCenter,
                     metrics.elidedText(m_title, Qt::ElideRight, width()));
}

// Compares counts, not ids, and so relies on the checked ids being a subset of the visible
// messages: 3 of 3 gives true, 2 of 3 false. Without the empty check, 0 == 0 would offer to
// deselect an empty list.
bool BatchActionBar::allVisibleSelected(const MessageListArea& list) {
    return !list.visibleMessages().empty() &&
           list.checkedMessageIds().size() == list.visibleMessages().size();
}

BatchActionBar::BatchActionBar(MessageListArea& list, MessageActions& actions, QWidget* parent)
    : QWidget(parent), m_list(list), m_actions(actions), m_toggle(new SelectAllToggle(this)), m_count(new QLabel(this)),
      m_labelMenu(new QMenu(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(kBarPaddingH, kBarPaddingV, kBarPaddingH, kBarPaddingV);
    stack->setSpacing(kBarSpacing);

    auto* first = new QHBoxLayout;
    first->setContentsMargins(0, 0, 0, 0);
    first->addWidget(m_toggle);
    first->addStretch(1);
    m_count->setFont(systemFont(kCountFont, QFont::DemiBold));
    first->addWidget(m_count);
    stack->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(kActionSpacing);
    // Title and tint stay empty until refreshNow at the end of the constructor. Each button gets
    // stretch 1, so the row is shared evenly, and its position in m_buttons selects its look
    // later.
    const auto addButton = [&](const char* icon, std::function<void()> action) {
        auto* button = new BatchActionButton(QString(), icon, QColor(), this);
        second->addWidget(button, 1);
        m_buttons.push_back(button);
        // An empty std::function must not be connected, because calling it on a click would throw;
        // the label button passes nullptr and gets its own handler.
        if (action)
            connect(button, &QAbstractButton::clicked, this, std::move(action));
        return button;
    };
    // The handlers keep a copy of this pointer, so the MessageActions object must outlive the bar.
    MessageActions* batch = &actions;
    addButton("envelope.open", [batch] { batch->batchMarkChecked(true); });
    addButton("envelope.badge", [batch] { batch->batchMarkChecked(false); });
    addButton("archivebox", [batch] { batch->batchArchiveChecked(); });
    addButton("star.fill", [batch] { batch->batchStarChecked(true); });
    BatchActionButton* label = addButton("tag.fill", nullptr);
    connect(label, &QAbstractButton::clicked, this, [this, label] {
        // popup() returns at once and does not wait for a choice; the point given is the lower
        // left corner of the button.
        m_labelMenu->popup(label->mapToGlobal(QPoint(0, label->height())));
    });
    addButton("square.and.arrow.down", [batch] { batch->batchExportCheckedToEML(); });
    addButton("trash", [batch] { batch->batchDeleteChecked(); });
    stack->addLayout(second);

    connect(m_toggle, &QAbstractButton::clicked, this, [this] {
        // Asks the list again at click time instead of trusting the caption shown, which can lag
        // behind because refreshes are deferred.
        if (allVisibleSelected(m_list))
            m_list.clearCheckedMessages();
        else
            m_list.selectAllVisibleMessages();
    });
    connect(&list, &MessageListArea::changed, this, &BatchActionBar::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &BatchActionBar::scheduleRefresh);
    // Has to come last, since it uses the toggle, the count, the menu and every entry of
    // m_buttons.
    refreshNow();
}

void BatchActionBar::scheduleRefresh() { m_refresh.request(); }

void BatchActionBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Tints and the count colour are stored as resolved colours, so a new palette needs a refresh.
    // The palette that refreshNow sets belongs to the count label, so it does not bring the bar
    // back here.
    if (event->type() == QEvent::PaletteChange)
        scheduleRefresh();
}

void BatchActionBar::refreshNow() {
    // This method is also called directly, not just through m_refresh, so the request is marked as
    // served here.
    m_refresh.markDone();
    const std::int64_t checked = std::int64_t(m_list.checkedMessageIds().size());
    const std::int64_t visible = std::int64_t(m_list.visibleMessages().size());
    const bool all = allVisibleSelected(m_list);
    // The member has the base type because SelectAllToggle is local to this file. The cast holds
    // because the constructor creates exactly that class.
    static_cast<SelectAllToggle*>(m_toggle)->setState(all, all ? ListText::batchDeselectAll.text()
                                                               : ListText::batchSelectAll.with(visible));
    m_count->setText(ListText::batchCount.with(checked));
    QPalette countPalette = m_count->palette();
    countPalette.setColor(QPalette::WindowText, checked > 0 ? accentColor(palette()) : secondaryLabel(palette()));
    m_count->setPalette(countPalette);

    const ColorScheme scheme = colorScheme(palette());
    // One row per button, in the order of the addButton calls. The loop below runs over m_buttons,
    // so a button added without a row here would read past the end of the table.
    const struct {
        const ListText::Text* title;
        QColor tint;
    } looks[] = {
        {&ListText::batchRead, accentColor(palette())},
        {&ListText::batchUnread, secondaryLabel(palette())},
        {&ListText::batchArchive, teal(scheme)},
        {&ListText::batchStar, systemOrange(scheme)},
        {&ListText::batchLabel, purple(scheme)},
        {&ListText::batchExport, blue(scheme)},
        {&ListText::batchDelete, red(scheme)},
    };
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setTint(looks[i].tint);
        // The delete caption is the table text under its Chinese key.
        m_buttons[i]->setTitle(looks[i].title == &ListText::batchDelete
                                   ? L10n::shared().t(QStringLiteral("删除"))
                                   : looks[i].title->text());
        // With nothing checked, all the buttons are disabled, the label button included, so its
        // menu cannot be opened by a click either.
        m_buttons[i]->setEnabled(checked > 0);
    }

    // The label menu is made again only when its texts change (a change of language).
    QStringList labelTexts;
    for (MailLabelColor color : allCases<MailLabelColor>()) labelTexts.push_back(actionText(localizedName(color)));
    labelTexts.push_back(actionText(ListText::batchClearLabel.text()));
    // On the first run the stored list is empty while labelTexts holds at least the clear text, so
    // the menu is always built then. Later list changes stop here and leave a menu that may be
    // open untouched.
    if (labelTexts == m_labelMenuTexts)
        return;
    m_labelMenuTexts = labelTexts;
    // Deletes the old actions, which the menu owns, and their connections go with them.
    m_labelMenu->clear();
    MessageActions* batch = &m_actions;
    int index = 0;
    for (MailLabelColor color : allCases<MailLabelColor>()) {
        // index follows the same allCases order that filled labelTexts. The clear text is the
        // extra last entry, which the loop does not reach and back() picks up.
        QAction* item = m_labelMenu->addAction(SystemSymbol::icon("tag.fill", swiftUIColor(color)), labelTexts[index++]);
        connect(item, &QAction::triggered, this, [batch, color] { batch->batchSetLabelChecked(color); });
    }
    m_labelMenu->addSeparator();
    QAction* clear = m_labelMenu->addAction(labelTexts.back());
    connect(clear, &QAction::triggered, this, [batch] { batch->batchSetLabelChecked(std::nullopt); });
}

void BatchActionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), materialFill(Material::regular, palette()));
}

} // namespace tessary

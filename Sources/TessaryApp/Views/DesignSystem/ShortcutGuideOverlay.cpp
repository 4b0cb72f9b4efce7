// The shortcut guide's card: header, the single-key table on accented key caps, the modifier
// table on plain ones. Titles follow the language preference while the guide is open.
#include "Views/DesignSystem/ShortcutGuideOverlay.h"

#include "Localization/KeyCaption.h"
#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

// Geometry of the card and its rows, in points.
constexpr int kCardPadding = 20;
constexpr int kCardSpacing = 14;
constexpr qreal kCardRadius = 15;
constexpr int kSectionSpacing = 8;
constexpr int kGridColumnSpacing = 14;
constexpr int kGridRowSpacing = 7;
// The row spacing and the minimum gap are always used together, so a title stays at least 12 clear
// of its key cap.
constexpr qreal kRowSpacing = 8;
constexpr qreal kMinimumGap = 4;
constexpr qreal kKeyCapPaddingX = 6.5;
constexpr qreal kKeyCapPaddingY = 2.5;
constexpr qreal kKeyCapRadius = 5;
// Kept small so that a long title can't force a column wider; the title is shortened instead.
constexpr int kMinimumColumnWidth = 10;

// Both strings are UTF-8 literals that also serve as translation keys; they are looked up when the
// table is read, not here.
struct GuideEntry {
    const char* keys;
    const char* text; // a table key
};

// clang-format off
constexpr GuideEntry kSingleKeyShortcuts[] = {
    {"J / K", "下一封 / 上一封邮件"},
    {"E", "归档当前邮件"},
    {"S", "切换星标"},
    {"U", "切换已读 / 未读"},
    {"R / A", "回复 / 全部回复"},
    {"F", "转发当前邮件"},
    {"C", "撰写新邮件"},
    {"/", "聚焦搜索框"},
    {"?", "打开快捷键速查指南"},
    {"↩ / ⌫", "独立窗口打开 / 删除所选"},
};
// The order here is the order on screen, filling each grid row from left to right.
constexpr GuideEntry kModifierShortcuts[] = {
    {"⇧ 点击 / ↑↓", "连续区间多选邮件"},
    {"⌘ 点击 / ⌘ A", "点选多封 / 全选当前列表"},
    {"⌘ 1 ~ 6", "收件箱 / 未读 / 星标 / 已发送 / 草稿 / 待办"},
    {"⌘ K", "唤出快捷命令与邮件跳转"},
    {"⌘ N", "打开独立多账号写信窗口"},
    {"⌘ R", "同步全部已接入邮箱"},
    {"⌘ F", "搜索邮件列表"},
    {"⌘ ⌥ F", "在当前邮件正文中查找"},
    {"⌘ \\", "进入 / 退出沉浸专注阅读"},
    {"⌘ ⇧ E", "聚焦底部行内快速回复"},
    {"⌘ ↩", "发送邮件（支持撤销发送）"},
    {"⌘ Z", "撤销删除或归档"},
    {"⌘ O", "打开本地 .eml 邮件预览"},
    {"⌘ ⌃ L", "立即隐私锁定 Tessary"},
    {"⌘ + / - / 0", "放大 / 缩小 / 重置字号"},
    {"⌘ ⇧ O", "在独立窗口打开当前邮件"},
};
// clang-format on

template <std::size_t N> std::vector<ShortcutGuideOverlay::Entry> entries(const GuideEntry (&table)[N]) {
    // The language is read anew on each call, so calling again after a preference change gives the
    // new titles. Table order is kept, which lets retranslate match entries to rows by index.
    const L10n& l10n = L10n::shared();
    std::vector<ShortcutGuideOverlay::Entry> result;
    result.reserve(N);
    for (const GuideEntry& entry : table)
        // A key cap that names a gesture ("⇧ 点击") has a row; the others read as written.
        result.push_back(
            {linuxKeyCaption(l10n.t(QString::fromUtf8(entry.keys))), l10n.t(QString::fromUtf8(entry.text))});
    return result;
}

QFont titleFont() { return systemFont(12); }
// Measuring and painting both take the font from here; if they differed, the key text would no
// longer fit its cap.
QFont keyCapFont() { return systemFont(10.5, QFont::DemiBold, FontDesign::monospaced); }

// A symbol in a fixed square, drawn in the label colour of the given emphasis.
class SymbolView final : public QWidget {
public:
    SymbolView(const char* name, qreal textSize, QWidget* parent)
        : QWidget(parent), m_name(name), m_textSize(textSize) {
        // The square leaves some air around the glyph: a text size of 15 gives 19.5, so a side of
        // 20.
        const int side = int(std::ceil(textSize * 1.3));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SystemSymbol::draw(painter, QRectF(rect()), m_name, m_textSize, primaryColor(palette()));
    }

private:
    // Just the pointer is stored, so the name must outlive the widget, as a string literal does.
    const char* m_name;
    qreal m_textSize;
};

// The plain close button of the header: the filled cross in the tertiary colour, no bezel.
class CloseButton final : public QAbstractButton {
public:
    explicit CloseButton(QWidget* parent) : QAbstractButton(parent) {
        // Clicking the cross doesn't move the keyboard focus to it.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor color = isDown() ? secondaryLabel(palette()) : tertiaryLabel(palette());
        SystemSymbol::draw(painter, QRectF(rect()), "xmark.circle.fill", 16, color);
    }
};

} // namespace

std::vector<ShortcutGuideOverlay::Entry> ShortcutGuideOverlay::singleKeyShortcuts() {
    return entries(kSingleKeyShortcuts);
}
std::vector<ShortcutGuideOverlay::Entry> ShortcutGuideOverlay::modifierShortcuts() {
    return entries(kModifierShortcuts);
}

// The keys are fixed for the row's life, while the title arrives later through setTitle. Screen
// readers get the keys as the name and the title as the description.
ShortcutGuideRow::ShortcutGuideRow(QString keys, bool accent, QWidget* parent)
    : QWidget(parent), m_keys(std::move(keys)), m_accent(accent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_keys);
}

void ShortcutGuideRow::setTitle(QString title) {
    // retranslate passes a title to every row, so an unchanged one returns here without a new
    // layout or repaint.
    if (title == m_title) return;
    m_title = std::move(title);
    setAccessibleDescription(m_title);
    updateGeometry();
    update();
}

// The cap hugs the right edge and is centred vertically. In a 200 by 20 row, keys measuring 30 by
// 13 make a cap of 43 by 18 at x 157, y 1. Painting and title shortening both start from this
// rectangle.
QRectF ShortcutGuideRow::keyCapRect() const {
    const QFontMetricsF metrics(keyCapFont());
    const QSizeF size(metrics.horizontalAdvance(m_keys) + 2 * kKeyCapPaddingX, metrics.height() + 2 * kKeyCapPaddingY);
    return QRectF(QPointF(width() - size.width(), (height() - size.height()) / 2), size);
}

QString ShortcutGuideRow::displayedTitle() const {
    // What remains left of the cap: with the cap at 157, the title gets 157 - 4 - 8 = 145. In a
    // row narrower than its cap the result is negative, and the clamp to 0 below handles that.
    const qreal available = keyCapRect().left() - kMinimumGap - kRowSpacing;
    return QFontMetricsF(titleFont()).elidedText(m_title, Qt::ElideRight, std::max<qreal>(0, available));
}

// Adds up the same parts that keyCapRect and displayedTitle subtract, so at this width the title
// fits in full. A title of 120 with keys of 30 needs 120 + 8 + 4 + 30 + 13 = 175.
QSize ShortcutGuideRow::sizeHint() const {
    const QFontMetricsF title(titleFont());
    const QFontMetricsF cap(keyCapFont());
    const qreal height = std::max(title.height(), cap.height() + 2 * kKeyCapPaddingY);
    const qreal width = title.horizontalAdvance(m_title) + kRowSpacing + kMinimumGap +
                        cap.horizontalAdvance(m_keys) + 2 * kKeyCapPaddingX;
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

// The width may shrink far below the hint because the title can be elided; the height may not, or
// the cap would be cut.
QSize ShortcutGuideRow::minimumSizeHint() const { return QSize(kMinimumColumnWidth, sizeHint().height()); }

void ShortcutGuideRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = keyCapRect();
    const QColor accent = accentColor(palette());
    paintRoundedRect(painter, cap, kKeyCapRadius,
                     m_accent ? withOpacity(accent, 0.11) : VelinTheme::subtleFill.resolve(palette()));
    painter.setFont(keyCapFont());
    painter.setPen(m_accent ? accent : secondaryLabel(palette()));
    painter.drawText(cap, Qt::AlignCenter, m_keys);
    painter.setFont(titleFont());
    painter.setPen(primaryColor(palette(), 0.88));
    // The rectangle has the same width that displayedTitle shortened the text to; change the two
    // together.
    painter.drawText(QRectF(0, 0, std::max<qreal>(0, cap.left() - kMinimumGap - kRowSpacing), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, displayedTitle());
}

// m_card is the parent of m_header and m_close, so the class must declare it ahead of them.
// onClose has to hold a callable, since it is called without a check and an empty std::function
// throws.
ShortcutGuideOverlay::ShortcutGuideOverlay(std::function<void()> onClose, QWidget* parent)
    : FadingOverlay({.backdropOpacity = 0.28, .cardRadius = kCardRadius, .shadowOpacity = 0.24, .shadowRadius = 28,
                     .shadowOffset = 12},
                    parent),
      m_onClose(std::move(onClose)), m_card(new OverlayCardSurface(kCardRadius, this)), m_header(new QLabel(m_card)),
      m_close(new CloseButton(m_card)) {
    setObjectName(QStringLiteral("shortcutGuideOverlay"));
    m_card->setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kCardSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new SymbolView("keyboard", 15, m_card));
    m_header->setFont(systemFont(15, QFont::Bold));
    header->addWidget(m_header);
    header->addStretch(1);
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(new HairlineDivider(m_card));
    // addSection also creates the section's title label and stores it in the member passed by
    // reference. Both sections must exist before retranslate and applyColors run below, as those
    // use the labels.
    m_singleGrid = addSection(m_card, m_singleTitle, true, std::size(kSingleKeyShortcuts));
    column->addWidget(new HairlineDivider(m_card));
    m_modifierGrid = addSection(m_card, m_modifierTitle, false, std::size(kModifierShortcuts));

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    // With this overlay as the receiver, Qt drops the connection when the overlay is destroyed,
    // although the shared L10n object lives on.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &ShortcutGuideOverlay::retranslate);
    // Rows and labels are created without titles; this first call fills them in and places the
    // card.
    retranslate();
    applyColors();
}

// The card must already have its QVBoxLayout, because the cast at the end is unchecked. The accent
// flag chooses the table and the row list as well as the colouring, so count must not exceed the
// length of that same table.
QGridLayout* ShortcutGuideOverlay::addSection(QWidget* card, QLabel*& title, bool accent, std::size_t count) {
    auto* section = new QVBoxLayout;
    section->setSpacing(kSectionSpacing);
    title = new QLabel(card);
    title->setFont(systemFont(11.5, QFont::DemiBold));
    section->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kGridColumnSpacing);
    grid->setVerticalSpacing(kGridRowSpacing);
    // Equal stretch keeps the two columns the same width when there is room to share.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, kMinimumColumnWidth);
    grid->setColumnMinimumWidth(1, kMinimumColumnWidth);
    const auto rows = accent ? singleKeyShortcuts() : modifierShortcuts();
    auto& views = accent ? m_singleRows : m_modifierRows;
    for (std::size_t i = 0; i < count; ++i) {
        auto* row = new ShortcutGuideRow(rows[i].keys, accent, card);
        views.push_back(row);
        // Entries run across, then down: 0 and 1 share the first row and 2 starts the next. The 10
        // single-key entries make 5 rows, the 16 modifier entries 8.
        grid->addWidget(row, int(i / 2), int(i % 2));
    }
    section->addLayout(grid);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(section);
    return grid;
}

void ShortcutGuideOverlay::retranslate() {
    const L10n& l10n = L10n::shared();
    m_header->setText(l10n.t(QStringLiteral("Tessary 键盘流快捷键")));
    m_singleTitle->setText(l10n.t(QStringLiteral("单键快捷操作（非输入状态）")));
    m_modifierTitle->setText(l10n.t(QStringLiteral("全局与组合键")));
    const auto single = singleKeyShortcuts();
    // Row i was built from entry i, so the index pairs them; reordering or filtering either list
    // alone would give keys the wrong title.
    for (std::size_t i = 0; i < m_singleRows.size(); ++i) m_singleRows[i]->setTitle(single[i].title);
    const auto modifier = modifierShortcuts();
    for (std::size_t i = 0; i < m_modifierRows.size(); ++i) m_modifierRows[i]->setTitle(modifier[i].title);
    // Comes last, since new texts can change the height the card needs.
    placeCard();
}

// The labels carry their colour in their own palette, which overrides what they would inherit, so
// it has to be set again from the overlay's palette after each change.
void ShortcutGuideOverlay::applyColors() {
    for (QLabel* title : {m_singleTitle, m_modifierTitle}) {
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
        title->setPalette(secondary);
    }
    update();
}

void ShortcutGuideOverlay::placeCard() {
    // Brings the layout up to date first, so that the size hint below reflects texts that were
    // just changed.
    m_card->layout()->activate();
    // The card is never taller than the overlay. In an overlay 600 high, a card wanting 440 sits
    // at y 80, and one wanting 640 is cut to 600 at y 0.
    const int cardHeight = std::min(m_card->sizeHint().height(), height());
    setCardGeometry(QRect((width() - kCardWidth) / 2, (height() - cardHeight) / 2, kCardWidth, cardHeight));
}

// Escape is accepted before the callback runs, and nothing here touches the overlay afterwards.
// Other keys go to the base class.
void ShortcutGuideOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        m_onClose();
        return;
    }
    FadingOverlay::keyPressEvent(event);
}

void ShortcutGuideOverlay::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    FadingOverlay::changeEvent(event);
}

} // namespace tessary

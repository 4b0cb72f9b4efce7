/*
 * Draws a sideways scrolling row of pills that filter the message list by account. The row keeps
 * one pill for "All" at the front, followed by one for each account in the order of the accounts
 * list. refresh() matches the pills to the accounts and the current filter, reusing the widgets
 * that exist. A click runs the pill's stored action, which leads to choose() and from there to the
 * navigation's filter. The pills' selected look follows the navigation at the next refresh, not
 * the click itself.
 */
#include "Views/MessageList/AccountFilterPills.h"

#include "ViewModels/AccountsArea.h"
#include "ViewModels/Navigation.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SpringPressButtonStyle.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MessageList/ListHeaderTexts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kPressScale = 0.94;
constexpr qreal kDotSide = 5.5;
constexpr qreal kDotSpacing = 4.5;
constexpr qreal kCaptionSize = 11;
constexpr qreal kHorizontalInset = 8;
constexpr qreal kVerticalInset = 3.5;
constexpr double kUnselectedDotOpacity = 0.72;
constexpr double kSelectedFillOpacity = 0.13;
constexpr int kPillSpacing = 4;

QFont captionFont(bool selected) { return systemFont(kCaptionSize, selected ? QFont::DemiBold : QFont::Normal); }

} // namespace

// ---- AccountFilterPill

AccountFilterPill::AccountFilterPill(QString label, QColor color, bool isSelected, std::function<void()> action,
                                     QWidget* parent)
    : QAbstractButton(parent), m_color(color), m_selected(isSelected), m_action(std::move(action)) {
    setText(label);
    // A click on a pill leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    SpringPressButtonStyle::apply(this, kPressScale);
    // Connected once, with the action looked up at click time, so refresh() can replace the action
    // without reconnecting. A new pill starts with none, hence the test.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action) m_action();
    });
}

void AccountFilterPill::setLabel(const QString& label) {
    if (label == text()) return;
    setText(label);
    updateGeometry();
}

void AccountFilterPill::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

void AccountFilterPill::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    // The selected caption is set in a heavier weight, so its width changes with the selection and
    // the layout must ask for the size again.
    updateGeometry();
    update();
}

QSize AccountFilterPill::sizeHint() const {
    const QFontMetricsF metrics(captionFont(m_selected));
    // The fixed parts of the width are 8 + 8 + 5.5 + 4.5 = 26. A caption 30.2 wide gives 56.2,
    // rounded up to 57 so that the text is not cut.
    return QSizeF(std::ceil(kHorizontalInset * 2 + kDotSide + kDotSpacing + metrics.horizontalAdvance(text())),
                  std::ceil(kVerticalInset * 2 + metrics.height()))
        .toSize();
}

void AccountFilterPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_selected) paintCapsule(painter, bounds, withOpacity(m_color, kSelectedFillOpacity));
    const QRectF dot(kHorizontalInset, (bounds.height() - kDotSide) / 2, kDotSide, kDotSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? m_color : withOpacity(m_color, kUnselectedDotOpacity));
    painter.drawEllipse(dot);
    painter.setFont(captionFont(m_selected));
    painter.setPen(m_selected ? primaryColor(palette()) : secondaryLabel(palette()));
    // The caption starts at 18, after inset, dot and gap. Its right edge runs 2 pixels into the
    // inset, which leaves some slack beyond the measured text width.
    const QRectF caption = bounds.adjusted(kHorizontalInset + kDotSide + kDotSpacing, 0, -kHorizontalInset + 2, 0);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// ---- AccountFilterPillsRow

AccountFilterPillsRow::AccountFilterPillsRow(Navigation& navigation, const AccountsArea& accounts, QWidget* parent)
    : QScrollArea(parent), m_navigation(navigation), m_accounts(accounts), m_content(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(kPillSpacing);
    // The content takes the size its layout asks for, and the scroll area does not resize it. It
    // can therefore grow wider than the viewport, which is what makes the row scroll.
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    // setWidget() switches the widget's background filling on, so it has to be switched off again
    // after this call.
    setWidget(m_content);
    // The scroll area paints its widget's background; the row lies on the header's fill.
    m_content->setAutoFillBackground(false);
    refresh();
}

void AccountFilterPillsRow::choose(const std::optional<Uuid>& accountId) {
    // Tapping the filtered account again clears the filter; "All" passes none.
    const bool again = accountId && m_navigation.accountFilterId() == accountId;
    m_navigation.filterByAccount(again ? std::nullopt : accountId);
}

void AccountFilterPillsRow::refresh() {
    const std::vector<MailAccount>& accounts = m_accounts.accounts();
    // One more than the accounts, for the "All" pill, so the list is never empty and front() below
    // is valid even without accounts.
    const size_t wanted = accounts.size() + 1;
    while (m_pills.size() > wanted) {
        delete m_pills.back();
        m_pills.pop_back();
    }
    while (m_pills.size() < wanted) {
        auto* pill = new AccountFilterPill(QString(), QColor(), false, nullptr, m_content);
        m_row->addWidget(pill, 0, Qt::AlignVCenter);
        m_pills.push_back(pill);
    }
    const std::optional<Uuid>& filter = m_navigation.accountFilterId();
    AccountFilterPill* all = m_pills.front();
    all->setLabel(headertext::allPillLabel());
    all->setColor(accentColor(palette()));
    all->setSelected(!filter.has_value());
    all->setAction([this] { choose(std::nullopt); });
    for (size_t i = 0; i < accounts.size(); ++i) {
        const MailAccount& account = accounts[i];
        // Index 0 is "All", so account i belongs to pill i + 1. Reused pills may have stood for
        // another account, which is why every property is set again.
        AccountFilterPill* pill = m_pills[i + 1];
        pill->setLabel(m_accounts.disambiguatedLabel(account));
        pill->setColor(swiftUIColor(account.color));
        // With no filter this is false for each account and only "All" is selected.
        pill->setSelected(filter == account.id);
        // The id is captured by value, because the account reference points into a list that may
        // have changed by the time of the click.
        pill->setAction([this, id = account.id] { choose(id); });
    }
    m_content->adjustSize();
    updateGeometry();
}

// A width of 0 lets the row shrink below its content, while the expanding policy fills the space
// there is. The height follows the pills.
QSize AccountFilterPillsRow::sizeHint() const { return {0, m_content->sizeHint().height()}; }

QSize AccountFilterPillsRow::minimumSizeHint() const { return sizeHint(); }

void AccountFilterPillsRow::wheelEvent(QWheelEvent* event) {
    // A vertical wheel scrolls the row sideways.
    const QPoint delta = event->angleDelta();
    // A sideways movement wins over a vertical one. One usual wheel notch of 120 moves the row by
    // 60 pixels, towards the start when positive, and the scroll bar keeps the value in range.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
    event->accept();
}

} // namespace tessary

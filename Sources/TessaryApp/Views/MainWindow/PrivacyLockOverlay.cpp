// The lock card: symbol, title, the hint naming the unlock method, the last error, the button.
#include "Views/MainWindow/PrivacyLockOverlay.h"

#include "Localization/L10n.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/LockArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/LockBadge.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessary {

namespace {

// The card's surface: the regular material in a rounded rectangle with a hairline.
class LockCard final : public QWidget {
public:
    explicit LockCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px pen on pixel centres, so the whole hairline falls
        // inside the widget instead of being half clipped at its edge.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        painter.fillPath(shape, materialFill(Material::regular, palette()));
        painter.setPen(QPen(VelinTheme::strongHairline.resolve(palette()), 1));
        painter.drawPath(shape);
    }
};

} // namespace

// The labels and the button are created with m_card as their parent, so the header must keep
// m_card declared ahead of them: members are initialised in declaration order. `parent` must not
// be null, since its rectangle is read here and again whenever the overlay is shown.
PrivacyLockOverlay::PrivacyLockOverlay(LockArea& lock, const DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), m_lock(lock), m_desktop(desktop), m_card(new LockCard(this)), m_title(new QLabel(m_card)),
      m_hint(new QLabel(m_card)), m_error(new QLabel(m_card)), m_unlock(new QPushButton(m_card)) {
    setObjectName(QStringLiteral("privacyLockOverlay"));
    // Clicks and wheel turns the overlay leaves unhandled stop here instead of passing on to the
    // parent window.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(18);
    auto* badge = new LockBadge(m_card, 72, 32);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    m_title->setFont(systemFont(19, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    m_hint->setFont(systemFont(12.5));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    column->addLayout(texts);
    m_error->setFont(captionFont());
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    m_unlock->setFont(systemFont(13.5, QFont::DemiBold));
    m_unlock->setDefault(true);
    m_unlock->setAutoDefault(true);
    m_unlock->setIcon(SystemSymbol::icon("touchid", Qt::white, 18));
    m_unlock->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_unlock, 0, Qt::AlignHCenter);
    m_card->setMaximumWidth(420);

    connect(m_unlock, &QPushButton::clicked, this, &PrivacyLockOverlay::unlock);
    connect(&m_lock, &LockArea::changed, this, &PrivacyLockOverlay::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &PrivacyLockOverlay::retranslate);
    // The overlay sits in no layout, so watching the parent's events is how it follows a resize.
    // The texts are then set before refresh, so that the card is measured with its real wording
    // before it is first shown.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    retranslate();
    refresh();
}

// Resizes the cover with the parent and lifts it above its siblings again. The event is only
// observed: the base class returns false, so the parent still handles its own resize.
bool PrivacyLockOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void PrivacyLockOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An opaque material: no sender, subject or body text of the window may read through.
    QColor cover = VelinTheme::windowCanvas.resolve(palette());
    cover.setAlphaF(1.0);
    painter.fillRect(rect(), cover);
    painter.fillRect(rect(), materialFill(Material::ultraThin, palette()));
    // The card's shadow: black at 22 %, spread over about 28 px, 10 px down, as stacked rings.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The overlay paints before its child card, so the card hides the middle of these rings and
    // only their rims show as a shadow.
    const QRectF card = QRectF(m_card->geometry()).translated(0, 10);
    constexpr int rings = 14;
    // The rings overlap, so the darkness adds up towards the card. Ring 13 reaches 19.5 px out
    // with an alpha of 1 out of 255; ring 1 reaches 1.5 px out with 8. The corner radius grows by
    // the same spread, which keeps the corners concentric.
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = ring * 1.5;
        const qreal alpha = 0.22 * (1.0 - qreal(ring) / (rings + 1)) / 6.0;
        painter.setBrush(QColor(0, 0, 0, int(alpha * 255)));
        painter.drawRoundedRect(card.adjusted(-spread, -spread, spread, spread), 18 + spread, 18 + spread);
    }
}

void PrivacyLockOverlay::resizeEvent(QResizeEvent*) { placeCard(); }

// Centres the card at its preferred size, capped at 420 px wide and at the overlay's height. A 300
// by 260 card in a 1000 by 700 overlay lands at (350, 220). Whatever alters the card's texts must
// call this afterwards, because no layout of the overlay does it.
void PrivacyLockOverlay::placeCard() {
    const QSize size = m_card->sizeHint().boundedTo(QSize(420, height()));
    m_card->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

// retranslate also sets the colours, hence its use here. It changes the palettes and style sheet
// of the children, not of the overlay itself, so it does not set off this event again.
void PrivacyLockOverlay::changeEvent(QEvent* event) {
    // Colours taken from the palette follow a change of appearance.
    if (event->type() == QEvent::PaletteChange) retranslate();
    QWidget::changeEvent(event);
}

// Gets the keys pressed while the overlay has the focus, and those a focused child leaves
// unhandled. Both Enter keys start the unlock just as the button does.
void PrivacyLockOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        unlock();
        return;
    }
    // Nothing behind the lock takes keys.
    event->accept();
}

// Brings the card in line with the lock area; runs once at construction and on each change signal.
// Without an error the label is hidden, not just emptied, so it takes no room in the column, and
// the card is placed again for its new height.
void PrivacyLockOverlay::refresh() {
    const auto error = m_lock.lockErrorMessage();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    placeCard();
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, QColor(0xE5, 0x39, 0x35));
    m_error->setPalette(red);
    // The parent's rectangle is read afresh before showing. Taking the focus draws typing away
    // from whichever widget behind the cover had it.
    if (m_lock.isLocked()) {
        setGeometry(parentWidget()->rect());
        show();
        raise();
        setFocus();
    } else {
        hide();
    }
}

// Sets every text and palette-derived colour of the card; safe to repeat, as it replaces values
// and adds none. The method's label is asked for each time and fills the %1 of both the hint and
// the button.
void PrivacyLockOverlay::retranslate() {
    const L10n& l10n = L10n::shared();
    const QString label = m_desktop.privacyLock->biometryLabel();
    m_title->setText(l10n.t(QStringLiteral("Tessary 已隐私锁定")));
    m_hint->setText(L10n::shared().t(QStringLiteral("请通过 %1 或系统密码解锁以查看邮件"), label));
    // The prominent button: the accent filled, its text white.
    const QColor accent = accentColor(palette());
    m_unlock->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; border-radius: 8px; color: white;"
                                           " background: %1; border: none; }"
                                           " QPushButton:pressed { background: %2; }")
                                .arg(accent.name(), accent.darker(120).name()));
    QPalette secondary = m_hint->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_hint->setPalette(secondary);
    m_unlock->setText(L10n::shared().t(QStringLiteral("使用 %1 解锁"), label));
    placeCard();
    update();
}

// Changes nothing on screen itself: the overlay hides or shows an error in refresh, once the lock
// area signals a change.
void PrivacyLockOverlay::unlock() {
    // Each press asks again; the lock area keeps the last error.
    m_lock.unlock();
}

} // namespace tessary

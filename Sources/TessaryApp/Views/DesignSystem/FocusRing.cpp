// The focus ring: an application-wide watch of focus changes and of the focused control's
// geometry, and the ring painted in the theme's focus colour of the palette in force there.
#include "Views/DesignSystem/FocusRing.h"

#include "Views/DesignSystem/VelinTheme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tessary {

namespace {

constexpr qreal kLargestCornerRadius = 9;

// Draws the ring inside its own rectangle, which lies `ringWidth` around the control.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("tessaryFocusRing"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal width = FocusRing::ringWidth;
        const QRectF outer = QRectF(rect());
        const QRectF inner = outer.adjusted(width, width, -width, -width);
        // Capsules keep their round ends; other controls get the corners of the design's cards.
        const qreal innerRadius = std::min(inner.height() / 2, kLargestCornerRadius);
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(outer, innerRadius + width, innerRadius + width);
        ring.addRoundedRect(inner, innerRadius, innerRadius);
        painter.fillPath(ring, VelinTheme::focusRing.resolve(palette()));
    }
};

} // namespace

FocusRing& FocusRing::install() {
    static QPointer<FocusRing> ring;
    if (!ring) {
        ring = new FocusRing(qApp);
        qApp->installEventFilter(ring);
    }
    return *ring;
}

FocusRing::FocusRing(QObject* parent) : QObject(parent) {}

QWidget* FocusRing::target() const { return m_overlay && m_overlay->isVisible() ? m_target.data() : nullptr; }

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    // Every event of every object passes here, and the web engine sends focus and geometry events
    // to objects of its own that carry no run-time type information (a sanitizer build's type check
    // rejects any member call on them). So the type is read before the object, and the object is
    // only ever compared by address with widgets of our own: the focus widget, the ring's control
    // and its ancestors.
    switch (event->type()) {
    case QEvent::FocusIn: {
        QWidget* widget = QApplication::focusWidget();
        if (!widget || widget != watched || widget == m_overlay) break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
            m_keyboardTarget = widget;
            follow(widget);
        } else if (reason == Qt::ActiveWindowFocusReason) {
            // The window came back: the ring comes back only to a control the keyboard chose.
            follow(widget == m_keyboardTarget ? widget : nullptr);
        } else if (reason != Qt::PopupFocusReason) {
            // A click, or the program moving the focus: no ring until the keyboard moves it.
            m_keyboardTarget = nullptr;
            follow(nullptr);
        } else {
            follow(nullptr);
        }
        break;
    }
    case QEvent::FocusOut:
        if (m_target && watched == m_target) follow(nullptr);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched != m_overlay && isControlOrItsAncestor(watched)) place();
        break;
    default:
        break;
    }
    return false;
}

bool FocusRing::isControlOrItsAncestor(const QObject* object) const {
    // The control's parents up to its window, as QWidget::isAncestorOf walks them.
    for (const QWidget* widget = m_target; widget; widget = widget->parentWidget()) {
        if (widget == object) return true;
        if (widget->isWindow()) return false;
    }
    return false;
}

void FocusRing::follow(QWidget* control) {
    // A window holds no ring of its own; a control without a parent has nowhere to draw it.
    if (control && (control->isWindow() || !control->parentWidget())) control = nullptr;
    m_target = control;
    place();
}

void FocusRing::place() {
    QWidget* control = m_target;
    if (!control || !control->isVisible()) {
        if (m_overlay) m_overlay->hide();
        return;
    }
    // The ring lies in the nearest ancestor that holds it whole, so a control that fills its parent
    // still shows it; that ancestor clips it as it clips the control.
    QWidget* host = control->parentWidget();
    QRect frame = control->geometry().adjusted(-ringWidth, -ringWidth, ringWidth, ringWidth);
    while (!host->isWindow() && host->parentWidget() && !host->rect().contains(frame)) {
        frame.translate(host->pos());
        host = host->parentWidget();
    }
    if (!m_overlay) m_overlay = new RingOverlay(host);
    else if (m_overlay->parentWidget() != host) m_overlay->setParent(host);
    m_overlay->setGeometry(frame);
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}

} // namespace tessary

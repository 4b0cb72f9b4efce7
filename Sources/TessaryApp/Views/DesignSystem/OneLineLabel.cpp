/*
 * Keeps the whole text in m_fullText and hands QLabel only what fits; fit() redoes the cut when
 * the text, width or font changes, while the size hints measure the whole text.
 */
#include "Views/DesignSystem/OneLineLabel.h"

#include <QEvent>
#include <QFontMetrics>


namespace tessary {

OneLineLabel::OneLineLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void OneLineLabel::setFullText(const QString& text) {
    // Line breaks would make a second line.
    QString line = text;
    // A carriage return followed by a line feed becomes two spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (line == m_fullText)
        return;
    m_fullText = line;
    updateGeometry();
    fit();
}

QSize OneLineLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measured from the whole text, not the shown one; otherwise a cut label would ask only for
    // its cut width and not grow back.
    return QSize(metrics.horizontalAdvance(m_fullText) + 1 + margins.left() + margins.right(),
                 metrics.height() + margins.top() + margins.bottom());
}

QSize OneLineLabel::minimumSizeHint() const {
    return QSize(0, sizeHint().height());
}

void OneLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void OneLineLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        fit();
    }
}

void OneLineLabel::fit() {
    const int room = contentsRect().width();
    // Margins wider than the label make the room negative, hence the floor of 0.
    setText(QFontMetrics(font()).elidedText(m_fullText, Qt::ElideRight, std::max(room, 0)));
}

} // namespace tessary

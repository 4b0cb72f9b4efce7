/*
 * Colours a plain-text label by applying a tone function to its parent's palette, and again
 * whenever its palette or parent changes, so the text follows the scheme.
 */
#include "Views/Workspace/PageToneLabel.h"

#include <QEvent>

namespace tessary {

PageToneLabel::PageToneLabel(const QFont& font, Tone tone, QWidget* parent) : QLabel(parent), m_tone(std::move(tone)) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyTone();
}

QColor PageToneLabel::toneColor() const { return palette().color(QPalette::WindowText); }

void PageToneLabel::applyTone() {
    // The parent's palette: ours has the tone in its text role already.
    const QPalette source = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette own = palette();
    own.setColor(QPalette::WindowText, m_tone(source));
    // setPalette sends PaletteChange to changeEvent before it returns; without the flag that would
    // call applyTone again from within itself.
    m_applying = true;
    setPalette(own);
    m_applying = false;
}

void PageToneLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying) applyTone();
}

} // namespace tessary

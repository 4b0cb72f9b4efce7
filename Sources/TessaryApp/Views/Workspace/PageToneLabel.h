// A plain-text label drawn in a colour taken from its parent's palette (secondary, tertiary, a
// system green), taken again whenever the palette changes, so it follows light and dark.
#pragma once

#include <QFont>
#include <QLabel>

#include <functional>

namespace tessary {

class PageToneLabel : public QLabel {
    Q_OBJECT

public:
    using Tone = std::function<QColor(const QPalette&)>;
    PageToneLabel(const QFont& font, Tone tone, QWidget* parent = nullptr);

    QColor toneColor() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    Tone m_tone;
    bool m_applying = false;
};

} // namespace tessary

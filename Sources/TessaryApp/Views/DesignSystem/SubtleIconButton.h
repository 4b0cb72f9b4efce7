// A small borderless icon button: the symbol brightens and a soft fill appears under the pointer;
// an active button keeps its active tint.
#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>
#include <string>

namespace tessary {

class AnimatedFlag;

class SubtleIconButton : public QAbstractButton {
    Q_OBJECT

public:
    using Tint = std::function<QColor(const QPalette&)>;

    SubtleIconButton(QString systemName, QColor tint, std::optional<QColor> activeTint, bool isActive, qreal size,
                     QString helpText, QWidget* parent = nullptr);
    // The tint taken from the palette at each paint, so that it follows a change of appearance.
    SubtleIconButton(QString systemName, Tint tint, std::optional<QColor> activeTint, bool isActive, qreal size,
                     QString helpText, QWidget* parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return m_isActive; }
    bool isHovered() const;

    // The colours shown now (mid-transition while the hover changes).
    QColor symbolColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::string m_systemName;
    Tint m_tint;
    std::optional<QColor> m_activeTint;
    bool m_isActive;
    qreal m_size;
    AnimatedFlag* m_hover;
};

} // namespace tessary

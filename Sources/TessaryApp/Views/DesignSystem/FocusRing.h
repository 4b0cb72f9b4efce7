// The ring around the control that holds the keyboard focus, in the theme's accent, light and dark.
// Most controls paint themselves and know no focus look of their own, so the application has one
// ring, drawn just outside the focused control above it (clipped as the control is) and following
// it as it moves; it shows when the keyboard moves the focus (Tab, Shift+Tab, a shortcut), not on
// a click or when the program sets the focus.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tessary {

class FocusRing : public QObject {
    Q_OBJECT

public:
    // Space between the control's edge and the ring's outer edge.
    static constexpr int ringWidth = 3;

    // The application's ring, made on the first call (later calls find it); needs a QApplication,
    // which owns it.
    static FocusRing& install();

    // The control the ring is drawn around, while it shows.
    QWidget* target() const;
    // The widget that draws it (a child of the control's parent or of an ancestor), if any.
    QWidget* overlay() const { return m_overlay; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusRing(QObject* parent);
    void follow(QWidget* control);
    void place();
    // Whether `object` is the ring's control or one of its parents within its window.
    bool isControlOrItsAncestor(const QObject* object) const;

    QPointer<QWidget> m_target;
    // The control that last had the focus from the keyboard: its ring comes back with its window.
    QPointer<QWidget> m_keyboardTarget;
    // Goes with the window it lies in; made again when needed.
    QPointer<QWidget> m_overlay;
};

} // namespace tessary

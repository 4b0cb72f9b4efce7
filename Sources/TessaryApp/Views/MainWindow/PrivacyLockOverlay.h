// What the main window shows while the privacy lock is on: everything behind an opaque cover,
// and a card that names the unlock method and starts the unlock.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessary {

class LockArea;
struct DesktopServices;

class PrivacyLockOverlay final : public QWidget {
    Q_OBJECT

public:
    // Covers `parent` and follows its size; shown exactly while the lock area is locked. The hint
    // names the unlock method of the desktop's privacy lock.
    PrivacyLockOverlay(LockArea& lock, const DesktopServices& desktop, QWidget* parent);

    QPushButton* unlockButton() const { return m_unlock; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* titleLabel() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCard();
    void refresh();
    void retranslate();
    void unlock();

    LockArea& m_lock;
    const DesktopServices& m_desktop;
    QWidget* m_card;
    QLabel* m_title;
    QLabel* m_hint;
    QLabel* m_error;
    QPushButton* m_unlock;
};

} // namespace tessary

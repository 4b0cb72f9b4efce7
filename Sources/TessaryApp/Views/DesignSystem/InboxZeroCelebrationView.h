// The message list's empty state when nothing unread is left: a gently bobbing sparkle badge,
// a title, a line of text and a button that shows all messages.
#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QSequentialAnimationGroup;

namespace tessary {

class InboxZeroCelebrationView : public QWidget {
    Q_OBJECT

public:
    explicit InboxZeroCelebrationView(QColor auraColor, QWidget* parent = nullptr);

    void setAuraColor(const QColor& color);
    qreal floatOffset() const { return m_floatOffset; }
    bool isFloating() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* showAllButton() const { return m_showAll; }

signals:
    // The button asks to show all messages.
    void showAll();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void applySecondaryColour();

    QColor m_auraColor;
    qreal m_floatOffset = 0;
    QWidget* m_badge;
    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_showAll;
    QSequentialAnimationGroup* m_float;
};

} // namespace tessary

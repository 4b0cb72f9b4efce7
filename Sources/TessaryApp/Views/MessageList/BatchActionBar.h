// The bottom band of the list in multi-select mode: the checked count, select all or deselect all,
// and seven actions on every checked message. The column shows it while isSelectionMode holds.
#pragma once

#include "Views/DesignSystem/DeferredRefresh.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;

namespace tessary {

class MessageActions;
class MessageListArea;

// A symbol over a caption on a tinted rounded rectangle; greyed on the subtle fill when disabled.
class BatchActionButton : public QAbstractButton {
    Q_OBJECT

public:
    BatchActionButton(QString title, const char* icon, QColor tint, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setTint(const QColor& tint) { m_tint = tint; update(); }
    QString title() const { return m_title; }
    // The colours drawn now: symbol and caption, and the background.
    QColor foregroundColor() const;
    QColor backgroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    const char* m_icon;
    QColor m_tint;
};

class BatchActionBar : public QWidget {
    Q_OBJECT

public:
    // Changes the checked rows through `actions`; selects and clears them through `list`.
    BatchActionBar(MessageListArea& list, MessageActions& actions, QWidget* parent = nullptr);

    // All visible messages checked (an empty list never counts).
    static bool allVisibleSelected(const MessageListArea& list);

    QAbstractButton* selectAllToggle() const { return m_toggle; }
    QLabel* countLabel() const { return m_count; }
    // The seven controls in their order: read, unread, archive, star, label menu, export, delete.
    const std::vector<BatchActionButton*>& actionButtons() const { return m_buttons; }
    QMenu* labelMenu() const { return m_labelMenu; }

    void refreshNow();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();

    MessageListArea& m_list;
    MessageActions& m_actions;
    QAbstractButton* m_toggle;
    QLabel* m_count;
    std::vector<BatchActionButton*> m_buttons;
    QMenu* m_labelMenu;
    // The texts the label menu was made with.
    QStringList m_labelMenuTexts;
    DeferredRefresh m_refresh{this, [this] { refreshNow(); }};
};

} // namespace tessary

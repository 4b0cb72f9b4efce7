// The row under the search: four quick-filter tabs with one sliding underline, then the
// mark-all-read button (while anything visible is unread), the sort menu and the visible count.
// A tab always reloads from the store; the sort order only rearranges what is loaded.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"
#include "Views/MessageList/MessageListAreas.h"

#include <QAbstractButton>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QMenu;
class QVariantAnimation;

namespace tessary {

class GlyphButton;
class SpringMotion;

// The selected tab's underline: a thin capsule in the view's aura colour.
class FilterUnderline : public QWidget {
    Q_OBJECT

public:
    explicit FilterUnderline(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

class QuickFilterTab : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kTitleToUnderline = 4;
    static constexpr int kUnderlineHeight = 2;

    explicit QuickFilterTab(QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    // A tab is never narrower than its title.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
};

// The sort menu's label: the arrows, and the order's title while it is not the default.
class SortMenuButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit SortMenuButton(QWidget* parent = nullptr);
    void setOrder(MessageSortOrder order);
    QSize sizeHint() const override;
    // The arrows alone: in a narrow column the order's title gives way first.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MessageSortOrder m_order = MessageSortOrder::newest;
    QString m_title;
};

class QuickFilterRow : public QWidget {
    Q_OBJECT

public:
    // How the underline reaches the next selected tab.
    enum class Motion { jump, spring, easeInOut };

    // Marks the list read through the areas' message actions.
    explicit QuickFilterRow(const MessageListAreas& areas, QWidget* parent = nullptr);

    QuickFilterTab* tab(MessageQuickFilter filter) const;
    GlyphButton* markAllReadButton() const { return m_markAllRead; }
    SortMenuButton* sortButton() const { return m_sort; }
    // The sort menu while it is open, else null.
    QMenu* sortMenu() const;
    QLabel* countLabel() const { return m_count; }
    FilterUnderline* underline() const { return m_underline; }

    // The next change of the quick filter moves the underline this way (once).
    void setNextUnderlineMotion(Motion motion) { m_nextMotion = motion; }
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isUnderlineMoving() const;
    // The gaps narrow in a column too narrow for the full ones, before any title is cut.
    void fitSpacing();
    void chooseFilter(MessageQuickFilter filter);
    void openSortMenu();
    QRect underlineTarget() const;
    void placeUnderline(qreal progress);

    MessageListAreas m_areas;
    QHBoxLayout* m_row;
    // One tab a filter, in the order of allCases<MessageQuickFilter>().
    std::vector<QuickFilterTab*> m_tabs;
    GlyphButton* m_markAllRead;
    SortMenuButton* m_sort;
    QMenu* m_menu = nullptr;
    QLabel* m_count;
    FilterUnderline* m_underline;
    MessageQuickFilter m_underlineFilter;
    Motion m_nextMotion = Motion::jump;
    QRect m_underlineFrom;
    SpringMotion* m_spring;
    QVariantAnimation* m_ease;
};

} // namespace tessary

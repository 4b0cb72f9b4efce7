// The command palette: a dimmed backdrop and, a little above the window's centre, a panel with a
// search field over the list of matching commands (and, from two typed characters on, messages
// of the loaded list). Arrows move the highlight round the list, Return or a click runs an entry
// after the palette has closed, Escape or a click on the backdrop closes it. It is shown exactly
// while the presentation's showingCommandPalette is true, and it only ever closes the palette.
#pragma once

#include "Views/CommandPalette/CommandPaletteItem.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/DesignSystem/FadingOverlay.h"

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QPropertyAnimation;
class QVBoxLayout;

namespace tessary {

class MailViewModel;

// One entry: symbol plate, title and subtitle, the shortcut caption; tinted when highlighted or
// under the pointer.
class CommandPaletteRow final : public QWidget {
    Q_OBJECT

public:
    explicit CommandPaletteRow(QWidget* parent);

    void setItem(const CommandPaletteItem& item, bool highlighted);
    const QString& itemId() const { return m_id; }
    const QString& title() const { return m_title; }
    bool isHighlighted() const { return m_highlighted; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_id;
    QString m_title;
    QString m_subtitle;
    std::string m_icon;
    QColor m_tint;
    std::optional<QString> m_shortcut;
    bool m_highlighted = false;
    bool m_hovered = false;
    bool m_pressed = false;
};

class CommandPaletteOverlay final : public FadingOverlay {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 540;
    static constexpr int kMaxListHeight = 360;
    static constexpr int kLiftMargin = 80;

    CommandPaletteOverlay(MailViewModel& viewModel, QWidget* parent);

    QWidget* card() const override { return m_panel; }
    QLineEdit* searchField() const { return m_search; }
    QScrollArea* resultList() const { return m_scroll; }
    QLabel* emptyLabel() const { return m_empty; }
    // The entries listed now and the highlighted one.
    const std::vector<CommandPaletteItem>& items() const { return m_items; }
    int selectedIndex() const { return m_selectedIndex; }
    // The row widgets showing the entries, in order.
    std::vector<CommandPaletteRow*> visibleRows() const;

protected:
    void placeCard() override;
    void backdropClicked() override;
    QWidget* initialFocus() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void followFlag();
    void scheduleRefresh();
    // Rebuilds the entries from the table and the query and shows them.
    void refresh();
    void setSelectedIndex(int index);
    void scrollToSelection(bool animated);
    void choose(const CommandPaletteItem& item);
    void chooseHighlighted();
    bool moveSelection(int step);
    void close();
    void applyColors();

    MailViewModel& m_viewModel;
    QWidget* m_panel;
    QLineEdit* m_search;
    QScrollArea* m_scroll;
    QWidget* m_listContent;
    QVBoxLayout* m_listLayout;
    QLabel* m_empty;
    QPropertyAnimation* m_scrollAnimation;
    std::vector<CommandPaletteRow*> m_rows;
    std::vector<CommandPaletteItem> m_items;
    int m_selectedIndex = 0;
    DeferredRefresh m_refresh{this, [this] {
        if (isPresented()) refresh();
    }};
};

} // namespace tessary

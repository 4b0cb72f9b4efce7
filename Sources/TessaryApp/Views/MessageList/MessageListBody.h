// The body of the message list column: the scrolling list of cards under date or sort headings
// with the load-older button, or, while no message is loaded, the empty state that says why.
// It keeps no state of its own and refreshes once per event-loop turn from its areas.
#pragma once

#include "Views/DesignSystem/DeferredRefresh.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tessary {

class AccountsArea;
class MessageCardList;
class MessageListArea;
class MessageListModel;
class Navigation;
class PreferencesArea;
struct MessageListAreas;

class MessageListEmptyState : public QWidget {
    Q_OBJECT

public:
    MessageListEmptyState(Navigation& navigation, const AccountsArea& accounts, const PreferencesArea& preferences,
                          QWidget* parent = nullptr);

    void refresh();

    const char* symbolName() const { return m_symbol; }
    QColor symbolColor() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* captionLabel() const { return m_caption; }
    // The one action that helps, or hidden.
    QPushButton* actionButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum class Action { none, viewAllTodos, clearSearch };
    void act();

    Navigation& m_navigation;
    const AccountsArea& m_accounts;
    const PreferencesArea& m_preferences;
    const char* m_symbol = "tray";
    bool m_orangeSymbol = false;
    Action m_action = Action::none;
    QWidget* m_icon;
    QLabel* m_title;
    QLabel* m_caption;
    QPushButton* m_button;
};

class MessageListBody : public QWidget {
    Q_OBJECT

public:
    explicit MessageListBody(const MessageListAreas& areas, QWidget* parent = nullptr);
    ~MessageListBody() override;

    MessageCardList* list() const { return m_list; }
    // The list area's rows, which this body draws.
    MessageListModel* model() const { return m_model; }
    MessageListEmptyState* emptyState() const { return m_empty; }
    bool showsEmptyState() const;

    // Applies the areas' state now (normally done once per event-loop turn).
    void refreshNow();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh(bool relayout = false);

    MessageListArea& m_listArea;
    MessageListModel* m_model;
    MessageCardList* m_list;
    MessageListEmptyState* m_empty;
    QStackedLayout* m_stack;
    DeferredRefresh m_refresh{this, [this] { refreshNow(); }};
    bool m_relayoutQueued = false;
    bool m_scrollQueued = false;
};

} // namespace tessary

// The panes the main window lays out whose contents come later: each is its pane's surface in
// the theme's colours and nothing more. The list pane takes keyboard focus when the navigation
// asks for its search field.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QWidget>

#include <functional>

namespace tessary {

class Navigation;
class PreferencesArea;

class PanePlaceholder : public QWidget {
    Q_OBJECT

public:
    enum class Role { sidebar, list, reader, canvas };
    PanePlaceholder(Role role, const PreferencesArea& preferences, Navigation& navigation, QWidget* parent = nullptr);
    Role role() const { return m_role; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Role m_role;
    const PreferencesArea& m_preferences;
};

} // namespace tessary

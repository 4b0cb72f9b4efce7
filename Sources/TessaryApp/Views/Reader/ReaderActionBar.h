// The strip at the top of the reader: reply pills (or resuming a draft) on the left; archive,
// star, read toggle, delete and the more menu on the right, then opening in a new window and focus
// mode (main window) or the previous and next message (standalone window).
#pragma once

#include <QWidget>

#include <string>

class QHBoxLayout;
class QMenu;

namespace tessary {

class AnimatedStarButton;
class ReaderContext;

class ReaderActionBar : public QWidget {
    Q_OBJECT

public:
    ReaderActionBar(ReaderContext& context, QWidget* parent = nullptr);

    QMenu* moreMenu() const { return m_moreMenu; }
    // The more menu's trigger, and the bar's buttons by their symbol name (for tests).
    QWidget* moreButton() const { return m_moreButton; }
    QWidget* button(const std::string& symbolName) const;

private:
    void refresh();
    void rebuild();

    ReaderContext& m_context;
    QHBoxLayout* m_row;
    QMenu* m_moreMenu;
    QWidget* m_moreButton = nullptr;
    AnimatedStarButton* m_star = nullptr;
    QString m_builtKey;
};

} // namespace tessary

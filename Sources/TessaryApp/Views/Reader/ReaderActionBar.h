// The strip at the top of the reader: reply pills (or resuming a draft) on the left; archive,
// star, read toggle, delete and the more menu on the right, then opening in a new window and focus
// mode (main window) or the previous and next message (standalone window).
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QMenu;

namespace tessary {

class AnimatedStarButton;
class ReaderActionPill;
class ReaderContext;

class ReaderActionBar : public QWidget {
    Q_OBJECT

public:
    ReaderActionBar(ReaderContext& context, QWidget* parent = nullptr);

    QMenu* moreMenu() const { return m_moreMenu; }
    // The more menu's trigger, and the bar's buttons by their symbol name (for tests).
    QWidget* moreButton() const { return m_moreButton; }
    QWidget* button(const std::string& symbolName) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuild();
    // The pills show their titles only where the whole bar fits with them.
    void fitPills();

    ReaderContext& m_context;
    QHBoxLayout* m_row;
    QHBoxLayout* m_icons = nullptr;
    std::vector<ReaderActionPill*> m_pills;
    QMenu* m_moreMenu;
    QWidget* m_moreButton = nullptr;
    AnimatedStarButton* m_star = nullptr;
    QString m_builtKey;
};

} // namespace tessary

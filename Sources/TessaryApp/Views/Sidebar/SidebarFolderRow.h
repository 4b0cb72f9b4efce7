// One folder of an expanded account: the role's icon, the name and the unread count, with the
// looks and drop handling of the navigation row at smaller sizes, and a context menu holding only
// the commands its creator supplies.
#pragma once

#include "Models/MailFolder.h"
#include "Views/Sidebar/SidebarRow.h"

#include <functional>
#include <string_view>

namespace tessary {

class SidebarFolderRow : public SidebarRow {
    Q_OBJECT

public:
    struct Inputs {
        MailFolder folder;
        bool isSelected = false;
        std::function<void()> onEmpty;  // Junk and Trash only
        std::function<void()> onRename; // custom folders only
        std::function<void()> onDelete; // custom folders only
    };

    explicit SidebarFolderRow(QWidget* parent = nullptr);

    // The drop handler and the click action are set through SidebarRow.
    void setInputs(Inputs inputs);
    const MailFolder& folder() const { return m_inputs.folder; }
    bool isSelected() const { return m_inputs.isSelected; }

    static std::string_view roleSymbol(FolderRole role);
    // The empty item's text around the folder's name, in the language in effect.
    static QString emptyItemText(const QString& folderName);

    QColor iconColor() const;
    QColor nameColor() const;
    bool nameIsSemibold() const;
    QString countText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fillMenu(QMenu& menu) const;

    Inputs m_inputs;
};

} // namespace tessary

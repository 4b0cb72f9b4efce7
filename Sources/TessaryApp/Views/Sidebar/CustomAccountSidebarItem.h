// One account of the sidebar: a header with the provider badge, the name, the address and one
// status accessory (spinner, sync-error button or inbox unread count), an expand chevron, the
// account menu, the sync-error popover, and while expanded the account's folder rows. It decides
// nothing itself: the sidebar hands it the inputs and the callbacks.
#pragma once

#include "Localization/AppLanguage.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "ViewModels/ViewModelRecords.h"

#include <QAbstractButton>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tessary {

class SidebarSpinner;
class ProviderMonogram;
class SidebarFolderRow;
class SidebarSymbolButton;

// The sync error of an account, its two ways out beside it.
class AccountErrorPopover : public QFrame {
    Q_OBJECT

public:
    AccountErrorPopover(const QString& name, const QString& error, std::function<void()> onEdit,
                        std::function<void()> onRetry, QWidget* parent);

    static constexpr int kMaxTextWidth = 280;
    // The title around the account's name, in the language in effect.
    static QString title(const QString& name);

    QAbstractButton* editButton() const { return m_edit; }
    QAbstractButton* retryButton() const { return m_retry; }

private:
    QAbstractButton* m_edit;
    QAbstractButton* m_retry;
};

// The header of an account item: chevron, then the selectable part (badge, name and address,
// accessory) on a rounded background that shows selection and hover.
class AccountHeaderRow : public QWidget {
    Q_OBJECT

public:
    explicit AccountHeaderRow(QWidget* parent = nullptr);

    void setContent(const MailAccount& account, const QString& name, bool isSelected, bool isExpanded,
                    bool animateChevron);
    // Exactly one accessory (or none) is shown; the count is drawn when `count` is not empty.
    void setAccessory(bool spinner, bool errorButton, const QString& count);

    bool isHovered() const { return m_isHovered; }
    SidebarSymbolButton* chevron() const { return m_chevron; }
    SidebarSymbolButton* errorButton() const { return m_errorButton; }
    SidebarSpinner* spinner() const { return m_spinner; }
    const QString& countText() const { return m_count; }
    // Where a click selects the account (everything right of the chevron).
    QRect selectableRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectRequested();
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void placeChildren();

    SidebarSymbolButton* m_chevron;
    SidebarSymbolButton* m_errorButton;
    SidebarSpinner* m_spinner;
    ProviderMonogram* m_badge = nullptr;
    QString m_badgeText;
    QColor m_badgeColor;
    QString m_name;
    QString m_address;
    bool m_isDemo = false;
    bool m_isSelected = false;
    bool m_isExpanded = false;
    bool m_isHovered = false;
    bool m_pressedInside = false;
    QString m_count;
    std::optional<ResolvedLanguage> m_paintedLanguage; // the language its texts were last set in
};

class CustomAccountSidebarItem : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        MailAccount account;
        QString disambiguatedName;
        std::vector<MailFolder> folders;
        SidebarSelection selection = SidebarSelection::mailbox(SidebarSelection::Kind::unifiedInbox);
        bool isSyncing = false;
        bool isExpanded = false;
    };
    struct Callbacks {
        std::function<void()> onToggleExpand;
        std::function<void()> onSelectAccount;
        std::function<void(const std::string& folderId)> onSelectFolder;
        std::function<void()> onSync;
        std::function<void()> onMarkAllRead;
        std::function<void()> onCreateFolder;
        std::function<void(const MailFolder&)> onEmptyFolder;
        std::function<void(const MailFolder&)> onRenameFolder;
        std::function<void(const MailFolder&)> onDeleteFolder;
        std::function<bool(const QString& payload, const MailFolder&)> onDropToFolder;
        std::function<void()> onEdit;
        std::function<void()> onDelete;
    };

    CustomAccountSidebarItem(Callbacks callbacks, QWidget* parent = nullptr);
    ~CustomAccountSidebarItem() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // The unread count of the first inbox-role folder; 0 without one.
    static std::int64_t inboxUnread(const std::vector<MailFolder>& folders);

    enum class Accessory { spinner, errorButton, count, none };
    Accessory accessory() const;
    bool isHeaderSelected() const;

    AccountHeaderRow* header() const { return m_header; }
    QAbstractButton* chevron() const;
    QAbstractButton* errorButton() const;
    std::vector<SidebarFolderRow*> folderRows() const { return m_folderRows; }
    QWidget* folderList() const { return m_folderList; }

    // The header's menu, as a secondary click on the header opens it.
    QMenu* openHeaderMenu(const QPoint& globalPos);
    bool showingErrorPopover() const { return m_popover && m_popover->isVisible(); }
    AccountErrorPopover* errorPopover() const { return m_popover; }
    void openErrorPopover();

private:
    void rebuildFolderRows();
    void closeErrorPopover();

    Callbacks m_callbacks;
    Inputs m_inputs;
    AccountHeaderRow* m_header;
    QWidget* m_folderList;
    QVBoxLayout* m_folderLayout;
    std::vector<SidebarFolderRow*> m_folderRows;
    QPointer<AccountErrorPopover> m_popover;
    QPointer<QMenu> m_menu;
    bool m_hasInputs = false;
};

} // namespace tessary

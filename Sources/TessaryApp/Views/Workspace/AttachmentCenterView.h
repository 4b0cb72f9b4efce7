// The attachment centre: every attachment whose bytes the store holds, across accounts, with a
// debounced search, category chips, an account filter and the grouping of byte-identical files.
// The catalogue comes from the workspace area's operation; the page keeps only its filters, the last
// load and which groups are unfolded.
#pragma once

#include "Models/AttachmentCategory.h"
#include "Platform/Uuid.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;

namespace tessary {

class AmbientAuraBackdrop;
class AttachmentCatalogModel;
class AttachmentCatalogRow;
class AccountsArea;
class MessageListArea;
class PreferencesArea;
class PresentationArea;
class ShapeButton;
class WorkspaceArea;
class WorkspaceEmptyCard;
class WorkspacePageHeader;
class Windows;
struct DesktopServices;

class AttachmentCenterView : public QWidget {
    Q_OBJECT

public:
    // With a dismiss action the header shows a close button, and the page calls it before it sends
    // the user to the message list.
    // The catalogue of `workspace` over the accounts of `accounts`; an attachment's bytes and its
    // message come from `list`, opening and saving report through `presentation` (a forwarded
    // message opens through `windows`, the save panel is the desktop's).
    AttachmentCenterView(WorkspaceArea& workspace, AccountsArea& accounts, PreferencesArea& preferences,
                         MessageListArea& list, PresentationArea& presentation, Windows& windows,
                         const DesktopServices& desktop, std::function<void()> dismissAction = {},
                         QWidget* parent = nullptr);
    ~AttachmentCenterView() override;

    // Starts one load of the catalogue and returns at once. Loads are not cancelled: the last to
    // finish decides what is shown.
    void reload();

    const std::vector<AttachmentCatalogItem>& items() const { return m_items; }
    int totalCachedInAccount() const { return m_totalCachedInAccount; }
    bool isLoading() const { return m_isLoading; }
    QString searchText() const;
    AttachmentCategory selectedCategory() const { return m_selectedCategory; }
    std::optional<Uuid> selectedAccountId() const { return m_selectedAccountId; }
    bool groupByContent() const { return m_groupByContent; }
    const std::unordered_set<std::string>& expandedFingerprints() const { return m_expandedFingerprints; }
    // The size of the listed attachments, "0 KB" for none.
    QString totalCachedSizeText() const;
    // How many loads have finished (each replaced the items).
    int finishedLoads() const { return m_finishedLoads; }

    void openAttachment(const AttachmentCatalogItem& item);
    void saveAttachment(const AttachmentCatalogItem& item);
    void jumpToMessage(const AttachmentCatalogItem& item);
    void searchMailWithAttachments();
    void toggleGroup(const std::string& fingerprint);
    void selectCategory(AttachmentCategory category);

    WorkspacePageHeader* header() const { return m_header; }
    QListView* list() const { return m_list; }
    const AttachmentCatalogModel& model() const { return *m_model; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeTrailing();
    QWidget* makeFilterPanel();
    QWidget* makeEmptyState();
    void rebuildAccountPicker();
    void applyTexts();
    void applyTheme();
    void applyEntries();
    void applyContent();
    void applyChips();
    void viewAll();
    void scheduleSearchReload();

    WorkspaceArea& m_workspace;
    AccountsArea& m_accounts;
    PreferencesArea& m_preferences;
    MessageListArea& m_listArea;
    PresentationArea& m_presentation;
    Windows& m_windows;
    const DesktopServices& m_desktop;
    std::function<void()> m_dismissAction;

    AttachmentCategory m_selectedCategory = AttachmentCategory::all;
    std::optional<Uuid> m_selectedAccountId;
    std::vector<AttachmentCatalogItem> m_items;
    int m_totalCachedInAccount = 0;
    bool m_groupByContent = true;
    std::unordered_set<std::string> m_expandedFingerprints;
    bool m_isLoading = true;
    int m_finishedLoads = 0;
    bool m_appeared = false;

    AmbientAuraBackdrop* m_backdrop;
    WorkspacePageHeader* m_header;
    QComboBox* m_accountPicker = nullptr;
    QLineEdit* m_search = nullptr;
    ShapeButton* m_clearSearch = nullptr;
    std::vector<ShapeButton*> m_chips;
    QCheckBox* m_grouping = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loading = nullptr;
    QListView* m_list = nullptr;
    AttachmentCatalogModel* m_model = nullptr;
    AttachmentCatalogRow* m_rows = nullptr;
    QWidget* m_empty = nullptr;
    WorkspaceEmptyCard* m_emptyCard = nullptr;
    ShapeButton* m_viewAll = nullptr;
    ShapeButton* m_emptySearch = nullptr;
    QTimer* m_searchTask;
};

} // namespace tessary

// The contacts tool page: the address book as a lazy list with a search field and group chips,
// the form that adds a contact or updates the one with the same address, compose actions, and
// the import from recent mail, vCard or CSV files and the vCard export.
#pragma once

#include "Models/MailContact.h"
#include "Views/Workspace/ContactsManagerFilter.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QVBoxLayout;
class QPushButton;

namespace tessary {

class AmbientAuraBackdrop;
class ContactListModel;
class ContactRowDelegate;
class PreferencesArea;
class PresentationArea;
class Windows;
class WorkspaceArea;
struct DesktopServices;
class WorkspaceEmptyCard;
class WorkspacePageHeader;

class ContactsManagerView : public QWidget {
    Q_OBJECT

public:
    // The address book of `workspace`, its banners through `presentation`, its compose windows
    // through `windows` and its file choosers through `desktop`. With a `dismissAction` the header
    // shows a close button, and both compose actions call it first.
    ContactsManagerView(WorkspaceArea& workspace, PreferencesArea& preferences, PresentationArea& presentation,
                        Windows& windows, const DesktopServices& desktop, std::function<void()> dismissAction = {},
                        QWidget* parent = nullptr);
    ~ContactsManagerView() override;

    const QStringList& allGroups() const { return m_groups; }
    const std::vector<MailContact>& filteredContacts() const;
    const QString& selectedGroup() const { return m_selectedGroup; }
    void selectGroup(const QString& group);

    // The header's bulk operations.
    QCoro::Task<> importRecentContacts();
    void importVCardOrCSVFile();
    // Reads, decodes and parses the file on the worker pool, then hands the contacts to the workspace area.
    static QCoro::Task<> readContactsFileInBackground(QPointer<ContactsManagerView> page, QString path);
    void exportVCardFile();
    // Saves the form's contact; the form is cleared (but for its group) once the save succeeded.
    QCoro::Task<> saveNewContact();

    // The controls, for the application's tests.
    WorkspacePageHeader* header() const { return m_header; }
    QPushButton* importRecentButton() const { return m_importRecent; }
    QPushButton* importFileButton() const { return m_importFile; }
    QPushButton* exportButton() const { return m_export; }
    // "Reading contacts file… n%" while a large file is read and parsed off the GUI thread.
    QLabel* importProgressLabel() const { return m_importProgress; }
    // Files larger than this are refused before they are read.
    static constexpr qint64 importFileLimit = 16'000'000;
    QAbstractButton* closeButton() const { return m_close; }
    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* emailField() const { return m_emailField; }
    QLineEdit* groupField() const { return m_groupField; }
    QLineEdit* noteField() const { return m_noteField; }
    QCheckBox* vipBox() const { return m_vipBox; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* sendIndividuallyButton() const { return m_sendIndividually; }
    // The chip buttons shown now, in order.
    std::vector<QAbstractButton*> chipButtons() const;
    QListView* listView() const { return m_list; }
    WorkspaceEmptyCard* emptyCard() const { return m_emptyCard; }
    // Whether the empty card stands where the list would be.
    bool isShowingEmptyCard() const;
    QString emptyCardTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildFormCard();
    QWidget* buildFilterSection();
    void retranslate();
    void applyColors();
    // Reads the address book again when it changed; then the chips, the list and the header.
    void refreshContacts();
    void rebuildChips();
    void applyFilter();
    void updateHeader();
    void showEmptyCard(const QString& title);
    void openCompose(std::vector<MailContact> contacts, bool sendIndividually);
    QColor accent() const;

    WorkspaceArea& m_workspace;
    PreferencesArea& m_preferences;
    PresentationArea& m_presentation;
    Windows& m_windows;
    const DesktopServices& m_desktop;
    std::function<void()> m_dismissAction;
    QString m_selectedGroup;

    std::vector<MailContact> m_contacts; // as last read from the workspace area
    ContactSearchIndex m_index;
    QStringList m_groups;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    QPushButton* m_importRecent = nullptr;
    QPushButton* m_importFile = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_importProgress = nullptr;
    int m_fileReadsRunning = 0;
    QAbstractButton* m_close = nullptr;
    QLabel* m_formTitle = nullptr;
    QLabel* m_formIcon = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_groupField = nullptr;
    QLineEdit* m_noteField = nullptr;
    QCheckBox* m_vipBox = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_searchField = nullptr;
    QAbstractButton* m_clearSearch = nullptr;
    QPushButton* m_sendIndividually = nullptr;
    QWidget* m_chipRow = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QWidget* m_emptyHolder = nullptr;
    QVBoxLayout* m_emptyLayout = nullptr;
    WorkspaceEmptyCard* m_emptyCard = nullptr;
    QString m_emptySubtitle;
    QListView* m_list = nullptr;
    ContactListModel* m_model = nullptr;
    ContactRowDelegate* m_delegate = nullptr;
};

} // namespace tessary

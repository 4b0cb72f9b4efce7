// The middle pane of the main window: the list column. Top to bottom: the header bands
// (toolbar, search chips, quick filters, the attachment way back, the match count, account
// pills), the Empty Trash bar, the body (the list, its empty state or the inbox-zero
// celebration) and, in multi-select mode, the batch action bar. The column keeps only the view
// state its bands share; everything it shows comes from its areas.
#pragma once

#include "Models/MailFolder.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/MessageList/MessageListAreas.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QDialog;
class QLineEdit;
class QMessageBox;
class QStackedWidget;
class QVariantAnimation;

namespace tessary {

class AccountFilterPillsRow;
class AttachmentReturnBanner;
class BatchActionBar;
class EmptyTrashBar;
class HairlineDivider;
class InboxZeroCelebrationView;
class ListToolbar;
class MatchCountBar;
class MessageListBody;
class QuickFilterRow;
class SearchChipsRow;

class MessageListView : public QWidget {
    Q_OBJECT

public:
    // Empties the trash and hands the header rows and the cards the message changes of the areas'
    // actions.
    explicit MessageListView(const MessageListAreas& areas, QWidget* parent = nullptr);

    // The conditions the bands are shown under, from the areas' state alone.
    // A trash or junk folder chosen in the sidebar; none for every other selection.
    static std::optional<MailFolder> activeTrashOrJunkFolder(const Navigation& navigation, const AccountsArea& accounts);
    static bool isViewingTrashOrJunk(const Navigation& navigation, const AccountsArea& accounts);
    // Nothing unread left to show: the query is tested untrimmed, so blanks are a query.
    static bool isUnreadEmptyCelebration(const Navigation& navigation, const MessageListArea& list);
    // Counts are compared, not the ids; false for an empty list.
    static bool allVisibleSelected(const MessageListArea& list);
    static bool isUnifiedMailbox(const Navigation& navigation);
    // A search (trimmed), a quick filter or an account filter narrows the list.
    static bool areFiltersActive(const Navigation& navigation);

    ListToolbar* toolbar() const { return m_toolbar; }
    SearchChipsRow* chipsRow() const { return m_chips; }
    QuickFilterRow* quickFilterRow() const { return m_quickFilters; }
    AttachmentReturnBanner* attachmentReturnBanner() const { return m_returnBanner; }
    MatchCountBar* matchCountBar() const { return m_matchBar; }
    AccountFilterPillsRow* accountPills() const { return m_pills; }
    EmptyTrashBar* emptyTrashBar() const { return m_trashBar; }
    InboxZeroCelebrationView* celebration() const { return m_celebration; }
    MessageListBody* body() const { return m_body; }
    BatchActionBar* batchBar() const { return m_batchBar; }
    // The alerts while they are shown, else null.
    QMessageBox* emptyTrashAlert() const;
    QDialog* saveSearchAlert() const;
    QLineEdit* saveSearchNameField() const;

    bool isSearchFocused() const;
    // Applies the areas' state now (the signals queue it for the next event-loop turn).
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void focusSearchField();
    void showAll();
    void presentEmptyTrashConfirm();
    void presentSaveSearchAlert();
    void setBatchBarShown(bool shown);
    QColor columnFill() const;

    MessageListAreas m_areas;
    QWidget* m_header;
    ListToolbar* m_toolbar;
    SearchChipsRow* m_chips;
    QuickFilterRow* m_quickFilters;
    AttachmentReturnBanner* m_returnBanner;
    MatchCountBar* m_matchBar;
    AccountFilterPillsRow* m_pills;
    EmptyTrashBar* m_trashBar;
    HairlineDivider* m_trashDivider;
    QStackedWidget* m_bodyStack;
    InboxZeroCelebrationView* m_celebration;
    MessageListBody* m_body;
    QWidget* m_batchArea;
    BatchActionBar* m_batchBar;
    QVariantAnimation* m_batchMotion;
    bool m_batchShown = false;
    QPointer<QMessageBox> m_emptyTrashAlert;
    QPointer<QDialog> m_saveSearchAlert;
    QPointer<QLineEdit> m_saveSearchField;
    // The name field's text lives as long as the column, so Cancel keeps it until the next opening.
    QString m_saveSearchNameInput;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
    // The fill the column last painted under its bands.
    QColor m_paintedFill;
};

} // namespace tessary

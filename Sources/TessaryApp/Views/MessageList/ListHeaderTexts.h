// The fixed texts of the message list's header bands, strips, alerts and display options, in
// the language in effect (looked up anew on every call, so a language change shows at once).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tessary::headertext {

// A search operator offered while the field is focused and empty; the token ends in a blank so
// that a keyword can follow at once.
struct SearchChip {
    QString label;
    QString token;
};

// Toolbar, search field and chips.
QString searchPlaceholder();
QString searchTooltip();
QString saveSearchTooltip();
QString selectionModeOffTooltip();
QString selectionModeOnTooltip();
QString displayOptionsTooltip();
QString operatorHint();
std::vector<SearchChip> searchChips();

// Quick filters and sort menu.
QString markAllReadTooltip();
QString sortTooltipPrefix();

// Account pills.
QString allPillLabel();

// Strips and alerts.
QString attachmentReturnText();
QString backToAttachments();
QString closeReturnBannerLabel();
QString matchCount(std::int64_t n);
QString resetFilters();
QString trashCount(std::int64_t n);
QString emptyTrashButton();
QString emptyTrashTitle();
QString emptyTrashMessage();
QString emptyTrashConfirm();
QString cancelButton();
QString saveSearchTitle();
QString saveSearchPlaceholder();
QString saveButton();
QString saveSearchMessage(const QString& query);

// Display options.
QString displayOptionsTitle();
QString resetDefaults();
QString densityCaption();
QString previewCaption();
QString previewSegment(int lines);
QString primaryLineCaption();
QString senderFirst();
QString subjectFirst();
QString autoReadCaption();
QString groupByDateSwitch();
QString foldConversationsSwitch();
QString senderAvatarsSwitch();
QString smartPillsSwitch();
QString accountBadgeSwitch();
QString markAllUnreadButton(std::int64_t n);

} // namespace tessary::headertext

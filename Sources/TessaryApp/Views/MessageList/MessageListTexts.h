// The fixed texts of the message list body, the cards and the batch bar, and the texts built around
// a count: table keys.
#pragma once

#include <QString>

#include <cstdint>

namespace tessary::ListText {

struct Text {
    const char* key; // a table key
    // The row in the language in effect, shortcut glyphs written as the Linux chord.
    QString text() const;
};

// A text around a count: a table key with the count's place.
struct Pieces {
    const char* key;
    QString with(std::int64_t number) const;
};

extern const Text todoNoMatch;
extern const Text noRemindersMatch;
extern const Text viewAllTodos;
extern const Text noTodoReminders;
extern const Text rightClickHint;
extern const Text noMatchingMessages;
extern const Text tryAnotherKeyword;
extern const Text clearSearch;
extern const Text noMessages;
extern const Text syncHint;
extern const Text loadOlderIdle;
extern const Text loadOlderLoading;
extern const Pieces remindersNoneMatch;
extern const Pieces batchCount;
extern const Pieces batchSelectAll;
extern const Text batchDeselectAll;
extern const Text batchRead;
extern const Text batchUnread;
extern const Text batchArchive;
extern const Text batchStar;
extern const Text batchLabel;
extern const Text batchClearLabel;
extern const Text batchExport;
extern const Text batchDelete;
extern const Text markReadTip;
extern const Text markUnreadTip;
extern const Text addStarTip;
extern const Text removeStarTip;
extern const Text chipCorrespondence;
extern const Text chipTooltip;
extern const Pieces chipThread;
extern const Text resumeDraftTip;
extern const Text hoverArchiveTip;
extern const Text hoverMarkUnreadTip;
extern const Text hoverMarkReadTip;
extern const Text hoverDeleteTip;
extern const Text menuResumeDraft;
extern const Text menuOpenWindow;
extern const Text menuMarkUnread;
extern const Text menuMarkRead;
extern const Text menuRemoveStar;
extern const Text menuAddStar;
extern const Text menuColorLabel;
extern const Text menuSnooze;
extern const Text menuArchive;
extern const Text menuMove;
extern const Text menuBatch;
extern const Text menuForwardAttachment;
extern const Text menuCorrespondence;
extern const Text menuFilterSender;
extern const Text menuCopySender;
extern const Text menuExport;
extern const Text menuBlock;
extern const Text menuDelete;
extern const Pieces menuDeleteSelected;
extern const Text menuClearLabel;
extern const Text menuClearReminder;
extern const Text menuBlockSender;
extern const Text menuBlockDomain;

// The drag preview's move text, the same in every language.
QString dragMoveText(std::int64_t count);

} // namespace tessary::ListText

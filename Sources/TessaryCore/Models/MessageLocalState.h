// The six marks a user changes on a message on this device first: read, starred, the colour label,
// the snooze time, the private note and the answered read receipt. One declaration serves the whole
// value and a patch of some of its marks, so a new mark is added here and in MailMessage only.
#pragma once

#include "Models/MailMessage.h"

#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

namespace tessary {

// The marks, each held as Hold<its type>: as they are, or each possibly absent.
template <template <class> class Hold> struct MessageLocalMarks {
    Hold<bool> isRead{};
    Hold<bool> isStarred{};
    Hold<std::optional<MailLabelColor>> colorLabel{};
    Hold<std::optional<Date>> snoozeUntil{};
    Hold<std::optional<std::string>> privateNote{};
    Hold<bool> readReceiptSent{};

    static constexpr bool isPatch = !std::is_same_v<Hold<bool>, bool>;

    // The marks the message carries (in a patch: every mark present).
    static MessageLocalMarks of(const MailMessage& message);
    // Gives the message these marks; a patch leaves the marks it lacks as they are.
    void applyTo(MailMessage& message) const;
    // The marks a later patch holds replace these; the ones it lacks stay as they are. Defined
    // here: clang 14 matches no out-of-line definition of a member constrained this way.
    MessageLocalMarks& merge(const MessageLocalMarks& later) requires isPatch {
        takeMarksOf(later);
        return *this;
    }

    bool operator==(const MessageLocalMarks&) const = default;

private:
    // merge's work; nothing for the whole value, which merge is not offered to.
    void takeMarksOf(const MessageLocalMarks& later);
};

using MessageLocalState = MessageLocalMarks<std::type_identity_t>;

// Local-first overrides of one message. An absent mark overrides nothing; for the label, the
// snooze date and the note, an override holding none is the cleared state.
using MessageMutationPatch = MessageLocalMarks<std::optional>;

extern template struct MessageLocalMarks<std::type_identity_t>;
extern template struct MessageLocalMarks<std::optional>;

std::ostream& operator<<(std::ostream& out, const MessageLocalState& state);
// Only the marks the patch holds.
std::ostream& operator<<(std::ostream& out, const MessageMutationPatch& patch);

} // namespace tessary

/*
 * Copies, merges and prints the marks of a message through one visitor, so that no operation lists
 * the marks itself. forEachMark hands the callback a name and a generic accessor, and the callback
 * applies that accessor to a MailMessage, a whole state or a patch. Where the two forms differ,
 * isPatch picks the branch at compile time. The member templates are defined here, so the two
 * explicit instantiations near the end supply the code that the header's extern declarations refer
 * to.
 */
#include "Models/MessageLocalState.h"

#include <string_view>

namespace tessary {

namespace {

// Calls visit(name, mark) once per mark, where mark(x) reaches that mark by its name in a
// MailMessage or in either form of the marks. Beside the members, the one list of the marks.
template <class Visit> void forEachMark(Visit&& visit) {
    // Each accessor returns a reference, so the same lambda reads from a const object and assigns
    // into a mutable one. The order of the visits is also the order in which print writes the
    // marks.
    visit(
        "isRead", [](auto& marks) -> auto& { return marks.isRead; });
    visit(
        "isStarred", [](auto& marks) -> auto& { return marks.isStarred; });
    visit(
        "colorLabel", [](auto& marks) -> auto& { return marks.colorLabel; });
    visit(
        "snoozeUntil", [](auto& marks) -> auto& { return marks.snoozeUntil; });
    visit(
        "privateNote", [](auto& marks) -> auto& { return marks.privateNote; });
    visit(
        "readReceiptSent", [](auto& marks) -> auto& { return marks.readReceiptSent; });
}

void printMark(std::ostream& out, bool value) {
    out << (value ? "true" : "false");
}

void printMark(std::ostream& out, const std::optional<MailLabelColor>& label) {
    if (label)
        out << rawValue(*label);
    else
        out << "none";
}

void printMark(std::ostream& out, const std::optional<Date>& date) {
    if (date)
        out << date->iso8601();
    else
        out << "none";
}

void printMark(std::ostream& out, const std::optional<std::string>& note) {
    if (note)
        out << '"' << *note << '"';
    else
        out << "none";
}

template <class Marks> std::ostream& print(std::ostream& out, std::string_view typeName, const Marks& marks) {
    out << typeName << '{';
    bool first = true;
    forEachMark([&](std::string_view name, auto mark) {
        const auto& value = mark(marks);
        if constexpr (Marks::isPatch) {
            // A mark the patch lacks is left out, while one holding none is printed: a patch that
            // only clears the label gives MessageMutationPatch{colorLabel=none}.
            if (!value)
                return;
        }
        out << (first ? "" : ", ") << name << '=';
        first = false;
        if constexpr (Marks::isPatch)
            printMark(out, *value);
        else
            printMark(out, value);
    });
    return out << '}';
}

} // namespace

template <template <class> class Hold>
MessageLocalMarks<Hold> MessageLocalMarks<Hold>::of(const MailMessage& message) {
    MessageLocalMarks marks;
    // In a patch the assignment fills the outer optional even when the message has no value, so a
    // message without a label yields a present override holding none.
    forEachMark([&](std::string_view, auto mark) { mark(marks) = mark(message); });
    return marks;
}

template <template <class> class Hold> void MessageLocalMarks<Hold>::applyTo(MailMessage& message) const {
    forEachMark([&](std::string_view, auto mark) {
        if constexpr (isPatch) {
            // Tests the outer optional only: an override holding none passes and clears the
            // message's mark.
            if (mark(*this))
                mark(message) = *mark(*this);
        } else {
            mark(message) = mark(*this);
        }
    });
}

template <template <class> class Hold> void MessageLocalMarks<Hold>::takeMarksOf(const MessageLocalMarks& later) {
    if constexpr (isPatch) {
        forEachMark([&](std::string_view, auto mark) {
            // The whole optional is copied, so a later cleared snooze replaces an earlier date
            // instead of being taken for an absent mark.
            if (mark(later))
                mark(*this) = mark(later);
        });
    }
}

template struct MessageLocalMarks<std::type_identity_t>;
template struct MessageLocalMarks<std::optional>;

std::ostream& operator<<(std::ostream& out, const MessageLocalState& state) {
    return print(out, "MessageLocalState", state);
}

std::ostream& operator<<(std::ostream& out, const MessageMutationPatch& patch) {
    return print(out, "MessageMutationPatch", patch);
}

} // namespace tessary

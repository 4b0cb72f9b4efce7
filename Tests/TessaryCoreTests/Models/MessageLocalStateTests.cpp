/*
 * Checks the six per-message marks (read, starred, colour label, snooze, private note, receipt
 * sent) as they are read off a message, applied to another, carried in a patch and merged. A full
 * state replaces all six, while a patch changes just the marks it holds. The cases build one
 * message without marks and one with all of them, run an operation, and compare whole messages, so
 * a change to any other compared field fails too. Tables drive the tests, and each failure names
 * its case.
 */
#include "Models/MessageLocalState.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace tessary;

namespace {

const Date snoozeDate = Date::fromSecondsSince1970(1.8e9);

// A message with none of the marks set; `marked()` is the same message with all six set.
MailMessage unmarked() {
    // The fields set here are the same in both messages. Any difference between the two therefore
    // comes from the marks alone.
    return MailMessage{.id = "INBOX::7",
                       .folderId = "INBOX",
                       .uid = 7,
                       .subject = "Quarterly figures",
                       .from = EmailAddress{.address = "ann@x.com"},
                       .date = Date::fromSecondsSince1970(1.7e9),
                       .snippet = "see attached",
                       .hasAttachments = true,
                       .readReceiptTo = std::string("ann@x.com")};
}

// Every mark gets a value different from the one in unmarked(). A new mark has to be set here as
// well, or the tests that carry marks across cannot notice when it is lost.
MailMessage marked() {
    MailMessage message = unmarked();
    message.isRead = true;
    message.isStarred = true;
    message.colorLabel = MailLabelColor::purple;
    message.snoozeUntil = snoozeDate;
    message.privateNote = "call back";
    message.readReceiptSent = true;
    return message;
}

// Takes the message by value, changes that copy and returns it, so a case can apply a state inside
// one expression and leave its input untouched.
MailMessage appliedTo(MailMessage message, const MessageLocalState& state) {
    state.applyTo(message);
    return message;
}

MailMessage appliedTo(MailMessage message, const MessageMutationPatch& patch) {
    patch.applyTo(message);
    return message;
}

} // namespace

// Each way a message's marks travel (read off, applied, carried in a patch, merged) carries all
// six, and carries their cleared values as well: a mark left out of one operation fails its case.
TEST(MessageLocalState, EveryMarkTravelsThroughEachOperation) {
    struct Case {
        // Moves the marks of `from` onto a copy of `onto` by one particular route. The result must
        // equal `from`, since the two messages differ in nothing but their marks.
        const char* operation;
        std::function<MailMessage(const MailMessage& from, const MailMessage& onto)> carry;
    };
    const Case cases[] = {
        {"the state read off and applied",
         [](const MailMessage& from, const MailMessage& onto) {
             return appliedTo(onto, MessageLocalState::of(from));
         }},
        {"a patch read off and applied",
         [](const MailMessage& from, const MailMessage& onto) {
             // A patch read off a message holds all six marks, including those that are cleared.
             // If a cleared label were left out of the patch, the old purple label would survive
             // on the target.
             return appliedTo(onto, MessageMutationPatch::of(from));
         }},
        {"a full patch merged into an empty one",
         [](const MailMessage& from, const MailMessage& onto) {
             // merge() changes the patch it is called on and also gives back the result, which
             // lets the call be chained here.
             return appliedTo(onto, MessageMutationPatch{}.merge(MessageMutationPatch::of(from)));
         }},
        {"an empty patch merged into a full one",
         [](const MailMessage& from, const MailMessage& onto) {
             // The empty patch holds no marks, so merging it must not erase any that the full
             // patch already carries.
             return appliedTo(onto, MessageMutationPatch::of(from).merge({}));
         }},
        {"a full patch merged over the other message's full patch",
         [](const MailMessage& from, const MailMessage& onto) {
             // Both patches hold every mark, so the later one must win each time, including where
             // it clears a value the earlier one had set.
             return appliedTo(onto, MessageMutationPatch::of(onto).merge(MessageMutationPatch::of(from)));
         }},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.carry(marked(), unmarked()), marked()) << test.operation << ", every mark set";
        // The reverse direction catches code that copies a mark only when it is set: such code
        // passes the line above but leaves old marks behind here.
        EXPECT_EQ(test.carry(unmarked(), marked()), unmarked()) << test.operation << ", every mark cleared";
    }
    // Without this check, an equality operator that ignored the marks would let the next
    // comparison pass for nothing.
    EXPECT_NE(MessageLocalState::of(marked()), MessageLocalState::of(unmarked()));
    EXPECT_EQ(MessageLocalState::of(marked()),
              MessageLocalState::of(appliedTo(unmarked(), MessageLocalState::of(marked()))));
}

// A patch changes the marks it holds and nothing else; holding a cleared label, snooze or note
// differs from not holding it.
TEST(MessageLocalState, APatchChangesOnlyTheMarksItHolds) {
    struct Case {
        const char* situation;
        MessageMutationPatch patch;
        std::function<void(MailMessage&)> expectedChange; // on the marked message
    };
    // Label, snooze and note have three situations in a patch: not held, held with a value, and
    // held but cleared. An empty std::optional of the inner type means held but cleared, whereas
    // leaving the field out means not held. Read, starred and receipt have no cleared form, so
    // false is simply a value.
    const Case cases[] = {
        {"an empty patch", {}, [](MailMessage&) {}},
        {"marked unread", {.isRead = false}, [](MailMessage& m) { m.isRead = false; }},
        {"unstarred", {.isStarred = false}, [](MailMessage& m) { m.isStarred = false; }},
        {"relabelled",
         {.colorLabel = MailLabelColor::green},
         [](MailMessage& m) { m.colorLabel = MailLabelColor::green; }},
        {"label cleared",
         {.colorLabel = std::optional<MailLabelColor>()},
         [](MailMessage& m) { m.colorLabel.reset(); }},
        {"snooze cleared",
         {.snoozeUntil = std::optional<Date>()},
         [](MailMessage& m) { m.snoozeUntil.reset(); }},
        {"note replaced",
         {.privateNote = std::optional<std::string>("done")},
         [](MailMessage& m) { m.privateNote = "done"; }},
        {"note cleared",
         {.privateNote = std::optional<std::string>()},
         [](MailMessage& m) { m.privateNote.reset(); }},
        {"receipt pending again",
         {.readReceiptSent = false},
         [](MailMessage& m) { m.readReceiptSent = false; }},
    };
    for (const Case& test : cases) {
        // Starting from the fully marked message makes clearing visible, and any mark changed
        // without being in the patch breaks the comparison.
        MailMessage expected = marked();
        test.expectedChange(expected);
        EXPECT_EQ(appliedTo(marked(), test.patch), expected) << test.situation;
    }
}

// Merging keeps what the earlier patch held unless the later one holds the same mark.
TEST(MessageLocalState, AMergedPatchKeepsEarlierMarksTheLaterOneLacks) {
    struct Case {
        const char* situation;
        MessageMutationPatch earlier;
        MessageMutationPatch later;
        MessageMutationPatch expected;
    };
    // The order decides the outcome: read then unread ends as unread. A cleared label must stay in
    // the merged patch as a held, cleared mark; if it became "not held", applying the patch would
    // leave the red label on the message.
    const Case cases[] = {
        {"read, then starred", {.isRead = true}, {.isStarred = true}, {.isRead = true, .isStarred = true}},
        {"read, then unread", {.isRead = true}, {.isRead = false}, {.isRead = false}},
        {"labelled, then the label cleared",
         {.colorLabel = MailLabelColor::red},
         {.colorLabel = std::optional<MailLabelColor>()},
         {.colorLabel = std::optional<MailLabelColor>()}},
        {"snoozed and noted, then the receipt answered",
         {.snoozeUntil = snoozeDate, .privateNote = std::optional<std::string>("call back")},
         {.readReceiptSent = true},
         {.snoozeUntil = snoozeDate,
          .privateNote = std::optional<std::string>("call back"),
          .readReceiptSent = true}},
        {"nothing later", {.isStarred = false}, {}, {.isStarred = false}},
    };
    for (const Case& test : cases) {
        // merge() works in place, so the case's earlier patch is copied first. The return value is
        // ignored here, which checks the in-place effect itself.
        MessageMutationPatch merged = test.earlier;
        merged.merge(test.later);
        EXPECT_EQ(merged, test.expected) << test.situation;
    }
}

TEST(MessageLocalState, PrinterShowsTheMarks) {
    std::ostringstream state, patch;
    state << MessageLocalState::of(marked());
    // A patch prints only the marks it holds. The cleared label appears as none, which tells it
    // apart from the four marks that are not printed at all.
    patch << MessageMutationPatch{.isRead = false, .colorLabel = std::optional<MailLabelColor>()};
    EXPECT_EQ(state.str(), "MessageLocalState{isRead=true, isStarred=true, colorLabel=purple, snoozeUntil=" +
                               snoozeDate.iso8601() + ", privateNote=\"call back\", readReceiptSent=true}");
    EXPECT_EQ(patch.str(), "MessageMutationPatch{isRead=false, colorLabel=none}");
}

// The message drag payload: what the list writes, what the message actions' decoder reads back, and
// which drops the sidebar's targets take.
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageActions.h"
#include "Views/MessageList/MessageDragPayload.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace tessary::testing {
namespace {

using Ids = std::vector<std::string>;

// Checks the drag text from both ends: messageDragPayload joins ids behind a prefix,
// decodeDragPayload splits them again, and droppedMessagePayload decides whether a drop counts at
// all. It works on strings and QMimeData objects, without a widget or a drag. Text that does not
// fit decodes to an empty list, while a refused drop gives nullopt.
TEST(MessageListDragPayload, WritesThePrefixAndLineFeedsBetweenIds) {
    EXPECT_EQ(messageDragPayload({"F::1"}), QStringLiteral("tessary-msg:F::1"));
    const QString three = messageDragPayload({"A::1", "B::2", "local-draft-7"});
    EXPECT_EQ(three, QStringLiteral("tessary-msg:A::1\nB::2\nlocal-draft-7"));
    EXPECT_EQ(three.count(QLatin1Char('\n')), 2);
}

// The prefix must match exactly and stand at the very start. The rest is split at line feeds and
// empty pieces are dropped, but blanks and carriage returns stay part of an id.
TEST(MessageListDragPayload, DecodeTable) {
    const struct {
        const char* name;
        QString text;
        Ids ids;
    } cases[] = {
        {"three ids", QStringLiteral("tessary-msg:A::1\nB::2\nC::3"), {"A::1", "B::2", "C::3"}},
        {"one id", QStringLiteral("tessary-msg:INBOX::42"), {"INBOX::42"}},
        {"prefix alone", QStringLiteral("tessary-msg:"), {}},
        {"prefix and line feeds only", QStringLiteral("tessary-msg:\n\n\n"), {}},
        {"trailing line feed", QStringLiteral("tessary-msg:A::1\nB::2\n"), {"A::1", "B::2"}},
        {"repeated line feeds", QStringLiteral("tessary-msg:A::1\n\nB::2"), {"A::1", "B::2"}},
        {"prefix in other case", QStringLiteral("Tessary-Msg:A::1"), {}},
        {"no prefix", QStringLiteral("A::1\nB::2"), {}},
        {"prefix not at the start", QStringLiteral(" tessary-msg:A::1"), {}},
        {"blanks kept", QStringLiteral("tessary-msg: A::1 \nB::2"), {" A::1 ", "B::2"}},
        {"carriage return kept", QStringLiteral("tessary-msg:\rA::1\r"), {"\rA::1\r"}},
        {"empty text", QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageActions::decodeDragPayload(c.text), c.ids) << c.name;
    // What the list writes, the decoder reads back.
    const Ids written{"acc::INBOX::9", "acc::Sent::10", "draft-1"};
    // Vectors are compared, so the order of the ids must survive as well.
    EXPECT_EQ(MessageActions::decodeDragPayload(messageDragPayload(written)), written);
}

TEST(MessageListDragPayload, DropsAreTakenOnlyFromThisApplicationAndByTheExactPrefix) {
    const auto ours = makeMessageDragMimeData(messageDragPayload({"A::1", "B::2"}));
    EXPECT_EQ(ours->text(), QStringLiteral("tessary-msg:A::1\nB::2"));
    // The same bytes are stored twice, as plain text and under the application's own type.
    EXPECT_EQ(ours->data(QString::fromLatin1(kMessageDragMimeType)), QByteArray("tessary-msg:A::1\nB::2"));
    EXPECT_EQ(droppedMessagePayload(ours.get(), true), QStringLiteral("tessary-msg:A::1\nB::2"));
    // The same text dragged in from another program moves nothing.
    EXPECT_EQ(droppedMessagePayload(ours.get(), false), std::nullopt);

    // Plain text without the application's own type is enough, as long as the drag began in this
    // application.
    QMimeData plain;
    plain.setText(QStringLiteral("tessary-msg:A::1"));
    EXPECT_EQ(droppedMessagePayload(&plain, true), QStringLiteral("tessary-msg:A::1"));
    QMimeData otherCase;
    otherCase.setText(QStringLiteral("TESSARY-MSG:A::1"));
    EXPECT_EQ(droppedMessagePayload(&otherCase, true), std::nullopt);
    // The right bytes under an unrelated type don't count, because there is no text to read.
    QMimeData noText;
    noText.setData(QStringLiteral("application/octet-stream"), "tessary-msg:A::1");
    EXPECT_EQ(droppedMessagePayload(&noText, true), std::nullopt);
    EXPECT_EQ(droppedMessagePayload(nullptr, true), std::nullopt);
}

} // namespace
} // namespace tessary::testing

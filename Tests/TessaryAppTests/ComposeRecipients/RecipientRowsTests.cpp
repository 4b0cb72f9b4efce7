// The recipient rows driven with real keys and clicks: tokens committed by separators, Return and
// focus loss, chips removed and marked, the Cc/Bcc switch, and suggestions from the stored
// contacts under the row being typed in.
#include "ComposeRecipientsTestSupport.h"

#include "Views/Compose/RecipientRows.h"
#include "Views/Compose/RecipientTokenField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tessary::testing {
namespace {

// The rows keep their content in the compose state as one text per field, in which a finished
// token ends with a comma and a space and anything after the last separator is still being typed.
// The tests type, paste and click in the widgets, then compare the chips with that text, since
// both must tell the same story. Suggestions also need contacts, which have to be seeded and
// loaded before the rows are used. u() reads the literals as UTF-8, so full-width separators and
// control characters arrive intact.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// Opens the rows over the fixture's state and turns chips and suggestions into plain lists of
// strings, so a failed comparison prints what was on screen.
class RecipientRowsTest : public ComposeRecipientsTest {
protected:
    RecipientRows& open() {
        return show(std::make_unique<RecipientRows>(state, model->workspace()));
    }
    // Clicks and waits for the focus before typing, because suggestions show only under the
    // focused row and leaving a field commits its entry.
    void typeInto(RecipientRows& rows, RecipientField field, const QString& text) {
        QLineEdit* input = rows.field(field)->input();
        QTest::mouseClick(input, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return input->hasFocus(); }));
        typeText(input, text);
    }
    // Lists every token as its chip holds it, valid or not; validity is checked on the chips
    // themselves.
    static QStringList chipTexts(RecipientTokenField* field) {
        QStringList texts;
        for (RecipientTokenChip* chip : field->chips()) texts.append(chip->token());
        return texts;
    }
    // A hidden strip counts as no suggestions, whatever chips it may still hold.
    static QStringList suggestionTexts(RecipientRows& rows, RecipientField field) {
        QStringList texts;
        if (!rows.suggestions(field)->isVisible()) return texts;
        for (QPushButton* chip : rows.suggestions(field)->chips()) texts.append(chip->text());
        return texts;
    }
};

// Takes one To row through each way of finishing a token, adding to the same chips throughout, so
// the counts and positions further down depend on all the steps before them.
TEST_F(RecipientRowsTest, TypedSeparatorsReturnAndFocusLossCommitTokens) {
    started();
    RecipientRows& rows = open();
    RecipientTokenField* to = rows.field(RecipientField::to);
    EXPECT_EQ(to->input()->placeholderText(), u("输入收件人邮箱，回车或逗号确认"));

    // Uses the plain and full-width comma and the plain and full-width semicolon in turn. Each one
    // ends a token and is written to the state as a comma and a space.
    typeInto(rows, RecipientField::to, u("ann@x.io,bo@x.io，cy@x.io;dee@x.io；"));
    EXPECT_EQ(state.toText(), u("ann@x.io, bo@x.io, cy@x.io, dee@x.io, "));
    EXPECT_EQ(to->input()->text(), u(""));
    EXPECT_EQ(to->input()->placeholderText(), u("继续添加…"));

    // A name with spaces can be typed after a finished token; Return commits it whole.
    typeText(to->input(), u("Eve Stone <eve@x.io>"));
    QTest::keyClick(to->input(), Qt::Key_Return);
    EXPECT_EQ(chipTexts(to), (QStringList{u("ann@x.io"), u("bo@x.io"), u("cy@x.io"), u("dee@x.io"),
                                          u("Eve Stone <eve@x.io>")}));

    // The same text again adds no chip; another letter case does.
    typeText(to->input(), u("ann@x.io,ANN@x.io"));
    // The comma finished the repeated address, which added nothing. The second one has no
    // separator and is committed only by losing the focus, which takes the chips from 5 to 6.
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return elsewhere->hasFocus(); }));
    EXPECT_TRUE(waitUntil([&] { return chipTexts(to).size() == 6; }));
    EXPECT_EQ(chipTexts(to).last(), u("ANN@x.io"));
    EXPECT_TRUE(state.toText().endsWith(u(", ")));

    // A quoted name with a comma is one valid chip; a broken address is a red one.
    typeInto(rows, RecipientField::to, u("\"Doe, John\" <jd@x.io>, nobody@, "));
    // Two more make 8, so the quoted name sits at 6 and the broken address at 7. The comma inside
    // the quotes did not split the name.
    ASSERT_EQ(chipTexts(to).size(), 8);
    EXPECT_EQ(to->chips().at(6)->token(), u("\"Doe, John\" <jd@x.io>"));
    EXPECT_TRUE(to->chips().at(6)->isValid());
    EXPECT_FALSE(to->chips().at(7)->isValid());
    EXPECT_EQ(to->chips().at(7)->toolTip(), u("邮箱格式有误，请点击 × 删除后重新输入"));

    saveScreenshot(*window, QStringLiteral("token-rows"));
    QTest::mouseClick(to->chips().at(7)->removeButton(), Qt::LeftButton);
    EXPECT_EQ(chipTexts(to).size(), 7);
    EXPECT_FALSE(state.toText().contains(u("nobody@")));
}

// Text pasted from elsewhere can carry controls no key types: such a token is a red chip like any
// other address the transport would refuse, so the person sees it before sending.
TEST_F(RecipientRowsTest, APastedTokenHoldingAControlCharacterIsARedChip) {
    started();
    RecipientRows& rows = open();
    RecipientTokenField* to = rows.field(RecipientField::to);
    struct Case {
        const char* name;
        QString token;
        bool valid;
    };
    // The NUL is appended as a QChar because a C string literal would end there. The last case
    // keeps the rule from growing too wide: a non-breaking space is unusual but allowed.
    for (const Case& c : {
             Case{"tab inside the address", u("ann\t@x.io"), false},
             Case{"NUL in the name", u("Ann").append(QChar(0)).append(u("Lee <ann@x.io>")), false},
             Case{"C1 next-line in the name", u("Ann\u0085Lee <ann@x.io>"), false},
             Case{"C1 control inside the address", u("ann\u009B@x.io"), false},
             Case{"line separator in the name", u("Ann\u2028Lee <ann@x.io>"), false},
             Case{"paragraph separator inside the address", u("ann@x\u2029.io"), false},
             Case{"a non-breaking space is no control", u("Ann\u00A0Lee <ann@x.io>"), true},
         }) {
        SCOPED_TRACE(c.name);
        // The separator at the end commits the pasted token without a further key.
        QGuiApplication::clipboard()->setText(u("bo@x.io, ") + c.token + u(", "));
        QLineEdit* input = to->input();
        QTest::mouseClick(input, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return input->hasFocus(); }));
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        // The token keeps its control character; it is marked as invalid, not silently cleaned.
        ASSERT_EQ(chipTexts(to), (QStringList{u("bo@x.io"), c.token}));
        EXPECT_TRUE(to->chips().at(0)->isValid());
        EXPECT_EQ(to->chips().at(1)->isValid(), c.valid);
        // A valid chip shows its own token as the tooltip, an invalid one the advice to delete and
        // retype it.
        EXPECT_EQ(to->chips().at(1)->toolTip(), c.valid ? c.token : u("邮箱格式有误，请点击 × 删除后重新输入"));
        if (c.token.contains(QChar(0x2028))) saveScreenshot(*window, QStringLiteral("control-token"));
        // Both chips go before the next round, since a leftover address would count as a repeat
        // and add no chip.
        QTest::mouseClick(to->chips().at(1)->removeButton(), Qt::LeftButton);
        QTest::mouseClick(to->chips().at(0)->removeButton(), Qt::LeftButton);
        ASSERT_TRUE(to->chips().isEmpty());
    }
}

// A column of addresses copied from a spreadsheet or a mail separates at its line breaks, in
// whichever form they come, in every row.
TEST_F(RecipientRowsTest, PastedLinesOfAddressesBecomeOneChipEach) {
    started();
    // The Cc and Bcc rows are hidden by default and have to be visible to be clicked.
    state.setShowCcBcc(true);
    RecipientRows& rows = open();
    for (const RecipientField field : {RecipientField::to, RecipientField::cc, RecipientField::bcc}) {
        SCOPED_TRACE(int(field));
        // Mixes a line feed, a carriage return with line feed and a lone carriage return. The pair
        // counts as one break and the one at the end leaves no empty chip, so four lines give four
        // chips. The space in the name does not split it.
        QGuiApplication::clipboard()->setText(u("ann@x.io\nBo Chan <bo@x.io>\r\ncy@x.io\rdee@x.io\r\n"));
        QLineEdit* input = rows.field(field)->input();
        QTest::mouseClick(input, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return input->hasFocus(); }));
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(chipTexts(rows.field(field)),
                  (QStringList{u("ann@x.io"), u("Bo Chan <bo@x.io>"), u("cy@x.io"), u("dee@x.io")}));
        for (RecipientTokenChip* chip : rows.field(field)->chips()) EXPECT_TRUE(chip->isValid()) << chip->token().toStdString();
        EXPECT_EQ(state.recipientText(field), u("ann@x.io, Bo Chan <bo@x.io>, cy@x.io, dee@x.io, "));
        EXPECT_EQ(input->text(), u(""));
    }
}

// The state starts with one finished token followed by an unfinished entry. Removing the chip
// takes its separator along, and what is left must stay an entry rather than turn into a chip.
TEST_F(RecipientRowsTest, RemovingTheOnlyChipLeavesTheEntryAlone) {
    started();
    RecipientRows& rows = open();
    typeInto(rows, RecipientField::to, u("ann@x.io, bo"));
    QTest::mouseClick(rows.field(RecipientField::to)->chips().at(0)->removeButton(), Qt::LeftButton);
    EXPECT_EQ(state.toText(), u("bo"));
    EXPECT_TRUE(rows.field(RecipientField::to)->chips().isEmpty());
}

TEST_F(RecipientRowsTest, SuggestionsFollowTheTypedTextUnderTheFocusedRowOnly) {
    // Six of these seven contain "ann" in some letter case, within Joanna, Dianne and the hannah
    // address too; only Bo Chan does not.
    seedContacts({{"Ann Lee", "ann@lee.io"},
                  {"Annabel Moss", "am@moss.io"},
                  {"", "hannah@x.io"},
                  {"Bo Chan", "bo@chan.io"},
                  {"Joanna", "jo@x.io"},
                  {"Dianne", "di@x.io"},
                  {"Lee, Ann", "ann.lee@x.io"}});
    startWithContacts();
    RecipientRows& rows = open();

    typeInto(rows, RecipientField::to, u("ANN"));
    const QStringList shown = suggestionTexts(rows, RecipientField::to);
    // Six contacts match but five are shown, so this pins the upper limit of the strip.
    ASSERT_EQ(shown.size(), 5);
    for (const QString& text : shown) EXPECT_TRUE(text.contains(u("ann"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(rows.suggestions(RecipientField::cc)->isVisible());
    saveScreenshot(*window, QStringLiteral("suggestions"));

    // A contact that already stands as a bare token is not offered again.
    QTest::keyClick(rows.field(RecipientField::to)->input(), Qt::Key_A, Qt::ControlModifier);
    // The entry "lee" matches two contacts, and the first of them is already a token, so only the
    // other may appear.
    typeText(rows.field(RecipientField::to)->input(), u("ann@lee.io, lee"));
    EXPECT_FALSE(suggestionTexts(rows, RecipientField::to).join(u("|")).contains(u("ann@lee.io")));
    EXPECT_TRUE(suggestionTexts(rows, RecipientField::to).join(u("|")).contains(u("Lee, Ann")));

    // Choosing a name that holds a comma gives one valid token.
    for (QPushButton* chip : rows.suggestions(RecipientField::to)->chips()) {
        if (chip->text().contains(u("Lee, Ann"))) QTest::mouseClick(chip, Qt::LeftButton);
    }
    // The chosen contact replaces the typed "lee" and gets quotes around its name, without which
    // the comma would split it into two tokens.
    EXPECT_EQ(state.toText(), u("ann@lee.io, \"Lee, Ann\" <ann.lee@x.io>, "));
    EXPECT_FALSE(rows.suggestions(RecipientField::to)->isVisible());
    EXPECT_TRUE(rows.field(RecipientField::to)->chips().at(1)->isValid());

    // In Cc, the strip moves there.
    QTest::mouseClick(rows.ccBccSwitch(), Qt::LeftButton);
    typeInto(rows, RecipientField::cc, u("chan"));
    EXPECT_EQ(suggestionTexts(rows, RecipientField::cc), QStringList{u("Bo Chan <bo@chan.io>")});
    EXPECT_TRUE(suggestionTexts(rows, RecipientField::to).isEmpty());
    QTest::mouseClick(rows.suggestions(RecipientField::cc)->chips().front(), Qt::LeftButton);
    EXPECT_EQ(state.ccText(), u("Bo Chan <bo@chan.io>, "));
    EXPECT_EQ(state.toText(), u("ann@lee.io, \"Lee, Ann\" <ann.lee@x.io>, "));
}

// Hiding the rows is a matter of display only: the state keeps the Bcc address, and the chip is
// there when the rows return.
TEST_F(RecipientRowsTest, TheSwitchHidesCcAndBccAndKeepsWhatTheyHold) {
    started();
    RecipientRows& rows = open();
    EXPECT_FALSE(rows.field(RecipientField::cc)->isVisible());
    EXPECT_EQ(rows.ccBccSwitch()->text(), u("抄送 / 密送"));
    QTest::mouseClick(rows.ccBccSwitch(), Qt::LeftButton);
    EXPECT_TRUE(rows.field(RecipientField::cc)->isVisible());
    EXPECT_TRUE(rows.field(RecipientField::bcc)->isVisible());
    EXPECT_EQ(rows.ccBccSwitch()->text(), u("隐藏抄送"));
    typeInto(rows, RecipientField::bcc, u("hidden@x.io,"));
    QTest::mouseClick(rows.ccBccSwitch(), Qt::LeftButton);
    EXPECT_FALSE(rows.field(RecipientField::bcc)->isVisible());
    EXPECT_EQ(state.bccText(), u("hidden@x.io, "));
    QTest::mouseClick(rows.ccBccSwitch(), Qt::LeftButton);
    EXPECT_EQ(chipTexts(rows.field(RecipientField::bcc)), QStringList{u("hidden@x.io")});
}

} // namespace
} // namespace tessary::testing

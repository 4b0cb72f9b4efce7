// The list model of the contacts page follows each new list by difference, with signals a view can
// trust, whether the change is a few rows or thousands of scattered ones.
#include "ContactsPageFixture.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

namespace tessary::testing {
namespace {

std::vector<MailContact> every(const std::vector<MailContact>& book, int step, int offset = 0) {
    std::vector<MailContact> kept;
    for (std::size_t i = std::size_t(offset); i < book.size(); i += std::size_t(step)) kept.push_back(book[i]);
    return kept;
}

TEST(ContactListModel, FollowsInsertsRemovalsMovesAndChangesAndKeepsHeldRowsOnTheirContact) {
    std::vector<MailContact> book;
    for (int i = 0; i < 400; ++i) book.push_back(contact("P" + std::to_string(i), "p" + std::to_string(i) + "@example.com"));
    ContactListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    model.apply(every(book, 1));
    const QPersistentModelIndex held = model.index(201);
    const std::vector<std::vector<MailContact>> steps = {
        every(book, 3),    // hundreds of scattered gaps
        every(book, 1),    // and filled again
        every(book, 2, 1), // every other row, from both sides
        {book[5], book[201], book[7]},
        {book[201], book[5]}, // a move
        {},
    };
    for (std::size_t n = 0; n < steps.size(); ++n) {
        model.apply(steps[n]);
        EXPECT_EQ(emailsOf(model.contacts()), emailsOf(steps[n])) << "step " << n;
        const auto at = std::find_if(steps[n].begin(), steps[n].end(), [&](const MailContact& c) { return c.id == book[201].id; });
        if (at != steps[n].end()) {
            ASSERT_TRUE(held.isValid()) << "step " << n;
            EXPECT_EQ(held.row(), int(at - steps[n].begin())) << "step " << n;
        }
    }

    // A changed contact under the same id is a change of its row.
    model.apply({book[1], book[2]});
    MailContact renamed = book[2];
    renamed.name = "Renamed";
    model.apply({book[1], renamed});
    EXPECT_EQ(model.contact(1).name, "Renamed");
}

} // namespace
} // namespace tessary::testing

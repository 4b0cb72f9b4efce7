// Every write of the store is all or nothing: a statement that fails part-way through an
// operation (here a trigger that raises) leaves every table as it was before the operation.
#include "MailStoreTestSupport.h"

namespace tessary::testing {
namespace {

class AtomicWrites : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // One message with a copy in the archive (same Message-ID), and one without copies.
        store->upsertMessages({makeMessage(inbox, 1, "copied", "<copied@x>"),
                               makeMessage(archive, 1, "copied", "<copied@x>"),
                               makeMessage(inbox, 2, "single", "<single@x>")});
        // Their full-text rows now, not by the store's indexer while an operation is compared.
        store->indexQueuedFullText();
    }

    // Every row of the tables an operation may touch, as text.
    std::string everyRow() {
        return querySqlite3(path,
                            "SELECT * FROM accounts; SELECT * FROM folders ORDER BY id;"
                            " SELECT * FROM messages ORDER BY id; SELECT * FROM messages_fts ORDER BY rowid;"
                            " SELECT * FROM attachments ORDER BY id; SELECT * FROM templates ORDER BY id;");
    }

    std::string copiedId() const { return MailMessage::identifier(inbox.id, 1); }
};

TEST_F(AtomicWrites, AFailureLaterInTheOperationChangesNothing) {
    struct Case {
        const char* operation;
        // Raises when the statement it guards runs (the trigger is named "injected").
        std::string trigger;
        std::function<void()> run;
    };
    const std::string recount = "CREATE TRIGGER injected BEFORE UPDATE OF unread_count ON folders"
                                " BEGIN SELECT RAISE(ABORT, 'injected'); END;";
    const std::string archiveCopy =
        "CREATE TRIGGER injected BEFORE UPDATE ON messages WHEN OLD.folder_id = '" + archive.id +
        "' BEGIN SELECT RAISE(ABORT, 'injected'); END;";
    const Case cases[] = {
        {"read flag, then the folder counts", recount, [this] { store->setMessageRead(copiedId(), true); }},
        {"read flag, then the copy's", archiveCopy, [this] { store->setMessageRead(copiedId(), true); }},
        {"star, then the copy's", archiveCopy, [this] { store->setMessageStarred(copiedId(), true); }},
        {"label, then the copy's", archiveCopy,
         [this] { store->setMessageLabel(copiedId(), MailLabelColor::red); }},
        {"snooze, then the copy's", archiveCopy,
         [this] { store->setMessageSnooze(copiedId(), Date::fromSecondsSince1970(5)); }},
        {"note, then the copy's", archiveCopy, [this] { store->setMessageNote(copiedId(), "remember"); }},
        {"read receipt, then the copy's", archiveCopy, [this] { store->markReadReceiptHandled(copiedId()); }},
        {"delete, then the folder counts", recount,
         [this] { store->deleteMessage(MailMessage::identifier(inbox.id, 2)); }},
        {"new message, then the folder counts", recount,
         [this] { store->upsertMessage(makeMessage(inbox, 3, "new", "<new@x>")); }},
        {"second of two folders",
         "CREATE TRIGGER injected BEFORE INSERT ON folders WHEN NEW.imap_name = 'Second'"
         " BEGIN SELECT RAISE(ABORT, 'injected'); END;",
         [this] {
             store->upsertFolders({makeFolder(account, "First", FolderRole::custom),
                                   makeFolder(account, "Second", FolderRole::custom)});
         }},
        {"account after its full-text rows",
         "CREATE TRIGGER injected BEFORE DELETE ON accounts BEGIN SELECT RAISE(ABORT, 'injected'); END;",
         [this] { store->deleteAccount(account.id); }},
        {"second built-in template",
         "CREATE TRIGGER injected BEFORE INSERT ON templates WHEN (SELECT COUNT(*) FROM templates) > 0"
         " BEGIN SELECT RAISE(ABORT, 'injected'); END;",
         [this] { store->ensureBuiltInTemplatesSeeded(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        runSqlite3(path, c.trigger);
        const std::string before = everyRow();
        try {
            c.run();
            ADD_FAILURE() << "the injected failure did not surface";
        } catch (const MailStoreError& error) {
            EXPECT_EQ(error.message(), "injected");
        }
        EXPECT_EQ(everyRow(), before);
        runSqlite3(path, "DROP TRIGGER injected;");
    }

    // Without the failure each runs through, the counters agreeing with the rows.
    store->setMessageRead(copiedId(), true);
    EXPECT_EQ(storedFolder(inbox.id).unreadCount, 1);
    EXPECT_EQ(storedFolder(archive.id).unreadCount, 0);
    store->ensureBuiltInTemplatesSeeded();
    EXPECT_EQ(store->fetchTemplates().size(), BuiltInTemplates::all().size());
}

} // namespace
} // namespace tessary::testing

// The reader's quick reply against the rigs: a message synced from Dovecot is answered from the
// bar, the reply reaches the SMTP rig after the undo countdown threaded under the message, a refused
// reply keeps its text, and text typed while a send is awaited outlives that send. A gate in front
// of the SMTP connection holds a send open for as long as a test needs.
#include "OutgoingRig.h"

#include "Localization/L10n.h"
#include "MIME/MIMEParser.h"
#include "MailViewModelProbe.h"
#include "QtTestSupport.h"
#include "ReaderAreasOf.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/SendingArea.h"
#include "ViewModels/SyncArea.h"
#include "Views/Reader/InlineQuickReplyBar.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QAbstractButton>
#include <QDir>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace tessary::testing {
namespace {

using namespace std::chrono_literals;

// Runs an awaitable operation to its end and reports whether it ended in time. The result says
// nothing about success: a std::exception from the operation is swallowed, so callers check the
// outcome themselves, as deliver does by looking for the subject.
template <typename Start> bool completes(Start start) {
    bool done = false;
    // The closure is a named local because a coroutine lambda reads its captures from the closure
    // object. Calling it as a temporary would leave those captures dangling after the first
    // suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await start();
        } catch (const std::exception&) {
        }
        // Set after the catch block, so an operation that throws also ends the wait below instead
        // of running into its timeout.
        done = true;
    };
    // A QCoro task starts eagerly: the body runs up to its first suspension here, and dropping the
    // returned task does not cancel the rest.
    run();
    return waitUntil([&] { return done; });
}

// Holds every SMTP connection back while closed (on the engine's worker thread, never the GUI's).
class SendGate {
public:
    // Affects connections that reach pass() from now on, so a test calls it before it clicks send.
    void close() {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open() {
        {
            // The inner scope releases the mutex before the notification, so a woken thread can
            // take the lock straight away.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    // Called while the engine makes its SMTP client. An open gate lets the caller through without
    // blocking. A closed one holds it for 30 seconds at the longest, after which the connection
    // goes ahead anyway, so a forgotten open() cannot hang the worker thread for good.
    void pass() {
        std::unique_lock lock(m_mutex);
        // Counted under the same mutex that waiting() takes, and the wait releases that mutex, so
        // the GUI thread can read the count while a send is held.
        ++m_waiting;
        m_changed.wait_for(lock, 30s, [this] { return m_open; });
        --m_waiting;
    }
    // Reads 1 once a send has got as far as creating its client. Tests poll for that before they
    // check the state of a send under way.
    int waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Starts open, so tests that never touch the gate send without delay.
    bool m_open = true;
    int m_waiting = 0;
};

// Builds a view model over a fresh store and an in-memory secret store, with the real reader pane
// on top. The usual order in a test is rigAccount, deliver, show, type, send, and each step needs
// what the one before it set up.
class QuickReplyOverRigs : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsWithoutBackgroundSync();
        // The tests compare banner texts in Chinese, so the language is fixed before the model
        // exists.
        L10n::shared().setPreference(AppLanguage::zhHans);
        std::filesystem::create_directories(directory);
        store = std::make_shared<MailStore>(directory / "mail.sqlite");
        // The gate sits in the client factory, ahead of the rig's own client. The lambda keeps its
        // own shared pointer, so the gate lives as long as the factory does.
        auto engine = MailViewModelProbe::makeEngine(
            store, secrets,
            MailSyncEngine::Options{.makeSMTPClient = [gate = gate](const MailAccount& account, double timeout) {
                gate->pass();
                return rigSMTPClient(account, timeout);
            }});
        model =
            std::make_unique<MailViewModel>(MailWorkspace::over(store, secrets, engine), desktop.services());
        // The countdown's second and the dispatcher's pause shortened, which no intent does.
        MailViewModelProbe::setSendTiming(*model, 20ms, 50ms);
    }
    void TearDown() override {
        // Opened first, because a test that stopped early with the gate closed would otherwise
        // leave the worker thread waiting in pass() during teardown.
        gate->open();
        // The pane is built over the model's areas and the model over the store, so they go in
        // that order, and the directory last, once the fixture has let go of the database in it.
        pane.reset();
        model.reset();
        store.reset();
        std::filesystem::remove_all(directory);
        QSettings().clear();
    }

    // A rig user whose mail goes out through the SMTP rig from an address no other test uses.
    MailAccount rigAccount(const std::string& user) {
        MailAccount account = smtpRigAccount(user, smtp, "Replier " + user);
        // The password is stored under the account's id and the account is written straight to the
        // store. The reload is what makes the model pick it up.
        secrets->savePassword(DovecotRig::password(user), account.id);
        store->upsertAccount(account);
        EXPECT_TRUE(completes([&] { return model->reloadAll(); }));
        return account;
    }

    // Puts a message from `from` into the user's Dovecot inbox, syncs it and returns the stored copy.
    // Each run's subject is its own: the shared mailbox keeps earlier runs' mail.
    MailMessage deliver(const MailAccount& account, const std::string& user, const std::string& from,
                        const std::string& subject) {
        const std::string tag = Uuid::random().string().substr(0, 8);
        const std::string fullSubject = subject + " " + tag;
        // The Cc recipient is there so that a test can show the quick reply leaves it out, and the
        // References entry so that the reply has a thread to extend.
        const std::string raw = "From: Asker <" + from + ">\r\nTo: Replier <" + account.emailAddress +
                                ">\r\nCc: Other <other@rcpt.test>\r\nSubject: " + fullSubject +
                                "\r\nDate: Tue, 2 Jan 2024 10:00:00 +0000\r\nMessage-ID: <" + tag +
                                "@rcpt.test>\r\nReferences: <start-" + tag + "@rcpt.test>\r\n"
                                "Content-Type: text/plain; charset=utf-8\r\n\r\nCan you make it on Friday?\r\n";
        {
            auto client = DovecotRig::loggedIn(user);
            client->appendMessage("INBOX", bytesFromString(raw), {});
            client->logout();
        }
        EXPECT_TRUE(completes([&] { return model->sync().syncAccount(account, true); }));
        std::optional<MailMessage> synced;
        EXPECT_TRUE(waitUntil([&] {
            for (const MailMessage& m : model->list().messages())
                if (m.subject == fullSubject) synced = m;
            return synced.has_value();
        }));
        // The function returns a value, so it cannot use the ASSERT macros. After a failed wait
        // the caller gets an empty message rather than a read of an empty optional.
        return synced.value_or(MailMessage{});
    }

    // Shows the message in the main window's reader, with its body loaded.
    InlineQuickReplyBar& show(const MailMessage& message) {
        // The pane is created once and reused, so a later call moves the same reader, and the same
        // bar, on to another message.
        if (!pane) {
            pane = std::make_unique<ReaderPaneView>(readerAreasOf(*model));
            pane->resize(1000, 760);
            pane->show();
        }
        EXPECT_TRUE(completes([&] { return model->list().selectMessage(message.id, false); }));
        // The id check matters when the pane already showed another message, whose finished
        // analysis would otherwise satisfy the wait.
        EXPECT_TRUE(waitUntil([&] {
            const ReaderAnalysis* a = pane->context().analysis();
            return a && a->message.id == message.id && !a->isLoading;
        }));
        auto* bar = pane->findChild<InlineQuickReplyBar*>();
        EXPECT_NE(bar, nullptr);
        EXPECT_TRUE(waitUntil([&] { return bar->isVisible(); }));
        return *bar;
    }
    static void type(InlineQuickReplyBar& bar, const QString& text) {
        // Typing goes on at the end of the field, so a second call appends: "First thought." and "
        // Second thought." become one text.
        bar.field()->moveCursor(QTextCursor::End);
        QTest::keyClicks(bar.field(), text);
    }
    static void send(InlineQuickReplyBar& bar) {
        QAbstractButton* button = bar.sendButton();
        // A disabled button ignores clicks, so this fails here rather than in a later wait. A
        // failed assertion leaves this helper, not the calling test.
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // Returns nullopt when no draft entry exists, which differs from an entry with empty text.
    // Checking for false therefore proves the entry is gone.
    std::optional<QString> draft(const std::string& id) const {
        const auto found = model->reader().quickReplyDrafts().find(id);
        if (found == model->reader().quickReplyDrafts().end()) return std::nullopt;
        return found->second;
    }
    // An absent notice gives an empty string, so polls with contains or startsWith simply stay
    // false until a banner appears.
    QString banner() const {
        return model->presentation().bannerNotice() ? model->presentation().bannerNotice()->message
                                                    : QString();
    }
    // The n-th message the rig accepted from the account, read back as the reader would.
    ParsedMIME receivedFrom(const MailAccount& account, int n = 1) const {
        // A missing message is recorded as a failure and an empty text is parsed in its place, so
        // the checks that follow can still run.
        const std::optional<ReceivedMessage> received = smtp.received(account.emailAddress, n);
        EXPECT_TRUE(received);
        return MIMEParser::parse(bytesFromString(received ? received->data : std::string()), "received");
    }

    SMTPRig smtp;
    std::shared_ptr<SendGate> gate = std::make_shared<SendGate>();
    // The random part gives each fixture object its own directory, so no stored mail carries over
    // from another test.
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tessary-quickreply-" + Uuid::random().string());
    std::shared_ptr<MailStore> store;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    RecordingDesktop desktop;
    std::unique_ptr<MailViewModel> model;
    std::unique_ptr<ReaderPaneView> pane;
};

TEST_F(QuickReplyOverRigs, TheReplyReachesTheServerAfterTheCountdownThreadedUnderTheMessage) {
    const MailAccount account = rigAccount("u140");
    const std::string asker = "asker-" + Uuid::random().string().substr(0, 8) + "@rcpt.test";
    const MailMessage original = deliver(account, "u140", asker, "Friday dinner");
    InlineQuickReplyBar& bar = show(original);

    // The surrounding spaces are deliberate: the sent text is expected without them.
    type(bar, QStringLiteral("  Friday works, see you at eight.  "));
    send(bar);
    // Queued behind the countdown: the bar is empty at once, nothing has gone out yet.
    ASSERT_TRUE(waitUntil([&] { return model->sending().pendingSend().has_value(); }));
    EXPECT_EQ(bar.field()->toPlainText(), QString());
    EXPECT_FALSE(draft(original.id));
    EXPECT_FALSE(smtp.received(account.emailAddress));

    ASSERT_TRUE(waitUntil([&] { return smtp.received(account.emailAddress).has_value(); }));
    const ReceivedMessage received = *smtp.received(account.emailAddress);
    // The original also names the account in To and another address in Cc. The reply goes to its
    // sender alone.
    EXPECT_EQ(received.rcptTos, (std::vector<std::string>{asker}));
    const ParsedMIME reply = receivedFrom(account);
    EXPECT_EQ(reply.subject, "Re: " + original.subject);
    EXPECT_EQ(reply.inReplyTo, original.messageIdHeader);
    ASSERT_TRUE(original.references && original.messageIdHeader);
    // The original's References value comes first, then its own Message-ID, separated by one
    // space.
    EXPECT_EQ(reply.references, *original.references + " " + *original.messageIdHeader);
    ASSERT_EQ(reply.to.size(), 1u);
    EXPECT_EQ(reply.to[0].address, asker);
    EXPECT_TRUE(reply.cc.empty());
    // The trimmed text, then the quoted message, in both bodies.
    EXPECT_TRUE(reply.textBody.value_or("").starts_with("Friday works, see you at eight.\n\n")) << *reply.textBody;
    EXPECT_NE(reply.textBody.value_or("").find("> Can you make it on Friday?"), std::string::npos);
    EXPECT_NE(reply.htmlBody.value_or("").find("Friday works, see you at eight."), std::string::npos);
    // Waited for separately, since the rig can have the message before the view model has reported
    // success.
    ASSERT_TRUE(waitUntil([&] { return banner().contains(QStringLiteral("发送成功")); }));
    EXPECT_TRUE(desktop.openedComposers.empty());
}

TEST_F(QuickReplyOverRigs, ARefusedReplyKeepsItsTextOrReopensAfterTheCountdown) {
    const MailAccount account = rigAccount("u141");
    // The sender becomes the reply's recipient, and this is the address the rig refuses.
    const MailMessage original = deliver(account, "u141", "reject-me@rcpt.test", "Refused");
    InlineQuickReplyBar& bar = show(original);

    // Sent at once, the refusal reaches the bar: its banner, and the text stays for another try.
    model->preferences().setUndoSendDelay(UndoSendDelay::off);
    type(bar, QStringLiteral("Will this arrive?"));
    send(bar);
    ASSERT_TRUE(waitUntil([&] { return banner().startsWith(QStringLiteral("快速回复失败：")); }));
    EXPECT_TRUE(model->presentation().bannerNotice()->isError);
    // The banner alone does not show that the bar has finished, so the state of the field and
    // button is read only after the sending flag has dropped.
    ASSERT_TRUE(waitUntil([&] { return !bar.isSendingQuickReply(); }));
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("Will this arrive?"));
    EXPECT_EQ(draft(original.id), QStringLiteral("Will this arrive?"));
    EXPECT_TRUE(bar.sendButton()->isEnabled());
    EXPECT_TRUE(desktop.openedComposers.empty());

    // Behind the countdown the bar is emptied first; the refusal then reopens the reply to edit.
    model->preferences().setUndoSendDelay(UndoSendDelay::fiveSeconds);
    // Nothing is typed again: the field still holds the text that the refused send left behind.
    send(bar);
    ASSERT_TRUE(waitUntil([&] { return !desktop.openedComposers.empty(); }));
    EXPECT_EQ(bar.field()->toPlainText(), QString());
    EXPECT_TRUE(desktop.openedComposers.back().initialBody.startsWith(QStringLiteral("Will this arrive?\n\n")));
    EXPECT_EQ(desktop.openedComposers.back().initialTo, QStringLiteral("\"Asker\" <reject-me@rcpt.test>"));
    EXPECT_TRUE(banner().startsWith(QStringLiteral("发送失败："))) << banner().toStdString();
}

TEST_F(QuickReplyOverRigs, TextTypedWhileTheSendIsAwaitedOutlivesIt) {
    const MailAccount account = rigAccount("u142");
    const MailMessage original = deliver(account, "u142", "asker@rcpt.test", "Typing on");
    InlineQuickReplyBar& bar = show(original);
    model->preferences().setUndoSendDelay(UndoSendDelay::off);

    // Closed before the click, otherwise the connection could be through before the test gets to
    // hold it.
    gate->close();
    type(bar, QStringLiteral("First thought."));
    send(bar);
    // From here the send is stuck in the client factory, so the checks below cannot race with its
    // completion.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(bar.isSendingQuickReply());
    EXPECT_FALSE(bar.sendButton()->isEnabled());
    // The field stays editable while the send is out.
    type(bar, QStringLiteral(" Second thought."));
    const QString folder = QStringLiteral(TESSARY_BINARY_DIR "/screenshots/reader");
    // Saving an image does not create missing directories.
    QDir().mkpath(folder);
    EXPECT_TRUE(bar.grab().save(folder + QStringLiteral("/quickreply-sending.png")));
    EXPECT_EQ(draft(original.id), QStringLiteral("First thought. Second thought."));

    gate->open();
    // Delivery and the bar's own completion are separate events, and the checks below need both to
    // be over.
    ASSERT_TRUE(waitUntil([&] { return smtp.received(account.emailAddress).has_value() && !bar.isSendingQuickReply(); }));
    const std::string sent = receivedFrom(account).textBody.value_or("");
    EXPECT_TRUE(sent.starts_with("First thought.\n\n")) << sent;
    EXPECT_EQ(sent.find("Second thought."), std::string::npos);
    // The mail carries the text as it stood at the click. The field has changed since, so it is
    // not cleared, and the part already sent stays in it too.
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("First thought. Second thought."));
    EXPECT_EQ(draft(original.id), QStringLiteral("First thought. Second thought."));
    EXPECT_TRUE(bar.sendButton()->isEnabled());
}

TEST_F(QuickReplyOverRigs, MovingOnDuringASendClearsOnlyTheSentMessagesDraft) {
    const MailAccount account = rigAccount("u143");
    const MailMessage first = deliver(account, "u143", "asker@rcpt.test", "First question");
    const MailMessage second = deliver(account, "u143", "asker@rcpt.test", "Second question");
    InlineQuickReplyBar& bar = show(first);
    model->preferences().setUndoSendDelay(UndoSendDelay::off);

    gate->close();
    type(bar, QStringLiteral("Answer one"));
    send(bar);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // The same bar now serves the second message while the first one's reply is still held at the
    // gate.
    show(second);
    type(bar, QStringLiteral("Answer two"));

    gate->open();
    ASSERT_TRUE(waitUntil([&] { return smtp.received(account.emailAddress).has_value() && !bar.isSendingQuickReply(); }));
    EXPECT_TRUE(receivedFrom(account).textBody.value_or("").starts_with("Answer one\n\n"));
    // The finished send removes the draft of the message it answered, although the reader has
    // moved on, and leaves the text typed under the second message alone.
    EXPECT_FALSE(draft(first.id));
    EXPECT_EQ(draft(second.id), QStringLiteral("Answer two"));
    EXPECT_EQ(bar.field()->toPlainText(), QStringLiteral("Answer two"));
    // Going back confirms that the field follows the draft entry: the first message has none left,
    // so its field is empty.
    show(first);
    EXPECT_EQ(bar.field()->toPlainText(), QString());
}

} // namespace
} // namespace tessary::testing

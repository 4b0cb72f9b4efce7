// .eml files named after subjects: the single export's suggestion, the batch names in any time
// zone, the forwarded attachment; and a batch export that never replaces a file and reports a
// failed write, also one among successes.
#include "Localization/L10n.h"
#include "MIME/MIMEParser.h"
#include "MailModelBuilders.h"
#include "QtTestSupport.h"
#include "ScopedTimeZone.h"
#include "TestAreaContext.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/resource.h>

namespace tessary {
namespace {

using testing::ActionAreas;
using testing::ScopedTimeZone;
using testing::TestAreaContext;
using testing::waitUntil;
using namespace std::string_literals;

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// One grapheme cluster of seven bytes: "e" and three combining acute accents.
const std::string accented = "e\xCC\x81\xCC\x81\xCC\x81";
// One grapheme of eight bytes: a thumbs-up with a skin tone, as in a subject of emoji.
const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";

TEST(ExportFileNames, SubjectsBecomeOnePlainNameOfAtMost255Bytes) {
    ScopedTimeZone zone("UTC");
    const struct {
        const char* name;
        std::string subject;
        std::string single, batch, forwarded;
    } cases[] = {
        {"slash and colon", "Q3: plan/budget", "Q3- plan-budget.eml", "2023-11-14_Q3- plan-budget.eml",
         "Q3- plan-budget.eml"},
        {"blank", " \t\n ", "Tessary-Export.eml", "2023-11-14_Mail.eml", "Forwarded-Mail.eml"},
        // Cc (NUL, U+0001, DEL) and Cf (zero-width space, right-to-left override, BOM) go.
        {"control and format characters", "a\0b\x01\x7F" "c\xE2\x80\x8B" "d\xE2\x80\xAE" "e\xEF\xBB\xBF" "f"s,
         "abcdef.eml", "2023-11-14_abcdef.eml", "abcdef.eml"},
        {"leading dots", " ..hidden", "hidden.eml", "2023-11-14_hidden.eml", "hidden.eml"},
        {"dots only", "..", "Tessary-Export.eml", "2023-11-14_Mail.eml", "Forwarded-Mail.eml"},
        // 35 whole clusters fit before ".eml"; a cut by code points would leave an accent behind.
        {"long clusters", repeated(accented, 100), repeated(accented, 35) + ".eml",
         "2023-11-14_" + repeated(accented, 34) + ".eml", repeated(accented, 35) + ".eml"},
        {"emoji", repeated(thumbsUp, 100), repeated(thumbsUp, 31) + ".eml",
         "2023-11-14_" + repeated(thumbsUp, 30) + ".eml", repeated(thumbsUp, 31) + ".eml"},
        {"short enough stays whole", repeated("x", 60), repeated("x", 60) + ".eml",
         "2023-11-14_" + repeated("x", 48) + ".eml", repeated("x", 50) + ".eml"},
    };
    TestAreaContext context;
    ActionAreas made(context);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message;
        message.subject = c.subject;
        message.date = Date::fromSecondsSince1970(1'700'000'000); // 2023-11-14 22:13:20 UTC
        message.textBody = "body";
        const std::string single = MessageActions::suggestedExportFileName(c.subject).toStdString();
        const std::string batch = MessageActions::batchExportFileName(message).toStdString();
        const ComposeContext forward = made.windows.forwardAsAttachmentContext(message);
        ASSERT_EQ(forward.initialAttachments.size(), 1u);
        EXPECT_EQ(single, c.single);
        EXPECT_EQ(batch, c.batch);
        EXPECT_EQ(forward.initialAttachments[0].filename, c.forwarded);
        for (const std::string& name : {single, batch, forward.initialAttachments[0].filename})
            EXPECT_LE(name.size(), 255u);
    }
}

// The batch name carries the day in the system's time zone, whatever zone the tests run in.
TEST(ExportFileNames, TheBatchDayIsTheDayInTheSystemTimeZone) {
    const struct {
        const char* zone;
        const char* name;
    } cases[] = {
        {"UTC", "2023-11-14_Plan.eml"},
        {"Asia/Shanghai", "2023-11-15_Plan.eml"},
        {"America/Los_Angeles", "2023-11-14_Plan.eml"},
        {"Pacific/Kiritimati", "2023-11-15_Plan.eml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTimeZone zone(c.zone);
        MailMessage message;
        message.subject = "Plan";
        message.date = Date::fromSecondsSince1970(1'700'000'000);
        EXPECT_EQ(MessageActions::batchExportFileName(message).toStdString(), c.name);
    }
}

// Writes past `bytes` into a file fail with EFBIG while it lives, instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
};

class BatchExport : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().clear();
        L10n::shared().setPreference(AppLanguage::zhHans);
        folder = std::filesystem::path(directory.path().toStdString());
        context = std::make_unique<TestAreaContext>();
        made = std::make_unique<ActionAreas>(*context);
    }
    void TearDown() override {
        EXPECT_TRUE(context->finishStoreWork());
        made.reset();
        context.reset();
    }
    // An inbox message; each one made is a second older than the one before, so the list holds
    // them in the order they were made.
    MailMessage message(const std::string& id, const std::string& subject) {
        MailMessage m = testing::makeMessage(inbox, ++lastUid, subject);
        m.id = id;
        m.date = Date::fromSecondsSince1970(1'700'000'000 - lastUid); // 2023-11-15 in Shanghai
        m.textBody = "body of " + id;
        m.isBodyLoaded = true;
        return m;
    }
    // Stores the messages and reads them into the list; the list holds them in the order given.
    void listed(const std::vector<MailMessage>& messages) {
        context->seed({account}, {inbox}, messages);
        list().reloadMessages();
        ASSERT_TRUE(context->finishStoreWork());
        ASSERT_EQ(list().messages().size(), messages.size());
        for (std::size_t i = 0; i < messages.size(); ++i) ASSERT_EQ(list().messages()[i]->id, messages[i].id);
    }
    // Checks every listed message, runs the batch export into `target` and waits for its banner.
    void exportListed(const QString& target) {
        std::vector<std::string> ids;
        for (const MailMessage& m : list().messages()) ids.push_back(m.id);
        for (const std::string& id : ids) list().startSelectionWith(id);
        context->recording().folderChoice = target;
        presentation().dismissBanner();
        made->actions.batchExportCheckedToEML();
        ASSERT_TRUE(waitUntil([&] { return presentation().bannerNotice().has_value(); }));
    }
    void exportAll(const std::vector<MailMessage>& messages, const QString& target) {
        listed(messages);
        exportListed(target);
    }
    std::string contents(const std::string& name) const {
        std::ifstream in(folder / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    }
    MessageListArea& list() { return made->list; }
    PresentationArea& presentation() { return made->presentation; }
    QString banner() {
        return presentation().bannerNotice() ? presentation().bannerNotice()->message : QString();
    }

    ScopedTimeZone zone{"Asia/Shanghai"};
    const MailAccount account = testing::makeAccount();
    const MailFolder inbox = testing::makeFolder(account, "INBOX", FolderRole::inbox);
    std::uint32_t lastUid = 0;
    std::unique_ptr<TestAreaContext> context;
    std::unique_ptr<ActionAreas> made;
    QTemporaryDir directory;
    QTemporaryDir outside;
    std::filesystem::path folder;
};

TEST_F(BatchExport, NoFileIsReplacedOrWrittenThroughAndEveryMessageGetsAFile) {
    {
        std::ofstream mine(folder / "2023-11-15_Plan.eml");
        mine << "mine";
    }
    // A link planted under the second clash name, pointing out of the folder.
    const std::filesystem::path target = std::filesystem::path(outside.path().toStdString()) / "target.eml";
    std::filesystem::create_symlink(target, folder / "2023-11-15_Plan_2.eml");

    exportAll({message("m0", "Plan"), message("m1", "Plan"), message("m2", "Plan"), message("m3", repeated(thumbsUp, 100))},
              QString::fromStdString(folder.string()));

    const std::string emoji = "2023-11-15_" + repeated(thumbsUp, 30) + ".eml";
    EXPECT_EQ(names(), (std::set<std::string>{"2023-11-15_Plan.eml", "2023-11-15_Plan_1.eml", "2023-11-15_Plan_2.eml",
                                              "2023-11-15_Plan_3.eml", "2023-11-15_Plan_4.eml", emoji}));
    EXPECT_EQ(contents("2023-11-15_Plan.eml"), "mine");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
    const struct {
        std::string file;
        const char* body;
    } written[] = {{"2023-11-15_Plan_1.eml", "body of m0"},
                   {"2023-11-15_Plan_3.eml", "body of m1"},
                   {"2023-11-15_Plan_4.eml", "body of m2"},
                   {emoji, "body of m3"}};
    for (const auto& w : written) {
        const ParsedMIME parsed = MIMEParser::parse(bytesFromString(contents(w.file)), "x");
        EXPECT_EQ(parsed.textBody.value_or("").substr(0, 10), w.body) << w.file;
    }
    const QString folderName = QString::fromStdString(folder.filename().string());
    EXPECT_EQ(banner(), QStringLiteral("已批量导出 4 封 .eml 邮件至「") + folderName + QStringLiteral("」"));
    EXPECT_FALSE(presentation().bannerNotice()->isError);
    EXPECT_FALSE(list().isSelectionMode());
    EXPECT_TRUE(list().checkedMessageIds().empty());
}

TEST_F(BatchExport, AFailedWriteIsReportedAsAnError) {
    const std::filesystem::path gone = folder / "gone";
    exportAll({message("m0", "Plan"), message("m1", "Report")}, QString::fromStdString(gone.string()));
    EXPECT_TRUE(presentation().bannerNotice()->isError);
    EXPECT_TRUE(banner().startsWith(QStringLiteral("已批量导出 0 封 .eml 邮件至「gone」；导出 .eml 失败："))) << banner().toStdString();
    EXPECT_FALSE(list().isSelectionMode());
}

// Two large messages cannot be written, the two small ones around them are: the banner counts the
// written ones, is an error and names the first write that failed; a failed write leaves no file.
TEST_F(BatchExport, AWriteThatFailsAmongSuccessesIsReportedWithTheFirstError) {
    std::vector<MailMessage> messages{message("m0", "Plan"), message("m1", "Big"), message("m2", "Report"),
                                      message("m3", "Huge")};
    messages[1].textBody = repeated("a line of the large body\n", 16 * 1024);
    messages[3].textBody = messages[1].textBody;
    listed(messages); // the store's writes stay outside the limit
    {
        FileSizeLimit limit(64 * 1024);
        exportListed(QString::fromStdString(folder.string()));
    }
    EXPECT_EQ(names(), (std::set<std::string>{"2023-11-15_Plan.eml", "2023-11-15_Report.eml"}));
    ASSERT_TRUE(presentation().bannerNotice());
    EXPECT_TRUE(presentation().bannerNotice()->isError);
    const QString folderName = QString::fromStdString(folder.filename().string());
    const QString text = banner();
    EXPECT_TRUE(text.startsWith(QStringLiteral("已批量导出 2 封 .eml 邮件至「") + folderName +
                                QStringLiteral("」；导出 .eml 失败：")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2023-11-15_Big.eml"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Huge"))) << text.toStdString();
    EXPECT_FALSE(list().isSelectionMode());
}

} // namespace
} // namespace tessary

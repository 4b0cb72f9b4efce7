// Filling the address book from recent mail and from vCard or CSV files, and the vCard export.
#include "ContactsPageFixture.h"

#include "Views/Workspace/ContactsExchange.h"

#include "Platform/Charset.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace tessary::testing {
namespace {

using namespace Qt::StringLiterals;

// A Chinese spreadsheet's CSV export: GB18030, 68 bytes, which read as UTF-16 would pass too.
const std::string gb18030Csv = "\xD0\xD5\xC3\xFB,\xD3\xCA\xCF\xE4,\xB7\xD6\xD7\xE9\n"
                               "\xD5\xC5\xCE\xB0,zhang@example.cn,\xBF\xCD\xBB\xA7\n"
                               "\xC0\xEE\xC4\xC8,li.na@example.cn,\xCD\xAC\xCA\xC2";
// Latin-1 that is neither UTF-8 nor GB18030 ("\xE9," has no GB18030 reading).
const std::string latin1Csv = "name,email\nRen\xE9"
                              "e Dupont,renee@example.fr\nJos\xE9,jose@example.es\n";

// Every 16-bit unit is split into its high and low byte, so the result does not depend on the byte
// order of the machine running the test. For 张, U+5F20, the bytes after the mark are 20 5F in
// little-endian order and 5F 20 in big-endian order.
std::string utf16(const std::u16string& text, bool bigEndian) {
    // The mark goes first, and neither form holds a zero byte, so building the string from a plain
    // literal loses nothing.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char high = char(unit >> 8), low = char(unit & 0xFF);
        // The braces build a string of exactly two chars, zeros included. An ASCII letter such as
        // Z is 00 5A, and a constructor that stops at NUL would drop half of it.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Both ë and 张 are in the name, so one card shows whether Latin and Han text each survive the
// decoding.
const std::u16string vCard = u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zoë 张\r\nEMAIL:zoe@example.com\r\nEND:VCARD\r\n";

// The expected texts start with the first letter, so the byte order mark must be consumed and not
// handed on as a character. The two unmarked, non-UTF-8 rows can be read right only by detection.
TEST(ContactsFile, TextIsReadAsUTF8ThenMarkedUTF16ThenAsTheDetectorFinds) {
    const struct {
        const char* name;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"UTF-8", "名字,x@y.z", "名字,x@y.z"},
        {"UTF-16 little-endian with a mark", utf16(u"Zoë,张", false), "Zoë,张"},
        {"UTF-16 big-endian with a mark", utf16(u"Zoë,张", true), "Zoë,张"},
        {"GB18030 of even length", gb18030Csv,
         "姓名,邮箱,分组\n张伟,zhang@example.cn,客户\n李娜,li.na@example.cn,同事"},
        {"Latin-1", latin1Csv, "name,email\nRenée Dupont,renee@example.fr\nJosé,jose@example.es\n"},
    };
    // EXPECT and the case name let the loop go on after a failure, so one run reports each charset
    // that broke.
    for (const auto& c : cases) EXPECT_EQ(decodeContactsFile(c.bytes), c.expected) << c.name;
}

// The bytes of a text in a charset, as another program would have written the file.
std::string encoded(const char* text, const char* charset) {
    // Charsets beyond the Unicode ones and Latin-1 are known to QStringEncoder only when Qt is
    // built with ICU. Without it the encoder is invalid, and the check below names the charset
    // instead of leaving a puzzling mismatch later.
    QStringEncoder encoder(charset);
    EXPECT_TRUE(encoder.isValid()) << charset;
    // encode() returns a lazy object that does the work when converted. Naming the type QByteArray
    // forces the conversion here; with auto, hasError() would be asked before anything was
    // encoded. No flag asks for a byte order mark, so the UTF-16 cases stay unmarked.
    const QByteArray bytes = encoder.encode(QString::fromUtf8(text));
    // An error here means the case's text holds a character the charset lacks, so the case itself
    // is wrong and not the decoder.
    EXPECT_FALSE(encoder.hasError()) << charset;
    // The size is passed along because UTF-16 text holds zero bytes, at which a plain C string
    // would end.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A file that is not UTF-8 is read in the charset ICU's detector finds likeliest among those that
// read it as names of their script; a few names are enough.
TEST(ContactsFile, EachCharsetIsReadWithTheNamesOfItsScript) {
    // Each text is both the source and the expected result: it is encoded into the charset and
    // must come back as the same UTF-8. The rows with a single name give the detector the least to
    // go on, so they are the first to suffer when its choice among charsets is changed.
    const struct {
        const char* name;
        const char* charset;
        const char* text;
    } files[] = {
        {"Latin-1, letters after the accents", "ISO-8859-1",
         "name,email\nMüller,mueller@example.com\nFrançois,francois@example.fr\nZoë Ann,zoe@example.com\n"},
        {"Latin-1, one name", "ISO-8859-1", "Name,E-Mail\nMüller,mueller@example.com\n"},
        {"Latin-1, François alone", "ISO-8859-1", "Name,E-Mail\nFrançois,francois@example.fr\n"},
        {"Latin-1, Zoë Ann alone", "ISO-8859-1", "Zoë Ann,zoe@example.com\n"},
        {"Latin-1, Nordic names", "ISO-8859-1", "Søren Kierkegaard,soren@example.dk\nBjörn Ångström,bjorn@example.se\n"},
        {"windows-1252, quotes and a dash", "windows-1252",
         "name,email\n“Zoë” Ann,zoe@example.com\nJosé Núñez – CEO,jose@example.es\n"},
        {"GB18030", "GB18030", "姓名,邮箱\n张伟,zhangwei@example.cn\n李娜,lina@example.cn\n王芳,wang@example.cn\n"},
        {"GB18030, one name", "GB18030", "王芳,wang@example.cn\n"},
        {"GB18030, three names", "GB18030", "刘洋,liu@example.cn\n陈静,chen@example.cn\n杨帆,yang@example.cn\n"},
        {"Big5", "Big5", "姓名,電子郵件\n陳志明,chen@example.tw\n林美玲,lin@example.tw\n黃淑芬,huang@example.tw\n"},
        {"Big5, one name", "Big5", "黃淑芬,huang@example.tw\n"},
        {"Shift_JIS", "Shift_JIS", "名前,メール\n山田太郎,yamada@example.jp\n佐藤花子,sato@example.jp\n"},
        {"Shift_JIS, kanji alone", "Shift_JIS", "鈴木一郎,suzuki@example.jp\n"},
        {"Shift_JIS, katakana", "Shift_JIS", "タナカ ソウタ,tanaka@example.jp\n"},
        {"EUC-KR", "EUC-KR", "이름,이메일\n김민준,kim@example.kr\n이서연,lee@example.kr\n"},
        {"EUC-KR, one name", "EUC-KR", "박지훈,park@example.kr\n"},
        {"UTF-16LE without a mark", "UTF-16LE", "name,email\n张伟,zhangwei@example.cn\n"},
        {"UTF-16BE without a mark", "UTF-16BE", "name,email\nMüller,mueller@example.com\n"},
    };
    for (const auto& file : files) {
        // ASSERT ends the whole test here, because a case that is plain UTF-8 would pass without
        // the detector ever being tried.
        const std::string bytes = encoded(file.text, file.charset);
        // Not UTF-8 text: invalid as UTF-8, or holding NUL (UTF-16 of ASCII and CJK is valid UTF-8).
        ASSERT_TRUE(!charset::decodeUtf8(bytes) || bytes.find('\0') != std::string::npos) << file.name;
        EXPECT_EQ(decodeContactsFile(bytes), file.text) << file.name;
    }
}

TEST(ContactsFile, TheExtensionOrTheCapitalMarkerChoosesVCard) {
    const std::string card = "BEGIN:VCARD\nFN:Ann\nEMAIL:ann@example.com\nEND:VCARD\n";
    const std::string smallMarker = "begin:vcard,ann@example.com\n";
    EXPECT_EQ(emailsOf(readContactsFile(QStringLiteral("/tmp/book.VCF"), "FN:Ann\nEMAIL:ann@example.com\n").contacts).size(), 0u);
    EXPECT_EQ(emailsOf(readContactsFile(QStringLiteral("/tmp/book.VCF"), card).contacts), std::vector<std::string>{"ann@example.com"});
    // at() throws on an empty list, which the test framework reports as a failure, where an index
    // would be undefined behaviour.
    EXPECT_EQ(readContactsFile(QStringLiteral("/tmp/book.txt"), card).contacts.at(0).name, "Ann");
    // Read as CSV: the address is found in its cell, the name is not the card's.
    const auto asCsv = readContactsFile(QStringLiteral("/tmp/book.txt"), smallMarker).contacts;
    ASSERT_EQ(asCsv.size(), 1u);
    EXPECT_EQ(asCsv[0].email, "ann@example.com");
}

// The recent list has 45 addresses, person0 to person44, and the book knows the first 40 in
// capitals. Nothing is new at first, although person40 to person44 are in no book, so the limit
// counts addresses looked at and not contacts found.
TEST(ContactsFile, OnlyTheFirstFortyRecentAddressesAreLookedAt) {
    // The group given to the new contact is a translated text, so the language is fixed before the
    // Chinese name is compared.
    L10n::shared().setPreference(AppLanguage::zhHans);
    std::vector<EmailAddress> recent;
    std::vector<MailContact> book;
    for (int i = 0; i < 45; ++i) {
        const std::string address = "person" + std::to_string(i) + "@example.com";
        // Only person41 has a display name. It lies beyond the first forty, so the name must not
        // win it a place.
        recent.push_back(EmailAddress{.name = i == 41 ? std::optional<std::string>("Named") : std::nullopt, .address = address});
        if (i < 40) book.push_back(contact("", "PERSON" + std::to_string(i) + "@example.com"));
    }
    EXPECT_TRUE(contactsFromRecent(recent, book).empty());
    // This removes PERSON39, the fortieth address and the last one within the limit. Exactly one
    // contact becomes new, which pins the border from the inside as the check above does from the
    // outside.
    book.pop_back();
    const auto fresh = contactsFromRecent(recent, book);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].email, "person39@example.com");
    EXPECT_EQ(fresh[0].name, "person39@example.com"); // no display name: the address
    EXPECT_EQ(fresh[0].groupName, "历史往来");
}

// Adds real files to the page fixture: write() puts bytes into its directory, importFile() hands
// the path to the open panel and clicks the button, and nameOf() reads the result back from the
// stored contacts.
class ContactsExchange : public ContactsPage {
protected:
    // WriteOnly truncates, so writing a name again replaces the earlier file. The QFile closes
    // when the function returns, so all bytes are on disk before the caller imports the path.
    QString write(const QString& name, const std::string& bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    // The path has to be set before the click, since it is the panel's answer to that click. The
    // helper waits for a banner, so tests that expect none, or that look at the page meanwhile,
    // click the button themselves.
    std::optional<Banner> importFile(const QString& path) {
        desktop.fileToOpen = path;
        return clickForBanner(page->importFileButton());
    }
    // The fallback text keeps a missing contact apart from one stored without a name. The address
    // is compared exactly, so callers pass it in the small letters it is stored in.
    std::string nameOf(const std::string& email) {
        for (const MailContact& c : stored())
            if (c.email == email) return c.name;
        return "(none)";
    }
};

TEST_F(ContactsExchange, FilesInUTF16GB18030AndLatin1ImportWithReadableNames) {
    open();
    EXPECT_EQ(importFile(write(QStringLiteral("phone.vcf"), utf16(vCard, false))), info("已成功导入 1 位新联系人（共识别 1 条）"));
    EXPECT_EQ(desktop.openPanelTitles.back(), QStringLiteral("导入通讯录 (.vcf / .csv)"));
    EXPECT_EQ(nameOf("zoe@example.com"), "Zoë 张");

    // The file has three lines but two are recognized: the header row, here in Chinese, is not a
    // contact.
    EXPECT_EQ(importFile(write(QStringLiteral("表格.csv"), gb18030Csv)), info("已成功导入 2 位新联系人（共识别 2 条）"));
    EXPECT_EQ(nameOf("zhang@example.cn"), "张伟");
    EXPECT_EQ(nameOf("li.na@example.cn"), "李娜");

    EXPECT_EQ(importFile(write(QStringLiteral("old.csv"), latin1Csv)), info("已成功导入 2 位新联系人（共识别 2 条）"));
    EXPECT_EQ(nameOf("renee@example.fr"), "Renée Dupont");

    // The same file again: everybody is known.
    EXPECT_EQ(importFile(files.filePath(QStringLiteral("表格.csv"))), info("识别到的 2 位联系人均已存在通讯录中"));
    // One contact from the card and two from each CSV file make five; the repeated import added
    // none.
    EXPECT_EQ(stored().size(), 5u);
}

TEST_F(ContactsExchange, ALatin1FileImportsItsNamesWithTheirAccents) {
    open();
    // A hex escape takes in as many hex digits as follow it. Here l, o and a space come next,
    // which are none, so each escape stays one byte; a letter from a to f would need the literal
    // split.
    const std::string latin1 = "name,email\nM\xFCller,mueller@example.com\nFran\xE7ois,francois@example.fr\n"
                               "Zo\xEB Ann,zoe@example.com\n";
    EXPECT_EQ(importFile(write(QStringLiteral("export.csv"), latin1)), info("已成功导入 3 位新联系人（共识别 3 条）"));
    EXPECT_EQ(nameOf("mueller@example.com"), "Müller");
    EXPECT_EQ(nameOf("francois@example.fr"), "François");
    EXPECT_EQ(nameOf("zoe@example.com"), "Zoë Ann");
}

// RFC 4180 rows: a quoted field may hold line breaks; addresses that cannot be stored are counted.
TEST_F(ContactsExchange, QuotedLineBreaksKeepTheRowAndUnstorableAddressesAreCountedInTheBanner) {
    // The import needs the page open, and with an empty book the counts in the banners come from
    // the file alone.
    open();
    // Of the four rows, Ann and Bo can be stored although their quoted notes hold a CRLF and a
    // lone CR, neither of which may end the row. The other two have an address with angle brackets
    // and one with a comma. That makes the two imported and two skipped of the banner.
    const std::string csv = "name,email,note\r\n"
                            "Ann,ann@example.com,\"first line\r\nsecond line\"\r\n"
                            "Bo,bo@example.com,\"a lone\rreturn\"\r\n"
                            "Bad,\"bad<x>@example.com\",\r\n"
                            "Split,\"a,b@example.com\",\r\n";
    EXPECT_EQ(importFile(write(QStringLiteral("notes.csv"), csv)),
              info("已成功导入 2 位新联系人（共识别 2 条，2 个无效地址已跳过）"));
    ASSERT_EQ(stored().size(), 2u);
    for (const MailContact& c : stored()) {
        // The line break inside the note is stored as a single LF, whatever the file used.
        if (c.email == "ann@example.com") EXPECT_EQ(c.note, "first line\nsecond line");
        else EXPECT_EQ(c.email, "bo@example.com");
    }
    // The skipped count must also appear when nothing new was found, and below when no address was
    // usable at all, so each of the three banner texts is checked with it.
    EXPECT_EQ(importFile(files.filePath(QStringLiteral("notes.csv"))),
              info("识别到的 2 位联系人均已存在通讯录中（2 个无效地址已跳过）"));
    EXPECT_EQ(importFile(write(QStringLiteral("bad.csv"), "name,email\nBad,\"x>y@example.com\"\n")),
              error("未在文件中识别到有效的联系人邮箱（1 个无效地址已跳过）"));
}

TEST_F(ContactsExchange, AFileBeyondTheLimitIsRefusedUnreadAndALargeOneIsReadOffTheWindowThread) {
    open();
    // Sparse: its size is beyond the limit without the test writing it.
    const QString huge = files.filePath(QStringLiteral("huge.csv"));
    {
        // The inner block closes the file before the import looks at its size.
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. In whole megabytes it
        // still shows as 16, which is why the message names the same number twice.
        ASSERT_TRUE(file.resize(ContactsManagerView::importFileLimit + 1));
    }
    const auto refused = importFile(huge);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isError);
    EXPECT_EQ(refused->message, QStringLiteral("通讯录文件过大（16 MB），最多可导入 16 MB 以内的文件"));
    EXPECT_FALSE(page->importProgressLabel()->isVisible());

    // Two megabytes of rows with long notes: the click returns before the file is parsed, and the
    // page shows how far the reading has come until the banner tells what was imported.
    std::string csv = "name,email,note\n";
    const std::string note(4000, 'n');
    int rows = 0;
    // A row is a little over 4,000 bytes, so the loop stops after 497 rows, numbered 0 to 496. The
    // final count is taken from rows, so the size can be changed without touching the checks.
    for (; csv.size() < 2'000'000; ++rows)
        csv += "Person " + std::to_string(rows) + ",p" + std::to_string(rows) + "@example.com,\"" + note + "\"\n";
    desktop.fileToOpen = write(QStringLiteral("large.csv"), csv);
    // The count is taken before the click, so that bannerAfter() can tell the import's banner from
    // the refusal shown earlier.
    const std::size_t before = banners.size();
    // A bare click is used because importFile() would wait for the banner, and the progress label
    // would be gone by then.
    QTest::mouseClick(page->importFileButton(), Qt::LeftButton);
    EXPECT_TRUE(page->importProgressLabel()->isVisible());
    EXPECT_TRUE(page->importProgressLabel()->text().startsWith(QStringLiteral("正在读取通讯录文件… ")))
        << page->importProgressLabel()->text().toStdString();
    // With no banner and an empty store right after the click, the parsing cannot have run inside
    // the click handler.
    EXPECT_EQ(banners.size(), before);
    EXPECT_TRUE(stored().empty());
    const auto imported = bannerAfter(before);
    ASSERT_TRUE(imported);
    // arg() replaces every %1, so the one number fills both the imported and the recognized count.
    EXPECT_EQ(imported->message, QStringLiteral("已成功导入 %1 位新联系人（共识别 %1 条）").arg(rows));
    EXPECT_FALSE(page->importProgressLabel()->isVisible());
    EXPECT_EQ(stored().size(), std::size_t(rows));
}

TEST_F(ContactsExchange, AnUnreadableOrUselessFileSaysSoAndACancelledPanelSaysNothing) {
    open();
    // Only the first ten characters, the fixed part of the message, are compared. The reason that
    // follows is left open.
    EXPECT_EQ(importFile(files.filePath(QStringLiteral("missing.csv")))->message.left(10),
              QStringLiteral("读取通讯录文件失败："));
    EXPECT_TRUE(banners.back().isError);
    // The cell "nobody" has no @, so it is not counted as an invalid address and the message
    // carries no skipped count.
    EXPECT_EQ(importFile(write(QStringLiteral("empty.csv"), "name,email\nAnn,nobody\n")),
              error("未在文件中识别到有效的联系人邮箱"));
    // An empty answer from the panel stands for cancelling it.
    desktop.fileToOpen.reset();
    const std::size_t before = banners.size();
    QTest::mouseClick(page->importFileButton(), Qt::LeftButton);
    // The short spin gives a banner that comes late the time to appear; checking right after the
    // click could miss it.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(banners.size(), before);
}

TEST_F(ContactsExchange, TheExportReplacesTheChosenFileWithEveryContactAndReadsBackTheSame) {
    // The contacts are chosen for what vCard text must escape or fill in: quotes and a comma in a
    // name, a semicolon in a group, Chinese text, and a contact without a name.
    const std::vector<MailContact> book = {contact("张伟", "zhang@example.cn", "客户", true, "季度报价"),
                                           contact("Renée, \"Dupont\"", "renee@example.fr", "Clients; EU"),
                                           contact("", "bo@example.com", "同事")};
    ContactsManagerView& p = open(book);
    type(p.searchField(), QStringLiteral("zhang")); // the export ignores the filter
    // The target already has content, so the export must replace it; anything left of the old text
    // would show when the file is read back.
    const QString target = write(QStringLiteral("Tessary-Contacts.vcf"), "old content");
    desktop.saveLocation = target;
    // The search leaves one contact listed, yet three are exported: the count is of the book and
    // not of the view.
    EXPECT_EQ(clickForBanner(p.exportButton()), info("已导出 3 位联系人至 vCard 文件"));
    EXPECT_EQ(desktop.suggestedSaveNames.back(), QStringLiteral("Tessary-Contacts.vcf"));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{u"Tessary-Contacts.vcf"_s}); // nothing left beside it

    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The view points into written, which therefore has to stay alive during the parsing.
    const std::vector<MailContact> back = MailContact::importVCard(std::string_view(written.constData(), written.size()));
    // The loop below pairs contacts by position, so the sizes must agree first and the export must
    // keep the stored order.
    ASSERT_EQ(back.size(), stored().size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // A card always has a formatted name: the address stands in for a missing one. The VIP mark
        // is not part of the card.
        const MailContact& original = stored()[i];
        EXPECT_EQ(back[i].name, original.name.empty() ? original.email : original.name);
        EXPECT_EQ(back[i].email, stored()[i].email);
        EXPECT_EQ(back[i].groupName, stored()[i].groupName);
        EXPECT_EQ(back[i].note, stored()[i].note);
    }

    // The folder does not exist, so the file cannot be created and the export has to report an
    // error.
    desktop.saveLocation = files.filePath(QStringLiteral("no-such-folder/book.vcf"));
    const auto failed = clickForBanner(p.exportButton());
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isError);
    EXPECT_TRUE(failed->message.startsWith(QStringLiteral("导出失败："))) << failed->message.toStdString();
}

TEST_F(ContactsExchange, ImportingRecentMailCountsOnlyTheContactsStored) {
    ContactsManagerView& p = open({contact("Known", "known@example.com")},
                                  {EmailAddress{.name = "Ann", .address = "ann@example.com"},
                                   EmailAddress{.address = "refused@example.com"},
                                   EmailAddress{.address = "Bo@Example.com"}});
    ASSERT_TRUE(p.importRecentButton()->isVisible());
    // The condition is tested against each new row, so one address is refused while the others are
    // stored. The banner must then say 2, not the 3 that were tried.
    refuseContacts("NEW.email = 'refused@example.com'");
    EXPECT_EQ(clickForBanner(p.importRecentButton()), info("已导入 2 位历史往来联系人"));
    // The known contact plus Ann and Bo; the refused address left nothing behind.
    EXPECT_EQ(stored().size(), 3u);
    EXPECT_EQ(nameOf("ann@example.com"), "Ann");

    allowContacts();
    // Only the address refused before is still new. Bo, whose recent address has capitals, is
    // recognized and not counted again.
    EXPECT_EQ(clickForBanner(p.importRecentButton()), info("已导入 1 位历史往来联系人"));
    EXPECT_EQ(nameOf("refused@example.com"), "refused@example.com");
    EXPECT_EQ(clickForBanner(p.importRecentButton()), info("历史联系人已全部在通讯录中"));
    EXPECT_EQ(stored().size(), 4u);
}

} // namespace
} // namespace tessary::testing

// Search highlights, attachment icons, home-folder paths, the image cache and invitation files.
#include "TestSupport.h"

#include "Platform/Files.h"
#include "Views/DesignSystem/AbbreviatedHomePath.h"
#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/AttachmentImageCache.h"
#include "Views/DesignSystem/CalendarInviteImport.h"
#include "Views/DesignSystem/HighlightedSearchText.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tessary {
namespace {

using testing::ScopedEnvironment;
using testing::TemporaryDirectory;

// Small text, path, icon, image and file helpers are run over tables of inputs and compared with
// literal results. For search highlights this function cuts the marked ranges out of the returned
// text, so a wrong start or length shows up as a wrong piece. The image tests use a cache of their
// own for the eviction order and the shared one for decoding, where counts and costs are compared
// with those taken beforehand. The invitation tests first check the cleaned name alone, then write
// real files and look at modes, names and the URL handed on.
QStringList highlightedPieces(const HighlightedText& highlighted) {
    QStringList pieces;
    for (const auto& range : highlighted.formats)
        pieces.append(highlighted.text.mid(range.start, range.length));
    return pieces;
}

TEST(SearchHighlights, TermsAndTheirOccurrences) {
    // Pieces come in the order of the query's terms, not of the text: "from:Anna  report" marks
    // Anna first although Report stands earlier. The occurrences of one term run from left to
    // right. Pieces keep the text's own case and accents, and a decomposed accent lies inside the
    // range, so the piece is five code units long and the mark is not cut off. Terms starting with
    // is: or has: are filters and mark nothing.
    const struct {
        const char* situation;
        const char* text;
        const char* query;
        std::vector<const char*> expected;
    } cases[] = {
        {"from: prefix and a plain word", "Report from Anna", "from:Anna  report", {"Anna", "Report"}},
        {"a filter alone", "Unread report", "is:unread", {}},
        {"filters in any case", "Budget 2026", "HAS:ATTACHMENTS Is:Starred budget has:attachment", {"Budget"}},
        {"a bare from: is a word", "from: Anna", "from:", {"from:"}},
        {"subject: prefix", "Your invoice is ready", "subject:Invoice", {"invoice"}},
        {"every occurrence", "Meeting notes, meeting room", "meeting", {"Meeting", "meeting"}},
        {"diacritics ignored", "Lunch at the café", "Cafe", {"café"}},
        {"a decomposed accent is covered", "cafe\u0301 au lait", "CAFÉ", {"cafe\u0301"}},
        {"ideographic space and tabs split", "会议报告", "\t报告\u3000会议\n", {"报告", "会议"}},
        {"a query of a lone mark finds nothing", "café", "\u0301", {}},
        {"no match", "Quarterly numbers", "invoice", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        const auto highlighted =
            highlightedSearchText(QString::fromUtf8(c.text), QString::fromUtf8(c.query), QColor(Qt::yellow));
        // The text must come back unchanged, as the ranges are offsets into it.
        EXPECT_EQ(highlighted.text, QString::fromUtf8(c.text));
        QStringList expected;
        for (const char* piece : c.expected)
            expected.append(QString::fromUtf8(piece));
        EXPECT_EQ(highlightedPieces(highlighted), expected);
    }
}

TEST(SearchHighlights, HighlightColourBehindPrimaryText) {
    const auto highlighted = highlightedSearchText(QStringLiteral("Anna"), QStringLiteral("anna"), QColor(255, 0, 0));
    // An assertion that stops the test, because front() on an empty list is undefined.
    ASSERT_EQ(highlighted.formats.size(), 1);
    const auto& format = highlighted.formats.front().format;
    EXPECT_EQ(format.background().color().red(), 255);
    // The colour keeps its alpha as an integer, so 0.26 comes back only approximately.
    EXPECT_NEAR(format.background().color().alphaF(), 0.26, 0.005);
    EXPECT_EQ(format.foreground().color(), QGuiApplication::palette().color(QPalette::Text));
}

TEST(AttachmentIcons, FirstMatchingRuleWins) {
    using AttachmentIconStyle::Tint;
    // An image MIME type outranks the extension: cover.pdf sent as image/jpeg is a photo.
    // Extensions match in any case, but "IMAGE/PNG" in capitals does not match as a type. Only the
    // last extension counts, so setup.pdf.exe gets the general icon, and so does .png, where the
    // dot begins the name and there is no extension.
    const struct {
        const char* fileName;
        const char* mimeType;
        const char* symbol;
        Tint color;
    } cases[] = {
        {"Report.PDF", "application/octet-stream", "doc.richtext.fill", Tint::red},
        {"photo.HEIC", "", "photo.fill", Tint::purple},
        {"notes", "text/plain", "paperclip.circle.fill", Tint::secondary},
        {"scan", "image/png", "photo.fill", Tint::purple},
        {"scan", "IMAGE/PNG", "paperclip.circle.fill", Tint::secondary},
        {"statement", "application/pdf", "doc.richtext.fill", Tint::red},
        {"cover.pdf", "image/jpeg", "photo.fill", Tint::purple},
        {"backup.tar.gz", "application/gzip", "doc.zipper", Tint::orange},
        {"figures.CSV", "text/csv", "tablecells.fill", Tint::green},
        {"deck.key", "", "chart.bar.doc.horizontal.fill", Tint::orange},
        {"README.md", "text/markdown", "doc.text.fill", Tint::blue},
        {".png", "application/octet-stream", "paperclip.circle.fill", Tint::secondary},
        {"setup.pdf.exe", "application/octet-stream", "paperclip.circle.fill", Tint::secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const auto icon =
            AttachmentIconStyle::iconAndColor(QString::fromUtf8(c.fileName), QString::fromUtf8(c.mimeType));
        EXPECT_EQ(icon.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(icon.color, c.color);
    }
}

TEST(HomePaths, OnlyWholeFolderNamesAreAbbreviated) {
    // The home folder has to end at a separator or at the end of the path: /home/anna begins with
    // the characters of /home/ann but is another folder. A slash at the end of the home is
    // ignored, one at the end of the path is kept, and an empty home abbreviates nothing.
    const struct {
        const char* path;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/Mail/Inbox", "/home/ann", "~/Mail/Inbox"},
        {"/home/ann/", "/home/ann", "~/"},
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/srv/home/ann/x", "/home/ann", "/srv/home/ann/x"},
        {"/home/ann/x", "/home/ann/", "~/x"},
        {"/home/ann/x", "", "/home/ann/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(abbreviatedHomePath(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.expected));
    }
    // The URL form takes no home argument and goes by the real home folder, so the input is built
    // from it.
    EXPECT_EQ(abbreviatedHomePath(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Mail"))),
              QStringLiteral("~/Mail"));
}

TEST(AttachmentImages, LeastRecentlyUsedGoFirstWithinCountAndCost) {
    // At most three images and a total cost of 100. The costs are given by hand and have nothing
    // to do with the picture's size.
    AttachmentImageCache::Cache cache(3, 100);
    QImage image(2, 2, QImage::Format_ARGB32);
    for (const char* key : {"a", "b", "c"})
        cache.insert(QString::fromLatin1(key), image, 10);
    // Looking up counts as use: the order from oldest to newest turns from a, b, c into b, c, a,
    // which is why b goes next and not a.
    EXPECT_FALSE(cache.object(QStringLiteral("a")).isNull());
    cache.insert(QStringLiteral("d"), image, 10); // over the count: b is the least recently used
    EXPECT_TRUE(cache.object(QStringLiteral("b")).isNull());
    // This lookup matters for the next step as well, as it moves c behind a and d.
    EXPECT_FALSE(cache.object(QStringLiteral("c")).isNull());
    // The total would be 30 + 85 = 115. Dropping a leaves 105, still too much, and dropping d
    // leaves 95, so c and e remain.
    cache.insert(QStringLiteral("e"), image, 85); // over the cost: a, then d (c was just used)
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_FALSE(cache.object(QStringLiteral("c")).isNull());
    EXPECT_EQ(cache.totalCost(), 95);
    // The refusal must come before any eviction, or c and e would be lost for an image that cannot
    // be kept.
    cache.insert(QStringLiteral("f"), image, 101); // more than the whole limit is never kept
    EXPECT_TRUE(cache.object(QStringLiteral("f")).isNull());
    EXPECT_EQ(cache.count(), 2u);
}

TEST(AttachmentImages, DecodedOnceAndNeverCachedWhenNoImage) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(3, 2, QImage::Format_RGB32).save(&buffer, "PNG");
    MailAttachment attachment{.id = "m::1::att-1", .filename = "dot.png", .mimeType = "image/png",
                              .data = Bytes(png.begin(), png.end())};
    // This cache is shared by the process and may already hold images from other tests, so only
    // differences are checked.
    auto& cache = AttachmentImageCache::cache();
    const std::size_t countBefore = cache.count();
    const std::int64_t costBefore = cache.totalCost();

    const QImage first = AttachmentImageCache::image(attachment);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(3, 2));
    // The cost of an entry is the size of the encoded data, not of the decoded pixels.
    EXPECT_EQ(cache.totalCost() - costBefore, png.size());
    attachment.data.reset(); // the cached image no longer needs the data
    // Equal cache keys mean that the same image came back. With the data gone it could not have
    // been decoded again, so the lookup must not depend on the data.
    EXPECT_EQ(AttachmentImageCache::image(attachment).cacheKey(), first.cacheKey());

    const MailAttachment noData{.id = "m::1::att-2", .filename = "lost.png", .mimeType = "image/png"};
    const MailAttachment noImage{.id = "m::1::att-3", .filename = "fake.png", .mimeType = "image/png",
                                 .data = Bytes{'n', 'o', 't', ' ', 'p', 'n', 'g'}};
    EXPECT_TRUE(AttachmentImageCache::image(noData).isNull());
    EXPECT_TRUE(AttachmentImageCache::image(noImage).isNull());
    // Just the first attachment added an entry. Missing data and undecodable data both give a null
    // image and leave the cache as it was.
    EXPECT_EQ(cache.count(), countBefore + 1);
}

TEST(AttachmentImages, APictureLargerThanTheDecodeLimitIsNotDecoded) {
    // 8,200 × 8,200 pixels take more than the 64 MiB limit however the decoder holds them (one byte
    // or four a pixel); 4,000 × 4,000 take less either way. Both compress to little.
    const auto encoded = [](int side) {
        // At one byte a pixel 8,200 × 8,200 is 67,240,000 bytes, just above the 67,108,864 of 64
        // MiB. At four bytes a pixel 4,000 × 4,000 is 64,000,000, just below. Other sides would
        // have to keep both relations.
        QImage picture(side, side, QImage::Format_Grayscale8);
        // A new image has undefined pixels. One even value makes the result predictable and the
        // PNG small.
        picture.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        return Bytes(png.begin(), png.end());
    };
    const MailAttachment over{.id = "m::1::huge", .filename = "huge.png", .mimeType = "image/png", .data = encoded(8200)};
    const MailAttachment under{.id = "m::1::big", .filename = "big.png", .mimeType = "image/png", .data = encoded(4000)};
    EXPECT_TRUE(AttachmentImageCache::image(over).isNull());
    EXPECT_EQ(AttachmentImageCache::image(under).size(), QSize(4000, 4000));
}

TEST(CalendarInvites, FileNamesAreCleaned) {
    // 48 characters of 21 bytes each are more than a file name may hold.
    std::string heavy;
    // Each round adds one letter and ten combining accents of two bytes, 1 + 10 × 2 = 21 bytes
    // that count as a single character.
    for (int i = 0; i < 48; ++i) {
        heavy += "a";
        for (int mark = 0; mark < 10; ++mark)
            heavy += "\u0301";
    }
    std::string fitting;
    // Eleven characters are 231 bytes, 235 with ".ics". A twelfth would make 256, one more than
    // the usual limit of 255. The cut falls between whole characters, so no letter loses some of
    // its accents.
    for (int i = 0; i < 11; ++i)
        fitting += heavy.substr(0, 21);
    // Slashes and colons become dashes, while control characters and the direction override vanish
    // without a replacement. Leading dots go after that: "../../etc/passwd" turns into
    // "..-..-etc-passwd" and then "-..-etc-passwd". A name with nothing left falls back to a fixed
    // one. The limit of 48 counts characters, not bytes, so 48 Chinese characters with 144 bytes
    // are kept.
    const struct {
        const char* situation;
        std::string summary;
        std::string expected;
    } cases[] = {
        {"separators and colons", "Q3/Q4: Review", "Q3-Q4- Review.ics"},
        {"empty", "", "Tessary-Invite.ics"},
        {"white space only", " \t\n ", "Tessary-Invite.ics"},
        {"climbing out of the folder", "../../etc/passwd", "-..-etc-passwd.ics"},
        {"a leading dot would hide it", ".hidden plan", "hidden plan.ics"},
        {"control characters", "Line\nBreak\x07\x7f", "LineBreak.ics"},
        {"a right-to-left override", "\u202Egnp.exe", "gnp.exe.ics"},
        {"48 characters at most", std::string(60, 'x'), std::string(48, 'x') + ".ics"},
        {"48 Chinese characters", [] { std::string s; for (int i = 0; i < 50; ++i) s += "会"; return s; }(),
         [] { std::string s; for (int i = 0; i < 48; ++i) s += "会"; return s + ".ics"; }()},
        {"long characters still fit a file name", heavy, fitting + ".ics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        EXPECT_EQ(calendarInviteFileName(c.summary).toStdString(), c.expected);
    }
}

mode_t modeOf(const std::filesystem::path& path) {
    // Zeroed, so a failed lstat reports a test failure and then returns mode 0 instead of stray
    // memory. lstat does not follow links, so a link in place of the folder would show its own
    // mode. The mask keeps the set-id and sticky bits too.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(CalendarInvites, WrittenIntoAPrivateFolderAndHandedToTheDesktop) {
    TemporaryDirectory temporary;
    // Set before the first import, so that temporary paths taken from TMPDIR lie in a folder that
    // goes away with the test.
    ScopedEnvironment tmpdir("TMPDIR", temporary.path().string());
    const CalendarInviteInfo invite{.summary = "Q3/Q4: Review", .rawICSData = Bytes{'B', 'E', 'G', 'I', 'N'}};
    std::vector<QUrl> opened;
    // Stands in for the desktop: it notes the URL it is given and reports success.
    auto accept = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };

    ASSERT_TRUE(importCalendarInviteToMacOS(invite, accept));
    ASSERT_EQ(opened.size(), 1u);
    const std::filesystem::path file = opened[0].toLocalFile().toStdString();
    const auto folder = files::privateTemporaryDirectory() / "TessaryInvites";
    EXPECT_EQ(file.parent_path(), folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    // Only the bits of group and others must be clear; the owner's bits are left open.
    EXPECT_EQ(modeOf(file) & 077, 0u);
    const std::string name = file.filename().string();
    // Eight characters and a dash precede the cleaned name, 8 + 1 + 17 = 26 in all. The eight
    // differ from one import to the next, so just their number is checked.
    EXPECT_EQ(name.size(), 8 + 1 + std::string("Q3-Q4- Review.ics").size());
    EXPECT_EQ(name.substr(8), "-Q3-Q4- Review.ics");
    EXPECT_EQ(files::readFile(file), "BEGIN");

    // The desktop's refusal is passed on; the file stays. A loosened folder is closed again.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_FALSE(importCalendarInviteToMacOS(invite, [](const QUrl&) { return false; }));
    EXPECT_EQ(modeOf(folder), 0700u);
    // Two files mean that the second import got a name of its own and did not overwrite the first,
    // although the invitation is the same.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);

    // A folder of that name that someone else prepared is refused, and nothing is written through it.
    std::filesystem::remove_all(folder);
    const auto elsewhere = temporary / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder);
    // Emptied so that the check below speaks of this attempt alone.
    opened.clear();
    // The callback would have returned true, so the failure must come from the folder check,
    // before the desktop is asked.
    EXPECT_FALSE(importCalendarInviteToMacOS(invite, accept));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

} // namespace
} // namespace tessary

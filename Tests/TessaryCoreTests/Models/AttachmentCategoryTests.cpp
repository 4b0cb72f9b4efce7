/*
 * Checks how attachments are sorted into categories and how catalog items fill in and present
 * their values. A table feeds filename and MIME type pairs to classifyAttachment and covers
 * precedence, letter case and odd filenames. Catalog items are built by a lambda that ends in
 * normalized(), the step that supplies a missing fingerprint, so the later checks all see
 * normalised items.
 */
#include "Models/AttachmentCategory.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(AttachmentCategory, RawValuesAndSymbols) {
    EXPECT_EQ(rawValue(AttachmentCategory::all), "全部");
    EXPECT_EQ(rawValue(AttachmentCategory::archives), "压缩包");
    EXPECT_EQ(systemImage(AttachmentCategory::archives), "doc.zipper");
    // The raw values are the Chinese labels themselves, and lookup reads the same text back, so
    // rewording a label also changes what lookup accepts.
    EXPECT_EQ(fromRawValue<AttachmentCategory>("其他"), AttachmentCategory::other);
}

TEST(AttachmentCategory, ClassificationTable) {
    struct Case {
        const char* situation;
        const char* filename;
        const char* mimeType;
        AttachmentCategory expected;
    };
    // The first row sets the precedence: "scan.png" is an image even though its type says PDF.
    // Only the last extension counts, so "backup.tar.gz" is judged by "gz". The extension is taken
    // from the last path component, so "docs.pdf/blob" has none and ends up in other.
    const Case cases[] = {
        {"picture extension beats a document type", "scan.png", "application/pdf",
         AttachmentCategory::images},
        {"image type", "file", "image/heic", AttachmentCategory::images},
        {"capitals", "PHOTO.JPG", "APPLICATION/OCTET-STREAM", AttachmentCategory::images},
        {"capital image type", "x", "IMAGE/PNG", AttachmentCategory::images},
        {"word-processing type contains word", "report",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         AttachmentCategory::documents},
        {"any text type", "invite.ics", "text/calendar", AttachmentCategory::documents},
        {"document extension", "notes.md", "application/octet-stream", AttachmentCategory::documents},
        {"7-Zip type", "a", "application/x-7z-compressed", AttachmentCategory::archives},
        {"RAR type", "a", "application/x-rar-compressed", AttachmentCategory::archives},
        {"last extension of tar.gz", "backup.tar.gz", "application/octet-stream",
         AttachmentCategory::archives},
        {"disk image", "Setup.DMG", "application/octet-stream", AttachmentCategory::archives},
        {"nothing known", "README", "application/octet-stream", AttachmentCategory::other},
        {"extension of the last path component only", "docs.pdf/blob", "", AttachmentCategory::other},
    };
    for (const Case& test : cases)
        EXPECT_EQ(classifyAttachment(test.filename, test.mimeType), test.expected) << test.situation;
}

TEST(AttachmentCatalogItem, FingerprintDefaultAndFormattedSize) {
    // Shared by all items, so the inequality at the end cannot come from differing accounts.
    Uuid account = Uuid::random();
    auto item = [&](std::int64_t size, std::string fingerprint) {
        return AttachmentCatalogItem{.id = "att-1",
                                     .messageId = "msg",
                                     .accountId = account,
                                     .filename = "a.zip",
                                     .mimeType = "application/zip",
                                     .size = size,
                                     .messageSubject = "Subject",
                                     .senderName = "Ann",
                                     .senderAddress = "ann@x.com",
                                     .messageDate = Date(),
                                     .contentFingerprint = std::move(fingerprint)}
            .normalized();
    };
    // An empty fingerprint is replaced by id, "::" and size, here "att-1::2048"; a given one is
    // kept as it is.
    EXPECT_EQ(item(2048, "").contentFingerprint, "att-1::2048");
    EXPECT_EQ(item(2048, "abc123").contentFingerprint, "abc123");
    EXPECT_EQ(item(2048, "").category(), AttachmentCategory::archives);
    // Negative sizes are formatted as zero.
    EXPECT_EQ(item(-5, "").formattedSize(), item(0, "").formattedSize());
    EXPECT_EQ(item(2000, "").formattedSize(), "2 KB");
    // The size differs, and so does the fingerprint derived from it: "att-1::1" against
    // "att-1::2".
    EXPECT_NE(item(1, ""), item(2, ""));
}

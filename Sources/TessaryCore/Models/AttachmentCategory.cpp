// Attachment classification and catalogue items.
#include "Models/AttachmentCategory.h"

#include "Platform/Format.h"
#include "Platform/Text.h"

#include <algorithm>
#include <initializer_list>

namespace tessary {

// Sorts attachments into coarse kinds by MIME type and file extension, gives each kind a display
// name and an icon name, and completes, prints and hashes catalogue items. An item does not store
// its kind: category() runs classifyAttachment on each call, so it follows changes to filename or
// MIME type. Since normalized() can change the fingerprint, which counts in equality and hash, an
// item should be normalised before it becomes a key.
std::string_view rawValue(AttachmentCategory value) {
    switch (value) {
    case AttachmentCategory::all:
        return "全部";
    case AttachmentCategory::images:
        return "图片";
    case AttachmentCategory::documents:
        return "文档";
    case AttachmentCategory::archives:
        return "压缩包";
    case AttachmentCategory::other:
        return "其他";
    }
    return {};
}
std::string_view systemImage(AttachmentCategory value) {
    switch (value) {
    case AttachmentCategory::all:
        return "paperclip";
    case AttachmentCategory::images:
        return "photo";
    case AttachmentCategory::documents:
        return "doc.text";
    case AttachmentCategory::archives:
        return "doc.zipper";
    case AttachmentCategory::other:
        return "doc";
    }
    return {};
}

// Compares exactly, case included, so callers pass text that is already lower-case.
static bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), text) != words.end();
}

// The first matching group wins, and within a group either the type or the extension is enough.
// "scan.pdf" sent as application/octet-stream is a document by its extension, and "photo.png" sent
// as application/zip is still an image because images are tested first.
AttachmentCategory classifyAttachment(std::string_view filename, std::string_view mimeType) {
    std::string type = text::lowercased(mimeType);
    std::string extension = text::lowercased(text::pathExtension(filename));
    if (text::startsWith(type, "image/") ||
        isOneOf(extension, {"png", "jpg", "jpeg", "gif", "webp", "heic", "bmp", "svg"}))
        return AttachmentCategory::images;
    if (text::containsAny(type, {"pdf", "word", "excel", "spreadsheet", "presentation", "powerpoint"}) ||
        text::startsWith(type, "text/") ||
        isOneOf(extension, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "csv", "txt", "md", "rtf",
                            "pages", "numbers", "key"}))
        return AttachmentCategory::documents;
    if (text::containsAny(type, {"zip", "tar", "rar", "7z", "gzip"}) ||
        isOneOf(extension, {"zip", "rar", "7z", "tar", "gz", "tgz", "dmg", "pkg"}))
        return AttachmentCategory::archives;
    return AttachmentCategory::other;
}

// Fills the fingerprint in place and moves the item out; the const& overload copies first and then
// calls this one. Id "a1" with size 2048 gives "a1::2048", and an existing fingerprint is kept.
AttachmentCatalogItem AttachmentCatalogItem::normalized() && {
    if (contentFingerprint.empty())
        contentFingerprint = id + "::" + std::to_string(size);
    return std::move(*this);
}

std::string AttachmentCatalogItem::formattedSize() const {
    return format::fileSize(std::max<std::int64_t>(size, 0));
}

std::ostream& operator<<(std::ostream& out, const AttachmentCatalogItem& item) {
    return out << "AttachmentCatalogItem(" << item.id << ", " << item.filename << ", " << item.mimeType
               << ", " << item.size << ", " << item.contentFingerprint << ")";
}

} // namespace tessary

std::size_t std::hash<tessary::AttachmentCatalogItem>::operator()(
    const tessary::AttachmentCatalogItem& i) const noexcept {
    // Covers the same fields as the defaulted operator==. A new field joins that comparison by
    // itself but has to be added here by hand.
    std::size_t seed = 0;
    using tessary::hashCombine;
    hashCombine(seed, i.id);
    hashCombine(seed, i.messageId);
    hashCombine(seed, i.accountId);
    hashCombine(seed, i.filename);
    hashCombine(seed, i.mimeType);
    hashCombine(seed, i.size);
    hashCombine(seed, i.messageSubject);
    hashCombine(seed, i.senderName);
    hashCombine(seed, i.senderAddress);
    hashCombine(seed, i.messageDate);
    hashCombine(seed, i.contentFingerprint);
    return seed;
}

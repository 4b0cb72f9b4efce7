// Coarse attachment kinds for the attachment center, and one row of its catalogue.
#pragma once

#include "Models/ModelSupport.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace tessary {

// The raw values are the library's display names. `all` is a filter value, never a result of classify().
enum class AttachmentCategory { all, images, documents, archives, other };
template <> inline std::span<const AttachmentCategory> allCases<AttachmentCategory>() {
    static constexpr AttachmentCategory cases[] = {AttachmentCategory::all, AttachmentCategory::images,
                                                   AttachmentCategory::documents,
                                                   AttachmentCategory::archives, AttachmentCategory::other};
    return cases;
}
std::string_view rawValue(AttachmentCategory category);
std::string_view systemImage(AttachmentCategory category);
// Images, then documents, then archives by MIME type and file extension; otherwise other.
AttachmentCategory classifyAttachment(std::string_view filename, std::string_view mimeType);

struct AttachmentCatalogItem {
    std::string id;
    std::string messageId;
    Uuid accountId;
    std::string filename;
    std::string mimeType;
    std::int64_t size = 0;
    std::string messageSubject;
    std::string senderName;
    std::string senderAddress;
    Date messageDate;
    std::string contentFingerprint;

    // An empty fingerprint becomes "<id>::<size>", shared with no other item.
    AttachmentCatalogItem normalized() const& { return AttachmentCatalogItem(*this).normalized(); }
    AttachmentCatalogItem normalized() &&;

    AttachmentCategory category() const { return classifyAttachment(filename, mimeType); }
    // The size (negative counts as 0) as a decimal file size.
    std::string formattedSize() const;

    bool operator==(const AttachmentCatalogItem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AttachmentCatalogItem& item);

} // namespace tessary

template <> struct std::hash<tessary::AttachmentCatalogItem> {
    std::size_t operator()(const tessary::AttachmentCatalogItem& item) const noexcept;
};

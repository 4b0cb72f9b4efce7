// Construction and hashing of the view model's records.
#include "ViewModels/ViewModelRecords.h"

#include <stdexcept>

namespace tessary {

SidebarSelection SidebarSelection::mailbox(Kind kind) {
    // These three kinds need a value. Let through with a monostate, they would make a selection
    // whose accountId(), folderId() and toolPage() are all empty although its kind promises one.
    if (kind == Kind::account || kind == Kind::folder || kind == Kind::tool) {
        throw std::invalid_argument("SidebarSelection::mailbox needs a kind without a value");
    }
    return SidebarSelection(kind, std::monostate{});
}

// The constructor is private, so these factories decide which kind goes with which value; the
// getters below rely on that and look only at the variant.
SidebarSelection SidebarSelection::account(const Uuid& accountId) {
    return SidebarSelection(Kind::account, accountId);
}

SidebarSelection SidebarSelection::folder(std::string folderId) {
    return SidebarSelection(Kind::folder, std::move(folderId));
}

SidebarSelection SidebarSelection::tool(WorkspaceToolPage page) {
    return SidebarSelection(Kind::tool, page);
}

std::optional<Uuid> SidebarSelection::accountId() const {
    if (const Uuid* id = std::get_if<Uuid>(&m_value))
        return *id;
    return std::nullopt;
}

std::optional<std::string> SidebarSelection::folderId() const {
    if (const std::string* id = std::get_if<std::string>(&m_value))
        return *id;
    return std::nullopt;
}

std::optional<WorkspaceToolPage> SidebarSelection::toolPage() const {
    if (const WorkspaceToolPage* page = std::get_if<WorkspaceToolPage>(&m_value))
        return *page;
    return std::nullopt;
}

BannerNotice BannerNotice::make(bool isError, QString message, bool canUndoDelete) {
    // The designated initializers must follow the member order of BannerNotice, or this does not
    // compile.
    return BannerNotice{.id = Uuid::random(),
                        .isError = isError,
                        .message = std::move(message),
                        .canUndoDelete = canUndoDelete};
}

} // namespace tessary

std::size_t
std::hash<tessary::SidebarSelection>::operator()(const tessary::SidebarSelection& selection) const noexcept {
    std::size_t seed = 0;
    tessary::hashMix(seed, static_cast<std::size_t>(selection.kind()));
    // At most one of the three lookups succeeds, since the variant holds one value. A unified
    // mailbox adds nothing beyond its kind, which is enough to tell the eight apart.
    if (auto id = selection.accountId())
        tessary::hashCombine(seed, *id);
    if (auto id = selection.folderId())
        tessary::hashCombine(seed, *id);
    if (auto page = selection.toolPage())
        tessary::hashCombine(seed, *page);
    return seed;
}

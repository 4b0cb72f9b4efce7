// The role of a listed mailbox: from its special-use attributes (RFC 6154), else from its name in
// English or Chinese.
#pragma once

#include "Models/MailFolder.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessary {

struct FolderRoleDetector {
    FolderRoleDetector() = delete;

    // Never fails; `custom` when nothing applies.
    static FolderRole detectRole(std::string_view imapName, std::string_view decodedName,
                                 const std::vector<std::string>& attributes);
};

} // namespace tessary

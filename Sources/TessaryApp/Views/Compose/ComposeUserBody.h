// What the user wrote, as the message takes it: the text, the HTML when there is one, and the
// inline images of the rich body. The quoted original is added by the message builder.
#pragma once

#include "Models/OutgoingMessage.h"

#include <QString>

#include <optional>
#include <vector>

namespace tessary {

class ComposeSheetState;

struct ComposeUserBody {
    QString plainText;
    std::optional<QString> html;
    std::vector<OutgoingAttachment> inlineAttachments; // to follow the window's attachments

    bool operator==(const ComposeUserBody&) const = default;
};

// Rich mode: the editor's export (the plain body when the export is empty); Markdown mode: the
// source, with its rendering as HTML when it uses any Markdown.
ComposeUserBody composeUserBody(const ComposeSheetState& state);

} // namespace tessary

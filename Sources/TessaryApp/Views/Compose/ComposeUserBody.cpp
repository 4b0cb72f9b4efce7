/*
 * Collects what the user wrote along one of two paths: the rich editor's export, or the plain
 * source with HTML rendered only when Markdown is found in it.
 */
#include "Views/Compose/ComposeUserBody.h"

#include "Content/MarkdownEmailRenderer.h"
#include "Views/Compose/ComposeSheetState.h"
#include "Views/Compose/RichTextComposeEditor.h"

namespace tessary {

ComposeUserBody composeUserBody(const ComposeSheetState& state) {
    ComposeUserBody body;
    if (state.useRichTextEditor()) {
        RichTextExport payload;
        if (RichTextEditorController* controller = state.richController()) payload = controller->exportPayload();
        // Without a controller the payload keeps its defaults, so the state's body text fills in
        // whenever the exported text is empty.
        body.plainText = payload.plainText.isEmpty() ? state.bodyText() : payload.plainText;
        if (!payload.htmlBody.isEmpty()) body.html = payload.htmlBody;
        body.inlineAttachments = std::move(payload.inlineAttachments);
        return body;
    }
    body.plainText = state.bodyText();
    const std::string source = state.bodyText().toStdString();
    if (MarkdownEmailRenderer::containsMarkdownFormatting(source))
        body.html = QString::fromStdString(MarkdownEmailRenderer::renderHTML(source));
    return body;
}

} // namespace tessary

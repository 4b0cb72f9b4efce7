// Operations of the compose sheet that rewrite its subject and body: the signature block, filled
// template variables, an applied template and the sender name an account change swaps. Each
// writes the state's plain text and, while the rich editor is in use, edits its document in place.
#pragma once

#include "Models/MailAccount.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QString>
#include <QStringList>
#include <QTextCharFormat>

#include <optional>

class QTextDocument;

namespace tessary {

struct MailTemplate;

namespace ComposeSheetEdits {

// The rich editor's document and its plain body style; no document while there is no editor.
struct RichBody {
    QTextDocument* document = nullptr;
    QTextCharFormat plainStyle;
};

// Puts the block of `signatureText` in place of the applied one (or at the end).
void applyCustomSignatureText(ComposeSheetState& state, const RichBody& rich, const QString& signatureText);

// The distinct placeholder names of the subject, then of the body.
QStringList placeholders(const ComposeSheetState& state);
// Fills one variable from its input; a blank input changes nothing.
void applySingleTemplateVariable(ComposeSheetState& state, const RichBody& rich, const QString& name);
// Fills every variable whose input is not blank.
void applyAllTemplateVariableInputs(ComposeSheetState& state, const RichBody& rich);

// What a template is rendered with, read from the view model by the caller.
struct TemplateSender {
    // The account the template names by default, when it still exists.
    std::optional<Uuid> defaultAccountId;
    // The selected account after that choice; none when there is no account at all.
    std::optional<MailAccount> account;
};
// The template's text above the body, its subject when the subject is blank.
void applyTemplate(ComposeSheetState& state, const RichBody& rich, const MailTemplate& mailTemplate,
                   const TemplateSender& sender);

// The last occurrence of the previous sender name before the signature block becomes the new
// one, in the body and the editor.
void replaceSenderName(ComposeSheetState& state, const RichBody& rich, const QString& previous,
                       const QString& next);

// The message of the unfilled-variables alert, by the interface language.
QString unfilledVariablesMessage(const QStringList& names);

} // namespace ComposeSheetEdits
} // namespace tessary

/*
 * Edits the subject and body held in a ComposeSheetState: swaps signatures, fills variables, puts
 * a template on top, and changes a sender name. The body can live in two places, the state's plain
 * text and the rich editor's document, so a body edit is worked out on the plain text first, then
 * made in the document, and the plain result is stored last. The state also remembers the
 * signature block now in the body, which the next signature swap looks for and a sender name
 * change leaves alone.
 */
#include "Views/Compose/ComposeSheetEdits.h"

#include "Localization/L10n.h"
#include "Models/MailAccount.h"
#include "Models/MailTemplate.h"
#include "Views/Compose/ComposeBodyEdits.h"
#include "Views/Compose/RecipientTokenHelper.h"
#include "Views/DesignSystem/BlankText.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace tessary::ComposeSheetEdits {
namespace {

// Null while the plain editor is in use, even if the caller passed a document; the callers then
// change the plain text alone.
QTextDocument* editedDocument(const ComposeSheetState& state, const RichBody& rich) {
    return state.useRichTextEditor() ? rich.document : nullptr;
}

bool isBlank(const QString& text) { return trimmedBlank(text).isEmpty(); }

// Writes `text` and a blank line above the document's content, which keeps its own formats;
// with nothing but blanks in the document, `text` replaces it.
void prependPlain(QTextDocument& document, const QString& text, bool replaceAll, const QTextCharFormat& style) {
    // The edit block makes the whole change a single undo step.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    if (replaceAll) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        // Removing the text still leaves one paragraph with its old format, such as a list or an
        // alignment, so that is reset too.
        cursor.setBlockFormat(QTextBlockFormat());
        ComposeBodyEdits::insertPlain(cursor, text, style);
    } else {
        cursor.movePosition(QTextCursor::Start);
        // Split before the first paragraph so it keeps its block format; the new first
        // paragraph is made plain and takes the text and one more line break.
        cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
        // After the split the cursor stands in the lower paragraph, which holds the old content.
        // Without this move the reset below would strip that paragraph's format instead of the new
        // one's.
        cursor.movePosition(QTextCursor::Start);
        cursor.setBlockFormat(QTextBlockFormat());
        ComposeBodyEdits::insertPlain(cursor, text + u'\n', style);
    }
    cursor.endEditBlock();
}

void fill(ComposeSheetState& state, const RichBody& rich, const std::map<QString, QString>& values) {
    // The plain results are taken before the document changes: the editor mirrors its document
    // into the body text as it is edited.
    QString body = ComposeBodyEdits::fillVariables(values, state.bodyText());
    state.setSubject(ComposeBodyEdits::fillVariables(values, state.subject()));
    if (QTextDocument* document = editedDocument(state, rich)) ComposeBodyEdits::fillVariables(*document, values);
    // Stored last so that it replaces whatever the editor mirrored into the body text during the
    // document edit.
    state.setBodyText(std::move(body));
}

} // namespace

void applyCustomSignatureText(ComposeSheetState& state, const RichBody& rich, const QString& signatureText) {
    const QString next = ComposeBodyEdits::signatureBlock(signatureText);
    const QString previous = state.appliedSignatureBlock();
    QString body = ComposeBodyEdits::replaceLastOrAppend(state.bodyText(), previous, next);
    if (QTextDocument* document = editedDocument(state, rich))
        ComposeBodyEdits::replaceLastOrAppend(*document, previous, next, rich.plainStyle);
    state.setBodyText(std::move(body));
    // Must change together with the body: the next call takes this block as the one to replace.
    state.setAppliedSignatureBlock(next);
}

QStringList placeholders(const ComposeSheetState& state) {
    QStringList names;
    for (const std::string& name :
         MailTemplate::extractPlaceholders({state.subject().toStdString(), state.bodyText().toStdString()}))
        names.append(QString::fromStdString(name));
    return names;
}

void applySingleTemplateVariable(ComposeSheetState& state, const RichBody& rich, const QString& name) {
    // A name with no input reads as an empty value, so it ends here like a blank one, with the
    // placeholder and the highlight left as they are.
    const QString value = trimmedBlank(state.templateVariableInputs().value(name));
    if (value.isEmpty()) return;
    fill(state, rich, {{name, value}});
    ComposeSheetState::TemplateVariableInputs inputs = state.templateVariableInputs();
    inputs.remove(name);
    state.setTemplateVariableInputs(std::move(inputs));
    state.setHighlightedTemplateVar(std::nullopt);
}

void applyAllTemplateVariableInputs(ComposeSheetState& state, const RichBody& rich) {
    std::map<QString, QString> values;
    const ComposeSheetState::TemplateVariableInputs& current = state.templateVariableInputs();
    for (auto each = current.cbegin(); each != current.cend(); ++each) {
        // Blank inputs are skipped and keep their entry. With name = " Ann " and date = "  ", only
        // name is filled, as "Ann", and date stays among the inputs.
        QString value = trimmedBlank(each.value());
        if (!value.isEmpty()) values.emplace(each.key(), std::move(value));
    }
    if (values.empty()) return;
    fill(state, rich, values);
    ComposeSheetState::TemplateVariableInputs inputs = current;
    for (const auto& [name, value] : values) inputs.remove(name);
    state.setTemplateVariableInputs(std::move(inputs));
    state.setHighlightedTemplateVar(std::nullopt);
}

void applyTemplate(ComposeSheetState& state, const RichBody& rich, const MailTemplate& mailTemplate,
                   const TemplateSender& sender) {
    if (sender.defaultAccountId) state.setSelectedAccountId(*sender.defaultAccountId);
    QString senderName;
    if (mailTemplate.defaultSenderName)
        senderName = QString::fromStdString(*mailTemplate.defaultSenderName);
    else if (sender.account)
        senderName = QString::fromStdString(sender.account->preferredSignOffName());
    else
        senderName = L10n::shared().t(QStringLiteral("我"));

    // Only the first address in the To field counts, by its name or, when that is missing or
    // empty, by its address. With no recipient the template is rendered without a name.
    std::optional<std::string> recipientName;
    const std::vector<EmailAddress> recipients = RecipientTokenHelper::parseRecipients(state.toText());
    if (!recipients.empty()) {
        const EmailAddress& first = recipients.front();
        recipientName = first.name && !first.name->empty() ? *first.name : first.address;
    }
    const RenderedTemplate rendered = mailTemplate.rendered(senderName.toStdString(), recipientName);
    state.setLastAppliedTemplateSenderName(senderName);

    // A subject already typed wins over the template's.
    if (isBlank(state.subject())) state.setSubject(QString::fromStdString(rendered.subject));
    const QString renderedBody = QString::fromStdString(rendered.body);
    // Read before the document changes, and used for both copies so they agree. A body of "Hi"
    // under a template "Dear Bo" becomes "Dear Bo", an empty line, then "Hi"; a body of blanks is
    // dropped.
    const bool bodyBlank = isBlank(state.bodyText());
    QString body = bodyBlank ? renderedBody : renderedBody + QStringLiteral("\n\n") + state.bodyText();
    if (QTextDocument* document = editedDocument(state, rich))
        prependPlain(*document, renderedBody, bodyBlank, rich.plainStyle);
    state.setBodyText(std::move(body));
}

void replaceSenderName(ComposeSheetState& state, const RichBody& rich, const QString& previous,
                       const QString& next) {
    if (previous.isEmpty() || previous == next) return;
    QString body = state.bodyText();
    // The signature block is swapped whole by the account change: a name inside it is not the
    // one the body was signed with.
    const QString& block = state.appliedSignatureBlock();
    // Works on a copy of the body; when there is nothing to replace, neither the document nor the
    // state is touched.
    if (!ComposeBodyEdits::replaceLast(body, previous, next, block)) return;
    if (QTextDocument* document = editedDocument(state, rich))
        ComposeBodyEdits::replaceLast(*document, previous, next, block);
    state.setBodyText(std::move(body));
}

QString unfilledVariablesMessage(const QStringList& names) {
    QStringList written;
    // The names a and b are listed as "{{a}}、{{b}}", the way they are written in the message.
    for (const QString& name : names) written.append(QStringLiteral("{{") + name + QStringLiteral("}}"));
    const QString list = written.join(QStringLiteral("、"));
    return L10n::shared().t(
        QStringLiteral("邮件主题或正文中仍包含未替换的变量：%1。可在主题下方直接填入并一次性同步替换。"),
        list);
}

} // namespace tessary::ComposeSheetEdits

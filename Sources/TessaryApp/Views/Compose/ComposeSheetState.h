// The whole state of one message being written in a compose window. The sheet owns one; its
// regions (recipients, editor, attachments, bottom bar...) read and write it and keep no compose
// state of their own beyond hover and focus. Every setter emits `changed()` only when the value
// really changes, so regions may write back what they show without loops; the finer signals say
// which group moved, for regions that redraw only on those.
#pragma once

#include "Models/OutgoingMessage.h"
#include "Platform/Date.h"
#include "Platform/Uuid.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

class RichTextEditorController;

// The three recipient rows. `ComposeSheet::RecipientField` names this same type.
enum class RecipientField { to, cc, bcc };

// A field with its getter and a setter that signals only on a change; the optional last
// argument names the finer signal the setter emits before `changed()`.
#define TESSARY_COMPOSE_FIELD(Type, name, setter, ...)                                                             \
public:                                                                                                            \
    const Type& name() const { return m_##name; }                                                                  \
    void setter(Type value) {                                                                                      \
        if (m_##name == value) return;                                                                             \
        m_##name = std::move(value);                                                                               \
        __VA_OPT__(emit __VA_ARGS__();)                                                                            \
        emit changed();                                                                                            \
    }                                                                                                              \
                                                                                                                   \
private:                                                                                                           \
    Type m_##name

class ComposeSheetState final : public QObject {
    Q_OBJECT

public:
    using RecipientField = tessary::RecipientField;
    // Values typed for template placeholders, by placeholder name.
    using TemplateVariableInputs = QMap<QString, QString>;

    // `createdAt` is the sheet's birth: the scheduled date starts one hour after it.
    explicit ComposeSheetState(Date createdAt = Date::now(), QObject* parent = nullptr);

    // Recipient text of one row, by field.
    const QString& recipientText(RecipientField field) const;
    void setRecipientText(RecipientField field, QString text);

    // The sum of the attachments' byte counts.
    qint64 totalAttachmentBytes() const;
    // Files added at the end and one removed, in place: the list is never copied, as its files may
    // be hundreds of megabytes.
    void appendAttachments(std::vector<OutgoingAttachment> added);
    void removeAttachment(const Uuid& id);
    // `bodyText` with every occurrence of the applied signature block removed.
    QString bodyWithoutSignature() const;
    // What stands for the user's content: the three recipient texts, the subject, the body
    // without its signature and the attachment count, joined by "|". Never empty.
    QString currentComposeSnapshot() const;
    // Against the snapshot taken at set-up; before set-up, whether any content is present.
    bool hasUnsavedChanges() const;

signals:
    // Any field changed.
    void changed();
    void bodyChanged();
    void recipientsChanged();
    void attachmentsChanged();
    void accountChanged();

public:
    // The rich editor's controller, owned by the sheet's editor; null until the editor exists.
    RichTextEditorController* richController() const { return m_richController; }
    void setRichController(RichTextEditorController* controller) {
        if (m_richController == controller) return;
        m_richController = controller;
        emit changed();
    }

private:
    RichTextEditorController* m_richController = nullptr;

    TESSARY_COMPOSE_FIELD(Uuid, selectedAccountId, setSelectedAccountId, accountChanged) = Uuid::random();
    TESSARY_COMPOSE_FIELD(QString, toText, setToText, recipientsChanged);
    TESSARY_COMPOSE_FIELD(QString, ccText, setCcText, recipientsChanged);
    TESSARY_COMPOSE_FIELD(QString, bccText, setBccText, recipientsChanged);
    TESSARY_COMPOSE_FIELD(bool, showCcBcc, setShowCcBcc) = false;
    TESSARY_COMPOSE_FIELD(QString, subject, setSubject);
    TESSARY_COMPOSE_FIELD(QString, bodyText, setBodyText, bodyChanged);
    TESSARY_COMPOSE_FIELD(std::vector<OutgoingAttachment>, attachments, setAttachments, attachmentsChanged);
    TESSARY_COMPOSE_FIELD(bool, isSending, setIsSending) = false;
    // Files being read for the window (chosen, dropped, or a picture for the rich body); sending,
    // scheduling and saving a draft wait until none is.
    TESSARY_COMPOSE_FIELD(int, filesBeingRead, setFilesBeingRead) = 0;
    TESSARY_COMPOSE_FIELD(std::optional<QString>, errorMessage, setErrorMessage);
    TESSARY_COMPOSE_FIELD(bool, showingSaveTemplatePopover, setShowingSaveTemplatePopover) = false;
    TESSARY_COMPOSE_FIELD(QString, newTemplateName, setNewTemplateName);
    TESSARY_COMPOSE_FIELD(bool, isDropTargeted, setIsDropTargeted) = false;
    TESSARY_COMPOSE_FIELD(bool, hasInitializedAccount, setHasInitializedAccount) = false;
    TESSARY_COMPOSE_FIELD(bool, showingCloseGuard, setShowingCloseGuard) = false;
    TESSARY_COMPOSE_FIELD(bool, showingEmptySubjectAlert, setShowingEmptySubjectAlert) = false;
    TESSARY_COMPOSE_FIELD(bool, showingMissingAttachmentAlert, setShowingMissingAttachmentAlert) = false;
    TESSARY_COMPOSE_FIELD(bool, showingUnfilledTemplateAlert, setShowingUnfilledTemplateAlert) = false;
    TESSARY_COMPOSE_FIELD(QString, missingAttachmentCue, setMissingAttachmentCue);
    TESSARY_COMPOSE_FIELD(QString, initialComposeSnapshot, setInitialComposeSnapshot);
    TESSARY_COMPOSE_FIELD(TemplateVariableInputs, templateVariableInputs, setTemplateVariableInputs);
    TESSARY_COMPOSE_FIELD(std::optional<QString>, highlightedTemplateVar, setHighlightedTemplateVar);
    TESSARY_COMPOSE_FIELD(std::optional<QString>, lastAppliedTemplateSenderName, setLastAppliedTemplateSenderName);
    TESSARY_COMPOSE_FIELD(bool, showingMarkdownPreview, setShowingMarkdownPreview) = false;
    TESSARY_COMPOSE_FIELD(bool, showingSchedulePopover, setShowingSchedulePopover) = false;
    TESSARY_COMPOSE_FIELD(Date, scheduledDate, setScheduledDate);
    TESSARY_COMPOSE_FIELD(MailPriority, mailPriority, setMailPriority) = MailPriority::normal;
    TESSARY_COMPOSE_FIELD(bool, requestReadReceipt, setRequestReadReceipt) = false;
    TESSARY_COMPOSE_FIELD(bool, sendIndividually, setSendIndividually) = false;
    TESSARY_COMPOSE_FIELD(QString, appliedSignatureBlock, setAppliedSignatureBlock, bodyChanged);
    TESSARY_COMPOSE_FIELD(std::optional<std::string>, activeDraftId, setActiveDraftId);
    TESSARY_COMPOSE_FIELD(std::optional<Date>, lastAutoSavedAt, setLastAutoSavedAt);
    TESSARY_COMPOSE_FIELD(QString, lastAutoSavedFingerprint, setLastAutoSavedFingerprint);
    TESSARY_COMPOSE_FIELD(bool, useRichTextEditor, setUseRichTextEditor) = true;
    TESSARY_COMPOSE_FIELD(QString, selectedFromAlias, setSelectedFromAlias);
    TESSARY_COMPOSE_FIELD(bool, showingInsertLinkPopover, setShowingInsertLinkPopover) = false;
    TESSARY_COMPOSE_FIELD(QString, linkTitleInput, setLinkTitleInput);
    TESSARY_COMPOSE_FIELD(QString, linkURLInput, setLinkURLInput) = QStringLiteral("https://");
    TESSARY_COMPOSE_FIELD(bool, includeQuotedOriginal, setIncludeQuotedOriginal) = true;
    TESSARY_COMPOSE_FIELD(bool, expandQuotedPreview, setExpandQuotedPreview) = true;
    // The recipient row whose input most recently gained keyboard focus.
    TESSARY_COMPOSE_FIELD(std::optional<RecipientField>, focusedRecipientField, setFocusedRecipientField);
};

#undef TESSARY_COMPOSE_FIELD

} // namespace tessary

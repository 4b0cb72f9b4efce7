/*
 * Derives values from the compose fields and keeps the grouped edits of recipients and attachments
 * consistent with their signals. Attachment edits announce the attachment group first and the
 * general change second, the same order the header's setters use. The snapshot leaves the
 * signature block out, so swapping signatures alone does not count as an edit.
 */
#include "Views/Compose/ComposeSheetState.h"

#include <QStringList>

namespace tessary {

namespace {

constexpr double scheduledDateLead = 3600;

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

ComposeSheetState::ComposeSheetState(Date createdAt, QObject* parent)
    : QObject(parent), m_scheduledDate(createdAt.addingSeconds(scheduledDateLead)) {}

const QString& ComposeSheetState::recipientText(RecipientField field) const {
    switch (field) {
    case RecipientField::to: return m_toText;
    case RecipientField::cc: return m_ccText;
    case RecipientField::bcc: return m_bccText;
    }
    // Reached only by a value outside the three enumerators; the function returns a reference, so
    // it must still name a living member.
    return m_toText;
}

void ComposeSheetState::setRecipientText(RecipientField field, QString text) {
    switch (field) {
    case RecipientField::to: setToText(std::move(text)); return;
    case RecipientField::cc: setCcText(std::move(text)); return;
    case RecipientField::bcc: setBccText(std::move(text)); return;
    }
}

qint64 ComposeSheetState::totalAttachmentBytes() const {
    qint64 total = 0;
    for (const auto& attachment : m_attachments) total += static_cast<qint64>(attachment.data.size());
    return total;
}

void ComposeSheetState::appendAttachments(std::vector<OutgoingAttachment> added) {
    // An empty batch returns before any signal, so listeners are not woken without a change.
    if (added.empty()) return;
    m_attachments.reserve(m_attachments.size() + added.size());
    for (OutgoingAttachment& attachment : added) m_attachments.push_back(std::move(attachment));
    emit attachmentsChanged();
    emit changed();
}

void ComposeSheetState::removeAttachment(const Uuid& id) {
    if (std::erase_if(m_attachments, [&id](const OutgoingAttachment& attachment) { return attachment.id == id; }) == 0)
        return;
    emit attachmentsChanged();
    emit changed();
}

QString ComposeSheetState::bodyWithoutSignature() const {
    if (m_appliedSignatureBlock.isEmpty()) return m_bodyText;
    QString body = m_bodyText;
    body.remove(m_appliedSignatureBlock);
    return body;
}

QString ComposeSheetState::currentComposeSnapshot() const {
    return QStringList{m_toText, m_ccText, m_bccText, m_subject, bodyWithoutSignature(),
                       QString::number(m_attachments.size())}
        .join(QLatin1Char('|'));
}

// After set-up with blank fields the snapshot is "|||||0"; typing the subject "Hi" makes it
// "|||Hi||0", which differs, and deleting it again makes the two equal. Before set-up, text made
// only of whitespace does not count as content.
bool ComposeSheetState::hasUnsavedChanges() const {
    if (m_hasInitializedAccount && !m_initialComposeSnapshot.isEmpty())
        return currentComposeSnapshot() != m_initialComposeSnapshot;
    return !isBlank(m_toText) || !isBlank(m_ccText) || !isBlank(m_bccText) || !isBlank(m_subject)
        || !isBlank(bodyWithoutSignature()) || !m_attachments.empty();
}

} // namespace tessary

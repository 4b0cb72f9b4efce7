// What the main window's reader shows: the selected message with its details, highlights, thread
// and correspondence, and the quick-reply drafts typed under it.
#pragma once

#include "Content/SmartContentExtractor.h"
#include "Models/MailMessage.h"
#include "ViewModels/AreaState.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tessary {

using TextByMessageId = std::unordered_map<std::string, QString>;

class ReaderArea : public QObject {
    Q_OBJECT

public:
    ReaderArea() = default;

    // The quick-reply text typed for a message; an empty text drops its draft (blanks count).
    void keepQuickReplyDraft(const std::string& messageId, const QString& text);
    // A sent reply's draft goes only while it still holds exactly what was sent: text typed while
    // the send was under way stays.
    void dropSentQuickReplyDraft(const std::string& messageId, const QString& sentText);

signals:
    void changed();
    // Its own signal: the quick-reply bar is its only reader, and a draft changes on every key press.
    void quickReplyDraftsChanged();

private:
    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(std::optional<std::string>, selectedMessageId, setSelectedMessageId, changed);
    TESSARY_AREA_STATE(std::optional<MailMessage>, selectedMessageDetail, setSelectedMessageDetail, changed);
    TESSARY_AREA_STATE(std::vector<SmartHighlight>, selectedMessageHighlights, setSelectedMessageHighlights, changed);
    TESSARY_AREA_STATE(std::vector<MailMessage>, relatedThreadMessages, setRelatedThreadMessages, changed);
    TESSARY_AREA_STATE(std::vector<MailMessage>, relatedCorrespondenceMessages, setRelatedCorrespondenceMessages, changed);
    TESSARY_AREA_STATE(bool, isLoadingDetail, setIsLoadingDetail, changed) = false;
    TESSARY_AREA_STATE(TextByMessageId, quickReplyDrafts, setQuickReplyDrafts, quickReplyDraftsChanged);
    TESSARY_AREA_STATE(QString, correspondenceHighlightedQuery, setCorrespondenceHighlightedQuery, changed);
};

} // namespace tessary

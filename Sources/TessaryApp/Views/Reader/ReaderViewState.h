// The view state of one reader: what the reader and its sections show besides the message itself.
// Each reader has its own; nothing of it is stored.
#pragma once

#include "Content/UnsubscribeDetector.h"
#include "Models/MailMessage.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tessary {

struct ReaderViewState {
    bool perMessageAllowRemoteImages = false;
    std::optional<bool> perMessageForceLightPaper; // absent: the light-paper rule decides
    bool showRecipientDetails = false;
    bool isHeaderCollapsed = false;
    bool showingTechnicalInfo = false;
    bool showingRawSource = false;
    bool showingNoteEditor = false;
    QString noteDraft;
    std::optional<UnsubscribeTarget> pendingUnsubscribe;
    bool showingSenderCard = false;
    std::optional<std::int64_t> senderHistoryCount;
    std::optional<MailAttachment> previewingAttachment;
    bool showingInEmailFind = false;
    QString inEmailFindText;
    int inEmailFindTrigger = 0;
    bool inEmailFindBackwards = false;
    bool collapseQuotedHistory = true;
    bool showingTranslationPanel = false;
    bool showingTranslatedView = true;
    std::optional<QString> translatedLatestText;
    bool isTranslatingLatest = false;
    std::optional<QString> translationErrorText;
    int translationRequestToken = 0;
    bool translationTargetIsEnglish = false;

    // Another message is shown: the per-message state goes back to its initial values; the
    // technical sheet, the lightbox, the note draft and the find counter and direction stay.
    void resetForNewMessage();

    bool operator==(const ReaderViewState&) const = default;
};

} // namespace tessary

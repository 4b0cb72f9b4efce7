/*
 * Builds the reader's section widgets in one call and returns them as plain QWidget pointers, so
 * the caller can place them without knowing their classes. All sections get the same ReaderContext
 * and the same parent, which makes the context their shared source of state and the parent their
 * owner until a layout moves them elsewhere.
 */
#include "Views/Reader/ReaderSlotSections.h"

#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/CalendarInviteCard.h"
#include "Views/Reader/CorrespondenceHistoryDrawer.h"
#include "Views/Reader/FloatingNavChevron.h"
#include "Views/Reader/InlineQuickReplyBar.h"
#include "Views/Reader/LatestReplyTranslationPanel.h"
#include "Views/Reader/NativeLatestReplyTranslationHost.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Reader/ReaderFindBar.h"
#include "Views/Reader/ReaderToggleRow.h"
#include "Views/Reader/RemoteImageBanner.h"

namespace tessary {

// The designated initializers have to follow the field order of ReaderSlotWidgets, so moving a
// field there means moving its line here. A field left out keeps its null default.
ReaderSlotWidgets makeReaderSlotSections(ReaderContext& context, QWidget* parent) {
    return {.actionBar = new ReaderActionBar(context, parent),
            .findBar = new ReaderFindBar(context, parent),
            .attachments = new AttachmentStrip(context, parent),
            .remoteImageBanner = new RemoteImageBanner(context, parent),
            .toggleRow = new ReaderToggleRow(context, parent),
            .translationPanel = new LatestReplyTranslationPanel(context, parent),
            .translationHost = new NativeLatestReplyTranslationHost(context, parent),
            .invitationCard = new CalendarInviteCard(context, parent),
            .previousChevron = new FloatingNavChevron(context, FloatingNavChevron::Direction::previous, parent),
            .nextChevron = new FloatingNavChevron(context, FloatingNavChevron::Direction::next, parent),
            .correspondenceDrawer = new CorrespondenceHistoryDrawer(context, parent),
            .quickReply = new InlineQuickReplyBar(context, parent)};
}

} // namespace tessary

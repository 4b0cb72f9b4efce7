#include "Views/Reader/ReaderSlotSections.h"

#include "Views/Reader/AttachmentStrip.h"
#include "Views/Reader/LatestReplyTranslationPanel.h"
#include "Views/Reader/ReaderActionBar.h"
#include "Views/Reader/ReaderFindBar.h"
#include "Views/Reader/ReaderToggleRow.h"
#include "Views/Reader/RemoteImageBanner.h"

namespace tessary {

ReaderSlotWidgets makeReaderSlotSections(ReaderContext& context, QWidget* parent) {
    return {.actionBar = new ReaderActionBar(context, parent),
            .findBar = new ReaderFindBar(context, parent),
            .attachments = new AttachmentStrip(context, parent),
            .remoteImageBanner = new RemoteImageBanner(context, parent),
            .toggleRow = new ReaderToggleRow(context, parent),
            .translationPanel = new LatestReplyTranslationPanel(context, parent)};
}

} // namespace tessary

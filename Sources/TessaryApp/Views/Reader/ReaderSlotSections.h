// The reader's sections that live in their own files: the pane asks for them once, when it is
// built, and places each into its slot. A null member leaves its slot empty.
#pragma once

class QWidget;

namespace tessary {

class ReaderContext;

struct ReaderSlotWidgets {
    QWidget* actionBar = nullptr;         // top of the pane, framed by the pane
    QWidget* findBar = nullptr;           // under the action bar while the find bar is open
    QWidget* attachments = nullptr;       // header rows of the attachments (heading, images, files)
    QWidget* remoteImageBanner = nullptr; // last header row, shown while remote images are paused
    QWidget* toggleRow = nullptr;         // above the body; shows and hides itself
    QWidget* translationPanel = nullptr;  // above the body; shows and hides itself
    QWidget* translationHost = nullptr;   // after the translation panel; never visible
    QWidget* invitationCard = nullptr;    // header row before the attachments; shows and hides itself
    QWidget* previousChevron = nullptr;   // left of the reading column; shows and hides itself
    QWidget* nextChevron = nullptr;       // right of the reading column; shows and hides itself
    QWidget* correspondenceDrawer = nullptr; // under the reading area; shows and hides itself
    QWidget* quickReply = nullptr;        // foot of the pane, under a divider
};

ReaderSlotWidgets makeReaderSlotSections(ReaderContext& context, QWidget* parent);

} // namespace tessary

// The compose window's attachments: the ways files come in (the chooser, a drop, the clipboard's
// screenshot, the inline-image chooser of the rich body) and the strip of removable chips.
#pragma once

#include "Models/OutgoingMessage.h"
#include "Views/Compose/ComposeFiles.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

class QLabel;
class QMimeData;
class QToolButton;

namespace tessary {

class ComposeFlowLayout;
class ComposeSheetState;
struct DesktopServices;

class ComposeAttachmentActions final : public QObject {
    Q_OBJECT

public:
    // The choosers are those of `desktop`.
    ComposeAttachmentActions(ComposeSheetState& state, const DesktopServices& desktop, QObject* parent = nullptr);

    // The several-files chooser; the readable regular files are appended together, in its order,
    // and those that cannot be attached are named on the window's error line.
    QCoro::Task<> pickAttachments();
    // The clipboard's picture as a PNG attachment, or the error line when there is none.
    void pasteScreenshotFromClipboard();
    // The drop's local files are read and appended; true when it carried any.
    bool handleDrop(const QMimeData& drop);
    // Whether a drag carries local files the drop would take.
    static bool acceptsDrag(const QMimeData& drag);
    // The image chooser; the picture goes into the rich body, not into the attachments.
    QCoro::Task<> pickInlineImageForRichEditor();

    // Reads `paths` on the worker pool and appends what could be read, after the files of every
    // batch begun before it: a small file chosen after a large one never overtakes it. The files
    // refused are named in one error for the batch.
    QCoro::Task<> appendFiles(QStringList paths);

signals:
    // One batch of reads ended and was appended (or held nothing readable), in the order the
    // batches began.
    void filesRead();

private:
    // The state's count of reads in flight, which sending and saving wait on.
    void beginRead();
    void endRead();

    ComposeSheetState& m_state;
    const DesktopServices& m_desktop;
    std::uint64_t m_batchesBegun = 0;
    std::uint64_t m_batchesAppended = 0;
    // Batches whose reads ended while one begun earlier is still being read, by their number.
    std::map<std::uint64_t, AttachmentBatch> m_readAhead;
};

class ComposeAttachmentChip final : public QWidget {
    Q_OBJECT

public:
    ComposeAttachmentChip(const OutgoingAttachment& attachment, QWidget* parent = nullptr);
    const Uuid& attachmentId() const { return m_id; }
    QToolButton* removeButton() const { return m_remove; }
    QString sizeText() const;

signals:
    void removeRequested(const tessary::Uuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Uuid m_id;
    QLabel* m_size = nullptr;
    QToolButton* m_remove = nullptr;
};

// The chips of the window's attachments, in order; hidden while there are none.
class ComposeAttachmentStrip final : public QWidget {
    Q_OBJECT

public:
    explicit ComposeAttachmentStrip(ComposeSheetState& state, QWidget* parent = nullptr);
    std::vector<ComposeAttachmentChip*> chips() const;

private:
    void rebuild();

    ComposeSheetState& m_state;
    ComposeFlowLayout* m_flow = nullptr;
};

// The centred hint the window shows while files hover over it.
class ComposeDropHint final : public QWidget {
    Q_OBJECT

public:
    explicit ComposeDropHint(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessary

/*
 * Brings files, screenshots and inline images into a compose window and shows its attachments as
 * chips. Files are read on a worker and handed to the shared ComposeSheetState on the GUI thread,
 * which also holds the error message and the count of reads under way. The state's change signal
 * makes the strip rebuild its chips, and a chip's remove button leads back to the state, so the
 * actions and the strip never talk to each other directly. Since a read can outlast the window,
 * code after a suspension must check that its object still exists before touching members.
 */
#include "Views/Compose/ComposeAttachments.h"

#include "Localization/L10n.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/Compose/ComposeFiles.h"
#include "Views/Compose/ComposeFlowLayout.h"
#include "Views/Compose/ComposeSheetState.h"
#include "Views/Compose/RichTextComposeEditor.h"
#include "Views/DesignSystem/AttachmentIconStyle.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

#include <memory>

namespace tessary {
namespace {

constexpr int chipSpacing = 8;
constexpr int chipInsetHorizontal = 10;
constexpr int chipInsetVertical = 5;
constexpr int chipItemSpacing = 6;
constexpr int chipSymbolSize = 12;
constexpr int stripInsetHorizontal = 16;
constexpr int stripInsetVertical = 8;
constexpr int dropSymbolSize = 32;
constexpr int dropHintSpacing = 8;

} // namespace

// MARK: actions

ComposeAttachmentActions::ComposeAttachmentActions(ComposeSheetState& state, const DesktopServices& desktop, QObject* parent)
    : QObject(parent), m_state(state), m_desktop(desktop) {}

// The paths are taken by value because the coroutine outlives the caller's arguments once it
// suspends. Each call is one batch, and several may be reading at the same time; a batch that
// finishes early is parked in m_readAhead until those begun before it have been appended.
QCoro::Task<> ComposeAttachmentActions::appendFiles(QStringList paths) {
    QPointer self(this);
    // Taken before the first suspension, so batch numbers follow the order of the calls, whatever
    // order the reads end in.
    const std::uint64_t batch = m_batchesBegun++;
    beginRead();
    // Handed back behind a pointer: the pool's result reaches the GUI thread as a copy, and a copy
    // of a large file there would stall the window and double the memory.
    auto work = [paths] { return std::make_shared<AttachmentBatch>(readAttachmentFiles(paths)); };
    AttachmentBatch read;
    try {
        read = std::move(*co_await onWorker(work));
    } catch (const std::exception&) {
        // Only a failure to allocate gets here (each file's own failure is a refusal): the batch's
        // files are named, and the batches after it must not wait for it.
        for (const QString& path : paths)
            read.refused.push_back({.name = QFileInfo(path).fileName(), .reason = AttachmentRefusal::unreadable});
    }
    // The object may have been destroyed during the read; from here on members are used.
    if (!self) co_return;
    m_readAhead.emplace(batch, std::move(read));
    // Reads end in any order (a large file takes longer); the files go in as they were chosen.
    while (!m_readAhead.empty() && m_readAhead.begin()->first == m_batchesAppended) {
        // Say batch 1 ends before batch 0: it is parked, as the next number due is 0. When batch 0
        // arrives, the loop appends 0 and then 1. The number moves on for a failed batch too, or
        // every later one would stay parked.
        AttachmentBatch next = std::move(m_readAhead.begin()->second);
        m_readAhead.erase(m_readAhead.begin());
        ++m_batchesAppended;
        // Appended to the list as it is now: the user may have removed chips meanwhile.
        m_state.appendAttachments(std::move(next.read));
        if (!next.refused.empty()) m_state.setErrorMessage(refusedFilesText(next.refused));
        // Balances the beginRead() of the batch just appended, not of the call running the loop. A
        // parked batch therefore still counts as being read until its files are in the list.
        endRead();
        emit filesRead();
        if (!self) co_return;
    }
}

// A count and not a flag, because reads overlap: the first one to end must not make the sheet look
// finished while others are still running.
void ComposeAttachmentActions::beginRead() { m_state.setFilesBeingRead(m_state.filesBeingRead() + 1); }

void ComposeAttachmentActions::endRead() { m_state.setFilesBeingRead(std::max(0, m_state.filesBeingRead() - 1)); }

// An empty choice, such as a cancelled panel, ends here without touching the state.
QCoro::Task<> ComposeAttachmentActions::pickAttachments() {
    const QStringList chosen = m_desktop.chooseFilesToOpen();
    if (chosen.isEmpty()) co_return;
    co_await appendFiles(chosen);
}

// Works at once on the GUI thread, without the batch order or the read count of appendFiles(). A
// missing clipboard object is treated like one without an image: both give empty bytes and the
// hint. Success clears an earlier error message.
void ComposeAttachmentActions::pasteScreenshotFromClipboard() {
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    const QByteArray png = clipboard ? clipboardScreenshotPNG(*clipboard) : QByteArray();
    if (png.isEmpty()) {
        m_state.setErrorMessage(
            L10n::shared().t(QStringLiteral("剪贴板中没有图片（可先用系统截图工具截图到剪贴板，再点「粘贴截图」）")));
        return;
    }
    m_state.setErrorMessage(std::nullopt);
    std::vector<OutgoingAttachment> shot;
    shot.push_back(OutgoingAttachment{
        .id = Uuid::random(),
        .filename = screenshotFileName(L10n::shared().resolvedLanguage(), QTime::currentTime()).toStdString(),
        .mimeType = "image/png",
        .data = bytesOf(png),
        .contentId = std::nullopt,
        .isInline = false});
    m_state.appendAttachments(std::move(shot));
}

// Uses the same test as handleDrop(), so a drag is accepted exactly when its drop would have files
// to add.
bool ComposeAttachmentActions::acceptsDrag(const QMimeData& drag) { return !droppedLocalFiles(drag).isEmpty(); }

bool ComposeAttachmentActions::handleDrop(const QMimeData& drop) {
    const QStringList files = droppedLocalFiles(drop);
    if (files.isEmpty()) return false;
    // The task is not awaited: a QCoro task starts running when called and carries on after the
    // returned object is dropped. The drop is thus answered while the files are still being read.
    appendFiles(files);
    return true;
}

// Reads one chosen image on a worker and inserts it into the rich text body; it does not become an
// entry of the attachment list here. A read that throws leaves the image null, which is handled
// like a file that yields no image: the count is balanced and nothing is inserted.
QCoro::Task<> ComposeAttachmentActions::pickInlineImageForRichEditor() {
    const std::optional<QString> chosen =
        m_desktop.chooseImageToOpen(L10n::shared().t(QStringLiteral("选择要内嵌到正文的本地图片")));
    if (!chosen) co_return;
    QPointer self(this);
    const QString path = *chosen;
    auto work = [path] { return readImageFileBounded(path); };
    beginRead();
    QImage image;
    try {
        image = co_await onWorker(work);
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    // Comes before the null check, so that a failed read also lowers the count.
    endRead();
    if (image.isNull()) co_return;
    // Looked up after the read and not before it, since the editor may have changed or gone in the
    // meantime.
    if (RichTextEditorController* controller = m_state.richController())
        controller->insertInlineImage(image, QFileInfo(path).fileName());
    emit filesRead();
}

// MARK: chips

ComposeAttachmentChip::ComposeAttachmentChip(const OutgoingAttachment& attachment, QWidget* parent)
    : QWidget(parent), m_id(attachment.id) {
    setObjectName(QStringLiteral("composeAttachmentChip"));
    auto* row = new QHBoxLayout(this);
    // The right inset is 4 smaller, 6 instead of 10, because the remove button ends the row there.
    row->setContentsMargins(chipInsetHorizontal, chipInsetVertical, chipInsetHorizontal - 4, chipInsetVertical);
    row->setSpacing(chipItemSpacing);
    const QString name = QString::fromStdString(attachment.filename);
    const AttachmentIconStyle::Icon style =
        AttachmentIconStyle::iconAndColor(name, QString::fromStdString(attachment.mimeType));
    auto* symbol = new QLabel;
    // Named so that the bytes live as long as the string_view built on them in the next statement.
    const QByteArray symbolName = style.symbol.toUtf8();
    symbol->setPixmap(SystemSymbol::icon(std::string_view(symbolName.constData(), size_t(symbolName.size())),
                                         AttachmentIconStyle::color(style.color, palette()), chipSymbolSize)
                          .pixmap(chipSymbolSize, chipSymbolSize));
    auto* title = new QLabel(name);
    title->setObjectName(QStringLiteral("composeAttachmentName"));
    title->setFont(systemFont(12, QFont::Medium));
    m_size = new QLabel(fileSizeText(qint64(attachment.data.size())));
    m_size->setObjectName(QStringLiteral("composeAttachmentSize"));
    m_size->setFont(captionFont());
    QPalette secondary = m_size->palette();
    secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_size->setPalette(secondary);
    m_remove = new QToolButton;
    m_remove->setObjectName(QStringLiteral("composeAttachmentRemove"));
    m_remove->setAutoRaise(true);
    m_remove->setIcon(SystemSymbol::icon("xmark.circle.fill", tertiaryLabel(palette()), chipSymbolSize));
    m_remove->setIconSize(QSize(chipSymbolSize, chipSymbolSize));
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_remove, &QToolButton::clicked, this, [this] { emit removeRequested(m_id); });
    row->addWidget(symbol);
    row->addWidget(title);
    row->addWidget(m_size);
    row->addWidget(m_remove);
}

QString ComposeAttachmentChip::sizeText() const { return m_size->text(); }

void ComposeAttachmentChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn half a pixel inside the edge: the 1-wide pen is centred on the outline, and its outer
    // half would otherwise be clipped. A chip 24 high gives a capsule of 23 and a radius of 11.5,
    // which makes the ends full half circles.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    painter.setPen(QPen(VelinTheme::hairline.resolve(palette()), 1));
    painter.setBrush(VelinTheme::elevatedSurface.resolve(palette()));
    painter.drawRoundedRect(capsule, radius, radius);
}

// Follows the state's attachment list and keeps no copy of it. The first rebuild() in the
// constructor shows attachments the state already holds, such as those present before the strip
// was made.
ComposeAttachmentStrip::ComposeAttachmentStrip(ComposeSheetState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("composeAttachmentStrip"));
    QPalette background = palette();
    background.setColor(QPalette::Window, VelinTheme::windowCanvas.resolve(palette()));
    setPalette(background);
    setAutoFillBackground(true);
    m_flow = new ComposeFlowLayout(chipSpacing, chipSpacing, this);
    m_flow->setContentsMargins(stripInsetHorizontal, stripInsetVertical, stripInsetHorizontal, stripInsetVertical);
    connect(&m_state, &ComposeSheetState::attachmentsChanged, this, &ComposeAttachmentStrip::rebuild);
    rebuild();
}

// Read from the layout, so the order is that of the attachments in the state.
std::vector<ComposeAttachmentChip*> ComposeAttachmentStrip::chips() const {
    std::vector<ComposeAttachmentChip*> found;
    for (int index = 0; index < m_flow->count(); ++index)
        if (auto* chip = qobject_cast<ComposeAttachmentChip*>(m_flow->itemAt(index)->widget())) found.push_back(chip);
    return found;
}

void ComposeAttachmentStrip::rebuild() {
    while (QLayoutItem* item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const OutgoingAttachment& attachment : m_state.attachments()) {
        auto* chip = new ComposeAttachmentChip(attachment, this);
        connect(chip, &ComposeAttachmentChip::removeRequested, this,
                [this](const Uuid& id) { m_state.removeAttachment(id); });
        m_flow->addWidget(chip);
    }
    // Without attachments the strip disappears entirely, padding included. The updateGeometry()
    // call then tells the parent layout that the height may differ, as the chips can now wrap into
    // more or fewer lines.
    setVisible(!m_state.attachments().empty());
    updateGeometry();
}

// MARK: drop hint

ComposeDropHint::ComposeDropHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("composeDropHint"));
    // The hint lies over other content, so mouse events have to pass through to what is beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ComposeDropHint::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = L10n::shared().t(QStringLiteral("松开鼠标添加文件为邮件附件"));
    const QFont font = systemFont(14, QFont::DemiBold);
    const int textHeight = QFontMetrics(font).height();
    const int total = dropSymbolSize + dropHintSpacing + textHeight;
    const int top = (height() - total) / 2;
    SystemSymbol::draw(painter, QRectF(0, top, width(), dropSymbolSize), "arrow.down.doc.fill", dropSymbolSize,
                       accentColor(palette()));
    painter.setFont(font);
    painter.setPen(primaryColor(palette()));
    painter.drawText(QRect(0, top + dropSymbolSize + dropHintSpacing, width(), textHeight), Qt::AlignCenter, text);
}

} // namespace tessary

/*
 * Shows one message in a window of its own, with a reader pane and a cover that hides it while the
 * app is locked. Signals from the shared areas and changes made here both ask for a refresh;
 * refresh() gathers the state into a Presentation and hands the reader new inputs only if it
 * differs from the last one. Stepping to another message replaces m_currentMessage and starts a
 * load, whose result is dropped if a newer load has begun. The hooks tell the window's owner which
 * message and title are current.
 */
#include "Views/StandaloneWindows/StandaloneMessageWindowView.h"

#include "ViewModels/LockArea.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/ReaderArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary {

namespace {

constexpr int kMinimumWidth = 740;
constexpr int kMinimumHeight = 560;

// Covers a window's content while the privacy lock is on.
class LockCover final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Opaque: no text reads through (the body's web view leaves the screen besides).
        QColor fill = VelinTheme::windowCanvas.resolve(palette());
        fill.setAlphaF(1.0);
        painter.fillRect(rect(), fill);
    }
};

} // namespace

StandaloneMessageWindowView::StandaloneMessageWindowView(const Uuid& windowId, ReaderAreas areas, MailMessage message,
                                                         WindowHooks hooks, QWidget* parent)
    : QWidget(parent), m_windowId(windowId), m_areas(areas), m_hooks(std::move(hooks)),
      m_currentMessage(std::move(message)) {
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<StandaloneMessageWindowView> self(this);
    // Must be set before readerInputs(), which copies from m_shown and not from the live state.
    m_shown = presentation();
    m_reader = new ReaderPaneView(areas, readerInputs(), this);
    layout->addWidget(m_reader);
    // Created after the reader, so it stacks above it. It is in no layout, and resizeEvent() keeps
    // it at full size.
    m_lockCover = new LockCover(this);
    m_lockCover->setVisible(areas.lock.isLocked());

    connect(&areas.list, &MessageListArea::changed, this, &StandaloneMessageWindowView::scheduleRefresh);
    connect(&areas.lock, &LockArea::changed, this, &StandaloneMessageWindowView::scheduleRefresh);
    connect(&areas.preferences, &PreferencesArea::appearanceChanged, this,
            &StandaloneMessageWindowView::scheduleRefresh);
    connect(&areas.reader, &ReaderArea::changed, this, &StandaloneMessageWindowView::scheduleRefresh);

    // This hook and the ones for the title and for registering navigation are called without a
    // test, so the creator has to supply them. Only onCloseWindow may be left empty.
    m_hooks.onUpdateCurrentMessageId(m_currentMessage.id);
    // The callback is handed out of this object, so it holds a QPointer and does nothing once the
    // view is gone.
    m_hooks.onRegisterNavigate([self](int offset) {
        if (self) self->navigateAdjacent(offset);
    });
    applyTint();
    refresh();
    loadCurrentMessage();
}

StandaloneMessageWindowView::~StandaloneMessageWindowView() = default;

// Lays the newest local state over the window's own copy. The first source that knows the message
// wins: the main reader's selection, then the loaded list, then the pending patches for a message
// that is in neither.
MailMessage StandaloneMessageWindowView::liveSyncedMessage() const {
    MailMessage shown = m_currentMessage;
    if (const auto& selected = m_areas.reader.selectedMessageDetail(); selected && selected->id == shown.id) {
        // The selection is taken whole only when it has the body and this copy does not. Otherwise
        // the window's own content stays and just the local state is copied over.
        if (!shown.isBodyLoaded && selected->isBodyLoaded) return *selected;
        MessageLocalState::of(*selected).applyTo(shown);
        return shown;
    }
    const auto& messages = m_areas.list.messages();
    const auto row = std::find_if(messages.begin(), messages.end(),
                                  [&](const MailMessage& candidate) { return candidate.id == shown.id; });
    if (row != messages.end()) {
        MessageLocalState::of(*row).applyTo(shown);
        return shown;
    }
    const auto& patches = m_areas.list.messageMutationPatches();
    if (const auto patch = patches.find(shown.id); patch != patches.end()) patch->second.applyTo(shown);
    return shown;
}

// Gives nothing when the message is not among the visible ones, for example after a filter change.
// Both arrows are then off and navigateAdjacent() does nothing.
std::optional<std::size_t> StandaloneMessageWindowView::currentVisibleIndex() const {
    const auto& visible = m_areas.list.visibleMessages();
    const auto found = std::find_if(visible.begin(), visible.end(),
                                    [&](const MailMessage& candidate) { return candidate.id == m_currentMessage.id; });
    if (found == visible.end()) return std::nullopt;
    return static_cast<std::size_t>(found - visible.begin());
}

StandaloneMessageWindowView::Presentation StandaloneMessageWindowView::presentation() const {
    const auto index = currentVisibleIndex();
    return {
        .message = liveSyncedMessage(),
        .isLoading = m_isLoadingBody,
        .threadMessages = m_threadMessages,
        .correspondenceMessages = m_correspondenceMessages,
        .canGoPrev = index && *index > 0,
        .canGoNext = index && *index + 1 < m_areas.list.visibleMessages().size(),
    };
}

StandaloneReaderInputs StandaloneMessageWindowView::readerInputs() {
    QPointer<StandaloneMessageWindowView> self(this);
    return {
        .windowId = m_windowId,
        .message = m_shown.message,
        .isLoading = m_shown.isLoading,
        .threadMessages = m_shown.threadMessages,
        .correspondenceMessages = m_shown.correspondenceMessages,
        .canGoPrev = m_shown.canGoPrev,
        .canGoNext = m_shown.canGoNext,
        .onPrev =
            [self] {
                if (self) self->navigateAdjacent(-1);
            },
        .onNext =
            [self] {
                if (self) self->navigateAdjacent(1);
            },
        .onSelectMessage =
            [self](const MailMessage& chosen) {
                if (self) self->showMessage(chosen);
            },
        .onClose =
            [self] {
                if (self && self->m_hooks.onCloseWindow) self->m_hooks.onCloseWindow();
            },
    };
}

void StandaloneMessageWindowView::navigateAdjacent(int offset) {
    const auto index = currentVisibleIndex();
    if (!index) return;
    // Signed arithmetic, so that stepping back from index 0 gives -1 and is rejected; in an
    // unsigned type it would wrap to a huge index.
    const auto target = static_cast<std::int64_t>(*index) + offset;
    const auto& visible = m_areas.list.visibleMessages();
    if (target < 0 || target >= static_cast<std::int64_t>(visible.size())) return;
    setCurrentMessage(visible[static_cast<std::size_t>(target)]);
}

void StandaloneMessageWindowView::showMessage(const MailMessage& message) { setCurrentMessage(message); }

void StandaloneMessageWindowView::setCurrentMessage(MailMessage message) {
    // Compared before the move overwrites the old message. Choosing the same id again updates the
    // copy and the title but starts no new load.
    const bool otherMessage = message.id != m_currentMessage.id;
    m_currentMessage = std::move(message);
    m_hooks.onUpdateCurrentMessageId(m_currentMessage.id);
    m_hooks.onUpdateTitle(QString::fromStdString(m_currentMessage.subject));
    scheduleRefresh();
    if (otherMessage) loadCurrentMessage();
}

QCoro::Task<> StandaloneMessageWindowView::loadCurrentMessage() {
    QPointer<StandaloneMessageWindowView> self(this);
    // Each call takes a new number, and only the latest may store its result. Going from A to B
    // and back to A makes loads 1, 2 and 3; the late answer of load 1 matches the id but not the
    // number, so it is dropped.
    const std::uint64_t generation = ++m_loadGeneration;
    const MailMessage shown = m_currentMessage;
    m_hooks.onUpdateCurrentMessageId(shown.id);
    if (!shown.isBodyLoaded) {
        m_isLoadingBody = true;
        scheduleRefresh();
    }
    // Both requests run at once; the window waits for both.
    MailMessage forBody = shown;
    MailMessage forLists = shown;
    QCoro::Task<MailMessage> body = m_areas.windows.loadFullMessageForStandaloneWindow(forBody);
    QCoro::Task<MessageListArea::ThreadAndCorrespondence> lists = m_areas.list.fetchThreadAndCorrespondence(forLists);
    // Awaiting the body first does not hold up the lists, as both tasks were started above. The
    // view may be destroyed during either wait, so self is tested before any member is touched.
    MailMessage full = co_await std::move(body);
    MessageListArea::ThreadAndCorrespondence related = co_await std::move(lists);
    // Stepped (or closed) meanwhile: these belong to a message no longer shown.
    if (!self || generation != m_loadGeneration || m_currentMessage.id != shown.id) co_return;
    m_currentMessage = std::move(full);
    m_hooks.onUpdateTitle(QString::fromStdString(m_currentMessage.subject));
    m_threadMessages = std::move(related.thread);
    m_correspondenceMessages = std::move(related.correspondence);
    m_isLoadingBody = false;
    scheduleRefresh();
}

void StandaloneMessageWindowView::scheduleRefresh() { m_refresh.request(); }

void StandaloneMessageWindowView::refresh() {
    // Comparing first spares the reader a new set of inputs when a signal changed nothing this
    // window shows. m_shown is replaced before readerInputs() reads it.
    if (Presentation shown = presentation(); shown != m_shown) {
        m_shown = std::move(shown);
        m_reader->setStandaloneInputs(readerInputs());
    }
    // The lock and the tint are not part of Presentation, so they are brought up to date on every
    // refresh.
    m_lockCover->setVisible(m_areas.lock.isLocked());
    if (m_lockCover->isVisible()) m_lockCover->raise();
    applyTint();
}

void StandaloneMessageWindowView::applyTint() {
    // Only the tint is ours; every other role follows the application's palette.
    const QColor tint = accentTint(m_areas.preferences.visualVibe(), colorScheme(QApplication::palette()));
    // An equal colour may merely be inherited, so the test also requires that this widget has a
    // palette of its own. Returning early avoids a needless round of palette change events.
    if (palette().color(QPalette::Highlight) == tint && testAttribute(Qt::WA_SetPalette)) return;
    QPalette tinted;
    // With an empty mask, setColor() marks Highlight as the one role set here, and the others go
    // on being inherited.
    tinted.setResolveMask(0);
    tinted.setColor(QPalette::Highlight, tint);
    setPalette(tinted);
}

void StandaloneMessageWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_lockCover->setGeometry(rect());
}

void StandaloneMessageWindowView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tint depends on the application's colour scheme, so a switch between light and dark
    // needs it worked out again.
    if (event->type() == QEvent::ApplicationPaletteChange) applyTint();
}

} // namespace tessary

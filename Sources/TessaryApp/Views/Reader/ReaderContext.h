// One reader's inputs, view state and per-message analysis, shared by the reader's sections. Any
// change of its areas, the state or the palette leads to one refresh per event-loop turn:
// the analysis is brought up to date, the per-message state reset when another message is shown,
// and refreshed() tells the sections to update themselves.
#pragma once

#include "Models/MailMessage.h"
#include "Platform/Uuid.h"
#include "ViewModels/ViewModelEnumerations.h"
#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/Reader/ReaderAnalysis.h"
#include "Views/Reader/ReaderAreas.h"
#include "Views/Reader/ReaderViewState.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tessary {

class MailWebView;

// What a standalone reader window hands its reader. The main window's reader has none.
struct StandaloneReaderInputs {
    Uuid windowId;
    std::optional<MailMessage> message;
    bool isLoading = false;
    std::optional<std::vector<MailMessage>> threadMessages;
    std::optional<std::vector<MailMessage>> correspondenceMessages;
    bool canGoPrev = false;
    bool canGoNext = false;
    std::function<void()> onPrev;
    std::function<void()> onNext;
    std::function<void(const MailMessage&)> onSelectMessage;
    std::function<void()> onClose;
};

class ReaderContext : public QObject {
    Q_OBJECT

public:
    // `host` is the reader's own widget: dialogs open over it and its window decides whether
    // this reader is in the key window.
    ReaderContext(ReaderAreas areas, std::optional<StandaloneReaderInputs> standalone, QWidget* host);

    // The areas, for the sections and for what the reader hands them to.
    const ReaderAreas& areas() const { return m_areas; }
    ReaderArea& reader() const { return m_areas.reader; }
    Navigation& navigation() const { return m_areas.navigation; }
    MessageListArea& list() const { return m_areas.list; }
    AccountsArea& accounts() const { return m_areas.accounts; }
    PreferencesArea& preferences() const { return m_areas.preferences; }
    PresentationArea& presentation() const { return m_areas.presentation; }
    LockArea& lock() const { return m_areas.lock; }
    WorkspaceArea& workspace() const { return m_areas.workspace; }
    Windows& windows() const { return m_areas.windows; }
    SendingArea& sending() const { return m_areas.sending; }
    MessageActions& actions() const { return m_areas.actions; }
    const DesktopServices& desktop() const { return m_areas.desktop; }
    QWidget* host() const { return m_host; }
    // Defaults (no callbacks, nothing to step to) in the main window.
    const StandaloneReaderInputs& standalone() const { return m_standalone; }
    void setStandaloneInputs(StandaloneReaderInputs inputs);
    bool isStandaloneWindow() const;
    // Whether the window showing this reader is the application's active window.
    bool isInKeyWindow() const;

    const ReaderViewState& state() const { return m_state; }
    // Changes the view state; a real change refreshes the reader on the next turn.
    void updateState(const std::function<void(ReaderViewState&)>& change);

    // The analysis of the shown message as of the last refresh; null while no message is shown.
    const ReaderAnalysis* analysis() const { return m_analysis ? &*m_analysis : nullptr; }
    // The empty pane's two flags (meaningful while no message is shown).
    bool isTodoSelection() const;
    bool isNoMatchSearch() const;
    ColorScheme colorScheme() const;
    // The colour of the account in focus, the accent colour when none is.
    QColor activeAuraColor() const;

    // The body's web view while an HTML body is shown, else null.
    MailWebView* webView() const { return m_webView; }
    void setWebView(MailWebView* view) { m_webView = view; }

    // Actions the reader's sheets and drawer hand on: the raw source as text (invalid UTF-8
    // replaced), an image attachment onto the clipboard, choosing a message from the drawer and
    // stepping the main window's selection.
    void copyRawSource();
    void copyImage(const MailAttachment& attachment);
    void selectFromDrawer(const MailMessage& message);
    void stepSelection(int offset);

    // Asks the find bar to take the keyboard focus (after the refresh that shows it).
    void requestFindFieldFocus();

    // Brings everything up to date now instead of on the next turn.
    void refreshNow();
    // Something the reader reads besides its areas changed (the palette).
    void invalidate() { scheduleRefresh(); }
    // Content analyses computed so far (the cache's misses).
    int contentComputations() const { return m_contentCache.computations(); }

signals:
    void refreshed();
    void findFieldFocusRequested();

private:
    void scheduleRefresh();
    void onFindCommand();

    ReaderAreas m_areas;
    StandaloneReaderInputs m_standalone;
    bool m_hasStandalone = false;
    QWidget* m_host;
    ReaderViewState m_state;
    ReaderContentCache m_contentCache;
    ReaderContentAnalysis m_analysingPlaceholder; // the attachments and the body's opening meanwhile
    std::optional<ReaderAnalysis> m_analysis;
    std::optional<std::string> m_lastShownId;
    DeferredRefresh m_refresh{this, [this] { refreshNow(); }};
    bool m_focusFindAfterRefresh = false;
    MailWebView* m_webView = nullptr; // owned by the body area, which lives as long as the reader
};

} // namespace tessary

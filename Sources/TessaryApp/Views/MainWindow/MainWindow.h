// The main window's root view: the top bar, a divider line and the main content (a plain canvas
// while the view model starts, the welcome page while there is no account, otherwise the
// sidebar, list and reader panes or a tool page), with the bottom notice above it. It keeps the
// sidebar switch and the two wanted pane widths; everything else lives in the view model. It
// also puts the appearance and the theme's tint in force for the window.
#pragma once

#include "Views/MainWindow/PaneLayout.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

class QStackedWidget;
class QVBoxLayout;

namespace tessary {

class AddAccountSheet;
class AppUpdateService;
class BottomNoticeSlot;
class ColorSchemeController;
class CommandPaletteOverlay;
class EMLPreviewSheet;
class MailViewModel;
class PaneArea;
class PrivacyLockOverlay;
class ShortcutGuideOverlay;
class TopChromeBar;
class UpdateBanner;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 1020;
    static constexpr int kMinimumHeight = 660;

    explicit MainWindow(MailViewModel& viewModel, QWidget* parent = nullptr);
    ~MainWindow() override;

    enum class ContentState { starting, welcome, panes };
    ContentState contentState() const;

    bool showSidebar() const { return m_showSidebar; }
    void setShowSidebar(bool show);
    double sidebarWidth() const { return m_sidebarWidth; }
    double listWidth() const { return m_listWidth; }

    TopChromeBar* topBar() const { return m_topBar; }
    PaneArea* paneArea() const { return m_paneArea; }
    BottomNoticeSlot* noticeSlot() const { return m_noticeSlot; }
    QWidget* welcomePage() const { return m_welcome; }
    ColorSchemeController* colorSchemeController() const { return m_colorScheme; }
    CommandPaletteOverlay* commandPalette() const { return m_palette; }
    ShortcutGuideOverlay* shortcutGuide() const { return m_guide; }
    PrivacyLockOverlay* lockOverlay() const { return m_lockOverlay; }
    // Shows the update banner under the top bar and the update rows of File for this service.
    void attachUpdateService(AppUpdateService& service);
    // Null until an update service is attached.
    UpdateBanner* updateBanner() const { return m_updateBanner; }

    // The preview of a local .eml file while the view model holds one, else null.
    EMLPreviewSheet* emlPreview() const;
    // The account sheet while the view model asks for one (adding or editing), else null.
    AddAccountSheet* accountSheet() const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshContent();
    // The body's web view leaves the screen while the palette or the guide is up (it would draw
    // over them) and comes back once they are gone.
    void coverMailBody();
    void applyTint();
    void syncEMLPreview();
    void syncAccountSheet();

    MailViewModel& m_viewModel;
    bool m_showSidebar = true;
    double m_sidebarWidth;
    double m_listWidth;
    ColorSchemeController* m_colorScheme;
    TopChromeBar* m_topBar;
    QStackedWidget* m_content;
    QWidget* m_canvas;
    QWidget* m_welcome;
    PaneArea* m_paneArea;
    BottomNoticeSlot* m_noticeSlot;
    CommandPaletteOverlay* m_palette;
    ShortcutGuideOverlay* m_guide;
    PrivacyLockOverlay* m_lockOverlay;
    UpdateBanner* m_updateBanner = nullptr;
    QVBoxLayout* m_column = nullptr;
    bool m_applyingTint = false;
    QPointer<EMLPreviewSheet> m_emlPreview;
    QPointer<AddAccountSheet> m_accountSheet;
};

} // namespace tessary

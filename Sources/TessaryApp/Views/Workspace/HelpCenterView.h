// The help centre page: a search box in the page header, the welcome card (language, themes, a
// new account), one card per help topic, the shortcut reference and the version card, which
// reads and drives the application's update service. The search is the page's only state: it
// starts empty each time the page is created.
#pragma once

#include "Views/Workspace/HelpCenterContent.h"

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tessary {

class AmbientAuraBackdrop;
class AppUpdateService;
class Navigation;
class PreferencesArea;
class PresentationArea;
class TessaryLogoMark;
class WorkspacePageHeader;
struct DesktopServices;

class HelpCenterView : public QWidget {
    Q_OBJECT

public:
    // Coloured by `preferences`; the welcome card opens the theme gallery through `navigation` and
    // the account sheet through `presentation`, and a topic names the lock's unlock method as the
    // desktop's lock calls it.
    HelpCenterView(const PreferencesArea& preferences, Navigation& navigation, PresentationArea& presentation,
                   const DesktopServices& desktop, QWidget* parent = nullptr);

    // The card then follows the service; without one, or without a feed, it shows only its status line.
    void attachUpdateService(AppUpdateService* service);

    // The tables in the language in effect, and after the search.
    std::vector<HelpTopic> topics() const;
    std::vector<HelpShortcut> shortcuts() const;
    std::vector<HelpTopic> filteredTopics() const;
    std::vector<HelpShortcut> filteredShortcuts() const;

    WorkspacePageHeader* header() const { return m_header; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* languageButton() const { return m_languageButton; }
    QMenu* languageMenu() const { return m_languageMenu; }
    QPushButton* themeButton() const { return m_themeButton; }
    QPushButton* addAccountButton() const { return m_addAccountButton; }
    QWidget* featureGuide() const { return m_guide; }
    QWidget* shortcutReference() const { return m_reference; }
    // The topic titles and the shortcut keys shown now, in order.
    QStringList shownTopicTitles() const;
    QStringList shownShortcutKeys() const;
    QLabel* versionTitle() const { return m_versionTitle; }
    QLabel* versionStatus() const { return m_versionStatus; }
    QPushButton* updateButton() const { return m_updateButton; }
    QPushButton* checkButton() const { return m_checkButton; }
    QWidget* progressPart() const { return m_progressPart; }
    QLabel* progressPercent() const { return m_progressPercent; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSearchBox();
    QWidget* buildWelcomeCard();
    QWidget* buildVersionCard();
    void retranslate();
    void applyColors();
    void rebuildLists();
    void refreshVersionCard();

    const PreferencesArea& m_preferences;
    Navigation& m_navigation;
    PresentationArea& m_presentation;
    const DesktopServices& m_desktop;
    QPointer<AppUpdateService> m_updates;
    bool m_applyingColors = false;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    QWidget* m_searchBox = nullptr;
    QLabel* m_searchIcon = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    TessaryLogoMark* m_logo = nullptr;
    QLabel* m_welcomeTitle = nullptr;
    QLabel* m_welcomeText = nullptr;
    QToolButton* m_languageButton = nullptr;
    QMenu* m_languageMenu = nullptr;
    QPushButton* m_themeButton = nullptr;
    QPushButton* m_addAccountButton = nullptr;
    QWidget* m_guide = nullptr;
    QLabel* m_guideHeading = nullptr;
    QVBoxLayout* m_guideCards = nullptr;
    QWidget* m_reference = nullptr;
    QLabel* m_referenceHeading = nullptr;
    QGridLayout* m_referenceGrid = nullptr;
    QStringList m_shownTopicTitles;
    QStringList m_shownShortcutKeys;
    QLabel* m_versionSymbol = nullptr;
    QLabel* m_versionTitle = nullptr;
    QLabel* m_versionStatus = nullptr;
    QPushButton* m_updateButton = nullptr;
    QPushButton* m_checkButton = nullptr;
    QWidget* m_progressPart = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressDetail = nullptr;
    QLabel* m_progressPercent = nullptr;
};

} // namespace tessary

// The theme gallery: the eight themes as live miniature cards, and the display settings that go
// with the look (appearance, language, launch at login, list density, reader text size, and the
// cards' own light or dark preview). Every control writes its owner's preference at once; the
// preview appearance is the page's only state and ends with it.
#pragma once

#include "ViewModels/ViewModelEnumerations.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;

namespace tessary {

class AmbientAuraBackdrop;
class LaunchAtLoginService;
class PageToneLabel;
class PreferencesArea;
class PresentationArea;
class ShapeButton;
class SegmentedPicker;
class ThemePreviewCard;
class ToggleSwitch;
class WorkspacePageHeader;

// A capsule of the preview-mode choice: accent-filled and white while selected.
class PreviewTogglePill : public QAbstractButton {
    Q_OBJECT

public:
    PreviewTogglePill(QString title, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setAccent(const QColor& accent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    QColor m_accent;
};

class ThemeGalleryView : public QWidget {
    Q_OBJECT

public:
    // Reads and sets `preferences`; a switched theme or launch setting is told through
    // `presentation`'s banner.
    ThemeGalleryView(PreferencesArea& preferences, PresentationArea& presentation, QWidget* parent = nullptr);
    // With the launch-at-login service it drives (the application's shared one by default).
    ThemeGalleryView(PreferencesArea& preferences, PresentationArea& presentation, LaunchAtLoginService& launchAtLogin,
                     QWidget* parent = nullptr);

    // Absent: the cards follow the window; false light; true dark.
    std::optional<bool> previewDarkModeOverride() const { return m_previewDarkModeOverride; }
    // The appearance the cards are drawn in now.
    ColorScheme previewScheme() const;

    const std::vector<ThemePreviewCard*>& cards() const { return m_cards; }
    SegmentedPicker* appearancePicker() const { return m_appearance; }
    SegmentedPicker* languagePicker() const { return m_language; }
    SegmentedPicker* densityPicker() const { return m_density; }
    QCheckBox* menuBarCheckbox() const { return m_menuBar; }
    ToggleSwitch* launchAtLoginSwitch() const { return m_launchSwitch; }
    ShapeButton* fontMinusButton() const { return m_fontMinus; }
    ShapeButton* fontPlusButton() const { return m_fontPlus; }
    QLabel* fontScaleLabel() const;
    // Current, Light, Dark.
    PreviewTogglePill* previewPill(int index) const { return m_pills[index]; }
    WorkspacePageHeader* header() const { return m_header; }
    QLabel* themeHeading() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* controlCard(PageToneLabel*& title, const char* icon, QWidget* control);
    QWidget* buildDisplaySettings();
    QWidget* buildThemeBlock();
    void refresh();
    void selectTheme(VisualVibe vibe);
    void stepFontScale(double step);
    void setPreviewOverride(std::optional<bool> value);

    PreferencesArea& m_preferences;
    PresentationArea& m_presentation;
    LaunchAtLoginService& m_launchAtLogin;
    std::optional<bool> m_previewDarkModeOverride;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    QLabel* m_appearanceLabel = nullptr;
    SegmentedPicker* m_appearance = nullptr;
    PageToneLabel* m_languageTitle = nullptr;
    SegmentedPicker* m_language = nullptr;
    PageToneLabel* m_launchTitle = nullptr;
    QCheckBox* m_menuBar = nullptr;
    ToggleSwitch* m_launchSwitch = nullptr;
    PageToneLabel* m_densityTitle = nullptr;
    SegmentedPicker* m_density = nullptr;
    PageToneLabel* m_fontTitle = nullptr;
    ShapeButton* m_fontMinus = nullptr;
    ShapeButton* m_fontPlus = nullptr;
    QLabel* m_fontValue = nullptr;
    PageToneLabel* m_previewTitle = nullptr;
    PreviewTogglePill* m_pills[3] = {};
    QLabel* m_themeHeading = nullptr;
    PageToneLabel* m_themeHint = nullptr;
    std::vector<ThemePreviewCard*> m_cards;
};

} // namespace tessary

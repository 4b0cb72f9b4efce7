// The gallery redraws from its owners on every change: the theme, appearance, density and text
// size from the view model, the language from the localizer, the two launch-at-login values from
// the service. The cards are updated in place, never rebuilt.
#include "Views/Workspace/ThemeGalleryView.h"

#include "Desktop/LaunchAtLoginService.h"
#include "Desktop/LaunchAtLoginToggle.h"
#include "Localization/AppLanguage.h"
#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/FontScaleStep.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SegmentedPicker.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/PageTexts.h"
#include "Views/Workspace/PageToneLabel.h"
#include "Views/Workspace/ThemePreviewCard.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {

namespace {

constexpr int kColumnWidth = 1040;
constexpr QMargins kColumnMargins(28, 28, 28, 28);
constexpr int kBlockSpacing = 24;
constexpr int kRowSpacing = 12;
constexpr int kCardSpacing = 14;
constexpr int kGridSpacing = 18;
constexpr int kAppearancePickerWidth = 210;
constexpr int kLanguagePickerMaxWidth = 320;
constexpr int kDensityPickerWidth = 150;
constexpr qreal kControlCardRadius = 11;
// One press asks for ten points of the percentage that refresh() shows; steppedFontScale() works
// out the resulting scale.
constexpr double kFontStep = 0.1;

using PageTexts::t;

// A display setting's card: icon, title, a flexible gap and its control, on the regular material.
class ControlCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fill and outline are resolved from the palette at each paint, so a change between light
        // and dark needs no new card.
        paintRoundedRect(painter, rect(), kControlCardRadius, materialFill(Material::regular, palette()),
                         VelinTheme::hairline.resolve(palette()), 1);
    }
};

// Draws a symbol in the palette's secondary colour. The colour is looked up at each paint and not
// baked into an image.
class SymbolLabel : public QWidget {
public:
    SymbolLabel(std::string symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SystemSymbol::draw(painter, rect(), m_symbol, 13, secondaryLabel(palette()));
    }

private:
    std::string m_symbol;
};

// Gives both step buttons the same fixed size of 30 by 20, whatever the symbol. The padding is
// empty because that size already includes the room around it.
ShapeButton* stepButton(const char* symbol, QWidget* parent) {
    ShapeButton::Look look = ButtonLooks::bordered(false, true, symbol);
    look.fixedSize = QSize(22 + 8, 20);
    look.padding = {};
    auto* button = new ShapeButton(QString(), look, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The button is not checkable, so a click does not change how it looks. The gallery decides which
// pill is selected and says so through setSelected().
PreviewTogglePill::PreviewTogglePill(QString title, QWidget* parent) : QAbstractButton(parent) {
    setText(std::move(title));
    setCursor(Qt::PointingHandCursor);
    // Holds the pill at exactly its sizeHint(), so the row cannot stretch or squeeze it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// refresh() calls this for each pill on any change, so an unchanged state returns early.
void PreviewTogglePill::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    setFont(systemFont(11, selected ? QFont::DemiBold : QFont::Normal));
    updateGeometry();
    update();
}

void PreviewTogglePill::setAccent(const QColor& accent) {
    m_accent = accent;
    update();
}

QSize PreviewTogglePill::sizeHint() const {
    // Sized for the semibold face so that selecting a pill does not move its neighbours.
    const QFontMetricsF metrics(systemFont(11, QFont::DemiBold));
    // Rounded up so that the text is not cut off: an advance of 24.3 plus 16 gives 40.3 and a
    // width of 41.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()) + 16)), int(std::ceil(metrics.height() + 7)));
}

// Draws white on the accent when selected, otherwise the secondary colour on a subtle fill. The
// regular weight is centred in a width measured for semibold.
void PreviewTogglePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintCapsule(painter, rect(), m_selected ? m_accent : VelinTheme::subtleFill.resolve(palette()));
    painter.setFont(systemFont(11, m_selected ? QFont::DemiBold : QFont::Normal));
    painter.setPen(m_selected ? QColor(Qt::white) : secondaryLabel(palette()));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Uses the shared launch service; the other constructor takes the service as an argument.
ThemeGalleryView::ThemeGalleryView(PreferencesArea& preferences, PresentationArea& presentation, QWidget* parent)
    : ThemeGalleryView(preferences, presentation, LaunchAtLoginService::shared(), parent) {}

// Makes all widgets once, with empty texts, then connects the owners and calls refresh() at the
// end. Any widget that refresh() writes to must exist by then.
ThemeGalleryView::ThemeGalleryView(PreferencesArea& preferences, PresentationArea& presentation,
                                   LaunchAtLoginService& launchAtLogin, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_presentation(presentation), m_launchAtLogin(launchAtLogin) {
    const VisualVibe vibe = m_preferences.visualVibe();
    const QColor accent = accentTint(vibe, colorScheme(palette()));
    m_backdrop = new AmbientAuraBackdrop(vibe, accent, this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Header with the appearance picker.
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(8);
    // The label gets its colour as a function of the palette, not as a fixed value.
    m_appearanceLabel = new PageToneLabel(systemFont(12), [](const QPalette& p) { return secondaryLabel(p); }, trailing);
    m_appearance = new SegmentedPicker(trailing);
    // At least the 210 points of the design, wider where a language needs it to show every title.
    m_appearance->setMinimumWidth(kAppearancePickerWidth);
    m_appearance->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    trailingRow->addWidget(m_appearanceLabel);
    trailingRow->addWidget(m_appearance);
    connect(m_appearance, &SegmentedPicker::activated, this, [this](int index) {
        m_preferences.setAppearance(allCases<AppAppearance>()[size_t(index)]);
    });
    m_header = new WorkspacePageHeader(QString(), QString(), QStringLiteral("paintpalette.fill"), accent, vibe, trailing, this);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget;
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(kBlockSpacing);
    blocks->addWidget(buildDisplaySettings());
    blocks->addWidget(buildThemeBlock());
    blocks->addStretch(1);
    scroll->setWidget(centeredColumnRow(column, kColumnWidth, kColumnMargins, nullptr));
    // Comes after setWidget(), which switches on the background fill of the widget it is given.
    makeScrollAreaTransparent(scroll);
    page->addWidget(scroll, 1);
    m_backdrop->lower();

    // All sources share one slot. refresh() reads everything again, so it does not matter which
    // owner reported a change, and a new source needs just one more connect.
    for (auto signal :
         {&PreferencesArea::appearanceChanged, &PreferencesArea::listChanged, &PreferencesArea::readingChanged})
        connect(&m_preferences, signal, this, &ThemeGalleryView::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &ThemeGalleryView::refresh);
    connect(&m_launchAtLogin, &LaunchAtLoginService::isEnabledChanged, this, &ThemeGalleryView::refresh);
    connect(&m_launchAtLogin, &LaunchAtLoginService::launchMinimizedChanged, this, &ThemeGalleryView::refresh);
    // The first fill: until here the pickers have no segments and the labels no text.
    refresh();
}

// Builds the card around `control` and returns the new title label through the reference to the
// caller's pointer, so that refresh() can set its text in the current language later.
QWidget* ThemeGalleryView::controlCard(PageToneLabel*& title, const char* icon, QWidget* control) {
    auto* card = new ControlCard;
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolLabel(icon, card));
    title = new PageToneLabel(systemFont(12, QFont::Medium), [](const QPalette& p) { return secondaryLabel(p); }, card);
    row->addWidget(title);
    row->addStretch(1);
    // The stretch before it can shrink to nothing in a narrow window; this spacing cannot, and
    // keeps title and control apart.
    row->addSpacing(4);
    // The control arrives without a parent; from here on the card owns it.
    control->setParent(card);
    row->addWidget(control);
    return card;
}

// Lays out two rows of cards, two in the first and three in the second. Cards within a row have
// the same stretch factor, so they share its width. The controls stay empty until refresh() fills
// them.
QWidget* ThemeGalleryView::buildDisplaySettings() {
    auto* block = new QWidget;
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kRowSpacing);

    // Language and launch at login.
    auto* first = new QHBoxLayout;
    first->setSpacing(kCardSpacing);
    m_language = new SegmentedPicker;
    m_language->setMaximumWidth(kLanguagePickerMaxWidth);
    // Goes to the shared localizer and nowhere else. Its preferenceChanged signal then leads to
    // refresh(), which sets all texts in the new language.
    connect(m_language, &SegmentedPicker::activated, this,
            [](int index) { L10n::shared().setPreference(allCases<AppLanguage>()[size_t(index)]); });
    first->addWidget(controlCard(m_languageTitle, "globe", m_language), 1);

    auto* launch = new QWidget;
    auto* launchRow = new QHBoxLayout(launch);
    launchRow->setContentsMargins(0, 0, 0, 0);
    launchRow->setSpacing(10);
    m_menuBar = new QCheckBox(launch);
    m_menuBar->setFont(systemFont(11.5));
    m_launchSwitch = new ToggleSwitch(launch);
    launchRow->addWidget(m_menuBar);
    launchRow->addWidget(m_launchSwitch);
    // Listens to clicked and not toggled: refresh() sets the box with setChecked(), which emits
    // toggled but not clicked, so showing a value does not write it back.
    connect(m_menuBar, &QCheckBox::clicked, this, [this](bool on) { m_launchAtLogin.setLaunchMinimized(on); });
    connect(m_launchSwitch, &QAbstractButton::clicked, this, [this] {
        toggleLaunchAtLogin(m_presentation, m_launchAtLogin);
        // What is really in force, also after a failure.
        refresh();
    });
    first->addWidget(controlCard(m_launchTitle, "power", launch), 1);
    rows->addLayout(first);

    // Density, text size, preview mode.
    auto* second = new QHBoxLayout;
    second->setSpacing(kCardSpacing);
    m_density = new SegmentedPicker;
    m_density->setFixedWidth(kDensityPickerWidth);
    connect(m_density, &SegmentedPicker::activated, this, [this](int index) {
        m_preferences.setListDensity(allCases<ListDensity>()[size_t(index)]);
    });
    second->addWidget(controlCard(m_densityTitle, "list.bullet.rectangle", m_density), 1);

    auto* stepper = new QWidget;
    auto* stepperRow = new QHBoxLayout(stepper);
    stepperRow->setContentsMargins(0, 0, 0, 0);
    stepperRow->setSpacing(6);
    m_fontMinus = stepButton("minus", stepper);
    m_fontPlus = stepButton("plus", stepper);
    m_fontValue = new QLabel(stepper);
    m_fontValue->setFont(systemFont(12, QFont::DemiBold));
    // A fixed width keeps the plus button in place when the number gains a digit, as from 90% to
    // 100%.
    m_fontValue->setFixedWidth(42);
    m_fontValue->setAlignment(Qt::AlignCenter);
    stepperRow->addWidget(m_fontMinus);
    stepperRow->addWidget(m_fontValue);
    stepperRow->addWidget(m_fontPlus);
    connect(m_fontMinus, &QAbstractButton::clicked, this, [this] { stepFontScale(-kFontStep); });
    connect(m_fontPlus, &QAbstractButton::clicked, this, [this] { stepFontScale(kFontStep); });
    second->addWidget(controlCard(m_fontTitle, "textformat.size", stepper), 1);

    auto* pills = new QWidget;
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(0, 0, 0, 0);
    pillRow->setSpacing(4);
    // The order is current, light, dark. refresh() repeats this array next to the pill titles, so
    // both have to be changed together.
    const std::optional<bool> values[] = {std::nullopt, false, true};
    for (int i = 0; i < 3; ++i) {
        m_pills[i] = new PreviewTogglePill(QString(), pills);
        pillRow->addWidget(m_pills[i]);
        const std::optional<bool> value = values[i];
        connect(m_pills[i], &QAbstractButton::clicked, this, [this, value] { setPreviewOverride(value); });
    }
    second->addWidget(controlCard(m_previewTitle, "circle.lefthalf.filled", pills), 1);
    rows->addLayout(second);
    return block;
}

// Makes one card for each theme. The cards stay for the life of the page; refresh() changes only
// their scheme and selection.
QWidget* ThemeGalleryView::buildThemeBlock() {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = new QHBoxLayout;
    m_themeHeading = new PageToneLabel(systemFont(13.5, QFont::Bold), [](const QPalette& p) { return primaryColor(p); }, block);
    m_themeHint = new PageToneLabel(systemFont(11.5), [](const QPalette& p) { return tertiaryLabel(p); }, block);
    heading->addWidget(m_themeHeading);
    heading->addStretch(1);
    heading->addWidget(m_themeHint);
    layout->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kGridSpacing);
    grid->setVerticalSpacing(kGridSpacing);
    const auto themes = allCases<VisualVibe>();
    const ColorScheme scheme = previewScheme();
    const VisualVibe active = m_preferences.visualVibe();
    for (size_t i = 0; i < themes.size(); ++i) {
        const VisualVibe vibe = themes[i];
        auto* card = new ThemePreviewCard(vibe, scheme, vibe == active, [this, vibe] { selectTheme(vibe); }, block);
        // Kept for refresh(), which goes by the theme of each card and not by its position. The
        // block is the parent and owns the cards.
        m_cards.push_back(card);
        // Two cards to a row, filled from left to right: index 4 lands in row 2, column 0, and
        // index 7 in row 3, column 1.
        grid->addWidget(card, int(i / 2), int(i % 2));
    }
    // Equal stretch keeps both columns at the same width, also when the last row has a single
    // card.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    return block;
}

// Without an override the cards follow the window's scheme. An override wins even if the window
// has the opposite one, and it affects the cards alone.
ColorScheme ThemeGalleryView::previewScheme() const {
    if (!m_previewDarkModeOverride) return colorScheme(palette());
    return *m_previewDarkModeOverride ? ColorScheme::dark : ColorScheme::light;
}

QLabel* ThemeGalleryView::fontScaleLabel() const { return m_fontValue; }
QLabel* ThemeGalleryView::themeHeading() const { return m_themeHeading; }

// Writes the complete state into the existing widgets. It reads from the owners and not from
// signal arguments, so it can run at any time after construction and as often as needed.
void ThemeGalleryView::refresh() {
    const PreferencesArea& preferences = m_preferences;
    const VisualVibe vibe = preferences.visualVibe();
    // The accent of the window's own scheme, not of the preview appearance.
    const QColor accent = accentTint(vibe, colorScheme(palette()));
    m_backdrop->setVibe(vibe);
    m_backdrop->setAuraColor(accent);

    m_header->setVibe(vibe);
    m_header->setTitle(t("主题与外观"));
    // The number of themes is part of this text, so it has to change with the cases of VisualVibe;
    // the heading further down counts them itself.
    m_header->setSubtitle(t("挑选 8 套全界面氛围主题，实时预览三栏配色、卡片圆角与字体风格"));
    m_appearanceLabel->setText(t("外观模式"));
    // The titles have to stand in the order of AppAppearance's cases: the index of a click is
    // looked up in allCases(), and the current value is cast to an index below.
    m_appearance->setSegments({t("跟随系统"), t("浅色"), t("深色")});
    m_appearance->setSelectedIndex(int(preferences.appearance()));

    m_languageTitle->setText(t("语言 / Language"));
    QStringList languages;
    for (AppLanguage language : allCases<AppLanguage>()) languages << displayName(language);
    m_language->setSegments(languages);
    m_language->setSelectedIndex(int(L10n::shared().preference()));

    m_launchTitle->setText(t("开机自动启动@@主题画廊"));
    m_menuBar->setText(t("静默驻留系统托盘"));
    m_menuBar->setChecked(m_launchAtLogin.launchMinimized());
    // The tray option can be changed only while launch at login is on. Its tick still shows the
    // stored value when the box is disabled.
    m_menuBar->setEnabled(m_launchAtLogin.isEnabled());
    m_launchSwitch->setChecked(m_launchAtLogin.isEnabled());

    m_densityTitle->setText(t("列表密度"));
    // Built by walking allCases(), so the segments have the same order that the picker's handler
    // uses to look up a density by index.
    QStringList densities;
    for (ListDensity density : allCases<ListDensity>()) densities << localizedTitle(density);
    m_density->setSegments(densities);
    m_density->setSelectedIndex(int(preferences.listDensity()));

    m_fontTitle->setText(t("阅读字号"));
    // std::lround rounds halves away from zero.
    m_fontValue->setText(QString::number(std::lround(preferences.readerFontScale() * 100)) + QLatin1Char('%'));

    m_previewTitle->setText(t("预览卡片明暗"));
    const QString pillTitles[] = {t("当前"), t("浅色"), t("深色")};
    const std::optional<bool> values[] = {std::nullopt, false, true};
    for (int i = 0; i < 3; ++i) {
        m_pills[i]->setText(pillTitles[i]);
        // Optionals are equal when both are empty or both hold the same value. The values differ
        // from each other, so exactly one pill is selected, and an override of false is not
        // mistaken for none.
        m_pills[i]->setSelected(m_previewDarkModeOverride == values[i]);
        m_pills[i]->setAccent(accent);
        // The title's width depends on the language, so the layout is asked to measure the pill
        // again.
        m_pills[i]->updateGeometry();
    }

    const QString count = QString::number(qsizetype(allCases<VisualVibe>().size()));
    m_themeHeading->setText(L10n::shared().t(QStringLiteral("精选主题风格（%1 套）"), count));
    m_themeHint->setText(t("点击任意卡片立即切换全窗口主题"));

    const ColorScheme scheme = previewScheme();
    for (ThemePreviewCard* card : m_cards) {
        card->setPreviewScheme(scheme);
        card->setSelected(card->vibe() == vibe);
        // Repainted in any case, since a change of language or palette can leave scheme and
        // selection as they were.
        card->update();
    }
}

// Does not touch the cards. Their selection follows through refresh() when the preferences
// announce the change.
void ThemeGalleryView::selectTheme(VisualVibe vibe) {
    // Set again even when it is the active theme: the banner confirms every click.
    m_preferences.setVisualVibe(vibe);
    const QString name = localizedTitle(vibe);
    m_presentation.showBanner(L10n::shared().t(QStringLiteral("已切换主题：%1"), name));
}

// Starts from the scale the preferences hold at that moment, so a value changed elsewhere is
// carried on from. The label is not set here; it follows in refresh().
void ThemeGalleryView::stepFontScale(double step) {
    m_preferences.setReaderFontScale(
        steppedFontScale(m_preferences.readerFontScale(), step));
}

// The override lives in this view alone and no owner announces it, so refresh() has to be called
// directly.
void ThemeGalleryView::setPreviewOverride(std::optional<bool> value) {
    m_previewDarkModeOverride = value;
    refresh();
}

void ThemeGalleryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The backdrop is not in the page's layout and has to be stretched over the view by hand.
    m_backdrop->setGeometry(rect());
}

void ThemeGalleryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The accent and, without an override, the cards' scheme are worked out from the palette, so a
    // switch between light and dark needs a full refresh and not just a repaint.
    if (event->type() == QEvent::PaletteChange && m_header) refresh();
}

} // namespace tessary

// The help centre's layout, search and version card.
#include "Views/Workspace/HelpCenterView.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/AppUpdateTexts.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/TessaryLogoMark.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/MaterialCard.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessary {

namespace {

// Shows a scrolling help page: a welcome card, topic cards, a two-column shortcut grid and a
// version card, with a search field in the header. The constructor builds the lasting widgets,
// then retranslate fills in their texts and ends in applyColors, which restyles them and calls
// rebuildLists and refreshVersionCard. Typing in the search field goes straight to rebuildLists,
// which throws the topic and shortcut cards away and makes new ones. The update service is
// attached separately and may be absent; its state changes refresh just the version card.
constexpr int kColumnMaxWidth = 1000;
constexpr int kColumnPadding = 28;
constexpr int kSectionSpacing = 24;
constexpr int kSearchWidth = 190;
constexpr int kLogoSize = 46;
constexpr int kTopicTileSide = 28;
constexpr qreal kTopicTileRadius = 7;
constexpr int kStepNumberWidth = 16;
constexpr int kShortcutColumnMinimum = 240;
constexpr int kVersionSymbolSide = 24;

// The length is passed explicitly, so the conversion does not depend on a terminating zero.
QString version() {
    return QString::fromUtf8(TessaryVersion::current.data(), qsizetype(TessaryVersion::current.size()));
}

QString build() {
    return QString::fromUtf8(TessaryVersion::build.data(), qsizetype(TessaryVersion::build.size()));
}

// Qt 6.4 sets no OpenType features: the system font's own digits stand in for tabular ones.
QFont tabularFont(qreal size, QFont::Weight weight) {
    return systemFont(size, weight);
}

// The topic's symbol on its tint at 13 %.
class TopicTile : public QWidget {
public:
    // The symbol name is converted once here and not again in each paint.
    TopicTile(QString icon, QColor tint, QWidget* parent) : QWidget(parent), m_icon(icon.toStdString()), m_tint(tint) {
        setFixedSize(kTopicTileSide, kTopicTileSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedRect(painter, rect(), kTopicTileRadius, withOpacity(m_tint, 0.13));
        SystemSymbol::draw(painter, rect(), m_icon, 14, m_tint);
    }

private:
    std::string m_icon;
    QColor m_tint;
};

// Builds one card with its colours fixed at creation. It does not follow a later palette or theme
// change by itself; rebuildLists replaces it instead. The labels and the tile start without a
// parent and get one when their layout is installed on a widget.
QWidget* topicCard(const HelpTopic& topic, const QPalette& colors) {
    const QColor tint = swiftUIColor(topic.tint);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new TopicTile(topic.icon, tint, nullptr), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = plainLabel(systemFont(14, QFont::Bold), nullptr, true);
    title->setText(topic.title);
    title->setObjectName(QStringLiteral("topicTitle"));
    QLabel* summary = plainLabel(systemFont(11.5), nullptr, true);
    summary->setText(topic.summary);
    setTextColor(summary, secondaryLabel(colors));
    texts->addWidget(title);
    texts->addWidget(summary);
    header->addLayout(texts, 1);
    stack->addLayout(header);
    auto* steps = new QVBoxLayout;
    steps->setSpacing(6);
    steps->setContentsMargins(4, 0, 0, 0);
    for (qsizetype n = 0; n < topic.steps.size(); ++n) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* number = plainLabel(tabularFont(11.5, QFont::DemiBold), nullptr);
        // Steps are counted from zero but shown from one, so index 0 reads "1.".
        number->setText(QString::number(n + 1) + u'.');
        // One fixed width with right alignment puts the full stops in a line and starts the step
        // texts at the same edge in all rows.
        number->setFixedWidth(kStepNumberWidth);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        setTextColor(number, tint);
        QLabel* text = plainLabel(systemFont(12.5), nullptr, true);
        text->setText(topic.steps[n]);
        setTextColor(text, primaryColor(colors, 0.88));
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1, Qt::AlignTop);
        steps->addLayout(row);
    }
    stack->addLayout(steps);
    return new MaterialCard(stack, 13, 16);
}

// Builds one grid cell, the title stretching on the left and the chord as a tinted chip on the
// right. As with the topic cards, the colours are fixed at creation.
QWidget* shortcutCell(const HelpShortcut& row, const QColor& accent, const QPalette& colors) {
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    QLabel* title = plainLabel(systemFont(12.5), nullptr);
    title->setText(row.title);
    setTextColor(title, primaryColor(colors, 0.9));
    QLabel* keys = plainLabel(systemFont(11, QFont::DemiBold, FontDesign::monospaced), nullptr);
    keys->setText(row.keys);
    keys->setObjectName(QStringLiteral("shortcutKeys"));
    // The background is written as HexArgb because plain name() drops the alpha, which would turn
    // the 12 % wash into the solid accent and hide the chord drawn in that same accent.
    keys->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; padding: 3px 8px; }")
                            .arg(accent.name(), withOpacity(accent, 0.12).name(QColor::HexArgb)));
    line->addWidget(title, 1);
    line->addWidget(keys, 0, Qt::AlignVCenter);
    auto* card = new MaterialCard(line, 10, 0);
    // The card takes a single padding number, but the cell wants 13 at the sides and 9 above and
    // below. The margins are therefore set once the card exists, so they have the last word.
    line->setContentsMargins(13, 9, 13, 9);
    return card;
}

// The disabled rule repeats the normal text colour, so a button that is disabled during a download
// or a check keeps its look. The values go into one arg call, which fills %1 to %3 in a single
// pass.
QString capsuleStyle(const QString& text, const QString& fill, const QString& border) {
    return QStringLiteral("QPushButton { color: %1; background: %2; border: %3; border-radius: 12px; padding: 6px 12px; }"
                          " QPushButton:disabled { color: %1; }")
        .arg(text, fill, border);
}

} // namespace

// Creates the widgets that stay for the life of the page and leaves most texts and colours empty.
// Those are set in retranslate and applyColors, which run again on a change of language or
// appearance, so a new label needs its text there and not here.
HelpCenterView::HelpCenterView(const PreferencesArea& preferences, Navigation& navigation, PresentationArea& presentation,
                               const DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_navigation(navigation), m_presentation(presentation),
      m_desktop(desktop) {
    const VisualVibe vibe = m_preferences.visualVibe();
    const QColor accent = accentTint(vibe, colorScheme(palette()));
    m_backdrop = new AmbientAuraBackdrop(vibe, accent, this);
    // The backdrop covers the whole page, so it must let mouse events through and stay below its
    // siblings. It sits in no layout; resizeEvent gives it its size.
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The call to buildSearchBox in the argument list is what creates m_search and m_clear. The
    // connection further down and rebuildLists use both, so the header has to be built before
    // them.
    m_header = new WorkspacePageHeader(QString(), QString(), QStringLiteral("questionmark.circle.fill"), accent, vibe,
                                       buildSearchBox(), this);
    page->addWidget(m_header);
    page->addWidget(new HairlineDivider(this));

    QVBoxLayout* sections = nullptr;
    // The call sets sections to the layout inside the scroll area. The widget that owns this
    // layout becomes the parent of the two list holders below.
    QScrollArea* scroll = centredScrollColumn(kColumnMaxWidth, QMargins(kColumnPadding, kColumnPadding, kColumnPadding, kColumnPadding),
                                              kSectionSpacing, sections, this);
    QWidget* column = sections->parentWidget();
    sections->addWidget(buildWelcomeCard());

    m_guide = new QWidget(column);
    m_guideCards = new QVBoxLayout(m_guide);
    m_guideCards->setContentsMargins(0, 0, 0, 0);
    m_guideCards->setSpacing(12);
    m_guideHeading = plainLabel(systemFont(13.5, QFont::Bold), m_guide);
    // The heading must remain item 0 of this layout, because rebuildLists deletes everything from
    // index 1 on.
    m_guideCards->addWidget(m_guideHeading);
    sections->addWidget(m_guide);

    m_reference = new QWidget(column);
    auto* referenceStack = new QVBoxLayout(m_reference);
    referenceStack->setContentsMargins(0, 0, 0, 0);
    referenceStack->setSpacing(12);
    m_referenceHeading = plainLabel(systemFont(13.5, QFont::Bold), m_reference);
    // Unlike the guide's heading, this one stands outside the grid, so rebuildLists can empty the
    // grid completely.
    referenceStack->addWidget(m_referenceHeading);
    m_referenceGrid = new QGridLayout;
    m_referenceGrid->setHorizontalSpacing(12);
    m_referenceGrid->setVerticalSpacing(10);
    // The minimum widths belong to the columns and not to the cells, so column 1 keeps its 240
    // even when a search leaves a single match in column 0.
    m_referenceGrid->setColumnMinimumWidth(0, kShortcutColumnMinimum);
    m_referenceGrid->setColumnMinimumWidth(1, kShortcutColumnMinimum);
    m_referenceGrid->setColumnStretch(0, 1);
    m_referenceGrid->setColumnStretch(1, 1);
    referenceStack->addLayout(m_referenceGrid);
    sections->addWidget(m_reference);

    sections->addWidget(buildVersionCard());
    sections->addStretch(1);
    page->addWidget(scroll, 1);

    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_clear->setVisible(!m_search->text().isEmpty()); // untrimmed: blanks show the clear button
        rebuildLists();
    });
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &HelpCenterView::retranslate);
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this, &HelpCenterView::applyColors);
    // This has to come after all widgets are created, since it and the applyColors it ends in use
    // them without null checks. The update service may still be missing at this point;
    // refreshVersionCard allows for that.
    retranslate();
    applyColors();
}

QWidget* HelpCenterView::buildSearchBox() {
    m_searchBox = new QWidget;
    // The style sheet in applyColors selects the box by this name, which keeps its border and fill
    // off the icon, the field and the clear button inside it. Renaming one means renaming the
    // other.
    m_searchBox->setObjectName(QStringLiteral("helpSearchBox"));
    auto* row = new QHBoxLayout(m_searchBox);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    m_searchIcon = new QLabel(m_searchBox);
    m_search = new QLineEdit(m_searchBox);
    m_search->setFont(systemFont(12));
    m_search->setFixedWidth(kSearchWidth);
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_clear = new QToolButton(m_searchBox);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->hide();
    // Clearing the field emits textChanged, and that handler hides this button and brings back the
    // full lists, so nothing more is needed here.
    connect(m_clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    row->addWidget(m_searchIcon);
    row->addWidget(m_search);
    row->addWidget(m_clear);
    return m_searchBox;
}

// Builds the row of logo, greeting, language menu and two buttons. Texts come later from
// retranslate, icons and the menu's check mark from applyColors.
QWidget* HelpCenterView::buildWelcomeCard() {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_logo = new TessaryLogoMark(kLogoSize);
    row->addWidget(m_logo, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_welcomeTitle = plainLabel(systemFont(15.5, QFont::Bold), nullptr);
    m_welcomeText = plainLabel(systemFont(12), nullptr, true);
    texts->addWidget(m_welcomeTitle);
    texts->addWidget(m_welcomeText);
    row->addLayout(texts, 1);

    m_languageButton = new QToolButton;
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_languageButton->setFont(systemFont(12, QFont::Medium));
    m_languageMenu = new QMenu(m_languageButton);
    for (AppLanguage language : allCases<AppLanguage>()) {
        QAction* item = m_languageMenu->addAction(actionText(nativeMenuLabel(language)));
        // The stored enum value lets applyColors find the entry of the current preference without
        // comparing captions.
        item->setData(int(language));
        // Only the preference is set here. The page follows through preferenceChanged, so it also
        // reacts when the language is changed elsewhere.
        connect(item, &QAction::triggered, this, [language] { L10n::shared().setPreference(language); });
    }
    m_languageButton->setMenu(m_languageMenu);
    row->addWidget(m_languageButton, 0, Qt::AlignVCenter);

    m_themeButton = new QPushButton;
    connect(m_themeButton, &QPushButton::clicked, this, [this] { m_navigation.openTool(WorkspaceToolPage::themes); });
    row->addWidget(m_themeButton, 0, Qt::AlignVCenter);
    m_addAccountButton = new QPushButton;
    connect(m_addAccountButton, &QPushButton::clicked, this,
            [this] { m_presentation.showAddAccount(); });
    row->addWidget(m_addAccountButton, 0, Qt::AlignVCenter);
    return new MaterialCard(row, 14, 18);
}

// Builds the card in its fullest form, with both buttons and the progress part. refreshVersionCard
// decides which of them show, depending on the update service.
QWidget* HelpCenterView::buildVersionCard() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_versionSymbol = new QLabel;
    m_versionSymbol->setFixedSize(kVersionSymbolSide, kVersionSymbolSide);
    row->addWidget(m_versionSymbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_versionTitle = plainLabel(systemFont(13.5, QFont::Bold), nullptr, true);
    m_versionStatus = plainLabel(tabularFont(12, QFont::Normal), nullptr, true);
    texts->addWidget(m_versionTitle);
    texts->addWidget(m_versionStatus);
    row->addLayout(texts, 1);
    m_updateButton = new QPushButton;
    m_updateButton->setFont(tabularFont(12, QFont::DemiBold));
    m_updateButton->setCursor(Qt::PointingHandCursor);
    // The service is looked up at the time of the click, so attachUpdateService can exchange it
    // without reconnecting the buttons. With no service attached, a click does nothing.
    connect(m_updateButton, &QPushButton::clicked, this, [this] {
        if (m_updates) m_updates->downloadAndInstallUpdate();
    });
    m_checkButton = new QPushButton;
    m_checkButton->setFont(systemFont(12, QFont::Medium));
    m_checkButton->setCursor(Qt::PointingHandCursor);
    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        if (m_updates) m_updates->checkForUpdates(true);
    });
    row->addWidget(m_updateButton, 0, Qt::AlignVCenter);
    row->addWidget(m_checkButton, 0, Qt::AlignVCenter);
    stack->addLayout(row);

    m_progressPart = new QWidget;
    auto* progress = new QVBoxLayout(m_progressPart);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(5);
    m_progressBar = new QProgressBar(m_progressPart);
    // A thousand steps let the bar move by tenths of a percent, finer than the whole percentage
    // shown beside it.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    auto* detailRow = new QHBoxLayout;
    m_progressDetail = plainLabel(tabularFont(11.5, QFont::Medium), m_progressPart);
    m_progressPercent = plainLabel(tabularFont(11.5, QFont::DemiBold), m_progressPart);
    detailRow->addWidget(m_progressDetail);
    detailRow->addStretch(1);
    detailRow->addWidget(m_progressPercent);
    progress->addWidget(m_progressBar);
    progress->addLayout(detailRow);
    stack->addWidget(m_progressPart);
    return new MaterialCard(stack, 13, 16);
}

// Exchanges the service the version card reports on; null detaches it. Passing the current service
// again returns early, which avoids a second connection and a double refresh for each state
// change.
void HelpCenterView::attachUpdateService(AppUpdateService* service) {
    if (service == m_updates) return;
    // Drops all connections from the old service to this page, so its later signals no longer
    // refresh a card that now shows another service.
    if (m_updates) disconnect(m_updates, nullptr, this, nullptr);
    m_updates = service;
    if (service) connect(service, &AppUpdateService::stateChanged, this, &HelpCenterView::refreshVersionCard);
    refreshVersionCard();
}

// Built anew on each call, so the texts follow the current language and the current name of the
// unlock method.
std::vector<HelpTopic> HelpCenterView::topics() const {
    return helpTopics(L10n::shared().resolvedLanguage(), m_desktop.privacyLock->biometryLabel());
}

std::vector<HelpShortcut> HelpCenterView::shortcuts() const {
    return helpShortcuts(L10n::shared().resolvedLanguage());
}

std::vector<HelpTopic> HelpCenterView::filteredTopics() const {
    return filteredHelpTopics(topics(), m_search->text());
}

std::vector<HelpShortcut> HelpCenterView::filteredShortcuts() const {
    return filteredHelpShortcuts(shortcuts(), m_search->text());
}

// Reports the titles from the last rebuildLists. isHidden reflects the explicit setVisible there,
// whereas isVisible would also be false while the page itself is not on screen.
QStringList HelpCenterView::shownTopicTitles() const {
    return m_guide->isHidden() ? QStringList() : m_shownTopicTitles;
}

QStringList HelpCenterView::shownShortcutKeys() const {
    return m_reference->isHidden() ? QStringList() : m_shownShortcutKeys;
}

// Replaces the topic and shortcut cards with those that match the search text, in the current
// language and colours. The titles and chords are recorded alongside, so the shown... accessors
// report exactly what was added.
void HelpCenterView::rebuildLists() {
    const QPalette& colors = palette();
    const QColor accent = accentTint(m_preferences.visualVibe(), colorScheme(colors));
    // Removing at index 1 shifts the rest down, so the loop ends with just the heading left. With
    // five cards the count starts at 6 and falls to 1 after five rounds.
    while (m_guideCards->count() > 1) {
        QLayoutItem* item = m_guideCards->takeAt(1);
        // takeAt releases the layout item but not its widget, which would stay on the page as a
        // child of the guide. The widget goes first because it is reached through the item.
        delete item->widget();
        delete item;
    }
    m_shownTopicTitles.clear();
    const std::vector<HelpTopic> shownTopics = filteredTopics();
    for (const HelpTopic& topic : shownTopics) {
        m_guideCards->addWidget(topicCard(topic, colors));
        m_shownTopicTitles << topic.title;
    }
    // An empty result hides the whole section, so no heading stands above nothing.
    m_guide->setVisible(!shownTopics.empty());

    // takeAt returns null once the grid is empty, which ends the loop.
    while (QLayoutItem* item = m_referenceGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shownShortcutKeys.clear();
    const std::vector<HelpShortcut> shownShortcuts = filteredShortcuts();
    for (size_t i = 0; i < shownShortcuts.size(); ++i) {
        // Cells fill from left to right and then down: index 5 lands in row 2, column 1, and
        // sixteen rows of content take eight grid rows.
        m_referenceGrid->addWidget(shortcutCell(shownShortcuts[i], accent, colors), int(i / 2), int(i % 2));
        m_shownShortcutKeys << shownShortcuts[i].keys;
    }
    m_reference->setVisible(!shownShortcuts.empty());
}

// Sets the texts of the lasting widgets again for the current language. The cards are not touched
// here; they are rebuilt by way of applyColors at the end.
void HelpCenterView::retranslate() {
    const L10n& l10n = L10n::shared();
    m_header->setTitle(l10n.t(QStringLiteral("Tessary 使用帮助与指南")));
    m_header->setSubtitle(L10n::shared().t(QStringLiteral("版本 v%1 (Build %2) · 原生 Linux 多账号高效邮件客户端"), version(), build()));
    m_search->setPlaceholderText(l10n.t(QStringLiteral("搜索帮助主题或快捷键…")));
    m_welcomeTitle->setText(L10n::shared().t(QStringLiteral("欢迎使用 Tessary %1"), version()));
    m_welcomeText->setText(
        l10n.t(QStringLiteral("所有独立工具均直接在右侧工作区展开，随时点击左侧收件箱返回邮件浏览。")));
    // The button names the preference and not the language it resolves to, so following the system
    // reads "Auto" whichever language that gives.
    switch (l10n.preference()) {
    case AppLanguage::system: m_languageButton->setText(QStringLiteral("Auto")); break;
    case AppLanguage::zhHans: m_languageButton->setText(QStringLiteral("中文")); break;
    case AppLanguage::en: m_languageButton->setText(QStringLiteral("EN")); break;
    case AppLanguage::ja: m_languageButton->setText(QStringLiteral("日本語")); break;
    }
    m_themeButton->setText(l10n.t(QStringLiteral("主题外观")));
    m_addAccountButton->setText(l10n.t(QStringLiteral("添加邮箱")));
    m_guideHeading->setText(l10n.t(QStringLiteral("功能使用指南")));
    m_referenceHeading->setText(l10n.t(QStringLiteral("键盘快捷键速查表")));
    m_versionTitle->setText(
        l10n.t(QStringLiteral("软件版本与自动更新 · Tessary v%1 (Build %2)"), version(), build()));
    // Besides colours, this call renews what else depends on the language: the topic and shortcut
    // cards, the check mark in the language menu, and the version card's status and button texts.
    applyColors();
}

void HelpCenterView::applyColors() {
    // Restyling child widgets or changing fonts and palettes can send change events while this
    // method runs, and changeEvent calls it again on a palette change. The flag turns such a
    // nested call into a no-op and prevents endless recursion.
    if (m_applyingColors) return;
    m_applyingColors = true;
    const QPalette& colors = palette();
    const VisualVibe vibe = m_preferences.visualVibe();
    const QColor accent = tintBackdrop(*m_backdrop, vibe, colors);
    m_header->setVibe(vibe);
    m_header->setIconTint(accent);
    // Symbols are rendered in a fixed colour, so they do not follow the palette and have to be
    // drawn again here.
    m_searchIcon->setPixmap(SystemSymbol::icon("magnifyingglass", tertiaryLabel(colors), 14).pixmap(14, 14));
    m_clear->setIcon(SystemSymbol::icon("xmark.circle.fill", tertiaryLabel(colors), 13));
    m_searchBox->setStyleSheet(QStringLiteral("#helpSearchBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                   .arg(VelinTheme::subtleFill.resolve(colors).name(QColor::HexArgb),
                                        VelinTheme::hairline.resolve(colors).name(QColor::HexArgb)));
    // The font design depends on the visual vibe, so the title's font is set again here and not
    // just when the label is created.
    QFont titleFont = systemFont(15.5, QFont::Bold, listFontDesign(vibe));
    m_welcomeTitle->setFont(titleFont);
    setTextColor(m_welcomeText, secondaryLabel(colors));
    m_languageButton->setIcon(SystemSymbol::icon("globe", primaryColor(colors), 14));
    // Entries other than the current preference get an empty icon, which also removes the check
    // mark from the one chosen before.
    for (QAction* item : m_languageMenu->actions())
        item->setIcon(AppLanguage(item->data().toInt()) == L10n::shared().preference()
                          ? SystemSymbol::icon("checkmark", primaryColor(colors))
                          : QIcon());
    styleSmallButton(m_themeButton, "paintpalette", false, 12, QFont::Medium, palette());
    styleSmallButton(m_addAccountButton, "plus", true, 12, QFont::DemiBold, palette());
    setTextColor(m_versionStatus, secondaryLabel(colors));
    setTextColor(m_progressDetail, secondaryLabel(colors));
    setTextColor(m_progressPercent, accentColor(colors));
    // The cards carry their colours from creation, so a new palette or accent reaches them only by
    // building them again.
    rebuildLists();
    refreshVersionCard();
    update();
    m_applyingColors = false;
}

// Brings the version card in line with the service's present state. It reads everything afresh and
// keeps no state of its own, so it can be called at any time, with or without a service.
void HelpCenterView::refreshVersionCard() {
    const L10n& l10n = L10n::shared();
    const QPalette& colors = palette();
    const ColorScheme scheme = colorScheme(colors);
    AppUpdateService* service = m_updates.data();
    // A build without a feed runs no checks: the card keeps only its status line.
    const bool live = service && service->isEnabled();
    // A downloaded update that waits for a restart turns both the symbol and the update button
    // green.
    const bool ready = live && service->isReadyToRestart();
    const QColor symbolColor = ready ? systemGreen(scheme) : accentColor(colors);
    m_versionSymbol->setPixmap(SystemSymbol::icon("arrow.triangle.2.circlepath.circle.fill", symbolColor, kVersionSymbolSide)
                                   .pixmap(kVersionSymbolSide, kVersionSymbolSide));
    // A message from the service wins over the standard texts, even if the service is not enabled.
    if (service && service->statusMessage())
        m_versionStatus->setText(*service->statusMessage());
    else
        m_versionStatus->setText(live ? updatetexts::automaticChecksOn() : updatetexts::noFeed());

    // The live test comes first because service may be null; the same holds for the other
    // conditions below that start with live.
    const int percent = live ? updatetexts::percent(service->downloadProgress()) : 0;
    m_updateButton->setVisible(live && service->availableUpdate().has_value());
    if (live) {
        QString label;
        // The first matching state names the button, so the order counts: an update being applied
        // reads as restarting even if it also still reports ready. The last two cases tell apart
        // whether the service can download the update itself.
        if (service->isApplyingUpdate())
            label = l10n.t(QStringLiteral("正在重启…"));
        else if (service->isDownloading())
            label = l10n.t(QStringLiteral("下载中 %1%"), QString::number(percent));
        else if (service->isReadyToRestart())
            label = l10n.t(QStringLiteral("立即重启更新"));
        else if (!service->canDownload())
            label = updatetexts::actionDownload();
        else
            label = updatetexts::actionUpdate();
        m_updateButton->setText(actionText(label));
        // Disabled while a download or installation runs, so another click cannot start
        // downloadAndInstallUpdate a second time.
        m_updateButton->setEnabled(!service->isDownloading() && !service->isApplyingUpdate());
        const QColor fill = ready ? systemGreen(scheme) : accentColor(colors);
        m_updateButton->setStyleSheet(capsuleStyle(QStringLiteral("white"), fill.name(), QStringLiteral("none")));
        m_checkButton->setText(l10n.t(service->isChecking() ? QStringLiteral("检查中…") : QStringLiteral("检查更新")));
        m_checkButton->setEnabled(!service->isChecking());
        m_checkButton->setStyleSheet(capsuleStyle(primaryColor(colors).name(),
                                                  VelinTheme::subtleFill.resolve(colors).name(QColor::HexArgb),
                                                  QStringLiteral("1px solid ") +
                                                      VelinTheme::hairline.resolve(colors).name(QColor::HexArgb)));
    }
    m_checkButton->setVisible(live);
    m_progressPart->setVisible(live && service->isDownloading());
    if (live && service->isDownloading()) {
        // Scales the fraction to the bar's range: 0.4567 becomes 457. QProgressBar ignores values
        // outside its range, so without the clamp a progress of 1.2 would leave the bar at its old
        // position instead of full.
        m_progressBar->setValue(qRound(std::clamp(service->downloadProgress(), 0.0, 1.0) * 1000));
        m_progressDetail->setText(service->formattedProgressDetail());
        // Uses the same rounded number as the button's label, so the two cannot disagree.
        m_progressPercent->setText(QString::number(percent) + u'%');
    }
}

void HelpCenterView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The backdrop belongs to no layout, so its size has to be matched to the page by hand.
    m_backdrop->setGeometry(rect());
}

void HelpCenterView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Reacts to a switch between light and dark, for example. Palette changes caused by
    // applyColors itself arrive here too and are stopped by its flag.
    if (event->type() == QEvent::PaletteChange) applyColors();
}

} // namespace tessary

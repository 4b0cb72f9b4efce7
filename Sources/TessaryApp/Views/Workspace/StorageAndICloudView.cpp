// The storage page is rebuilt from the view model's storage state on every change: texts, figures,
// enabled states. Sizes and the backup manifest come from the view model's background refresh;
// drawing reads nothing but one existence test of the cloud folder.
#include "Views/Workspace/StorageAndICloudView.h"

#include "Localization/L10n.h"
#include "Localization/MailDateFormatter.h"
#include "Platform/Format.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/StorageArea.h"
#include "Views/DesignSystem/AbbreviatedHomePath.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SettingsGroupContainer.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/PageTexts.h"
#include "Views/Workspace/PageToneLabel.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tessary {

namespace {

namespace fs = std::filesystem;

constexpr int kColumnWidth = 880;
constexpr QMargins kColumnMargins(28, 24, 28, 24);
constexpr int kSectionSpacing = 24;
constexpr int kSectionInnerSpacing = 9;
constexpr QMargins kRowMargins(18, 14, 18, 14);
constexpr int kTileSide = 34;
constexpr qreal kTileRadius = 8;
constexpr int kStatusDot = 7;
constexpr int kRevealButtonSize = 28;
// Lines the divider up with the text beside a tile: left margin 18 + tile 34 + spacing 14 = 66.
// The narrow indent is the left margin alone, for dividers under rows without a tile.
constexpr int kWideDividerIndent = 66;
constexpr int kNarrowDividerIndent = 18;

using PageTexts::t;

ColorScheme schemeOf(const QWidget* widget) { return colorScheme(widget->palette()); }

QColor cyan(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor::fromRgbF(0.39f, 0.82f, 1.0f) : QColor::fromRgbF(0.2f, 0.68f, 0.9f);
}

// Works on the text of the path alone: "a/./b" becomes "a/b", but symbolic links are not resolved.
QString standardized(const fs::path& path) { return QDir::cleanPath(QString::fromStdString(path.string())); }

// A rounded tile with a symbol in its own colour on a faint fill of it.
class IconTile : public QWidget {
public:
    // The colour is a function of the widget, called at each paint, so a tile can follow the
    // palette and, through what the function captures, the vibe as well.
    IconTile(std::string symbol, std::function<QColor(const QWidget*)> color, double fillOpacity, QWidget* parent)
        : QWidget(parent), m_symbol(std::move(symbol)), m_color(std::move(color)), m_fillOpacity(fillOpacity) {
        setFixedSize(kTileSide, kTileSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = m_color(this);
        paintRoundedRect(painter, rect(), kTileRadius, withOpacity(color, m_fillOpacity));
        SystemSymbol::draw(painter, rect(), m_symbol, 15, color);
    }

private:
    std::string m_symbol;
    std::function<QColor(const QWidget*)> m_color;
    double m_fillOpacity;
};

// A small dot, green when available and orange when not. It starts orange until the first
// refresh() sets it.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(kStatusDot, kStatusDot); }
    void setAvailable(bool available) {
        m_available = available;
        // Qt does not see the flag change, so the repaint has to be requested.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const ColorScheme scheme = schemeOf(this);
        painter.setBrush(m_available ? systemGreen(scheme) : systemOrange(scheme));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    bool m_available = false;
};

// The location tag: a capsule on the quiet fill.
class CapsuleLabel : public PageToneLabel {
public:
    explicit CapsuleLabel(QWidget* parent)
        : PageToneLabel(systemFont(10.5, QFont::Medium), [](const QPalette& p) { return secondaryLabel(p); }, parent) {
        // The margins count towards the label's size, which leaves room for the capsule around the
        // text.
        setContentsMargins(7, 2, 7, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The painter lives in a block of its own so that it has ended before the base class
            // paints the text; two painters may not be active on one widget at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            paintCapsule(painter, rect(), VelinTheme::subtleFill.resolve(palette()));
        }
        PageToneLabel::paintEvent(event);
    }
};

QLabel* label(const QFont& font, PageToneLabel::Tone tone, QWidget* parent) {
    return new PageToneLabel(font, std::move(tone), parent);
}

QColor secondaryText(const QPalette& pal) { return secondaryLabel(pal); }
QColor tertiaryText(const QPalette& pal) { return tertiaryLabel(pal); }

// One settings row: a text block, a spacer and the row's controls.
QWidget* settingsRow(QLabel*& title, QLabel*& detail, const std::vector<QWidget*>& controls, int spacing,
                     QWidget* parent) {
    // Title and detail are handed back through the reference parameters. They start empty, and the
    // caller keeps them as members for refresh() to fill.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kRowMargins);
    layout->setSpacing(spacing);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    title = label(systemFont(13.5, QFont::Medium), [](const QPalette& p) { return primaryColor(p); }, row);
    detail = label(systemFont(11.5), tertiaryText, row);
    detail->setWordWrap(true);
    text->addWidget(title);
    text->addWidget(detail);
    // The stretch gives the text all spare width and pushes the controls to the right edge.
    layout->addLayout(text, 1);
    for (QWidget* control : controls) {
        // Controls may arrive without a parent; from here the row owns them.
        control->setParent(row);
        layout->addWidget(control, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* indentedDivider(int indent, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(new HairlineDivider(holder));
    return holder;
}

QWidget* sectionHeading(QLabel*& title, QWidget* trailing, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 4, 0);
    title = label(systemFont(13, QFont::Bold), secondaryText, row);
    layout->addWidget(title);
    layout->addStretch(1);
    // The trailing widget is built before the row exists, so it gets its parent only here.
    trailing->setParent(row);
    layout->addWidget(trailing);
    return row;
}

// Makes a button without text, which refresh() supplies in the current language. The regular size
// replaces the font, symbol size and padding of the standard bordered look; otherwise that look is
// used as it comes.
ShapeButton* borderedButton(bool prominent, bool regular, std::string symbol, QWidget* parent) {
    ShapeButton::Look look = ButtonLooks::bordered(prominent, true, std::move(symbol));
    if (regular) {
        look.font = systemFont(13, prominent ? QFont::DemiBold : QFont::Normal);
        look.symbolSize = 13;
        look.padding = QMarginsF(12, 5, 12, 5);
    }
    auto* button = new ShapeButton(QString(), look, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The page has two forms. With a page header the backup and restore buttons sit in the header;
// without one they sit in a bar at the bottom. Exactly one of the two builders runs, so
// m_restoreButton and m_backupButton exist in both forms, while the header exists only in the
// first. The view model and the storage area are held by reference and must outlive the page.
StorageAndICloudView::StorageAndICloudView(MailViewModel& viewModel, StorageArea& storage,
                                           std::function<void()> dismissAction, bool showPageHeader, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_storage(storage), m_dismissAction(std::move(dismissAction)),
      m_showPageHeader(showPageHeader) {
    const VisualVibe vibe = viewModel.preferences().visualVibe();
    m_backdrop = new AmbientAuraBackdrop(vibe, accentTint(vibe, schemeOf(this)), this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (m_showPageHeader) {
        // Title and subtitle are left empty here, as refresh() sets them in the current language.
        m_header = new WorkspacePageHeader(QString(), QString(), QStringLiteral("externaldrive.badge.icloud"),
                                           cyan(schemeOf(this)), vibe, buildHeaderButtons(), this);
        page->addWidget(m_header);
        page->addWidget(new HairlineDivider(this));
    }

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = new QWidget;
    auto* sections = new QVBoxLayout(column);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(buildLocalSection());
    sections->addWidget(buildICloudSection());
    sections->addStretch(1);
    // Centres the sections in a column of 880 at most by the constant passed here, with the page
    // margins around it.
    m_scroll->setWidget(centeredColumnRow(column, kColumnWidth, kColumnMargins, nullptr));
    makeScrollAreaTransparent(m_scroll);
    page->addWidget(m_scroll, 1);

    if (!m_showPageHeader) {
        page->addWidget(new HairlineDivider(this));
        page->addWidget(buildBottomBar());
    }
    // The backdrop is in no layout, so it has to be put behind its siblings by hand; resizeEvent()
    // gives it its size.
    m_backdrop->lower();

    // Storage, appearance and language changes all end in the same full refresh(), so none of them
    // needs to know which widgets it touches.
    connect(&m_storage, &StorageArea::changed, this, &StorageAndICloudView::refresh);
    connect(&viewModel.preferences(), &PreferencesArea::appearanceChanged, this,
            &StorageAndICloudView::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &StorageAndICloudView::refresh);
    // Has to come last: refresh() writes to widgets that the section and button builders have
    // created.
    refresh();
}

// Builds the buttons for the form with a page header and returns them without a parent, for the
// header to take. Only this form can have a close button, and only when there is a dismiss action.
QWidget* StorageAndICloudView::buildHeaderButtons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_restoreButton = borderedButton(false, false, "icloud.and.arrow.down", row);
    m_backupButton = borderedButton(true, false, "icloud.and.arrow.up.fill", row);
    layout->addWidget(m_restoreButton);
    layout->addWidget(m_backupButton);
    if (m_dismissAction) {
        m_closeButton = borderedButton(false, false, {}, row);
        layout->addWidget(m_closeButton);
        connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_dismissAction(); });
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape closes the page only while the focus is in the page or one of its children, so
        // the key stays free for the rest of the window.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { m_dismissAction(); });
    }
    connect(m_restoreButton, &QAbstractButton::clicked, this, &StorageAndICloudView::showRestoreConfirmation);
    connect(m_backupButton, &QAbstractButton::clicked, this, &StorageAndICloudView::startBackup);
    return row;
}

// Builds the same two operations for the form without a header, in the larger button size, with
// restore at the left and backup at the right. The dismiss action is not used in this form.
QWidget* StorageAndICloudView::buildBottomBar() {
    class Bar : public QWidget {
    public:
        // The bar paints itself because its fill depends on the vibe and the colour scheme, both
        // read at each paint. At 0.65 opacity the backdrop still shows through.
        Bar(MailViewModel& model, QWidget* parent) : QWidget(parent), m_model(model) {}

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.fillRect(rect(), withOpacity(chromeFill(m_model.preferences().visualVibe(), schemeOf(this)), 0.65));
        }

    private:
        MailViewModel& m_model;
    };
    m_bottomBar = new Bar(m_viewModel, this);
    auto* layout = new QHBoxLayout(m_bottomBar);
    layout->setContentsMargins(24, 14, 24, 14);
    layout->setSpacing(10);
    m_restoreButton = borderedButton(false, true, "icloud.and.arrow.down", m_bottomBar);
    m_backupButton = borderedButton(true, true, "icloud.and.arrow.up.fill", m_bottomBar);
    layout->addWidget(m_restoreButton);
    layout->addStretch(1);
    layout->addWidget(m_backupButton);
    connect(m_restoreButton, &QAbstractButton::clicked, this, &StorageAndICloudView::showRestoreConfirmation);
    connect(m_backupButton, &QAbstractButton::clicked, this, &StorageAndICloudView::startBackup);
    return m_bottomBar;
}

// Builds the card for the live mail folder: where it is, how to move it and how to compact the
// database. Only widgets and connections are made here; texts, enabled states and visibility come
// from refresh().
QWidget* StorageAndICloudView::buildLocalSection() {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionInnerSpacing);
    // Has no parent yet; sectionHeading() puts it into its row, which then owns it.
    m_usageLabel = label(systemFont(12, QFont::Medium), tertiaryText, nullptr);
    layout->addWidget(sectionHeading(m_localHeading, m_usageLabel, section));

    auto* card = new SettingsGroupContainer(section);

    // Where the folder is.
    auto* location = new QWidget(card);
    auto* locationRow = new QHBoxLayout(location);
    locationRow->setContentsMargins(kRowMargins);
    locationRow->setSpacing(14);
    MailViewModel* model = &m_viewModel;
    // The tile reads the vibe through the view model when it paints, so a new accent needs a
    // repaint but no new tile.
    m_folderTile = new IconTile(
        "folder.fill", [model](const QWidget* w) { return accentTint(model->preferences().visualVibe(), schemeOf(w)); },
        0.13, location);
    locationRow->addWidget(m_folderTile);
    auto* locationText = new QVBoxLayout;
    locationText->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(7);
    m_folderName = label(systemFont(13.5, QFont::DemiBold), [](const QPalette& p) { return primaryColor(p); }, location);
    m_locationTag = new CapsuleLabel(location);
    nameRow->addWidget(m_folderName);
    nameRow->addWidget(m_locationTag);
    nameRow->addStretch(1);
    locationText->addLayout(nameRow);
    QFont mono = systemFont(11.5, QFont::Normal, FontDesign::monospaced);
    m_folderPath = label(mono, tertiaryText, location);
    m_folderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored stops a long path from setting the width of the column. The label takes what the
    // layout leaves, and refresh() shortens the path to fit.
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locationText->addWidget(m_folderPath);
    locationRow->addLayout(locationText, 1);
    m_revealButton = new SubtleIconButton(
        QStringLiteral("arrow.up.forward.app"), [](const QPalette& p) { return secondaryLabel(p); }, std::nullopt, false,
        kRevealButtonSize, QString(), location);
    locationRow->addWidget(m_revealButton);
    connect(m_revealButton, &QAbstractButton::clicked, this, [this] {
        // The directory is read at the click and not when the button is built, so the button opens
        // the right folder after a switch.
        m_reveal.reveal(QString::fromStdString(m_storage.activeStorageDirectory().string()));
    });
    card->addRow(location);
    card->addRow(indentedDivider(kWideDividerIndent, card));

    // Moving it.
    m_resetDefaultsButton = borderedButton(false, false, {}, nullptr);
    m_chooseFolderButton = borderedButton(false, false, {}, nullptr);
    card->addRow(settingsRow(m_changeTitle, m_changeDetail, {m_resetDefaultsButton, m_chooseFolderButton}, 12, card));
    // Going back to the default folder is a move like any other, so it passes through the same
    // migration prompt as a folder picked by hand.
    connect(m_resetDefaultsButton, &QAbstractButton::clicked, this,
            [this] { offerTarget(StorageLocationManager::defaultApplicationSupportDirectory()); });
    connect(m_chooseFolderButton, &QAbstractButton::clicked, this, &StorageAndICloudView::pickCustomDirectory);
    card->addRow(indentedDivider(kNarrowDividerIndent, card));

    // Compacting.
    m_compactButton = borderedButton(false, false, {}, nullptr);
    card->addRow(settingsRow(m_compactTitle, m_compactDetail, {m_compactButton}, 12, card));
    connect(m_compactButton, &QAbstractButton::clicked, this, [this] { m_storage.compactLocalDatabase(); });

    layout->addWidget(card);
    return section;
}

// Builds the card for the backup folder: the folder itself, the last backup found in it, the
// automatic backup and the use of that folder as the live one. As in the local section, refresh()
// fills in what is shown.
QWidget* StorageAndICloudView::buildICloudSection() {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionInnerSpacing);
    auto* status = new QWidget;
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    // The member does not have the dot's own type, and refresh() casts it back to StatusDot; a
    // different widget here would break that cast.
    m_statusDot = new StatusDot(status);
    m_statusLabel = label(systemFont(12, QFont::Medium), secondaryText, status);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusLabel);
    layout->addWidget(sectionHeading(m_iCloudHeading, status, section));

    auto* card = new SettingsGroupContainer(section);

    // The backup folder the person chose: this desktop's counterpart of the cloud-drive folder.
    auto* chosen = new QWidget(card);
    auto* chosenRow = new QHBoxLayout(chosen);
    chosenRow->setContentsMargins(kRowMargins);
    chosenRow->setSpacing(14);
    chosenRow->addWidget(new IconTile("folder.fill", [](const QWidget* w) { return cyan(schemeOf(w)); }, 0.14, chosen));
    auto* chosenText = new QVBoxLayout;
    chosenText->setSpacing(3);
    m_backupFolderTitle = label(systemFont(13.5, QFont::DemiBold), [](const QPalette& p) { return primaryColor(p); }, chosen);
    m_backupFolderPath = label(systemFont(11.5), tertiaryText, chosen);
    m_backupFolderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As with the local path, the text must not set the width. refresh() elides a path and wraps
    // the hint that stands here while no folder is chosen.
    m_backupFolderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chosenText->addWidget(m_backupFolderTitle);
    chosenText->addWidget(m_backupFolderPath);
    chosenRow->addLayout(chosenText, 1);
    m_iCloudRevealButton = new SubtleIconButton(
        QStringLiteral("arrow.up.forward.app"), [](const QPalette& p) { return secondaryLabel(p); }, std::nullopt, false,
        kRevealButtonSize, QString(), chosen);
    chosenRow->addWidget(m_iCloudRevealButton);
    connect(m_iCloudRevealButton, &QAbstractButton::clicked, this, &StorageAndICloudView::revealICloudFolder);
    m_chooseBackupFolderButton = borderedButton(false, false, {}, chosen);
    chosenRow->addWidget(m_chooseBackupFolderButton);
    connect(m_chooseBackupFolderButton, &QAbstractButton::clicked, this, &StorageAndICloudView::pickBackupFolder);
    card->addRow(chosen);
    card->addRow(indentedDivider(kWideDividerIndent, card));

    // The last backup.
    auto* last = new QWidget(card);
    auto* lastRow = new QHBoxLayout(last);
    lastRow->setContentsMargins(kRowMargins);
    lastRow->setSpacing(14);
    lastRow->addWidget(new IconTile("icloud.fill", [](const QWidget* w) { return cyan(schemeOf(w)); }, 0.14, last));
    auto* lastText = new QVBoxLayout;
    lastText->setSpacing(3);
    m_backupTitle = label(systemFont(13.5, QFont::Medium), [](const QPalette& p) { return primaryColor(p); }, last);
    lastText->addWidget(m_backupTitle);
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(6);
    m_backupDate = label(systemFont(11.5), tertiaryText, last);
    // Shown only when the last backup holds an encrypted vault; refresh() decides that from the
    // summary.
    m_vaultNote = label(systemFont(11.5, QFont::Medium), [](const QPalette& p) { return systemGreen(colorScheme(p)); }, last);
    dateRow->addWidget(m_backupDate);
    dateRow->addWidget(m_vaultNote);
    dateRow->addStretch(0);
    dateRow->setStretch(0, 0);
    lastText->addLayout(dateRow);
    lastRow->addLayout(lastText, 1);
    card->addRow(last);
    card->addRow(indentedDivider(kWideDividerIndent, card));

    // Automatic backup.
    m_autoBackupSwitch = new ToggleSwitch;
    card->addRow(settingsRow(m_autoTitle, m_autoDetail, {m_autoBackupSwitch}, 12, card));
    // clicked comes from the person's action and not from the setChecked() in refresh(), so the
    // two do not call each other in a loop. The refresh afterwards puts the switch back to what
    // the storage really holds, in case the setting was not taken over.
    connect(m_autoBackupSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        m_storage.setAutoBackupToICloud(checked);
        refresh();
    });
    card->addRow(indentedDivider(kWideDividerIndent, card));

    // The backup folder as the live folder.
    m_liveActive = label(systemFont(12, QFont::DemiBold), [](const QPalette& p) { return systemGreen(colorScheme(p)); },
                         nullptr);
    m_liveFolderButton = borderedButton(false, false, {}, nullptr);
    card->addRow(settingsRow(m_liveTitle, m_liveDetail, {m_liveActive, m_liveFolderButton}, 12, card));
    // settingsRow() gives the detail a wrapping text font. Here it shows a path, so it becomes
    // monospaced, stays on one line and no longer affects the width.
    m_liveDetail->setFont(systemFont(11.5, QFont::Normal, FontDesign::monospaced));
    m_liveDetail->setWordWrap(false);
    m_liveDetail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(m_liveFolderButton, &QAbstractButton::clicked, this, [this] {
        // The folder is looked up again at the click, and without one nothing happens. The switch
        // itself still goes through the migration prompt.
        if (const auto& folder = m_storage.backupFolder()) offerTarget(*folder);
    });

    layout->addWidget(card);
    return section;
}

QString StorageAndICloudView::locationTag() const {
    // The backup folder is tested first, so a directory that counts both as the backup folder and
    // as a custom one is tagged as the backup folder.
    if (m_storage.isUsingICloudAsLiveDirectory()) return t("备份文件夹主目录");
    if (m_storage.isUsingCustomStorage())
        return t("自定义目录");
    return t("系统默认");
}

// Writes the whole state of the page into its widgets: texts, fonts, enabled states, visibility
// and tooltips. It runs on every show, resize, palette change and change signal, so it must stay
// cheap and must not start storage work. Every state sets both its "on" and its "off" side,
// because the widgets are reused and would otherwise keep what an earlier run left.
void StorageAndICloudView::refresh() {
    const StorageArea& storage = m_storage;
    const VisualVibe vibe = m_viewModel.preferences().visualVibe();
    const ColorScheme scheme = schemeOf(this);
    const bool available = storage.isBackupFolderAvailable();
    const bool busy = storage.isBusyStorageOperation();
    // Why the backup operations are off, shown beside them while no usable folder is chosen.
    const QString unavailableReason = available ? QString()
                                      : storage.backupFolder() ? t("找不到备份文件夹，请重新选择")
                                                               : t("请先选择备份文件夹");
    // A backup counts as found when the storage area has a summary of one; the page does not look
    // into the folder itself.
    const bool backupFound = storage.iCloudBackupSummary().has_value();

    m_backdrop->setVibe(vibe);
    m_backdrop->setAuraColor(accentTint(vibe, scheme));
    if (m_header) {
        m_header->setVibe(vibe);
        m_header->setTitle(t("存储与备份"));
        m_header->setSubtitle(t("自定义本地邮件数据库目录，或将全部邮箱账号、加密凭据与数据安全备份至所选备份文件夹"));
    }

    // Operations.
    if (m_showPageHeader) {
        // The two forms use different wording: the header has the short texts, the bottom bar the
        // longer ones.
        m_restoreButton->setText(t("从备份恢复"));
        m_backupButton->setText(busy ? t("处理中…") : t("立即备份"));
        if (m_closeButton) m_closeButton->setText(t("关闭"));
    } else {
        m_restoreButton->setText(t("从备份恢复全部"));
        m_backupButton->setText(busy ? t("正在处理…") : t("立即备份"));
    }
    const bool canBackUp = available && !busy;
    // The current look is copied and changed, so the font, padding and size chosen when the button
    // was built are kept.
    ShapeButton::Look backupLook = m_backupButton->look();
    backupLook.symbol = busy ? "arrow.triangle.2.circlepath" : "icloud.and.arrow.up.fill";
    // The accent fill fades with the button, as the text does.
    backupLook.fill = [canBackUp](const QPalette& pal) { return withOpacity(accentColor(pal), canBackUp ? 1.0 : 0.4); };
    m_backupButton->setLook(backupLook);
    // Restoring needs a usable folder, a backup in it and no running operation, while backing up
    // needs only the first and the last. With a fresh, empty folder, backup is on and restore is
    // off.
    m_restoreButton->setEnabled(available && backupFound && !busy);
    m_backupButton->setEnabled(canBackUp);
    m_backupButton->setToolTip(unavailableReason);
    // The reasons go from the general to the special: first the missing folder, then the missing
    // backup. An empty text removes the tooltip.
    m_restoreButton->setToolTip(!available ? unavailableReason : backupFound ? QString() : t("备份文件夹中尚无备份"));

    // Local folder.
    const fs::path& active = storage.activeStorageDirectory();
    const QString activePath = QString::fromStdString(active.string());
    m_localHeading->setText(t("本地保存目录"));
    m_usageLabel->setText(
        L10n::shared().t(QStringLiteral("当前占用 %1"),
                         QString::fromStdString(format::fileSize(storage.storageUsageBytes()))));
    // Cleaning the path first makes sure that a real name is shown: "/data/mail/." gives "mail"
    // and not ".".
    m_folderName->setText(QDir(QDir::cleanPath(activePath)).dirName());
    m_locationTag->setText(locationTag());
    const QString shownPath = abbreviatedHomePath(activePath);
    // The path is cut to the label's present width, so it has to be cut again after every resize.
    // Before the first layout the width says little, hence the lower bound: a width of 100 is
    // treated as 240, one of 500 stays 500. Eliding in the middle keeps both the start of the path
    // and its last folder.
    m_folderPath->setText(m_folderPath->fontMetrics().elidedText(shownPath, Qt::ElideMiddle,
                                                                 std::max(m_folderPath->width(), 240)));
    m_folderPath->setToolTip(shownPath);
    m_revealButton->setToolTip(t("在文件管理器中打开当前目录"));
    m_changeTitle->setText(t("更改保存目录"));
    m_changeDetail->setText(t("切换后可选择迁移全部邮箱、加密凭据、模板与离线邮件，MCP 同步生效"));
    m_resetDefaultsButton->setText(t("恢复默认"));
    // The button is offered only while a custom directory is in use, since otherwise there is
    // nothing to go back to.
    m_resetDefaultsButton->setVisible(m_storage.isUsingCustomStorage());
    m_resetDefaultsButton->setEnabled(!busy);
    m_chooseFolderButton->setText(t("选择目录…"));
    m_chooseFolderButton->setEnabled(!busy);
    m_compactTitle->setText(t("压缩优化本地数据库"));
    m_compactDetail->setText(t("立即合并 WAL 日志并回收已删邮件碎片空间，减少备份与同步体积"));
    m_compactButton->setText(t("立即压缩优化"));
    m_compactButton->setEnabled(!busy);

    // Backup folder.
    const std::optional<fs::path>& backupFolder = storage.backupFolder();
    const QString backupPath = backupFolder ? abbreviatedHomePath(QString::fromStdString(backupFolder->string())) : QString();
    m_iCloudHeading->setText(t("备份文件夹"));
    static_cast<StatusDot*>(m_statusDot)->setAvailable(available);
    // Three states: ready, chosen but not available, and not chosen at all. The reason text above
    // makes the same distinction.
    m_statusLabel->setText(available ? t("备份文件夹已就绪") : backupFolder ? t("找不到备份文件夹") : t("尚未选择备份文件夹"));
    m_backupFolderTitle->setText(backupFolder ? QDir(QDir::cleanPath(QString::fromStdString(backupFolder->string()))).dirName()
                                              : t("尚未选择备份文件夹"));
    // The font must be set before the text, because the eliding below measures with the label's
    // current font. A path is monospaced and on one line; the hint without a folder is normal text
    // and may wrap.
    m_backupFolderPath->setFont(backupFolder ? systemFont(11.5, QFont::Normal, FontDesign::monospaced) : systemFont(11.5));
    m_backupFolderPath->setWordWrap(!backupFolder);
    m_backupFolderPath->setText(backupFolder ? m_backupFolderPath->fontMetrics().elidedText(
                                                   backupPath, Qt::ElideMiddle, std::max(m_backupFolderPath->width(), 240))
                                             : t("选择一个文件夹（可交由同步客户端保管）用于备份与恢复"));
    // Empty while no folder is chosen, which also clears the tooltip of an earlier folder.
    m_backupFolderPath->setToolTip(backupPath);
    m_chooseBackupFolderButton->setText(t("选择备份文件夹…"));
    m_chooseBackupFolderButton->setEnabled(!busy);
    // The summary describes the last backup. Its three counts fill %1 to %3: 2 accounts, 1500
    // messages and 3 templates appear in that order.
    if (const auto& summary = storage.iCloudBackupSummary()) {
        const QString a = QString::number(summary->accountCount);
        const QString m = QString::number(summary->messageCount);
        const QString tCount = QString::number(summary->templateCount);
        m_backupTitle->setFont(systemFont(13.5, QFont::DemiBold));
        m_backupTitle->setText(L10n::shared().t(QStringLiteral("已备份 %1 个邮箱 · %2 封邮件 · %3 套模板"), a, m, tCount));
        m_backupDate->setText(L10n::shared().t(QStringLiteral("上次保存：%1"),
                                               MailDateFormatter::fullDateTime(summary->backedUpAt)));
        m_vaultNote->setText(t("· 含 AES-256 加密凭据"));
        // The label is reused, so a summary without a vault has to hide it again after one that
        // had it.
        m_vaultNote->setVisible(summary->includesEncryptedVault);
    } else {
        m_backupTitle->setFont(systemFont(13.5, QFont::Medium));
        m_backupTitle->setText(t("备份文件夹中尚无备份"));
        // Without a backup this line gives the next step: start one when the folder is usable,
        // otherwise the reason why that is not possible yet.
        m_backupDate->setText(available ? t("点击「立即备份」即可完整备份所有已添加邮箱、凭据与本地邮件数据") : unavailableReason);
        m_vaultNote->setVisible(false);
    }
    m_iCloudRevealButton->setVisible(backupFolder.has_value());
    m_iCloudRevealButton->setToolTip(t("在文件管理器中打开备份文件夹"));
    m_autoTitle->setText(t("邮箱变动时自动备份"));
    m_autoDetail->setText(t("添加或更新邮箱账号后自动生成无损快照存入备份文件夹"));
    m_autoBackupSwitch->setChecked(storage.autoBackupToICloud());
    // Depends on the folder alone; unlike the buttons, the switch stays usable while an operation
    // runs.
    m_autoBackupSwitch->setEnabled(available);
    m_liveTitle->setText(t("直接以备份文件夹作为实时主目录"));
    m_liveDetail->setText(backupFolder ? m_liveDetail->fontMetrics().elidedText(backupPath, Qt::ElideMiddle,
                                                                                std::max(m_liveDetail->width(), 240))
                                       : t("尚未选择备份文件夹"));
    m_liveDetail->setToolTip(backupPath);
    // Exactly one of the two is visible: the "in use" label when the backup folder is already the
    // live one, otherwise the button that makes it so.
    const bool live = m_storage.isUsingICloudAsLiveDirectory();
    m_liveActive->setText(t("使用中"));
    m_liveActive->setVisible(live);
    m_liveFolderButton->setText(t("设为实时目录"));
    m_liveFolderButton->setVisible(!live);
    m_liveFolderButton->setEnabled(available && !busy);
    m_liveFolderButton->setToolTip(unavailableReason);
    // The folder tile and the bottom bar read the vibe only while painting, so they need a repaint
    // even when no text has changed.
    update();
}

// Lets the person pick a new live folder, starting the chooser at the present one. Nothing is
// switched here: a folder that differs from the active one goes on to offerTarget().
void StorageAndICloudView::pickCustomDirectory() {
    const auto picked = m_viewModel.desktop().chooseFolderAt(
        t("选择 Tessary 邮件数据保存目录"), t("选择此目录"),
        QString::fromStdString(m_storage.activeStorageDirectory().string()));
    // No value or an empty path means that no folder was chosen, and everything stays as it is.
    if (!picked || picked->isEmpty()) return;
    // Standardized paths: "a/./b" and "a/c/../b" are the folder already in use.
    if (QDir::cleanPath(*picked) == standardized(m_storage.activeStorageDirectory())) {
        m_viewModel.presentation().showBanner(t("所选目录与当前保存目录相同"));
        return;
    }
    offerTarget(fs::path(picked->toStdString()));
}

// The common way into a change of directory, for the default folder, a picked folder and the
// backup folder. It only stores the target and asks; the switch follows from the answer in the
// prompt.
void StorageAndICloudView::offerTarget(fs::path target) {
    m_pendingTarget = std::move(target);
    showMigrationPrompt();
}

void StorageAndICloudView::showMigrationPrompt() {
    if (!m_pendingTarget) return;
    // A copy, which the handler below captures. The box thus switches to the folder it names, even
    // if another target is stored meanwhile.
    const fs::path target = *m_pendingTarget;
    const QString shown = abbreviatedHomePath(QString::fromStdString(target.string()));
    auto* box = new QMessageBox(this);
    // The box deletes itself once it is closed, so its buttons are valid only while it is open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setText(t("是否迁移现有邮件与邮箱数据？"));
    box->setInformativeText(L10n::shared().t(QStringLiteral("新目录：%1"), shown) + u"\n\n"_s +
                            t("选择「迁移数据并切换」会将当前全部已添加邮箱、加密凭据、模板和离线邮件完整复制过去；选择「仅切换目录」则会直接加载新目录的数据。"));
    QPushButton* migrate = box->addButton(t("迁移数据并切换（推荐）"), QMessageBox::AcceptRole);
    QPushButton* switchOnly = box->addButton(t("仅切换目录（不迁移）"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(t("取消"), QMessageBox::RejectRole);
    // Return chooses to migrate, the choice that brings the existing data along; Escape or closing
    // the box cancels.
    box->setDefaultButton(migrate);
    box->setEscapeButton(cancel);
    // Both switching buttons have the accept role, so the role cannot tell them apart and the
    // button pointers are compared instead. Cancel matches neither and changes nothing. The flag
    // passed on says whether the data is to be migrated.
    connect(box, &QMessageBox::buttonClicked, this, [this, target, migrate, switchOnly](QAbstractButton* chosen) {
        if (chosen == migrate) m_viewModel.switchStorageDirectory(target, true);
        else if (chosen == switchOnly) m_viewModel.switchStorageDirectory(target, false);
    });
    m_migrationPrompt = box;
    // open() returns at once and blocks only the parent window, so the answer arrives in the
    // handler above and not as a return value.
    box->open();
}

// Asks before a restore, because it replaces the data in the current local directory. Both forms
// of the page lead here from their restore button, and only the confirming button starts the
// restore.
void StorageAndICloudView::showRestoreConfirmation() {
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const auto& folder = m_storage.backupFolder();
    box->setText(t("确认从备份文件夹恢复全部数据？"));
    box->setInformativeText(L10n::shared().t(
        QStringLiteral("将从备份文件夹 %1 恢复全部已添加邮箱账号、加密凭据、发送模板与本地邮件库，并替换当前本地目录中的数据。"),
        folder ? abbreviatedHomePath(QString::fromStdString(folder->string())) : QString()));
    QPushButton* restore = box->addButton(t("立即恢复并覆盖当前数据"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(t("取消"), QMessageBox::RejectRole);
    // Cancel is the default as well as the Escape button, so pressing Return out of habit does not
    // overwrite anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton* chosen) {
        if (chosen == restore) m_viewModel.restoreNowFromICloud();
    });
    m_restoreConfirm = box;
    box->open();
}

// The backup button of either form ends here. It asks no question first, unlike a restore.
void StorageAndICloudView::startBackup() { m_storage.backupNowToICloud(false); }

void StorageAndICloudView::revealICloudFolder() {
    const auto& folder = m_storage.backupFolder();
    // The button is hidden without a folder, but the test is still needed before the pointer-like
    // access below.
    if (!folder) return;
    std::error_code ignored; // the reveal is tried even when the folder cannot be made
    // This overload reports through the error code and does not throw on a file system error. A
    // folder that exists already is not an error.
    fs::create_directories(*folder, ignored);
    m_reveal.reveal(QString::fromStdString(folder->string()));
}

void StorageAndICloudView::pickBackupFolder() {
    const auto& current = m_storage.backupFolder();
    // The chooser starts at the present backup folder or, when none is set yet, at the active
    // storage directory.
    const auto picked = m_viewModel.desktop().chooseFolderAt(
        t("选择备份文件夹"), t("选择此目录"),
        QString::fromStdString((current ? *current : m_storage.activeStorageDirectory()).string()));
    if (!picked || picked->isEmpty()) return;
    // The path is stored in cleaned form, without "." or ".." parts. Unlike a change of the live
    // directory, this moves no data and needs no prompt.
    m_storage.setBackupFolder(fs::path(QDir::cleanPath(*picked).toStdString()));
    // Asks for new figures at once, so that the backup summary is read for the folder just chosen.
    m_storage.refreshStorageStats();
}

void StorageAndICloudView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Sizes and backups may have changed while the page was hidden, so new figures are requested
    // on every show. The refresh() after it draws what is known already, without waiting for them.
    m_storage.refreshStorageStats();
    refresh();
}

void StorageAndICloudView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    // Needed for the elided paths, which are cut to the width of their labels at the time of the
    // call.
    refresh();
}

void StorageAndICloudView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The tone labels follow a new palette by themselves. The aura colour of the backdrop is
    // worked out from the colour scheme in refresh(), so it has to be set again here.
    if (event->type() == QEvent::PaletteChange) {
        refresh();
    }
}

} // namespace tessary

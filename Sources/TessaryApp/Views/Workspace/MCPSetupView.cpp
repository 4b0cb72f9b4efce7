// The MCP setup page's layout, copy and handshake.
#include "Views/Workspace/MCPSetupView.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/StorageArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/HairlineDivider.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/DesignSystem/WorkspacePageHeader.h"
#include "Views/Workspace/MCPHandshake.h"
#include "Views/Workspace/MaterialCard.h"

#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tessary {

namespace {

// Lays out the MCP setup page: an optional header with its buttons above a scrolling column of
// three cards for the server, the client configuration and the tools. The constructor builds the
// widgets first and then calls retranslate and applyColors, which write to them and so cannot run
// earlier. Later changes of language, appearance, palette or data folder rerun only the part they
// affect. The snippet shown, the text copied and the handshake all start from serverLaunch,
// computed anew each time. Two pieces of state drive the changing looks: the copied flag for the
// copy button and the last test status for the status line.
constexpr int kColumnMaxWidth = 960;
constexpr int kColumnPaddingX = 28;
constexpr int kColumnPaddingY = 22;
constexpr int kCardSpacing = 20;
constexpr int kCardPadding = 18;
constexpr qreal kCardRadius = 13;
constexpr int kTileSide = 48;
constexpr qreal kTileRadius = 12;
constexpr qreal kTileSymbolSize = 24;
constexpr qreal kBoxRadius = 10;
constexpr int kSnippetPadding = 14;
constexpr int kCellPadding = 12;
constexpr int kGridColumnSpacing = 12;
constexpr int kGridRowSpacing = 10;
constexpr std::chrono::milliseconds kCopiedLook{1800};

// Independent of palette and vibe, so the tile, the header and the version badge keep one hue
// under every theme; only the opacity laid over it varies.
QColor purple() {
    return swiftUIColor(AccountColor::purple);
}

// The purple tile behind the server card's symbol.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) { setFixedSize(kTileSide, kTileSide); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read from the palette at each paint, so the tile holds no colour that could go stale. A
        // dark scheme gets the stronger fill, 0.22 against 0.13.
        const bool dark = colorScheme(palette()) == ColorScheme::dark;
        paintRoundedRect(painter, rect(), kTileRadius, withOpacity(purple(), dark ? 0.22 : 0.13));
        SystemSymbol::draw(painter, rect(), "bolt.horizontal.circle.fill", kTileSymbolSize, purple());
    }
};

// A rounded box with a fill and a hairline: the snippet's paper and the tool cells.
class FilledBox : public QWidget {
public:
    // Takes a function instead of a colour: it is called with the current palette at every paint,
    // so a theme change needs a repaint and no setter. Whatever the function captures must live as
    // long as the box.
    FilledBox(std::function<QColor(const QPalette&)> fill, qreal borderWidth, QWidget* parent)
        : QWidget(parent), m_fill(std::move(fill)), m_borderWidth(borderWidth) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedRect(painter, rect(), kBoxRadius, m_fill(palette()), VelinTheme::hairline.resolve(palette()),
                         m_borderWidth);
    }

private:
    std::function<QColor(const QPalette&)> m_fill;
    qreal m_borderWidth;
};

} // namespace

// The preferences and storage objects are kept by reference and must outlive the page.
// `showPageHeader` decides where the copy button goes: into the header, or into the configuration
// card when there is none. The buttons that are not created are the reason later methods test
// those pointers before use. Without a header there is no close button and no Escape shortcut
// either, even if `dismissAction` is set.
MCPSetupView::MCPSetupView(const PreferencesArea& preferences, const StorageArea& storage, PresentationArea& presentation,
                           std::function<void()> dismissAction, bool showPageHeader, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_storage(storage), m_presentation(presentation),
      m_dismissAction(std::move(dismissAction)), m_showPageHeader(showPageHeader) {
    const VisualVibe vibe = m_preferences.visualVibe();
    // Left out of the page layout, since it has to lie behind everything else; resizeEvent gives
    // it its size. It ignores the mouse, so it takes no clicks, and it is lowered beneath its
    // siblings.
    m_backdrop = new AmbientAuraBackdrop(vibe, accentTint(vibe, colorScheme(palette())), this);
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    if (showPageHeader) {
        auto* trailing = new QWidget;
        auto* row = new QHBoxLayout(trailing);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_headerTest = new QPushButton(trailing);
        m_headerCopy = new QPushButton(trailing);
        row->addWidget(m_headerTest);
        row->addWidget(m_headerCopy);
        connect(m_headerTest, &QPushButton::clicked, this, &MCPSetupView::runQuickMCPHandshakeTest);
        connect(m_headerCopy, &QPushButton::clicked, this, &MCPSetupView::copyConfig);
        // Tests the member, because the parameter of nearly the same name has been moved from by
        // now. An empty function means the page cannot be dismissed, so neither the button nor the
        // shortcut is made and the calls below need no check of their own.
        if (m_dismissAction) {
            m_close = new QPushButton(trailing);
            row->addWidget(m_close);
            connect(m_close, &QPushButton::clicked, this, [this] { m_dismissAction(); });
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
            // Escape closes the page only while the focus is on it or on one of its children, so
            // the key keeps its meaning elsewhere in the window.
            escape->setContext(Qt::WidgetWithChildrenShortcut);
            connect(escape, &QShortcut::activated, this, [this] { m_dismissAction(); });
        }
        // Title and subtitle start empty; retranslate fills them at the end of the constructor and
        // again at each change of language.
        m_header = new WorkspacePageHeader(QString(), QString(), QStringLiteral("cpu.fill"), purple(), vibe, trailing, this);
        page->addWidget(m_header);
        page->addWidget(new HairlineDivider(this));
    }

    QVBoxLayout* cards = nullptr;
    // `cards` is filled in by this call and is the layout the three cards go into.
    QScrollArea* scroll = centredScrollColumn(kColumnMaxWidth, QMargins(kColumnPaddingX, kColumnPaddingY, kColumnPaddingX, kColumnPaddingY),
                                              kCardSpacing, cards, this);
    cards->addWidget(buildServerCard());
    cards->addWidget(buildConfigCard());
    cards->addWidget(buildToolsCard());
    // Takes up the spare height on a tall page, so the cards stay together at the top instead of
    // spreading out.
    cards->addStretch(1);
    page->addWidget(scroll, 1);

    // With the page as receiver, these connections end when it is destroyed.
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &MCPSetupView::retranslate);
    // A moved data folder changes the snippet's environment.
    connect(&m_storage, &StorageArea::changed, this, [this] { m_snippet->setText(mcpConfigSnippet(serverLaunch())); });
    connect(&m_preferences, &PreferencesArea::appearanceChanged, this, &MCPSetupView::applyColors);
    // The signals above report later changes only, so the first texts and colours are set by hand.
    // Both calls need all the cards to be built.
    retranslate();
    applyColors();
}

// Creates the labels without their translated texts, which retranslate supplies. The version is
// the same in every language and is therefore written here once.
QWidget* MCPSetupView::buildServerCard() {
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_iconTile = new IconTile(nullptr);
    row->addWidget(m_iconTile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_serverTitle = plainLabel(systemFont(14.5, QFont::Bold), nullptr);
    m_versionBadge = plainLabel(systemFont(10.5, QFont::DemiBold, FontDesign::monospaced), nullptr);
    // Passes the length along with the data, so the text does not depend on a terminating zero.
    m_versionBadge->setText(QStringLiteral("v") + QString::fromUtf8(TessaryVersion::current.data(),
                                                                      qsizetype(TessaryVersion::current.size())));
    titleRow->addWidget(m_serverTitle);
    titleRow->addWidget(m_versionBadge);
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    m_serverText = plainLabel(systemFont(12.5), nullptr, true);
    texts->addWidget(m_serverText);
    row->addLayout(texts, 1);
    return new MaterialCard(row, kCardRadius, kCardPadding);
}

// Holds the snippet, the test button and the status line. The test button is here in either
// layout, while the copy button appears only without a page header, so a page has exactly one copy
// button.
QWidget* MCPSetupView::buildConfigCard() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    m_configTitle = plainLabel(systemFont(13.5, QFont::Bold), nullptr, true);
    titleRow->addWidget(m_configTitle, 1);
    if (!m_showPageHeader) {
        m_cardCopy = new QPushButton;
        connect(m_cardCopy, &QPushButton::clicked, this, &MCPSetupView::copyConfig);
        titleRow->addWidget(m_cardCopy, 0, Qt::AlignVCenter);
    }
    stack->addLayout(titleRow);

    // Reads the vibe at paint time rather than now, so the box follows a later change of
    // appearance. Capturing the page is sound because the box is part of it.
    auto* paper = new FilledBox(
        [this](const QPalette& colors) { return paperFill(m_preferences.visualVibe(), colorScheme(colors)); },
        1, nullptr);
    auto* paperLayout = new QVBoxLayout(paper);
    paperLayout->setContentsMargins(kSnippetPadding, kSnippetPadding, kSnippetPadding, kSnippetPadding);
    m_snippet = plainLabel(systemFont(12, QFont::Normal, FontDesign::monospaced), paper);
    // Lets the reader select part of the snippet by hand; the copy button takes the whole of it.
    m_snippet->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    paperLayout->addWidget(m_snippet);
    stack->addWidget(paper);

    auto* testRow = new QHBoxLayout;
    testRow->setSpacing(10);
    m_cardTest = new QPushButton;
    connect(m_cardTest, &QPushButton::clicked, this, &MCPSetupView::runQuickMCPHandshakeTest);
    testRow->addWidget(m_cardTest, 0, Qt::AlignLeft); // its own width while no status line stands beside it
    m_status = plainLabel(systemFont(12, QFont::Medium), nullptr, true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until setTestStatus has a first line to show, which leaves the test button alone in
    // its row.
    m_status->hide();
    testRow->addWidget(m_status, 1);
    stack->addLayout(testRow);
    return new MaterialCard(stack, kCardRadius, kCardPadding);
}

// Builds the cells once, from the tools at this moment. Names are wire names and are set here for
// good; descriptions stay empty until retranslate, which finds each label by its index. The tool
// list must therefore keep its length and order from one language to the next.
QWidget* MCPSetupView::buildToolsCard() {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(12);
    auto* heading = new QHBoxLayout;
    m_countHeading = plainLabel(systemFont(13.5, QFont::Bold), nullptr);
    m_localOnly = plainLabel(systemFont(11), nullptr);
    heading->addWidget(m_countHeading);
    heading->addStretch(1);
    heading->addWidget(m_localOnly);
    stack->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(kGridColumnSpacing);
    grid->setVerticalSpacing(kGridRowSpacing);
    const std::vector<MCPExposedTool> tools = exposedTools();
    for (size_t i = 0; i < tools.size(); ++i) {
        auto* cell = new FilledBox([](const QPalette& colors) { return withOpacity(VelinTheme::subtleFill.resolve(colors), 0.75); },
                                   0.8, nullptr);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(kCellPadding, kCellPadding, kCellPadding, kCellPadding);
        cellLayout->setSpacing(4);
        QLabel* name = plainLabel(systemFont(12.5, QFont::DemiBold, FontDesign::monospaced), cell);
        name->setText(tools[i].name);
        QLabel* desc = plainLabel(systemFont(11.5), cell, true);
        cellLayout->addWidget(name);
        cellLayout->addWidget(desc);
        // Cells in one row share a height, so the spare room goes below the shorter description
        // and the names stay level.
        cellLayout->addStretch(1);
        // Fills the grid row by row, two cells to a row: index 5 lands in row 2, column 1, and
        // fourteen tools make seven rows.
        grid->addWidget(cell, int(i / 2), int(i % 2));
        m_toolNames << name;
        m_toolDescriptions << desc;
        m_toolCells << cell;
    }
    // Equal stretch shares the spare width evenly, so a long description does not widen its column
    // at the other's cost.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    stack->addLayout(grid);
    return new MaterialCard(stack, kCardRadius, kCardPadding);
}

QString MCPSetupView::mcpBinaryPath() const {
    return mcpServerProgramPath();
}

// Not cached: each call works out the program path again and reads the storage configuration to
// decide whether the environment needs the data folder. The displayed snippet, the copy and the
// handshake all come through here, which keeps them from drifting apart.
MCPServerLaunch MCPSetupView::serverLaunch() const {
    return mcpServerLaunch(mcpBinaryPath(), m_storage.activeStorageDirectory(),
                           QDir::homePath().toStdString());
}

std::vector<MCPExposedTool> MCPSetupView::exposedTools() const {
    return mcpExposedTools(L10n::shared().resolvedLanguage());
}

// Builds the JSON afresh instead of reading the label, so the clipboard gets the launch that holds
// at the moment of the click.
void MCPSetupView::copyConfig() {
    m_presentation.copyToClipboard(mcpConfigSnippet(serverLaunch()), L10n::shared().t(QStringLiteral("MCP 配置 JSON")));
    m_copiedConfig = true;
    refreshCopyButtons();
    // Every copy drops the look 1.8 s after itself; a later copy neither extends nor cancels it.
    QTimer::singleShot(kCopiedLook, this, [this] {
        // Copies at 0 s and 1 s: the first timer restores the button at 1.8 s, and the second
        // finds nothing left to change at 2.8 s. The page is the timer's context, so a page closed
        // in between is not touched.
        m_copiedConfig = false;
        refreshCopyButtons();
    });
}

// The first line, either not found or running, arrives before this call returns; the result
// follows from the event loop. Passing the page as receiver is what keeps the captured pointer
// valid, since the connection goes away with it.
void MCPSetupView::runQuickMCPHandshakeTest() {
    runMCPHandshakeTest(serverLaunch(), this, [this](QString status) { setTestStatus(std::move(status)); });
}

// The text is stored before applyColors runs, because that method picks the line's colour from it.
// The signal comes last, so a listener finds the label already visible, worded and coloured.
void MCPSetupView::setTestStatus(QString status) {
    m_testStatus = std::move(status);
    m_status->setText(*m_testStatus);
    m_status->show();
    applyColors();
    emit testStatusChanged();
}

// Writes each translated text on the page except the test status, which keeps the language it was
// reported in. The header's test button is created together with the header, so one check covers
// both; the close button can be missing even with a header and has its own.
void MCPSetupView::retranslate() {
    const L10n& l10n = L10n::shared();
    if (m_header) {
        m_header->setTitle(l10n.t(QStringLiteral("MCP · AI Agent 接入")));
        m_header->setSubtitle(l10n.t(QStringLiteral("内置原生 stdio MCP Server（JSON-RPC 2.0）· 开放 14 个邮件自动化工具")));
        m_headerTest->setText(l10n.t(QStringLiteral("自检握手")));
    }
    if (m_close) m_close->setText(l10n.t(QStringLiteral("关闭")));
    m_serverTitle->setText(l10n.t(QStringLiteral("原生 stdio MCP Server（JSON-RPC 2.0）")));
    m_serverText->setText(l10n.t(QStringLiteral(
        "可直接接入 Antigravity、Claude Desktop、Cursor、Codex 等 AI Agent，共享 Tessary 本地数据库与加密凭据库，零弹窗安全调用。")));
    m_configTitle->setText(l10n.t(QStringLiteral("客户端 MCP 配置（复制粘贴到 Agent 配置即可接入）")));
    m_cardTest->setText(l10n.t(QStringLiteral("运行 MCP 握手自检")));
    m_localOnly->setText(l10n.t(QStringLiteral("全部本地执行 · 隐私零外泄")));
    const std::vector<MCPExposedTool> tools = exposedTools();
    m_countHeading->setText(mcpToolCountHeading(l10n.resolvedLanguage(), int(tools.size())));
    // Pairs by index with the labels from buildToolsCard; both sides come from the same fixed
    // table, so the index stays in range.
    for (qsizetype i = 0; i < m_toolDescriptions.size(); ++i) m_toolDescriptions[i]->setText(tools[size_t(i)].desc);
    // The JSON is not translated, but this call also gives the label its first text during
    // construction.
    m_snippet->setText(mcpConfigSnippet(serverLaunch()));
    refreshCopyButtons();
}

// Derives wording and symbol from the copied flag alone, so it can be called at any time and in
// any order. Of the two buttons only the one made for this layout exists.
void MCPSetupView::refreshCopyButtons() {
    const L10n& l10n = L10n::shared();
    if (m_headerCopy) {
        m_headerCopy->setText(l10n.t(m_copiedConfig ? QStringLiteral("已复制 JSON") : QStringLiteral("一键复制配置")));
        styleSmallButton(m_headerCopy, m_copiedConfig ? "checkmark" : "doc.on.doc", true, 12, QFont::DemiBold, palette());
    }
    if (m_cardCopy) {
        m_cardCopy->setText(l10n.t(m_copiedConfig ? QStringLiteral("已复制") : QStringLiteral("一键复制配置")));
        styleSmallButton(m_cardCopy, m_copiedConfig ? "checkmark" : "doc.on.doc", true, 11.5, QFont::Medium, palette());
    }
}

// Styles the page from the current palette and vibe. Setting colours can itself bring a palette
// change, which returns here through changeEvent; the flag ends such a nested call at once and
// must be cleared on every way out.
void MCPSetupView::applyColors() {
    if (m_applyingColors) return;
    m_applyingColors = true;
    const QPalette& colors = palette();
    const ColorScheme scheme = colorScheme(colors);
    const VisualVibe vibe = m_preferences.visualVibe();
    // The accent comes back from tinting the backdrop and is used again for the tool names, so the
    // two match.
    const QColor accent = tintBackdrop(*m_backdrop, vibe, colors);
    if (m_header) {
        m_header->setVibe(vibe);
        styleSmallButton(m_headerTest, "checkmark.seal", false, 12, QFont::Normal, palette());
    }
    styleSmallButton(m_cardTest, "checkmark.seal", false, 12, QFont::Normal, palette());
    refreshCopyButtons();
    // The background is written with its alpha (HexArgb), because the plain name would drop the
    // 0.12 opacity and paint the badge solid purple. The text colour is opaque and needs no alpha.
    m_versionBadge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; padding: 2px 7px; }")
                                      .arg(purple().name(), withOpacity(purple(), 0.12).name(QColor::HexArgb)));
    setTextColor(m_serverText, secondaryLabel(colors));
    setTextColor(m_localOnly, tertiaryLabel(colors));
    for (QLabel* name : std::as_const(m_toolNames)) setTextColor(name, accent);
    for (QLabel* desc : std::as_const(m_toolDescriptions)) setTextColor(desc, secondaryLabel(colors));
    // Before the first test there is no status and nothing to colour. Success is recognised by the
    // leading ✓ alone, so a translation of the success line has to keep that mark in front; a line
    // without it, the running text included, turns orange.
    if (m_testStatus)
        setTextColor(m_status, m_testStatus->startsWith(QStringLiteral("✓")) ? systemGreen(scheme) : systemOrange(scheme));
    update();
    m_applyingColors = false;
}

// The backdrop belongs to no layout, so it is stretched here to cover the whole page after each
// change of size.
void MCPSetupView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
}

// Reacts to the palette only; language and appearance reach the page through the signals connected
// in the constructor.
void MCPSetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyColors();
}

} // namespace tessary

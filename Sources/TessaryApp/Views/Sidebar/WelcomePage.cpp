/*
 * Builds the welcome page and keeps its text, colours and sizes in step with the language and the
 * palette. build() creates the widgets without their translated text, retranslate() fills in the
 * words, and applyColors() sets the label colours and then runs retranslate() again. The small
 * classes in the unnamed namespace look up their colours in the palette at each paint, so they
 * store none. Card heights and the place of the language button are not left to the layouts: they
 * are computed by hand after a text change or a resize.
 */
#include "Views/Sidebar/WelcomePage.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/TessaryLogoMark.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr qreal cardRadius = 13;

// Scales the surface colour's own alpha instead of replacing it, so a translucent theme colour
// stays translucent: an alpha of 0.8 with opacity 0.90 gives 0.72, and opacity 1.0 leaves the
// colour as it is.
QColor elevated(const QPalette& palette, double opacity) {
    const QColor color = VelinTheme::elevatedSurface.resolve(palette);
    return withOpacity(color, color.alphaF() * opacity);
}

// The tinted square behind a card's symbol.
class IconTile : public QWidget {
public:
    // Keeps only the pointer, so the symbol name must outlive the tile; the names passed in come
    // from the static table in highlights(). The fixed side of 32 is counted again in
    // fitCardHeights().
    IconTile(const char* symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QColor accent = accentColor(palette());
        paintRoundedRect(painter, rect(), 8, withOpacity(accent, 0.10));
        SystemSymbol::draw(painter, rect(), m_symbol, 17, accent);
    }

private:
    const char* m_symbol;
};

class FeatureCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRoundedRect(painter, QRectF(rect()), cardRadius, elevated(palette(), 0.90),
                         VelinTheme::hairline.resolve(palette()));
    }
};

class ProviderPill : public QWidget {
public:
    // The Fixed policy holds the pill at its sizeHint(), so the row shares out spare width to its
    // stretches and not to the pills.
    ProviderPill(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        setFont(systemFont(11, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The 18 and 8 are the total padding, 9 on each side and 4 above and below the centred
        // text. A text 40 wide gives a pill 58 wide.
        return {metrics.horizontalAdvance(m_text) + 18, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        paintCapsule(painter, QRectF(rect()), VelinTheme::subtleFill.resolve(palette()));
        painter.setPen(secondaryLabel(palette()));
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The two large buttons of the action row: a symbol and a text on an accent fill (prominent) or
// on a bordered resting fill.
class ActionButton : public QAbstractButton {
public:
    ActionButton(const char* symbol, bool prominent, QWidget* parent)
        : QAbstractButton(parent), m_symbol(symbol), m_prominent(prominent) {
        setFont(systemFont(13, prominent ? QFont::DemiBold : QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Must count the same parts as paintEvent(): symbol, gap of 7, text. With a text 100 wide the
    // prominent button asks for 36 + 16 + 7 + 100 = 159 and the other one for 151. The height
    // follows the taller of text and symbol.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const int horizontal = m_prominent ? 18 : 14;
        return {horizontal * 2 + symbolSide() + 7 + metrics.horizontalAdvance(text()), 9 * 2 + std::max(metrics.height(), symbolSide()) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QPalette& colors = palette();
        const QColor accent = accentColor(colors);
        const qreal radius = 8;
        QColor fill;
        QColor border = Qt::transparent;
        QColor textColor;
        QColor symbolColor;
        if (m_prominent) {
            // Pressed is tested before hovered, since the pointer is normally over the button
            // while it is held down and the hover colour would otherwise win.
            fill = isDown() ? accent.darker(115) : underMouse() ? accent.lighter(108) : accent;
            textColor = Qt::white;
            symbolColor = Qt::white;
        } else {
            fill = isDown() ? VelinTheme::selectedFill.resolve(colors)
                            : underMouse() ? VelinTheme::hoverFill.resolve(colors) : elevated(colors, 1.0);
            border = VelinTheme::strongHairline.resolve(colors);
            textColor = primaryColor(colors);
            symbolColor = systemOrange(colorScheme(colors));
        }
        // The half-pixel inset puts the centre of a one-pixel border on pixel centres, so it is
        // drawn sharp and is not cut off at the widget's edge.
        paintRoundedRect(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, fill, border);
        if (hasFocus()) {
            QPen ring(withOpacity(accent, 0.55), 2);
            painter.setPen(ring);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius));
        }
        const QFontMetrics metrics(font());
        const int contentWidth = symbolSide() + 7 + metrics.horizontalAdvance(text());
        // Centres symbol and text as one block. At the hinted width of 159 with a content of 123,
        // left is 18, which is the padding sizeHint() added; a wider button would just get larger
        // margins.
        const qreal left = (width() - contentWidth) / 2.0;
        SystemSymbol::draw(painter, QRectF(left, 0, symbolSide(), height()), m_symbol, 14, symbolColor);
        painter.setPen(textColor);
        painter.drawText(QRectF(left + symbolSide() + 7, 0, contentWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
    void enterEvent(QEnterEvent* event) override {
        // The fill is picked from underMouse() while painting, so entering has to ask for a
        // repaint, and leaving likewise.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    static int symbolSide() { return 16; }
    const char* m_symbol;
    bool m_prominent;
};

// The borderless capsule that opens the language menu: globe, short name, chevron.
class LanguageButton : public QAbstractButton {
public:
    explicit LanguageButton(QWidget* parent) : QAbstractButton(parent) {
        setFont(systemFont(11.5, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
    }
    // The sum lists the parts from left to right as paintEvent() steps through them: margin,
    // globe, gap, text, gap, chevron, margin. A text 30 wide gives 82. Change a number here and in
    // paintEvent() together.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {10 + 13 + 5 + metrics.horizontalAdvance(text()) + 5 + 9 + 10, metrics.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const QPalette& colors = palette();
        paintCapsule(painter, QRectF(rect()), elevated(colors, 0.92), VelinTheme::hairline.resolve(colors));
        const QColor secondary = secondaryLabel(colors);
        // x runs along the parts: the globe starts at 10, the text at 28, and the chevron after
        // the text and a gap of 5. For a text 30 wide the chevron covers 63 to 72, which leaves
        // the right margin of 10.
        qreal x = 10;
        SystemSymbol::draw(painter, QRectF(x, 0, 13, height()), "globe", 11.5, secondary);
        x += 13 + 5;
        const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
        painter.setPen(secondary);
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 5;
        SystemSymbol::draw(painter, QRectF(x, 0, 9, height()), "chevron.down", 8.5, tertiaryLabel(colors));
    }
};

// Changes a copy of the label's palette, so its other roles stay as they were. QLabel draws plain
// text in WindowText.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color);
    label->setPalette(colors);
}

} // namespace

// The order here is the order of the cards in the grid, and the index also ties each entry to
// m_cards, m_cardTitles and m_cardDetails. The list is built on the first call and the reference
// stays valid after that.
const std::array<WelcomePage::Highlight, 4>& WelcomePage::highlights() {
    static const std::array<Highlight, 4> list{{
        {"sparkles.rectangle.stack", "14+ 国内外邮箱一键适配",
         "内置 QQ、163/126、阿里/腾讯/飞书企业邮、iCloud、Outlook / Gmail OAuth 2.0 一键登录"},
        {"checkmark.shield", "专治国内邮箱协议兼容坑",
         "内置网易 RFC 2971 IMAP ID、Modified UTF-7 中文文件夹与 GB18030/GBK 防乱码"},
        {"tray.2", "统一收件箱 + 色彩身份区分", "所有邮箱聚合扫读，回复自动匹配原收件账号，不再来回切换多个客户端"},
        {"lock.laptopcomputer", "AES-256 加密库 + 本地数据目录",
         "免系统钥匙环弹窗干扰，支持自定义保存目录迁移与原生 MCP AI Agent 接入"},
    }};
    return list;
}

// retranslate() compares this list with the pills on show, so a change of order counts as a change
// just as a new name does. A value outside the listed languages falls through to an empty list.
QStringList WelcomePage::providerPills(ResolvedLanguage language) {
    switch (language) {
    case ResolvedLanguage::chinese:
        return {QStringLiteral("QQ"), QStringLiteral("163"), QStringLiteral("126"), QStringLiteral("腾讯企邮"),
                QStringLiteral("阿里企邮"), QStringLiteral("飞书"), QStringLiteral("iCloud"), QStringLiteral("Gmail"),
                QStringLiteral("Outlook"), QStringLiteral("自定义 IMAP")};
    case ResolvedLanguage::english:
        return {QStringLiteral("Gmail"), QStringLiteral("Outlook"), QStringLiteral("iCloud"), QStringLiteral("Fastmail"),
                QStringLiteral("Zoho"), QStringLiteral("QQ"), QStringLiteral("163"), QStringLiteral("126"),
                QStringLiteral("Enterprise"), QStringLiteral("Custom IMAP")};
    case ResolvedLanguage::japanese:
        return {QStringLiteral("Gmail"), QStringLiteral("Outlook"), QStringLiteral("iCloud"), QStringLiteral("Fastmail"),
                QStringLiteral("Zoho"), QStringLiteral("QQ"), QStringLiteral("163"), QStringLiteral("126"),
                QStringLiteral("法人メール"), QStringLiteral("カスタム IMAP")};
    }
    return {};
}

// Looks the text up in the language passed in, not in the current preference, so the label can be
// asked for in a language that is not in use.
QString WelcomePage::shortLanguageName(ResolvedLanguage language) {
    return L10n::textIn(language, QStringLiteral("中文"));
}

QString WelcomePage::languageMenuToolTip(ResolvedLanguage language) {
    return L10n::textIn(language, QStringLiteral("切换界面语言"));
}

WelcomePage::WelcomePage(AccountsArea& accounts, PresentationArea& presentation, QWidget* parent)
    : QWidget(parent), m_accounts(accounts), m_presentation(presentation) {
    // Has to run first: retranslate() and applyColors() use the widgets it creates without testing
    // them for null.
    build();
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &WelcomePage::retranslate);
    retranslate();
    applyColors();
}

void WelcomePage::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(32);
    // This expanding spacer and its twin at the end of the column share the spare height equally,
    // which keeps the content vertically centred.
    column->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto* brand = new QVBoxLayout();
    brand->setSpacing(14);
    brand->addWidget(new TessaryLogoMark(76, this), 0, Qt::AlignHCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Tessary"), this);
    QFont titleFont = systemFont(32, QFont::Bold, FontDesign::rounded);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    names->addWidget(title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setFont(systemFont(15));
    m_subtitle->setAlignment(Qt::AlignHCenter);
    names->addWidget(m_subtitle);
    brand->addLayout(names);
    column->addLayout(brand);

    // Two equally wide columns, at most 740 wide plus the side insets, squeezing equally.
    auto* gridHost = new QWidget(this);
    m_gridHost = gridHost;
    // The cards' heights depend on the width this host really gets, which is known only once it is
    // resized, so the page watches its resize events.
    gridHost->installEventFilter(this);
    gridHost->setMaximumWidth(740 + 2 * 36);
    gridHost->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* grid = new QGridLayout(gridHost);
    grid->setContentsMargins(36, 0, 36, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t index = 0; index < highlights().size(); ++index) {
        auto* card = new FeatureCard(gridHost);
        m_cards[index] = card;
        card->setObjectName(QString::fromLatin1(highlights()[index].icon));
        auto* row = new QHBoxLayout(card);
        // These margins, the spacing of 12, the tile's side and the gap of 4 between the texts are
        // repeated as numbers in fitCardHeights(). Change them in both places, or the cards get
        // the wrong height.
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        row->addWidget(new IconTile(highlights()[index].icon, card), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        m_cardTitles[index] = new QLabel(card);
        m_cardTitles[index]->setFont(systemFont(13.5, QFont::DemiBold));
        m_cardTitles[index]->setWordWrap(true);
        m_cardDetails[index] = new QLabel(card);
        m_cardDetails[index]->setFont(systemFont(12));
        m_cardDetails[index]->setWordWrap(true);
        // Never wider than its column asks, always as tall as its wrapped text needs.
        QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
        wrapping.setHeightForWidth(true);
        m_cardDetails[index]->setSizePolicy(wrapping);
        texts->addWidget(m_cardTitles[index]);
        texts->addWidget(m_cardDetails[index]);
        texts->addStretch(1);
        row->addLayout(texts, 1);
        // Fills the grid row by row: index 1 goes to row 0, column 1, and index 2 to row 1, column
        // 0.
        grid->addWidget(card, int(index / 2), int(index % 2));
    }
    column->addWidget(gridHost, 0, Qt::AlignHCenter);
    gridHost->setMinimumWidth(0);
    gridHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    // Stays empty here. The first retranslate() finds no pills, sees that this differs from the
    // language's list and fills the row.
    m_pillRow = new QHBoxLayout();
    m_pillRow->setSpacing(8);
    column->addLayout(m_pillRow);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(12);
    actions->addStretch(1);
    m_addButton = new ActionButton("plus.circle.fill", true, this);
    m_addButton->setObjectName(QStringLiteral("addAccount"));
    m_demoButton = new ActionButton("sparkles", false, this);
    m_demoButton->setObjectName(QStringLiteral("loadDemo"));
    actions->addWidget(m_addButton);
    actions->addWidget(m_demoButton);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addSpacerItem(new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(m_addButton, &QAbstractButton::clicked, this,
            [this] { m_presentation.showAddAccount(); });
    // Not disabled while the load runs: a second click starts a second load, as any repeated click.
    connect(m_demoButton, &QAbstractButton::clicked, this, [this] { m_accounts.loadDemoWorkspace(); });

    m_languageButton = new LanguageButton(this);
    m_languageButton->setObjectName(QStringLiteral("languageMenu"));
    m_languageMenu = new QMenu(this);
    for (AppLanguage language : allCases<AppLanguage>()) {
        // The text is left empty for retranslate() to set. The language is kept as the action's
        // data, so that retranslate() can tell which entry it is handling without relying on the
        // order of the menu.
        QAction* item = m_languageMenu->addAction(QString(), this, [language] { L10n::shared().setPreference(language); });
        item->setData(int(language));
    }
    connect(m_languageButton, &QAbstractButton::clicked, this, [this] {
        m_languageMenu->popup(m_languageButton->mapToGlobal(QPoint(0, m_languageButton->height() + 4)));
    });
}

// Can be run at any time after build() and as often as needed: it sets each text afresh from the
// shared L10n. The order matters at the end, where the button and the cards are measured with the
// new texts already in place.
void WelcomePage::retranslate() {
    const L10n& l10n = L10n::shared();
    const ResolvedLanguage language = l10n.resolvedLanguage();
    m_subtitle->setText(l10n.t(QStringLiteral("轻量、原生、高兼容的 Linux 多邮箱统一客户端")));
    for (std::size_t index = 0; index < highlights().size(); ++index) {
        m_cardTitles[index]->setText(l10n.t(QString::fromUtf8(highlights()[index].title)));
        m_cardDetails[index]->setText(l10n.t(QString::fromUtf8(highlights()[index].detail)));
    }

    // A palette change also ends up here through applyColors(), and then the pills are left alone.
    // English and Japanese differ only in their last two entries, yet a switch between them
    // rebuilds the whole row.
    if (shownPills() != providerPills(language)) {
        while (QLayoutItem* item = m_pillRow->takeAt(0)) delete item;
        // Deleting a layout item does not delete its widget, so the old pills are deleted
        // separately. Clearing the list afterwards keeps shownPills() from reading dead pointers.
        qDeleteAll(m_pills);
        m_pills.clear();
        m_pillRow->addStretch(1);
        for (const QString& text : providerPills(language)) {
            // A child added to a parent that is already visible starts hidden, which is why each
            // new pill is shown explicitly after it joins the row.
            auto* pill = new ProviderPill(text, this);
            m_pills.append(pill);
            m_pillRow->addWidget(pill);
            pill->show();
        }
        m_pillRow->addStretch(1);
    }

    m_addButton->setText(l10n.t(QStringLiteral("添加我的第一个邮箱")));
    m_demoButton->setText(l10n.t(QStringLiteral("加载 4 账号演示体验")));
    m_addButton->updateGeometry();
    m_demoButton->updateGeometry();

    m_languageButton->setText(shortLanguageName(language));
    m_languageButton->setToolTip(languageMenuToolTip(language));
    const QColor text = palette().color(QPalette::WindowText);
    for (QAction* item : m_languageMenu->actions()) {
        const auto itemLanguage = AppLanguage(item->data().toInt());
        item->setText(actionText(displayName(itemLanguage)));
        // The mark follows the stored preference, not the resolved language the texts are taken
        // from. The other entries get an empty icon, which clears a mark left from an earlier
        // choice.
        item->setIcon(itemLanguage == l10n.preference() ? SystemSymbol::icon("checkmark", text) : QIcon());
    }
    placeLanguageButton();
    // New words can wrap onto more or fewer lines while the grid keeps its width, so no resize
    // event would bring the heights up to date.
    fitCardHeights();
    update();
}

QStringList WelcomePage::shownPills() const {
    QStringList texts;
    // The list holds plain QWidget pointers because the header does not know ProviderPill. The
    // cast is valid as long as retranslate() adds nothing else to it.
    for (QWidget* pill : m_pills) texts.append(static_cast<ProviderPill*>(pill)->text());
    return texts;
}

void WelcomePage::applyColors() {
    // While this is set, changeEvent() does not start another round for palette changes that
    // arrive as the labels are recoloured. It is cleared before retranslate(), which sets no
    // palettes.
    m_applyingColors = true;
    const QColor secondary = secondaryLabel(palette());
    setTextColor(m_subtitle, secondary);
    for (std::size_t index = 0; index < highlights().size(); ++index) {
        setTextColor(m_cardTitles[index], primaryColor(palette()));
        setTextColor(m_cardDetails[index], secondary);
    }
    m_applyingColors = false;
    retranslate(); // the checkmark takes the text colour
}

void WelcomePage::fitCardHeights() {
    // The grid does not pass a wrapped text's height up from a column's width: each card is given
    // the height its texts need at the width the grid gives it, so nothing is cut off.
    const int columnWidth = (m_gridHost->width() - 2 * 36 - 14) / 2;
    // Takes off the card's side margins, the tile and the gap beside it. A host 812 wide gives
    // columns of (812 - 72 - 14) / 2 = 363 and texts of 363 - 32 - 32 - 12 = 287. A host too
    // narrow to leave room for text keeps the heights it has.
    const int textWidth = columnWidth - 2 * 16 - 32 - 12;
    if (textWidth <= 0) return;
    for (std::size_t index = 0; index < m_cards.size(); ++index) {
        const int texts = m_cardTitles[index]->heightForWidth(textWidth) + 4 + m_cardDetails[index]->heightForWidth(textWidth);
        // The tile sets the least height: texts 20 high still give 32 + 32 = 64, while texts 66
        // high give 98.
        const int needed = 2 * 16 + std::max(32, texts);
        // Setting the height only when it differs matters because a new minimum can resize the
        // host, which leads back here through eventFilter(); the second pass finds nothing to
        // change and the chain ends.
        if (m_cards[index]->minimumHeight() != needed) m_cards[index]->setMinimumHeight(needed);
    }
}

bool WelcomePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_gridHost && event->type() == QEvent::Resize) fitCardHeights();
    // The event is only observed. Passing on the base class's answer lets the host handle its own
    // resize as usual.
    return QWidget::eventFilter(watched, event);
}

// The button belongs to no layout, so it is sized and moved by hand, 22 from the right edge and 18
// from the top. On a page 1000 wide a button 90 wide lands at x = 888. It is raised because pills
// made later would stack above it.
void WelcomePage::placeLanguageButton() {
    m_languageButton->resize(m_languageButton->sizeHint());
    m_languageButton->move(width() - 22 - m_languageButton->width(), 18);
    m_languageButton->raise();
}

void WelcomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLanguageButton();
}

void WelcomePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingColors) applyColors();
}

void WelcomePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VelinTheme::windowCanvas.resolve(palette()));
    const QColor accent = accentColor(palette());
    QRadialGradient glow(QPointF(width() / 2.0, 0), 520);
    glow.setColorAt(0, withOpacity(accent, 0.08));
    // The glow keeps its full strength for the first 10 pixels from the top centre and then fades
    // to nothing at 520.
    glow.setColorAt(10.0 / 520.0, withOpacity(accent, 0.08));
    glow.setColorAt(1, withOpacity(accent, 0));
    painter.fillRect(rect(), glow);
}

} // namespace tessary

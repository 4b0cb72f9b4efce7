/*
 * Shows a badge, a title, an explanation and, in one variant, keyboard hints over a coloured
 * backdrop. The constructor builds the layout once; refresh() asks the context which variant
 * applies and refills the widgets for it. The variant also serves as the index into the text and
 * symbol tables, so their order must match the enum. No signals are connected here, so a change in
 * the context shows only after refresh() is called.
 */
#include "Views/Reader/EmptyReaderPane.h"

#include "Localization/L10n.h"
#include "ViewModels/PreferencesArea.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SymbolBadge.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kStackSpacing = 14;
constexpr int kTextSpacing = 5;
constexpr qreal kBadgeSide = 64;
constexpr qreal kBadgeSymbolSize = 24;
constexpr double kBadgeFillOpacity = 0.10;
// Applies only to the variants whose explanation wraps; the ordinary one is left unlimited.
constexpr int kExplanationMaxWidth = 320;
constexpr int kHintSpacing = 10;
constexpr int kHintsTopPadding = 4;

// Table keys.
struct VariantTexts {
    QString title;
    QString explanation;
};

const VariantTexts& textsOf(EmptyReaderPane::Variant variant) {
    static const VariantTexts table[] = {
        {QStringLiteral("待办提醒"),
         QStringLiteral("给任意邮件设置「稍后提醒」或颜色标签后，会集中显示在这里方便跟进。")},
        {QStringLiteral("没有符合当前搜索的邮件"),
         QStringLiteral("可修改搜索关键词，或点击左侧「清除搜索条件」回到完整列表。")},
        {QStringLiteral("选择一封邮件开始阅读"),
         QStringLiteral("点击左侧任意邮件即可查看正文、附件与往来记录。")},
    };
    return table[static_cast<int>(variant)];
}

struct Hint {
    // Shown as written, without a lookup in the string table.
    QString key;
    QString label; // a table key
};

// The chords as this desktop writes them (Ctrl for the Command key).
const Hint hints[] = {
    {QStringLiteral("Ctrl+F"), QStringLiteral("搜索邮件")},
    {QStringLiteral("Ctrl+\\"), QStringLiteral("专注阅读")},
    {QStringLiteral("C"), QStringLiteral("写新邮件@@快捷键提示")},
};

QString shown(const QString& key) {
    return L10n::shared().t(key);
}

// A caption wrapped within its maximum width. The column around it asks its height for the
// column's own width; the answer is for the narrower width the caption is laid out at.
class WrappedCaption : public QLabel {
public:
    explicit WrappedCaption(QWidget* parent) : QLabel(parent) {}
    // The width is that of the text on one line, capped at the maximum. With no margins and a
    // maximum of 320, text 200 wide gives 201, while text 500 wide gives 320 and the height of its
    // wrapped lines. The base class's heightForWidth() is named explicitly because the override
    // below calls sizeHint() and would recurse without end.
    QSize sizeHint() const override {
        if (!wordWrap()) return QLabel::sizeHint();
        const QMargins margins = contentsMargins();
        const int line = QFontMetrics(font()).horizontalAdvance(text()) + 1 + margins.left() + margins.right();
        const int width = std::min(maximumWidth(), line);
        return {width, QLabel::heightForWidth(width)};
    }
    // For a column 600 wide and a caption limited to 320, the height is worked out for 320. Using
    // 600 would count too few lines and cut off the text.
    int heightForWidth(int width) const override {
        return QLabel::heightForWidth(wordWrap() ? std::min(width, sizeHint().width()) : width);
    }
};

// A key cap and its label.
QWidget* shortcutPill(const QString& key, const QString& label, QWidget* parent) {
    // The text colours are read from the parent's palette once, here, so a pill has to be made
    // anew to follow a change of scheme.
    auto* pill = new QWidget(parent);
    auto* layout = new QHBoxLayout(pill);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* cap = new ShapeSurface(
        5, [](const QPalette& p) { return VelinTheme::elevatedSurface.resolve(p); },
        [](const QPalette& p) { return VelinTheme::hairline.resolve(p); }, pill);
    auto* capLayout = new QHBoxLayout(cap);
    capLayout->setContentsMargins(6, 2, 6, 2);
    capLayout->addWidget(makePlainLabel(key, systemFont(10.5, QFont::DemiBold, FontDesign::rounded),
                                         secondaryLabel(parent->palette()), cap));
    layout->addWidget(cap);
    layout->addWidget(makePlainLabel(label, captionFont(), tertiaryLabel(parent->palette()), pill));
    return pill;
}

} // namespace

EmptyReaderPane::Variant EmptyReaderPane::variant(bool isTodo, bool isNoMatch) {
    return isTodo ? Variant::todo : isNoMatch ? Variant::noMatch : Variant::ordinary;
}

EmptyReaderPane::EmptyReaderPane(ReaderContext& context, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_backdrop(new AmbientAuraBackdrop(context.preferences().visualVibe(), context.activeAuraColor(), this)),
      m_badge(new SymbolBadge(int(kBadgeSide), kBadgeSymbolSize, kBadgeFillOpacity, this)),
      m_title(new QLabel(this)),
      m_explanation(new WrappedCaption(this)),
      m_hints(new QWidget(this)),
      m_hintsHost(new QVBoxLayout) {
    // The backdrop covers the whole pane without being in the layout, so it must lie beneath the
    // other children and let clicks through.
    m_backdrop->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop->lower();
    m_title->setAlignment(Qt::AlignCenter);
    m_explanation->setTextFormat(Qt::PlainText);
    m_title->setTextFormat(Qt::PlainText);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(kStackSpacing);
    // This stretch and the equal one at the end keep the content vertically centred.
    column->addStretch(1);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kTextSpacing);
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    texts->addWidget(m_explanation, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    m_hintsHost->setContentsMargins(0, kHintsTopPadding, 0, 0);
    m_hintsHost->addWidget(m_hints, 0, Qt::AlignHCenter);
    column->addLayout(m_hintsHost);
    column->addStretch(1);
    // Constructing the layout on m_hints installs it there. refresh() adds pills through
    // m_hints->layout(), so this must come before the first call.
    new QHBoxLayout(m_hints);
    m_hints->layout()->setContentsMargins(0, 0, 0, 0);
    m_hints->layout()->setSpacing(kHintSpacing);
    refresh();
}

void EmptyReaderPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the backdrop, so its size is set by hand here.
    m_backdrop->setGeometry(rect());
}

QString EmptyReaderPane::titleText() const { return m_title->text(); }
QString EmptyReaderPane::explanationText() const { return m_explanation->text(); }

QStringList EmptyReaderPane::hintTexts() const {
    QStringList texts;
    if (m_variant != Variant::ordinary)
        return texts;
    // The search goes through all levels and finds the key inside its cap before the label beside
    // it, so the texts come in pairs of key and label, in the order of the hints.
    for (QLabel* label : m_hints->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

void EmptyReaderPane::refresh() {
    // Set first, as everything below depends on it.
    m_variant = variant(m_context.isTodoSelection(), m_context.isNoMatchSearch());
    const QPalette& pal = palette();
    const QColor aura = m_context.activeAuraColor();
    m_backdrop->setVibe(m_context.preferences().visualVibe());
    m_backdrop->setAuraColor(aura);

    // In the same order as the rows in textsOf().
    static const char* const symbols[] = {"bell.badge", "magnifyingglass", "envelope.open"};
    const QColor badgeColor = m_variant == Variant::todo ? systemOrange(colorScheme(pal)) : aura;
    m_badge->set(symbols[static_cast<int>(m_variant)], badgeColor);

    const VariantTexts& texts = textsOf(m_variant);
    m_title->setText(shown(texts.title));
    m_title->setFont(systemFont(15.5, QFont::DemiBold, listFontDesign(m_context.preferences().visualVibe())));
    // Starts from the label's own palette, so only the text colour is replaced.
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, secondaryLabel(pal));
    m_title->setPalette(titlePalette);

    m_explanation->setText(shown(texts.explanation));
    m_explanation->setFont(captionFont());
    QPalette explanationPalette = m_explanation->palette();
    explanationPalette.setColor(QPalette::WindowText, tertiaryLabel(pal));
    m_explanation->setPalette(explanationPalette);
    const bool wraps = m_variant != Variant::ordinary;
    m_explanation->setWordWrap(wraps);
    m_explanation->setAlignment(wraps ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    m_explanation->setMaximumWidth(wraps ? kExplanationMaxWidth : QWIDGETSIZE_MAX);

    // The hints are made again so their colours and labels follow the scheme and language.
    for (QWidget* child : m_hints->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    // The row is empty by now. The loop above takes direct children only, because deleting a pill
    // also deletes its cap and labels, and a list of all levels would then hold dangling pointers.
    // Deleting a pill also removes it from the layout.
    m_hints->setVisible(m_variant == Variant::ordinary);
    if (m_variant == Variant::ordinary)
        for (const Hint& hint : hints)
            m_hints->layout()->addWidget(shortcutPill(hint.key, shown(hint.label), m_hints));
}

} // namespace tessary

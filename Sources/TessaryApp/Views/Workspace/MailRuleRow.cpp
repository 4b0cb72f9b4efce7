/*
 * Draws one rule as a card and turns clicks into signals that carry the rule. The constructor
 * copies the rule and builds the whole row from it: the switch, the name with an optional account
 * chip, the condition and action sentence, and the delete button. Nothing here updates a row
 * afterwards, so a changed rule or account needs a new row. Only colours follow later palette
 * changes: most parts resolve them through the functions handed to them, while the condition label
 * is tinted by hand.
 */
#include "Views/Workspace/MailRuleRow.h"

#include "Localization/L10n.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DisplayColors.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/ToggleSwitch.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Workspace/RulesTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kCornerRadius = 12;
constexpr QMargins kInsets{16, 13, 16, 13};
constexpr int kSpacing = 14;
constexpr int kLineSpacing = 4;
constexpr int kNameLineSpacing = 7;
constexpr qreal kNameSize = 13.5;
constexpr qreal kChipSize = 10.5;
constexpr QMargins kChipInsets{7, 2, 7, 2};
constexpr double kChipOpacity = 0.12;
constexpr int kSentenceSpacing = 6;
constexpr qreal kSentenceSize = 12;
constexpr qreal kArrowSize = 10;
constexpr int kActionSpacing = 4;
constexpr int kDeleteSide = 28;
constexpr qreal kDeleteSymbol = 13;

// Gives the symbol's box a side a quarter larger than the text size, rounded to whole pixels with
// halves going up: 12 gives 15, and 10 gives 12.5 and so 13.
int symbolSide(qreal size) { return int(std::lround(size * 1.25)); }

} // namespace

MailRuleRow::MailRuleRow(const AccountsArea& accounts, MailRule rule, QString actionDescription, QWidget* parent)
    : ShapeSurface(kCornerRadius, [](const QPalette& pal) { return materialFill(Material::regular, pal); },
                    [](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, parent),
      m_rule(std::move(rule)) {
    setObjectName(QStringLiteral("mailRuleRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInsets);
    row->setSpacing(kSpacing);

    // The switch shows the stored flag; a click asks for the opposite and leaves the showing to the
    // reloaded list.
    m_switch = new ToggleSwitch(this);
    m_switch->setCheckable(true);
    m_switch->setChecked(m_rule.isEnabled);
    // Qt has already flipped the switch when clicked arrives, so the handler first puts the stored
    // state back. For an enabled rule the click turns the switch off, this line turns it on again,
    // and the signal carries the rule still marked enabled. setChecked does not emit clicked, so
    // the handler does not call itself.
    connect(m_switch, &QAbstractButton::clicked, this, [this] {
        m_switch->setChecked(m_rule.isEnabled);
        emit toggleRequested(m_rule);
    });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(kLineSpacing);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(kNameLineSpacing);
    // Copied into the colour function, which may run again on a later repaint; the name of a
    // disabled rule is drawn in the secondary colour.
    const bool enabled = m_rule.isEnabled;
    m_name = new PaletteLabel(QString::fromStdString(m_rule.name), systemFont(kNameSize, QFont::DemiBold),
                              [enabled](const QPalette& pal) { return enabled ? primaryColor(pal) : secondaryLabel(pal); },
                              this);
    nameLine->addWidget(m_name);
    // Both lookups must succeed before a chip is made. A rule scoped to an account that is no
    // longer found gets the same plain name line as a rule without an account.
    if (m_rule.accountId) {
        if (const std::optional<MailAccount> account = accounts.account(*m_rule.accountId)) {
            const QColor color = swiftUIColor(account->color);
            auto* chip = new ShapeSurface(-1, [color](const QPalette&) { return withOpacity(color, kChipOpacity); }, {}, this);
            auto* chipLayout = new QHBoxLayout(chip);
            chipLayout->setContentsMargins(kChipInsets);
            m_chip = new PaletteLabel(
                accounts.disambiguatedLabel(*account), systemFont(kChipSize, QFont::Medium),
                [color](const QPalette&) { return color; }, chip);
            chipLayout->addWidget(m_chip);
            nameLine->addWidget(chip, 0, Qt::AlignVCenter);
        }
    }
    nameLine->addStretch(1);
    text->addLayout(nameLine);

    auto* sentence = new QHBoxLayout;
    sentence->setSpacing(kSentenceSpacing);
    m_condition = new OneLineLabel(this);
    m_condition->setFont(systemFont(kSentenceSize));
    m_condition->setFullText(RulesTexts::conditionSentence(m_rule));
    tintCondition();
    sentence->addWidget(m_condition);
    sentence->addWidget(new SymbolLabel("arrow.right", symbolSide(kArrowSize),
                                        [](const QPalette& pal) { return tertiaryLabel(pal); }, this));
    auto* actionLabel = new QHBoxLayout;
    actionLabel->setSpacing(kActionSpacing);
    const auto accent = [](const QPalette& pal) { return accentColor(pal); };
    actionLabel->addWidget(new SymbolLabel(std::string(systemImage(m_rule.action)), symbolSide(kSentenceSize), accent, this));
    m_action = new PaletteLabel(actionDescription, systemFont(kSentenceSize), accent, this);
    actionLabel->addWidget(m_action);
    sentence->addLayout(actionLabel);
    sentence->addStretch(1);
    text->addLayout(sentence);
    // The text column takes all the spare width, which keeps the delete button at the far edge.
    row->addLayout(text, 1);

    ShapeButton::Look look;
    look.symbol = "trash";
    look.symbolSize = kDeleteSymbol;
    look.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    look.fill = [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); };
    look.fixedSize = QSize(kDeleteSide, kDeleteSide);
    look.circle = true;
    m_delete = new ShapeButton({}, look, this);
    m_delete->setToolTip(L10n::shared().t(QStringLiteral("删除规则")));
    // The button shows only a symbol and has no text, so the tooltip also serves as its name for
    // screen readers.
    m_delete->setAccessibleName(m_delete->toolTip());
    connect(m_delete, &QAbstractButton::clicked, this, [this] { emit deleteRequested(m_rule); });
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
}

void MailRuleRow::changeEvent(QEvent* event) {
    ShapeSurface::changeEvent(event);
    // The colour set by tintCondition() is a fixed value, so it has to be worked out again when
    // the scheme changes.
    if (event->type() == QEvent::PaletteChange) tintCondition();
}

void MailRuleRow::tintCondition() {
    // Reads the colour from the row's palette but writes it to the label's. The row itself
    // therefore gets no new PaletteChange, and changeEvent() is not entered again.
    QPalette pal = m_condition->palette();
    pal.setColor(QPalette::WindowText, secondaryLabel(palette()));
    m_condition->setPalette(pal);
}

} // namespace tessary

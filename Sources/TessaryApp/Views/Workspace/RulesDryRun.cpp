/*
 * Builds a tinted panel once and refills it for every dry-run result. The constructor creates the
 * lasting parts (two eye symbols, header, badge, accounts line and an empty sample column), and
 * show() sets their texts, picks the eye to display and replaces the sample rows. The pointers in
 * m_samples lead into rows owned by the sample column, so rows and pointers have to be renewed
 * together. Sender colours are not kept up by the rows themselves: tintSenders() applies them
 * after each show() and again on a palette change.
 */
#include "Views/Workspace/RulesDryRun.h"

#include "ViewModels/DisplayColors.h"
#include "ViewModels/AccountsArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/OneLineLabel.h"
#include "Views/DesignSystem/SheetChrome.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Workspace/RulesTexts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kCornerRadius = 10;
constexpr int kInset = 12;
constexpr int kSpacing = 8;
constexpr double kFillOpacity = 0.06;
constexpr double kBorderOpacity = 0.22;
constexpr qreal kEyeSize = 11.5;
constexpr qreal kHeaderSize = 12;
constexpr qreal kBadgeSize = 10.5;
constexpr QMargins kBadgeInsets{7, 2, 7, 2};
constexpr qreal kAccountsSize = 11.5;
constexpr int kSampleSpacing = 4;
constexpr int kSampleTopSpace = 2;
constexpr int kSampleLineSpacing = 6;
constexpr qreal kChipSize = 10.5;
constexpr QMargins kChipInsets{5, 1, 5, 1};
constexpr qreal kSubjectSize = 11.5;
constexpr qreal kSenderSize = 11;

QColor indigo() { return swiftUIColor(AccountColor::indigo); }

ShapeSurface::ColorFn subtleFill() {
    return [](const QPalette& pal) { return VelinTheme::subtleFill.resolve(pal); };
}

// A capsule of the subtle fill around one label.
QWidget* capsule(QLabel* label, QMargins insets, QWidget* parent) {
    auto* shape = new ShapeSurface(-1, subtleFill(), {}, parent);
    auto* layout = new QHBoxLayout(shape);
    layout->setContentsMargins(insets);
    // The label comes in with another parent; from here the capsule owns it and deletes it with
    // itself.
    layout->addWidget(label);
    label->setParent(shape);
    return shape;
}

} // namespace

// The accounts area is held by reference and read in show(), so it must outlive the panel. Fill
// and border are the same indigo at 6% and 22% opacity and ignore the palette.
RulesDryRunPanel::RulesDryRunPanel(const AccountsArea& accounts, QWidget* parent)
    : ShapeSurface(kCornerRadius, [](const QPalette&) { return withOpacity(indigo(), kFillOpacity); },
                    [](const QPalette&) { return withOpacity(indigo(), kBorderOpacity); }, parent),
      m_accountsArea(accounts) {
    setObjectName(QStringLiteral("rulesDryRunPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, kInset);
    column->setSpacing(kSpacing);

    auto* top = new QHBoxLayout;
    top->setSpacing(kSpacing);
    // The symbol box is a quarter larger than the symbol's point size: 11.5 * 1.25 = 14.375,
    // rounded to 14.
    const int eyeSide = int(std::lround(kEyeSize * 1.25));
    m_eye = new SymbolLabel("eye.fill", eyeSide, [](const QPalette&) { return indigo(); }, this);
    m_eyeSlash = new SymbolLabel("eye.slash", eyeSide, [](const QPalette& pal) { return secondaryLabel(pal); }, this);
    m_header = new PaletteLabel({}, systemFont(kHeaderSize, QFont::DemiBold), [](const QPalette& pal) { return primaryColor(pal); }, this);
    m_header->setWordWrap(true);
    m_badge = new PaletteLabel(RulesTexts::dryRunBadge(), systemFont(kBadgeSize, QFont::Medium),
                               [](const QPalette& pal) { return secondaryLabel(pal); }, this);
    // Both eyes stay in the row for good. show() hides one of them, and a hidden widget takes no
    // room in the layout.
    top->addWidget(m_eye);
    top->addWidget(m_eyeSlash);
    top->addWidget(m_header, 1);
    top->addWidget(capsule(m_badge, kBadgeInsets, this), 0, Qt::AlignVCenter);
    column->addLayout(top);

    m_accounts = new PaletteLabel({}, systemFont(kAccountsSize), [](const QPalette& pal) { return secondaryLabel(pal); }, this);
    m_accounts->setWordWrap(true);
    column->addWidget(m_accounts);

    m_sampleColumn = new QWidget(this);
    m_sampleLayout = new QVBoxLayout(m_sampleColumn);
    m_sampleLayout->setContentsMargins(0, kSampleTopSpace, 0, 0);
    m_sampleLayout->setSpacing(kSampleSpacing);
    column->addWidget(m_sampleColumn);
}

QLabel* RulesDryRunPanel::headerLabel() const { return m_header; }
QLabel* RulesDryRunPanel::accountsLabel() const { return m_accounts; }

// This overload hides QWidget::show(), so a plain show() on a variable of this type does not
// compile; setVisible(true) still works.
void RulesDryRunPanel::show(const MailRulePreviewResult& result, const std::optional<Uuid>& scope) {
    // The total count decides which eye is shown, not the number of samples.
    m_matches = result.matchCount >= 1;
    m_eye->setVisible(m_matches);
    m_eyeSlash->setVisible(!m_matches);
    m_header->setText(RulesTexts::dryRunHeader(result));
    m_badge->setText(RulesTexts::dryRunBadge());
    m_accounts->setText(RulesTexts::dryRunAccountsLine(m_accountsArea, scope, result.matchedAccountIds));

    // takeAt() gives up only the layout item, while its widget stays a child of the sample column
    // and would remain on screen, so both are deleted. Until the clear() below, m_samples points
    // at deleted labels.
    while (QLayoutItem* item = m_sampleLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_samples.clear();
    for (const MailMessage& sample : result.sampleMessages) {
        auto* line = new QWidget(m_sampleColumn);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kSampleLineSpacing);
        row->addWidget(new PaletteLabel(QStringLiteral("•"), systemFont(kSubjectSize), [](const QPalette&) { return indigo(); }, line));
        auto* account = new PaletteLabel(RulesTexts::accountLabel(m_accountsArea, sample.accountId), systemFont(kChipSize, QFont::DemiBold),
                                         [](const QPalette& pal) { return secondaryLabel(pal); }, line);
        row->addWidget(capsule(account, kChipInsets, line));
        auto* subject = new OneLineLabel(line);
        subject->setFont(systemFont(kSubjectSize));
        subject->setFullText(QString::fromStdString(sample.subject));
        // The subject has the only stretch in the row, so it takes the spare width and the sender
        // stays at the right edge.
        row->addWidget(subject, 1);
        auto* sender = new OneLineLabel(line);
        sender->setFont(systemFont(kSenderSize));
        sender->setFullText(RulesTexts::sampleSender(sample));
        row->addWidget(sender);
        m_sampleLayout->addWidget(line);
        m_samples.push_back({account, subject, sender});
    }
    // With no samples the whole column is hidden, so its top margin and the spacing above it leave
    // no gap.
    m_sampleColumn->setVisible(!result.sampleMessages.empty());
    // New senders start with the inherited text colour, and no palette change is due to correct
    // it.
    tintSenders();
}

void RulesDryRunPanel::changeEvent(QEvent* event) {
    ShapeSurface::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintSenders();
}

void RulesDryRunPanel::tintSenders() {
    const QColor tertiary = tertiaryLabel(palette());
    for (const SampleLine& line : m_samples) {
        // Starting from the sender's own palette changes the text colour alone. The palette is set
        // on the sender and not on the panel, so the panel's changeEvent() is not triggered again.
        QPalette pal = line.sender->palette();
        pal.setColor(QPalette::WindowText, tertiary);
        line.sender->setPalette(pal);
    }
}

} // namespace tessary

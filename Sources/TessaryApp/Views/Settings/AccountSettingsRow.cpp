/*
 * Builds the card for one mail account entirely in its constructor and offers no way to update it:
 * the row keeps its own copy of the account, so a changed account needs a new row. The name,
 * badges and address line are read from that copy. The edit and remove buttons pass the same copy
 * to the presentation and accounts areas, which do the actual work. Both areas are held by
 * reference and have to outlive the row.
 */
#include "Views/Settings/AccountSettingsRow.h"

#include "Localization/L10n.h"
#include "Providers/ProviderCatalog.h"
#include "ViewModels/DisplayColors.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/DesignSystem/AccountSignaturePopoverButton.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ElidedLabel.h"
#include "Views/DesignSystem/ProviderMonogram.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SurfaceCardModifier.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr qreal kBadgeIconSize = 34;
constexpr qreal kCardRadius = 11;
constexpr qreal kCardPadding = 12;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A word on a capsule of its own colour.
class CapsuleBadge : public QLabel {
public:
    // One colour serves twice: as given for the text, through the palette, and thinned by the fill
    // opacity for the capsule painted behind it.
    CapsuleBadge(const QString& text, QColor color, double fillOpacity, QWidget* parent)
        : QLabel(text, parent), m_color(color), m_fillOpacity(fillOpacity) {
        setFont(systemFont(9.5, QFont::DemiBold));
        setContentsMargins(5, 1, 5, 1); // 1.5 in design points
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, color);
        setPalette(pal);
    }

protected:
    // The capsule goes down first and the label's own text on top. The inner scope ends the
    // painter before the base class opens its own, because a widget can have just one active
    // painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            paintCapsule(painter, QRectF(rect()), withOpacity(m_color, m_fillOpacity));
        }
        QLabel::paintEvent(event);
    }

private:
    QColor m_color;
    double m_fillOpacity;
};

} // namespace

QString AccountSettingsRow::addressLineText(const MailAccount& account) {
    return qs(account.emailAddress) + QStringLiteral(" · IMAP ") + qs(account.imapHost) + QLatin1Char(':')
           + QString::number(account.imapPort) + QStringLiteral(" · SMTP ") + qs(account.smtpHost) + QLatin1Char(':')
           + QString::number(account.smtpPort);
}

AccountSettingsRow::AccountSettingsRow(MailAccount account, AccountsArea& accounts, WorkspaceArea& workspace,
                                       PresentationArea& presentation, QWidget* parent)
    : QWidget(parent), m_account(std::move(account)), m_accounts(accounts), m_presentation(presentation) {
    // The parameter has been moved from by now, so everything below reads m_account instead.
    const ColorScheme scheme = colorScheme(palette());
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    row->addWidget(new ProviderBadgeIcon(qs(ProviderCatalog::preset(m_account.providerId).shortBadge),
                                         swiftUIColor(m_account.color), kBadgeIconSize, content),
                   0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = new QLabel(qs(m_account.displayName), content);
    // Plain text keeps a display name that contains markup from being rendered as rich text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(systemFont(13.5, QFont::DemiBold));
    nameLine->addWidget(name);
    // Creation order is both the order on screen and the order in m_badges, so badgeTexts()
    // follows the sequence of the three checks below. An account that meets none of them gets no
    // badge.
    const auto addBadge = [&](const QString& text, QColor color, double opacity) {
        auto* badge = new CapsuleBadge(text, color, opacity, content);
        m_badges.append(badge);
        nameLine->addWidget(badge, 0, Qt::AlignVCenter);
    };
    if (m_account.authMethod == AuthMethod::oauth2)
        addBadge(QStringLiteral("OAuth 2.0"), swiftUIColor(AccountColor::blue), 0.12);
    if (m_account.requiresIMAPID)
        addBadge(QStringLiteral("IMAP ID"), systemGreen(scheme), 0.12);
    if (m_account.isDemo)
        addBadge(L10n::shared().t(QStringLiteral("演示账号")), systemOrange(scheme), 0.14);
    nameLine->addStretch(1);
    column->addLayout(nameLine);

    // One line, cut at the end when the row is too narrow for it; the whole line is its tooltip.
    const QString line = addressLineText(m_account);
    m_address = new ElidedLabel(line, [](const QPalette& pal) { return secondaryLabel(pal); }, content);
    m_address->setFont(systemFont(11, QFont::Normal, FontDesign::monospaced));
    m_address->setToolTip(line);
    column->addWidget(m_address);
    // The stretch gives spare width to the text column, which keeps the buttons at the trailing
    // edge.
    row->addLayout(column, 1);

    row->addWidget(new AccountSignaturePopoverButton(m_account, workspace, {}, content), 0, Qt::AlignVCenter);

    m_edit = new ShapeButton(L10n::shared().t(QStringLiteral("编辑")), ButtonLooks::bordered(false, true), content);
    connect(m_edit, &QAbstractButton::clicked, this,
            [this] { m_presentation.editAccount(m_account); });
    row->addWidget(m_edit, 0, Qt::AlignVCenter);

    // Starts from the same bordered look as the edit button and replaces just its colour, with a
    // fixed red that ignores the palette.
    ShapeButton::Look destructive = ButtonLooks::bordered(false, true);
    destructive.color = [](const QPalette&) { return QColor(0xFF, 0x3B, 0x30); };
    m_remove = new ShapeButton(L10n::shared().t(QStringLiteral("移除")), destructive, content);
    // No question first: the accounts area reports a failure itself and the row goes with the account.
    connect(m_remove, &QAbstractButton::clicked, this, [this] { m_accounts.deleteAccount(m_account); });
    row->addWidget(m_remove, 0, Qt::AlignVCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The content was created without a parent; here it is handed to the card, which becomes the
    // row's single layout item.
    layout->addWidget(new SurfaceCardModifier(content, kCardRadius, kCardPadding, this));
}

// Reads the live labels, so the result is the text in the language that was in force when the row
// was built.
QStringList AccountSettingsRow::badgeTexts() const {
    QStringList texts;
    for (const QLabel* badge : m_badges)
        texts.append(badge->text());
    return texts;
}

} // namespace tessary

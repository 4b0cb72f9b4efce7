/*
 * Asks for a password in a modal dialog built from the app's own controls and hands the text back
 * to the caller. The static ask call is the whole round trip: it builds the dialog on the stack,
 * runs it and turns the result into a string or nullopt. The constructor lays out the column and
 * wires it so that both the button and the Return key need a non-empty field before they accept.
 * Nothing here checks the password; that is left to the caller.
 */
#include "Views/MainWindow/UnlockPasswordDialog.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/BottomNotices.h"
#include "Views/MainWindow/LockBadge.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kWidth = 340;
constexpr QMargins kInsets(28, 26, 28, 22);
constexpr int kSpacing = 12;
constexpr int kBadgeSide = 56;
constexpr qreal kBadgeSymbolSize = 26;
constexpr qreal kTitleSize = 14;
constexpr qreal kMessageSize = 11.5;
constexpr qreal kButtonSize = 12.5;
constexpr QMarginsF kButtonPadding(16, 6, 16, 6);

// "Password:" and its like say nothing the field does not: only another request is shown.
bool isPlainPasswordRequest(const QString& message) {
    // Only one trailing colon, ASCII or full-width, is removed, and the rest is compared as a
    // whole. " password: " becomes "password" and counts as plain, while "Password for disk:"
    // keeps its extra words and is shown.
    QString text = message.trimmed();
    if (text.endsWith(u':') || text.endsWith(u'：')) text.chop(1);
    return text.isEmpty() || text.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

} // namespace

UnlockPasswordDialog::UnlockPasswordDialog(const QString& reason, const QString& message, QWidget* parent)
    : QDialog(parent) {
    const L10n& l10n = L10n::shared();
    setWindowTitle(QStringLiteral("Tessary"));
    setModal(true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kInsets);
    column->setSpacing(kSpacing);

    auto* badge = new LockBadge(this, kBadgeSide, kBadgeSymbolSize);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    m_title = new QLabel(l10n.t(reason), this);
    m_title->setFont(systemFont(kTitleSize, QFont::DemiBold));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    column->addWidget(m_title);
    if (!isPlainPasswordRequest(message)) {
        // The request is shown as received, while the reason above is looked up as a localisation
        // key.
        auto* request = new QLabel(message.trimmed(), this);
        request->setFont(systemFont(kMessageSize));
        request->setAlignment(Qt::AlignCenter);
        request->setWordWrap(true);
        // QLabel guesses the format by default and would render text that looks like HTML as
        // markup, so plain text is forced.
        request->setTextFormat(Qt::PlainText);
        QPalette secondary = request->palette();
        secondary.setColor(QPalette::WindowText, secondaryLabel(palette()));
        request->setPalette(secondary);
        column->addWidget(request);
    }
    m_field = new ModernInputField(QStringLiteral("lock.fill"), l10n.t(QStringLiteral("系统密码")), true, this);
    column->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new CapsuleTextButton(systemFont(kButtonSize, QFont::Medium), primaryColor(palette()),
                                     VelinTheme::subtleFill.resolve(palette()), kButtonPadding, this);
    m_cancel->setText(l10n.t(QStringLiteral("取消")));
    m_unlock = new CapsuleTextButton(systemFont(kButtonSize, QFont::DemiBold), Qt::white, std::nullopt,
                                     kButtonPadding, this);
    m_unlock->setText(l10n.t(QStringLiteral("解锁")));
    // The field starts empty and textChanged fires only on a change, so the button must start
    // disabled here.
    m_unlock->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_unlock);
    column->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_unlock, &QAbstractButton::clicked, this, &QDialog::accept);
    connect(m_field, &ModernInputField::textChanged, this,
            [this](const QString& text) { m_unlock->setEnabled(!text.isEmpty()); });
    // Return in the field unlocks, as the button does.
    connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Return does not pass through the button, so its disabled state has no effect here and
        // the empty check is repeated.
        if (!m_field->text().isEmpty()) accept();
    });
    m_field->lineEdit()->setFocus();
}

std::optional<QString> UnlockPasswordDialog::ask(const QString& reason, const QString& message) {
    UnlockPasswordDialog dialog(reason, message, QApplication::activeWindow());
    // exec runs its own event loop until the dialog closes. Cancel, Escape and closing the window
    // all reject, which the caller sees as nullopt.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    QString password = dialog.passwordField()->text();
    // The field's copy goes with the dialog; ours is the caller's to wipe.
    dialog.passwordField()->setText(QString());
    return password;
}

void UnlockPasswordDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The lock card's surface, on the window the desktop frames.
    painter.fillRect(rect(), VelinTheme::windowCanvas.resolve(palette()));
    // This fill lies over the canvas colour, so the two must stay in this order.
    painter.fillRect(rect(), materialFill(Material::regular, palette()));
}

} // namespace tessary

// The password and OAuth credential blocks of the account sheet and the browser sign-in.
#include "Views/AccountSheet/AccountCredentialsSection.h"

#include "Views/AccountSheet/AccountOAuthSignIn.h"
#include "Views/AccountSheet/AccountSheetForm.h"

#include "Localization/L10n.h"
#include "ViewModels/FailureText.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/ViewModelTasks.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ModernInputField.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include "Auth/OAuthService.h"
#include "Platform/Cancellation.h"
#include "Providers/ProviderCatalog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stop_token>

namespace tessary {
namespace {

// Builds the password and OAuth blocks, shows the one that fits the form's sign-in method and runs
// the browser sign-in. The form holds the values: typing goes through bindField into a setter, and
// the form's changed signal runs refresh, which derives texts, colours and visibility from the
// form. A sign-in collects its input from the form, does the exchange on a worker and puts the
// token bundle or the failure text back. m_signInStop belongs to the current attempt; closing the
// dialog, destroying the section or starting again stops it, and a stopped attempt discards its
// result.
QString localized(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

// The label starts without text; retranslate or refresh fills it in. Its colour is a palette role
// and not a fixed colour, so it follows a change of palette without further code.
QLabel* fieldLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(systemFont(12, QFont::Medium));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A text button without a bezel in the accent colour (or a quieter one).
QPushButton* plainButton(qreal size, QFont::Weight weight, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(size, weight));
    // Leaves the text colour out on purpose of keeping it in one place: setButtonColor sets it
    // through the palette.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    return button;
}

// Starts from the button's present palette and replaces one role, so the other colours are kept.
void setButtonColor(QPushButton* button, const QColor& color) {
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

QLabel* symbolLabel(std::string_view name, const QColor& color, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(SystemSymbol::icon(name, color, side).pixmap(side, side));
    // Lets clicks pass through to the widget below, so the symbol does not swallow them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Writes what the user types into the form; takes the form's value back only when it differs,
// so the cursor stays where it is while typing.
void bindField(ModernInputField* field, QObject* context, std::function<void(const QString&)> write) {
    // With context as the receiver, Qt drops the connection when that object is destroyed, so a
    // write function that captured it is not called afterwards.
    QObject::connect(field, &ModernInputField::textChanged, context, [write = std::move(write)](const QString& text) { write(text); });
}

void showValue(ModernInputField* field, const QString& value) {
    // Text typed here reaches the form and comes back through refresh as the same value, and this
    // test then leaves the field alone.
    if (field->text() != value) field->setText(value);
}

// The sign-in card's rounded, tinted background.
class TintedCard : public QWidget {
public:
    explicit TintedCard(QWidget* parent) : QWidget(parent) {}
    void setTint(const QColor& tint) {
        // refresh passes a tint on each run, and most form changes leave it as it was, so an equal
        // colour causes no repaint. The initial m_tint is an invalid colour, which lets the first
        // real tint through.
        if (tint == m_tint) return;
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the one-pixel outline on whole pixels. For a card 100 wide
        // the path runs from 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100 and is not cut
        // off at the edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        painter.fillPath(path, withOpacity(m_tint, 0.065));
        painter.setPen(QPen(withOpacity(m_tint, 0.2), 1));
        painter.drawPath(path);
    }

private:
    QColor m_tint;
};

// The small progress indicator of the waiting sign-in button: an arc turning while shown.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent) : QWidget(parent), m_turn(new QTimer(this)) {
        setFixedSize(14, 14);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn->setInterval(60);
        connect(m_turn, &QTimer::timeout, this, [this] {
            // Each tick of 60 ms adds 24 degrees, so a full turn takes 15 ticks, or 900 ms. The
            // modulo keeps the angle between 0 and 359.
            m_degrees = (m_degrees + 24) % 360;
            update();
        });
    }

protected:
    // The timer is tied to visibility, so refresh only has to show or hide the indicator, and a
    // hidden one causes no wake-ups.
    void showEvent(QShowEvent*) override { m_turn->start(); }
    void hideEvent(QHideEvent*) override { m_turn->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.8, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the arc turn clockwise. It spans 280 degrees and leaves a gap of 80; the inset of
        // 2 leaves room for the 1.8 wide pen.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_degrees * 16, 280 * 16);
    }

private:
    QTimer* m_turn;
    int m_degrees = 0;
};

} // namespace

// The stop flag of one sign-in attempt. The section and the running coroutine share it, so the
// coroutine can still ask whether it was stopped after the section has let go of it or replaced
// it.
struct AccountCredentialsSection::SignInStop {
    std::stop_source source;
};

// Both blocks have to exist before the signals are connected and retranslate runs, because
// retranslate and refresh use their widgets without null checks.
AccountCredentialsSection::AccountCredentialsSection(AccountsArea& accounts, AccountSheetForm& form, QWidget* parent)
    : QWidget(parent), m_accounts(accounts), m_form(&form) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_passwordBlock = buildPasswordBlock();
    m_oauthBlock = buildOAuthBlock();
    layout->addWidget(m_passwordBlock);
    layout->addWidget(m_oauthBlock);

    // The form stores this callback, so it holds a QPointer and does nothing once the section is
    // gone.
    form.setRememberedOAuthClientLoader([self = QPointer<AccountCredentialsSection>(this)](AccountSheetForm&, const std::string& presetId) {
        if (self) self->loadRememberedOAuthClient(presetId);
    });
    connect(&form, &AccountSheetForm::changed, this, &AccountCredentialsSection::refresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &AccountCredentialsSection::retranslate);
    retranslate();
}

// Stops a waiting sign-in, so its queued browser opening and its late result are ignored, and
// takes the loader back from the form if that still exists.
AccountCredentialsSection::~AccountCredentialsSection() {
    stopOAuthBrowserSignIn();
    if (m_form) m_form->setRememberedOAuthClientLoader({});
}

// Creates the widgets and connections only. Texts, the visibility of the guide button and the
// warning are left to retranslate and refresh, and the caller puts the returned block into the
// layout.
QWidget* AccountCredentialsSection::buildPasswordBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_passwordLabel = fieldLabel(block);
    m_passwordGuide = plainButton(11.5, QFont::Medium, block);
    row->addWidget(m_passwordLabel);
    row->addStretch(1);
    row->addWidget(m_passwordGuide);
    column->addLayout(row);
    m_password = new ModernInputField(QStringLiteral("key"), QString(), true, block);
    m_password->setObjectName(QStringLiteral("accountSheetPassword"));
    column->addWidget(m_password);
    m_passwordReason = new QLabel(block);
    m_passwordReason->setObjectName(QStringLiteral("accountSheetPasswordReason"));
    m_passwordReason->setFont(captionFont());
    m_passwordReason->setWordWrap(true);
    QPalette reasonPalette = m_passwordReason->palette();
    reasonPalette.setColor(QPalette::WindowText, QColor(QStringLiteral("#FF9500")));
    m_passwordReason->setPalette(reasonPalette);
    column->addWidget(m_passwordReason);

    connect(m_passwordGuide, &QPushButton::clicked, this, [this] {
        // Only flips the form's flag; the button's own wording follows when refresh reads the flag
        // again.
        if (m_form) m_form->setShowAuthGuide(!m_form->showAuthGuide());
    });
    bindField(m_password, this, [this](const QString& text) {
        if (m_form) m_form->setPassword(text);
    });
    return block;
}

// Lays out the client settings, the sign-in card and the error row from top to bottom. The secret
// and custom endpoint parts are children of m_clientSettings, so hiding that widget hides them
// too, whatever visibility refresh gives them.
QWidget* AccountCredentialsSection::buildOAuthBlock() {
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_clientSettings = new QWidget(block);
    auto* settings = new QVBoxLayout(m_clientSettings);
    settings->setContentsMargins(0, 0, 0, 0);
    settings->setSpacing(12);

    auto* idStack = new QVBoxLayout;
    idStack->setSpacing(6);
    auto* idRow = new QHBoxLayout;
    m_clientIdLabel = fieldLabel(m_clientSettings);
    m_clientToggle = plainButton(11.5, QFont::Medium, m_clientSettings);
    idRow->addWidget(m_clientIdLabel);
    idRow->addStretch(1);
    idRow->addWidget(m_clientToggle);
    idStack->addLayout(idRow);
    m_clientId = new ModernInputField(QStringLiteral("person.badge.key"), QString(), false, m_clientSettings);
    idStack->addWidget(m_clientId);
    settings->addLayout(idStack);

    m_secretSettings = new QWidget(m_clientSettings);
    auto* secretStack = new QVBoxLayout(m_secretSettings);
    secretStack->setContentsMargins(0, 0, 0, 0);
    secretStack->setSpacing(6);
    m_secretLabel = fieldLabel(m_secretSettings);
    m_clientSecret = new ModernInputField(QStringLiteral("lock"), QString(), true, m_secretSettings);
    secretStack->addWidget(m_secretLabel);
    secretStack->addWidget(m_clientSecret);
    settings->addWidget(m_secretSettings);

    m_customSettings = new QWidget(m_clientSettings);
    auto* customStack = new QVBoxLayout(m_customSettings);
    customStack->setContentsMargins(0, 0, 0, 0);
    customStack->setSpacing(8);
    m_authEndpoint = new ModernInputField(QStringLiteral("link"), QStringLiteral("Authorization Endpoint (https://.../authorize)"),
                                          false, m_customSettings);
    m_tokenEndpoint = new ModernInputField(QStringLiteral("arrow.triangle.2.circlepath"),
                                           QStringLiteral("Token Endpoint (https://.../token)"), false, m_customSettings);
    m_scopes = new ModernInputField(QStringLiteral("list.bullet"), QString(), false, m_customSettings);
    customStack->addWidget(m_authEndpoint);
    customStack->addWidget(m_tokenEndpoint);
    customStack->addWidget(m_scopes);
    settings->addWidget(m_customSettings);
    column->addWidget(m_clientSettings);

    // Sits beside m_clientSettings and not inside it, because the card has to remain visible when
    // a built-in client is used and the settings are hidden.
    column->addWidget(buildSignInCard());

    m_errorRow = new QWidget(block);
    auto* errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(6);
    const QColor red(QStringLiteral("#FF3B30"));
    errorLine->addWidget(symbolLabel("exclamationmark.triangle.fill", red, 12, m_errorRow), 0, Qt::AlignVCenter);
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setFont(captionFont());
    m_errorText->setWordWrap(true);
    QPalette errorPalette = m_errorText->palette();
    errorPalette.setColor(QPalette::WindowText, red);
    m_errorText->setPalette(errorPalette);
    errorLine->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    connect(m_clientToggle, &QPushButton::clicked, this, [this] {
        if (!m_form) return;
        // The button has two roles. If the provider has a built-in client, the click returns to
        // it; otherwise it opens or closes the guide. refresh picks the caption by the same
        // condition, so both places must change together.
        if (m_form->activeOAuthSpec().hasBuiltInClient())
            m_form->setUseCustomOAuthClient(false);
        else
            m_form->setShowAuthGuide(!m_form->showAuthGuide());
    });
    bindField(m_clientId, this, [this](const QString& text) {
        if (m_form) m_form->setOauthClientId(text);
    });
    bindField(m_clientSecret, this, [this](const QString& text) {
        if (m_form) m_form->setOauthClientSecret(text);
    });
    bindField(m_authEndpoint, this, [this](const QString& text) {
        if (m_form) m_form->setCustomAuthEndpoint(text);
    });
    bindField(m_tokenEndpoint, this, [this](const QString& text) {
        if (m_form) m_form->setCustomTokenEndpoint(text);
    });
    bindField(m_scopes, this, [this](const QString& text) {
        if (m_form) m_form->setCustomScopes(text);
    });
    return block;
}

// Puts the sign-in button and the signed-in summary into one row, of which refresh shows exactly
// one, and the note about the built-in client below them.
QWidget* AccountCredentialsSection::buildSignInCard() {
    auto* card = new TintedCard(this);
    // refresh casts m_card back to TintedCard without a check, so the widget stored here has to be
    // of that type.
    m_card = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_signIn = new QPushButton(card);
    m_signIn->setDefault(false);
    // In a dialog, push buttons are auto-default, and Return in a text field could trigger one.
    // Switching that off keeps the key from starting a browser sign-in.
    m_signIn->setAutoDefault(false);
    m_signIn->setMinimumHeight(32);
    // The button's content is a row of child widgets, which lets the animated indicator stand
    // beside the text. The children ignore the mouse so that clicks reach the button itself.
    auto* label = new QHBoxLayout(m_signIn);
    label->setContentsMargins(8, 6, 8, 6);
    label->setSpacing(8);
    m_signInBusy = new BusyIndicator(m_signIn);
    m_signInIcon = new QLabel(m_signIn);
    m_signInIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_signInText = new QLabel(m_signIn);
    m_signInText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_signInText->setFont(systemFont(13, QFont::DemiBold));
    label->addStretch(1);
    label->addWidget(m_signInBusy);
    label->addWidget(m_signInIcon);
    label->addWidget(m_signInText);
    label->addStretch(1);
    row->addWidget(m_signIn, 1);

    m_signedIn = new QWidget(card);
    auto* signedInRow = new QHBoxLayout(m_signedIn);
    signedInRow->setContentsMargins(0, 0, 0, 0);
    signedInRow->setSpacing(8);
    signedInRow->addWidget(symbolLabel("checkmark.seal.fill", systemGreen(colorScheme(palette())), 15, m_signedIn));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    m_signedInTitle = new QLabel(m_signedIn);
    m_signedInTitle->setFont(systemFont(12.5, QFont::DemiBold));
    m_signedInDetail = new QLabel(m_signedIn);
    m_signedInDetail->setFont(systemFont(10.5));
    m_signedInDetail->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(m_signedInTitle);
    lines->addWidget(m_signedInDetail);
    signedInRow->addLayout(lines);
    signedInRow->addStretch(1);
    m_reauthorize = new QPushButton(m_signedIn);
    m_reauthorize->setAutoDefault(false);
    m_reauthorize->setFont(systemFont(11.5));
    signedInRow->addWidget(m_reauthorize);
    row->addWidget(m_signedIn, 1);
    column->addLayout(row);

    m_builtInRow = new QWidget(card);
    auto* builtIn = new QHBoxLayout(m_builtInRow);
    builtIn->setContentsMargins(0, 0, 0, 0);
    builtIn->setSpacing(4);
    builtIn->addWidget(symbolLabel("checkmark.shield", secondaryLabel(palette()), 12, m_builtInRow));
    m_builtInText = new QLabel(m_builtInRow);
    m_builtInText->setFont(systemFont(11));
    m_builtInText->setForegroundRole(QPalette::PlaceholderText);
    m_builtInText->setWordWrap(true);
    builtIn->addWidget(m_builtInText, 1);
    builtIn->addSpacing(6);
    m_customClient = plainButton(11, QFont::Normal, m_builtInRow);
    builtIn->addWidget(m_customClient);
    column->addWidget(m_builtInRow);

    // First sign-in and renewed authorization share one path; a new bundle simply goes through the
    // same steps as the first.
    connect(m_signIn, &QPushButton::clicked, this, &AccountCredentialsSection::startSignInTask);
    connect(m_reauthorize, &QPushButton::clicked, this, &AccountCredentialsSection::startSignInTask);
    connect(m_customClient, &QPushButton::clicked, this, [this] {
        if (m_form) m_form->setUseCustomOAuthClient(true);
    });
    return card;
}

// Sets the texts that depend on the language alone and leaves those that also depend on the form
// to the refresh at the end. It also runs once from the constructor and supplies the first texts.
void AccountCredentialsSection::retranslate() {
    m_clientIdLabel->setText(localized("OAuth Client ID（自动记住以便下次复用）"));
    m_secretLabel->setText(localized("Client Secret（Google 桌面端必填 / 其他可选）"));
    m_clientSecret->lineEdit()->setPlaceholderText(localized("粘贴 OAuth Client Secret（如 GOCSPX-...）"));
    m_scopes->lineEdit()->setPlaceholderText(
        L10n::shared().t(QStringLiteral("Scopes（空格分隔，如 offline_access mail）")));
    m_signedInTitle->setText(localized("已通过浏览器完成 OAuth 2.0 授权"));
    m_reauthorize->setText(localized("重新授权"));
    m_builtInText->setText(localized("已内置官方 OAuth 2.0 授权配置，登录后自动填入邮箱并静默续期"));
    m_customClient->setText(localized("自定义 Client ID"));
    refresh();
}

// Recomputes the whole section from the form and keeps no state of its own, so it can run after
// any change and in any number. New visible state belongs here and not in the click handlers.
void AccountCredentialsSection::refresh() {
    if (!m_form) return;
    const AccountSheetForm& form = *m_form;
    const bool oauth = form.authMethod() == AuthMethod::oauth2;
    m_passwordBlock->setVisible(!oauth);
    m_oauthBlock->setVisible(oauth);

    const ProviderPreset& preset = ProviderCatalog::preset(form.selectedPresetId());
    m_passwordLabel->setText(preset.requiresAppPassword ? localized("授权码 / 专用密码") : localized("邮箱密码"));
    m_passwordGuide->setVisible(preset.requiresAppPassword);
    m_passwordGuide->setText(form.showAuthGuide() ? localized("收起指引") : localized("如何获取授权码？"));
    setButtonColor(m_passwordGuide, accentColor(palette()));
    // The stored password goes only to the servers it was stored for.
    const bool serverChanged = form.serverChangedSinceStored();
    // The first matching case wins, so the order matters. When an existing account is edited and
    // its server has changed, the hint asks for the new password, and the hint that an empty field
    // keeps the stored one does not appear.
    m_password->lineEdit()->setPlaceholderText(serverChanged                ? localized("请输入新服务器的密码")
                                               : form.isEditing()           ? localized("留空则继续沿用当前加密凭据库中的密码")
                                               : preset.requiresAppPassword ? localized("粘贴邮箱网页端生成的客户端授权码")
                                                                            : localized("请输入邮箱登录密码"));
    m_passwordReason->setText(localized("服务器设置已更改：已保存的密码不会发往新的服务器，请重新输入密码"));
    m_passwordReason->setVisible(form.needsPasswordForChangedServer());
    showValue(m_password, form.password());

    const OAuthProviderSpec spec = form.activeOAuthSpec();
    // Having a built-in client and using it are separate questions. If the spec has one but the
    // user chose a custom client, the settings are shown and the toggle offers the way back.
    const bool builtIn = AccountOAuth::usesBuiltInClient(form);
    m_clientSettings->setVisible(!builtIn);
    m_clientToggle->setText(spec.hasBuiltInClient() ? localized("使用内置应用")
                            : form.showAuthGuide()  ? localized("收起申请步骤")
                                                    : localized("免费获取 Client ID"));
    setButtonColor(m_clientToggle, accentColor(palette()));
    m_clientId->lineEdit()->setPlaceholderText(form.selectedPresetId() == "outlook"
                                                   ? localized("粘贴微软 Entra ID 应用的 Client ID（如 3a4b5c...）")
                                                   : localized("粘贴 OAuth 桌面应用的 Client ID"));
    m_secretSettings->setVisible(spec.supportsClientSecret);
    m_customSettings->setVisible(spec.id == "custom");
    showValue(m_clientId, form.oauthClientId());
    showValue(m_clientSecret, form.oauthClientSecret());
    showValue(m_authEndpoint, form.customAuthEndpoint());
    showValue(m_tokenEndpoint, form.customTokenEndpoint());
    showValue(m_scopes, form.customScopes());

    const bool signedIn = form.oauthTokenBundle().has_value();
    const bool authorizing = form.isAuthorizingOAuth();
    static_cast<TintedCard*>(m_card)->setTint(signedIn ? systemGreen(colorScheme(palette())) : accentColor(palette()));
    m_signIn->setVisible(!signedIn);
    m_signedIn->setVisible(signedIn);
    // Needs a client id and no attempt in progress. Without an id the button stays disabled, so a
    // click cannot start a sign-in that has no client to name.
    m_signIn->setEnabled(!authorizing && !form.effectiveOAuthClientId().isEmpty());
    // The prominent button: white on the accent colour, paler while it cannot be clicked.
    const QColor accent = accentColor(palette());
    // The disabled colour is written with its alpha part, as the plain name() form would drop the
    // opacity and make both states look the same.
    m_signIn->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 7px; }"
                                           "QPushButton:disabled { background: %2; }")
                                .arg(accent.name(), withOpacity(accent, 0.45).name(QColor::HexArgb)));
    // The label draws with WindowText and the busy indicator with ButtonText, so setting both
    // roles lets one loop serve the two.
    for (QWidget* part : {static_cast<QWidget*>(m_signInText), m_signInBusy}) {
        QPalette white = part->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        white.setColor(QPalette::ButtonText, Qt::white);
        part->setPalette(white);
    }
    // Indicator and icon take turns in the same place; showing or hiding the indicator also starts
    // or stops its timer.
    m_signInBusy->setVisible(authorizing);
    m_signInIcon->setVisible(!authorizing);
    m_signInIcon->setPixmap(SystemSymbol::icon("safari.fill", Qt::white, 15).pixmap(15, 15));
    m_signInText->setText(authorizing                               ? localized("等待浏览器授权回调中…")
                          : form.selectedPresetId() == "outlook" ? localized("前往微软浏览器一键授权登录")
                          : form.selectedPresetId() == "gmail"   ? localized("前往 Google 浏览器一键授权登录")
                                                                 : localized("打开浏览器完成 OAuth 2.0 登录"));
    // The button's own text is its label's, for assistive technology and tests alike.
    m_signIn->setAccessibleName(m_signInText->text());
    m_reauthorize->setEnabled(!authorizing);
    // The bundle is dereferenced here, so this must stay behind the signedIn test. With a refresh
    // token the text promises silent renewal, otherwise it mentions just the access token.
    if (signedIn)
        m_signedInDetail->setText(form.oauthTokenBundle()->refreshToken ? localized("已获得长期 Refresh Token，过期自动静默刷新")
                                                                        : localized("已获取 Access Token"));
    m_builtInRow->setVisible(builtIn);
    setButtonColor(m_customClient, tertiaryLabel(palette()));

    m_errorRow->setVisible(form.oauthError().has_value());
    m_errorText->setText(form.oauthError().value_or(QString()));
}

void AccountCredentialsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Accent, green and label colours are computed from the palette in refresh and would otherwise
    // stay at their old values. refresh sets palettes on child widgets only, so it does not lead
    // back here.
    if (event->type() == QEvent::PaletteChange) refresh();
}

void AccountCredentialsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Closing the sheet ends a sign-in still waiting for the browser, whether the dialog is then
    // deleted or only hidden.
    if (m_watchingDialog) return;
    // The connection is made on showing, when window() gives the dialog that holds the section.
    // The flag prevents a second connection on later shows, and if the window is no dialog the
    // next show tries again.
    if (auto* dialog = qobject_cast<QDialog*>(window())) {
        m_watchingDialog = true;
        connect(dialog, &QDialog::finished, this, &AccountCredentialsSection::stopOAuthBrowserSignIn);
    }
}

// A plain slot for the two buttons that drops the returned task. A QCoro task starts at once and
// goes on running when its handle is discarded.
void AccountCredentialsSection::startSignInTask() { startOAuthBrowserSignIn(); }

// Can be called with no sign-in running and more than once. The coroutine keeps its own reference,
// so it still sees the request after the reset.
void AccountCredentialsSection::stopOAuthBrowserSignIn() {
    if (m_signInStop) m_signInStop->source.request_stop();
    m_signInStop.reset();
}

// Fills in the remembered client of a preset in two steps: the id at once, the secret when its
// lookup answers.
void AccountCredentialsSection::loadRememberedOAuthClient(const std::string& presetId) {
    if (!m_form) return;
    const std::string specId = AccountOAuth::specId(presetId);
    const QString clientId = m_accounts.rememberedOAuthClientId(specId);
    // An empty remembered id leaves the form's value alone instead of clearing it.
    if (!clientId.isEmpty()) m_form->setOauthClientId(clientId);
    // Numbers the requests so that only the latest may fill the field. If preset A gets 5 and
    // preset B then gets 6, the secret of A finds 6 in the member and is dropped.
    const std::uint64_t generation = ++m_rememberedGeneration;
    // The lambda captures nothing and takes its data as parameters, because parameters live in the
    // coroutine frame. Captures would vanish with the lambda when this function returns, while the
    // lookup may still be waiting.
    auto fill = [](QPointer<AccountCredentialsSection> self, AccountsArea& accounts, std::string specId,
                   std::uint64_t generation) -> QCoro::Task<> {
        const std::optional<QString> secret = co_await accounts.rememberedOAuthClientSecret(specId);
        // A later preset asked meanwhile: its answer, not this one, fills the field.
        if (!self || !self->m_form || generation != self->m_rememberedGeneration || !secret) co_return;
        self->m_form->setOauthClientSecret(*secret);
    };
    fill(QPointer<AccountCredentialsSection>(this), m_accounts, specId, generation);
}

// Runs one attempt: reads the form, replaces an earlier attempt, remembers a custom client, does
// the exchange on a worker and applies the outcome. After each wait it checks the section, the
// form and its own stop flag before touching anything.
QCoro::Task<> AccountCredentialsSection::startOAuthBrowserSignIn() {
    if (!m_form) co_return;
    QPointer<AccountCredentialsSection> self(this);
    AccountSheetForm& form = *m_form;
    // Clears the message of the previous attempt, so an old error is not shown beside the new
    // wait. The flag set next disables both sign-in buttons.
    form.setOauthError(std::nullopt);
    form.setIsAuthorizingOAuth(true);
    // All input is copied before the first wait, so edits made in the form while the browser is
    // open do not change the attempt under way.
    const QString clientId = form.effectiveOAuthClientId();
    const QString clientSecret = form.effectiveOAuthClientSecret();
    const OAuthProviderSpec spec = form.activeOAuthSpec();
    const QString loginHint = form.emailAddress().trimmed();

    auto stop = std::make_shared<SignInStop>();
    // Has to come before the assignment: it stops the attempt that m_signInStop still refers to.
    // In the reverse order the new attempt would stop itself.
    stopOAuthBrowserSignIn();
    m_signInStop = stop;

    if (!AccountOAuth::usesBuiltInClient(form)) {
        // Remembered before the sign-in, whatever its outcome.
        const std::string specId = AccountOAuth::specId(form.selectedPresetId());
        m_accounts.rememberOAuthClientId(specId, clientId);
        // An empty secret is not saved, so it does not replace one remembered earlier.
        if (!clientSecret.isEmpty()) {
            co_await m_accounts.rememberOAuthClientSecret(specId, clientSecret);
            if (!self || !m_form || stop->source.stop_requested()) co_return;
        }
    }

    // Everything the worker needs is copied in as standard strings together with the stop token,
    // so the lambda reaches neither the widgets nor the form.
    auto signIn = [spec, clientId = clientId.toStdString(), clientSecret = clientSecret.toStdString(),
                   loginHint = loginHint.toStdString(), token = stop->source.get_token()] {
        // Called on the worker: the desktop gets the URL on the GUI thread, a turn later, unless
        // the sheet has closed meanwhile.
        auto openBrowser = [token](const std::string& url) {
            const QUrl target(QString::fromStdString(url));
            // Queued on the application object, the call runs in that object's thread. The stop
            // token is tested when the call runs, not when it is queued, so a stop in between
            // still counts.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [target, token] {
                    if (!token.stop_requested()) AccountOAuth::browserHandoff()(target);
                },
                Qt::QueuedConnection);
        };
        // An empty secret or login hint is passed as nullopt, which tells the service that there
        // is none instead of handing it an empty value.
        return OAuthService::authorizeInBrowser(spec, clientId,
                                                clientSecret.empty() ? std::nullopt : std::optional(clientSecret),
                                                loginHint.empty() ? std::nullopt : std::optional(loginHint),
                                                AccountOAuth::signInTimeoutSeconds, openBrowser, token);
    };
    std::optional<OAuthTokenBundle> bundle;
    std::optional<QString> failure;
    // Failures are kept as text and handled after the try block, where success and error share the
    // same check. The TessaryError handler comes first so that these errors get the wording of
    // failureText and not the bare what().
    try {
        bundle = co_await onWorker(signIn);
    } catch (const TessaryError& error) {
        failure = failureText(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // The sheet closed (or a newer sign-in took over): the result goes with it.
    if (!self || !m_form || stop->source.stop_requested()) co_return;
    // This attempt is still the current one, since a newer one would have set its stop flag and
    // ended it above. The reset therefore lets go of its own entry and no other.
    m_signInStop.reset();
    if (bundle) {
        AccountOAuth::applySignedInBundle(*m_form, std::move(*bundle));
    } else {
        // An empty bundle means that one of the handlers has set failure. Clearing the flag
        // afterwards makes the buttons available for another try.
        m_form->setOauthError(failure.value_or(QString()));
        m_form->setIsAuthorizingOAuth(false);
    }
}

} // namespace tessary

/*
 * Shows a small popup card about the sender of the current message, with buttons to filter, write,
 * copy the address, toggle VIP and block. showBelow() builds the content through refresh(),
 * measures it, and only then places and shows the card. Whether the card is open is recorded as
 * showingSenderCard in the reader's view state: most buttons clear it before they act, and
 * hideEvent() clears it when the popup goes away by other means. The content is rebuilt from
 * scratch on each refresh, so nothing should hold on to its widgets.
 */
#include "Views/Reader/SenderCardPopup.h"

#include "Localization/L10n.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderContext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kCardWidth = 290;
constexpr int kPadding = 14;
constexpr int kSpacing = 12;
constexpr int kActionSpacing = 6;

// An absent name and an empty one are treated alike: both fall back to the address.
QString displayName(const EmailAddress& address) {
    return QString::fromStdString(address.name && !address.name->empty() ? *address.name : address.address);
}

} // namespace

// The VIP capsule of the card and of the header's sender line.
QLabel* makeVIPBadge(QWidget* parent);

SenderCardPopup::SenderCardPopup(ReaderContext& context, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_context(context) {
    // paintEvent() draws a rounded card, so the window itself must be see-through or its square
    // corners would show.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kCardWidth);
    // Passing this installs the layout on the popup. It stays for the popup's lifetime, while
    // refresh() swaps the one content widget inside it.
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

// Starts a new message, not a reply: it has a fresh id, the sender as recipient and the account
// the shown message belongs to, and takes nothing from the subject or body.
ComposeContext SenderCardPopup::composeContext(const MailMessage& message) {
    ComposeContext context;
    context.id = Uuid::random();
    context.defaultAccountId = message.accountId;
    context.initialTo = QString::fromStdString(message.from.formattedRFC5322());
    context.title = L10n::shared().t(QStringLiteral("写信给 %1"), displayName(message.from));
    return context;
}

// Looks the button up by the object name set in refresh(). The pointer is valid only until the
// next refresh, which deletes the button.
QAbstractButton* SenderCardPopup::button(const QString& objectName) const {
    return findChild<QAbstractButton*>(objectName);
}

// Empty while the count is unknown, because refresh() creates the label only when there is a
// number.
QString SenderCardPopup::countText() const {
    const QLabel* label = findChild<QLabel*>(QStringLiteral("senderCount"));
    return label ? label->text() : QString();
}

bool SenderCardPopup::showsVIPBadge() const {
    return findChild<QLabel*>(QStringLiteral("vipBadge")) != nullptr;
}

void SenderCardPopup::showBelow(QWidget* anchor, std::function<void()> onAnchorPress) {
    m_anchor = anchor;
    m_onAnchorPress = std::move(onAnchorPress);
    // The position depends on the card's height, so the content must be built and the size
    // adjusted before any coordinates are worked out.
    refresh();
    adjustSize();
    // Centres the card under the anchor with a gap of 4. For an anchor 42 wide and the card's 290,
    // x is 21 - 145 = -124, so the card starts 124 to the left of the anchor.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Keeps the card within the screen's sides. The inner max covers a screen narrower than
        // the card, where the upper bound would fall below the lower one, which std::clamp does
        // not allow.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // If the card would run past the bottom, it goes above the anchor with the same gap. With
        // a bottom of 1039, a top of 900 and a height of 200, 1100 is too low, so the card flips.
        if (at.y() + height() > area.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
    }
    move(at);
    show();
}

// With no message the method returns early and leaves the previous content in place.
void SenderCardPopup::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis)
        return;
    const MailMessage& message = analysis->message;
    const QPalette pal = palette();
    const QString address = QString::fromStdString(message.from.address);
    const std::optional<MailContact> contact = m_context.workspace().contact(address);
    const bool isVIP = contact && contact->isVIP;
    const L10n& l10n = L10n::shared();

    // Deleting the old content takes its labels, buttons and their connections with it, and also
    // removes it from the layout, so the card never holds two sets.
    delete m_content;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);

    auto* identity = new QHBoxLayout;
    identity->setSpacing(11);
    identity->addWidget(new SenderAvatarView(message.from, analysis->accountColor, 42, false, true, m_content));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(5);
    nameRow->addWidget(makePlainLabel(displayName(message.from), systemFont(14, QFont::Bold), primaryColor(pal), m_content));
    if (isVIP)
        nameRow->addWidget(makeVIPBadge(m_content));
    nameRow->addStretch(1);
    names->addLayout(nameRow);
    names->addWidget(makePlainLabel(address, systemFont(11.5, QFont::Normal, FontDesign::monospaced),
                                     secondaryLabel(pal), m_content, true));
    // This tests whether a count is present, not whether it is above zero: a known count of 0
    // still gets its label.
    if (const auto count = m_context.state().senderHistoryCount) {
        QLabel* countLabel = makePlainLabel(L10n::shared().t(QStringLiteral("本地共 %1 封往来邮件"), *count),
                                             systemFont(11), tertiaryLabel(pal), m_content);
        countLabel->setObjectName(QStringLiteral("senderCount"));
        names->addWidget(countLabel);
    }
    identity->addLayout(names, 1);
    column->addLayout(identity);

    auto* divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // HexArgb keeps the hairline's alpha, which the default colour name would drop.
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(VelinTheme::hairline.resolve(pal).name(QColor::HexArgb)));
    column->addWidget(divider);

    // The object name is what button() searches for, and the key is the Chinese text handed to the
    // localization lookup. It goes through fromUtf8 because it is not ASCII.
    const auto makeButton = [&](const char* objectName, const char* key, std::string symbol, bool prominent) {
        ShapeButton::Look look = ButtonLooks::bordered(prominent, true, std::move(symbol));
        auto* button = new ShapeButton(l10n.t(QString::fromUtf8(key)), look, m_content);
        button->setObjectName(QLatin1String(objectName));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return button;
    };
    auto* actions = new QVBoxLayout;
    actions->setSpacing(kActionSpacing);
    ShapeButton* viewAll = makeButton("viewAll", "查看与 TA 的全部往来邮件", "line.3.horizontal.decrease.circle", false);
    actions->addWidget(viewAll);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(kActionSpacing);
    ShapeButton* compose = makeButton("compose", "写信", "square.and.pencil", true);
    ShapeButton* copy = makeButton("copyAddress", "复制", "doc.on.doc", false);
    pair->addWidget(compose, 1);
    pair->addWidget(copy, 1);
    actions->addLayout(pair);
    auto* last = new QHBoxLayout;
    last->setSpacing(kActionSpacing);
    // Both variants share one object name, so the button is found the same way whatever the VIP
    // state.
    ShapeButton* vip = isVIP ? makeButton("vip", "取消 VIP", "star.slash", false)
                              : makeButton("vip", "设为 VIP 联系人", "star.fill", false);
    // Starts from the ordinary bordered look and replaces only the colour, with one red for dark
    // palettes and another for light ones.
    ShapeButton::Look blockLook = ButtonLooks::bordered(false, true, "hand.raised");
    blockLook.color = [](const QPalette& p) {
        return colorScheme(p) == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    };
    auto* block = new ShapeButton(l10n.t(QStringLiteral("拒收")), blockLook, m_content);
    block->setObjectName(QStringLiteral("block"));
    last->addWidget(vip, 1);
    last->addWidget(block, 0);
    actions->addLayout(last);
    column->addLayout(actions);

    // The handlers run long after this method has returned, so they capture the context as a
    // pointer and the address and message by value, not as references into the analysis.
    ReaderContext* context = &m_context;
    // Only changes the view state; it does not hide the popup itself.
    const auto closeCard = [context] { context->updateState([](ReaderViewState& s) { s.showingSenderCard = false; }); };
    connect(viewAll, &QAbstractButton::clicked, this, [context, closeCard, address] {
        closeCard();
        context->list().filterBySender(address);
    });
    // The card closes in either case, but no compose window opens while the app is locked.
    connect(compose, &QAbstractButton::clicked, this, [context, closeCard, message] {
        closeCard();
        if (!context->lock().isLocked())
            context->desktop().openComposeWindow(composeContext(message));
    });
    connect(copy, &QAbstractButton::clicked, this, [context, closeCard, address] {
        closeCard();
        context->presentation().copyToClipboard(address, QStringLiteral("发件人邮箱"));
    });
    // The one action that does not close the card.
    connect(vip, &QAbstractButton::clicked, this,
            [context, from = message.from] { context->workspace().toggleVIP(from); });
    connect(block, &QAbstractButton::clicked, this, [context, closeCard, message] {
        closeCard();
        context->actions().blockSender(message, false);
    });
    adjustSize();
}

// Runs for every way the popup can disappear, including a press outside it. Without this the view
// state would still say the card is open.
void SenderCardPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_context.updateState([](ReaderViewState& s) { s.showingSenderCard = false; });
}

void SenderCardPopup::mousePressEvent(QMouseEvent* event) {
    // A press on the avatar that opened the card closes it like a second click on the avatar
    // (and counts again) instead of reopening it once the popup is gone.
    const bool onAnchor =
        m_anchor && QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(event->globalPosition().toPoint());
    // Qt normally passes the press that closes a popup on to the widget beneath. The attribute is
    // set anew on each press, so only presses on the anchor are held back and others still get
    // through.
    setAttribute(Qt::WA_NoMouseReplay, onAnchor);
    // Called before the base handler, because that is where Qt closes a popup pressed outside its
    // bounds.
    if (onAnchor && m_onAnchorPress)
        m_onAnchorPress();
    QWidget::mousePressEvent(event);
}

// The window background is translucent, so the card's fill and border come entirely from here.
void SenderCardPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(painter, QRectF(rect()), 12, palette().window().color(),
                     VelinTheme::strongHairline.resolve(palette()));
}

} // namespace tessary

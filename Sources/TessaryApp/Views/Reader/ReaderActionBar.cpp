/*
 * Lays out the reader's row of buttons for the message in the context's current analysis and
 * connects them to actions on windows, navigation and the message itself. A refreshed signal from
 * the context leads to refresh(), which compares a key of the state the buttons show with the last
 * one built and calls rebuild() on a difference. rebuild() discards the old widgets, makes new
 * ones and ends in fitPills(), which resizing also calls to choose between titled and compact
 * pills. The more menu is made once, outlives the rebuilds and is filled as it opens.
 */
#include "Views/Reader/ReaderActionBar.h"

#include "Localization/L10n.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/Navigation.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/AnimatedStarButton.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/ReaderActionPill.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/SubtleIconButton.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderMoreMenu.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;
namespace T = ReaderBarTexts;

// The pill and icon gaps go both into the layouts and into the sum in fitPills(); the two uses
// must agree, or the pills turn compact at the wrong width.
constexpr int kPillSpacing = 6;
constexpr int kIconSpacing = 3;
constexpr qreal kIconButtonSize = 26;
constexpr qreal kMoreSymbolSize = 12.5;
constexpr int kDividerHeight = 14;
constexpr int kDividerMargin = 3;
constexpr qreal kDisabledOpacity = 0.35;

} // namespace

ReaderActionBar::ReaderActionBar(ReaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_row(new QHBoxLayout(this)), m_moreMenu(new QMenu(this)) {
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    connect(m_moreMenu, &QMenu::aboutToShow, this, [this] { ReaderMoreMenu::populate(*m_moreMenu, m_context); });
    connect(&context, &ReaderContext::refreshed, this, &ReaderActionBar::refresh);
    // Fills the bar at once if the context already has an analysis; otherwise it stays empty until
    // a later refreshed signal finds one.
    refresh();
}

// Looks the button up by its object name, which rebuild() sets to the symbol. The result is null
// when the current state has no such button, for example "archivebox" for a message in the trash,
// and a rebuild makes earlier results stale.
QWidget* ReaderActionBar::button(const std::string& symbolName) const {
    return findChild<QWidget*>(QString::fromStdString(symbolName));
}

void ReaderActionBar::refresh() {
    const ReaderAnalysis* analysis = m_context.analysis();
    if (!analysis) return;
    const MailMessage& message = analysis->message;
    const StandaloneReaderInputs& standalone = m_context.standalone();
    // Rebuilt only when what the buttons show changes, so hover and pressed states survive.
    const QString key = QStringList{QString::fromStdString(message.id), QString::number(int(message.folderRole)),
                                    QString::number(message.isRead), QString::number(m_context.isStandaloneWindow()),
                                    QString::number(m_context.navigation().isZenFocusMode()),
                                    QString::number(standalone.canGoPrev), QString::number(standalone.canGoNext),
                                    QString::number(int(L10n::shared().resolvedLanguage())),
                                    analysis->accountColor.name()}
                            .join(u'|');
    // State that decides which buttons exist, their icons, titles, tint or enabled look has to be
    // part of the key, or the bar keeps showing the old state. The language is in it because the
    // titles are translated during the rebuild.
    if (key != m_builtKey) {
        m_builtKey = key;
        rebuild();
    }
    // The star is left out of the key: starring changes the existing button in place instead of
    // replacing the whole row.
    if (m_star) m_star->setStarred(message.isStarred);
}

void ReaderActionBar::rebuild() {
    while (QLayoutItem* item = m_row->takeAt(0)) delete item;
    // Deleting the taken layout items removed the nested layouts but not the widgets in them,
    // which belong to this bar. The menu is also a direct child and has to be skipped, since it is
    // created only in the constructor.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == m_moreMenu) continue;
        child->hide();
        // Detaching at once keeps button() from finding an old widget under the same name. The
        // deletion itself waits for the event loop, because a rebuild may be running inside the
        // click of the very button it removes.
        child->setParent(nullptr);
        child->deleteLater();
    }
    m_star = nullptr;
    m_pills.clear();
    const ReaderAnalysis* analysis = m_context.analysis();
    // A copy, because the click handlers below keep the message beyond this call, when the
    // analysis may already describe another one.
    const MailMessage message = analysis->message;
    Windows* windows = &m_context.windows();
    Navigation* navigation = &m_context.navigation();
    MessageActions* actions = &m_context.actions();
    ReaderContext* context = &m_context;
    const SubtleIconButton::Tint secondary = [](const QPalette& pal) { return secondaryLabel(pal); };

    auto* pills = new QHBoxLayout;
    pills->setSpacing(kPillSpacing);
    auto addPill = [&](const QString& title, const char* symbol, bool prominent, std::function<void()> action) {
        auto* pill = new ReaderActionPill(title, QString::fromLatin1(symbol), prominent, this);
        pill->setObjectName(QString::fromLatin1(symbol));
        connect(pill, &QAbstractButton::clicked, this, std::move(action));
        pills->addWidget(pill);
        m_pills.push_back(pill);
    };
    if (message.folderRole == FolderRole::drafts) {
        addPill(T::resumeDraft(), "square.and.pencil", true, [windows, message] { windows->openDraft(message); });
    } else {
        // The boolean passed to openReply() is what separates this pill from the next: false
        // answers the sender's message alone, true replies to all.
        addPill(L10n::shared().t(u"回复"_s), "arrowshape.turn.up.left", false,
                [windows, message] { windows->openReply(message, false, QString()); });
        addPill(L10n::shared().t(u"全部回复"_s), "arrowshape.turn.up.left.2", false,
                [windows, message] { windows->openReply(message, true, QString()); });
        addPill(L10n::shared().t(u"转发"_s), "arrowshape.turn.up.right", false,
                [windows, message] { windows->openForward(message); });
    }
    m_row->addLayout(pills);
    m_row->addStretch(1);

    auto* icons = new QHBoxLayout;
    icons->setSpacing(kIconSpacing);
    m_icons = icons;
    // The symbol doubles as the object name for button(). The button is returned so that step()
    // can disable it.
    auto addIcon = [&](const char* symbol, const QString& help, std::function<void()> action, bool active = false,
                       std::optional<QColor> activeTint = std::nullopt) {
        auto* button = new SubtleIconButton(QString::fromLatin1(symbol), secondary, activeTint, active, kIconButtonSize,
                                            help, this);
        button->setObjectName(QString::fromLatin1(symbol));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        icons->addWidget(button);
        return button;
    };
    // Archive and delete close a standalone window at once; the operation goes on without it.
    auto closeWindow = [context] {
        // Looked up at the click rather than at the rebuild, so the handler set at that moment is
        // the one that runs; an empty one leaves the window alone.
        if (const auto& onClose = context->standalone().onClose) onClose();
    };
    if (message.folderRole != FolderRole::archive && message.folderRole != FolderRole::trash) {
        addIcon("archivebox", T::archiveHelp(), [message, closeWindow, actions] {
            actions->archiveMessage(message);
            closeWindow();
        });
    }
    m_star = new AnimatedStarButton(message.isStarred, kIconButtonSize, this);
    m_star->setObjectName(u"star"_s);
    connect(m_star, &AnimatedStarButton::action, this, [message, actions] { actions->toggleStarred(message); });
    icons->addWidget(m_star);
    // Icon and tooltip show what a click will do, not the present state: a read message gets
    // "envelope.badge" and the mark-unread help.
    addIcon(message.isRead ? "envelope.badge" : "envelope.open", message.isRead ? T::markUnreadHelp() : T::markReadHelp(),
            [message, actions] { actions->toggleRead(message); });
    addIcon("trash", T::deleteHelp(), [message, closeWindow, actions] {
        actions->deleteMessage(message);
        closeWindow();
    });

    ShapeButton::Look moreLook;
    moreLook.symbol = "ellipsis.circle";
    moreLook.symbolSize = kMoreSymbolSize;
    moreLook.font = systemFont(kMoreSymbolSize, QFont::Medium);
    moreLook.color = [](const QPalette& pal) { return secondaryLabel(pal); };
    moreLook.fixedSize = QSize(int(kIconButtonSize), int(kIconButtonSize));
    auto* more = new ShapeButton(QString(), moreLook, this);
    more->setObjectName(u"ellipsis.circle"_s);
    more->setToolTip(T::moreMenuHelp());
    more->setAccessibleName(T::moreMenuHelp());
    // Opens at the button's lower left corner. popup() returns immediately, so the click handler
    // does not block while the menu is open.
    connect(more, &QAbstractButton::clicked, this,
            [this, more] { m_moreMenu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    m_moreButton = more;
    icons->addWidget(more);

    auto* divider = makeHairline([](const QPalette& pal) { return VelinTheme::hairline.resolve(pal); }, this);
    divider->setFixedSize(1, kDividerHeight);
    icons->addSpacing(kDividerMargin);
    icons->addWidget(divider);
    icons->addSpacing(kDividerMargin);

    if (!m_context.isStandaloneWindow()) {
        addIcon("macwindow.badge.plus", T::openInNewWindowHelp(),
                [windows, message] { windows->openMessageInStandaloneWindow(message); });
        // Focus mode is the one icon passed an active state and a tint, which is why both the mode
        // and the account colour are in the key.
        const bool zen = navigation->isZenFocusMode();
        addIcon(zen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right",
                zen ? T::exitFocusHelp() : T::enterFocusHelp(),
                [navigation] { navigation->toggleZenFocus(); }, zen, analysis->accountColor);
    } else {
        const StandaloneReaderInputs& standalone = m_context.standalone();
        auto step = [&](const char* symbol, const QString& help, bool enabled, bool forward) {
            QWidget* button = addIcon(symbol, help, [context, forward] {
                const auto& callback = forward ? context->standalone().onNext : context->standalone().onPrev;
                if (callback) callback();
            });
            // Fixed until the next rebuild, hence canGoPrev and canGoNext in the key; the
            // callbacks themselves are fetched at the click.
            button->setEnabled(enabled);
            auto* fade = new QGraphicsOpacityEffect(button);
            fade->setOpacity(enabled ? 1.0 : kDisabledOpacity);
            button->setGraphicsEffect(fade);
        };
        step("chevron.up", T::previousMessageHelp(), standalone.canGoPrev, false);
        step("chevron.down", T::nextMessageHelp(), standalone.canGoNext, true);
    }
    m_row->addLayout(icons);
    // A rebuild need not change the bar's size, so no resize event can be relied on to set the new
    // pills' compact state.
    fitPills();
}

void ReaderActionBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPills();
}

void ReaderActionBar::fitPills() {
    // A resize can arrive before the first rebuild, while there is no icon layout to measure.
    if (!m_icons) return;
    // Counted item by item: buttons made by a rebuild are not shown yet, and the layout would leave
    // them out.
    int needed = m_row->spacing() + kPillSpacing * std::max(int(m_pills.size()) - 1, 0) +
                 kIconSpacing * std::max(m_icons->count() - 1, 0);
    // The divider's two margins are layout items without a widget and count by their own size
    // hint. In the main window, three pills and ten icon items give fixed gaps of 8 + 2*6 + 9*3 =
    // 47 pixels before any item width is added.
    for (int i = 0; i < m_icons->count(); ++i) {
        QLayoutItem* item = m_icons->itemAt(i);
        needed += item->widget() ? item->widget()->sizeHint().width() : item->sizeHint().width();
    }
    // Measures the titled width even for a pill that is compact now; with the current width the
    // bar would seem to fit as soon as it had shrunk, and would flip back and forth.
    for (const ReaderActionPill* pill : m_pills) needed += pill->titledSizeHint().width();
    const bool compact = needed > width();
    for (ReaderActionPill* pill : m_pills) pill->setCompact(compact);
}

} // namespace tessary

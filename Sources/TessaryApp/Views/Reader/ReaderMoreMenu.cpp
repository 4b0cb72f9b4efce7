/*
 * Builds the menu of further actions for the message the reader shows. populate() empties the
 * menu, takes the message from the context's current analysis and lets a short-lived MenuBuilder
 * add the sections in display order. Labels, ticks and the choice of entries are fixed at that
 * moment, while the work itself runs later, when an action is triggered. Handlers therefore carry
 * their own copies of the message and pointers to the long-lived areas, which must outlive the
 * menu. Entries that open something inside the reader just change its view state; the others call
 * an area, the message actions or a helper directly.
 */
#include "Views/Reader/ReaderMoreMenu.h"

#include "Localization/L10n.h"
#include "MIME/HTMLText.h"
#include "Models/MailContact.h"
#include "Platform/Uuid.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/DesignEnumerations.h"
#include "ViewModels/LocalizedNames.h"
#include "ViewModels/MessageActions.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/PresentationArea.h"
#include "ViewModels/Windows.h"
#include "ViewModels/WorkspaceArea.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/FontScaleStep.h"
#include "Views/DesignSystem/MessageFileOperations.h"
#include "Views/DesignSystem/SnoozePreset.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/MessagePrinter.h"
#include "Views/Reader/ReaderBarTexts.h"
#include "Views/Reader/ReaderContext.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tessary::ReaderMoreMenu {
namespace {

using namespace Qt::StringLiterals;
namespace T = ReaderBarTexts;

// Added for zooming in and subtracted for zooming out, as a fraction of the normal size 1.0, so
// one step is ten percentage points.
constexpr double kFontScaleStep = 0.1;

const char* folderSymbol(FolderRole role) {
    switch (role) {
    case FolderRole::inbox: return "tray.fill";
    case FolderRole::sent: return "paperplane.fill";
    case FolderRole::drafts: return "doc.text.fill";
    case FolderRole::archive: return "archivebox.fill";
    case FolderRole::junk: return "exclamationmark.octagon.fill";
    case FolderRole::trash: return "trash.fill";
    case FolderRole::flagged: return "star.fill";
    case FolderRole::custom: return "folder.fill";
    }
    // Reached for a role value outside the listed cases, which then gets the plain folder symbol.
    return "folder.fill";
}

// Lives for the length of one populate() call, whereas the actions it adds stay until the menu is
// next filled. Handlers must not capture the builder or its m_message reference: both are gone or
// possibly replaced by the time an entry is chosen. That is why the methods copy members into
// locals before writing a lambda.
class MenuBuilder {
public:
    MenuBuilder(QMenu& menu, ReaderContext& context, const MailMessage& message)
        : m_menu(menu), m_context(context), m_message(message),
          m_iconColor(secondaryLabel(menu.palette())) {}

    // Runs once per builder on an emptied menu; the order of the calls is the order on screen. The
    // rendering section needs an HTML body to act on and is left out for plain-text messages.
    void build() {
        addTextSizeSection();
        if (m_message.htmlBody) addRenderingSection();
        m_menu.addSeparator();
        addLabelMenu();
        addSnoozeMenu();
        addMoveMenu();
        addItems();
    }

private:
    // The main menu is the receiver of the connection even for entries placed in a submenu, so the
    // handler is disconnected when either the action or the main menu is destroyed.
    QAction* item(QMenu& menu, const QString& text, const char* symbol, std::function<void()> action) {
        QAction* added = menu.addAction(SystemSymbol::icon(symbol, m_iconColor), actionText(text));
        QObject::connect(added, &QAction::triggered, &m_menu, std::move(action));
        return added;
    }
    QAction* item(const QString& text, const char* symbol, std::function<void()> action) {
        return item(m_menu, text, symbol, std::move(action));
    }
    // A section's title: a line of its own that cannot be chosen.
    void heading(const QString& text) {
        QAction* title = m_menu.addAction(actionText(text));
        title->setEnabled(false);
    }
    QMenu* submenu(const QString& title, const char* symbol) {
        QMenu* sub = m_menu.addMenu(SystemSymbol::icon(symbol, m_iconColor), actionText(title));
        return sub;
    }

    void addTextSizeSection() {
        PreferencesArea* preferences = &m_context.preferences();
        // Rounding rather than truncating keeps the percentage right for inexact fractions: a
        // scale of 1.1 may give 110.00000000000001 or a value just under a whole number, and
        // lround() settles on 110. The heading shows the scale as it was when the menu was filled.
        heading(T::fontSizeHeader(int(std::lround(preferences->readerFontScale() * 100))));
        item(T::zoomIn(), "textformat.size.larger", [preferences] {
            // The scale is read when the entry is chosen, not when the menu is built, so the step
            // starts from the value then in force.
            preferences->setReaderFontScale(steppedFontScale(preferences->readerFontScale(), kFontScaleStep));
        });
        item(T::zoomOut(), "textformat.size.smaller", [preferences] {
            preferences->setReaderFontScale(steppedFontScale(preferences->readerFontScale(), -kFontScaleStep));
        });
        item(T::resetSize(), "arrow.counterclockwise", [preferences] { preferences->setReaderFontScale(1.0); });
    }

    void addRenderingSection() {
        heading(T::htmlRenderingHeader());
        // The analysis cannot be null here, because populate() returns before creating the builder
        // when there is none.
        const bool lightPaper = m_context.analysis()->lightPaperInEffect;
        ReaderContext* context = &m_context;
        item(lightPaper ? T::switchToAdaptiveDark() : T::switchToLightPaper(), lightPaper ? "moon.stars" : "sun.max",
             [context, lightPaper] {
                 // Stores the opposite of what was in effect when the menu was filled, so the
                 // result matches the entry's label even if the setting has changed in between.
                 context->updateState([lightPaper](ReaderViewState& s) { s.perMessageForceLightPaper = !lightPaper; });
             });
        PresentationArea* presentation = &m_context.presentation();
        const MailMessage message = m_message;
        item(T::viewInBrowser(), "safari",
             [presentation, message] { MessageFiles::openHTMLInDefaultBrowser(*presentation, message); });
    }

    // Lists each label colour, ticks the one the message has and, when there is one, adds a
    // separate entry to clear it. Setting and clearing share setLabel(), where an empty optional
    // means no label.
    void addLabelMenu() {
        QMenu* labels = submenu(T::colorLabelMenu(), "tag");
        MessageActions* actions = &m_context.actions();
        const MailMessage message = m_message;
        for (MailLabelColor color : allCases<MailLabelColor>()) {
            // Comparing an empty optional with a colour gives false, so a message without a label
            // gets no tick.
            const bool current = message.colorLabel == color;
            const QString name = localizedName(color);
            // The current label works as a toggle: choosing it again takes it away.
            const std::optional<MailLabelColor> chosen = current ? std::nullopt : std::optional(color);
            QAction* added = labels->addAction(SystemSymbol::icon("tag.fill", swiftUIColor(color)),
                                               actionText(current ? u"✓ "_s + name : name));
            QObject::connect(added, &QAction::triggered, labels,
                             [message, chosen, actions] { actions->setLabel(chosen, message); });
        }
        if (message.colorLabel) {
            labels->addSeparator();
            QAction* clear = labels->addAction(actionText(T::clearLabel()));
            QObject::connect(clear, &QAction::triggered, labels,
                             [message, actions] { actions->setLabel(std::nullopt, message); });
        }
    }

    void addSnoozeMenu() {
        QMenu* snooze = submenu(T::snoozeMenu(), "bell.badge");
        MessageActions* actions = &m_context.actions();
        const MailMessage message = m_message;
        for (SnoozePreset preset : allCases<SnoozePreset>()) {
            QAction* added = snooze->addAction(actionText(localizedTitle(preset)));
            // The target date is worked out from the time of the click. Computing it while
            // building would shift the reminder by however long the menu had been open.
            QObject::connect(added, &QAction::triggered, snooze, [message, preset, actions] {
                actions->snoozeMessage(message, targetDate(preset, Date::now()));
            });
        }
        // Any stored reminder brings up the clear entry, whether its time lies ahead or has
        // passed; no date is compared here.
        if (message.snoozeUntil) {
            snooze->addSeparator();
            QAction* clear = snooze->addAction(actionText(T::clearReminder()));
            QObject::connect(clear, &QAction::triggered, snooze,
                             [message, actions] { actions->snoozeMessage(message, std::nullopt); });
        }
    }

    void addMoveMenu() {
        const std::vector<MailFolder> targets = moveTargets(m_context.accounts(), m_message);
        // Leaving early avoids an empty submenu when the account has no other folder or its
        // folders are not known.
        if (targets.empty()) return;
        QMenu* move = submenu(T::moveToFolderMenu(), "folder");
        MessageActions* actions = &m_context.actions();
        const MailMessage message = m_message;
        for (const MailFolder& folder : targets) {
            // The folder is captured by value because the target list is local to this method and
            // gone before the entry can be chosen.
            item(*move, shownFolderName(folder), folderSymbol(folder.role),
                 [message, folder, actions] { actions->moveMessage(message, folder); });
        }
    }

    void addItems() {
        MessageActions* actions = &m_context.actions();
        Windows* windows = &m_context.windows();
        WorkspaceArea* workspace = &m_context.workspace();
        PresentationArea* presentation = &m_context.presentation();
        PreferencesArea* preferences = &m_context.preferences();
        MessageListArea* list = &m_context.list();
        ReaderContext* context = &m_context;
        const MailMessage message = m_message;
        // Showing the bar comes first and the focus request second: a hidden field cannot take the
        // keyboard focus, and the request is carried out after the refresh that shows the bar.
        item(T::findInMessage(), "magnifyingglass", [context] {
            context->updateState([](ReaderViewState& s) { s.showingInEmailFind = true; });
            context->requestFindFieldFocus();
        });
        // A note that is present but empty counts as no note, so the entry then offers to add one.
        const bool hasNote = message.privateNote && !message.privateNote->empty();
        item(hasNote ? T::editPrivateNote() : T::addPrivateNote(), "note.text", [context, message] {
            const QString draft = message.privateNote ? QString::fromStdString(*message.privateNote) : QString();
            // The draft is filled in the same change that shows the editor, so the editor never
            // appears with the text of an earlier note.
            context->updateState([&draft](ReaderViewState& s) {
                s.noteDraft = draft;
                s.showingNoteEditor = true;
            });
        });
        item(T::forwardAsEml(), "paperclip", [windows, message] { windows->openForwardAsAttachment(message); });
        item(T::exportEml(), "square.and.arrow.down", [message, actions] { actions->exportMessageToEML(message); });
        item(T::addSenderToContacts(), "person.badge.plus", [workspace, message] {
            workspace->saveContact(MailContact{.id = Uuid::random(),
                                               .name = message.from.displayLabel(),
                                               .email = message.from.address,
                                               .groupName = "常用联系人",
                                               .note = {},
                                               .isVIP = false,
                                               .createdAt = Date::now()});
        });
        item(T::copyPlainText(), "doc.on.doc", [presentation, message] {
            // Falls back in steps: the plain text body, then the HTML body, then the snippet. The
            // last two go through stripHTML(); the text body is copied as it stands.
            const std::string text = message.textBody ? *message.textBody
                                                      : MIMEParser::stripHTML(message.htmlBody ? *message.htmlBody : message.snippet);
            presentation->copyToClipboard(QString::fromStdString(text), T::emailBodyLabel());
        });
        item(T::printOrPdf(), "printer", [preferences, context, message] {
            MessagePrinter::printCurrentMessage(*preferences, message, context->host());
        });
        item(T::messageInfo(), "info.circle",
             [context] { context->updateState([](ReaderViewState& s) { s.showingTechnicalInfo = true; }); });
        item(T::viewRawSource(), "chevron.left.forwardslash.chevron.right",
             [context] { context->updateState([](ReaderViewState& s) { s.showingRawSource = true; }); });
        m_menu.addSeparator();
        item(T::filterBySender(), "line.3.horizontal.decrease.circle",
             [list, message] { list->filterBySender(QString::fromStdString(message.from.address)); });
        QMenu* block = submenu(T::blockSenderMenu(), "hand.raised.slash");
        const QString address = QString::fromStdString(message.from.address);
        // The closing parenthesis is added here, after the address, so the localized opening text
        // has to supply the opening one.
        item(*block, T::blockSenderOpening() + address + u")"_s, "hand.raised",
             [message, actions] { actions->blockSender(message, false); });
        // The piece serves the label alone. The action receives the whole message and the flag
        // true, which selects the domain instead of the single address; with an empty sender
        // address this entry is left out.
        if (const auto domain = blockedDomainPiece(message.from.address)) {
            item(*block, T::blockDomainOpening() + QString::fromStdString(*domain) + u")"_s, "nosign",
                 [message, actions] { actions->blockSender(message, true); });
        }
    }

    QMenu& m_menu;
    ReaderContext& m_context;
    // Refers into the context's analysis, which a refresh can replace, so it may be read while
    // build() runs but not from a handler.
    const MailMessage& m_message;
    QColor m_iconColor;
};

} // namespace

// An account missing from the map gives an empty list, the same result as an account whose sole
// folder already holds the message.
std::vector<MailFolder> moveTargets(const AccountsArea& accounts, const MailMessage& message) {
    std::vector<MailFolder> targets;
    const auto found = accounts.foldersByAccount().find(message.accountId);
    if (found == accounts.foldersByAccount().end()) return targets;
    // For folders A, B and C with the message in B the result is A, C; the account's order is
    // kept.
    std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(targets),
                 [&](const MailFolder& folder) { return folder.id != message.folderId; });
    return targets;
}

// For "user@host" the first pass finds the sign at 4 and keeps "user", the second runs from 5 to
// the end at 9 and keeps "host", which is returned. For "user@" the second piece is empty, so
// "user" remains the answer.
std::optional<std::string> blockedDomainPiece(const std::string& address) {
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start <= address.size()) {
        // find() gives npos when no further sign exists; capping it at the size makes the rest of
        // the string the last piece. The next start is then one past the size, which ends the
        // loop.
        const std::size_t at = std::min(address.find('@', start), address.size());
        if (at > start) last = address.substr(start, at - start);
        start = at + 1;
    }
    return last;
}

// Can be called repeatedly on the same menu. Emptying comes before the check for a message, so a
// menu opened with nothing shown does not keep the entries of the previous message.
void populate(QMenu& menu, ReaderContext& context) {
    menu.clear();
    // The submenus of the last opening are children of the menu, which clear() leaves alone.
    for (QMenu* old : menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
    const ReaderAnalysis* analysis = context.analysis();
    if (!analysis) return;
    MenuBuilder(menu, context, analysis->message).build();
}

} // namespace tessary::ReaderMoreMenu

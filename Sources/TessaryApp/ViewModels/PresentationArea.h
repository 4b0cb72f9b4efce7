// What the main window presents over its panes: the account sheet (adding or editing an account),
// the shortcut guide, the command palette, the preview of an .eml file and the banner. Views open
// and close them through the intents; the view model's operations fill the preview and the banner.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "ViewModels/AreaState.h"
#include "ViewModels/ViewModelRecords.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tessary {

class PresentationArea : public QObject {
    Q_OBJECT

public:
    PresentationArea() = default;

    // The account sheet: adding an account or editing one (editing wins when both are asked for,
    // and another account replaces the open sheet); dismissing it ends both.
    void showAddAccount();
    void editAccount(MailAccount account);
    void dismissAccountSheet();

    void showShortcutGuide(bool shown);
    void toggleShortcutGuide() { showShortcutGuide(!m_showingShortcutGuide); }
    void showCommandPalette(bool shown);
    void toggleCommandPalette() { showCommandPalette(!m_showingCommandPalette); }

    // The sheet previewing a message read from an .eml file; another file replaces it.
    void previewEML(MailMessage message);
    void closeEMLPreview();

    // The message is looked up with L10n first; one banner at a time, each gone after its time
    // unless another has replaced it.
    void showBanner(const QString& message, bool isError = false, bool canUndoDelete = false);
    void dismissBanner();
    // The text on the clipboard, and a banner naming what was copied (`label`).
    void copyToClipboard(const QString& text, const QString& label);

signals:
    void changed();
    // Its own signal: a banner comes and goes with almost every operation, and few views read it.
    void bannerChanged();

private:
    friend struct MailViewModelProbe;

    TESSARY_AREA_STATE(bool, showingAddAccount, setShowingAddAccount, changed) = false;
    TESSARY_AREA_STATE(std::optional<MailAccount>, editingAccount, setEditingAccount, changed);
    TESSARY_AREA_STATE(bool, showingShortcutGuide, setShowingShortcutGuide, changed) = false;
    TESSARY_AREA_STATE(bool, showingCommandPalette, setShowingCommandPalette, changed) = false;
    TESSARY_AREA_STATE(std::optional<MailMessage>, previewingEMLMessage, setPreviewingEMLMessage, changed);
    TESSARY_AREA_STATE(std::optional<BannerNotice>, bannerNotice, setBannerNotice, bannerChanged);
};

} // namespace tessary

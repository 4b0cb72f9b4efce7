// The reader's header above the body: one collapsed line, or the expanded rows (account and date,
// subject, label and snooze chips, private note, smart highlights, the sender row with its card,
// tracker and unsubscribe badges, address details, the read-receipt banner) followed by the
// attachment and remote-image slots. The rows are built again only when what they show changed.
#pragma once

#include "Content/HTMLPrivacyInspector.h"
#include "Content/SmartContentExtractor.h"
#include "Content/UnsubscribeDetector.h"
#include "Localization/AppLanguage.h"
#include "Models/MailAccount.h"
#include "Models/MailMessage.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
#include <QTextEdit>
class QVBoxLayout;

namespace tessary {

class ShapeButton;
class ReaderContext;
class SenderCardPopup;

class MessageHeaderView : public QWidget {
    Q_OBJECT

public:
    // The three slots (calendar invitation, attachments, remote-image banner) stay owned by the
    // header and are shown by the header's conditions; any may be null.
    MessageHeaderView(ReaderContext& context, QWidget* invitationSlot, QWidget* attachmentsSlot,
                      QWidget* remoteImageSlot, QWidget* parent = nullptr);
    void refresh();

    // Texts and parts the tests look at.
    static QString recipientSummary(const std::vector<EmailAddress>& to, ResolvedLanguage language);
    static QString addressText(const EmailAddress& address);
    static QString addressListText(const std::vector<EmailAddress>& list);
    static QString trackerBadgeText(std::int64_t blocked, bool stripping, ResolvedLanguage language);
    static QString trackerTooltip(const HTMLPrivacyReport& report, ResolvedLanguage language);

    // Built rows, by name ("collapsedLine", "accountRow", "subject", "chips", "noteEditor", "noteCard",
    // "highlights", "senderRow", "addressDetails", "receiptBanner"); null when absent.
    QWidget* row(const QString& name) const;
    QTextEdit* noteEditor() const { return m_noteEditor; }
    QWidget* avatarButton() const { return m_avatar; }
    SenderCardPopup* senderCard() const { return m_card; }
    int rebuilds() const { return m_rebuilds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Snapshot {
        std::string id;
        std::string subject;
        EmailAddress from;
        std::vector<EmailAddress> to;
        std::vector<EmailAddress> cc;
        Date date;
        bool isRead = false;
        std::optional<MailLabelColor> colorLabel;
        std::optional<Date> snoozeUntil;
        std::optional<std::string> privateNote;
        std::optional<std::string> readReceiptTo;
        bool readReceiptSent = false;
        std::optional<MailAccount> account;
        QString accountLabel;
        QRgb accountColor = 0;
        VisualVibe vibe = VisualVibe::aurora;
        ResolvedLanguage language = ResolvedLanguage::chinese;
        ColorScheme scheme = ColorScheme::light;
        std::vector<SmartHighlight> highlights;
        std::optional<HTMLPrivacyReport> trackers; // without the sanitised HTML
        bool stripTrackingPixels = false;
        std::optional<UnsubscribeTarget> unsubscribe;
        bool collapsed = false;
        bool showDetails = false;
        bool showNoteEditor = false;
        bool senderIsVIP = false;
        std::size_t visibleAttachments = 0;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const;
    void rebuild(const Snapshot& s);
    QWidget* buildCollapsedLine(const Snapshot& s, QWidget* parent);
    void buildExpandedRows(const Snapshot& s, QVBoxLayout* rows, QWidget* parent);
    QWidget* buildChips(const Snapshot& s, QWidget* parent);
    QWidget* buildNoteEditor(const Snapshot& s, QWidget* parent);
    QWidget* buildNoteCard(const Snapshot& s, QWidget* parent);
    QWidget* buildHighlights(const Snapshot& s, QWidget* parent);
    QWidget* buildSenderRow(const Snapshot& s, QWidget* parent);
    QWidget* buildAddressDetails(const Snapshot& s, QWidget* parent);
    QWidget* buildReceiptBanner(const Snapshot& s, QWidget* parent);
    void toggleSenderCard();
    void syncSenderCard();
    void name(QWidget* widget, const char* rowName);

    ReaderContext& m_context;
    QVBoxLayout* m_layout;
    QWidget* m_rows = nullptr;
    QPointer<QWidget> m_invitationSlot;
    QPointer<QWidget> m_attachmentsSlot;
    QPointer<QWidget> m_remoteImageSlot;
    std::optional<Snapshot> m_shown;
    QPointer<QTextEdit> m_noteEditor;
    QPointer<QWidget> m_avatar;
    SenderCardPopup* m_card = nullptr;
    int m_rebuilds = 0;
};

} // namespace tessary

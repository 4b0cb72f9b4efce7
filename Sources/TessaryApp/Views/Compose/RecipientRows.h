// The recipient rows of the compose form: To with the switch that shows Cc and Bcc, the Cc and
// Bcc rows, and under the row focused last the contacts and correspondents that match what is
// being typed there.
#pragma once

#include "Models/MailMessage.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QWidget>

#include <functional>
#include <vector>

class QPushButton;
class QScrollArea;
class QHBoxLayout;

namespace tessary {

class WorkspaceArea;
class RecipientTokenField;

// The strip of suggestion chips under one row; hidden while it has none.
class RecipientSuggestionStrip final : public QWidget {
    Q_OBJECT

public:
    explicit RecipientSuggestionStrip(QWidget* parent = nullptr);

    void show(const std::vector<EmailAddress>& suggestions);
    QList<QPushButton*> chips() const { return m_chips; }

signals:
    void chosen(const tessary::EmailAddress& contact);

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    QHBoxLayout* m_line;
    QList<QPushButton*> m_chips;
    std::vector<EmailAddress> m_shown;
};

class RecipientRows final : public QWidget {
    Q_OBJECT

public:
    // The suggestions are the recent correspondents of `workspace`.
    RecipientRows(ComposeSheetState& state, const WorkspaceArea& workspace, QWidget* parent = nullptr);

    RecipientTokenField* field(RecipientField field) const;
    RecipientSuggestionStrip* suggestions(RecipientField field) const;
    QPushButton* ccBccSwitch() const { return m_switch; }

    // At most five contacts for the row, only while it is the row focused last.
    std::vector<EmailAddress> autocompleteSuggestions(RecipientField field, const QString& rawText) const;
    void applyAutocompleteContact(const EmailAddress& contact, RecipientField field);

private:
    struct Row {
        QWidget* row = nullptr;
        QWidget* divider = nullptr;
        RecipientTokenField* field = nullptr;
        RecipientSuggestionStrip* strip = nullptr;
    };

    Row makeRow(RecipientField field, const QString& label, const QString& placeholder, bool withDivider);
    const Row& row(RecipientField field) const;
    void refresh();
    // The contacts the view model offers, read in this one place.
    const std::vector<EmailAddress>& candidates() const;

    ComposeSheetState& m_state;
    const WorkspaceArea& m_workspace;
    Row m_to;
    Row m_cc;
    Row m_bcc;
    QPushButton* m_switch = nullptr;
};

} // namespace tessary

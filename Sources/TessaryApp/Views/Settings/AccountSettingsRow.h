// One mailbox in the Settings window: its provider badge, name with its badges, the address and
// servers line, and the signature, edit and remove buttons.
#pragma once

#include "Models/MailAccount.h"

#include <QWidget>

class QLabel;

namespace tessary {

class AccountsArea;
class PresentationArea;
class ShapeButton;
class WorkspaceArea;

class AccountSettingsRow : public QWidget {
    Q_OBJECT

public:
    // Removes the account through `accounts`, edits it through `presentation`'s account sheet and
    // keeps its signatures in `workspace`.
    AccountSettingsRow(MailAccount account, AccountsArea& accounts, WorkspaceArea& workspace,
                       PresentationArea& presentation, QWidget* parent = nullptr);

    const MailAccount& account() const { return m_account; }
    // "OAuth 2.0", "IMAP ID" and the demo badge, those that apply, in that order.
    QStringList badgeTexts() const;
    QLabel* addressLine() const { return m_address; }
    ShapeButton* editButton() const { return m_edit; }
    ShapeButton* removeButton() const { return m_remove; }

    // "address · IMAP host:port · SMTP host:port".
    static QString addressLineText(const MailAccount& account);

private:
    MailAccount m_account;
    AccountsArea& m_accounts;
    PresentationArea& m_presentation;
    QList<QLabel*> m_badges;
    QLabel* m_address = nullptr;
    ShapeButton* m_edit = nullptr;
    ShapeButton* m_remove = nullptr;
};

} // namespace tessary

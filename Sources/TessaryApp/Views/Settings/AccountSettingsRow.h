// One mailbox in the Settings window: its provider badge, name with its badges, the address and
// servers line, and the signature, edit and remove buttons.
#pragma once

#include "Models/MailAccount.h"

#include <QWidget>

class QLabel;

namespace tessary {

class MailViewModel;
class ShapeButton;

class AccountSettingsRow : public QWidget {
    Q_OBJECT

public:
    AccountSettingsRow(MailAccount account, MailViewModel& viewModel, QWidget* parent = nullptr);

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
    MailViewModel& m_viewModel;
    QList<QLabel*> m_badges;
    QLabel* m_address = nullptr;
    ShapeButton* m_edit = nullptr;
    ShapeButton* m_remove = nullptr;
};

} // namespace tessary

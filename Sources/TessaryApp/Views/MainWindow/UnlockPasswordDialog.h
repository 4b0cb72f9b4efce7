// The privacy lock's password prompt in the look of the lock screen: the lock badge, the reason,
// the login password field and the two buttons, where the platform's bare input dialog stood.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLabel;

namespace tessary {

class CapsuleTextButton;
class ModernInputField;

class UnlockPasswordDialog : public QDialog {
    Q_OBJECT

public:
    // `reason` is the lock's prompt (a table key), `message` what the authentication asks.
    UnlockPasswordDialog(const QString& reason, const QString& message, QWidget* parent = nullptr);

    // Runs the dialog over the active window; the password typed, or none when cancelled.
    static std::optional<QString> ask(const QString& reason, const QString& message);

    ModernInputField* passwordField() const { return m_field; }
    QLabel* titleLabel() const { return m_title; }
    CapsuleTextButton* unlockButton() const { return m_unlock; }
    CapsuleTextButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    ModernInputField* m_field;
    CapsuleTextButton* m_cancel;
    CapsuleTextButton* m_unlock;
};

} // namespace tessary

// The sidebar's folder dialogs: the empty-trash confirmation and the small name dialog that
// creates or renames a custom folder. They only collect the answer; the sidebar holds the targets.
#pragma once

#include <QDialog>
#include <QMessageBox>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary {

class EmptyTrashAlert : public QMessageBox {
    Q_OBJECT

public:
    EmptyTrashAlert(const QString& title, QWidget* parent);

    QAbstractButton* confirmButton() const { return m_confirm; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    bool wasConfirmed() const { return clickedButton() == m_confirm; }

    // The title for one folder, in the language in effect.
    static QString folderTitle(const QString& folderName);

private:
    QAbstractButton* m_confirm;
    QAbstractButton* m_cancel;
};

class FolderNameDialog : public QDialog {
    Q_OBJECT

public:
    FolderNameDialog(const QString& title, const QString& message, const QString& placeholder,
                     const QString& confirmText, const QString& text, QWidget* parent);

    QLineEdit* field() const { return m_field; }
    QLabel* messageLabel() const { return m_message; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The messages around a name, in the language in effect.
    static QString newFolderMessage(const QString& accountLabel);
    static QString renameMessage(const QString& folderName);

private:
    QLineEdit* m_field;
    QLabel* m_message;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
};

} // namespace tessary

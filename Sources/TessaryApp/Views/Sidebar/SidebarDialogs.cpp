/*
 * Builds two window-modal sidebar dialogs: a warning before a folder is emptied and a one-field
 * prompt for a folder name. Neither acts on a folder; each only presents the choice and reports
 * how it was closed. Their texts are looked up or passed in at construction, and the remaining
 * functions compose titles and messages around a name.
 */
#include "Views/Sidebar/SidebarDialogs.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kDialogInset = 18;
constexpr int kDialogSpacing = 10;
constexpr int kDialogWidth = 320;

// The Chinese text itself is the lookup key; fromUtf8 keeps its non-ASCII characters intact.
QString t(const char* key) { return L10n::shared().t(QString::fromUtf8(key)); }

} // namespace

EmptyTrashAlert::EmptyTrashAlert(const QString& title, QWidget* parent) : QMessageBox(parent) {
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    setText(title);
    setInformativeText(t("清空后将同时从本地和邮箱服务器永久删除这些邮件，无法撤销。"));
    m_confirm = addButton(t("永久清空"), QMessageBox::DestructiveRole);
    m_cancel = addButton(t("取消"), QMessageBox::RejectRole);
    // Cancel is the default as well as the escape button, so neither Enter nor Escape can delete
    // mail by reflex. The cast holds because addButton with a text creates a QPushButton.
    setDefaultButton(static_cast<QPushButton*>(m_cancel));
    setEscapeButton(m_cancel);
}

QString EmptyTrashAlert::folderTitle(const QString& folderName) {
    // The name is passed beside the key, not merged into it, so the key with its %1 stays the same
    // for every folder.
    return L10n::shared().t(QStringLiteral("确定清空「%1」吗？"), folderName);
}

FolderNameDialog::FolderNameDialog(const QString& title, const QString& message, const QString& placeholder,
                                   const QString& confirmText, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setFixedWidth(kDialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kDialogInset, kDialogInset, kDialogInset, kDialogInset);
    column->setSpacing(kDialogSpacing);
    auto* heading = new QLabel(title, this);
    heading->setFont(systemFont(13, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    m_message = new QLabel(message, this);
    // Messages can carry folder or account names; plain text shows characters such as < literally
    // instead of reading them as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(systemFont(11));
    // A hidden label takes no room in the column, so an empty message leaves no blank line above
    // the field.
    m_message->setVisible(!message.isEmpty());
    column->addWidget(m_message);
    m_field = new QLineEdit(text, this);
    m_field->setPlaceholderText(placeholder);
    column->addWidget(m_field);
    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(t("取消"), this);
    m_confirm = new QPushButton(confirmText, this);
    // Makes Enter in the name field confirm.
    m_confirm->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString FolderNameDialog::newFolderMessage(const QString& accountLabel) {
    return L10n::shared().t(QStringLiteral("将在「%1」邮箱服务器中创建新文件夹。"), accountLabel);
}

QString FolderNameDialog::renameMessage(const QString& folderName) {
    return L10n::shared().t(QStringLiteral("将「%1」同步重命名至邮箱服务器，文件夹内所有邮件与备注均会保留。"), folderName);
}

} // namespace tessary

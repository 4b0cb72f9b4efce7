/*
 * Shows and raises the given parent window before blocking on a one-button message box over it, so
 * that the box does not open over a hidden window; without a parent it stands alone.
 */
#include "Shell/UpdateAlert.h"

#include "Localization/L10n.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace tessary {

void presentUpdateAlert(QWidget* parent, const QString& title, const QString& message, bool isWarning) {
    if (parent) {
        parent->show();
        parent->raise();
        parent->activateWindow();
    }
    QMessageBox alert(isWarning ? QMessageBox::Warning : QMessageBox::Information, title, title, QMessageBox::NoButton, parent);
    alert.setInformativeText(message);
    const bool chinese = L10n::shared().resolvedLanguage() == ResolvedLanguage::chinese;
    alert.addButton(chinese ? QStringLiteral("好") : QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert.exec();
}

} // namespace tessary

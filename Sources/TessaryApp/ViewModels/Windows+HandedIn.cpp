// URLs that reach the application from outside the list: mailto: links and .eml files opened with
// it, and links the reader passes on.
#include "ViewModels/Windows.h"

#include "Content/MailtoURLParser.h"
#include "Localization/L10n.h"
#include "ViewModels/AreaContext.h"
#include "ViewModels/DesktopServices.h"
#include "ViewModels/LockArea.h"

#include <QFileInfo>

namespace tessary {

void Windows::handleIncomingURL(const QUrl& url) {
    m_context.desktop().activateApplication();
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).suffix().toLower() == QStringLiteral("eml")) {
            openLocalEMLFile(path);
            return;
        }
    }
    const auto parsed = MailtoURLParser::parse(url.toString(QUrl::FullyEncoded).toStdString());
    if (!parsed) return;
    ComposeContext context;
    context.id = Uuid::random();
    context.defaultAccountId = defaultAccountByFilter();
    context.initialTo = QString::fromStdString(parsed->to);
    context.initialCc = QString::fromStdString(parsed->cc);
    context.initialSubject = QString::fromStdString(parsed->subject);
    context.initialBody = QString::fromStdString(parsed->body);
    context.title = L10n::shared().t(QStringLiteral("新建邮件"));
    if (!m_lock.isLocked()) m_context.desktop().openComposeWindow(context);
}

} // namespace tessary

// The names of enumerations as shown to the user, in the language in effect.
#pragma once

#include "Models/AttachmentCategory.h"
#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"
#include "Models/MailRule.h"
#include "Models/OutgoingMessage.h"
#include "ViewModels/DesignEnumerations.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QString>

namespace tessary {

QString localizedTitle(MessageSortOrder value);
QString localizedTitle(ListDensity value);
QString localizedTitle(VisualVibe value);
QString localizedSubtitle(VisualVibe value);
QString localizedDisplayName(AutoSyncInterval value);
QString localizedShortLabel(AutoSyncInterval value);
QString localizedDisplayName(UndoSendDelay value);
QString localizedShortLabel(UndoSendDelay value);
QString localizedDisplayName(AutoMarkReadDelay value);
QString localizedShortLabel(AutoMarkReadDelay value);
QString localizedTitle(SnoozePreset value);
QString localizedName(MailLabelColor value);
QString localizedName(MailPriority value);
QString localizedName(SecurityMode value);
QString localizedName(AuthMethod value);
QString localizedName(AccountColor value);
QString localizedName(MailRuleField value);
QString localizedName(MailRuleAction value);
QString localizedName(AttachmentCategory value);
QString localizedTitle(MailDateGroup value);
QString localizedTitle(MessageQuickFilter value);
// A folder's name as shown: the Chinese name the library gives a role folder (INBOX) in the language
// in effect, a name the server or the user chose as it is.
QString shownFolderName(const MailFolder& folder);

} // namespace tessary

// The one modal alert of a manual update check, over the main window.
#pragma once

#include <QString>

class QWidget;

namespace tessary {

// Warning for a failed check, information for an up-to-date one; one button ("好" or "OK").
void presentUpdateAlert(QWidget* parent, const QString& title, const QString& message, bool isWarning);

} // namespace tessary

// The update rows shared by File and the tray menu: restart into the staged release while one is
// ready, otherwise check for one. A build without a feed shows neither.
#pragma once

#include <QCoroTask>
#include <QColor>

class QAction;

namespace tessary {

class AppUpdateService;
class PresentationArea;

// Titles, icon and visibility of the two rows from the service's state (none: both hidden).
void refreshUpdateRows(const AppUpdateService* service, QAction& restart, QAction& check, const QColor& iconColor);

// A manual check; its status line is then shown as a plain banner.
QCoro::Task<> checkForUpdatesAndReport(AppUpdateService& service, PresentationArea& presentation);

} // namespace tessary

// The launch-at-login switch as the menus show it: one label and one action shared by the tray
// menu and the main window's File menu.
#pragma once

#include <QString>

namespace tessary {

class LaunchAtLoginService;
class PresentationArea;

// The item's text in the language in effect (the check mark is the item's own state).
QString launchAtLoginTitle();

// Writes or removes the autostart entry and reports the outcome in a banner: the state the service
// ends in on success, the failure's text otherwise.
void setLaunchAtLogin(PresentationArea& presentation, LaunchAtLoginService& service, bool enabled);
// The same with the opposite of the current state.
void toggleLaunchAtLogin(PresentationArea& presentation, LaunchAtLoginService& service);

} // namespace tessary

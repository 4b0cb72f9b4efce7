// The whole program: one instance per user, the main window (hidden on close until the user
// quits), the tray icon, and the start-up task that boots the view model. Returns the exit code.
#pragma once

namespace tessary {

int runTessaryProgram(int argc, char** argv);

} // namespace tessary

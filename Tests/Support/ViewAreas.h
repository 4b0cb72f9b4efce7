// The areas of a view model as the main window hands them to the list column and the sidebar, for
// tests that build those views over a view model of their own.
#pragma once

#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageRowInputs.h"
#include "Views/MessageList/MessageListAreas.h"
#include "Views/Sidebar/SidebarView.h"

namespace tessary::testing {

inline MessageListAreas listAreas(MailViewModel& model) { return listAreasOf(model); }

// What a row of the list is read from.
inline MessageRowSources rowSourcesOf(MailViewModel& model) { return rowSources(listAreas(model)); }

inline SidebarAreas sidebarAreas(MailViewModel& model) { return sidebarAreasOf(model); }

} // namespace tessary::testing

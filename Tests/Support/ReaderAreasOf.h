// For tests that build a reader over a view model of their own: readerAreasOf (ReaderAreas.h)
// over the complete view model, as the main window hands its reader the areas.
#pragma once

#include "ViewModels/MailViewModel.h"
#include "Views/Reader/ReaderAreas.h"

#include "Views/Reader/CorrespondenceHistoryDrawer.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

CorrespondenceHistoryDrawer::CorrespondenceHistoryDrawer(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &CorrespondenceHistoryDrawer::refresh);
}

void CorrespondenceHistoryDrawer::refresh() {}

} // namespace tessary

#include "Views/Reader/InlineQuickReplyBar.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

InlineQuickReplyBar::InlineQuickReplyBar(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &InlineQuickReplyBar::refresh);
}

void InlineQuickReplyBar::refresh() {}

} // namespace tessary

#include "Views/Reader/NativeLatestReplyTranslationHost.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

NativeLatestReplyTranslationHost::NativeLatestReplyTranslationHost(ReaderContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &NativeLatestReplyTranslationHost::refresh);
}

void NativeLatestReplyTranslationHost::refresh() {}

} // namespace tessary

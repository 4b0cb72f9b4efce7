/*
 * Watches the reader's translation request token and answers each new request with the notice that
 * offline translation is unsupported. The constructor remembers the token it finds, and refresh,
 * run on every ReaderContext::refreshed, compares the current one with it. Only the failure
 * callback is ever called.
 */
#include "Views/Reader/NativeLatestReplyTranslationHost.h"

#include "Localization/L10n.h"
#include "Views/Reader/LatestReplyTranslationPanel.h"
#include "Views/Reader/ReaderContext.h"

namespace tessary {

using namespace Qt::StringLiterals;

QString unsupportedTranslationText() {
    return L10n::shared().t(u"当前系统暂不支持离线翻译引擎，可一键复制最新回复原文。"_s);
}

NativeLatestReplyTranslationHost::NativeLatestReplyTranslationHost(ReaderContext& context, QWidget* parent)
    : NativeLatestReplyTranslationHost(
          context, [&context](const QString& text) { receiveTranslationResult(context, text); },
          [&context](const QString& message) { receiveTranslationFailure(context, message); }, parent) {}

NativeLatestReplyTranslationHost::NativeLatestReplyTranslationHost(ReaderContext& context, Callback onResult,
                                                                   Callback onFailure, QWidget* parent)
    : QWidget(parent), m_context(context), m_onResult(std::move(onResult)), m_onFailure(std::move(onFailure)),
      m_seenToken(context.state().translationRequestToken) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &NativeLatestReplyTranslationHost::refresh);
}

void NativeLatestReplyTranslationHost::refresh() {
    // A change of the token is a request when the new value is 1 or more; one answer per change.
    const int token = m_context.state().translationRequestToken;
    if (token == m_seenToken)
        return;
    // Stored before the callback runs, so a refresh caused by the callback finds the token already
    // seen. Going from 3 to 4 gives one answer; going back to 0 is recorded silently.
    m_seenToken = token;
    if (token >= 1 && m_onFailure)
        m_onFailure(unsupportedTranslationText());
}

} // namespace tessary

// Performs the translation of the latest reply that the reader asks for by raising its request
// token, and answers through the reader's two callbacks. It draws nothing. There is no on-device
// translation service on this system, so every request is answered with the notice that offers
// copying the latest reply instead.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tessary {

class ReaderContext;

// The answer to every request on this system, in the language in effect.
QString unsupportedTranslationText();

class NativeLatestReplyTranslationHost : public QWidget {
    Q_OBJECT

public:
    using Callback = std::function<void(const QString&)>;

    // Answers through the reader's callbacks of the translation panel.
    NativeLatestReplyTranslationHost(ReaderContext& context, QWidget* parent = nullptr);
    NativeLatestReplyTranslationHost(ReaderContext& context, Callback onResult, Callback onFailure,
                                     QWidget* parent = nullptr);

    // The last request token seen; the one present when the host was made is not a request.
    int seenToken() const { return m_seenToken; }

private:
    void refresh();

    ReaderContext& m_context;
    Callback m_onResult; // unused here: nothing translates
    Callback m_onFailure;
    int m_seenToken;
};

} // namespace tessary

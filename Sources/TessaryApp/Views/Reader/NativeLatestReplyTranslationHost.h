// Performs the translation of the latest reply that the reader asks for by raising its request
// token, and answers through the reader's two callbacks. It draws nothing.
#pragma once

#include <QWidget>

namespace tessary {

class ReaderContext;

class NativeLatestReplyTranslationHost : public QWidget {
    Q_OBJECT

public:
    NativeLatestReplyTranslationHost(ReaderContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    ReaderContext& m_context;
};

} // namespace tessary

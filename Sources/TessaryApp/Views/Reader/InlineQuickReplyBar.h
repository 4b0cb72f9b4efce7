// The quick-reply bar at the foot of the reader: a short answer to the sender of the shown
// message, sent through the undo-able send, with the sending account and a pop-out to compose.
#pragma once

#include <QWidget>

namespace tessary {

class ReaderContext;

class InlineQuickReplyBar : public QWidget {
    Q_OBJECT

public:
    InlineQuickReplyBar(ReaderContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    ReaderContext& m_context;
};

} // namespace tessary

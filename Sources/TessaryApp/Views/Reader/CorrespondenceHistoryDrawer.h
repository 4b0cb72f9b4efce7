// The drawer under the reading area: the conversation and the mail exchanged with the sender,
// shown while either list holds two or more messages.
#pragma once

#include <QWidget>

namespace tessary {

class ReaderContext;

class CorrespondenceHistoryDrawer : public QWidget {
    Q_OBJECT

public:
    CorrespondenceHistoryDrawer(ReaderContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    ReaderContext& m_context;
};

} // namespace tessary

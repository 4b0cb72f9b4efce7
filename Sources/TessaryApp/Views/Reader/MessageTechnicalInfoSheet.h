// The sheet with the technical details of the shown message.
#pragma once

#include <QDialog>

namespace tessary {

class ReaderContext;

class MessageTechnicalInfoSheet : public QDialog {
    Q_OBJECT

public:
    MessageTechnicalInfoSheet(ReaderContext& context, QWidget* parent = nullptr);

private:
    ReaderContext& m_context;
};

} // namespace tessary

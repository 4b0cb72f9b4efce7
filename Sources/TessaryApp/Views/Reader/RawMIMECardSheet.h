// The sheet with the raw source of the shown message.
#pragma once

#include <QDialog>

namespace tessary {

class ReaderContext;

class RawMIMECardSheet : public QDialog {
    Q_OBJECT

public:
    RawMIMECardSheet(ReaderContext& context, QWidget* parent = nullptr);

private:
    ReaderContext& m_context;
};

} // namespace tessary

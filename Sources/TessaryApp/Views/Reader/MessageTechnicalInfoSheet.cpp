#include "Views/Reader/MessageTechnicalInfoSheet.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

MessageTechnicalInfoSheet::MessageTechnicalInfoSheet(ReaderContext& context, QWidget* parent) : QDialog(parent), m_context(context) {}

} // namespace tessary

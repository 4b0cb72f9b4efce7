#include "Views/Reader/RawMIMECardSheet.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

RawMIMECardSheet::RawMIMECardSheet(ReaderContext& context, QWidget* parent) : QDialog(parent), m_context(context) {}

} // namespace tessary

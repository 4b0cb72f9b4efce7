#include "Views/Reader/FloatingNavChevron.h"

#include "Views/Reader/ReaderContext.h"

namespace tessary {

FloatingNavChevron::FloatingNavChevron(ReaderContext& context, Direction direction, QWidget* parent)
    : QAbstractButton(parent), m_context(context), m_direction(direction) {
    hide();
    connect(&context, &ReaderContext::refreshed, this, &FloatingNavChevron::refresh);
}

void FloatingNavChevron::paintEvent(QPaintEvent*) {}

void FloatingNavChevron::refresh() {}

} // namespace tessary

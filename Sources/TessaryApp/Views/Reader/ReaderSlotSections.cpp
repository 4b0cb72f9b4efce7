#include "Views/Reader/ReaderSlotSections.h"

namespace tessary {

ReaderSlotWidgets makeReaderSlotSections(ReaderContext&, QWidget*) {
    return {};
}

} // namespace tessary

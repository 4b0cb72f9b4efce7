/*
 * Builds the drag text by appending the ids to the prefix; an empty list gives the prefix alone.
 */
#include "ViewModels/MessageDragText.h"

namespace tessary {

QString messageDragPayload(const std::vector<std::string>& ids) {
    QString payload = QString::fromLatin1(kMessageDragPrefix);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            payload += QLatin1Char('\n');
        payload += QString::fromStdString(ids[i]);
    }
    return payload;
}

} // namespace tessary

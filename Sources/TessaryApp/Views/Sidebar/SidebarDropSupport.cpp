/*
 * Collects the text forms a drag carries and picks the first that starts with the message prefix,
 * so a row can test a drag as it enters and extract the payload when it drops.
 */
#include "Views/Sidebar/SidebarDropSupport.h"

#include <QDropEvent>
#include <QMimeData>

namespace tessary {
QStringList droppedTexts(const QMimeData& data) {
    QStringList texts;
    if (data.hasText())
        texts << data.text();
    if (data.hasFormat(QLatin1String(kMessageDragMimeType)))
        texts << QString::fromUtf8(data.data(QLatin1String(kMessageDragMimeType)));
    return texts;
}

std::optional<QString> firstMessagePayload(const QStringList& texts) {
    for (const QString& text : texts) {
        if (text.startsWith(QLatin1String(kMessageDragPrefix), Qt::CaseSensitive))
            return text;
    }
    return std::nullopt;
}

bool isOwnDrag(const QDropEvent& event) { return event.source() != nullptr; }

} // namespace tessary

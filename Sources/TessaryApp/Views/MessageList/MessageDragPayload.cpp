/*
 * Packs a message drag's payload under two formats and reads it back on a drop. Both readers end
 * in one test: the drag must have started in this application and the text must begin with the
 * prefix.
 */
#include "Views/MessageList/MessageDragPayload.h"

#include <QDropEvent>
#include <QMimeData>

namespace tessary {

std::unique_ptr<QMimeData> makeMessageDragMimeData(const QString& payload) {
    auto data = std::make_unique<QMimeData>();
    data->setText(payload);
    data->setData(QString::fromLatin1(kMessageDragMimeType), payload.toUtf8());
    return data;
}

std::optional<QString> droppedMessagePayload(const QMimeData* data, bool startedInThisApplication) {
    if (!data || !startedInThisApplication)
        return std::nullopt;
    const QString prefix = QString::fromLatin1(kMessageDragPrefix);
    const QString privateType = QString::fromLatin1(kMessageDragMimeType);
    // A private entry that lacks the prefix does not end the search; the plain text still gets its
    // turn.
    if (data->hasFormat(privateType)) {
        QString text = QString::fromUtf8(data->data(privateType));
        if (text.startsWith(prefix))
            return text;
    }
    if (data->hasText()) {
        QString text = data->text();
        if (text.startsWith(prefix))
            return text;
    }
    return std::nullopt;
}

std::optional<QString> droppedMessagePayload(const QDropEvent& event) {
    return droppedMessagePayload(event.mimeData(), event.source() != nullptr);
}

} // namespace tessary

// Decoded attachment images kept in memory, so list rows and the lightbox decode each only once.
#pragma once

#include "Models/MailMessage.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>

namespace tessary::AttachmentImageCache {

inline constexpr std::size_t countLimit = 80;
inline constexpr std::int64_t costLimit = 67'108'864;
// The most memory one decoded picture may take (the decoder refuses larger ones).
inline constexpr std::int64_t decodeLimit = costLimit;

// Images by key, bounded in count and in total cost; the least recently used go first. Safe to use
// from any thread (QImage, unlike QPixmap, may be shared across threads).
class Cache {
public:
    Cache(std::size_t maximumCount, std::int64_t maximumCost);

    // A null image when the key is not held.
    QImage object(const QString& key);
    // An image costing more than the whole limit is not kept.
    void insert(const QString& key, const QImage& image, std::int64_t cost);
    std::size_t count() const;
    std::int64_t totalCost() const;

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t cost;
    };
    void removeLocked(std::list<Entry>::iterator entry);

    const std::size_t m_maximumCount;
    const std::int64_t m_maximumCost;
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
    std::int64_t m_totalCost = 0;
};

// The one cache of the process, limited to 80 images and 64 MiB of attachment data.
Cache& cache();

// The attachment's image: cached, or decoded from its data and cached at the data's byte count; a
// null image for an attachment without data, with data that is no image or a picture larger than
// decodeLimit decoded (nothing is cached then).
QImage image(const MailAttachment& attachment);

} // namespace tessary::AttachmentImageCache

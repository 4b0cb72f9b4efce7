// A bounded least-recently-used image cache keyed by attachment id.
#include "Views/DesignSystem/AttachmentImageCache.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace tessary::AttachmentImageCache {

Cache::Cache(std::size_t maximumCount, std::int64_t maximumCost)
    : m_maximumCount(maximumCount), m_maximumCost(maximumCost) {}

// A lookup also changes the order of the list, since a hit becomes the most recently used entry;
// hence it is not const and takes the lock.
QImage Cache::object(const QString& key) {
    std::lock_guard lock(m_mutex);
    const auto found = m_index.constFind(key);
    if (found == m_index.constEnd())
        return {};
    // Splicing relinks the node without copying it, so the iterators held in m_index stay valid.
    m_entries.splice(m_entries.begin(), m_entries, *found);
    return m_entries.front().image;
}

void Cache::insert(const QString& key, const QImage& image, std::int64_t cost) {
    std::lock_guard lock(m_mutex);
    // The old entry goes before the cost check, so a key is never counted twice, and a replacement
    // that is too costly leaves no outdated image behind.
    if (const auto found = m_index.constFind(key); found != m_index.constEnd())
        removeLocked(*found);
    if (cost > m_maximumCost || m_maximumCount == 0)
        return;
    m_entries.push_front(Entry{.key = key, .image = image, .cost = cost});
    m_index.insert(key, m_entries.begin());
    m_totalCost += cost;
    // Evicts from the least recently used end. With a limit of 64, adding 30 to a lone entry of 40
    // makes 70, so the older one goes and 30 remains.
    while (m_entries.size() > m_maximumCount || m_totalCost > m_maximumCost)
        removeLocked(std::prev(m_entries.end()));
}

std::size_t Cache::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::int64_t Cache::totalCost() const {
    std::lock_guard lock(m_mutex);
    return m_totalCost;
}

// The caller holds m_mutex, which cannot be locked twice. The index is cleared first because the
// key is destroyed with the entry.
void Cache::removeLocked(std::list<Entry>::iterator entry) {
    m_totalCost -= entry->cost;
    m_index.remove(entry->key);
    m_entries.erase(entry);
}

Cache& cache() {
    static Cache shared(countLimit, costLimit);
    return shared;
}

// No lock is held while decoding: two threads missing the same key may both decode it, and the
// later insert replaces the earlier.
QImage image(const MailAttachment& attachment) {
    const QString key = QString::fromStdString(attachment.id);
    if (QImage cached = cache().object(key); !cached.isNull())
        return cached;
    if (!attachment.data)
        return {};
    const Bytes& data = *attachment.data;
    // Wraps the attachment's bytes without copying them, so they must stay alive and unchanged
    // until the read is done.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A few bytes of a mail can declare a picture of gigabytes: one that would take more memory
    // than the whole cache holds is not decoded.
    reader.setAllocationLimit(int(decodeLimit / (1024 * 1024)));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        return {};
    cache().insert(key, decoded, static_cast<std::int64_t>(data.size()));
    return decoded;
}

} // namespace tessary::AttachmentImageCache

#include "SpareChunks.h"

Pages::Bytes SpareChunks::take(std::uint32_t capacity)
{
    if (capacity != m_chunkSize)
        return Pages::take(capacity);
    if (m_bytes.empty()) {
        // A chunk of the usual size is filled whole: its pages are taken at once. A larger one
        // (a line longer than a chunk) has room to grow, which it may never fill.
        Pages::Bytes bytes = Pages::take(capacity);
        Pages::takeNow(bytes.get(), capacity);
        return bytes;
    }
    Pages::Bytes bytes = std::move(m_bytes.back());
    m_bytes.pop_back();
    return bytes;
}

std::vector<std::uint32_t> SpareChunks::takeStarts()
{
    if (m_starts.empty())
        return {};
    std::vector<std::uint32_t> starts = std::move(m_starts.back());
    m_starts.pop_back();
    return starts;
}

void SpareChunks::letGo(Pages::Bytes &bytes, std::uint32_t capacity,
                        std::vector<std::uint32_t> &starts)
{
    if (capacity == m_chunkSize && m_bytes.size() < MaxSpare)
        m_bytes.push_back(std::move(bytes));
    bytes.reset();
    if (m_starts.size() < MaxSpare) {
        starts.clear();
        m_starts.push_back(std::move(starts));
    }
    std::vector<std::uint32_t>().swap(starts);
}

qsizetype SpareChunks::keptBytes() const
{
    qsizetype bytes = qsizetype(m_bytes.size()) * m_chunkSize;
    for (const std::vector<std::uint32_t> &starts : m_starts)
        bytes += qsizetype(starts.capacity() * sizeof(std::uint32_t));
    return bytes;
}

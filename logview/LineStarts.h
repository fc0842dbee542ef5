#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace LineStarts {

// Adds the start of the line after each LF in bytes [from, end) to `starts`, until it holds
// `count`; gives back where the search stopped.
inline std::uint32_t add(const char *bytes, std::uint32_t from, std::uint32_t end,
                         std::vector<std::uint32_t> &starts, std::size_t count)
{
    while (starts.size() < count) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes + from, '\n', end - from));
        if (!lf)
            break;
        from = std::uint32_t(lf + 1 - bytes);
        starts.push_back(from);
    }
    return from;
}

} // namespace LineStarts

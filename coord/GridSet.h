#pragma once
// The points of a tuning grid as bits, for the plan searches: set means a
// carrier there would break a rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr {

class CGridSet {
public:
    explicit CGridSet(int points) : m_points(points), m_words(static_cast<std::size_t>((points + 63) / 64), 0) {}
    void Set(int i)
    {
        if (i >= 0 && i < m_points)
            m_words[static_cast<std::size_t>(i) / 64] |= uint64_t{1} << (i % 64);
    }
    bool Test(int i) const { return (m_words[static_cast<std::size_t>(i) / 64] >> (i % 64)) & 1; }
    // The first clear point at or after `from`; the point count when none.
    int NextFree(int from) const
    {
        for (int i = from; i < m_points;) {
            const uint64_t free = ~m_words[static_cast<std::size_t>(i) / 64] >> (i % 64);
            if (free)
                return std::min(m_points, i + __builtin_ctzll(free));
            i = (i / 64 + 1) * 64;
        }
        return m_points;
    }
    // The clear points at or after `from`: the most carriers that could still be added.
    int FreeFrom(int from) const
    {
        int count = 0;
        for (std::size_t w = static_cast<std::size_t>(from) / 64; w < m_words.size(); ++w) {
            uint64_t free = ~m_words[w];
            if (w == static_cast<std::size_t>(from) / 64)
                free &= ~uint64_t{0} << (from % 64);
            if (w + 1 == m_words.size() && m_points % 64 != 0)
                free &= (uint64_t{1} << (m_points % 64)) - 1;
            count += __builtin_popcountll(free);
        }
        return count;
    }

private:
    int m_points;
    std::vector<uint64_t> m_words;
};

} // namespace zr

#pragma once
// What ends a plan search: its work budget (nodes, so the same request
// always gives the same answer), an outer time limit for a slow machine,
// and the user's cancel; and the progress it reports meanwhile.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "coord/FrequencyPlan.h"

namespace zr {

class CSearchBudget {
public:
    using Clock = std::chrono::steady_clock;
    explicit CSearchBudget(const PlanRequest& r)
        : m_maxNodes(r.maxNodes), m_cancel(r.cancel), m_progress(r.progress),
          m_deadline(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.seconds)))
    {
    }

    // Counts one node; true once the search must end.
    bool Spent(std::size_t foundSoFar)
    {
        if (m_maxNodes && ++m_nodes >= m_maxNodes && !m_ended)
            m_ended = m_workOut = true;
        else if (!m_maxNodes)
            ++m_nodes;
        if ((m_nodes & 1023) == 0) {
            const auto now = Clock::now();
            if (now > m_deadline && !m_ended)
                m_ended = m_timeOut = true;
            if (m_cancel && m_cancel->load(std::memory_order_relaxed))
                m_ended = m_cancelled = true;
            if (m_progress && now - m_lastProgress >= std::chrono::milliseconds(100)) {
                m_lastProgress = now;
                m_progress({Seconds(now), foundSoFar, m_nodes});
            }
        }
        return m_ended;
    }
    void FirstFound() { m_firstFound = Clock::now(); }
    double FirstSeconds() const { return Seconds(m_firstFound); }
    uint64_t Nodes() const { return m_nodes; }
    bool Ended() const { return m_ended; }

    // The result's account of how the search ended.
    void Tell(PlanResult& out) const
    {
        out.nodes = m_nodes;
        out.firstSeconds = FirstSeconds();
        out.cancelled = m_cancelled;
        out.workLimited = m_workOut && !out.proven;
        out.timeLimited = m_timeOut && !out.proven;
    }

private:
    double Seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - m_started).count(); }
    uint64_t m_maxNodes;
    const std::atomic<bool>* m_cancel;
    std::function<void(const PlanProgress&)> m_progress;
    Clock::time_point m_deadline, m_started = Clock::now(), m_firstFound = m_started, m_lastProgress = m_started;
    uint64_t m_nodes = 0;
    bool m_ended = false, m_cancelled = false, m_workOut = false, m_timeOut = false;
};

} // namespace zr

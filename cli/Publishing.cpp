/*
 * Wraps live publishing for a polling command. TakeOptions moves the publishing options into the
 * request, and Start builds the publisher and a feed on it only when publishing was asked. Finish
 * stops it, prints its totals and releases the feed before the publisher it was built on.
 */
#include "cli/Publishing.h"

#include <cstdio>

namespace zr::cli {

bool CCliPublishing::TakeOptions(const char* command, std::vector<std::string>& args)
{
    std::string error;
    if (TakePublishOptions(args, m_request, error))
        return true;
    std::fprintf(stderr, "zrq6930 %s: %s\n", command, error.c_str());
    return false;
}

bool CCliPublishing::Start(const char* command, std::function<void(const std::string&, const std::string&)> acknowledged)
{
    if (!m_request.asked)
        return true;
    std::string error;
    std::vector<std::string> topics;
    // The acknowledgement topics are subscribed only when a handler listens to them.
    if (acknowledged)
        topics.push_back(kAckTopics);
    m_publisher = StartPublisher(m_request, std::string("zrq6930 ") + command, error, PrintPublishNotice, topics, std::move(acknowledged));
    if (!m_publisher) {
        std::fprintf(stderr, "zrq6930 %s: cannot publish: %s\n", command, error.c_str());
        return false;
    }
    m_feed = std::make_unique<CLiveFeed>(*m_publisher);
    return true;
}

void CCliPublishing::Finish()
{
    if (!m_publisher)
        return;
    m_publisher->Stop();
    std::fprintf(stderr, "%s\n", PublishTotalsText(m_publisher->GetStats()).c_str());
    m_feed.reset();
    m_publisher.reset();
}

} // namespace zr::cli

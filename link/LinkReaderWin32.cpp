// The reader where no one call waits on many ports: a read thread per link,
// blocking in the port's overlapped read, woken through the port.
#include "link/LinkReader.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

#include "link/ReceiverLink.h"
#include "platform/Event.h"
#include "platform/Process.h"

namespace zr {

namespace {

class CThreadLinkReader final : public ILinkReader {
public:
    ~CThreadLinkReader() override;
    bool Add(CReceiverLink& link, std::string& error) override;
    void Wake(const std::vector<CReceiverLink*>& links) override;
    void WaitReleased(const CReceiverLink& link) override;

private:
    struct Reader {
        CReceiverLink* link;
        CEvent wake; // a thread whose line is gone waits on it, not on the port
        std::thread thread;
    };
    static void ReadLoop(Reader& reader);
    static void ReadWhatIsThere(CReceiverLink& link);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Reader>> m_readers;
};

CThreadLinkReader::~CThreadLinkReader()
{
    for (auto& r : m_readers)
        if (r->thread.joinable())
            r->thread.join();
}

bool CThreadLinkReader::Add(CReceiverLink& link, std::string& error)
{
    auto reader = std::make_unique<Reader>();
    reader->link = &link;
    try {
        reader->thread = std::thread([r = reader.get()] { ReadLoop(*r); });
    } catch (const std::system_error& e) {
        error = std::string("cannot start a thread: ") + e.code().message();
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_readers.push_back(std::move(reader));
    return true;
}

void CThreadLinkReader::Wake(const std::vector<CReceiverLink*>& links)
{
    std::lock_guard lock(m_mutex);
    for (auto& r : m_readers)
        if (std::find(links.begin(), links.end(), r->link) != links.end()) {
            r->wake.Set();
            r->link->Port().Wake();
        }
}

void CThreadLinkReader::WaitReleased(const CReceiverLink& link)
{
    std::unique_ptr<Reader> reader;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_readers.begin(), m_readers.end(), [&](const auto& r) { return r->link == &link; });
        if (it == m_readers.end())
            return;
        reader = std::move(*it);
        m_readers.erase(it);
    }
    if (reader->thread.joinable())
        reader->thread.join();
}

void CThreadLinkReader::ReadWhatIsThere(CReceiverLink& link)
{
    uint8_t buf[1024];
    std::size_t got = 0;
    CSerialPort::ReadResult r;
    while ((r = link.Port().Read(buf, sizeof buf, got, 0)) == CSerialPort::kReadData)
        link.FeedBytes(buf, got);
    if (r == CSerialPort::kReadHangUp)
        link.LineGone();
}

void CThreadLinkReader::ReadLoop(Reader& reader)
{
    RunAheadOfTheLoad(); // replies time out in 30 ms: a busy PC must not take them for silence
    CReceiverLink& link = *reader.link;
    uint8_t buf[1024];
    while (!link.StopAsked()) {
        if (link.WantsDrain()) {
            // The reply may have come while this thread waited for the
            // processor: it is read, not counted as missing.
            if (!link.LineIsGone())
                ReadWhatIsThere(link);
            link.DrainDone();
        }
        link.ServeReader();
        if (link.StopAsked())
            break;
        const int waitMs = link.WantsDrain() ? 0 : link.ReadWaitMs();
        if (link.LineIsGone()) {
            WaitFor(reader.wake, waitMs);
            continue;
        }
        std::size_t got = 0;
        const auto r = link.Port().Read(buf, sizeof buf, got, waitMs);
        if (r == CSerialPort::kReadData)
            link.FeedBytes(buf, got);
        else if (r == CSerialPort::kReadHangUp)
            link.LineGone();
        // Woken or timed out: the stop, a trigger or the deadline, above.
    }
    link.FinishReading();
}

} // namespace

std::unique_ptr<ILinkReader> MakeLinkReader()
{
    return std::make_unique<CThreadLinkReader>();
}

} // namespace zr

/*
 * Turns what the poll loop reports into JSON states and one-off events, handed to the sink under
 * topics relative to this PC, rx/N with N one above the zero-based recNo. Each receiver's slot
 * keeps its latest table row, and while recording its last Background Log record, event finder and
 * recent events. PutRow renders a slot and sends it only when its fields changed, when forced, or
 * after kSignOfLifeMs as a sign of life. Record only counts between RecordingStarted and
 * RecordingStopped, and stopping finishes the finders so the last open runs are still told.
 */
#include "publish/LiveFeed.h"

#include <chrono>
#include <cstdio>

#include "logs/LogExport.h"
#include "logs/LogFormat.h"
#include "platform/JsonText.h"
#include "publish/ReceiverJson.h"

namespace zr {

namespace {

// Guards every index into m_receivers: each public method taking a recNo ignores one outside
// 0..kMaxReceivers-1.
bool InRange(int recNo)
{
    return recNo >= 0 && recNo < kMaxReceivers;
}

std::string EventJson(int recNo, const LogEvent& e)
{
    char seconds[32];
    // Dividing by 1e7 makes the times 100 ns ticks: a span of 12,345,678 ticks prints as "1.235".
    std::snprintf(seconds, sizeof seconds, "%.3f", static_cast<double>(e.end - e.start) / 1e7);
    // Numbered from 1 like the topics; a Gap always carries worst_rf 0, whatever its worstRf
    // holds.
    return "{\"no\": " + std::to_string(recNo + 1) + ", \"kind\": " + JsonString(LogEventName(e.kind)) + ", \"start\": " + JsonString(IsoTime(e.start)) +
           ", \"end\": " + JsonString(IsoTime(e.end)) + ", \"seconds\": " + seconds + ", \"records\": " + std::to_string(e.records) +
           ", \"worst_rf\": " + std::to_string(e.kind == LogEventKind::Gap ? 0 : e.worstRf) + "}";
}

} // namespace

int64_t WallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

CLiveFeed::CLiveFeed(ILiveSink& sink, std::function<int64_t()> nowMs) : m_sink(sink), m_nowMs(std::move(nowMs))
{
    // What an earlier run left retained under this PC's topics would show
    // receivers that are not here: cleared, unless this run has them.
    for (int n = 0; n < kMaxReceivers; ++n) {
        m_sink.PutState(RowTopic(n), "");
        m_sink.PutState(RowTopic(n) + "/events", "");
        m_sink.PutState(RowTopic(n) + "/alarms", "");
    }
    m_sink.PutState("config", "");
    // m_recording is still false here, so a "not recording" state replaces whatever an earlier run
    // left.
    PutRecording();
}

void CLiveFeed::AlertsStarted(const AlertRules& rules, const std::vector<int>& armedRecNos)
{
    std::string names;
    // A JSON string list of every alarm name in AlarmKind order, with a comma before each but the
    // first.
    for (int k = 0; k < kAlarmKinds; ++k)
        names += std::string(k ? ", " : "") + "\"" + AlarmName(static_cast<AlarmKind>(k)) + "\"";
    m_sink.PutState("config", "{\"low_rf_dbuv\": " + std::to_string(rules.lowRfDbuv) + ", \"hysteresis_db\": " + std::to_string(rules.hysteresisDb) +
                                  ", \"alert_delay_ms\": " + std::to_string(rules.delayMs) + ", \"alarms\": [" + names + "]}");
    // Each armed receiver starts with an empty list, so the page sees all is well until its first
    // Alarms call.
    for (int n : armedRecNos)
        Alarms(n, {});
}

bool ParseAcknowledgement(const std::string& topic, const std::string& payload, AlarmAcknowledgement& out)
{
    int no = 0;
    char tail[8] = {};
    // %7s stops at whitespace or seven characters: "rx/3/ack" gives no 3 and tail "ack", while
    // "rx/3/acknowledge" reads "acknowl" and is refused.
    if (std::sscanf(topic.c_str(), "rx/%d/%7s", &no, tail) != 2 || std::string(tail) != "ack" || no < 1 || no > kMaxReceivers)
        return false;
    out.recNo = no - 1;
    out.kind = AlarmKindNamed(payload);
    // A named alarm sets kind; "all" leaves kind empty and still succeeds; any other payload
    // fails, though `out` is already written.
    return out.kind || payload == "all";
}

void CLiveFeed::AlertsStopped()
{
    // Clears every receiver's alarms list, armed or not.
    for (int n = 0; n < kMaxReceivers; ++n)
        m_sink.PutState(RowTopic(n) + "/alarms", "");
    m_sink.PutState("config", "");
}

void CLiveFeed::Alarms(int recNo, const std::vector<Alarm>& listed)
{
    if (InRange(recNo))
        m_sink.PutState(RowTopic(recNo) + "/alarms", AlarmListJson(listed));
}

void CLiveFeed::Row(int recNo, const std::string& port, const StateRecord& row)
{
    if (!InRange(recNo))
        return;
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    r.present = true;
    r.port = port;
    r.cells = FormatReceiverRow(row, recNo);
    r.frequencyKhz = ShownFrequencyKhz(row, r.cells);
    // Any reply means answering again, which undoes Lost.
    r.answering = true;
    PutRow(recNo, false);
}

void CLiveFeed::Lost(int recNo)
{
    // Only a receiver that has had a Row can be marked lost; the put is forced so that a repeated
    // Lost still goes out.
    if (!InRange(recNo) || !m_receivers[static_cast<std::size_t>(recNo)].present)
        return;
    m_receivers[static_cast<std::size_t>(recNo)].answering = false;
    PutRow(recNo, true);
}

void CLiveFeed::Removed(int recNo)
{
    if (!InRange(recNo))
        return;
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    if (!r.present)
        return;
    // Dropping the slot drops a running finder too: later Records for this receiver still count,
    // but tell no events and put no row until Row makes it present again.
    r = Receiver{};
    m_sink.PutState(RowTopic(recNo), "");
    m_sink.PutState(RowTopic(recNo) + "/events", "");
    m_sink.PutState(RowTopic(recNo) + "/alarms", "");
}

void CLiveFeed::RemovedAll()
{
    for (int n = 0; n < kMaxReceivers; ++n)
        Removed(n);
}

void CLiveFeed::RecordingStarted(const std::vector<int>& recNos)
{
    m_recording = true;
    m_recordingSinceMs = m_nowMs();
    m_recorded.clear();
    for (int n : recNos) {
        // Only in-range numbers enter m_recorded, so RecordingStopped indexes by them without
        // checking.
        if (!InRange(n))
            continue;
        m_recorded.push_back(n);
        Receiver& r = m_receivers[static_cast<std::size_t>(n)];
        r.recorded = false;
        r.records = 0;
        // A fresh finder and an empty "[]" events state for each recorded receiver, so runs from
        // an earlier recording are not mixed in.
        r.finder = std::make_unique<CLogEventFinder>();
        r.eventsTold = 0;
        r.events.clear();
        m_sink.PutState(RowTopic(n) + "/events", "[]");
    }
    PutRecording();
}

void CLiveFeed::Record(int recNo, int64_t fileTime, const DataRow& row)
{
    // A receiver left out of RecordingStarted still gets its record shown, but it has no finder
    // and so no events.
    if (!InRange(recNo) || !m_recording)
        return;
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    r.recorded = true;
    ++r.records;
    r.recordTime = fileTime;
    r.record = row;
    r.answering = true;
    if (r.finder) {
        r.finder->Feed(fileTime, row);
        TellClosedEvents(recNo);
    }
    // A receiver without a table row keeps the record until Row makes it present.
    if (r.present)
        PutRow(recNo, false);
}

void CLiveFeed::RecordingStopped()
{
    // A second stop, or a stop without a start, does nothing.
    if (!m_recording)
        return;
    for (int n : m_recorded) {
        Receiver& r = m_receivers[static_cast<std::size_t>(n)];
        if (r.finder) {
            r.finder->Finish();
            TellClosedEvents(n);
            r.finder.reset();
        }
        // Cleared before the forced put, so the row loses its record fields.
        r.recorded = false;
        if (r.present)
            PutRow(n, true);
    }
    m_recording = false;
    m_recorded.clear();
    PutRecording();
}

void CLiveFeed::TellClosedEvents(int recNo)
{
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    const std::vector<LogEvent>& events = r.finder->Events();
    // eventsTold counts the events already sent; when nothing is new, no state is put.
    if (events.size() == r.eventsTold)
        return;
    for (std::size_t i = r.eventsTold; i < events.size(); ++i) {
        std::string json = EventJson(recNo, events[i]);
        // Each new event goes out once on rx/N/event, and the retained list on rx/N/events is
        // rebuilt from the kept copies.
        m_sink.PutEvent(RowTopic(recNo) + "/event", json);
        r.events.push_back(std::move(json));
    }
    r.eventsTold = events.size();
    // Keeps the latest kEventsKept: with 23 kept, the first 3 are erased and 20 stay.
    if (r.events.size() > kEventsKept)
        r.events.erase(r.events.begin(), r.events.end() - static_cast<std::ptrdiff_t>(kEventsKept));
    std::string list = "[";
    for (std::size_t i = 0; i < r.events.size(); ++i)
        list += (i ? ", " : "") + r.events[i];
    m_sink.PutState(RowTopic(recNo) + "/events", list + "]");
}

void CLiveFeed::PutRow(int recNo, bool force)
{
    Receiver& r = m_receivers[static_cast<std::size_t>(recNo)];
    std::string fields = ReceiverRowFields(r.cells, r.port, r.frequencyKhz);
    fields += std::string(", \"answering\": ") + (r.answering ? "true" : "false");
    if (const auto name = m_names.find(r.port); name != m_names.end())
        fields += ", \"name\": " + JsonString(name->second);
    if (r.recorded) {
        // Reads the record as the code labels it: byte 2 holds the flags 0x40 (sync) and 0x80
        // (data), and bytes 7 and 6 hold rf_a and rf_b.
        const uint8_t flags = r.record[2];
        fields += ", \"record\": " + std::to_string(r.records) + ", \"record_time\": " + JsonString(IsoTime(r.recordTime)) +
                  ", \"rf_a\": " + std::to_string(r.record[7]) + ", \"rf_b\": " + std::to_string(r.record[6]) +
                  ", \"sync_error\": " + ((flags & 0x40) ? "true" : "false") + ", \"data_error\": " + ((flags & 0x80) ? "true" : "false") +
                  ", \"reception\": " + JsonString(ReceptionStatusName(ReceptionStatus(r.record)));
    }
    const int64_t now = m_nowMs();
    // seen_ms is added after this comparison, so time alone is never a change. Unchanged fields
    // 500 ms after the last put are skipped and go again at 1000 ms. lastFields starts empty and
    // lastPutMs far in the past, so the first put always passes.
    if (!force && fields == r.lastFields && now - r.lastPutMs < kSignOfLifeMs)
        return;
    r.lastFields = fields;
    r.lastPutMs = now;
    m_sink.PutState(RowTopic(recNo), "{" + fields + ", \"seen_ms\": " + std::to_string(now) + "}");
}

void CLiveFeed::PutRecording()
{
    std::string json = std::string("{\"recording\": ") + (m_recording ? "true" : "false");
    if (m_recording) {
        // With receivers 0 and 2 recording this gives {"recording": true, "since_ms": …,
        // "receivers": [1, 3]}.
        json += ", \"since_ms\": " + std::to_string(m_recordingSinceMs) + ", \"receivers\": [";
        for (std::size_t i = 0; i < m_recorded.size(); ++i)
            json += (i ? ", " : "") + std::to_string(m_recorded[i] + 1);
        json += "]";
    }
    m_sink.PutState("recording", json + "}");
}

} // namespace zr

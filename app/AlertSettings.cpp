/*
 * Loads and stores the Alerts settings as text keys in the settings file, and turns them into the
 * mailer's options. Read starts from the struct's defaults and keeps each default whose stored
 * text is missing or unusable.
 */
#include "app/AlertSettings.h"

#include <cstdlib>
#include <sstream>

#include "platform/Settings.h"

namespace zr {

namespace {

// Whole decimal text only: empty text, trailing characters or a value outside low..high gives the
// fallback, so "12x" or "100" for 0..99 both yield it, and a strtol overflow also lands outside
// the range.
int Number(const std::string& key, int fallback, int low, int high)
{
    const std::string text = ReadSetting(key);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    return text.empty() || *end != 0 || v < low || v > high ? fallback : static_cast<int>(v);
}

} // namespace

AlertSettings AlertSettings::Read()
{
    AlertSettings s;
    s.on = ReadSetting("alerts.on") == "1";
    s.rules.delayMs = Number("alerts.delay_ms", static_cast<int>(s.rules.delayMs), 0, 3600000);
    s.rules.lowRfDbuv = Number("alerts.low_rf_dbuv", s.rules.lowRfDbuv, 0, 99);
    s.mailServer = ReadSetting("alerts.mail.server");
    std::stringstream to(ReadSetting("alerts.mail.to"));
    // Pieces are split on commas and empty ones skipped, so "a@x,,b@y" gives two addresses.
    for (std::string address; std::getline(to, address, ',');)
        if (!address.empty())
            s.mailTo.push_back(address);
    s.mailFrom = ReadSetting("alerts.mail.from");
    s.mailEveryMinutes = Number("alerts.mail.every_minutes", s.mailEveryMinutes, 0, 1440);
    s.mailInsecure = ReadSetting("alerts.mail.insecure") == "1";
    return s;
}

bool AlertSettings::Write() const
{
    std::string to;
    for (const std::string& address : mailTo)
        to += (to.empty() ? "" : ",") + address;
    // The && chain stops at the first failed write and leaves later keys as they were. Read counts
    // anything but "1" as false, so "" and "0" both read back as off.
    return WriteSetting("alerts.on", on ? "1" : "0") && WriteSetting("alerts.delay_ms", std::to_string(rules.delayMs)) &&
           WriteSetting("alerts.low_rf_dbuv", std::to_string(rules.lowRfDbuv)) && WriteSetting("alerts.mail.server", mailServer) &&
           WriteSetting("alerts.mail.to", to) && WriteSetting("alerts.mail.from", mailFrom) &&
           WriteSetting("alerts.mail.every_minutes", std::to_string(mailEveryMinutes)) && WriteSetting("alerts.mail.insecure", mailInsecure ? "1" : "");
}

AlertMailOptions AlertSettings::MailOptions() const
{
    AlertMailOptions o;
    o.server = mailServer;
    o.to = mailTo;
    o.from = mailFrom;
    o.everyMs = static_cast<int64_t>(mailEveryMinutes) * 60000;
    o.insecure = mailInsecure;
    return o;
}

} // namespace zr

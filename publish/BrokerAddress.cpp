/*
 * Parses an MQTT broker URL, mqtt[s]://[user[:password]@]host[:port][/], into a BrokerAddress, and
 * writes an address back as text. ParseBrokerAddress strips the scheme and an optional trailing
 * slash. It hands the part before the last '@' to ParseUserInfo and the rest to ParseHostAndPort,
 * which fills in 1883 or 8883 when no port is given. out is assigned only when every part passed;
 * otherwise error says why.
 */
#include "publish/BrokerAddress.h"

#include <cctype>
#include <cstdlib>

namespace zr {

namespace {

constexpr int kMqttPort = 1883;
constexpr int kMqttsPort = 8883;
// A host name has at most 253 characters (DNS); MQTT's user and password
// fields hold 65535 bytes, far beyond any real one: a bound that says so.
constexpr std::size_t kMaxHost = 253;
constexpr std::size_t kMaxCredential = 1024;

// Letters, digits, '-', '.', '_' and, in brackets, an IPv6 address's ':'.
bool ValidHost(const std::string& host, bool bracketed)
{
    if (host.empty() || host.size() > kMaxHost)
        return false;
    for (char c : host) {
        // Bracketed hosts also allow ':' and '%', the latter for an IPv6 zone such as
        // fe80::1%eth0.
        const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || (bracketed && (c == ':' || c == '%'));
        if (!ok)
            return false;
    }
    return true;
}

bool PercentDecode(const std::string& in, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.push_back(in[i]);
            continue;
        }
        // A '%' needs two hex digits after it: "%3A" decodes to ':', while "%3" at the end or
        // "%zz" fails.
        if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) || !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        out.push_back(static_cast<char>(std::strtol(in.substr(i + 1, 2).c_str(), nullptr, 16)));
        i += 2;
    }
    return true;
}

} // namespace

namespace {

// "user[:password]" (%-encoded) into the address; false with why.
bool ParseUserInfo(const std::string& userInfo, BrokerAddress& a, std::string& error)
{
    // Only the first ':' splits, so a password may itself hold ':'; without one, password stays
    // empty.
    const auto colon = userInfo.find(':');
    if (!PercentDecode(userInfo.substr(0, colon), a.user) || (colon != std::string::npos && !PercentDecode(userInfo.substr(colon + 1), a.password))) {
        error = "the broker address has a bad %-escape in its user or password";
        return false;
    }
    // An empty user is refused whether or not a password follows, so "@host" fails too.
    if (a.user.empty()) {
        error = "the broker address names a password but no user";
        return false;
    }
    // A zero byte would end the text the library hands on: the rest would
    // go unseen. Overlong values are no account of anybody's.
    if (a.user.find('\0') != std::string::npos || a.password.find('\0') != std::string::npos) {
        error = "the broker address has a zero byte (%00) in its user or password";
        return false;
    }
    if (a.user.size() > kMaxCredential || a.password.size() > kMaxCredential) {
        error = "the broker address has a user or password longer than 1024 characters";
        return false;
    }
    return true;
}

// "host[:port]" or "[IPv6][:port]" into the address (the scheme's port
// unless given); false with why.
bool ParseHostAndPort(const std::string& rest, BrokerAddress& a, std::string& error)
{
    std::string portText;
    const bool bracketed = !rest.empty() && rest[0] == '[';
    if (bracketed) {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = "the broker address has an unclosed [";
            return false;
        }
        // For "[::1]:1884" the host is ::1 and portText is 1884; anything but ":port" after ']' is
        // refused.
        a.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                error = "the broker address has text after its host";
                return false;
            }
            portText = after.substr(1);
        }
    } else {
        // Unbracketed, the first ':' splits: "broker:1884" gives broker and 1884, and "a:b:c"
        // fails the port check below.
        const auto colon = rest.find(':');
        a.host = rest.substr(0, colon);
        if (colon != std::string::npos)
            portText = rest.substr(colon + 1);
    }
    if (a.host.empty()) {
        error = "the broker address has no host";
        return false;
    }
    if (!ValidHost(a.host, bracketed)) {
        error = a.host.size() > kMaxHost ? "the broker's host name is longer than 253 characters"
                                         : "the broker's host holds characters no host name has (a space?)";
        return false;
    }
    a.port = a.tls ? kMqttsPort : kMqttPort;
    // A port is parsed when text follows the colon, or when an unbracketed host ends in a bare
    // ':', so "broker:" is refused rather than taking the default.
    if (!portText.empty() || (rest.find(':') != std::string::npos && !bracketed)) {
        char* end = nullptr;
        const long port = std::strtol(portText.c_str(), &end, 10);
        // end must reach the string's end, so "12x" fails, as do 0 and 70000 for their range.
        if (portText.empty() || *end != 0 || port < 1 || port > 65535) {
            error = "the broker's port is a number from 1 to 65535";
            return false;
        }
        a.port = static_cast<int>(port);
    }
    return true;
}

} // namespace

bool ParseBrokerAddress(const std::string& text, BrokerAddress& out, std::string& error)
{
    BrokerAddress a;
    std::string rest;
    if (text.rfind("mqtt://", 0) == 0) {
        rest = text.substr(7);
    } else if (text.rfind("mqtts://", 0) == 0) {
        a.tls = true;
        rest = text.substr(8);
    } else {
        error = "the broker address starts with mqtt:// or mqtts://";
        return false;
    }
    if (const auto slash = rest.find('/'); slash != std::string::npos) {
        if (slash + 1 != rest.size()) {
            error = "the broker address has no path (topics are chosen by --site)";
            return false;
        }
        rest.pop_back();
    }
    // The last '@' ends the user part: a password may hold '@' unencoded.
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        if (!ParseUserInfo(rest.substr(0, at), a, error))
            return false;
        rest = rest.substr(at + 1);
    }
    if (!ParseHostAndPort(rest, a, error))
        return false;
    out = a;
    return true;
}

std::string BrokerAddressText(const BrokerAddress& address)
{
    std::string text = address.tls ? "mqtts://" : "mqtt://";
    // The user is written as decoded; the password is never written out.
    if (!address.user.empty())
        text += address.user + "@";
    text += address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    return text + ":" + std::to_string(address.port);
}

} // namespace zr

/*
 * Reads the publishing options out of a program's arguments and turns them into a started MQTT
 * publisher. TakePublishOptions fills a PublishRequest. StartPublisher then parses the address,
 * finds the password (in the address, in a file or in the environment), checks that the options go
 * together, builds the topic base and starts the publisher with its notice and inbound handlers.
 * The other functions give the usage text, the notice printer and the closing totals line.
 */
#include "publish/PublishSetup.h"

#include <cstdio>
#include <cstdlib>

#include "platform/SafeFile.h"

namespace zr {

bool TakePublishOptions(std::vector<std::string>& args, PublishRequest& out, std::string& error)
{
    // Arguments that are not publishing options stay here in their order; args is replaced only on
    // success, so after an error it is as it was.
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Picks the field that the option's value goes to; a repeated option overwrites it, so the
        // last one counts.
        std::string* value = a == "--publish"         ? &out.address
                             : a == "--site"          ? &out.site
                             : a == "--ca-file"       ? &out.caFile
                             : a == "--password-file" ? &out.passwordFile
                                                      : nullptr;
        if (!value) {
            rest.push_back(a);
            continue;
        }
        // A missing or empty value is an error: "--site" as the last argument fails here, and so
        // does "--site" followed by an empty argument.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = a + " needs a value";
            return false;
        }
        *value = args[++i];
        // Only --publish asks for publishing; the other three options alone just fill their
        // fields.
        out.asked = out.asked || a == "--publish";
    }
    // Example: {"--site", "lab", "-v"} with no --publish fails here instead of quietly publishing
    // nothing.
    if (!out.asked && (!out.site.empty() || !out.caFile.empty() || !out.passwordFile.empty())) {
        error = "--site, --ca-file and --password-file go with --publish";
        return false;
    }
    args = rest;
    return true;
}

namespace {

// The first line of `path` (a regular file, at most 256 bytes of password);
// false with why. The password itself is never part of a message.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error)
{
    uint64_t size = 0;
    std::FILE* file = OpenRegularFileForRead(path, &size, nullptr);
    if (!file) {
        error = "--password-file " + path + ": cannot be read";
        return false;
    }
    char buffer[258] = {};
    // Up to 257 bytes are read, so a first line of 257 bytes is seen and refused as too long
    // instead of being cut to 256.
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    std::string line(buffer, n);
    // Cuts at the first CR or LF, so both kinds of line end work; with neither, everything read is
    // the line.
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty() || line.size() > 256 || line.find('\0') != std::string::npos) {
        error = "--password-file " + path + ": the first line is no password (1 to 256 bytes, no zero byte)";
        return false;
    }
    password = line;
    return true;
}

} // namespace

const char* PublishUsage()
{
    return "  --publish mqtt://[user[:password]@]host[:port]  publish the receivers live to an MQTT broker (mqtts:// for TLS;\n"
           "                 a user without a password takes --password-file's, else ZRQ6930_MQTT_PASSWORD)\n"
           "  --password-file F  with --publish, the broker's password: the file's first line\n"
           "  --site NAME    the topic level above this PC's name (default: the host name)\n"
           "  --ca-file F    with mqtts://, the CA certificates to trust\n";
}

void PrintPublishNotice(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string PublishTotalsText(const CMqttPublisher::Stats& stats)
{
    // Example: 10 sent and 2 dropped give "Publishing: 10 messages sent, 2 dropped", with the
    // broker's last error added when there is one.
    std::string text = "Publishing: " + std::to_string(stats.sent) + " messages sent, " + std::to_string(stats.dropped) + " dropped";
    return stats.lastError.empty() ? text : text + "; the broker: " + stats.lastError;
}

std::unique_ptr<CMqttPublisher> StartPublisher(const PublishRequest& request, const std::string& program, std::string& error,
                                               std::function<void(const std::string&)> notice, std::vector<std::string> subscriptions,
                                               std::function<void(const std::string&, const std::string&)> inbound)
{
    PublishOptions options;
    if (!ParseBrokerAddress(request.address, options.broker, error))
        return nullptr;
    // Taken before the file or the environment can fill the password, so the warning below is
    // given only for a password written in the address.
    const bool passwordInAddress = !options.broker.password.empty();
    if (!request.passwordFile.empty() && (options.broker.user.empty() || passwordInAddress)) {
        error = "--password-file goes with a user and no password in the address";
        return nullptr;
    }
    if (!request.passwordFile.empty()) {
        if (!ReadPasswordFile(request.passwordFile, options.broker.password, error))
            return nullptr;
    } else if (!options.broker.user.empty() && options.broker.password.empty()) {
        // The environment variable is read only when no password file was given and the address
        // has a user but no password.
        if (const char* password = std::getenv("ZRQ6930_MQTT_PASSWORD"))
            options.broker.password = password;
    }
    if (passwordInAddress && notice)
        notice("Publishing: the password in the address shows in the process list to every user of this PC; "
               "give the user alone and the password in ZRQ6930_MQTT_PASSWORD");
    if (!request.caFile.empty() && !options.broker.tls) {
        error = "--ca-file is for mqtts:// addresses";
        return nullptr;
    }
    const std::string host = TopicHostName();
    const std::string site = request.site.empty() ? host : request.site;
    std::string why;
    if (!ValidTopicLevel(site, why)) {
        error = "the site name " + why;
        return nullptr;
    }
    options.caFile = request.caFile;
    // Example: site "lab" on host "pc1" puts every topic under "zrq6930/lab/pc1/".
    options.topicBase = "zrq6930/" + site + "/" + host + "/";
    options.program = program;
    auto publisher = std::make_unique<CMqttPublisher>(std::move(options));
    publisher->SetNoticeHandler(std::move(notice));
    // Subscriptions are handed over only with an inbound handler; without one they are ignored.
    if (inbound)
        publisher->Subscribe(std::move(subscriptions), std::move(inbound));
    if (!publisher->Start(error))
        return nullptr;
    return publisher;
}

} // namespace zr

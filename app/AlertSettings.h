#pragma once
// Settings > Alerts as kept in the settings file: whether the window watches
// the receivers, the rules, and where mail goes. The mail password is kept in
// the system's keyring, never in the file (PasswordStore).
#include <string>
#include <vector>

#include "link/AlarmWatch.h"
#include "publish/AlertMailer.h"

namespace zr {

struct AlertSettings {
    bool on = false;
    AlertRules rules;
    std::string mailServer; // "" : no mail
    std::vector<std::string> mailTo;
    std::string mailFrom;
    int mailEveryMinutes = 5;
    bool mailInsecure = false;

    static AlertSettings Read();
    // False with errno when the settings file cannot be written.
    bool Write() const;
    // The mailer's options (the password is added by the caller).
    AlertMailOptions MailOptions() const;
    // The keyring entry of the mail password of `server`.
    static std::string PasswordKey(const std::string& server) { return "smtp:" + server; }
};

} // namespace zr

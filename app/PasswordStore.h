#pragma once
// Passwords in the system's keyring, never in a file of ours: Secret
// Service or KWallet through QtKeychain (PasswordStorePosix.cpp), the
// Windows Credential Manager (PasswordStoreWin32.cpp). Both calls answer on
// the user-interface thread, later or at once; `error` is "" on success.
#include <QObject>
#include <QString>
#include <functional>

namespace zr {

// The service (keyring) or the target prefix (Credential Manager) the passwords are kept under.
constexpr const char* kPasswordService = "ZR-Q6930 Maintenance";

void ReadKeyringPassword(const QString& key, QObject* context, std::function<void(const QString& password, const QString& error)> done);
// An empty password removes the entry.
void WriteKeyringPassword(const QString& key, const QString& password, QObject* context, std::function<void(const QString& error)> done);

} // namespace zr

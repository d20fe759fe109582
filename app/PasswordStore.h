#pragma once
// Passwords in the system's keyring (Secret Service, KWallet, the Windows
// credential store) through QtKeychain; never in a file of ours. Both calls
// answer later, on the user-interface thread; `error` is "" on success.
#include <QObject>
#include <QString>
#include <functional>

namespace zr {

void ReadKeyringPassword(const QString& key, QObject* context, std::function<void(const QString& password, const QString& error)> done);
// An empty password removes the entry.
void WriteKeyringPassword(const QString& key, const QString& password, QObject* context, std::function<void(const QString& error)> done);

} // namespace zr

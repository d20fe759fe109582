/*
 * Keeps passwords as generic credentials in the Windows Credential Manager, under a target made of
 * the service name, a slash and the key. Both calls finish before returning and answer through
 * `done` at once; the context object is not used. A missing credential reads as an empty password
 * with no error, and deleting an absent one also succeeds. Password bytes are UTF-8 and are wiped
 * with SecureZeroMemory once used.
 */
#include "app/PasswordStore.h"

#include <windows.h>
#include <wincred.h>

#include <string>

#include "platform/WinText.h"

namespace zr {

namespace {

// "ZR-Q6930 Maintenance/KEY": the entry the Credential Manager lists under Windows Credentials.
std::wstring Target(const QString& key)
{
    // Example: key "smtp" gives the service name followed by "/smtp", converted to UTF-16 for the
    // wide-character API.
    return Utf8ToWide(std::string(kPasswordService) + "/" + key.toStdString());
}

} // namespace

void ReadKeyringPassword(const QString& key, QObject*, std::function<void(const QString&, const QString&)> done)
{
    PCREDENTIALW credential = nullptr;
    // On success CredReadW allocates the credential, which must be released with CredFree after
    // its blob is copied out.
    if (!::CredReadW(Target(key).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = ::GetLastError();
        done(QString(), code == ERROR_NOT_FOUND ? QString() : QString::fromStdString(SystemErrorText(code)));
        return;
    }
    // The blob holds UTF-8 bytes with no terminator, so its size gives the length.
    const QString password = QString::fromUtf8(reinterpret_cast<const char*>(credential->CredentialBlob), static_cast<qsizetype>(credential->CredentialBlobSize));
    ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
    done(password, QString());
}

void WriteKeyringPassword(const QString& key, const QString& password, QObject*, std::function<void(const QString&)> done)
{
    const std::wstring target = Target(key);
    if (password.isEmpty()) {
        // GetLastError is read only when CredDeleteW fails, so a stale code cannot turn a success
        // into an error.
        const DWORD code = ::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0) ? ERROR_SUCCESS : ::GetLastError();
        done(code == ERROR_SUCCESS || code == ERROR_NOT_FOUND ? QString() : QString::fromStdString(SystemErrorText(code)));
        return;
    }
    QByteArray secret = password.toUtf8();
    std::wstring user = Utf8ToWide(key.toStdString());
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = const_cast<wchar_t*>(target.c_str());
    // The key also goes in as the credential's user name.
    credential.UserName = user.data();
    credential.CredentialBlob = reinterpret_cast<BYTE*>(secret.data());
    credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE; // this user's, on this PC, kept across log-ins
    const bool written = ::CredWriteW(&credential, 0);
    // The error code is taken right after CredWriteW, before other calls; it matters only when
    // `written` is false.
    const DWORD code = ::GetLastError();
    ::SecureZeroMemory(secret.data(), static_cast<SIZE_T>(secret.size()));
    done(written ? QString() : QString::fromStdString(SystemErrorText(code)));
}

} // namespace zr

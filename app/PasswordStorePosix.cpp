/*
 * Reads, writes and removes passwords through QtKeychain jobs when the build defines
 * ZR_HAVE_KEYCHAIN; otherwise both calls answer at once without a keyring. Each job is a child of
 * the caller's context and deletes itself after finishing. Its finished signal is connected with
 * context as receiver, so `done` runs on that object's thread. A missing entry counts as success:
 * a read gives an empty password, and a removal reports no error.
 */
#include "app/PasswordStore.h"

#ifdef ZR_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

// The system's keyring through QtKeychain (Secret Service, KWallet) where
// the build has it.
namespace zr {

#ifdef ZR_HAVE_KEYCHAIN
// A missing entry reads as an empty password with no error, the same answer as for a key that was
// never stored.
void ReadKeyringPassword(const QString& key, QObject* context, std::function<void(const QString&, const QString&)> done)
{
    auto* job = new QKeychain::ReadPasswordJob(kPasswordService, context);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done](QKeychain::Job*) {
        if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
            done(job->error() == QKeychain::NoError ? job->textData() : QString(), QString());
        else
            done(QString(), job->errorString());
    });
    job->start();
}

void WriteKeyringPassword(const QString& key, const QString& password, QObject* context, std::function<void(const QString&)> done)
{
    QKeychain::Job* job = nullptr;
    // An empty password deletes the entry rather than storing an empty one, as the header
    // promises.
    if (password.isEmpty()) {
        auto* remove = new QKeychain::DeletePasswordJob(kPasswordService, context);
        remove->setKey(key);
        job = remove;
    } else {
        auto* write = new QKeychain::WritePasswordJob(kPasswordService, context);
        write->setKey(key);
        write->setTextData(password);
        job = write;
    }
    job->setAutoDelete(true);
    // Deleting an entry that is not there (EntryNotFound) counts as success, so clearing a
    // password twice is harmless.
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done](QKeychain::Job*) {
        done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound ? QString() : job->errorString());
    });
    job->start();
}
#else
// Without a keyring every read succeeds with an empty password, so the caller goes on without one.
void ReadKeyringPassword(const QString&, QObject*, std::function<void(const QString&, const QString&)> done)
{
    done(QString(), QString()); // no keyring in this build: mail without a password
}

void WriteKeyringPassword(const QString&, const QString& password, QObject*, std::function<void(const QString&)> done)
{
    // Clearing succeeds with nothing to do; storing a non-empty password fails with the reason,
    // before the call returns.
    done(password.isEmpty() ? QString() : QString("this build has no keyring to keep the password in"));
}
#endif

} // namespace zr

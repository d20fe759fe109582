/*
 * Reads the start-up command line and keeps one running copy per user. The tokenizer and the
 * detail and log-file helpers interpret the arguments, while the Take functions remove the options
 * they recognise so that later parsing sees only the rest. CSingleInstance either becomes the
 * first copy and listens for requests, or passes its request to the first copy.
 */
#include "app/Application.h"

#include <QDir>
#include <filesystem>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>

#include "platform/Utf8Path.h"

namespace zr {

QStringList CommandLineTokens(const QString& raw)
{
    QStringList tokens;
    int pos = 0;
    const int n = static_cast<int>(raw.size());
    for (;;) {
        QString token;
        // Example: /d "C:\My Logs\a.log" gives "/d" and "C:\My Logs\a.log"; a quote with no
        // closing quote takes the rest of the line.
        if (pos < n && raw[pos] == '"') {
            const int end = raw.indexOf('"', pos + 1);
            token = raw.mid(pos + 1, end < 0 ? -1 : end - pos - 1);
            pos = end < 0 ? n : end + 1;
        } else {
            const int end = raw.indexOf(' ', pos);
            token = raw.mid(pos, end < 0 ? -1 : end - pos);
            pos = end < 0 ? n : end + 1;
        }
        token = token.trimmed();
        // Two blanks in a row produce an empty token here, so "a  b" gives only "a".
        if (token.isEmpty())
            break;
        tokens << token;
        if (pos >= n)
            break;
    }
    return tokens;
}

bool IsDetailMode(const QString& raw)
{
    const QStringList tokens = CommandLineTokens(raw);
    return !tokens.isEmpty() && tokens.first() == "/d";
}

QString LogFileArgument(const QStringList& arguments)
{
    int i = 1;
    if (i < arguments.size() && arguments[i] == "/d")
        ++i;
    // Argument 0 is the program, and an argument starting with '-' is an option rather than a
    // file: ["app", "/d", "x.log"] gives "x.log".
    return i < arguments.size() && !arguments[i].startsWith('-') ? arguments[i] : QString();
}

QString RawCommandLine(const QStringList& arguments)
{
    QStringList parts;
    for (int i = 1; i < arguments.size(); ++i)
        parts << (arguments[i].contains(' ') ? '"' + arguments[i] + '"' : arguments[i]);
    return parts.join(' ');
}

CSingleInstance::CSingleInstance(const QString& key) : m_key(key) {}

CSingleInstance::~CSingleInstance()
{
    m_server.close();
}

bool CSingleInstance::Acquire()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_lock = std::make_unique<QLockFile>(dir + "/" + m_key + ".lock");
    m_lock->setStaleLockTime(0); // a crashed copy's lock is taken over
    // tryLock waits up to 100 ms; a lock held by another running copy makes this the second copy.
    if (!m_lock->tryLock(100))
        return false;
    // A server name left by a crashed copy would make listen fail, so it is removed first.
    QLocalServer::removeServer(m_key);
    m_server.listen(m_key);
    // One request per connection, read when the other copy has written it all:
    // "activate", then "open PATH" when it was started with a file.
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                while (s->canReadLine()) {
                    // Bytes, not text: a file name need not be valid in any encoding.
                    const QByteArray line = s->readLine().chopped(1);
                    if (line == "activate" && m_activate)
                        m_activate();
                    else if (line.startsWith("open ") && m_open)
                        m_open(line.mid(5).toStdString());
                }
            });
        }
    });
    return true;
}

bool CSingleInstance::ActivateFirst(const std::string& file)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    // When no first copy accepts the connection within 1000 ms, the result is false.
    if (!socket.waitForConnected(1000))
        return false;
    QByteArray request = "activate\n";
    std::error_code error;
    // The path is made absolute because the first copy's working folder may differ. A path that
    // cannot be resolved, or that holds a newline (which ends a request line), is left out, and
    // only "activate" is sent.
    const std::string absolute = file.empty() ? file : Utf8FromPath(std::filesystem::absolute(PathFromUtf8(file), error).lexically_normal());
    if (!absolute.empty() && !error && absolute.find('\n') == std::string::npos)
        request += "open " + QByteArray::fromStdString(absolute) + "\n";
    socket.write(request);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
}

int TakeSimulateOption(QStringList& arguments, QString& error)
{
    const int i = static_cast<int>(arguments.indexOf("--simulate"));
    if (i < 0)
        return 0;
    bool ok = false;
    // A missing or non-numeric count is an error, as is one outside 1 to 64; "--simulate 8"
    // returns 8 and removes both entries.
    const int n = i + 1 < arguments.size() ? arguments[i + 1].toInt(&ok) : 0;
    if (!ok || n < 1 || n > 64) {
        error = "--simulate takes a number of receivers from 1 to 64";
        return -1;
    }
    arguments.remove(i, 2);
    return n;
}

std::optional<Theme> TakeThemeOption(QStringList& arguments, QString& error)
{
    const int i = static_cast<int>(arguments.indexOf("--theme"));
    if (i < 0)
        return std::nullopt;
    // A missing name after --theme is reported like an unknown one.
    const std::optional<Theme> theme = i + 1 < arguments.size() ? ThemeNamed(arguments[i + 1]) : std::nullopt;
    if (!theme) {
        error = "--theme takes system, light or dark";
        return std::nullopt;
    }
    arguments.remove(i, 2);
    return theme;
}

bool TakePublishArguments(QStringList& arguments, PublishRequest& request, QString& error)
{
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    std::string why;
    if (!TakePublishOptions(args, request, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    // Argument 0 is kept out of the parse and put back first; on failure the arguments are left as
    // they were.
    QStringList rest{arguments.value(0)};
    for (const std::string& a : args)
        rest << QString::fromStdString(a);
    arguments = rest;
    return true;
}

} // namespace zr

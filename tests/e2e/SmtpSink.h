/*
 * A test owns one CSmtpSink: the constructor binds a listening socket and starts a thread running
 * Serve, which takes one connection at a time and hands it to Converse. Converse answers each
 * command line, and each message ended by the lone dot is appended to m_mails under m_mutex. Mails
 * copies that list under the same lock, so a test can poll it while the thread writes. The
 * destructor sets m_stop, joins the thread and only then closes the listening socket, so Serve
 * never polls a closed descriptor.
 */
#pragma once
// A mail server of a test's own on 127.0.0.1: it takes every message it is
// given (no TLS, no login) and keeps them, each with the time it arrived.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zr::test {

struct SunkMail {
    std::string data; // headers and body, as sent after DATA
    std::chrono::steady_clock::time_point at;
};

class CSmtpSink {
public:
    CSmtpSink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // sin_port stays 0, so bind takes any free port, and getsockname reads back which one it
        // was.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        ::listen(m_listen, 8);
        // Started last, once m_listen and m_port are set, since Serve reads them at once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~CSmtpSink()
    {
        m_stop = true;
        // Serve sees m_stop within its 100 ms poll, but a connection in progress is noticed only
        // before its next read wait, which can take up to 5 s.
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    std::vector<SunkMail> Mails()
    {
        std::lock_guard lock(m_mutex);
        return m_mails;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The short timeout is what lets the loop re-check m_stop while no one connects.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c >= 0) {
                // Served inline: a second client waits in the listen backlog until this one ends.
                Converse(c);
                ::close(c);
            }
        }
    }
    // One client, line by line: greeting, envelope, DATA up to the lone dot.
    void Converse(int c)
    {
        Say(c, "220 sink ESMTP\r\n");
        std::string buffer, data;
        bool inData = false;
        for (;;) {
            const std::size_t eol = buffer.find("\r\n");
            if (eol == std::string::npos) {
                pollfd p{c, POLLIN, 0};
                char chunk[4096];
                // Stop, five silent seconds or a closed peer end the talk, and a message still
                // lacking its dot is never stored.
                if (m_stop || ::poll(&p, 1, 5000) <= 0)
                    return;
                const ssize_t n = ::read(c, chunk, sizeof chunk);
                if (n <= 0)
                    return;
                buffer.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            const std::string line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            if (inData) {
                if (line == ".") {
                    inData = false;
                    std::lock_guard lock(m_mutex);
                    // The time is taken when the dot arrives, not when DATA began.
                    m_mails.push_back({data, std::chrono::steady_clock::now()});
                    data.clear();
                    Say(c, "250 taken\r\n");
                } else {
                    // Dot-unstuffing: "..x" is kept as ".x". Lines are joined with "\n", not CRLF.
                    data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\n";
                }
            } else if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                Say(c, "250 sink\r\n");
            } else if (line == "DATA") {
                inData = true;
                Say(c, "354 go on\r\n");
            } else if (line == "QUIT") {
                Say(c, "221 bye\r\n");
                return;
            } else {
                // MAIL, RCPT, RSET and any other command get 250, so no address is ever refused.
                Say(c, "250 ok\r\n");
            }
        }
    }
    static void Say(int c, const char* text) { [[maybe_unused]] const ssize_t n = ::write(c, text, std::char_traits<char>::length(text)); }

    int m_listen = -1;
    int m_port = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<SunkMail> m_mails;
    std::thread m_thread;
};

} // namespace zr::test

/*
 * Runs a small line-based server on one thread: serve() polls the sockets, gathers each client's
 * bytes into lines and sends back what answer() makes of them. The listener and the client list
 * belong to that thread while it runs; the constructor binds before starting it and the destructor
 * closes them after joining it. The misbehaviours are atomics read as the loop goes, while the
 * mode and the value function are guarded by mutex_.
 */
#pragma once

// A bench meter of our own on 127.0.0.1: it answers libsigrok's scpi-dmm driver as an
// Agilent 34405A does over a raw TCP socket (*IDN?, *OPC?, CONF?, READ?). Loopback only, an
// ephemeral port, a few connections at a time and a limited life; it stops when destroyed.
// Tests change what it reads and how it misbehaves while it runs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::test {

class FakeMeter {
public:
    enum class Mode { DcVolts, AcVolts, Ohms, DcAmperes };

    FakeMeter() {
        // Port 0 lets the system pick a free one. Binding comes before the thread starts, so
        // conn() can name the port as soon as the constructor returns.
        listen_on(0);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeMeter() {
        // The thread must be gone before the sockets are closed below, since it polls and reads
        // them without a lock.
        quit_ = true;
        thread_.join();
        for (const Client& c : clients_)
            ::close(c.fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    FakeMeter(const FakeMeter&) = delete;
    FakeMeter& operator=(const FakeMeter&) = delete;

    int port() const { return port_; }
    std::string conn() const { return "tcp-raw/127.0.0.1/" + std::to_string(port_); }
    std::string spec() const { return "scpi-dmm:conn=" + conn(); }

    // The value READ? gives; n counts the READ? answered so far.
    void set_values(std::function<double(int n)> values) {
        const std::lock_guard lock(mutex_);
        // The function is later called with mutex_ held, so it must not call set_values() or
        // set_mode() itself.
        values_ = std::move(values);
    }
    void set_value(double v) {
        set_values([v](int) { return v; });
    }
    void set_mode(Mode mode) {
        const std::lock_guard lock(mutex_);
        mode_ = mode;
    }
    // Reads what it is sent and answers nothing, connections left open.
    void set_silent(bool silent) { silent_ = silent; }
    // Falls silent after answering n READ? (0: never).
    void set_silent_after(int n) { silent_after_ = n; }
    // Every n-th READ? answers text that is no number, or an overload (0: never).
    void set_garbage_every(int n) { garbage_every_ = n; }
    void set_overload_every(int n) { overload_every_ = n; }
    // Unplugged: the connections close and new ones are refused, until plugged in again.
    void set_unplugged(bool unplugged) { unplugged_ = unplugged; }

    int reads() const { return reads_; }
    int connections() const { return connections_; }

private:
    // in holds what has arrived of a command whose newline has not.
    struct Client {
        int fd;
        std::string in;
    };
    static constexpr int kMaxClients = 4;
    static constexpr int kMaxConnections = 200;
    static constexpr auto kLife = std::chrono::seconds(120);

    void listen_on(int port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Plugging in again binds the same port, which connections closed shortly before could
        // otherwise still block.
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 4) != 0) {
            std::perror("fake meter");
            ::close(listener_);
            listener_ = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        // Reads back the port the system chose; when called with a port already known it stores
        // the same number.
        port_ = ntohs(a.sin_port);
    }

    // Reads mode_, so the caller must hold mutex_.
    std::string conf() {
        switch (mode_) {
        case Mode::DcVolts:
            return "\"VOLT +1.000000E+01,+1.000000E-03\"";
        case Mode::AcVolts:
            return "\"VOLT:AC +1.000000E+01,+1.000000E-03\"";
        case Mode::Ohms:
            return "\"RES +1.000000E+02,+1.000000E-02\"";
        case Mode::DcAmperes:
            return "\"CURR +1.000000E-01,+1.000000E-05\"";
        }
        return {};
    }

    // The answer to one command line; empty for a command that has none.
    std::string answer(const std::string& line) {
        const std::lock_guard lock(mutex_);
        if (line == "*IDN?")
            return "Agilent Technologies,34405A,MY00000042,1.02-1.00";
        if (line == "*OPC?")
            return "1";
        if (line == "CONF?")
            return conf();
        if (line == "READ?") {
            // With 3, the READ? numbered 0, 1 and 2 are answered and the fourth turns silent_ on,
            // which from then on stops the other commands too.
            if (silent_after_ > 0 && reads_ >= silent_after_) {
                silent_ = true;
                return {};
            }
            const int n = reads_++;
            // n counts from zero, hence the + 1: with 3, the third and sixth READ? are spoiled.
            // They still count as reads, and garbage wins where an overload falls due as well.
            if (garbage_every_ > 0 && (n + 1) % garbage_every_ == 0)
                return "#&!garbage";
            if (overload_every_ > 0 && (n + 1) % overload_every_ == 0)
                return "+9.90000000E+37";
            char text[64];
            // 4.9 goes out as +4.90000000E+00; with no function set the reading is zero.
            std::snprintf(text, sizeof text, "%+.8E", values_ ? values_(n) : 0.0);
            return text;
        }
        return {};
    }

    void serve() {
        const auto end = std::chrono::steady_clock::now() + kLife;
        while (!quit_ && std::chrono::steady_clock::now() < end) {
            if (unplugged_) {
                for (const Client& c : clients_)
                    ::close(c.fd);
                clients_.clear();
                if (listener_ >= 0) {
                    ::close(listener_);
                    listener_ = -1;
                }
            } else if (listener_ < 0) {
                // Plugged in again: the port is the one used before, so a conn() string handed out
                // earlier still works.
                listen_on(port_);
            }
            std::vector<pollfd> fds;
            if (listener_ >= 0)
                fds.push_back({listener_, POLLIN, 0});
            for (const Client& c : clients_)
                fds.push_back({c.fd, POLLIN, 0});
            // The 20 ms limit is what lets the loop notice quit_ or a change of unplugged_ when no
            // client sends. While unplugged the list is empty and this is only a pause.
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            std::size_t i = 0;
            // i++ steps over the listener's entry whether or not it has an event, leaving i at the
            // first client's.
            if (listener_ >= 0 && (fds[i++].revents & POLLIN)) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                // A connection over either limit is accepted and closed at once, so it does not
                // linger in the queue; it is not counted in connections_.
                if (fd >= 0 && (clients_.size() >= kMaxClients || connections_ >= kMaxConnections))
                    ::close(fd);
                else if (fd >= 0) {
                    // Sends each short answer at once instead of holding it back to join it with
                    // later data.
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    clients_.push_back({fd, {}});
                    ++connections_;
                }
            }
            // i walks the polled entries and k the clients. A client accepted in this round stands
            // at the end of clients_ without an entry, so it is first read in the next round.
            for (std::size_t k = 0; i < fds.size(); ++i) {
                Client& c = clients_[k];
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    ++k;
                    continue;
                }
                char buffer[512];
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(c.fd);
                    // k stays where it is, because the next client moves into the freed place
                    // while i goes on to that client's entry.
                    clients_.erase(clients_.begin() + static_cast<long>(k));
                    continue;
                }
                c.in.append(buffer, static_cast<std::size_t>(n));
                if (c.in.size() > 4096)
                    c.in.clear(); // no command is that long
                std::size_t eol;
                // One recv may bring several commands or part of one; whole lines are taken here
                // and the rest waits in c.in.
                while ((eol = c.in.find('\n')) != std::string::npos) {
                    std::string line = c.in.substr(0, eol);
                    c.in.erase(0, eol + 1);
                    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                        line.pop_back();
                    // Checked for each line, as answer() may have turned it on for the line
                    // before. The command is already removed, so it gets no late answer once the
                    // meter speaks again.
                    if (silent_)
                        continue;
                    const std::string reply = answer(line);
                    if (!reply.empty()) {
                        // One send per answer: the raw transport takes one read as one answer.
                        const std::string out = reply + "\n";
                        ::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
                    }
                }
                ++k;
            }
        }
    }

    std::thread thread_;
    // -1 while there is no listening socket: unplugged, or the bind or listen failed.
    int listener_ = -1;
    int port_ = 0;
    std::vector<Client> clients_;
    std::mutex mutex_;
    std::function<double(int)> values_;
    Mode mode_ = Mode::DcVolts;
    std::atomic<int> reads_{0};
    std::atomic<bool> quit_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> unplugged_{false};
    std::atomic<int> silent_after_{0};
    std::atomic<int> garbage_every_{0};
    std::atomic<int> overload_every_{0};
    std::atomic<int> connections_{0};
};

} // namespace qor::test

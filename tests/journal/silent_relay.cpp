#include "silent_relay.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int connect_to(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// One client's connection and, while the relay forwards, the server's.
struct Pair {
    int client = -1;
    int server = -1;
};

} // namespace

SilentRelay::SilentRelay(int target_port)
    : target_port_(target_port)
    , silent_(target_port == 0)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0
        || ::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the relay cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { loop(); });
}

SilentRelay::~SilentRelay()
{
    const char stop = 0;
    (void)!::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void SilentRelay::loop()
{
    std::vector<Pair> pairs;
    for (;;) {
        std::vector<pollfd> watched { { wake_[0], POLLIN, 0 }, { listener_, POLLIN, 0 } };
        for (const Pair& pair : pairs) {
            watched.push_back({ pair.client, POLLIN, 0 });
            watched.push_back({ pair.server, POLLIN, 0 });
        }
        if (::poll(watched.data(), watched.size(), 100) < 0)
            break;
        if (watched[0].revents != 0)
            break;
        // Only the pairs polled have their events in `watched`: one accepted now waits for the next turn.
        const std::size_t polled = pairs.size();
        if ((watched[1].revents & POLLIN) != 0) {
            if (const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); client >= 0)
                pairs.push_back({ client, silent_ ? -1 : connect_to(target_port_) });
        }
        char buffer[16384];
        for (std::size_t i = 0; i < polled; ++i) {
            Pair& pair = pairs[i];
            for (const auto& [from, to] :
                { std::pair(pair.client, pair.server), std::pair(pair.server, pair.client) }) {
                const pollfd& seen = watched[2 + 2 * i + (from == pair.client ? 0 : 1)];
                if (from < 0 || (seen.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t got = ::read(from, buffer, sizeof buffer);
                if (got <= 0) {
                    // The client gone, or the server while forwarding: the pair
                    // ends. A server gone while silent leaves the client waiting.
                    if (from == pair.client || !silent_) {
                        ::close(pair.client);
                        if (pair.server >= 0)
                            ::close(pair.server);
                        pair = {};
                    } else {
                        ::close(pair.server);
                        pair.server = -1;
                    }
                    break;
                }
                // Silent: swallowed, so that the sender's writes go through and it waits for an answer.
                if (!silent_ && to >= 0)
                    (void)!::write(to, buffer, std::size_t(got));
            }
        }
        std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0; });
    }
    for (const Pair& pair : pairs) {
        ::close(pair.client);
        if (pair.server >= 0)
            ::close(pair.server);
    }
}

void passwords_for_any_port(const std::string& folder)
{
    const char* original = std::getenv("PGPASSFILE");
    if (original == nullptr)
        return;
    std::ifstream in(original);
    const std::string copy = folder + "/pgpass";
    std::ofstream out(copy);
    std::string line;
    while (std::getline(in, line)) {
        // host:port:database:user:password
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first != std::string::npos && second != std::string::npos)
            line = line.substr(0, first + 1) + "*" + line.substr(second);
        out << line << '\n';
    }
    out.close();
    ::chmod(copy.c_str(), 0600);
    ::setenv("PGPASSFILE", copy.c_str(), 1);
}

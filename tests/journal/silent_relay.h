#pragma once

#include <atomic>
#include <string>
#include <thread>

// A relay on 127.0.0.1 in front of a server, for the faults of a computer
// room's network: it passes bytes both ways until told to go silent, and then
// swallows what it is sent and answers nothing, keeping every connection open,
// as a pulled cable or a dead switch behind the first hop look to a client.
// With `target_port` 0 it is silent from the start: a server that accepts
// connections and never answers.
class SilentRelay {
public:
    // Throws std::runtime_error when it cannot listen.
    explicit SilentRelay(int target_port);
    ~SilentRelay();

    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    // The port it listens on.
    int port() const { return port_; }

    void go_silent() { silent_ = true; }

private:
    void loop();

    int target_port_;
    int listener_ = -1;
    int wake_[2] = { -1, -1 };
    int port_ = 0;
    std::atomic<bool> silent_ { false };
    std::thread thread_;
};

// libpq finds a password by the port it connects to: copies the password file
// that PGPASSFILE names to `folder` with every port made a wildcard, and points
// PGPASSFILE there, so that a connection through a relay finds it too.
void passwords_for_any_port(const std::string& folder);

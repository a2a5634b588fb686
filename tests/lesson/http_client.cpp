#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

HttpResponse parse(const std::string& raw)
{
    HttpResponse response;
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos)
        return response;
    response.status = std::atoi(raw.c_str() + 9);
    std::size_t at = raw.find("\r\n") + 2;
    while (at < end) {
        const std::size_t eol = raw.find("\r\n", at);
        const std::string line = raw.substr(at, eol - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            response.headers[lower(line.substr(0, colon))] = value;
        }
        at = eol + 2;
    }
    response.body = raw.substr(end + 4);
    if (lower(response.header("transfer-encoding")) == "chunked") {
        std::string body;
        std::size_t pos = 0;
        while (pos < response.body.size()) {
            const std::size_t eol = response.body.find("\r\n", pos);
            if (eol == std::string::npos)
                break;
            const std::size_t size = std::stoul(response.body.substr(pos, eol - pos), nullptr, 16);
            if (size == 0)
                break;
            body += response.body.substr(eol + 2, size);
            pos = eol + 2 + size + 2;
        }
        response.body = body;
    }
    return response;
}

} // namespace

std::string HttpResponse::header(const std::string& name) const
{
    const auto found = headers.find(lower(name));
    return found == headers.end() ? std::string() : found->second;
}

HttpResponse send_raw(int port, const std::string& raw, std::chrono::milliseconds timeout)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string received;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < raw.size()) {
            const ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += std::size_t(n);
        }
        const auto until = std::chrono::steady_clock::now() + timeout;
        char buffer[16384];
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd wait { fd, POLLIN, 0 };
            if (::poll(&wait, 1, int(left.count())) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return parse(received);
}

HttpResponse HttpSession::request(
    const std::string& method, const std::string& path, const std::string& body, const std::string& type)
{
    std::string raw = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_)
        + "\r\nUser-Agent: " + agent_ + "\r\nConnection: close\r\n";
    if (!cookie.empty())
        raw += "Cookie: " + cookie + "\r\n";
    if (method == "POST")
        raw += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    raw += "\r\n" + body;
    HttpResponse response = send_raw(port_, raw);
    const std::string set = response.header("set-cookie");
    if (!set.empty()) {
        const std::string pair = set.substr(0, set.find(';'));
        cookie = pair.substr(pair.find('=') + 1).empty() ? std::string() : pair;
    }
    return response;
}

HttpResponse HttpSession::get(const std::string& path) { return request("GET", path, {}, {}); }

HttpResponse HttpSession::post(const std::string& path, const std::string& form)
{
    return request("POST", path, form, "application/x-www-form-urlencoded");
}

HttpResponse HttpSession::post_json(const std::string& path, const std::string& json)
{
    HttpResponse response = request("POST", path, json, "application/json");
    // The program's own pupil mode takes its token from the join's reply.
    static const std::regex token(R"re("token":"([0-9a-f]{32})")re");
    std::smatch match;
    if (path == "/api/join" && std::regex_search(response.body, match, token))
        cookie = "urok=" + match[1].str();
    return response;
}

HttpResponse HttpSession::join(
    const std::string& code, const std::string& name, const std::string& class_name, int test)
{
    return post("/join",
        "code=" + form_encoded(code) + "&name=" + form_encoded(name) + "&class=" + form_encoded(class_name)
            + "&test=" + std::to_string(test));
}

std::string form_encoded(const std::string& text)
{
    std::string encoded;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += char(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

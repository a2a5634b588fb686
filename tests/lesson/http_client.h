#pragma once

#include <chrono>
#include <map>
#include <string>

// A small blocking HTTP/1.1 client over a socket to 127.0.0.1, for tests and
// benchmarks of the lesson server: one request per connection, or raw bytes
// for requests no real client would send.

struct HttpResponse {
    int status = 0; // 0: no response (refused, closed, timed out)
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;

    std::string header(const std::string& name) const;
};

// Sends `raw` as it is to 127.0.0.1:`port` and reads the response until the
// server closes the connection or `timeout` passes.
HttpResponse send_raw(int port, const std::string& raw, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A browser of one pupil: keeps the attempt's cookie between requests.
class HttpSession {
public:
    explicit HttpSession(int port, std::string agent = "test-browser")
        : port_(port)
        , agent_(std::move(agent))
    {
    }

    HttpResponse get(const std::string& path);
    // `form`: an application/x-www-form-urlencoded body, e.g. "q=1&choice=0".
    HttpResponse post(const std::string& path, const std::string& form);
    // A JSON body, as the program's own pupil mode sends; a join's token becomes the cookie.
    HttpResponse post_json(const std::string& path, const std::string& json);

    // Joins with this code, name and class; returns the response to the join.
    HttpResponse join(const std::string& code, const std::string& name, const std::string& class_name, int test = 0);

    std::string cookie; // "urok=<token>" or empty

private:
    HttpResponse request(
        const std::string& method, const std::string& path, const std::string& body, const std::string& type);

    int port_;
    std::string agent_;
};

// `text` percent-encoded for a form field.
std::string form_encoded(const std::string& text);

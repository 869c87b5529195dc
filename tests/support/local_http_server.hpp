// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: it serves canned replies by
// path on a port of its own and can misbehave on purpose (never answer, send a huge body).
// Every connection is answered on its own thread and closed after one reply.
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ardun::testing {

struct HttpReply {
    enum class Kind {
        Answer,       // status, headers and body
        NeverAnswer,  // read the request, then say nothing until the client gives up
        Stream,       // `streamBytes` bytes of filler after the headers
    };
    Kind kind = Kind::Answer;
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t streamBytes = 0;
    bool announceLength = true;  // Stream: send Content-Length (else the close ends the body)

    static HttpReply text(std::string body, std::string type = "text/xml");
    static HttpReply error(int code);
    static HttpReply redirect(std::string location);
    static HttpReply never();
    static HttpReply stream(std::size_t bytes, bool announceLength);
    // The file's bytes, typed by its extension; a missing file fails the caller's test.
    static HttpReply file(const std::string& path);
};

class LocalHttpServer {
  public:
    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    // Replies for a path (the query is ignored); unknown paths answer 404.
    void route(const std::string& path, HttpReply reply);
    // Requests seen for a path so far.
    int hits(const std::string& path) const;

  private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, HttpReply> routes_;
    std::map<std::string, int> hits_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace ardun::testing

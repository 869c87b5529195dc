/*
 * Builds canned replies and serves them over loopback sockets. The constructor opens a listening
 * socket and a wake pipe, then starts the accept thread, which gives each accepted client a thread
 * running serve. That thread reads one request head, counts the path, copies the matching reply
 * out of the route table and sends it. Routes, hit counts and the connection list share one mutex,
 * while the stop flag is atomic. Shutdown sets the flag and writes one pipe byte that nobody
 * reads, so it stays visible to each thread that polls the pipe.
 */
#include "local_http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ardun::testing {

namespace {

// Codes outside the list still get a phrase, so error(503) has the body "503 Status".
const char* reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// send may accept only part of the data, so the loop advances past what went out. MSG_NOSIGNAL
// turns a closed peer into a false return instead of a SIGPIPE that would end the test process.
bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

std::string typeOf(const std::string& path) {
    auto ends = [&](const char* ext) { return path.ends_with(ext); };
    if (ends(".xml")) return "text/xml";
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    return "application/octet-stream";
}

}  // namespace

HttpReply HttpReply::text(std::string body, std::string type) {
    HttpReply r;
    r.body = std::move(body);
    r.contentType = std::move(type);
    return r;
}

HttpReply HttpReply::error(int code) {
    HttpReply r;
    r.status = code;
    r.body = std::to_string(code) + " " + reason(code) + "\n";
    return r;
}

HttpReply HttpReply::redirect(std::string location) {
    HttpReply r;
    r.status = 302;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

HttpReply HttpReply::never() {
    HttpReply r;
    r.kind = Kind::NeverAnswer;
    return r;
}

// Only the size is stored. serve makes the filler while sending, so a huge body costs no memory
// here.
HttpReply HttpReply::stream(size_t bytes, bool announceLength) {
    HttpReply r;
    r.kind = Kind::Stream;
    r.streamBytes = bytes;
    r.announceLength = announceLength;
    return r;
}

// Reads the file when the reply is made, so later changes on disk do not reach clients.
HttpReply HttpReply::file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("no file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return text(ss.str(), typeOf(path));
}

LocalHttpServer::LocalHttpServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot open a socket");
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel
    // runs do not collide.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") +
                                 std::strerror(errno));
    port_ = ntohs(addr.sin_port);
    // Started last, because the thread polls the listening socket and the pipe at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    char c = 1;
    [[maybe_unused]] ssize_t w = ::write(wakePipe_[1], &c, 1);
    // Once the acceptor has ended, nothing adds to connections_, so the list swapped out below is
    // complete.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        // The threads are joined outside the lock: serve takes the same mutex, and joining while
        // holding it would deadlock.
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& t : connections) t.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::route(const std::string& path, HttpReply reply) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(reply);
}

int LocalHttpServer::hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = hits_.find(path);
    // Looked up with find so that asking about an unseen path adds no entry.
    return it == hits_.end() ? 0 : it->second;
}

void LocalHttpServer::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A client that stops reading cannot hold a reply (and the server's shutdown) forever.
        timeval sendLimit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        std::lock_guard lock(mutex_);
        // The lambda owns fd and closes it after serve, whichever return serve takes.
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LocalHttpServer::serve(int fd) {
    // The request head, up to its blank line (bounded).
    std::string head;
    char buf[4096];
    // The cap is tested before each read, so the head can end at up to 65535 + 4096 = 69631 bytes.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<size_t>(n));
    }
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    // "/a.xml?x=1" becomes "/a.xml". Without a "?", find gives npos and the whole target is kept.
    std::string path = target.substr(0, target.find('?'));

    HttpReply reply = HttpReply::error(404);
    {
        // The reply is copied under the lock and sent without it, so a slow client does not block
        // route, hits or other connections. Unknown paths are counted too.
        std::lock_guard lock(mutex_);
        ++hits_[path];
        if (auto it = routes_.find(path); it != routes_.end()) reply = it->second;
    }

    if (reply.kind == HttpReply::Kind::NeverAnswer) {
        // Wait until the client hangs up or the server stops.
        for (;;) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
            // Further bytes from the client are dropped; zero or an error means it has gone.
            if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
    }

    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) +
                      "\r\nConnection: close\r\nContent-Type: " + reply.contentType + "\r\n";
    for (auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    if (reply.kind == HttpReply::Kind::Stream) {
        if (reply.announceLength)
            out += "Content-Length: " + std::to_string(reply.streamBytes) + "\r\n";
        out += "\r\n";
        if (!sendAll(fd, out.data(), out.size())) return;
        std::string chunk(64 * 1024, 'x');
        // Reuses one 64 KiB block: 100000 bytes go out as 65536 and then 34464. The stop flag is
        // checked between blocks so that shutdown can cut a long body short.
        for (size_t left = reply.streamBytes; left > 0 && !stopping_;) {
            size_t n = std::min(left, chunk.size());
            if (!sendAll(fd, chunk.data(), n)) return;
            left -= n;
        }
        return;
    }
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
    sendAll(fd, out.data(), out.size());
}

}  // namespace ardun::testing

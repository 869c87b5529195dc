/*
 * Downloads text and pictures over HTTP with libcurl, one detached thread per request, and
 * delivers each result on the main thread. getText and getPicture copy the current limits and pass
 * their work to start, which runs it on the new thread and posts the completion to the main
 * thread's queue. The blocking fetch does the transfer, while its callbacks enforce the size cap
 * and stop abandoned requests. Failures travel as an outcome with an error text.
 */
#include "platform/net/http.hpp"

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace ardun::net {

namespace {

// Requests whose worker has not yet posted its result.
std::atomic<int> g_inFlight{0};

std::mutex& limitsMutex() {
    static std::mutex m;
    return m;
}
Limits& currentLimits() {
    static Limits l;
    return l;
}

// Global setup must precede the first handle; call_once also makes a concurrent caller wait until
// it has finished.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared between fetch and its curl callbacks. It lives on fetch's stack, which suffices
// because curl_easy_perform blocks until the last callback has returned.
struct Transfer {
    std::string body;
    std::size_t cap = 0;
    bool overCap = false;
    std::function<bool()> abandoned;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Tested before appending, so the body never exceeds the cap: with a cap of 10 and 8 bytes
    // held, a chunk of 2 fits and a chunk of 3 ends the transfer.
    if (t.body.size() + n > t.cap) {
        t.overCap = true;
        return 0;  // curl stops with a write error
    }
    t.body.append(data, n);
    return n;
}

// Called about once a second even while nothing arrives, so an abandoned request stops soon.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    // Any nonzero value makes curl abort the transfer.
    return t.abandoned && t.abandoned() ? 1 : 0;
}

// The outcome starts as NetworkError, so failure paths in fetch only need to fill in the error
// text.
struct Fetched {
    Outcome outcome = Outcome::NetworkError;
    long status = 0;
    std::string body;
    std::string error;
};

std::string capText(std::size_t bytes) {
    // Whole multiples of 1048576 print as MiB: 2097152 gives "2 MiB", while 1500000 gives "1500000
    // bytes".
    return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                  : std::to_string(bytes) + " bytes";
}

Fetched fetch(const std::string& url, std::size_t cap, const Limits& limits,
              std::function<bool()> abandoned) {
    Fetched out;
    CURL* curl = curl_easy_init();
    if (!curl) {
        out.error = "cannot start a transfer";
        return out;
    }
    Transfer t;
    t.cap = cap;
    t.abandoned = std::move(abandoned);
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string agent = std::string("Ardun/") + ARDUN_VERSION;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects get the same restriction as the first URL, so a server cannot send the transfer on
    // to another scheme such as file.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits.connectTimeoutSeconds * 1000));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(limits.totalTimeoutSeconds * 1000));
    // A body announced as too large is refused before any of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap));
    // Transfers run on worker threads, where curl's use of signals for timeouts could disturb the
    // rest of the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Curl leaves progress callbacks off by default; without this line onProgress would never run
    // and abandoned requests would go on until they finish or time out.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode rc = curl_easy_perform(curl);
    // Must be read before the handle is cleaned up. It stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_easy_cleanup(curl);

    // Curl counts a 404 as a completed transfer, so error statuses are sorted out here and their
    // body is dropped.
    if (rc == CURLE_OK && out.status >= 400) {
        out.outcome = Outcome::HttpError;
        out.error = "HTTP status " + std::to_string(out.status);
    } else if (rc == CURLE_OK) {
        out.outcome = Outcome::Success;
        out.body = std::move(t.body);
    } else if (t.overCap || rc == CURLE_FILESIZE_EXCEEDED) {
        // Covers both ways of exceeding the cap: a size announced up front, and one noticed by
        // onBody while data arrives.
        out.error = "body larger than " + capText(cap);
    } else {
        // Curl does not fill the buffer for every failure, hence the generic text as a fallback.
        out.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    }
    return out;
}

PictureResponse decodePicture(Fetched f, int maxSide) {
    PictureResponse r;
    r.status = f.status;
    r.outcome = f.outcome;
    r.error = std::move(f.error);
    if (f.outcome != Outcome::Success) return r;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(f.body.data()),
                                        f.body.size());
    int w = 0, h = 0;
    // Set ahead of the checks so that each early return below reports BadContent; only a fully
    // decoded picture turns it back into Success.
    r.outcome = Outcome::BadContent;
    // Reads just the dimensions, so an oversized picture is refused before memory is spent on
    // decoding it.
    if (!probeImageSize(bytes, w, h)) {
        r.error = "not a picture";
        return r;
    }
    if (w > maxSide || h > maxSide) {
        r.error = "picture of " + std::to_string(w) + "x" + std::to_string(h) +
                  " pixels is larger than " + std::to_string(maxSide) + " on a side";
        return r;
    }
    std::string why;
    std::optional<Image> image = decodeImage(bytes, &why);
    if (!image || image->width > maxSide || image->height > maxSide) {
        r.error = image ? "picture larger than its header said" : why;
        return r;
    }
    r.outcome = Outcome::Success;
    r.picture = std::move(*image);
    return r;
}

// Runs `work` on a thread of its own and completes `op` with its result on the main thread.
template <class T>
HttpOp<T> start(std::function<T(std::function<bool()> abandoned)> work) {
    initCurlOnce();
    HttpOp<T> op;
    auto completer = op.completer();
    auto queue = MainThreadQueue::shared();
    // Raised before the thread exists, so the request is already counted when start returns.
    ++g_inFlight;
    std::thread([completer, queue, work = std::move(work)]() mutable {
        T result = work([completer] { return completer.abandoned(); });
        // Posting comes before the count drops, so once the count reads zero every result is
        // already in the queue, though perhaps not yet completed.
        queue->post(
            [completer, r = std::move(result)]() mutable { completer.complete(std::move(r)); });
        --g_inFlight;
    }).detach();
    return op;
}

}  // namespace

Limits limits() {
    std::lock_guard lock(limitsMutex());
    return currentLimits();
}

void setLimits(const Limits& l) {
    std::lock_guard lock(limitsMutex());
    currentLimits() = l;
}

HttpOp<TextResponse> getText(const std::string& url) {
    // A copy taken at the call, so a later setLimits affects only new requests.
    const Limits l = limits();
    return start<TextResponse>([url, l](std::function<bool()> abandoned) {
        Fetched f = fetch(url, l.maxTextBytes, l, std::move(abandoned));
        TextResponse r;
        r.outcome = f.outcome;
        r.status = f.status;
        r.body = std::move(f.body);
        r.error = std::move(f.error);
        return r;
    });
}

HttpOp<PictureResponse> getPicture(const std::string& url) {
    const Limits l = limits();
    return start<PictureResponse>([url, l](std::function<bool()> abandoned) {
        // Decoding happens on the worker as well, which keeps large pictures from stalling the
        // main thread.
        return decodePicture(fetch(url, l.maxPictureBytes, l, std::move(abandoned)),
                             l.maxPictureSide);
    });
}

int requestsInFlight() { return g_inFlight.load(); }

}  // namespace ardun::net

// HTTP GET of a text body or a picture, on libcurl. A request runs on a thread of its own;
// its result reaches the main thread through the main-thread queue, so a routine awaits it
// like any other async operation:
//
//   net::HttpOp<net::TextResponse> feed = net::getText(url);
//   co_await feed;
//   if (!feed.value().ok()) ...
//
// Safe by default, whatever the address came from: only http and https (redirects too, at
// most five), TLS peer and host checked, a connect timeout and a whole-request timeout (an
// expired one is a network error), and a cap on the body (text and pictures each have
// their own). A picture is decoded before it is handed back and refused when it does not
// decode or is larger than the limit on either side; a refusal reads like a failed download.
// A request whose result nobody waits for any more (its routine ended) stops early.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/routine.hpp"
#include "platform/render/image.hpp"

namespace ardun::net {

struct Limits {
    double connectTimeoutSeconds = 5;
    double totalTimeoutSeconds = 15;
    std::size_t maxTextBytes = std::size_t(1) << 20;
    std::size_t maxPictureBytes = std::size_t(8) << 20;
    int maxRedirects = 5;
    int maxPictureSide = 4096;  // pixels, either side
};

// The limits new requests take; tests and benchmarks shorten the timeouts.
Limits limits();
void setLimits(const Limits& l);

enum class Outcome {
    Success,
    NetworkError,  // no connection, refused address or redirect, timeout, body over the cap
    HttpError,     // the server answered with a status of 400 or above
    BadContent,    // a picture that does not decode or is too large
};

struct TextResponse {
    Outcome outcome = Outcome::NetworkError;
    long status = 0;    // the HTTP status, 0 when none came
    std::string body;   // Success only
    std::string error;  // what went wrong, for the log
    bool ok() const { return outcome == Outcome::Success; }
};

struct PictureResponse {
    Outcome outcome = Outcome::NetworkError;
    long status = 0;
    Image picture;  // Success only: RGBA8, top row first
    std::string error;
    bool ok() const { return outcome == Outcome::Success; }
};

template <class T>
using HttpOp = AsyncOp<T>;

HttpOp<TextResponse> getText(const std::string& url);
HttpOp<PictureResponse> getPicture(const std::string& url);

// Requests whose threads have not finished yet (tests wait for none before they end).
int requestsInFlight();

}  // namespace ardun::net

#include "downloader.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

#include "input/utf8_check.hpp"
#include "log.hpp"
#include "text_util.hpp"

namespace korrin {

namespace {

constexpr const char* LOG_TARGET = "korrin_utils::downloader";

// A layout is a small text file: a body past this size is refused rather
// than held in memory, and a server that stalls cannot hold the caller's
// thread for ever.
constexpr std::size_t MAX_BODY_BYTES = 16 * 1024 * 1024;
constexpr long CONNECT_TIMEOUT_MS = 15'000;
constexpr long TOTAL_TIMEOUT_MS = 120'000;
constexpr long MAX_REDIRECTS = 10;

std::mutex g_fetch_mu;
BlockingFetch g_fetch;

struct Body {
    std::string bytes;
    bool too_large = false;
};

std::size_t append_chunk(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    const std::size_t n = size * count;
    if (body->bytes.size() + n > MAX_BODY_BYTES) {
        body->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    body->bytes.append(data, n);
    return n;
}

DownloaderError error(DownloaderError::Kind kind, std::string text) { return DownloaderError{kind, std::move(text)}; }

std::string too_large_text() {
    return "the response body is larger than the limit of " + std::to_string(MAX_BODY_BYTES) + " bytes";
}

Result<std::string, DownloaderError> network_fetch(const std::string& url) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return Err(error(DownloaderError::Kind::Request, curl_easy_strerror(global)));

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return Err(error(DownloaderError::Kind::Request, "failed to create the HTTP client"));
    CURL* h = handle.get();

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/octet-stream"), &curl_slist_free_all);
    if (!headers) return Err(error(DownloaderError::Kind::HttpError, "failed to build the request headers"));

    Body body;
    char detail[CURL_ERROR_SIZE] = {0};
    // Only the web's own schemes: a layout "URL" must never read a local
    // file or speak another protocol, not even after a redirect.
    const bool set_up =
        curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_TIMEOUT_MS) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, TOTAL_TIMEOUT_MS) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_BODY_BYTES)) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_chunk) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail) == CURLE_OK;
    if (!set_up) return Err(error(DownloaderError::Kind::Request, "failed to configure the HTTP client"));

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED) return Err(error(DownloaderError::Kind::Io, too_large_text()));
        std::string text = detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(rc));
        text += " (" + url + ")";
        if (rc == CURLE_URL_MALFORMAT || rc == CURLE_UNSUPPORTED_PROTOCOL) {
            return Err(error(DownloaderError::Kind::HttpError, std::move(text)));
        }
        if (rc == CURLE_WRITE_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE) {
            return Err(error(DownloaderError::Kind::Io, std::move(text)));
        }
        return Err(error(DownloaderError::Kind::Request, std::move(text)));
    }
    log_at(LogLevel::Debug, LOG_TARGET, "Download complete");
    if (!is_valid_utf8(body.bytes)) {
        return Err(error(DownloaderError::Kind::InvalidUrlBody, "the response body is not valid UTF-8"));
    }
    return std::move(body.bytes);
}

}  // namespace

std::string DownloaderError::message() const {
    switch (kind) {
        case Kind::Request: return "RequestError: " + payload;
        case Kind::HttpError: return "HttpError: " + payload;
        case Kind::Io: return "IoError: " + payload;
        case Kind::NotFoundFileName: return "File name cannot be found in URL: " + payload;
        case Kind::InvalidUrlBody: return "Failed to parse URL body: " + payload;
    }
    return payload;
}

std::string DownloaderError::debug() const {
    const char* name = "Request";
    switch (kind) {
        case Kind::Request: name = "Request"; break;
        case Kind::HttpError: name = "HttpError"; break;
        case Kind::Io: name = "Io"; break;
        case Kind::NotFoundFileName: name = "NotFoundFileName"; break;
        case Kind::InvalidUrlBody: name = "InvalidUrlBody"; break;
    }
    return std::string(name) + "(" + debug_quote(payload) + ")";
}

BlockingFetch set_blocking_fetch(BlockingFetch fetch) {
    std::lock_guard lock(g_fetch_mu);
    return std::exchange(g_fetch, std::move(fetch));
}

Result<std::string, DownloaderError> Downloader::download_without_cache_blocking(const std::string& url) {
    BlockingFetch fetch;
    {
        std::lock_guard lock(g_fetch_mu);
        fetch = g_fetch;
    }
    return fetch ? fetch(url) : network_fetch(url);
}

}  // namespace korrin

#include "downloader.hpp"

#include <mutex>
#include <utility>

#include "text_util.hpp"

namespace korrin {

namespace {

std::mutex g_fetch_mu;
BlockingFetch g_fetch;

Result<std::string, DownloaderError> network_fetch(const std::string& url) {
    return Err(DownloaderError{DownloaderError::Kind::Request, "no HTTP client is available to fetch " + url});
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

// Fetching files over HTTP(S): the blocking in-memory fetch that layouts
// given by URL go through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "result.hpp"

namespace korrin {

struct DownloaderError {
    enum class Kind : std::uint8_t { Request, HttpError, Io, NotFoundFileName, InvalidUrlBody };
    Kind kind = Kind::Request;
    std::string payload;

    // "RequestError: {}", "HttpError: {}", "IoError: {}",
    // "File name cannot be found in URL: {}" or "Failed to parse URL body: {}".
    std::string message() const;
    // The kind's name with the payload quoted in parentheses.
    std::string debug() const;
    friend bool operator==(const DownloaderError&, const DownloaderError&) = default;
};

struct Downloader {
    // Fetches an http or https `url` into memory and returns the body as
    // UTF-8 text, blocking the calling thread; nothing is cached. Redirects
    // are followed, certificates are verified, and the fetch is bounded in
    // time and in size.
    static Result<std::string, DownloaderError> download_without_cache_blocking(const std::string& url);
};

// Replaces the network fetch behind `download_without_cache_blocking` (tests
// and hosts without network use it); an empty function restores the network.
using BlockingFetch = std::function<Result<std::string, DownloaderError>(const std::string& url)>;
BlockingFetch set_blocking_fetch(BlockingFetch fetch);

}  // namespace korrin

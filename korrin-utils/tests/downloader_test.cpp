#include <gtest/gtest.h>

#include "downloader.hpp"

namespace korrin {
namespace {

TEST(Downloader, ErrorTexts) {
    using K = DownloaderError::Kind;
    struct Case {
        K kind;
        const char* message;
        const char* debug;
    };
    const Case cases[] = {
        {K::Request, "RequestError: p", "Request(\"p\")"},
        {K::HttpError, "HttpError: p", "HttpError(\"p\")"},
        {K::Io, "IoError: p", "Io(\"p\")"},
        {K::NotFoundFileName, "File name cannot be found in URL: p", "NotFoundFileName(\"p\")"},
        {K::InvalidUrlBody, "Failed to parse URL body: p", "InvalidUrlBody(\"p\")"},
    };
    for (const auto& c : cases) {
        const DownloaderError e{c.kind, "p"};
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.debug(), c.debug);
    }
}

TEST(Downloader, AnInstalledFetchStandsInForTheNetwork) {
    auto old = set_blocking_fetch([](const std::string& url) -> Result<std::string, DownloaderError> {
        return "body of " + url;
    });
    EXPECT_EQ(Downloader::download_without_cache_blocking("http://x/y").value(), "body of http://x/y");
    set_blocking_fetch(std::move(old));
}

}  // namespace
}  // namespace korrin

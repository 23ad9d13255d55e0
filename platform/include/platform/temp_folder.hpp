#pragma once
// A private temporary folder that is removed, with everything in it, when
// its owner goes away.

#include <filesystem>
#include <string_view>

#include "platform/error.hpp"

namespace hy::platform {

class TempFolder {
public:
    // Creates "<TMPDIR or /tmp>/<prefix>-XXXXXX" with mode 0700.
    static Result<TempFolder> create(std::string_view prefix);

    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();
    std::filesystem::path path_;
};

}  // namespace hy::platform

// How structured messages cross a plugin's standard streams: the bytes of
// one encoded message written as a JSON array of byte values and a line end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plugin_pipe.hpp"
#include "result.hpp"

namespace korrin::plugins {

// "[8,1]\r\n" for the bytes 8 and 1; "[]\r\n" for none.
std::string frame_object(std::span<const std::uint8_t> bytes);

// Appends one framed message to an instance's standard input.
Status wasi_write_object(PluginPipe& stdin_pipe, std::span<const std::uint8_t> bytes);

// Takes everything the plugin wrote, as text: invalid UTF-8 becomes U+FFFD
// and every line feed is followed by a carriage return.
std::string wasi_read_string(PluginPipe& stdout_pipe);

// One JSON array of integers 0 to 255 (white space around the elements
// allowed) back into bytes; anything else, or more than `max_bytes`
// elements, is an error.
Result<std::vector<std::uint8_t>> parse_byte_array(std::string_view text, std::size_t max_bytes);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace korrin::plugins

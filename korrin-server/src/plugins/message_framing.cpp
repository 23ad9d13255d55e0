#include "plugins/message_framing.hpp"

#include <charconv>

namespace korrin::plugins {

std::string frame_object(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 4 + 4);
    out.push_back('[');
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(bytes[i]));
        (void)ec;
        out.append(digits, end);
    }
    out.append("]\r\n");
    return out;
}

Status wasi_write_object(PluginPipe& stdin_pipe, std::span<const std::uint8_t> bytes) {
    if (!stdin_pipe.write_text(frame_object(bytes))) {
        return Err(Error::msg("the plugin's input queue is full").context("failed to write string to WASI env"));
    }
    return Ok();
}

namespace {

// Length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    }
    return n;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence(bytes, i);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string wasi_read_string(PluginPipe& stdout_pipe) {
    const std::string text = lossy_utf8(stdout_pipe.drain());
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out.push_back('\r');
    }
    return out;
}

Result<std::vector<std::uint8_t>> parse_byte_array(std::string_view text, std::size_t max_bytes) {
    const auto fail = [](std::string why) { return Err(Error::msg("not a JSON array of bytes: " + std::move(why))); };
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    skip_space();
    if (i >= text.size() || text[i] != '[') return fail("no opening bracket");
    ++i;
    std::vector<std::uint8_t> out;
    skip_space();
    if (i < text.size() && text[i] == ']') {
        ++i;
    } else {
        for (;;) {
            skip_space();
            unsigned value = 0;
            auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
            if (ec != std::errc{} || end == text.data() + i) return fail("an element is not a number");
            if (value > 255) return fail("an element is larger than 255");
            i = static_cast<std::size_t>(end - text.data());
            if (out.size() >= max_bytes) return fail("more than " + std::to_string(max_bytes) + " bytes");
            out.push_back(static_cast<std::uint8_t>(value));
            skip_space();
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (i < text.size() && text[i] == ']') {
                ++i;
                break;
            }
            return fail("missing comma or closing bracket");
        }
    }
    skip_space();
    if (i != text.size()) return fail("text after the closing bracket");
    return out;
}

}  // namespace korrin::plugins

// The messages of the pty writer thread: input for terminals and size changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "instruction_payloads.hpp"
#include "notification_end.hpp"

namespace korrin {

namespace pty_write_instr {

struct Write {
    Bytes bytes;
    std::uint32_t terminal_id = 0;
    std::optional<NotificationEnd> completion;
};
struct ResizePty {
    std::uint32_t terminal_id = 0;
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
    std::optional<std::uint16_t> width_in_pixels;
    std::optional<std::uint16_t> height_in_pixels;
};
struct StartCachingResizes {};
struct ApplyCachedResizes {};
struct Exit {};

}  // namespace pty_write_instr

struct PtyWriteInstruction {
    using Kind = std::variant<pty_write_instr::Write, pty_write_instr::ResizePty, pty_write_instr::StartCachingResizes,
                              pty_write_instr::ApplyCachedResizes, pty_write_instr::Exit>;

    template <class T>
        requires is_variant_alternative_v<std::decay_t<T>, Kind>
    PtyWriteInstruction(T&& v) : kind(std::in_place_type<std::decay_t<T>>, std::forward<T>(v)) {}

    // Out of line, so that only one file pays for the special members of
    // a variant this wide.
    PtyWriteInstruction(PtyWriteInstruction&&) noexcept;
    PtyWriteInstruction& operator=(PtyWriteInstruction&&) noexcept;
    ~PtyWriteInstruction();

    std::string_view name() const;

    Kind kind;
};

std::string debug_string(const PtyWriteInstruction& instruction);

}  // namespace korrin

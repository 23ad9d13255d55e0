// The session socket: frames of a little-endian 32-bit length and a body,
// buffered senders and receivers, connecting, and the exit reasons.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "io_error.hpp"
#include "result.hpp"

namespace korrin {

// Readers refuse a frame announcing more than this before allocating it.
inline constexpr std::uint32_t MAX_FRAME_LEN = 64u * 1024u * 1024u;
inline constexpr std::size_t IPC_BUFFER_SIZE = 8192;

// A connected stream socket seen as a byte stream. Owns its descriptor.
class IpcStream {
public:
    IpcStream() = default;
    explicit IpcStream(int fd) : fd_(fd) {}
    IpcStream(const IpcStream&) = delete;
    IpcStream& operator=(const IpcStream&) = delete;
    IpcStream(IpcStream&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    IpcStream& operator=(IpcStream&& o) noexcept;
    ~IpcStream();

    int fd() const { return fd_; }
    // Bytes read (0 at the end of the stream), or the error.
    Result<std::size_t> read(char* buf, std::size_t len);
    Result<std::size_t> write(const char* buf, std::size_t len);
    Status write_all(const char* buf, std::size_t len);
    Status flush() { return {}; }
    // A duplicate of the descriptor (lowest free number from 3, close-on-exec).
    Result<IpcStream> try_clone_stream() const;

private:
    int fd_ = -1;
};

// The sending end of one connection: frames go through an 8192-byte buffer
// and are flushed whole before `send_frame` returns.
class IpcSender {
public:
    explicit IpcSender(IpcStream stream) : stream_(std::move(stream)) { buf_.reserve(IPC_BUFFER_SIZE); }
    Status send_frame(std::string_view body);
    const IpcStream& stream() const { return stream_; }
    // The receiving end on a duplicate of this sender's descriptor.
    Result<class IpcReceiver> get_receiver() const;

private:
    Status put(const char* data, std::size_t len);
    Status drain();
    IpcStream stream_;
    std::vector<char> buf_;
};

class IpcReceiver {
public:
    explicit IpcReceiver(IpcStream stream) : stream_(std::move(stream)) { buf_.resize(IPC_BUFFER_SIZE); }
    // One frame's body. "clean EOF between frames" (unexpected end of input)
    // when the peer closed between frames; invalid data inside a frame.
    Result<std::string> read_frame();

private:
    // Reads up to `len` bytes into `out`, buffered; 0 at the end.
    Result<std::size_t> read_some(char* out, std::size_t len);
    IpcStream stream_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// Typed ends of a connection for one message family `T`. The family provides
// `std::string encode_message(const T&)` and `Result<T> decode_message(
// std::string_view, std::type_identity<T>)`, found by argument lookup; the
// frame carries the encoded bytes.
template <class T>
class IpcSenderWithContext {
public:
    explicit IpcSenderWithContext(IpcStream stream) : sender_(std::move(stream)) {}
    Status send(const T& message) { return sender_.send_frame(encode_message(message)); }
    const IpcSender& raw() const { return sender_; }

private:
    IpcSender sender_;
};

template <class T>
class IpcReceiverWithContext {
public:
    explicit IpcReceiverWithContext(IpcStream stream) : receiver_(std::move(stream)) {}
    // One whole frame, decoded; framing failures come back unchanged.
    Result<T> recv() {
        auto body = receiver_.read_frame();
        if (!body) return Err(body.error());
        return decode_message(std::string_view(*body), std::type_identity<T>{});
    }

private:
    IpcReceiver receiver_;
};

// True when the error, or any cause in its chain, is a reset, abort, not
// connected, broken pipe or unexpected end of input.
bool ipc_error_is_disconnect(const Error& e);

Result<IpcStream> ipc_connect(const std::filesystem::path& path);
Result<IpcStream> ipc_connect_timeout(const std::filesystem::path& path, std::chrono::milliseconds timeout);

struct ExitReason {
    struct Normal {};
    struct NormalDetached {};
    struct ForceDetached {};
    struct CannotAttach {};
    struct Disconnect {};
    struct WebClientsForbidden {};
    struct KickedByHost {};
    struct CustomExitStatus {
        std::int32_t status;
    };
    struct Error {
        std::string text;
    };
    using Kind = std::variant<Normal, NormalDetached, ForceDetached, CannotAttach, Disconnect, WebClientsForbidden,
                              KickedByHost, CustomExitStatus, Error>;
    Kind kind;

    std::string display() const;
    std::string debug() const;
};

}  // namespace korrin

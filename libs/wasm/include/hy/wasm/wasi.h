#pragma once
// WASI preview 1 for instances of the interpreter: arguments, environment,
// standard streams backed by host objects, preopened folders that the guest
// can never leave, clocks and random numbers from the host.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "hy/wasm/result.h"
#include "hy/wasm/runtime.h"

namespace hy::wasm::wasi {

class InputStream {
 public:
  virtual ~InputStream() = default;
  // Copies up to out.size() bytes; 0 means nothing is available now.
  virtual size_t read(std::span<uint8_t> out) = 0;
  virtual size_t available() = 0;
};

class OutputStream {
 public:
  virtual ~OutputStream() = default;
  // False when the stream refuses the bytes.
  virtual bool write(std::span<const uint8_t> bytes) = 0;
};

// A locked first-in first-out byte queue: the host appends to a guest's
// standard input and drains its standard output through the same object.
class ByteQueue : public InputStream, public OutputStream {
 public:
  // What a guest may leave queued before the host drains it: a write that
  // would pass it is refused whole (the guest sees an I/O error), so the
  // host never frames a cut message. It matches the largest frame the
  // message framing carries.
  static constexpr size_t DEFAULT_CAPACITY = 64u * 1024 * 1024;
  explicit ByteQueue(size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity) {}
  size_t read(std::span<uint8_t> out) override;
  size_t available() override;
  bool write(std::span<const uint8_t> bytes) override;
  std::vector<uint8_t> drain();
  size_t size();

 private:
  size_t capacity_;
  std::mutex mutex_;
  std::deque<uint8_t> bytes_;
};

// Hands every complete line (without its line feed) to a callback; a last
// partial line is handed over when the stream is destroyed.
class LineStream : public OutputStream {
 public:
  explicit LineStream(std::function<void(std::string_view)> on_line) : on_line_(std::move(on_line)) {}
  ~LineStream() override;
  bool write(std::span<const uint8_t> bytes) override;

 private:
  std::mutex mutex_;
  std::string partial_;
  std::function<void(std::string_view)> on_line_;
};

struct Preopen {
  std::string guest_path;  // e.g. "/data"
  std::filesystem::path host_path;
};

struct Config {
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=value"
  std::shared_ptr<InputStream> stdin_stream;    // none: reads give end of file
  std::shared_ptr<OutputStream> stdout_stream;  // none: output is discarded
  std::shared_ptr<OutputStream> stderr_stream;
  std::vector<Preopen> preopens;
};

class Context {
 public:
  // Opens every preopened folder; one that cannot be opened is skipped and
  // reported through `warnings` ("Failed to mount directory ...").
  static Result<std::unique_ptr<Context>> create(Config config, std::vector<std::string>* warnings = nullptr);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }
  // Guest descriptors of the preopened folders, in order.
  std::vector<std::pair<uint32_t, std::string>> preopened() const;

 private:
  Context();
  std::unique_ptr<Impl> impl_;
};

// Registers every preview 1 function under "wasi_snapshot_preview1".
// `context_of` finds the calling instance's context (usually in its store's
// data); it may return null, in which case calls fail with EBADF/ENOSYS.
void add_to_linker(Linker& linker, std::function<Context*(Caller&)> context_of);

// The names of all functions add_to_linker defines.
const std::vector<std::string>& function_names();

}  // namespace hy::wasm::wasi

// X selections over an XCB connection of our own. XCB reports protocol errors
// as values, so a requestor that vanishes mid-transfer never ends the program.
#include "clipboard/x11_selections.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace marrowick::clipboard {
namespace {

using Clock = std::chrono::steady_clock;

struct SetCommand {
  Selection which;
  std::string text;
  std::promise<std::variant<std::monostate, SelectionError>> done;
};
struct GetCommand {
  Selection which;
  std::promise<Loaded> done;
};
struct StopCommand {};
using Command = std::variant<SetCommand, GetCommand, StopCommand>;

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
  auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

struct X11Selections::Impl {
  xcb_connection_t* conn = nullptr;
  xcb_window_t window = 0;
  std::chrono::milliseconds read_timeout{};
  xcb_atom_t clipboard = 0, primary = XCB_ATOM_PRIMARY, utf8 = 0, targets = 0, text = 0, incr = 0, property = 0;
  int wake[2] = {-1, -1};

  std::mutex mutex;
  std::deque<Command> commands;
  std::thread thread;

  // Owned only by the thread.
  std::array<std::optional<std::string>, 2> owned;
  struct PendingGet {
    Selection which;
    std::promise<Loaded> done;
    Clock::time_point deadline;
  };
  std::optional<PendingGet> reading;
  std::deque<GetCommand> waiting_reads;

  xcb_atom_t atom_of(Selection s) const { return s == Selection::Clipboard ? clipboard : primary; }
  std::size_t slot(Selection s) const { return s == Selection::Clipboard ? 0 : 1; }

  void post(Command c) {
    {
      std::lock_guard lock(mutex);
      commands.push_back(std::move(c));
    }
    const char byte = 1;
    (void)!::write(wake[1], &byte, 1);
  }

  void run() {
    bool stopping = false;
    while (!stopping) {
      int timeout = -1;
      if (reading) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(reading->deadline - Clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
      }
      pollfd fds[2] = {{xcb_get_file_descriptor(conn), POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake[0], drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
        }
      }
      std::deque<Command> batch;
      {
        std::lock_guard lock(mutex);
        batch.swap(commands);
      }
      for (auto& c : batch) {
        if (std::holds_alternative<StopCommand>(c)) stopping = true;
        if (auto* s = std::get_if<SetCommand>(&c)) do_set(*s);
        if (auto* g = std::get_if<GetCommand>(&c)) waiting_reads.push_back(std::move(*g));
      }
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
        handle_event(e);
        std::free(e);
      }
      if (xcb_connection_has_error(conn)) {
        fail_reads("the display connection was lost");
        break;
      }
      if (reading && Clock::now() >= reading->deadline) {
        reading->done.set_value(SelectionError{"the selection owner did not answer in time"});
        reading.reset();
      }
      start_next_read();
      xcb_flush(conn);
    }
    fail_reads("the clipboard is shutting down");
  }

  void fail_reads(const char* why) {
    if (reading) reading->done.set_value(SelectionError{why});
    reading.reset();
    for (auto& g : waiting_reads) g.done.set_value(SelectionError{why});
    waiting_reads.clear();
  }

  void do_set(SetCommand& s) {
    if (s.text.size() > MAX_TEXT_BYTES) {
      s.done.set_value(SelectionError{"text larger than the clipboard takes"});
      return;
    }
    xcb_set_selection_owner(conn, window, atom_of(s.which), XCB_CURRENT_TIME);
    auto reply = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom_of(s.which)), nullptr);
    const bool ours = reply && reply->owner == window;
    std::free(reply);
    if (!ours) {
      s.done.set_value(SelectionError{"could not take ownership of the selection"});
      return;
    }
    owned[slot(s.which)] = std::move(s.text);
    s.done.set_value(std::monostate{});
  }

  void start_next_read() {
    while (!reading && !waiting_reads.empty()) {
      GetCommand g = std::move(waiting_reads.front());
      waiting_reads.pop_front();
      if (const auto& mine = owned[slot(g.which)]) {
        g.done.set_value(*mine);
        continue;
      }
      auto reply = xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom_of(g.which)), nullptr);
      const bool owned_elsewhere = reply && reply->owner != XCB_NONE;
      std::free(reply);
      if (!owned_elsewhere) {
        g.done.set_value(SelectionError{"the selection is empty"});
        continue;
      }
      xcb_delete_property(conn, window, property);
      xcb_convert_selection(conn, window, atom_of(g.which), utf8, property, XCB_CURRENT_TIME);
      reading = PendingGet{g.which, std::move(g.done), Clock::now() + read_timeout};
    }
  }

  void handle_event(xcb_generic_event_t* e) {
    switch (e->response_type & 0x7F) {
      case XCB_SELECTION_NOTIFY: finish_read(*reinterpret_cast<xcb_selection_notify_event_t*>(e)); break;
      case XCB_SELECTION_REQUEST: answer(*reinterpret_cast<xcb_selection_request_event_t*>(e)); break;
      case XCB_SELECTION_CLEAR: {
        const auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(e);
        if (clear->selection == clipboard) owned[0].reset();
        if (clear->selection == primary) owned[1].reset();
        break;
      }
      default: break;
    }
  }

  void finish_read(const xcb_selection_notify_event_t& n) {
    if (!reading || n.selection != atom_of(reading->which)) return;
    PendingGet done = std::move(*reading);
    reading.reset();
    if (n.property == XCB_NONE) {
      done.done.set_value(SelectionError{"the selection holds no text"});
      return;
    }
    const std::uint32_t words = static_cast<std::uint32_t>(MAX_TEXT_BYTES / 4 + 1);
    auto reply = xcb_get_property_reply(
        conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, words), nullptr);
    if (!reply) {
      done.done.set_value(SelectionError{"the selection could not be read"});
      return;
    }
    std::optional<SelectionError> error;
    if (reply->type == incr) {
      error = SelectionError{"incremental transfers are not taken"};
    } else if (reply->bytes_after != 0) {
      error = SelectionError{"text larger than the clipboard takes"};
    } else if (reply->format != 8) {
      error = SelectionError{"the selection holds no text"};
    }
    if (error) {
      done.done.set_value(*error);
    } else {
      const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
      done.done.set_value(std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply))));
    }
    std::free(reply);
  }

  void answer(const xcb_selection_request_event_t& r) {
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = r.time;
    notify.requestor = r.requestor;
    notify.selection = r.selection;
    notify.target = r.target;
    notify.property = XCB_NONE;
    const xcb_atom_t prop = r.property != XCB_NONE ? r.property : r.target;
    const std::optional<std::string>* mine = r.selection == clipboard ? &owned[0]
                                             : r.selection == primary ? &owned[1]
                                                                      : nullptr;
    if (mine && *mine) {
      if (r.target == targets) {
        const xcb_atom_t list[] = {targets, utf8, XCB_ATOM_STRING, text};
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r.requestor, prop, XCB_ATOM_ATOM, 32, 4, list);
        notify.property = prop;
      } else if (r.target == utf8 || r.target == XCB_ATOM_STRING || r.target == text) {
        const std::string& t = **mine;
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, r.requestor, prop, r.target == text ? utf8 : r.target, 8,
                            static_cast<std::uint32_t>(t.size()), t.data());
        notify.property = prop;
      }
    }
    xcb_send_event(conn, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
  }
};

std::unique_ptr<X11Selections> X11Selections::open(const char* display_name, std::chrono::milliseconds read_timeout) {
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(display_name, &screen_number);
  if (!conn || xcb_connection_has_error(conn)) {
    if (conn) xcb_disconnect(conn);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->conn = conn;
  impl->read_timeout = read_timeout;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.data || ::pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) < 0) {
    xcb_disconnect(conn);
    return nullptr;
  }
  impl->window = xcb_generate_id(conn);
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(conn, XCB_COPY_FROM_PARENT, impl->window, it.data->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  impl->clipboard = intern(conn, "CLIPBOARD");
  impl->utf8 = intern(conn, "UTF8_STRING");
  impl->targets = intern(conn, "TARGETS");
  impl->text = intern(conn, "TEXT");
  impl->incr = intern(conn, "INCR");
  impl->property = intern(conn, "HY_GLASS_SELECTION");
  xcb_flush(conn);
  if (xcb_connection_has_error(conn) || impl->clipboard == XCB_ATOM_NONE) {
    ::close(impl->wake[0]);
    ::close(impl->wake[1]);
    xcb_disconnect(conn);
    return nullptr;
  }
  Impl* raw = impl.get();
  raw->thread = std::thread([raw] {
    pthread_setname_np(pthread_self(), "clipboard");
    raw->run();
  });
  return std::unique_ptr<X11Selections>(new X11Selections(std::move(impl)));
}

X11Selections::X11Selections(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11Selections::~X11Selections() {
  impl_->post(StopCommand{});
  impl_->thread.join();
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
  xcb_disconnect(impl_->conn);
}

std::variant<std::monostate, SelectionError> X11Selections::set(Selection which, std::string text) {
  SetCommand c{which, std::move(text), {}};
  auto result = c.done.get_future();
  impl_->post(std::move(c));
  if (result.wait_for(impl_->read_timeout) != std::future_status::ready) {
    return SelectionError{"the clipboard did not answer in time"};
  }
  return result.get();
}

Loaded X11Selections::get(Selection which) {
  GetCommand c{which, {}};
  auto result = c.done.get_future();
  impl_->post(std::move(c));
  // The thread ends a read at its own deadline; this bound only guards
  // against a thread that cannot run at all.
  if (result.wait_for(impl_->read_timeout * 2 + std::chrono::milliseconds(100)) != std::future_status::ready) {
    return SelectionError{"the clipboard did not answer in time"};
  }
  return result.get();
}

}  // namespace marrowick::clipboard

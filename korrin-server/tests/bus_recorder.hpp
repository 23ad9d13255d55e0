// Thread senders whose receiving ends the test keeps, to see what was sent.
#pragma once

#include <optional>
#include <vector>

#include "background_job.hpp"
#include "plugins/plugin_instruction.hpp"
#include "pty_instruction.hpp"
#include "pty_write_instruction.hpp"
#include "screen_instruction.hpp"
#include "server_instruction.hpp"
#include "thread_bus.hpp"

namespace korrin::testing {

// The instruction of a kind, whether the kinds are a plain or a boxed union.
template <class Kind, class V>
Kind* kind_if(V& v) {
  if constexpr (requires { v.template get_if<Kind>(); }) {
    return v.template get_if<Kind>();
  } else {
    return std::get_if<Kind>(&v);
  }
}

struct BusRecorder {
  ThreadSenders senders;
  std::optional<Receiver<ContextItem<ScreenInstruction>>> screen;
  std::optional<Receiver<ContextItem<PtyInstruction>>> pty;
  std::optional<Receiver<ContextItem<PluginInstruction>>> plugin;
  std::optional<Receiver<ContextItem<ServerInstruction>>> server;
  std::optional<Receiver<ContextItem<PtyWriteInstruction>>> pty_writer;
  std::optional<Receiver<ContextItem<background_jobs::BackgroundJob>>> jobs;

  BusRecorder() {
    auto wire = [](auto& sender, auto& receiver, auto pair) {
      sender.emplace(std::move(pair.first));
      receiver.emplace(std::move(pair.second));
    };
    wire(senders.screen_sender, screen, unbounded<ContextItem<ScreenInstruction>>());
    wire(senders.pty_sender, pty, unbounded<ContextItem<PtyInstruction>>());
    wire(senders.plugin_sender, plugin, unbounded<ContextItem<PluginInstruction>>());
    wire(senders.server_sender, server, unbounded<ContextItem<ServerInstruction>>());
    wire(senders.pty_writer_sender, pty_writer, unbounded<ContextItem<PtyWriteInstruction>>());
    wire(senders.background_jobs_sender, jobs, unbounded<ContextItem<background_jobs::BackgroundJob>>());
  }

  template <class Kind, class R>
  static std::vector<Kind> drain(R& receiver) {
    std::vector<Kind> out;
    while (auto item = receiver->try_recv()) {
      if (auto* k = kind_if<Kind>(item->first.kind)) out.push_back(std::move(*k));
    }
    return out;
  }
  template <class Kind>
  std::vector<Kind> pty_writes() { return drain<Kind>(pty_writer); }
  template <class Kind>
  std::vector<Kind> pty_sent() { return drain<Kind>(pty); }
  template <class Kind>
  std::vector<Kind> screen_sent() { return drain<Kind>(screen); }
  template <class Kind>
  std::vector<Kind> server_sent() { return drain<Kind>(server); }
  template <class Kind>
  std::vector<Kind> plugin_sent() { return drain<Kind>(plugin); }
  template <class Kind>
  std::vector<Kind> jobs_sent() { return drain<Kind>(jobs); }
};

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace korrin::testing

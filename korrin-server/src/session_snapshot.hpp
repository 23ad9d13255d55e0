// The screen's side of persistence: the session's tabs and panes written
// down as a resurrection snapshot and as the session's metadata, and handed
// to the background-jobs thread (periodically) or written at once (an
// explicit save).
#pragma once

#include <optional>
#include <string>

#include "background_job.hpp"
#include "data/session_info.hpp"
#include "notification_end.hpp"
#include "screen.hpp"
#include "session_serialization.hpp"
#include "thread_bus.hpp"

namespace korrin::session_snapshot {

// The name the screen persists under: its own name once set, else the
// name this server was started for.
std::string session_name_of(const screen::Screen& screen);

// The live tabs and panes, in tab order; the default layout is the one the
// session started from (its template and swap layouts are carried over).
GlobalLayoutManifest layout_manifest(const screen::Screen& screen, const Layout& default_layout,
                                     const std::optional<std::filesystem::path>& default_shell = std::nullopt);

// The session's layout document as `dump-layout` prints it; a pane running
// `default_shell` (else the login shell) with no arguments is a plain pane.
Result<std::string> dump_layout(const screen::Screen& screen, const std::optional<std::filesystem::path>& default_shell);

// What the sessions list shows of this session.
SessionInfo session_info(const screen::Screen& screen, const std::string& name, const std::string& incarnation);

// A serialised snapshot under a freshly reserved generation.
Result<background_jobs::SessionLayoutSnapshot> snapshot(const screen::Screen& screen, const std::string& name,
                                                        const Layout& default_layout);

// Tells the background-jobs thread the session's name and metadata.
void report_session_info(const screen::Screen& screen, const ThreadSenders& senders, const std::string& incarnation);

// The periodic serialisation: the snapshot goes to the background-jobs
// thread, which persists it on its next pass.
Status serialize_for_resurrection(const screen::Screen& screen, const ThreadSenders& senders,
                                  const std::string& incarnation, const Layout& default_layout);

// The explicit save: written durably before the completion is released.
Status save_session(const screen::Screen& screen, const ThreadSenders& senders, const std::string& incarnation,
                    const Layout& default_layout, std::optional<NotificationEnd> completion);

}  // namespace korrin::session_snapshot

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include <simdjson.h>
#include <sqlite3.h>

#include "meterra/adapter_files.hpp"
#include "meterra/antigravity/antigravity.hpp"
#include "meterra/home.hpp"
#include "meterra/path_compare.hpp"

namespace meterra::antigravity {

namespace fs = std::filesystem;

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, Closer>;
using Stmt = std::unique_ptr<sqlite3_stmt, Closer>;

std::string sqlite_error(sqlite3* db, int code) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  if (msg && *msg) return std::string(msg) + " (code " + std::to_string(code) + ")";
  return "an SQLite error (code " + std::to_string(code) + ")";
}

struct Failure {
  std::string message;
};

// Runs a query, calling on_row for each row; a failure carries the message.
template <class OnRow>
std::optional<Failure> each_row(sqlite3* db, const char* sql, const std::string& query_msg, const std::string& step_msg,
                                OnRow&& on_row, const char* bound_text = nullptr) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  Stmt stmt(raw);
  if (rc != SQLITE_OK) return Failure{query_msg + sqlite_error(db, rc)};
  if (bound_text) {
    rc = sqlite3_bind_text(stmt.get(), 1, bound_text, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return Failure{query_msg + sqlite_error(db, rc)};
  }
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
    if (auto f = on_row(stmt.get())) return f;
  if (rc != SQLITE_DONE) return Failure{step_msg + sqlite_error(db, rc)};
  return std::nullopt;
}

std::string_view blob(sqlite3_stmt* st, int column) {
  const void* p = sqlite3_column_blob(st, column);
  int n = sqlite3_column_bytes(st, column);
  if (!p || n <= 0) return {};
  return std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(n));
}

Result<bool, Failure> table_exists(sqlite3* db, const char* name) {
  bool found = false;
  auto f = each_row(
      db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 LIMIT 1",
      "Failed to inspect Antigravity database: ", "Failed to inspect Antigravity database: ",
      [&](sqlite3_stmt*) -> std::optional<Failure> {
        found = true;
        return std::nullopt;
      },
      name);
  if (f) return *f;
  return found;
}

TimestampMs modified_ms(const fs::path& p) { return adapter::file_modified_ms(p).value_or(0); }

std::string session_of(const fs::path& p) {
  std::string stem = p.stem().string();
  if (stem.empty() || !simdjson::validate_utf8(stem.data(), stem.size())) return "unknown";
  return stem;
}

}  // namespace

std::variant<std::vector<AntigravityUsageEvent>, Uninitialized_t, std::string> parse_sqlite_file(const fs::path& path) {
  DatabaseRows rows;
  rows.file_modified_ms = modified_ms(path);
  std::string text = path.string();
  if (!simdjson::validate_utf8(text.data(), text.size()) || text.find('\0') != std::string::npos)
    return std::string("Failed to open Antigravity database: failed to process a path");
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(text.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return "Failed to open Antigravity database: " + sqlite_error(db.get(), rc);
  rc = sqlite3_exec(db.get(), "BEGIN DEFERRED TRANSACTION", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return "Failed to start an Antigravity database snapshot: " + sqlite_error(db.get(), rc);
  std::optional<std::int64_t> pages;
  if (auto f = each_row(db.get(), "PRAGMA page_count", "Failed to inspect Antigravity database: ",
                        "Failed to inspect Antigravity database: ", [&](sqlite3_stmt* st) -> std::optional<Failure> {
                          if (!pages) pages = sqlite3_column_int64(st, 0);
                          return std::nullopt;
                        }))
    return f->message;
  if (!pages) return std::string("Failed to inspect Antigravity database: page count is unavailable");
  if (*pages == 0) return Uninitialized_t{};
  rows.session_id = session_of(path);
  auto trajectory = table_exists(db.get(), "trajectory_metadata_blob");
  if (!trajectory) return trajectory.error().message;
  if (*trajectory) {
    auto f = each_row(db.get(), "SELECT data FROM trajectory_metadata_blob ORDER BY rowid ASC",
                      "Failed to query Antigravity trajectory metadata: ",
                      "Failed to iterate Antigravity trajectory metadata: ",
                      [&](sqlite3_stmt* st) -> std::optional<Failure> {
                        auto t = trajectory_timestamp_from_blob(blob(st, 0));
                        if (!t) return Failure{"Failed to parse Antigravity trajectory metadata: " + t.error().message};
                        if (!rows.trajectory_timestamp && *t) rows.trajectory_timestamp = *t;
                        return std::nullopt;
                      });
    if (f) return f->message;
  }
  if (auto f = each_row(db.get(), "SELECT idx, data FROM gen_metadata ORDER BY idx ASC",
                        "Failed to query Antigravity database: ", "Failed to iterate Antigravity database: ",
                        [&](sqlite3_stmt* st) -> std::optional<Failure> {
                          std::int64_t idx = sqlite3_column_int64(st, 0);
                          auto g = generation_metadata_from_blob(blob(st, 1));
                          if (!g)
                            return Failure{"Failed to parse Antigravity metadata row " + std::to_string(idx) + ": " +
                                           g.error().message};
                          rows.generations.emplace_back(idx, std::move(*g));
                          return std::nullopt;
                        }))
    return f->message;
  auto steps = table_exists(db.get(), "steps");
  if (!steps) return steps.error().message;
  if (*steps) {
    auto f = each_row(db.get(), "SELECT idx, metadata FROM steps WHERE metadata IS NOT NULL ORDER BY idx ASC",
                      "Failed to query Antigravity steps: ", "Failed to iterate Antigravity steps: ",
                      [&](sqlite3_stmt* st) -> std::optional<Failure> {
                        std::int64_t idx = sqlite3_column_int64(st, 0);
                        auto s = step_metadata_from_blob(blob(st, 1));
                        if (!s)
                          return Failure{"Failed to parse Antigravity step metadata row " + std::to_string(idx) + ": " +
                                         s.error().message};
                        rows.steps.emplace_back(idx, std::move(*s));
                        return std::nullopt;
                      });
    if (f) return f->message;
  }
  return events_of(rows);
}

Roots resolve_roots() {
  Roots roots;
  const char* raw = std::getenv("ANTIGRAVITY_DATA_DIR");
  if (raw && simdjson::validate_utf8(raw, std::strlen(raw))) {
    roots.explicit_roots = true;
    for (const auto& piece : adapter::split_trimmed_list(raw)) roots.paths.emplace_back(piece);
    return roots;
  }
  auto home = cli::home_dir();
  if (!home) return roots;
  for (const char* rel : {".gemini/antigravity", ".gemini/antigravity-cli", ".gemini/antigravity-ide",
                          ".gemini/antigravity-backup", ".gemini/antigravity-acp", ".config/antigravity"})
    roots.paths.push_back(*home / rel);
  return roots;
}

std::vector<fs::path> database_files(const Roots& roots) {
  std::vector<fs::path> out;
  std::set<std::string> seen;
  for (const auto& root : roots.paths) {
    fs::path folder = root / "conversations";
    if (!adapter::is_folder(folder)) {
      if (!roots.explicit_roots) continue;
      folder = root;
    }
    for (const auto& f : adapter::collect_files_with_extension(folder, "db")) {
      std::error_code ec;
      fs::path canonical = fs::canonical(f, ec);
      if (seen.insert((ec ? f : canonical).string()).second) out.push_back(f);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return adapter::path_less(a, b); });
  return out;
}

}  // namespace meterra::antigravity

#include <gtest/gtest.h>

#include "hoc/fleet_health.hpp"
#include "support.hpp"

namespace hoc {
namespace {

using testing::ScopedEnv;
using S = FleetHealthStatus;

TEST(FleetFormatting, BytesAndDiskRows) {
    std::pair<std::uint64_t, const char*> bytes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"},
                                                     {1048575, "1024.0 KiB"}, {1ULL << 40, "1.0 TiB"}};
    for (auto [n, want] : bytes) EXPECT_EQ(format_bytes(n), want);
    EXPECT_EQ(disk_path_signal_from_stats("d", 0, 0), (FleetHealthSignal{"d", S::Blocked, "0.0% free (0 B/0 B)"}));
    EXPECT_EQ(disk_path_signal_from_stats("d", 5, 100).status, S::Warn);
    EXPECT_EQ(disk_path_signal_from_stats("d", 15, 100).status, S::Warn);
    EXPECT_EQ(disk_path_signal_from_stats("d", 1501, 10000).status, S::Ok);
}

TEST(FleetFormatting, CompactHomeComparesComponents) {
    ScopedEnv home("HOME", std::string("/home/a"));
    EXPECT_EQ(compact_home_path("/home/a/x/y.log"), "~/x/y.log");
    EXPECT_EQ(compact_home_path("/home/ab/y.log"), "/home/ab/y.log");
}

TEST(FleetUlimit, ThresholdsAndShares) {
    const std::uint64_t MiB = 1ULL << 20;
    ScopedEnv unset("HALCYRA_ULIMIT_FSIZE_BLOCKED_MB", std::nullopt);
    EXPECT_EQ(ulimit_fsize_signal_from_inputs(std::nullopt, std::nullopt), (FleetHealthSignal{"ulimit -f", S::Ok, "unlimited"}));
    EXPECT_EQ(ulimit_fsize_signal_from_inputs(10 * MiB, std::nullopt).status, S::Blocked);
    {
        ScopedEnv t("HALCYRA_ULIMIT_FSIZE_BLOCKED_MB", std::string("1"));
        auto big = ulimit_fsize_signal_from_inputs(10 * MiB, TrackedFileFixture{"~/a.db", 9 * MiB});
        EXPECT_EQ(big.status, S::Blocked);
        EXPECT_EQ(big.detail, "finite 20480 blk (10.0 MiB); largest ~/a.db 9.0 MiB (90%)");
        EXPECT_EQ(ulimit_fsize_signal_from_inputs(10 * MiB, TrackedFileFixture{"x", MiB}).status, S::Warn);
    }
    for (const char* v : {"+8", "-8", "8MB", ""}) {
        ScopedEnv t("HALCYRA_ULIMIT_FSIZE_BLOCKED_MB", std::string(v));
        // 10 MiB limit: blocked only under the default 64 MiB threshold.
        EXPECT_EQ(ulimit_fsize_signal_from_inputs(10 * MiB, std::nullopt).status,
                  std::string(v) == "+8" ? S::Warn : S::Blocked) << v;
    }
}

TEST(FleetTrackedFiles, LargestByExtensionWithoutFollowingLinks) {
    auto tmp = testing::temp();
    testing::write_file(tmp / "a.LOG", "0123456789");
    testing::write_file(tmp / "b.sqlite3", "0123456789");
    testing::write_file(tmp / "db", std::string(100, 'x'));
    testing::write_file(tmp / "c.json", std::string(100, 'x'));
    testing::write_file(tmp / "sub/d.jsonl", "01234");
    testing::write_file(tmp.path().parent_path() / (tmp.path().filename().string() + "-big.db"), std::string(1000, 'x'));
    fs::create_symlink(tmp.path().parent_path() / (tmp.path().filename().string() + "-big.db"), tmp / "link.db");
    std::uint64_t count = 0;
    std::optional<TrackedFileFixture> largest;
    scan_tracked_files(tmp.path(), count, largest);
    fs::remove(tmp.path().parent_path() / (tmp.path().filename().string() + "-big.db"));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size_bytes, 10u);
    EXPECT_EQ(count, 7u);
}

TEST(FleetOrvane, ChecksAndRollUp) {
    EXPECT_EQ(first_number("lag 36h"), 36.0);
    EXPECT_EQ(first_number("v1.2.3 lag 5"), 5.0);
    EXPECT_FALSE(first_number("none"));
    struct Case {
        const char* report;
        S status;
        const char* detail;
    } cases[] = {
        {R"({"index":{"severity":"ok","detail":"lag 30h"}})", S::Warn, "index: lag 30h"},
        {R"({"index":{"severity":"ok","detail":"lag 80h"}})", S::Blocked, "index: lag 80h"},
        {R"({"index":{"severity":"ok","detail":"lag 10h"}})", S::Ok, "index fresh; sidecars covered"},
        {R"({"extractor":{"severity":"ok"},"state":{"severity":"green"}})", S::Ok, "index fresh; sidecars covered"},
        {R"({"other":{"severity":"red"}})", S::Unknown, "health report contained no index/sidecar/extractor checks"},
        {R"({"a_index":{"severity":"red"},"b_index":{"severity":"bad"},"c_index":{"severity":"red"}})", S::Blocked,
         "a_index: ; b_index: "},
    };
    for (const auto& c : cases) {
        auto s = orvane_signal_from_text(c.report);
        EXPECT_EQ(s.status, c.status) << c.report;
        EXPECT_EQ(s.detail, c.detail) << c.report;
    }
    EXPECT_NE(orvane_signal_from_text("{").detail.find("invalid health JSON: "), std::string::npos);
}

TEST(FleetQuota, SourcesAndReaders) {
    auto tmp = testing::temp();
    {
        ScopedEnv v("Q_TEST", std::string("   "));
        EXPECT_TRUE(std::holds_alternative<QuotaAbsent>(read_quota_source("Q_TEST", tmp / "none")));
    }
    {
        ScopedEnv v("Q_TEST", std::string("  {\"a\":1}"));
        EXPECT_EQ(std::get<QuotaText>(read_quota_source("Q_TEST", tmp / "none")).text, "  {\"a\":1}");
    }
    {
        ScopedEnv v("Q_TEST", tmp.path().string());
        auto s = read_quota_source("Q_TEST", tmp / "none");
        ASSERT_TRUE(std::holds_alternative<QuotaError>(s));
        EXPECT_EQ(std::get<QuotaError>(s).text.rfind(tmp.path().string() + ":", 0), 0u);
    }
    {
        ScopedEnv v("Q_TEST", std::string(""));
        EXPECT_TRUE(optional_quota_signal("agy quota", read_quota_source("Q_TEST", tmp / "x"), agy_quota_signal_from_json).empty());
    }
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    struct Case {
        FleetHealthSignal (*reader)(std::string_view);
        std::string json;
        S status;
        std::string detail;
    } cases[] = {
        {agy_quota_signal_from_json, R"({"quota":{"status":"ok"},"metrics":{"estimated_tokens":1500000},"model_id":"m"})", S::Ok, "OK 1.5M tok m"},
        {agy_quota_signal_from_json, R"({"quota":{"status":"OK"},"metrics":{"estimated_tokens":999.6}})", S::Ok, "OK 1000 tok"},
        {agy_quota_signal_from_json, R"({"quota":{"status":"RESOURCE_EXHAUSTED","quota_reset_in":"","reset_in":"2h"}})", S::Blocked, "RESOURCE_EXHAUSTED"},
        {agy_quota_signal_from_json, R"({"quota":{"status":"weird"},"ts":)" + std::to_string(now - 301) + "}", S::Warn, "quota status WEIRD; stale"},
        {agy_quota_signal_from_json, R"({"quota":{"status":"OK"},"ts":)" + std::to_string(now - 290) + "}", S::Ok, "OK"},
        {agy_quota_signal_from_json, R"({})", S::Unknown, "quota snapshot missing status"},
        {kimi_quota_signal_from_json, R"({"kind":"OK","limit5h":{"usedRatio":0.9},"monthTotal":{"usedRatio":0.2}})", S::Warn, "5h 90% \u00B7 month 20%"},
        {kimi_quota_signal_from_json, R"({"kind":"ok","limit5h":{"usedRatio":0.5},"monthTotal":{"usedRatio":0.96},"last_poll_error":"x"})", S::Blocked, "5h 50% \u00B7 month 96%; poll x"},
        {kimi_quota_signal_from_json, R"({})", S::Warn, "error: quota snapshot error"},
    };
    for (const auto& c : cases) {
        auto s = c.reader(c.json);
        EXPECT_EQ(s.status, c.status) << c.json;
        EXPECT_EQ(s.detail, c.detail) << c.json;
    }
}

TEST(FleetTailscale, NamesTargetsAndRows) {
    EXPECT_EQ(normalize_tailscale_name("  Box.tail.ts.net. "), "box");
    EXPECT_EQ(parse_mesh_conf_hosts("# c\n  alpha extra words\nALPHA\r\nbeta\n"), (std::vector<std::string>{"alpha", "beta"}));
    auto rows = [](const char* status, std::vector<std::string> targets) {
        return tailscale_health_signals_from_status(std::get<TailscaleStatus>(read_tailscale_status(status)), targets);
    };
    auto empty = rows(R"({"Peer":{}})", {});
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].label, "tailscale peers");
    EXPECT_EQ(empty[1], (FleetHealthSignal{"tailscale targets", S::Unknown, "no dispatch targets configured (mesh.conf)"}));
    auto missing = rows(R"({"Peer":{}})", {"a", "b"});
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[1].detail, "dispatch target missing from tailscale status");
    auto peers = rows(
        R"({"Self":{},"Peer":{"k2":{"DNSName":"Zed.tail.net.","Online":false},"k1":{"HostName":"box","Online":false,"TailscaleIPs":["100.1.1.1"]},"k3":{"Online":null}}})",
        {"BOX.tail.net."});
    ASSERT_EQ(peers.size(), 3u);
    EXPECT_EQ(peers[0], (FleetHealthSignal{"tailscale Zed", S::Warn, "peer offline"}));
    EXPECT_EQ(peers[1], (FleetHealthSignal{"tailscale box", S::Blocked, "dispatch target offline (100.1.1.1)"}));
    EXPECT_EQ(peers[2], (FleetHealthSignal{"tailscale k3", S::Unknown, "online state missing"}));
    EXPECT_TRUE(std::holds_alternative<std::string>(read_tailscale_status(R"({"Peer":{},"Peer":{}})")));
}

TEST(FleetProcesses, LinesMentioningServers) {
    EXPECT_TRUE(mcp_process_alive("/usr/bin/python\n/opt/bin/cartolin-mcp --stdio\r\n", "cartolin-mcp"));
    EXPECT_TRUE(mcp_process_alive("node 'orvane-mcp'", "orvane-mcp"));
    EXPECT_FALSE(mcp_process_alive("cartolin-mcp-helper", "cartolin-mcp"));
}

TEST(FleetRunner, BoundedCommandOutcomes) {
    auto tmp = testing::temp();
    auto slow = testing::make_script(tmp / "slow", "sleep 5");
    auto fails = testing::make_script(tmp / "fails", "exit 1");
    auto noisy = testing::make_script(tmp / "noisy", "echo ' broken ' >&2; exit 3");
    auto ok = testing::make_script(tmp / "ok", "printf 'hello\\n'");
    ProbeProgram p{"probe-x", "HY_TEST_PROBE_PATH", "HY_TEST_PROBE_TIMEOUT_SECONDS", std::chrono::milliseconds(750)};
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", std::nullopt);
        ScopedEnv search("PATH", tmp.path().string());
        EXPECT_EQ(std::get<ProbeError>(bounded_command_stdout(p, {"a"})).text, "probe-x binary not found on PATH");
    }
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", slow.string());
        ScopedEnv t("HY_TEST_PROBE_TIMEOUT_SECONDS", std::string("0.2"));
        EXPECT_EQ(std::get<ProbeError>(bounded_command_stdout(p, {"status", "--json"})).text,
                  "probe-x status --json timed out after 200ms");
    }
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", fails.string());
        EXPECT_EQ(std::get<ProbeError>(bounded_command_stdout(p, {"health"})).text.rfind("probe-x health exited ", 0), 0u);
    }
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", fails.string());
        EXPECT_EQ(std::get<ProbeError>(bounded_command_stdout(p, {}, std::string("scan failed"))).text, "scan failed");
    }
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", noisy.string());
        EXPECT_EQ(std::get<ProbeError>(bounded_command_stdout(p, {})).text, "broken");
    }
    {
        ScopedEnv path("HY_TEST_PROBE_PATH", ok.string());
        EXPECT_EQ(std::get<std::string>(bounded_command_stdout(p, {})), "hello\n");
    }
}

TEST(FleetRunner, CacheReusesResultsErrorsIncluded) {
    ProbeCache cache;
    int runs = 0;
    auto probe = [&] {
        ++runs;
        return ProbeResult(ProbeError{"down"});
    };
    EXPECT_EQ(std::get<ProbeError>(cached_probe_result(cache, probe)).text, "down");
    cached_probe_result(cache, probe);
    EXPECT_EQ(runs, 1);
    cache.checked_at = *cache.checked_at - std::chrono::seconds(60);
    cached_probe_result(cache, probe);
    EXPECT_EQ(runs, 2);
}

TEST(FleetAssembly, RowsInOrderFromFixtures) {
    testing::QuietProbes quiet;
    ScopedEnv disk("HALCYRA_DISK_HEALTH_JSON", std::string(R"({"paths":[{"label":"disk x","free_bytes":1,"total_bytes":2}]})"));
    ControlPlaneState st = ControlPlaneState::empty("/nonexistent");
    DataQuality dq;
    dq.scanned_meta_files = 8;
    dq.missing_model = 3;
    dq.missing_duration = 2;
    auto rows = fleet_health_from_inputs(st, "/nonexistent/art", dq);
    std::vector<std::string> labels;
    for (const auto& r : rows) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"control-plane", "artifact-root", "derived runs", "model parity",
                                                "duration parity", "disk x", "ulimit -f", "mcp cartolin-mcp",
                                                "mcp orvane-mcp", "mcp halcyra-mcp", "mcp cartolin-mcp snapshot",
                                                "tailscale peers", "tailscale targets", "orvane index"}));
    EXPECT_EQ(rows[0].status, S::Blocked);
    EXPECT_EQ(rows[3].status, S::Warn);
    EXPECT_EQ(rows[4].status, S::Ok);
    EXPECT_EQ(rows[6].detail, "disk fixture missing ulimit_fsize_bytes or ulimit_unlimited");
    EXPECT_EQ(rows[7].status, S::Blocked);
    EXPECT_EQ(rows[9], (FleetHealthSignal{"mcp halcyra-mcp", S::Warn, "non-critical process not found"}));
    EXPECT_EQ(rows[10].status, S::Blocked);

    ScopedEnv bad("HALCYRA_DISK_HEALTH_JSON", std::string("nope"));
    auto again = fleet_health_from_inputs(st, "/nonexistent/art", dq);
    EXPECT_EQ(again[5].label, "disk fixture");
    EXPECT_EQ(again[6].label, "mcp cartolin-mcp");
}

TEST(FleetAssembly, ProcessListingFromPs) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    ScopedEnv scan("HALCYRA_MCP_PROCESS_SCAN", std::nullopt);
    ControlPlaneState st = ControlPlaneState::empty(tmp.path());
    auto row = [&](const std::string& label) {
        for (const auto& r : fleet_health_from_inputs(st, tmp.path(), {}))
            if (r.label == label) return r;
        return FleetHealthSignal{};
    };
    {
        auto ps = testing::make_script(tmp / "ps", "echo '/opt/bin/cartolin-mcp --stdio'; echo 'node orvane-mcp'");
        ScopedEnv path("HY_PS_PATH", ps.string());
        ScopedEnv fresh("HALCYRA_CARTOLIN_SNAPSHOT_FRESHNESS_JSON", std::string(R"({"fresh":false,"head_label":"main"})"));
        EXPECT_EQ(row("mcp cartolin-mcp").status, FleetHealthStatus::Ok);
        EXPECT_EQ(row("mcp orvane-mcp").status, FleetHealthStatus::Ok);
        EXPECT_EQ(row("mcp cartolin-mcp snapshot"), (FleetHealthSignal{"mcp cartolin-mcp snapshot", FleetHealthStatus::Warn,
                                                                        "snapshot stale vs git HEAD main"}));
    }
    {
        auto ps = testing::make_script(tmp / "ps-fails", "exit 1");
        ScopedEnv path("HY_PS_PATH", ps.string());
        EXPECT_EQ(row("mcp halcyra-mcp").detail, "process scan unavailable: ps process scan failed");
        EXPECT_EQ(row("mcp cartolin-mcp snapshot").detail, "process scan unavailable; freshness untrusted");
    }
    {
        ScopedEnv path("HY_PS_PATH", std::nullopt);
        ScopedEnv search("PATH", tmp.path().string() + "/none");
        EXPECT_EQ(row("mcp orvane-mcp").detail, "process scan unavailable: ps binary not found on PATH");
    }
}

TEST(FleetAssembly, LiveDiskRowsWithoutHome) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    ScopedEnv disk("HALCYRA_DISK_HEALTH_JSON", std::nullopt);
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv product("HALCYRA_HOME", tmp.path().string());
    ScopedEnv agy("HALCYRA_AGY_QUOTA_JSON", std::nullopt);
    ScopedEnv kimi("HALCYRA_KIMI_QUOTA_JSON", std::nullopt);
    testing::write_file(tmp / "control_plane/big.log", std::string(2048, 'x'));
    auto rows = fleet_health_from_inputs(ControlPlaneState::empty(tmp.path()), tmp.path(), {});
    std::vector<std::string> disks;
    for (const auto& r : rows) {
        if (r.label.starts_with("disk ")) {
            disks.push_back(r.label);
            EXPECT_NE(r.detail.find("% free ("), std::string::npos) << r.detail;  // measured on the nearest parent
        }
        EXPECT_EQ(r.label.find("quota"), std::string::npos);
    }
    EXPECT_EQ(disks, (std::vector<std::string>{"disk ~/.halcyra/control_plane", "disk ~/.halcyra/artifacts"}));
}

TEST(FleetAssembly, LoadErrorsMakeTheControlPlaneRowBlocked) {
    testing::QuietProbes quiet;
    auto tmp = testing::temp();
    ControlPlaneState st = ControlPlaneState::empty(tmp.path());
    EXPECT_EQ(fleet_health_from_inputs(st, tmp.path(), {}).front().status, S::Ok);
    st.load_errors.push_back("runs/x.json: Permission denied");
    auto row = fleet_health_from_inputs(st, tmp.path(), {}).front();
    EXPECT_EQ(row.status, S::Blocked);
    EXPECT_NE(row.detail.find("load error: runs/x.json"), std::string::npos);
}

}  // namespace
}  // namespace hoc

namespace hoc {
namespace {

void touch(const fs::path& p, std::int64_t unix_seconds) {
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(unix_seconds))));
}

TEST(FleetCartolin, ManifestAgainstHead) {
    auto tmp = testing::temp();
    fs::path repo = tmp / "repo";
    testing::write_file(repo / ".git/HEAD", "ref: refs/heads/main\n");
    testing::write_file(repo / ".git/refs/heads/main", "abc\n");
    testing::write_file(repo / ".cartolin/context-atlas/manifest.json", "{}");
    fs::create_directories(repo / "src/deep");
    touch(repo / ".git/HEAD", 1000);
    touch(repo / ".git/refs/heads/main", 2000);
    touch(repo / ".cartolin/context-atlas/manifest.json", 2000);
    EXPECT_EQ(cartolin_snapshot_freshness(repo / "src/deep"),
              (FleetHealthSignal{"mcp cartolin-mcp snapshot", FleetHealthStatus::Ok, "fresh vs git HEAD refs/heads/main"}));
    touch(repo / ".git/refs/heads/main", 2001);
    EXPECT_EQ(cartolin_snapshot_freshness(repo).status, FleetHealthStatus::Warn);
    // Only in packed references: HEAD's own time counts.
    fs::remove(repo / ".git/refs/heads/main");
    EXPECT_EQ(cartolin_snapshot_freshness(repo).status, FleetHealthStatus::Ok);
    // A detached HEAD is labelled by its first 12 characters.
    testing::write_file(repo / ".git/HEAD", "0123456789abcdef\n");
    touch(repo / ".git/HEAD", 1000);
    EXPECT_EQ(cartolin_snapshot_freshness(repo).detail, "fresh vs git HEAD 0123456789ab");
    // A worktree's .git file points at the real git folder.
    fs::path wt = tmp / "wt";
    testing::write_file(wt / ".git", "gitdir: " + (repo / ".git").string() + "\n");
    testing::write_file(wt / ".cartolin/context-atlas/manifest.json", "{}");
    EXPECT_EQ(cartolin_snapshot_freshness(wt).detail, "fresh vs git HEAD 0123456789ab");
    testing::write_file(wt / ".git", "nonsense\n");
    EXPECT_EQ(cartolin_snapshot_freshness(wt).detail, (wt / ".git").string() + " is not a gitdir pointer");
    fs::remove_all(repo / ".cartolin");
    EXPECT_EQ(cartolin_snapshot_freshness(repo).status, FleetHealthStatus::Unknown);
    EXPECT_EQ(cartolin_snapshot_freshness("/").detail, "git root not found");
}

}  // namespace
}  // namespace hoc

// The `hy-loom` program: prepares the process, reads the command line and
// hands the process to exactly one command.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli.hpp"
#include "cli_setup.hpp"
#include "doctor_routes.hpp"
#include "commands.hpp"
#include "dump_plugins.hpp"
#include "channels.hpp"
#include "consts.hpp"
#include "envs.hpp"
#include "log.hpp"
#include "logging.hpp"

#ifdef HY_LOOM_HAS_SERVER
#include "server.hpp"
#endif
#ifdef HY_LOOM_HAS_DEFAULT_PLUGINS
#include "default_plugins.hpp"
#endif

namespace fs = std::filesystem;
using namespace korrin;

namespace {

[[noreturn]] void finish(int status, const std::string& err, const std::string& out = "") {
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void make_folder(const fs::path& dir, const char* what) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) log_at(LogLevel::Error, "hy_loom", std::string("Failed to create ") + what + ": " + ec.message());
}

void prepare_folders() {
    run_start_migrations();
    make_folder(korrin_cache_dir(), "cache dir");
    if (const auto& dirs = korrin_proj_dir()) make_folder(dirs->config, "config dir");
    make_folder(korrin_session_info_cache_dir(), "session_info cache dir");
    // Session folders left empty by ended sessions.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(korrin_session_info_cache_dir(), ec)) {
        std::error_code e2;
        if (!entry.is_directory(e2) || entry.is_symlink(e2)) continue;
        fs::directory_iterator inner(entry.path(), e2);
        if (e2 || inner != fs::directory_iterator()) continue;
        fs::remove(entry.path(), e2);
        if (e2 && e2 != std::errc::no_such_file_or_directory) {
            log_at(LogLevel::Debug, "hy_loom",
                   "Failed to prune empty session folder \"" + entry.path().filename().string() + "\": " + e2.message());
        }
    }
}

std::string build_info_json() {
    nlohmann::json j;
    j["product"] = "hy-loom";
    j["version"] = VERSION;
    j["human_version"] = std::string(cli::PROGRAM_VERSION);
    j["commit"] = nullptr;
    j["dirty"] = false;
    j["build_time"] = nullptr;
    j["profile"] = "release";
    return j.dump();
}

[[noreturn]] void run_server(const cli::CliArgs& args) {
    set_debug_switch(args.debug);
    struct termios attrs;
    std::optional<struct termios> initial;
    if (::tcgetattr(STDIN_FILENO, &attrs) == 0) {
        initial = attrs;
    } else {
        log_at(LogLevel::Warn, "hy_loom",
               "Starting a server without a controlling terminal, using the default termios configuration.");
    }
#ifdef HY_LOOM_HAS_SERVER
    // The server's OS layer reads the terminal's attributes itself.
    (void)initial;
    korrin::start_server(korrin::get_server_os_input(), *args.server);
    std::exit(0);
#else
    (void)initial;
    finish(1, "hy-loom: this build has no session server; the session on " + args.server->string() +
                  " cannot start.\n");
#endif
}

}  // namespace

int main(int argc, char** argv) {
    set_process_args(std::vector<std::string>(argv, argv + argc));
#ifdef HY_LOOM_HAS_DEFAULT_PLUGINS
    hy_loom::register_default_plugins();
#endif
    configure_logger();
    mirror_env_pairs();
    prepare_folders();

    cli::CliArgs args = cli::CliArgs::parse(argc, argv);

    if (args.build_info) finish(0, "", build_info_json() + "\n");
    if (const auto* action = args.command_as<cli::ActionCommand>()) {
        if (const auto* doctor = std::get_if<cli::DoctorRoutes>(&action->action.value)) {
            finish(hy_loom::doctor_routes(args.session, doctor->json), "");
        }
    }
    if (args.command_as<cli::DoctorCli>()) finish(1, "hy-loom doctor is not available in this build.\n");
    if (args.command_as<cli::RepairKeyBindings>()) finish(1, "hy-loom repair is not available in this build.\n");
    if (args.command_as<cli::PrepareProjectCli>()) {
        const char* root = std::getenv("HALCYRA_RUNTIME_ROOT");
        if (root == nullptr || *root == '\0') {
            finish(1,
                   "Project could not be opened: a selected Halcyra Runtime Pack is required; ordinary native Loom "
                   "sessions do not claim project ownership\n");
        }
        finish(1, "Project could not be opened: project admission is not available in this build\n");
    }

    auto loaded = Config::try_from(ConfigArgs{args.config, args.config_dir, false});
    std::optional<Config> config;
    if (loaded) config = std::move(*loaded);

    if (const auto* action = args.command_as<cli::ActionCommand>()) {
        hy_loom::send_action_to_session(action->action, args.session, config, args.client_id);
    }
    if (const auto* sub = args.command_as<cli::SubscribeCli>()) {
        hy_loom::subscribe_to_session(*sub, args.session);
        finish(0, "");
    }
    if (const auto* run = args.session_command_as<cli::sessions::Run>()) {
        cli::NewPane n;
        n.command = run->command;
        n.direction = run->direction;
        if (run->cwd) {
            n.cwd = run->cwd;
        } else {
            std::error_code ec;
            auto cwd = fs::current_path(ec);
            if (!ec) n.cwd = cwd;
        }
        n.floating = run->floating;
        n.in_place = run->in_place;
        n.close_replaced_pane = run->close_replaced_pane;
        n.name = run->name;
        n.close_on_exit = run->close_on_exit;
        n.start_suspended = run->start_suspended;
        n.x = run->x;
        n.y = run->y;
        n.width = run->width;
        n.height = run->height;
        n.pinned = run->pinned;
        n.stacked = run->stacked;
        n.blocking = run->blocking;
        n.block_until_exit_success = run->block_until_exit_success;
        n.block_until_exit_failure = run->block_until_exit_failure;
        n.block_until_exit = run->block_until_exit;
        n.near_current_pane = run->near_current_pane;
        n.borderless = run->borderless;
        if (run->tab_id) n.tab_id = *run->tab_id;
        if (run->block_until_exit_success) n.unblock_condition = UnblockCondition::OnExitSuccess;
        else if (run->block_until_exit_failure) n.unblock_condition = UnblockCondition::OnExitFailure;
        else if (run->block_until_exit) n.unblock_condition = UnblockCondition::OnAnyExit;
        hy_loom::send_action_to_session(CliAction{std::move(n)}, args.session, config, args.client_id);
    }
    if (const auto* plugin = args.session_command_as<cli::sessions::Plugin>()) {
        cli::NewPane n;
        n.plugin = plugin->url;
        n.configuration = plugin->configuration;
        n.floating = plugin->floating;
        n.in_place = plugin->in_place;
        n.close_replaced_pane = plugin->close_replaced_pane;
        n.skip_plugin_cache = plugin->skip_plugin_cache;
        n.x = plugin->x;
        n.y = plugin->y;
        n.width = plugin->width;
        n.height = plugin->height;
        n.pinned = plugin->pinned;
        n.borderless = plugin->borderless;
        if (plugin->tab_id) n.tab_id = *plugin->tab_id;
        hy_loom::send_action_to_session(CliAction{std::move(n)}, args.session, config, args.client_id);
    }
    if (const auto* edit = args.session_command_as<cli::sessions::Edit>()) {
        cli::Edit e;
        std::optional<fs::path> cwd = edit->cwd;
        if (!cwd) {
            std::error_code ec;
            auto here = fs::current_path(ec);
            if (!ec) cwd = here;
        }
        fs::path file = edit->file;
        if (!edit->file.empty() && edit->file.front() != '/' && cwd) file = *cwd / file;
        e.file = file;
        e.line_number = edit->line_number;
        e.direction = edit->direction;
        e.floating = edit->floating;
        e.in_place = edit->in_place;
        e.close_replaced_pane = edit->close_replaced_pane;
        e.cwd = cwd;
        e.x = edit->x;
        e.y = edit->y;
        e.width = edit->width;
        e.height = edit->height;
        e.pinned = edit->pinned;
        e.near_current_pane = edit->near_current_pane;
        e.borderless = edit->borderless;
        if (edit->tab_id) e.tab_id = *edit->tab_id;
        hy_loom::send_action_to_session(CliAction{std::move(e)}, args.session, config, args.client_id);
    }
    if (const auto* pipe = args.session_command_as<cli::sessions::Pipe>()) {
        cli::Pipe p;
        p.name = pipe->name;
        p.payload = pipe->payload;
        p.args = pipe->args;
        p.plugin = pipe->plugin;
        p.plugin_configuration = pipe->plugin_configuration;
        hy_loom::send_action_to_session(CliAction{std::move(p)}, args.session, config, args.client_id);
    }
    if (args.session_command_as<cli::sessions::TriageRun>()) {
        finish(2, "Finished-run triage is not available in this build.\n");
    }
    config.reset();
    if (const auto* sessions = args.command_as<cli::Sessions>();
        sessions && !std::holds_alternative<cli::sessions::Attach>(*sessions) &&
        !std::holds_alternative<cli::sessions::Run>(*sessions)) {
        hy_loom::run_session_command(args, *sessions);
        return 0;
    }
    if (args.server) run_server(args);
    if (args.session_command_as<cli::sessions::Attach>()) {
        cli::CliArgs copy = args;
        if (!copy.layout) copy.layout = copy.new_session_with_layout;
        copy.new_session_with_layout.reset();
        hy_loom::start_client_with_initial_tab(copy, std::nullopt);
        return 0;
    }
    if (args.layout || args.layout_string || args.new_session_with_layout) {
        cli::CliArgs copy = args;
        if (!args.layout && !args.layout_string) copy.layout = copy.new_session_with_layout;
        copy.new_session_with_layout.reset();
        hy_loom::start_client_with_initial_tab(copy, std::nullopt);
        return 0;
    }
    if (args.command_as<cli::WebCli>()) finish(2, "The browser terminal is not available in this build.\n");
    if (const auto* setup = args.command_as<cli::SetupCli>()) {
        if (auto done = cli::setup_before_loading(*setup)) finish(done->status, done->err, done->out);
        if (setup->check) {
            auto report = cli::setup_check(args);
            finish(report.status, report.err, report.out);
        }
        if (setup->dump_plugins) {
            const auto target = setup->dump_plugins->value_or(args.data_dir.value_or(hy_loom::default_data_dir()));
            auto done = hy_loom::dump_plugins(target);
            finish(done.status, done.err, done.out);
        }
    }
    hy_loom::start_client_with_initial_tab(args, std::nullopt);
    return 0;
}

#include "plugins/running_plugin.hpp"

#include <spdlog/spdlog.h>

#include <cstdlib>

#include "hy/wasm/typed_func.h"
#include "hy/wasm/wasi.h"
#include "korrin_tile/wire.hpp"
#include "plugins/message_framing.hpp"

namespace korrin::plugins {

namespace fs = std::filesystem;
namespace wasm = hy::wasm;

std::chrono::milliseconds plugin_call_time_limit() {
    static const std::chrono::milliseconds limit = [] {
        if (const char* v = std::getenv("HY_LOOM_PLUGIN_CALL_TIMEOUT_MS")) {
            char* end = nullptr;
            const long long ms = std::strtoll(v, &end, 10);
            if (end != v && *end == '\0' && ms > 0) return std::chrono::milliseconds(ms);
        }
        return std::chrono::milliseconds(10'000);
    }();
    return limit;
}

wasm::StoreLimits plugin_store_limits() { return wasm::StoreLimits::plugin(); }

namespace {

Error from_wasm(const wasm::Error& e) { return Error::msg(e.full_text()); }

PluginEnv* env_of(wasm::Caller& caller) {
    auto* handle = caller.data<std::shared_ptr<PluginEnv>>();
    return handle ? handle->get() : nullptr;
}

// WASI preview 1 plus the one host function; built once, shared by every
// store (it holds no per-instance state).
const wasm::Linker& plugin_linker() {
    static const wasm::Linker linker = [] {
        wasm::Linker l;
        wasm::wasi::add_to_linker(l, [](wasm::Caller& c) -> wasm::wasi::Context* {
            PluginEnv* env = env_of(c);
            return env ? env->wasi_ctx.get() : nullptr;
        });
        wasm::define_typed(l, "korrin", "host_run_plugin_command", [](wasm::Caller& c) {
            PluginEnv* env = env_of(c);
            if (!env) return;
            const std::string text = wasi_read_string(*env->stdout_pipe);
            auto bytes = parse_byte_array(text, MAX_COMMAND_BYTES);
            if (!bytes) {
                spdlog::error("plugin {} ({}) sent a command that is not a byte array: {}", env->plugin_id,
                              env->display_name, bytes.error().display());
                return;
            }
            // Time the host spends on a command (routing an action may wait
            // for the screen) is not the plugin's to pay for.
            const auto started = std::chrono::steady_clock::now();
            if (env->run_command) env->run_command(*env, *bytes);
            const auto deadline = c.store().deadline();
            if (deadline != std::chrono::steady_clock::time_point::max()) {
                c.store().set_deadline(deadline + (std::chrono::steady_clock::now() - started));
            }
        });
        return l;
    }();
    return linker;
}

Result<std::shared_ptr<wasm::wasi::Context>> create_wasi_ctx(const InstanceSetup& s) {
    wasm::wasi::Config config;
    config.stdin_stream = s.env->stdin_pipe;
    config.stdout_stream = s.env->stdout_pipe;
    const std::string label = s.env->display_name + " (" + std::to_string(s.env->plugin_id) + ")";
    config.stderr_stream = std::make_shared<wasm::wasi::LineStream>([label](std::string_view line) {
        // A plugin's standard error reaches the log escaped, one line at a time.
        std::string clean;
        for (unsigned char ch : lossy_utf8(line.substr(0, 4096))) {
            if (ch < 0x20 || ch == 0x7F) clean += fmt::format("\\x{:02x}", ch);
            else clean.push_back(static_cast<char>(ch));
        }
        spdlog::info("plugin {}: {}", label, clean);
    });
    const std::pair<const char*, const fs::path*> folders[] = {
        {"/host", &s.host_dir}, {"/data", &s.data_dir}, {"/cache", &s.cache_dir}, {"/tmp", &s.tmp_dir}};
    for (auto [guest, host] : folders) {
        std::error_code ec;
        if (host->empty() || !fs::is_directory(*host, ec)) continue;
        config.preopens.push_back({guest, *host});
    }
    std::vector<std::string> warnings;
    auto ctx = wasm::wasi::Context::create(std::move(config), &warnings);
    for (auto& w : warnings) spdlog::warn("{}", w);
    if (!ctx) return Err(from_wasm(ctx.error()));
    return std::shared_ptr<wasm::wasi::Context>(std::move(*ctx));
}

bool is_unit_func(wasm::FuncInst* f) { return f && f->type.params.empty() && f->type.results.empty(); }

}  // namespace

Result<std::shared_ptr<RunningPlugin>> RunningPlugin::start(std::shared_ptr<const wasm::Module> module,
                                                            InstanceSetup setup) {
    const std::uint32_t id = setup.env->plugin_id;
    const std::string instance_error = "failed to load plugin from instance plugin " + std::to_string(id);
    auto ctx = create_wasi_ctx(setup);
    if (!ctx) return Err(std::move(ctx.error()));
    setup.env->wasi_ctx = std::move(*ctx);

    std::shared_ptr<RunningPlugin> plugin(new RunningPlugin());
    plugin->env_ = setup.env;
    plugin->store_ = std::make_unique<wasm::Store>(plugin_store_limits());
    plugin->store_->data() = setup.env;
    plugin->store_->set_interrupt_flag(setup.stop_flag);
    plugin->interrupt_ = plugin->store_->interrupt_flag();
    plugin->rows = setup.size.rows;
    plugin->columns = setup.size.cols;
    auto inst = plugin_linker().instantiate(*plugin->store_, std::move(module));
    if (!inst) {
        return Err(from_wasm(inst.error())
                       .context("Failed to create instance, plugin env and subscriptions for plugin " +
                                std::to_string(id)));
    }
    plugin->instance_ = *inst;
    std::lock_guard lock(plugin->mutex);
    if (is_unit_func(plugin->instance_->func("_initialize"))) (void)plugin->call("_initialize", {});
    if (!is_unit_func(plugin->instance_->func("_start")) || !is_unit_func(plugin->instance_->func("load"))) {
        return Err(Error::msg(instance_error));
    }
    if (auto r = plugin->call("_start", {}); !r) return Err(std::move(r.error()).context(instance_error));

    // The configuration: one NameAndValue (field 1) per entry, in name order.
    korrin_tile::wire::Writer config;
    for (const auto& [name, value] : setup.env->plugin_config.configuration.inner) {
        korrin_tile::wire::Writer entry;
        entry.text(1, name);
        entry.text(2, value);
        config.message(1, entry);
    }
    if (auto w = wasi_write_object(*setup.env->stdin_pipe, config.data()); !w) {
        return Err(std::move(w.error()).context(instance_error));
    }
    if (auto r = plugin->call("load", {}); !r) return Err(std::move(r.error()).context(instance_error));
    return plugin;
}

Result<std::vector<wasm::Value>> RunningPlugin::call(std::string_view name, std::span<const wasm::Value> args) {
    if (interrupted()) return Err(Error::msg("plugin " + std::to_string(env_->plugin_id) + " was stopped"));
    store_->set_deadline(std::chrono::steady_clock::now() + env_->call_time_limit.value_or(plugin_call_time_limit()));
    auto r = instance_->call(name, args);
    store_->set_deadline(std::chrono::steady_clock::time_point::max());
    if (!r) return Err(from_wasm(r.error()));
    return std::move(*r);
}

namespace {

Result<bool> asks_to_render(Result<std::vector<wasm::Value>> r) {
    if (!r) return Err(std::move(r.error()));
    return r->size() == 1 && r->front().as_i32() == 1;
}

}  // namespace

Result<bool> RunningPlugin::update(std::span<const std::uint8_t> event) {
    if (auto w = wasi_write_object(*env_->stdin_pipe, event); !w) return Err(std::move(w.error()));
    return asks_to_render(call("update", {}));
}

Result<bool> RunningPlugin::pipe(std::span<const std::uint8_t> message) {
    if (auto w = wasi_write_object(*env_->stdin_pipe, message); !w) return Err(std::move(w.error()));
    return asks_to_render(call("pipe", {}));
}

Result<std::string> RunningPlugin::render(std::size_t r, std::size_t c) {
    const wasm::Value args[] = {wasm::Value::i32(static_cast<std::int32_t>(std::min<std::size_t>(r, 0x7FFFFFFF))),
                                wasm::Value::i32(static_cast<std::int32_t>(std::min<std::size_t>(c, 0x7FFFFFFF)))};
    if (auto done = call("render", args); !done) return Err(std::move(done.error()));
    return wasi_read_string(*env_->stdout_pipe);
}

bool RunningPlugin::has_export(std::string_view name) const { return instance_->func(name) != nullptr; }

void RunningPlugin::interrupt() { interrupt_->store(true); }

bool RunningPlugin::interrupted() const { return interrupt_->load(); }

}  // namespace korrin::plugins

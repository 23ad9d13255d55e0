// A test plugin: shows its configuration, size and the last event it saw,
// and misbehaves on request so the host's bounds can be checked.
#include <string>

#include "korrin_tile/tile.hpp"

using namespace korrin_tile;

class EchoPlugin : public Plugin {
public:
    void load(const std::map<std::string, std::string>& configuration) override {
        for (const auto& [k, v] : configuration) config_ += k + "=" + v + ";";
        subscribe({EventType::Key, EventType::CustomMessage, EventType::ModeUpdate, EventType::TabUpdate,
                   EventType::PermissionRequestResult});
        set_selectable(false);
    }

    bool update(const Event& event) override {
        ++events_;
        switch (event.type) {
            case EventType::Key:
                last_ = event.key.character ? "key " + std::string(1, static_cast<char>(*event.key.character))
                                            : "named key " + std::to_string(event.key.named.value_or(99));
                if (event.key.ctrl) last_ += " ctrl";
                return true;
            case EventType::ModeUpdate:
                last_ = "mode " + std::string(mode_name(event.mode.mode));
                return true;
            case EventType::TabUpdate:
                last_ = "tabs";
                for (const auto& t : event.tabs) last_ += " " + t.name + (t.active ? "*" : "");
                return true;
            case EventType::PermissionRequestResult:
                last_ = event.flag ? "granted" : "denied";
                return true;
            case EventType::CustomMessage:
                if (event.name == "flood") {
                    // Prints far more than any host keeps.
                    std::string chunk(65536, 'x');
                    for (int i = 0; i < 1024; ++i) print(chunk);
                } else if (event.name == "garbage-command") {
                    print("not a byte array");
                    run_command(0, nullptr, 0);
                } else if (event.name == "panic") {
                    report_panic(event.payload);
                } else if (event.name == "ask") {
                    request_permission({PermissionType::ChangeApplicationState});
                } else if (event.name == "switch-tab") {
                    switch_tab_to(2);
                } else if (event.name == "ids") {
                    auto ids = get_plugin_ids();
                    auto version = get_korrin_version();
                    last_ = ids ? "ids " + std::to_string(ids->plugin_id) + " client " + std::to_string(ids->client_id) +
                                      " version " + version.value_or("?")
                                : "no ids";
                    return true;
                } else if (event.name == "ask-refused") {
                    // A command the host refuses gives no reply; reading it must not block.
                    run_command(200, nullptr, 0);
                    last_ = bytes_from_stdin() ? "got a reply" : "no reply";
                    return true;
                } else if (event.name == "quiet") {
                    return false;
                }
                last_ = "message " + event.name + ":" + event.payload;
                return true;
            default:
                return false;
        }
    }

    bool pipe(const PipeMessage& message) override {
        last_ = "pipe " + message.name + ":" + message.payload.value_or("") + (message.is_private ? " private" : "");
        for (const auto& [k, v] : message.args) last_ += " " + k + "=" + v;
        return true;
    }

    void render(std::size_t rows, std::size_t columns) override {
        print(std::to_string(rows) + "x" + std::to_string(columns) + " [" + config_ + "] " + last_ + " #" +
              std::to_string(events_) + "\nsecond line");
    }

private:
    std::string config_;
    std::string last_ = "nothing";
    int events_ = 0;
};

KORRIN_TILE_REGISTER_PLUGIN(EchoPlugin)

#include "stdin_handler.hpp"

#include <thread>

#include "kitty_keyboard_parser.hpp"
#include "log.hpp"

namespace korrin::client {

namespace {

using Chunk = Result<std::string, std::string>;

// Sends every event of one parse; the first one carries the raw bytes.
bool send_events(std::vector<term_input::InputEvent>& events, std::string& raw_carry,
                 Queue<InputInstruction>& out) {
    InputInstruction::HostReplies replies;
    for (auto& event : events) {
        if (auto* csi = std::get_if<term_input::DeviceControlReply>(&event)) {
            replies.csi.push_back(std::move(*csi));
            continue;
        }
        if (auto* osc = std::get_if<term_input::OscEvent>(&event)) {
            replies.osc.push_back(std::move(osc->payload));
            continue;
        }
        std::string raw = std::move(raw_carry);
        raw_carry.clear();
        if (!out.send(InputInstruction{InputInstruction::KeyEvent{std::move(event), std::move(raw)}})) return false;
    }
    if (!replies.csi.empty() || !replies.osc.empty()) {
        (void)out.send(InputInstruction{std::move(replies)});
    }
    events.clear();
    return true;
}

}  // namespace

void stdin_loop(std::unique_ptr<ClientOsApi> os_input, QueuePtr<InputInstruction> to_input_handler,
                bool disable_kitty_keyboard_protocol) {
    (void)os_input->write_stdout(HOST_QUERY);
    auto pump = std::make_shared<Queue<Chunk>>(32);
    std::shared_ptr<ClientOsApi> reader = os_input->box_clone();
    std::thread([reader, pump] {
        while (true) {
            Chunk chunk = reader->read_from_stdin();
            bool failed = !chunk.ok();
            bool empty = chunk.ok() && chunk->empty();
            if (!pump->send(std::move(chunk)) || failed) break;
            // End of input: nothing more will come.
            if (empty) break;
        }
        pump->close();
    }).detach();

    term_input::InputParser parser;
    KittyKeyboardParser kitty;
    std::string raw_carry;
    bool flush_armed = false;
    std::vector<term_input::InputEvent> events;
    auto collect = [&](term_input::InputEvent e) { events.push_back(std::move(e)); };
    while (true) {
        std::optional<Chunk> chunk;
        if (flush_armed) {
            auto waited = pump->recv_for(STDIN_FLUSH_DELAY, chunk);
            if (waited == Queue<Chunk>::Wait::Timeout) {
                parser.parse("", collect, false);
                flush_armed = false;
                if (!send_events(events, raw_carry, *to_input_handler)) {
                    log_at(LogLevel::Debug, "korrin_client::stdin_handler", "input receiver gone; stopping stdin handler");
                    break;
                }
                continue;
            }
        } else {
            chunk = pump->recv();
        }
        if (!chunk) {
            log_at(LogLevel::Debug, "korrin_client::stdin_handler", "STDIN pump disconnected");
            (void)to_input_handler->send(InputInstruction{InputInstruction::Exit{}});
            break;
        }
        if (!chunk->ok()) {
            if (chunk->error() == "Session ended") {
                log_at(LogLevel::Debug, "korrin_client::stdin_handler", "Switched sessions, signing this thread off...");
            } else {
                log_at(LogLevel::Error, "korrin_client::stdin_handler", "Failed to read from STDIN: " + chunk->error());
            }
            (void)to_input_handler->send(InputInstruction{InputInstruction::Exit{}});
            break;
        }
        const std::string& bytes = chunk->value();
        if (bytes.empty()) continue;
        raw_carry += bytes;
        std::string_view rest = bytes;
        if (!disable_kitty_keyboard_protocol) {
            auto fed = kitty.feed(rest);
            if (!fed.keys.empty()) {
                raw_carry = std::string(rest.substr(fed.consumed));
                bool gone = false;
                for (auto& [key, sequence] : fed.keys) {
                    if (!to_input_handler->send(InputInstruction{
                            InputInstruction::KeyWithModifierEvent{key, std::move(sequence), true}})) {
                        gone = true;
                        break;
                    }
                }
                if (gone) {
                    log_at(LogLevel::Debug, "korrin_client::stdin_handler", "input receiver gone; stopping stdin handler");
                    break;
                }
                if (fed.status == KittyFeedStatus::Complete) continue;
            }
            rest = rest.substr(fed.consumed);
        }
        parser.parse(std::string(rest), collect, true);
        flush_armed = true;
        if (!send_events(events, raw_carry, *to_input_handler)) {
            log_at(LogLevel::Debug, "korrin_client::stdin_handler", "input receiver gone; stopping stdin handler");
            break;
        }
    }
}

}  // namespace korrin::client

// The initial panes of a new tab: each kind reads and writes back, and a
// command's direction is checked here (unlike inside a layout).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/command_or_plugin_conversion.hpp"

namespace korrin::contract {
namespace {

template <class R>
std::string error_of(const R& got) {
    return got.ok() ? std::string("<converted>") : got.error().display();
}

TEST(ContractCommandOrPluginConversion, EachKindRoundTrips) {
    RunCommandAction command;
    command.command = PathValue("/bin/bash");
    command.args = {"-l"};
    command.direction = Direction::Right;
    RunPlugin plugin;
    plugin.location = RunPluginLocation{RunPluginLocation::Korrin{"strider"}};
    OpenFilePayload file;
    file.path = PathValue("notes.md");
    file.line_number = 12;
    file.cwd = PathValue("/home/u");
    const std::vector<CommandOrPlugin> entries = {
        CommandOrPlugin{command},
        CommandOrPlugin{RunPluginOrAlias{plugin}},
        CommandOrPlugin{file},
    };
    WireCommandOrPlugins list;
    for (const auto& e : entries) *list.Add() = command_or_plugin_to_proto(e);
    auto back = command_or_plugins_from_proto(list);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, entries);
}

TEST(ContractCommandOrPluginConversion, RefusalsAndTheFirstFailingEntry) {
    WireCommandOrPlugins list;
    list.Add()->mutable_file_entry()->set_path("a");
    auto* bad = list.Add()->mutable_command_entry();
    bad->set_command("ls");
    bad->set_direction(9);
    EXPECT_EQ(error_of(command_or_plugins_from_proto(list)), "Invalid Direction: 9");

    EXPECT_EQ(error_of(command_or_plugin_from_proto(wire::CommandOrPlugin())),
              "CommandOrPlugin missing command_or_plugin_type");
    wire::CommandOrPlugin no_plugin_type;
    no_plugin_type.mutable_plugin_entry();
    EXPECT_EQ(error_of(command_or_plugin_from_proto(no_plugin_type)), "RunPluginOrAlias missing plugin_type");
}

}  // namespace
}  // namespace korrin::contract

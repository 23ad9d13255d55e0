// Plugin references between wire and domain: locations, configurations,
// aliases, and the host-command permission that a peer can never grant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/plugin_conversion.hpp"

namespace korrin::contract {
namespace {

template <class R>
std::string error_of(const R& got) {
    return got.ok() ? std::string("<converted>") : got.error().display();
}

void add_entry(wire::PluginUserConfiguration& c, const std::string& k, const std::string& v) {
    auto* e = c.add_configuration();
    e->set_key(k);
    e->set_value(v);
}

wire::RunPlugin file_plugin(const std::string& path) {
    wire::RunPlugin w;
    w.mutable_location()->set_location_type(1);
    w.mutable_location()->set_file_location(path);
    w.mutable_configuration();
    return w;
}

TEST(ContractPluginConversion, LocationsReadByTheirType) {
    auto file = run_plugin_from_proto(file_plugin("/p/a.wasm"));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->location, (RunPluginLocation{RunPluginLocation::File{"/p/a.wasm"}}));

    wire::RunPlugin built_in = file_plugin("");
    built_in.mutable_location()->set_location_type(2);
    built_in.mutable_location()->mutable_built_in_tag()->set_tag("tab-bar");
    built_in.set_initial_cwd("/home");
    auto tag = run_plugin_from_proto(built_in);
    ASSERT_TRUE(tag.ok());
    EXPECT_EQ(tag->location, (RunPluginLocation{RunPluginLocation::Korrin{"tab-bar"}}));
    EXPECT_EQ(tag->initial_cwd, std::filesystem::path("/home"));

    wire::RunPlugin remote = file_plugin("");
    remote.mutable_location()->set_location_type(3);
    remote.mutable_location()->set_remote_location("https://example.invalid/p.wasm");
    auto url = run_plugin_from_proto(remote);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->location, (RunPluginLocation{RunPluginLocation::Remote{"https://example.invalid/p.wasm"}}));
}

TEST(ContractPluginConversion, BadPluginsAreRefusedInOrder) {
    const auto with = [](auto set) {
        wire::RunPlugin w = file_plugin("/x");
        set(w);
        return w;
    };
    const std::vector<std::pair<wire::RunPlugin, std::string>> cases = {
        {wire::RunPlugin(), "RunPlugin missing location"},
        {with([](auto& w) { w.clear_location(); }), "RunPlugin missing location"},
        {with([](auto& w) { w.mutable_location()->clear_file_location(); }),
         "RunPluginLocationData missing location_data"},
        {with([](auto& w) { w.mutable_location()->set_location_type(2); }),
         "Korrin location type but wrong data variant"},
        {with([](auto& w) { w.mutable_location()->set_location_type(3); }),
         "Remote location type but wrong data variant"},
        {with([](auto& w) { w.mutable_location()->mutable_built_in_tag(); }),
         "File location type but wrong data variant"},
        {with([](auto& w) { w.mutable_location()->set_location_type(9); }), "Invalid RunPluginLocation type: 9"},
        {with([](auto& w) {
             w.mutable_location()->set_location_type(0);
             w.clear_configuration();
         }),
         "Invalid RunPluginLocation type: 0"},
        {with([](auto& w) { w.clear_configuration(); }), "RunPlugin missing configuration"},
    };
    for (const auto& [in, text] : cases) EXPECT_EQ(error_of(run_plugin_from_proto(in)), text) << text;

    wire::RunPluginOrAlias none;
    EXPECT_EQ(error_of(run_plugin_or_alias_from_proto(none)), "RunPluginOrAlias missing plugin_type");
    wire::RunPluginOrAlias bad;
    bad.mutable_by_location();
    EXPECT_EQ(error_of(run_plugin_or_alias_from_proto(bad)), "RunPlugin missing location");
}

TEST(ContractPluginConversion, HostCommandPermissionIsNeverTakenFromThePeer) {
    wire::RunPlugin w = file_plugin("/p.wasm");
    w.set_allow_exec_host_cmd(true);
    auto plugin = run_plugin_from_proto(w);
    ASSERT_TRUE(plugin.ok());
    EXPECT_FALSE(plugin->allow_exec_host_cmd);

    wire::PluginAlias alias;
    alias.set_name("filepicker");
    *alias.mutable_run_plugin() = w;
    auto a = plugin_alias_from_proto(alias);
    ASSERT_TRUE(a.run_plugin.has_value());
    EXPECT_FALSE(a.run_plugin->allow_exec_host_cmd);

    wire::RunPluginOrAlias either;
    *either.mutable_by_location() = w;
    auto p = run_plugin_or_alias_from_proto(either);
    ASSERT_TRUE(p.ok());
    EXPECT_FALSE(std::get<RunPlugin>(p->value).allow_exec_host_cmd);
}

TEST(ContractPluginConversion, ReservedKeysAreDroppedOnTheWayInOnly) {
    wire::RunPlugin w = file_plugin("/p.wasm");
    add_entry(*w.mutable_configuration(), "cwd", "/x");
    add_entry(*w.mutable_configuration(), "floating", "true");
    add_entry(*w.mutable_configuration(), "theme", "dark");
    auto plugin = run_plugin_from_proto(w);
    ASSERT_TRUE(plugin.ok());
    EXPECT_EQ(plugin->configuration.inner, (std::map<std::string, std::string>{{"theme", "dark"}}));

    RunPlugin out;
    out.location = RunPluginLocation{RunPluginLocation::Korrin{"strider"}};
    out.configuration.inner = {{"cwd", "/x"}, {"a", ""}};
    out.initial_cwd = std::filesystem::path("/w");
    const auto back = run_plugin_to_proto(out);
    ASSERT_EQ(back.configuration().configuration_size(), 2);
    EXPECT_EQ(back.configuration().configuration(0).key(), "a");
    EXPECT_EQ(back.configuration().configuration(1).key(), "cwd");
    EXPECT_EQ(back.location().location_type(), 2);
    EXPECT_EQ(back.location().built_in_tag().tag(), "strider");
    EXPECT_EQ(back.initial_cwd(), "/w");
}

TEST(ContractPluginConversion, AliasesNeverFail) {
    wire::PluginAlias w;
    w.set_name("session-manager");
    w.mutable_run_plugin();  // no location: dropped, not an error
    auto a = plugin_alias_from_proto(w);
    EXPECT_EQ(a.name, "session-manager");
    EXPECT_FALSE(a.configuration.has_value());
    EXPECT_FALSE(a.run_plugin.has_value());

    add_entry(*w.mutable_configuration(), "name", "x");
    add_entry(*w.mutable_configuration(), "k", "v");
    w.set_initial_cwd("/c");
    a = plugin_alias_from_proto(w);
    EXPECT_EQ(a.configuration->inner, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(a.initial_cwd, std::filesystem::path("/c"));
}

TEST(ContractPluginConversion, ReferencesRoundTrip) {
    RunPlugin plugin;
    plugin.location = RunPluginLocation{RunPluginLocation::File{"/a b/p.wasm"}};
    plugin.configuration.inner = {{"k", "v"}};
    PluginAlias alias;
    alias.name = "al";
    alias.configuration = PluginUserConfiguration{{{"x", "y"}}};
    alias.run_plugin = plugin;
    for (const auto& value : {RunPluginOrAlias{plugin}, RunPluginOrAlias{alias}}) {
        auto back = run_plugin_or_alias_from_proto(run_plugin_or_alias_to_proto(value));
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(*back, value);
    }
    const auto w = plugin_alias_to_proto(PluginAlias{"bare", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_FALSE(w.has_configuration());
    EXPECT_FALSE(w.has_run_plugin());
    EXPECT_FALSE(w.has_initial_cwd());
}

}  // namespace
}  // namespace korrin::contract

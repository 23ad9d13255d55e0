// Configuration options between the wire and the domain: every option makes
// the trip, unset stays unset, and bad values are refused with their texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contract/codec.hpp"
#include "contract/options_conversion.hpp"

namespace korrin::contract {
namespace {

namespace gp = google::protobuf;

// Every wire option set to a value its domain type accepts.
wire::Options every_option() {
    wire::Options msg;
    const auto* r = msg.GetReflection();
    const auto* d = wire::Options::descriptor();
    for (int i = 0; i < d->field_count(); ++i) {
        const auto* f = d->field(i);
        switch (f->cpp_type()) {
            case gp::FieldDescriptor::CPPTYPE_BOOL: r->SetBool(&msg, f, i % 2 == 0); break;
            case gp::FieldDescriptor::CPPTYPE_STRING: r->SetString(&msg, f, "v" + std::to_string(i)); break;
            case gp::FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(&msg, f, 300u + unsigned(i)); break;
            case gp::FieldDescriptor::CPPTYPE_UINT64: r->SetUInt64(&msg, f, 1ull << 40); break;
            case gp::FieldDescriptor::CPPTYPE_INT32: r->SetInt32(&msg, f, 2); break;
            default: ADD_FAILURE() << f->name();
        }
    }
    msg.set_web_server_ip("::1");
    return msg;
}

TEST(ContractOptionsConversion, EveryOptionRoundTrips) {
    const auto wire_in = every_option();
    auto domain = options_from_proto(wire_in);
    ASSERT_TRUE(domain.ok()) << domain.error().display();
    EXPECT_EQ(domain->web_server_port, std::uint16_t(334));
    EXPECT_EQ(domain->default_mode, InputMode::Locked);
    const auto wire_out = options_to_proto(*domain);
    EXPECT_EQ(wire_out.ShortDebugString(), wire_in.ShortDebugString());

    auto empty = options_from_proto(wire::Options{});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, Options{});
    EXPECT_EQ(encode(options_to_proto(Options{})), "");

    Options mouse_off;
    mouse_off.mouse_mode = false;
    EXPECT_EQ(encode(options_to_proto(mouse_off)), std::string("\x48\x00", 2));
}

TEST(ContractOptionsConversion, BadValuesAreRefused) {
    const auto with = [](auto set) {
        wire::Options m;
        set(m);
        return m;
    };
    const std::vector<std::pair<wire::Options, std::string>> cases = {
        {with([](auto& m) { m.set_default_mode(0); }), "Invalid InputMode value: 0"},
        {with([](auto& m) { m.set_default_mode(15); }), "Invalid InputMode value: 15"},
        {with([](auto& m) { m.set_on_force_close(3); }), "Invalid OnForceClose value: 3"},
        {with([](auto& m) { m.set_copy_clipboard(-1); }), "Invalid Clipboard value: -1"},
        {with([](auto& m) { m.set_web_sharing(4); }), "Invalid WebSharing value: 4"},
        {with([](auto& m) { m.set_web_server_ip("localhost"); }), "Invalid IP address: invalid IP address syntax"},
        {with([](auto& m) { m.set_web_server_port(65536); }), "Invalid port number: 65536"},
    };
    for (const auto& [msg, text] : cases) {
        auto got = options_from_proto(msg);
        ASSERT_FALSE(got.ok()) << text;
        EXPECT_EQ(got.error().display(), text);
    }
    auto top_port = options_from_proto(with([](auto& m) { m.set_web_server_port(65535); }));
    ASSERT_TRUE(top_port.ok());
    EXPECT_EQ(top_port->web_server_port, std::uint16_t(65535));
}

}  // namespace
}  // namespace korrin::contract

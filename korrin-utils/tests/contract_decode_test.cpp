// The strict decoder: what it accepts, how it merges, and the exact text of
// every refusal with the path of the fields it failed in.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "contract.pb.h"
#include "contract/codec.hpp"

namespace korrin::contract {
using namespace ::korrin::wire;
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

TEST(ContractDecode, EmptyAndUnknownOnlyBodiesHaveNoMember) {
    // Field 23 is past the client envelope's members, 17 past the server's.
    for (const auto& body : {std::string(), bytes({0xba, 0x01, 0x00})}) {
        auto c = decode<ClientToServerMsg>(body);
        ASSERT_TRUE(c.ok()) << c.error().display();
        EXPECT_EQ(c->message_case(), ClientToServerMsg::MESSAGE_NOT_SET);
    }
    for (const auto& body : {std::string(), bytes({0x8a, 0x01, 0x00})}) {
        auto s = decode<ServerToClientMsg>(body);
        ASSERT_TRUE(s.ok()) << s.error().display();
        EXPECT_EQ(s->message_case(), ServerToClientMsg::MESSAGE_NOT_SET);
    }
}

TEST(ContractDecode, FieldlessPayloadSkipsWhateverItCarries) {
    auto c = decode<ClientToServerMsg>(bytes({0x6a, 0x05, 0x08, 0x01, 0x12, 0x01, 0x61}));
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(c->has_conn_status_msg());
    auto s = decode<ServerToClientMsg>(bytes({0x22, 0x02, 0x50, 0x07}));
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s->has_connected_msg());
}

TEST(ContractDecode, SameMemberMergesAndAnotherReplaces) {
    const auto key = bytes({0x52, 0x05, 0x12, 0x03, 0x1b, 0x5b, 0x41});
    auto twice = decode<ClientToServerMsg>(key + key);
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice->key_msg().raw_bytes_size(), 6);

    auto replaced = decode<ClientToServerMsg>(key + bytes({0x4a, 0x02, 0x0a, 0x00}));
    ASSERT_TRUE(replaced.ok());
    EXPECT_TRUE(replaced->has_action_msg());

    const auto render = [](char c) { return bytes({0x0a, 0x03, 0x0a, 0x01, c}); };
    auto later = decode<ServerToClientMsg>(render('a') + render('b'));
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later->render_msg().content(), "b");
}

TEST(ContractDecode, PackedAndUnpackedListsAgree) {
    auto packed = decode<DetachSessionMsg>(bytes({0x0a, 0x02, 0x01, 0x02}));
    auto unpacked = decode<DetachSessionMsg>(bytes({0x08, 0x01, 0x08, 0x02}));
    ASSERT_TRUE(packed.ok());
    ASSERT_TRUE(unpacked.ok());
    ASSERT_EQ(unpacked->client_ids_size(), 2);
    EXPECT_EQ(packed->SerializeAsString(), unpacked->SerializeAsString());
}

TEST(ContractDecode, PresenceSurvivesARoundTrip) {
    auto empty_dims = decode<TerminalPixelDimensionsMsg>(bytes({0x0a, 0x00}));
    ASSERT_TRUE(empty_dims.ok());
    EXPECT_TRUE(empty_dims->has_pixel_dimensions());
    EXPECT_FALSE(empty_dims->pixel_dimensions().has_text_area_size());

    auto mouse_off = decode<Options>(bytes({0x48, 0x00}));
    ASSERT_TRUE(mouse_off.ok());
    EXPECT_TRUE(mouse_off->has_mouse_mode());
    EXPECT_FALSE(mouse_off->mouse_mode());

    auto unknown_option = decode<Options>(bytes({0x88, 0x03, 0x01}));
    ASSERT_TRUE(unknown_option.ok());

    auto cwd = decode<wire::Run>(bytes({0x22, 0x00}));
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(cwd->run_type_case(), wire::Run::kCwdPath);
}

TEST(ContractDecode, UnknownEnumNumbersSurvive) {
    auto exit = decode<ExitMsg>(bytes({0x08, 0x0a}));
    ASSERT_TRUE(exit.ok());
    EXPECT_EQ(exit->exit_reason(), 10);
}

struct BadCase {
    const char* name;
    std::string body;
    std::string text;
};

TEST(ContractDecode, RefusalsNameTheFailureAndItsPath) {
    const std::string prefix = "failed to decode Protobuf message: ";
    const std::vector<BadCase> cases = {
        {"bare key with wrong wire type", bytes({0x52, 0x04, 0x0a, 0x02, 0x0a, 0x00}),
         "KeyWithModifier.bare_key: KeyMsg.key: ClientToServerMsg.message: "
         "invalid wire type: LengthDelimited (expected Varint)"},
        {"truncated key", bytes({0x80}), "invalid varint"},
        {"length past the input", bytes({0x0a, 0x05, 0x00}), "ClientToServerMsg.message: buffer underflow"},
        {"length past the enclosing message", bytes({0x52, 0x02, 0x12, 0x03, 0x1b, 0x5b, 0x41}),
         "KeyMsg.raw_bytes: ClientToServerMsg.message: delimited length exceeded"},
        {"field number zero", bytes({0x00, 0x00}), "invalid tag value: 0"},
        {"wire type six", bytes({0x0e}), "invalid wire type value: 6"},
        {"key above 32 bits", bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), "invalid key value: 34359738368"},
        {"text that is not UTF-8", bytes({0x72, 0x03, 0x0a, 0x01, 0xff}),
         "WebServerStartedMsg.base_url: ClientToServerMsg.message: "
         "invalid string value: data is not UTF-8 encoded"},
        {"web server port as text",
         bytes({0x3a, 0x06, 0x0a, 0x04, 0x22, 0x02, 0x9a, 0x02}),
         "Options.web_server_port: CliAssets.configuration_options: "
         "FirstClientConnectedMsg.cli_assets: ClientToServerMsg.message: "
         "invalid wire type: LengthDelimited (expected Varint)"},
    };
    for (const auto& c : cases) {
        auto got = decode<ClientToServerMsg>(c.body);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error().display(), prefix + c.text) << c.name;
    }
}

std::string nested_layout(int depth) {
    std::string body;
    for (int i = 0; i < depth; ++i) {
        std::string outer;
        outer += static_cast<char>(0x1a);  // children
        // a varint length
        std::size_t n = body.size();
        do {
            unsigned char b = n & 0x7f;
            n >>= 7;
            outer += static_cast<char>(n ? (b | 0x80) : b);
        } while (n);
        body = outer + body;
    }
    return body;
}

TEST(ContractDecode, NestingIsBoundedAndTheErrorListsEveryLevel) {
    EXPECT_TRUE(decode<TiledPaneLayout>(nested_layout(100)).ok());
    auto deep = decode<TiledPaneLayout>(nested_layout(101));
    ASSERT_FALSE(deep.ok());
    const auto* e = deep.error().root_as<DecodeError>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->description, "recursion limit reached");
    EXPECT_EQ(e->path.size(), 101u);
    EXPECT_EQ(e->path.front(), (std::pair<std::string, std::string>{"TiledPaneLayout", "children"}));

}

// Every member of the action and of both envelopes survives the trip, each
// under its own number.
TEST(ContractDecode, EveryMemberRoundTrips) {
    const auto round_trip = [](google::protobuf::Message& proto, const char* oneof_name) {
        const auto* oneof = proto.GetDescriptor()->FindOneofByName(oneof_name);
        ASSERT_NE(oneof, nullptr);
        for (int i = 0; i < oneof->field_count(); ++i) {
            const auto* member = oneof->field(i);
            std::unique_ptr<google::protobuf::Message> msg(proto.New());
            msg->GetReflection()->MutableMessage(msg.get(), member);
            const std::string body = encode(*msg);
            std::unique_ptr<google::protobuf::Message> back(proto.New());
            ASSERT_TRUE(check_wire(*proto.GetDescriptor(), body).ok()) << member->name();
            ASSERT_TRUE(merge_checked(*back, body).ok()) << member->name();
            const auto* set = back->GetReflection()->GetOneofFieldDescriptor(*back, oneof);
            ASSERT_NE(set, nullptr) << member->name();
            EXPECT_EQ(set->number(), member->number());
        }
    };
    Action action;
    round_trip(action, "action_type");
    EXPECT_EQ(Action::descriptor()->FindOneofByName("action_type")->field_count(), 145);
    ClientToServerMsg client;
    round_trip(client, "message");
    ServerToClientMsg server;
    round_trip(server, "message");
}

// Mutated and random inputs must only ever be accepted or refused; the
// sanitizer builds turn any out-of-bounds read into a failure here.
TEST(ContractDecode, MutatedInputsNeverCrash) {
    ClientToServerMsg sample;
    auto* key = sample.mutable_key_msg();
    key->mutable_key()->set_bare_key(24);
    key->mutable_key()->set_character("x");
    key->add_raw_bytes(120);
    const std::string seed_client = encode(sample);
    ServerToClientMsg update;
    update.mutable_pane_render_update_msg()->mutable_pane_id()->set_plugin(2);
    update.mutable_pane_render_update_msg()->add_scrollback("line");
    const std::string seed_server = encode(update);

    std::mt19937 rng(1234);
    int accepted = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string body = round % 3 == 0 ? seed_client : round % 3 == 1 ? seed_server : std::string();
        const int edits = 1 + int(rng() % 4);
        for (int i = 0; i < edits; ++i) {
            const auto byte = static_cast<char>(rng() & 0xff);
            if (body.empty() || rng() % 3 == 0) {
                body.insert(body.begin() + long(body.empty() ? 0 : rng() % body.size()), byte);
            } else {
                body[rng() % body.size()] = byte;
            }
        }
        if (decode<ClientToServerMsg>(body).ok()) ++accepted;
        else ++refused;
        (void)decode<ServerToClientMsg>(body);
        (void)decode<Action>(body);
    }
    // The mutations must exercise both outcomes, or the test proves nothing.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korrin::contract

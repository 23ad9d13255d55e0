// Mutated wire messages that decode must also pass through the domain
// conversions: accepted or refused without harm, and what is accepted comes
// back unchanged from a second trip through the wire form.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "contract.pb.h"
#include "contract/action_conversion.hpp"
#include "contract/client_msg_conversion.hpp"
#include "contract/codec.hpp"
#include "contract/server_msg_conversion.hpp"

namespace korrin::contract {
namespace {

std::string mutate(std::string body, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 4);
    for (int i = 0; i < edits; ++i) {
        const auto byte = static_cast<char>(rng() & 0xff);
        if (body.empty() || rng() % 3 == 0) {
            body.insert(body.begin() + long(body.empty() ? 0 : rng() % body.size()), byte);
        } else {
            body[rng() % body.size()] = byte;
        }
    }
    return body;
}

TEST(ContractMutation, DecodedMutationsConvertOrAreRefusedAndConvertStably) {
    wire::ClientToServerMsg client;
    auto* key = client.mutable_key_msg();
    key->mutable_key()->set_bare_key(24);
    key->mutable_key()->set_character("x");
    key->add_raw_bytes(120);
    wire::ClientToServerMsg resize;
    resize.mutable_terminal_resize_msg()->mutable_new_size()->set_rows(50);
    resize.mutable_terminal_resize_msg()->mutable_new_size()->set_cols(200);
    wire::ServerToClientMsg update;
    update.mutable_pane_render_update_msg()->mutable_pane_id()->set_plugin(2);
    update.mutable_pane_render_update_msg()->add_scrollback("line");
    const std::string seeds[] = {encode(client), encode(resize), encode(update)};

    std::mt19937 rng(4321);
    int converted = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string body = mutate(seeds[round % 3], rng);
        if (auto c = decode<wire::ClientToServerMsg>(body); c.ok()) {
            auto domain = client_msg_from_proto(std::move(*c));
            if (domain.ok()) {
                ++converted;
                auto again = client_msg_from_proto(client_msg_to_proto(*domain));
                ASSERT_TRUE(again.ok()) << again.error().display();
                EXPECT_EQ(*again, *domain);
            } else {
                ++refused;
                EXPECT_FALSE(domain.error().display().empty());
            }
        }
        if (auto s = decode<wire::ServerToClientMsg>(body); s.ok()) {
            if (auto domain = server_msg_from_proto(*s); domain.ok()) {
                EXPECT_TRUE(server_msg_from_proto(server_msg_to_proto(*domain)).ok());
            }
        }
        if (auto a = decode<wire::Action>(body); a.ok()) {
            if (auto domain = action_from_proto(std::move(*a)); domain.ok()) {
                auto again = action_from_proto(action_to_proto(*domain));
                ASSERT_TRUE(again.ok()) << again.error().display();
                EXPECT_EQ(*again, *domain);
            }
        }
    }
    EXPECT_GT(converted, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace korrin::contract

#include "boxed_variant.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace korrin {
namespace {

struct Text {
    std::string s;
};
struct Number {
    int n = 0;
};
struct Owner {
    std::unique_ptr<int> p;
};
using U = BoxedVariant<Text, Number, Owner>;

struct Describe {
    std::string operator()(const Text& t) const { return "text " + t.s; }
    std::string operator()(const Number& n) const { return "number " + std::to_string(n.n); }
    std::string operator()(const Owner& o) const { return "owner " + std::to_string(o.p ? *o.p : -1); }
};

TEST(BoxedVariant, HoldsVisitsAndMovesLikeAVariant) {
    std::vector<U> values;
    values.emplace_back(Text{"a"});
    values.emplace_back(Number{7});
    values.emplace_back(Owner{std::make_unique<int>(3)});
    values.emplace_back();  // the first alternative, value-initialised
    const std::vector<std::string> expected = {"text a", "number 7", "owner 3", "text "};
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(visit(Describe{}, values[i]), expected[i]);

    EXPECT_EQ(values[1].index(), 1u);
    EXPECT_TRUE(holds_alternative<Number>(values[1]));
    EXPECT_EQ(get_if<Text>(&values[1]), nullptr);
    ASSERT_NE(get_if<Number>(&values[1]), nullptr);
    get_if<Number>(&values[1])->n = 9;
    EXPECT_EQ(visit(Describe{}, values[1]), "number 9");

    // Moving hands over the value without copying it; the source is empty.
    U moved = std::move(values[2]);
    EXPECT_EQ(visit(Describe{}, moved), "owner 3");
    EXPECT_TRUE(values[2].valueless());
    EXPECT_EQ(values[2].index(), U::size);
    EXPECT_EQ(get_if<Owner>(&values[2]), nullptr);

    // Visitors may change the value and return nothing.
    visit([](auto& v) {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Owner>) *v.p = 4;
    }, moved);
    EXPECT_EQ(visit(Describe{}, moved), "owner 4");
}

}  // namespace
}  // namespace korrin

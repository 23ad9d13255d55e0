#include "cassowary/solver.hpp"

#include <gtest/gtest.h>

namespace hy::cassowary {
namespace {

Constraint equal(std::vector<Term> terms, double rhs, double s = strength::REQUIRED) {
  return Constraint{Expression{std::move(terms), -rhs}, s};
}

TEST(Solver, RequiredEqualitiesFixTheValues) {
  Solver solver;
  Variable a, b;
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}, {b, 1.0}}, 81.0)).ok);
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 30.0)).ok);
  EXPECT_NEAR(solver.value(a), 30.0, 1e-9);
  EXPECT_NEAR(solver.value(b), 51.0, 1e-9);
}

TEST(Solver, StrongConstraintsAreMetWhereRequiredOnesAllow) {
  Solver solver;
  Variable a, b;
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}, {b, 1.0}}, 81.0)).ok);
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0 / 81.0}}, 0.5, strength::STRONG)).ok);
  ASSERT_TRUE(solver.add_constraint(equal({{b, 1.0 / 81.0}}, 0.5, strength::STRONG)).ok);
  EXPECT_NEAR(solver.value(a), 40.5, 1e-6);
  EXPECT_NEAR(solver.value(b), 40.5, 1e-6);
}

TEST(Solver, ConflictingWeightsFavourTheHeavierOne) {
  Solver solver;
  Variable a;
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 10.0, strength::WEAK)).ok);
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 20.0, strength::STRONG)).ok);
  EXPECT_NEAR(solver.value(a), 20.0, 1e-6);
}

TEST(Solver, ContradictingRequiredConstraintIsRefusedAndLeavesNoTrace) {
  Solver solver;
  Variable a, b;
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 5.0)).ok);
  ASSERT_TRUE(solver.add_constraint(equal({{b, 1.0}}, 6.0)).ok);
  auto refused = solver.add_constraint(equal({{a, 1.0}, {b, 1.0}}, 20.0));
  EXPECT_FALSE(refused.ok);
  EXPECT_FALSE(refused.error.empty());
  EXPECT_NEAR(solver.value(a), 5.0, 1e-9);
  EXPECT_NEAR(solver.value(b), 6.0, 1e-9);
  EXPECT_EQ(solver.constraint_count(), 2u);
}

TEST(Solver, TheSameConstraintTwiceIsAccepted) {
  Solver solver;
  Variable a;
  auto c = equal({{a, 1.0}}, 7.0);
  EXPECT_TRUE(solver.add_constraint(c).ok);
  EXPECT_TRUE(solver.add_constraint(c).ok);
  auto s = equal({{a, 2.0}}, 3.0, strength::STRONG);
  EXPECT_TRUE(solver.add_constraint(s).ok);
  EXPECT_TRUE(solver.add_constraint(s).ok);
  EXPECT_EQ(solver.constraint_count(), 4u);
  EXPECT_NEAR(solver.value(a), 7.0, 1e-9);
}

TEST(Solver, ResetForgetsEverything) {
  Solver solver;
  Variable a, untouched;
  ASSERT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 3.0)).ok);
  solver.reset();
  EXPECT_EQ(solver.constraint_count(), 0u);
  EXPECT_EQ(solver.value(a), 0.0);
  EXPECT_TRUE(solver.add_constraint(equal({{a, 1.0}}, 4.0)).ok);
  EXPECT_NEAR(solver.value(a), 4.0, 1e-9);
  EXPECT_EQ(solver.value(untouched), 0.0);
}

TEST(Solver, ManyRowsOfSharedVariables) {
  // Three columns of panes: the middle one spans two rows of the other axis.
  Solver solver;
  Variable left_top, left_bottom, middle, right;
  for (auto row : {std::vector<Term>{{left_top, 1}, {middle, 1}, {right, 1}},
                   std::vector<Term>{{left_bottom, 1}, {middle, 1}, {right, 1}}}) {
    ASSERT_TRUE(solver.add_constraint(equal(row, 90.0)).ok);
  }
  for (auto v : {left_top, left_bottom, middle, right}) {
    ASSERT_TRUE(solver.add_constraint(equal({{v, 1.0 / 90.0}}, 1.0 / 3.0, strength::STRONG)).ok);
  }
  EXPECT_NEAR(solver.value(middle), 30.0, 1e-6);
  EXPECT_NEAR(solver.value(left_top), 30.0, 1e-6);
  EXPECT_NEAR(solver.value(left_bottom), 30.0, 1e-6);
}

}  // namespace
}  // namespace hy::cassowary

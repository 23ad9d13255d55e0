// Linear equality constraints over real variables. Required constraints must
// hold (one that cannot hold with those already added is refused); weighted
// ones are met as closely as the required ones allow, minimising the sum of
// weight × |violation|.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace hy::cassowary {

class Variable {
 public:
  Variable();
  std::size_t id() const { return id_; }
  friend bool operator==(const Variable&, const Variable&) = default;

 private:
  std::size_t id_;
};

struct Term {
  Variable variable;
  double coefficient = 1.0;
};

// sum(coefficient × variable) + constant, compared with zero.
struct Expression {
  std::vector<Term> terms;
  double constant = 0.0;
};

namespace strength {
inline constexpr double REQUIRED = 1001001000.0;
inline constexpr double STRONG = 1000000.0;
inline constexpr double MEDIUM = 1000.0;
inline constexpr double WEAK = 1.0;
}  // namespace strength

// expression == 0 with a strength; a strength of REQUIRED or more must hold.
struct Constraint {
  Expression expression;
  double strength = strength::REQUIRED;
  bool required() const { return strength >= strength::REQUIRED; }
};

struct AddResult {
  bool ok = true;
  std::string error;  // why the constraint was refused
};

class Solver {
 public:
  Solver();
  ~Solver();
  Solver(Solver&&) noexcept;
  Solver& operator=(Solver&&) noexcept;

  // Equal constraints added twice are kept as two.
  AddResult add_constraint(const Constraint& constraint);
  void reset();
  // The solved value; 0 for a variable no constraint mentions.
  double value(const Variable& variable) const;
  std::size_t constraint_count() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hy::cassowary

// Required equalities are kept in reduced row-echelon form as they arrive, so
// a constraint that contradicts them is refused at once and a repeat of one
// is accepted as redundant. Values are solved on demand as a linear program:
// minimise the weighted absolute errors of the weighted equalities subject to
// the required ones, with a two-phase dense simplex (Bland's rule).
#include "cassowary/solver.hpp"

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace hy::cassowary {

namespace {
constexpr double EPS = 1e-9;

std::size_t next_variable_id() {
  static std::atomic<std::size_t> counter{0};
  return counter++;
}

// One row of a linear system: coefficients by variable id, and the constant
// such that row · x + constant = 0.
struct Row {
  std::map<std::size_t, double> coefficients;
  double constant = 0.0;
};

Row row_of(const Expression& e) {
  Row r;
  for (const auto& t : e.terms) r.coefficients[t.variable.id()] += t.coefficient;
  r.constant = e.constant;
  for (auto it = r.coefficients.begin(); it != r.coefficients.end();) {
    it = std::fabs(it->second) < EPS ? r.coefficients.erase(it) : std::next(it);
  }
  return r;
}

// Dense simplex over: min c·z, A z = b, z >= 0.
class Simplex {
 public:
  Simplex(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double> c)
      : m_(a.size()), n_(c.size()), cost_(std::move(c)) {
    // Tableau columns: n_ structural, m_ artificial, then the right-hand side.
    t_.assign(m_, std::vector<double>(n_ + m_ + 1, 0.0));
    basis_.resize(m_);
    for (std::size_t i = 0; i < m_; ++i) {
      double sign = b[i] < 0 ? -1.0 : 1.0;
      for (std::size_t j = 0; j < n_; ++j) t_[i][j] = sign * a[i][j];
      t_[i][n_ + i] = 1.0;
      t_[i][n_ + m_] = sign * b[i];
      basis_[i] = n_ + i;
    }
  }

  // False when the constraints cannot all hold.
  bool solve() {
    std::vector<double> phase1(n_ + m_, 0.0);
    for (std::size_t i = 0; i < m_; ++i) phase1[n_ + i] = 1.0;
    run(phase1, n_ + m_);
    double infeasibility = 0.0;
    for (std::size_t i = 0; i < m_; ++i) {
      if (basis_[i] >= n_) infeasibility += t_[i][n_ + m_];
    }
    if (infeasibility > 1e-7) return false;
    drive_out_artificials();
    std::vector<double> phase2(n_ + m_, 0.0);
    for (std::size_t j = 0; j < n_; ++j) phase2[j] = cost_[j];
    run(phase2, n_);
    return true;
  }

  std::vector<double> values() const {
    std::vector<double> z(n_, 0.0);
    for (std::size_t i = 0; i < m_; ++i) {
      if (basis_[i] < n_) z[basis_[i]] = t_[i][n_ + m_];
    }
    return z;
  }

 private:
  void pivot(std::size_t r, std::size_t col) {
    double p = t_[r][col];
    for (auto& v : t_[r]) v /= p;
    for (std::size_t i = 0; i < m_; ++i) {
      if (i == r) continue;
      double f = t_[i][col];
      if (std::fabs(f) < 1e-15) continue;
      for (std::size_t j = 0; j <= n_ + m_; ++j) t_[i][j] -= f * t_[r][j];
    }
    basis_[r] = col;
  }

  // Minimises cost over the first `allowed` columns entering the basis.
  void run(const std::vector<double>& cost, std::size_t allowed) {
    const std::size_t rhs = n_ + m_;
    for (std::size_t guard = 0; guard < 50000; ++guard) {
      // Reduced costs: cost_j - c_B · column_j.
      std::optional<std::size_t> entering;
      for (std::size_t j = 0; j < allowed && !entering; ++j) {
        double reduced = cost[j];
        for (std::size_t i = 0; i < m_; ++i) reduced -= cost[basis_[i]] * t_[i][j];
        if (reduced < -EPS) entering = j;
      }
      if (!entering) return;
      std::optional<std::size_t> leaving;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t i = 0; i < m_; ++i) {
        double coef = t_[i][*entering];
        if (coef <= EPS) continue;
        double ratio = t_[i][rhs] / coef;
        if (ratio < best - EPS || (std::fabs(ratio - best) <= EPS && leaving && basis_[i] < basis_[*leaving])) {
          best = ratio;
          leaving = i;
        }
      }
      if (!leaving) return;  // unbounded: cannot happen with non-negative costs
      pivot(*leaving, *entering);
    }
  }

  void drive_out_artificials() {
    for (std::size_t i = 0; i < m_; ++i) {
      if (basis_[i] < n_) continue;
      for (std::size_t j = 0; j < n_; ++j) {
        if (std::fabs(t_[i][j]) > EPS) {
          pivot(i, j);
          break;
        }
      }
    }
  }

  std::size_t m_, n_;
  std::vector<double> cost_;
  std::vector<std::vector<double>> t_;
  std::vector<std::size_t> basis_;
};

}  // namespace

Variable::Variable() : id_(next_variable_id()) {}

struct Solver::State {
  std::vector<Row> echelon;  // independent required rows, each with a distinct pivot
  std::vector<std::size_t> pivots;
  std::vector<std::pair<Row, double>> weighted;
  std::size_t count = 0;
  mutable bool dirty = true;
  mutable std::map<std::size_t, double> values;

  void solve() const;
};

Solver::Solver() : state_(std::make_unique<State>()) {}
Solver::~Solver() = default;
Solver::Solver(Solver&&) noexcept = default;
Solver& Solver::operator=(Solver&&) noexcept = default;

AddResult Solver::add_constraint(const Constraint& constraint) {
  Row row = row_of(constraint.expression);
  if (!constraint.required()) {
    state_->weighted.emplace_back(std::move(row), constraint.strength);
    ++state_->count;
    state_->dirty = true;
    return {};
  }
  // Reduce against the rows already kept.
  for (std::size_t k = 0; k < state_->echelon.size(); ++k) {
    auto it = row.coefficients.find(state_->pivots[k]);
    if (it == row.coefficients.end()) continue;
    double f = it->second;
    for (const auto& [var, coef] : state_->echelon[k].coefficients) row.coefficients[var] -= f * coef;
    row.constant -= f * state_->echelon[k].constant;
    for (auto i = row.coefficients.begin(); i != row.coefficients.end();) {
      i = std::fabs(i->second) < EPS ? row.coefficients.erase(i) : std::next(i);
    }
  }
  if (row.coefficients.empty()) {
    if (std::fabs(row.constant) > 1e-7) return {false, "unsatisfiable required constraint"};
    ++state_->count;  // a repeat of what already holds
    return {};
  }
  auto pivot = row.coefficients.begin();
  std::size_t pivot_var = pivot->first;
  double p = pivot->second;
  for (auto& [var, coef] : row.coefficients) coef /= p;
  row.constant /= p;
  // Keep the form reduced: eliminate the new pivot from earlier rows.
  for (auto& earlier : state_->echelon) {
    auto it = earlier.coefficients.find(pivot_var);
    if (it == earlier.coefficients.end()) continue;
    double f = it->second;
    for (const auto& [var, coef] : row.coefficients) earlier.coefficients[var] -= f * coef;
    earlier.constant -= f * row.constant;
    for (auto i = earlier.coefficients.begin(); i != earlier.coefficients.end();) {
      i = std::fabs(i->second) < EPS ? earlier.coefficients.erase(i) : std::next(i);
    }
  }
  state_->echelon.push_back(std::move(row));
  state_->pivots.push_back(pivot_var);
  ++state_->count;
  state_->dirty = true;
  return {};
}

void Solver::State::solve() const {
  dirty = false;
  values.clear();
  std::map<std::size_t, std::size_t> index;  // variable id -> structural index
  auto add_var = [&](std::size_t id) { index.emplace(id, index.size()); };
  for (const auto& r : echelon) {
    for (const auto& [v, c] : r.coefficients) add_var(v);
  }
  for (const auto& [r, w] : weighted) {
    for (const auto& [v, c] : r.coefficients) add_var(v);
  }
  const std::size_t nv = index.size();
  const std::size_t nw = weighted.size();
  // Columns: x+ (nv), x- (nv), e+ (nw), e- (nw).
  const std::size_t n = 2 * nv + 2 * nw;
  std::vector<std::vector<double>> a;
  std::vector<double> b;
  std::vector<double> cost(n, 0.0);
  for (const auto& r : echelon) {
    std::vector<double> row(n, 0.0);
    for (const auto& [v, c] : r.coefficients) {
      row[index[v]] = c;
      row[nv + index[v]] = -c;
    }
    a.push_back(std::move(row));
    b.push_back(-r.constant);
  }
  for (std::size_t k = 0; k < nw; ++k) {
    const auto& [r, w] = weighted[k];
    std::vector<double> row(n, 0.0);
    for (const auto& [v, c] : r.coefficients) {
      row[index[v]] = c;
      row[nv + index[v]] = -c;
    }
    row[2 * nv + k] = -1.0;
    row[2 * nv + nw + k] = 1.0;
    cost[2 * nv + k] = w;
    cost[2 * nv + nw + k] = w;
    a.push_back(std::move(row));
    b.push_back(-r.constant);
  }
  if (a.empty()) return;
  Simplex simplex(std::move(a), std::move(b), std::move(cost));
  if (!simplex.solve()) return;
  auto z = simplex.values();
  for (const auto& [id, i] : index) values[id] = z[i] - z[nv + i];
}

void Solver::reset() { *state_ = State{}; }

double Solver::value(const Variable& variable) const {
  if (state_->dirty) state_->solve();
  auto it = state_->values.find(variable.id());
  return it == state_->values.end() ? 0.0 : it->second;
}

std::size_t Solver::constraint_count() const { return state_->count; }

}  // namespace hy::cassowary

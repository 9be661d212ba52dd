/*
 * Solves layout equations by substitution, not with a general linear solver. Each equation becomes
 * a linear expression over four unknowns per item (x, width, y, height) that must equal zero;
 * container attributes are folded into the constant. A propagation loop solves any expression left
 * with exactly one unknown and drops those with none. When it stalls, open widths and heights are
 * filled from intrinsic sizes one at a time, each followed by another propagation, and anything
 * still open becomes 0 in the returned frames.
 */
#include "platform/toolkit/layout_solver.h"

#include <cmath>
#include <cstddef>
#include <map>

namespace pairwell::toolkit {
namespace {

// Four unknowns per item: x, width, y, height.
enum Variable { x = 0, width = 1, y = 2, height = 3 };

// A linear expression: constant + sum of coefficient * unknown.
struct Expression {
  // Collects everything that is already a number: container edges, sizes and the equation's own
  // constant.
  double constant = 0;
  // Keyed by variableIndex; terms on the same unknown add up, so an item's leading minus its own
  // leading leaves a zero coefficient.
  std::map<std::size_t, double> coefficients;

  // operator[] starts a new entry at 0 before adding.
  void add(std::size_t variable, double coefficient) { coefficients[variable] += coefficient; }
};

// Item 2's height is 2 * 4 + 3 = 11, so an item count n needs 4n slots.
std::size_t variableIndex(int item, Variable variable) {
  return static_cast<std::size_t>(item) * 4 + variable;
}

// Adds sign times one term's value: container attributes become constants, because the container's
// origin is 0 and its size is known. Item attributes become coefficients on that item's unknowns;
// sign is +1 for the left side and -1 for the right.
void addTerm(Expression& expression, const LayoutTerm& term, double sign, Size container) {
  if (term.item == LayoutTerm::container) {
    switch (term.attribute) {
      // The container's leading and top edges sit at 0 and add nothing.
      case LayoutAttribute::leading:
      case LayoutAttribute::top:
        break;
      case LayoutAttribute::trailing:
      case LayoutAttribute::width:
        expression.constant += sign * container.width;
        break;
      case LayoutAttribute::centerX:
        // For a container 400 wide on the right side (sign -1), this adds -200.
        expression.constant += sign * container.width / 2;
        break;
      case LayoutAttribute::bottom:
      case LayoutAttribute::height:
        expression.constant += sign * container.height;
        break;
      case LayoutAttribute::centerY:
        expression.constant += sign * container.height / 2;
        break;
    }
    return;
  }
  auto add = [&](Variable variable, double coefficient) {
    expression.add(variableIndex(term.item, variable), sign * coefficient);
  };
  switch (term.attribute) {
    case LayoutAttribute::leading:
      add(x, 1);
      break;
    case LayoutAttribute::trailing:
      // The trailing edge is x + width, so both unknowns get the sign.
      add(x, 1);
      add(width, 1);
      break;
    case LayoutAttribute::centerX:
      add(x, 1);
      // centerX is x + width / 2; on the right side this adds -1 to x and -0.5 to width.
      add(width, 0.5);
      break;
    case LayoutAttribute::width:
      add(width, 1);
      break;
    case LayoutAttribute::top:
      add(y, 1);
      break;
    case LayoutAttribute::bottom:
      add(y, 1);
      add(height, 1);
      break;
    case LayoutAttribute::centerY:
      add(y, 1);
      add(height, 0.5);
      break;
    case LayoutAttribute::height:
      add(height, 1);
      break;
  }
}

}  // namespace

std::vector<Rect> solveLayout(Size containerSize, const std::vector<Size>& intrinsicSizes,
                              const std::vector<LayoutEquation>& equations) {
  // Every equation becomes "expression == 0".
  std::vector<Expression> pending;
  for (const LayoutEquation& equation : equations) {
    Expression expression;
    addTerm(expression, equation.first, 1, containerSize);
    if (equation.second) {
      addTerm(expression, *equation.second, -1, containerSize);
    }
    // The result is first - second - constant == 0; item 0 leading == container leading + 20 gives
    // x0 - 20 == 0.
    expression.constant -= equation.constant;
    pending.push_back(std::move(expression));
  }

  const std::size_t variableCount = intrinsicSizes.size() * 4;
  std::vector<std::optional<double>> values(variableCount);

  // Solves, one at a time and in order, the equations left with a single unknown. Equations
  // whose unknowns are all known are dropped, whether they hold or not.
  auto propagate = [&] {
    // Passes repeat until one solves nothing, since a value found late in a pass can unlock an
    // equation earlier in the list.
    bool progressed = true;
    while (progressed) {
      progressed = false;
      for (auto it = pending.begin(); it != pending.end();) {
        double constant = it->constant;
        std::optional<std::size_t> unknown;
        double unknownCoefficient = 0;
        int unknownCount = 0;
        for (const auto& [variable, coefficient] : it->coefficients) {
          // Cancelled terms must not count as unknowns, or an equation like x0 - x0 + w0 - 50
          // could never be solved.
          if (coefficient == 0) {
            continue;
          }
          if (values[variable]) {
            constant += coefficient * *values[variable];
          } else {
            ++unknownCount;
            unknown = variable;
            unknownCoefficient = coefficient;
          }
        }
        if (unknownCount == 0) {
          // The equation is not checked against the known values, so a later equation that
          // disagrees with earlier ones is dropped here.
          it = pending.erase(it);
        } else if (unknownCount == 1) {
          // This follows from constant + c * v == 0: for x0 - 20, constant -20 and coefficient 1
          // give x0 = 20.
          values[*unknown] = -constant / unknownCoefficient;
          it = pending.erase(it);
          progressed = true;
        } else {
          ++it;
        }
      }
    }
  };

  propagate();
  // Open sizes take the items' natural sizes, one at a time in item order, so that each new
  // value can settle positions before the next size is guessed.
  for (bool settled = false; !settled;) {
    settled = true;
    // The && settled condition stops the loop right after one size is guessed, so the outer loop
    // restarts at item 0 with the newly propagated values.
    for (std::size_t item = 0; item < intrinsicSizes.size() && settled; ++item) {
      for (auto [variable, natural] : {std::pair{width, intrinsicSizes[item].width},
                                       std::pair{height, intrinsicSizes[item].height}}) {
        std::size_t index = variableIndex(static_cast<int>(item), variable);
        // A size already fixed by equations or by an earlier guess is kept, and an axis without an
        // intrinsic metric stays open.
        if (!values[index] && natural != noIntrinsicMetric) {
          values[index] = natural;
          propagate();
          settled = false;
          break;
        }
      }
    }
  }

  std::vector<Rect> frames;
  for (std::size_t item = 0; item < intrinsicSizes.size(); ++item) {
    auto value = [&](Variable variable) {
      // Unknowns that nothing determined end up as 0.
      return values[variableIndex(static_cast<int>(item), variable)].value_or(0);
    };
    frames.push_back(Rect{{value(x), value(y)}, {value(width), value(height)}});
  }
  return frames;
}

}  // namespace pairwell::toolkit

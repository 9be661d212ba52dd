#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace pairwell::toolkit {

// The common base of everything a control can send an action to.
class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
};

// A named operation that a control calls on its target, like a button's action.
struct Selector {
  std::string name;
  std::function<void(Object& target)> invoke;
};

// The selector that calls `method` on a target of type T; a target of any other type is left
// alone.
template <class T>
Selector selector(std::string name, void (T::*method)()) {
  return Selector{std::move(name), [method](Object& target) {
                    if (auto* typed = dynamic_cast<T*>(&target)) {
                      (typed->*method)();
                    }
                  }};
}

}  // namespace pairwell::toolkit

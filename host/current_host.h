#pragma once
// The record functions that the host hands a module are plain functions, so they find the object that
// serves them through one process-wide pointer per kind of object: the one constructed last is current
// until it is destroyed, and then the one before it again (hosts live and die in nested scopes). The
// pointer changes only at construction and destruction, never while a module renders.

template <class Host> class CurrentHost {
public:
  // The object in charge, or null when none lives.
  static Host *current() noexcept { return current_; }

  CurrentHost(const CurrentHost &) = delete;
  CurrentHost &operator=(const CurrentHost &) = delete;

protected:
  explicit CurrentHost(Host *self) noexcept : self_(self), previous_(current_) { current_ = self; }
  ~CurrentHost() {
    if (current_ == self_) current_ = previous_;
  }

private:
  inline static Host *current_ = nullptr;
  Host *const self_;
  Host *const previous_;
};

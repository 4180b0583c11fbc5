#pragma once
// CurrentService<S>: the process-wide, replaceable instance of a platform service S.
// S derives from CurrentService<S> and defines `static S& Default()`, the process default built
// on first use. S::Current() answers the installed instance, else the default; S::SetCurrent
// installs one (nullptr restores the default) and returns the previous; S::Scoped installs one
// for its own lifetime, which is how tests put fakes in place. Each service's .cpp instantiates
// the template (current_service_impl.h), so the installed pointer exists once per process.
// Main thread only.

namespace platform {

template <class S>
class CurrentService {
 public:
  static S& Current();
  static S* SetCurrent(S* service);

  class Scoped {
   public:
    explicit Scoped(S& service) : previous_(SetCurrent(&service)) {}
    ~Scoped() { SetCurrent(previous_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    S* previous_;
  };
};

}  // namespace platform

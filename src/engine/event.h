#pragma once
// Event<Args...>: a multicast event, the same rules as a delegate list.
// - Add returns a subscription id; Remove(id) removes that subscription.
// - Add(object, &Type::Method) subscribes a member function with its identity; Remove(object,
//   &Type::Method) removes the most recently added subscription of that pair. Add(&Function) and
//   Remove(&Function) do the same for plain functions. A handler added twice runs twice; one
//   Remove removes one of them.
// - Invoke runs the handlers present when it begins, in order of adding: a handler added while it
//   runs waits for the next Invoke; one removed while it runs (by an earlier handler) does not run.
//   An exception from a handler ends the Invoke and propagates to the caller. InvokeLogged logs
//   it as an error instead (anything thrown) and runs the other handlers.
// Main thread only.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/unhandled_error.h"

namespace engine {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  using Id = std::uint64_t;

  Id Add(Handler handler) { return AddEntry(std::move(handler), Identity{}); }

  template <class T>
  Id Add(T* object, void (T::*method)(Args...)) {
    return AddEntry([object, method](Args... args) { (object->*method)(args...); },
                    MakeIdentity(object, method));
  }
  Id Add(void (*function)(Args...)) {
    return AddEntry(Handler(function), MakeIdentity(static_cast<const void*>(nullptr), function));
  }

  bool Remove(Id id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->id == id) {
        Erase(it);
        return true;
      }
    return false;
  }
  template <class T>
  bool Remove(T* object, void (T::*method)(Args...)) {
    return RemoveIdentity(MakeIdentity(object, method));
  }
  bool Remove(void (*function)(Args...)) {
    return RemoveIdentity(MakeIdentity(static_cast<const void*>(nullptr), function));
  }

  void Invoke(Args... args) const {
    if (entries_.empty()) return;
    for (const auto& slot : Snapshot())
      if (!slot->removed) slot->handler(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }
  // `what` names the event in the error line.
  void InvokeLogged(const char* what, Args... args) const {
    if (entries_.empty()) return;
    for (const auto& slot : Snapshot()) {
      if (slot->removed) continue;
      try {
        slot->handler(args...);
      } catch (...) {
        LogCurrentException(std::string("Unhandled exception in a handler of ") + what);
      }
    }
  }

  void Clear() {
    for (auto& e : entries_) e.slot->removed = true;
    entries_.clear();
  }
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

 private:
  struct Identity {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    std::array<unsigned char, 32> bytes{};
  };
  struct Slot {
    Handler handler;
    bool removed = false;
  };
  struct Entry {
    Id id;
    std::shared_ptr<Slot> slot;  // shared with a running Invoke, which skips it once removed
    Identity identity;
  };

  std::vector<std::shared_ptr<Slot>> Snapshot() const {
    std::vector<std::shared_ptr<Slot>> snapshot;
    snapshot.reserve(entries_.size());
    for (const auto& e : entries_) snapshot.push_back(e.slot);
    return snapshot;
  }
  template <class It>
  void Erase(It it) {
    it->slot->removed = true;
    entries_.erase(it);
  }

  template <class O, class M>
  static Identity MakeIdentity(O* object, M method) {
    static_assert(sizeof(M) <= 32);
    Identity identity;
    identity.object = static_cast<const void*>(object);
    identity.type = &typeid(M);
    std::memcpy(identity.bytes.data(), &method, sizeof(M));
    return identity;
  }
  static bool Same(const Identity& a, const Identity& b) {
    return a.type && b.type && *a.type == *b.type && a.object == b.object && a.bytes == b.bytes;
  }
  Id AddEntry(Handler handler, Identity identity) {
    Id id = ++nextId_;
    entries_.push_back(Entry{id, std::make_shared<Slot>(Slot{std::move(handler)}), identity});
    return id;
  }
  bool RemoveIdentity(const Identity& identity) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (Same(it->identity, identity)) {
        Erase(std::next(it).base());
        return true;
      }
    return false;
  }

  std::vector<Entry> entries_;
  Id nextId_ = 0;
};

}  // namespace engine

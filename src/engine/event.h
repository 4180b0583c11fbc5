#pragma once
// Event<Args...>: a multicast event, the same rules as a delegate list.
// - Add returns a subscription id; Remove(id) removes that subscription.
// - Add(object, &Type::Method) subscribes a member function with its identity; Remove(object,
//   &Type::Method) removes the most recently added subscription of that pair. Add(&Function) and
//   Remove(&Function) do the same for plain functions. A handler added twice runs twice; one
//   Remove removes one of them.
// - Invoke runs a snapshot of the handlers taken when it begins: handlers added or removed while
//   it runs take effect from the next Invoke. An exception from a handler ends the Invoke and
//   propagates to the caller.
// Main thread only.

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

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
        entries_.erase(it);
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
    std::vector<std::shared_ptr<Handler>> snapshot;
    snapshot.reserve(entries_.size());
    for (const auto& e : entries_) snapshot.push_back(e.handler);
    for (const auto& h : snapshot) (*h)(args...);
  }
  void operator()(Args... args) const { Invoke(args...); }

  void Clear() { entries_.clear(); }
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }

 private:
  struct Identity {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    std::array<unsigned char, 32> bytes{};
  };
  struct Entry {
    Id id;
    std::shared_ptr<Handler> handler;
    Identity identity;
  };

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
    entries_.push_back(Entry{id, std::make_shared<Handler>(std::move(handler)), identity});
    return id;
  }
  bool RemoveIdentity(const Identity& identity) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (Same(it->identity, identity)) {
        entries_.erase(std::next(it).base());
        return true;
      }
    return false;
  }

  std::vector<Entry> entries_;
  Id nextId_ = 0;
};

}  // namespace engine

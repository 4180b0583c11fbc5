/*
 * Exercises subscribing, removing and invoking handlers on an Event, then delivery of messages to
 * components by name. Handlers append to vectors or bump counters, and the tests compare these
 * after an Invoke, so both the order and the number of calls matter. The message test builds a
 * small object tree and counts how often its receivers ran.
 */
#include "engine/event.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/engine_test_support.h"

namespace engine {
namespace {

struct Listener {
  std::vector<std::string> got;
  void OnStatus(const std::string& s) { got.push_back("a:" + s); }
  void OnOther(const std::string& s) { got.push_back("b:" + s); }
};

std::vector<std::string> freeCalls;
void FreeHandler(const std::string& s) { freeCalls.push_back(s); }

TEST(Event, MemberHandlersAreRemovedByIdentityOneAtATime) {
  Event<const std::string&> status;
  Listener l, other;
  status.Add(&l, &Listener::OnStatus);
  // The same object and method added twice makes two subscriptions, so one Invoke calls it twice.
  status.Add(&l, &Listener::OnStatus);
  status.Add(&l, &Listener::OnOther);
  status.Add(&other, &Listener::OnStatus);
  status.Invoke("1");
  EXPECT_EQ(l.got, (std::vector<std::string>{"a:1", "a:1", "b:1"}));

  // Takes out one of the two equal subscriptions, so "a:2" still arrives once.
  EXPECT_TRUE(status.Remove(&l, &Listener::OnStatus));
  l.got.clear();
  status.Invoke("2");
  EXPECT_EQ(l.got, (std::vector<std::string>{"a:2", "b:2"}));
  EXPECT_EQ(other.got.size(), 2u);

  EXPECT_TRUE(status.Remove(&l, &Listener::OnStatus));
  EXPECT_FALSE(status.Remove(&l, &Listener::OnStatus));
  // Four were added and two removed: OnOther of l and OnStatus of other remain.
  EXPECT_EQ(status.Count(), 2u);
}

TEST(Event, SubscriptionIdsAndFreeFunctions) {
  Event<const std::string&> status;
  int lambdaCalls = 0;
  // The id returned here is what later removes the lambda.
  auto id = status.Add([&](const std::string&) { ++lambdaCalls; });
  status.Add(&FreeHandler);
  status.Invoke("x");
  EXPECT_TRUE(status.Remove(id));
  EXPECT_FALSE(status.Remove(id));
  EXPECT_TRUE(status.Remove(&FreeHandler));
  status.Invoke("y");
  EXPECT_EQ(lambdaCalls, 1);
  EXPECT_EQ(freeCalls, (std::vector<std::string>{"x"}));
}

TEST(Event, HandlersRemovedDuringInvokeDoNotRunAndAddedOnesWait) {
  Event<> changed;
  std::vector<int> calls;
  // Captured by reference: the first handler reads the id assigned further down, after the second
  // Add.
  Event<>::Id second = 0;
  changed.Add([&] {
    calls.push_back(1);
    changed.Remove(second);  // an earlier handler removes a later one: it does not run
    changed.Add([&] { calls.push_back(3); });
  });
  second = changed.Add([&] { calls.push_back(2); });
  changed.Invoke();
  EXPECT_EQ(calls, (std::vector<int>{1}));
  calls.clear();
  // This run calls the handler added in the first one and adds another, which again waits, so 3
  // appears once.
  changed.Invoke();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  // Clear from inside a handler stops the rest of that Invoke too.
  Event<> cleared;
  calls.clear();
  cleared.Add([&] { cleared.Clear(); });
  cleared.Add([&] { calls.push_back(9); });
  cleared.Invoke();
  EXPECT_TRUE(calls.empty());
}

TEST(Event, InvokeLoggedLogsAnyThrowAndRunsTheRest) {
  Event<int> changed;
  std::vector<int> calls;
  changed.Add([&](int v) { throw std::runtime_error("first " + std::to_string(v)); });
  changed.Add([&](int) { throw 42; });
  changed.Add([&](int v) { calls.push_back(v); });
  // Invoke lets the first exception out and stops there. The third handler is not reached, which
  // is why calls later holds 2 but no 1.
  EXPECT_THROW(changed.Invoke(1), std::runtime_error);
  EXPECT_NO_THROW(changed.InvokeLogged("changed", 2));
  EXPECT_EQ(calls, (std::vector<int>{2}));
}

class Wallet : public Component {
 public:
  int refreshed = 0;
  // Senders find the receiver by this string, which differs from the method's own name.
  Wallet() { OnMessage("RefreshCachedBalanceView", &Wallet::Refresh); }
  std::string_view TypeName() const override { return "Game.UI.MervaloWalletBalanceSync"; }
  void Refresh() { ++refreshed; }
};

TEST(Messages, ReachComponentsThatRegisteredTheNameInactiveOnesIncluded) {
  testing::TestEngine t;
  auto* go = GameObject::Create("W");
  auto* wallet = go->AddComponent<Wallet>();
  go->AddComponent<Component>();  // no receiver: fine
  go->SetActive(false);
  EXPECT_EQ(go->SendMessage("RefreshCachedBalanceView"), 1);
  EXPECT_EQ(go->SendMessage("Unknown"), 0);
  EXPECT_EQ(wallet->refreshed, 1);
  // The simple name is what follows the last dot of TypeName().
  EXPECT_EQ(wallet->SimpleTypeName(), "MervaloWalletBalanceSync");

  auto* child = GameObject::Create("Child");
  child->SetParent(go);
  auto* childWallet = child->AddComponent<Wallet>();
  // The count covers go itself and its child, both inactive in the hierarchy.
  EXPECT_EQ(go->BroadcastMessage("RefreshCachedBalanceView"), 2);
  EXPECT_EQ(childWallet->refreshed, 1);

  // Finding every behaviour of a simple type name, inactive ones included.
  int found = 0;
  for (Component* c : FindObjectsByType<Component>(true))
    if (c->SimpleTypeName() == "MervaloWalletBalanceSync") ++found;
  EXPECT_EQ(found, 2);
  EXPECT_TRUE(FindObjectsByType<Wallet>(false).empty());
}

}  // namespace
}  // namespace engine

// VIP gifts: tiers unlocked by the deposited amount, with daily, weekly and monthly claims.

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// One row of the tier table: the deposit that unlocks it and the reward for each of the three
// periods.
struct Tier {
  int level, requiredDeposit, daily, weekly, monthly;
};
// Rows must stay in rising order of deposit, and each level must equal its index: `Level` keeps
// the last row that passes, and the claim route uses the level sent as an array index.
constexpr Tier kTiers[] = {
    {0, 0, 5, 20, 50}, {1, 100, 10, 40, 100}, {2, 500, 25, 100, 250}, {3, 2000, 60, 250, 600}};

// Walks the whole table and keeps the last tier reached. A deposit of 750 passes 0, 100 and 500
// but not 2000, so the result is 2.
int Level(const Player& p) {
  int level = 0;
  for (const auto& tier : kTiers) {
    if (p.deposited >= tier.requiredDeposit) level = tier.level;
  }
  return level;
}

// Any text other than "daily" or "weekly" yields the monthly amount, so callers must check the
// period beforehand, as the claim route does.
int Reward(const Tier& tier, const std::string& period) {
  return period == "daily" ? tier.daily : period == "weekly" ? tier.weekly : tier.monthly;
}

// A claimed reward opens again one period after its claim.
std::int64_t PeriodSeconds(const std::string& period) {
  // A week is 604800 seconds and a month is a fixed 30 days, 2592000 seconds, whatever the
  // calendar says.
  constexpr std::int64_t kDay = 24 * 60 * 60;
  return period == "daily" ? kDay : period == "weekly" ? 7 * kDay : 30 * kDay;
}

// The time the reward of `key` opens again; 0 when it is open now.
std::int64_t NextClaim(const Player& p, const std::string& key, const std::string& period) {
  // `vipClaims` holds the time of the last claim in seconds. A daily claim made at 1000 reopens at
  // 87400: at 87399 the result is 87400, and at 87400 it is 0. `period` must be the one named in
  // `key`, or the wrong length is added.
  auto claimed = p.vipClaims.find(key);
  if (claimed == p.vipClaims.end()) return 0;
  std::int64_t next = claimed->second + PeriodSeconds(period);
  return next > BackendState::NowSeconds() ? next : 0;
}

// Builds the VIP answer for both the read and the claim route. It only reads the player, so the
// claim route has to record its claim before calling it.
nlohmann::json Overview(const Player& p) {
  nlohmann::json tiers = nlohmann::json::array();
  int current = Level(p);
  for (std::size_t i = 0; i < std::size(kTiers); ++i) {
    const Tier& tier = kTiers[i];
    bool unlocked = p.deposited >= tier.requiredDeposit;
    // A tier's target is the next tier's deposit, so tier 1 runs from 100 to 500. The last row has
    // no successor and uses its own 2000, which also keeps the index inside the table.
    int target = i + 1 < std::size(kTiers) ? kTiers[i + 1].requiredDeposit : tier.requiredDeposit;
    // The key has the form "2:weekly" and must match the one the claim route builds, or claims
    // would not be found here.
    auto period = [&](const std::string& name) {
      std::string key = std::to_string(tier.level) + ":" + name;
      auto claimed = p.vipClaims.find(key);
      // Zero means either never claimed or open again. In the second case `lastClaimedAt` still
      // shows the old claim while `nextClaimAt` is null.
      std::int64_t next = NextClaim(p, key, name);
      return nlohmann::json{
          {"period", name},
          {"rewardAmount", Reward(tier, name)},
          {"claimable", unlocked && next == 0},
          {"lastClaimedAt", claimed != p.vipClaims.end()
                                ? nlohmann::json(BackendState::TimeTextAt(claimed->second))
                                : nlohmann::json()},
          {"nextClaimAt",
           next ? nlohmann::json(BackendState::TimeTextAt(next)) : nlohmann::json()}};
    };
    // "unlocked" can be true for several tiers, "active" just for the current one. The progress
    // value is the whole deposit cut to an integer, not clamped to the tier's own range.
    tiers.push_back({{"level", tier.level},
                     {"requiredDeposit", tier.requiredDeposit},
                     {"dailyBonus", tier.daily},
                     {"weeklyBonus", tier.weekly},
                     {"monthlyBonus", tier.monthly},
                     {"unlocked", unlocked},
                     {"active", tier.level == current},
                     {"progressStartAmount", tier.requiredDeposit},
                     {"progressTargetAmount", target},
                     {"progressValue", static_cast<int>(p.deposited)},
                     {"dailyClaim", period("daily")},
                     {"weeklyClaim", period("weekly")},
                     {"monthlyClaim", period("monthly")}});
  }
  return {{"currentVipLevel", current},
          {"currentDepositAmount", static_cast<int>(p.deposited)},
          {"tiers", tiers}};
}

}  // namespace

// Registers the VIP routes. The claim handler captures `state` by reference, so it must outlive
// the handler.
void AddRewardRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(server, "GET", "/api/rewards/vip", [](const Request&, Player& player) {
    return Response::Json(200, Overview(player));
  });

  state.AddPlayerRoute(
      server, "POST", "/api/rewards/vip/claim", [&state](const Request& request, Player& player) {
        const JsonInput body = JsonInput::Body(request);
        // The upper bound follows the table size, so with four tiers 0 to 3 are accepted. This is
        // what makes the array access below stay in range.
        auto levelNumber =
            body.WholeNumber("level", 0, static_cast<std::int64_t>(std::size(kTiers)) - 1);
        const std::string period = body.Text("period");
        if (!levelNumber) return Response::Error(400, "VIP level invalid");
        int level = static_cast<int>(*levelNumber);
        if (period != "daily" && period != "weekly" && period != "monthly")
          return Response::Error(400, "Period invalid");
        const Tier& tier = kTiers[level];
        // Any tier reached can be claimed, not just the current one: with 500 deposited, levels 0,
        // 1 and 2 each have their own three rewards.
        if (player.deposited < tier.requiredDeposit)
          return Response::Error(400, "VIP level locked");
        std::string key = std::to_string(level) + ":" + period;
        if (NextClaim(player, key, period) != 0)
          return Response::Error(409, "Reward already claimed");
        // Storing the time closes this reward for one period. It must come before `Overview`
        // below, so that the answer already shows the reward as claimed.
        player.vipClaims[key] = BackendState::NowSeconds();
        int reward = Reward(tier, period);
        player.bonus += reward;
        player.walletUpdatedAt = BackendState::TimeText();
        return Response::Json(200, {{"level", level},
                                    {"period", period},
                                    {"rewardAmount", reward},
                                    {"wallet", state.Wallet(player)},
                                    {"vip", Overview(player)}});
      });
}

}  // namespace devserver

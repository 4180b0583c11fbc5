// The development backend on a data folder: what it knows after a restart, how it takes a damaged
// file, and an exact ledger under racing credits and withdrawals.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "base/files.h"
#include "base/linux/sqlite_prefs.h"
#include "devserver/backend_calls.h"
#include "devserver/dev_backend.h"
#include "devserver/test_client.h"
#include "http/http_test_support.h"

namespace {

using devtest::Answer;
using nlohmann::json;

// Runs the backend in-process on a temporary folder and checks what survives when it is destroyed
// and built again on the same files. The fixture owns the folder, the backend and a loopback
// client. Each test starts the backend, drives it through HTTP calls, restarts it and then asks
// the new instance. Tokens and ids held in local variables cross the restart, while everything the
// server answers afterwards has to come from the data file. The damage test writes the file itself
// between runs, and the ledger test adds its own connections on several threads.
class DataFolderTest : public ::testing::Test, protected devtest::BackendCalls {
 protected:
  DataFolderTest() {
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated buffer rather
    // than a constant string.
    std::string pattern = (std::filesystem::temp_directory_path() / "backend-data-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    // The subfolder does not exist yet, so the first start also covers a backend that has to
    // create its own data folder.
    dataDir_ = folder_ + "/backend";
  }
  ~DataFolderTest() override {
    // The backend closes its database before the folder under it is deleted.
    Stop();
    std::filesystem::remove_all(folder_);
  }

  void Start() {
    // Call this only when stopped. make_unique builds the new backend before the assignment
    // releases the old one, and a second backend on the same folder throws.
    backend_ = std::make_unique<devserver::DevBackend>(devserver::DevBackendOptions{{}, dataDir_});
    client_ = std::make_unique<httptest::LoopbackClient>(backend_->server());
  }
  void Stop() {
    // The client was built on the backend's server, so it goes first. The member order below gives
    // the same order on destruction.
    client_.reset();
    backend_.reset();
  }
  void Restart() {
    Stop();
    Start();
  }

  // Returns whichever client is current, so the request helpers reach the new backend after a
  // restart. There is no client to return between Stop and Start.
  httptest::LoopbackClient& Client() override { return *client_; }
  std::string DataFile() const { return dataDir_ + "/backend.sqlite"; }

  std::string folder_, dataDir_;
  std::unique_ptr<devserver::DevBackend> backend_;
  std::unique_ptr<httptest::LoopbackClient> client_;
};

TEST_F(DataFolderTest, ARestartedBackendKnowsItsPlayersSessionsWalletsAndReferralSlots) {
  Start();
  json alice = GuestLogin("alice-device"), bob = GuestLogin("bob-device");
  std::string aliceAccess = alice["tokens"]["accessToken"];
  std::string aliceCode = Get("/api/referrals/status", aliceAccess).body["referralCode"];
  ASSERT_EQ(Post("/api/wallet/demo-credit", {{"amount", 500}}, aliceAccess).status, 200);
  ASSERT_EQ(Post("/api/wallet/withdrawals",
                 {{"amount", 40}, {"accountNumber", "1234"}, {"ifscCode", "IFSC0001"}}, aliceAccess)
                .status,
            200);
  std::string bobFirstRefresh = bob["tokens"]["refreshToken"];
  // Bob's first refresh token is spent here on purpose. It is presented again at the end of the
  // test, two backends' worth of state later.
  Answer rotated = Post("/api/auth/refresh", {{"refreshToken", bobFirstRefresh}});
  ASSERT_EQ(rotated.status, 200);
  std::string bobAccess = rotated.body["tokens"]["accessToken"];
  ASSERT_EQ(Post("/api/referrals/bind", {{"referralCode", aliceCode}}, bobAccess).status, 200);
  json rename = {{"displayName", "Bobby"}};
  ASSERT_EQ(Call("PATCH", "/api/profile", &rename, bobAccess).status, 200);
  ASSERT_EQ(Post("/register", {{"email", "e@x.in"}, {"username", "E"}, {"password", "pw"}}).status,
            200);
  ASSERT_TRUE(std::filesystem::exists(DataFile()));

  Restart();
  // Access tokens that were valid still are; the refresh token rotates in the same session.
  Answer wallet = Get("/api/wallet/balance", aliceAccess);
  ASSERT_EQ(wallet.status, 200);
  // A new wallet holds 100 in cash, so 100 + 500 credited - 40 withdrawn = 560. The 40 moves to
  // the reserved balance instead of vanishing.
  EXPECT_EQ(wallet.body["cashBalance"], 560.0);
  EXPECT_EQ(wallet.body["reservedBalance"], 40.0);
  EXPECT_EQ(wallet.body["bonusBalance"], 70.0);  // 50 for the referral
  EXPECT_EQ(Get("/api/history/withdrawals", aliceAccess).body["items"].size(), 1u);
  Answer refreshed = Post("/api/auth/refresh", {{"refreshToken", alice["tokens"]["refreshToken"]},
                                                {"deviceId", "alice-device"}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_EQ(refreshed.body["session"]["sessionId"], alice["session"]["sessionId"]);
  EXPECT_EQ(Get("/api/profile", aliceAccess).status, 401);  // rotated away
  // The replaced token no longer opens the profile, yet the state still maps it to the session it
  // was issued for.
  EXPECT_EQ(backend_->state().With(
                [&](devserver::BackendState& s) { return s.SessionOfIssuedToken(aliceAccess); }),
            alice["session"]["sessionId"]);

  Answer status = Get("/api/referrals/status", bobAccess);
  EXPECT_TRUE(status.body["isLocked"].get<bool>());
  EXPECT_EQ(status.body["enteredCode"], aliceCode);
  EXPECT_EQ(Get("/api/profile", bobAccess).body["displayName"], "Bobby");
  // Alice's history needs the token from the refresh, because her earlier one was refused above.
  EXPECT_EQ(Get("/api/referrals/history", refreshed.body["tokens"]["accessToken"])
                .body["summary"]["totalReferred"],
            1);
  json again = GuestLogin("alice-device");
  // The device id alone finds the existing guest, so the same id gives the same player and an
  // unseen one makes a new player.
  EXPECT_FALSE(again["isNewUser"].get<bool>());
  EXPECT_EQ(again["playerId"], alice["playerId"]);
  EXPECT_TRUE(GuestLogin("carol-device")["isNewUser"].get<bool>());
  EXPECT_EQ(Post("/login", {{"email", "e@x.in"}, {"password", "pw"}}).status, 200);
  EXPECT_EQ(Post("/login", {{"email", "e@x.in"}, {"password", "px"}}).status, 401);
  // The email decides the conflict: a different username and password do not help.
  EXPECT_EQ(Post("/register", {{"email", "e@x.in"}, {"username", "F"}, {"password", "p"}}).status,
            409);

  // Bob's device bound a code: another account on it cannot enter one.
  std::string code =
      Post("/api/auth/phone/request-otp", {{"phoneNumber", "+919800000002"}}).body["otpCode"];
  json phone = Post("/api/auth/login", {{"provider", "phone"},
                                        {"phoneNumber", "+919800000002"},
                                        {"verificationCode", code},
                                        {"device", {{"deviceId", "bob-device"}}}})
                   .body;
  EXPECT_FALSE(Get("/api/referrals/status", phone["tokens"]["accessToken"])
                   .body["canEnterCode"]
                   .get<bool>());

  // A refresh token rotated away before the restart still gives its copy away.
  EXPECT_EQ(Post("/api/auth/refresh", {{"refreshToken", bobFirstRefresh}}).status, 401);
  // Presenting a spent refresh token ends the whole session, so even Bob's current access token
  // stops working.
  EXPECT_EQ(Get("/api/profile", bobAccess).status, 401);
  // The second restart shows that the ended session was itself saved. Neither the access token nor
  // the newest refresh token revives it.
  Restart();
  EXPECT_EQ(Get("/api/profile", bobAccess).status, 401);
  EXPECT_EQ(
      Post("/api/auth/refresh", {{"refreshToken", rotated.body["tokens"]["refreshToken"]}}).status,
      401);
}

TEST_F(DataFolderTest, ExpiredAccessTokensStayExpiredAcrossARestart) {
  Start();
  json login = GuestLogin("clock-device");
  std::string access = login["tokens"]["accessToken"];
  Restart();
  // The clock is moved on the restarted backend, 3601 seconds being one second over an hour. The
  // access token must be refused by then while the refresh token still works.
  backend_->state().With([](devserver::BackendState& s) { s.clockOffsetSeconds = 3601; });
  EXPECT_EQ(Get("/api/profile", access).status, 401);
  EXPECT_EQ(Post("/api/auth/refresh", {{"refreshToken", login["tokens"]["refreshToken"]}}).status,
            200);
}

TEST_F(DataFolderTest, ADamagedDataFileIsMovedAsideAndAFreshOneStarted) {
  // A sound file to damage: a few players, closed cleanly.
  auto makeSound = [&] {
    std::filesystem::remove_all(dataDir_);
    Start();
    for (int i = 0; i < 20; ++i) GuestLogin("damage-" + std::to_string(i));
    // Stopping first closes the database, so the bytes read next are those of a finished file and
    // not of one still being written.
    Stop();
    return platform::ReadFileBytes(DataFile());
  };
  struct Case {
    const char* name;
    std::function<std::string()> make;  // the damaged file's bytes
  } cases[] = {
      {"not SQLite", [] { return std::string(20000, 'x'); }},
      {"pages overwritten",
       [&] {
         std::string bytes = makeSound();
         // Starts after SQLite's 100-byte file header, so the file still looks like a database on
         // opening and the damage is found only in its contents.
         for (std::size_t i = 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(0xA5);
         return bytes;
       }},
      {"cut short",
       [&] {
         std::string bytes = makeSound();
         // The extra 100 bytes put the cut inside a page, since SQLite pages are at least 512
         // bytes and a power of two in size.
         return bytes.substr(0, bytes.size() / 2 + 100);
       }},
      {"another program's tables",
       [&] {
         std::filesystem::create_directories(dataDir_);
         {
           // A valid database whose tables are not the backend's. The inner scope closes it before
           // its bytes are read.
           platform::SqlitePrefs prefs(DataFile());
           prefs.SetString("mervalo.player-id", "p");
           prefs.Save();
         }
         return platform::ReadFileBytes(DataFile());
       }},
      {"a player record that is not one",
       [&] {
         std::filesystem::remove_all(dataDir_);
         {
           devserver::BackendStore store(dataDir_);
           std::int64_t row = 0;
           // The database is sound and the row is committed, but the JSON in it stops after the
           // colon, so only parsing the record can reveal the damage.
           store.PutPlayer(row, R"({"playerId":)");
           store.Commit();
         }
         return platform::ReadFileBytes(DataFile());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the files the previous case moved aside, which the search below would otherwise find.
    // It runs before make(), which may build its own file in this folder.
    std::filesystem::remove_all(dataDir_);
    const std::string damaged = c.make();
    // The first case makes no folder at all, so it is created here. For the others this does
    // nothing.
    std::filesystem::create_directories(dataDir_);
    platform::ReplaceFileDurable(DataFile(), damaged);
    testing::internal::CaptureStderr();
    ASSERT_NO_THROW(Start());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the data file " + DataFile() + " is damaged"), std::string::npos) << said;
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir_)) {
      const std::string name = entry.path().filename().string();
      // SQLite's companion files share the prefix when moved, so they are skipped and only the
      // main file is compared.
      if (name.rfind("backend.sqlite.damaged-", 0) != 0 || name.find("-wal") != std::string::npos ||
          name.find("-shm") != std::string::npos)
        continue;
      aside = true;
      EXPECT_NE(said.find(entry.path().string()), std::string::npos) << said;
      // Compared inside EXPECT_TRUE so that a mismatch does not print thousands of binary bytes.
      EXPECT_TRUE(platform::ReadFileBytes(entry.path().string()) == damaged);  // moved unchanged
    }
    EXPECT_TRUE(aside);
    // The fresh file works and keeps what it is given.
    json login = GuestLogin("damage-0");
    // Two of the cases had this very player in the file before it was damaged. Being new again
    // shows that nothing was carried over.
    EXPECT_TRUE(login["isNewUser"].get<bool>());
    Restart();
    EXPECT_FALSE(GuestLogin("damage-0")["isNewUser"].get<bool>());
    // The next case deletes and rewrites this folder, so the backend must have let go of it.
    Stop();
  }
}

TEST_F(DataFolderTest, ASecondBackendOnTheSameFolderIsRefused) {
  Start();
  try {
    // The refusal comes from the constructor, so the failure line after it is reached only if a
    // second backend was built.
    devserver::DevBackend second(devserver::DevBackendOptions{{}, dataDir_});
    ADD_FAILURE() << "a second backend opened the data file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the data file " + DataFile() + " is in use by another backend");
  }
  // The refused attempt must leave the first backend able to serve and to write.
  EXPECT_EQ(GuestLogin("still-served")["isNewUser"], true);
}

// Raw HTTP/1.1 on its own connection, for threads of their own.
devtest::Reply PostRaw(devtest::TestClient& client, const std::string& host,
                       const std::string& path, const std::string& body, const std::string& token) {
  client.Send("POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " + token +
              "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  // With no reply in time the caller gets a default Reply, so the loop goes on without touching an
  // empty optional.
  return client.Read(10).value_or(devtest::Reply{});
}

TEST_F(DataFolderTest, RacingCreditsAndWithdrawalsKeepAnExactLedgerAcrossARestart) {
  Start();
  json login = GuestLogin("ledger-device");
  const std::string token = login["tokens"]["accessToken"];
  constexpr int kThreads = 4, kEach = 25;
  // Each thread writes only its own slot and the main thread reads after the joins, so no lock is
  // needed.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it. Everything else is shared by reference
    // and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      devtest::TestClient client(backend_->server());
      if (!client.Connect()) {
        // A thread that cannot connect counts all its requests as failed.
        failures[t] = kEach;
        return;
      }
      for (int i = 0; i < kEach; ++i) {
        // Threads 0 and 2 credit 10 at a time, 1 and 3 withdraw 1. All withdrawals together take
        // 50 of the opening 100, so none can run short in any interleaving.
        devtest::Reply reply =
            t % 2 == 0 ? PostRaw(client, backend_->server().HostName(), "/api/wallet/demo-credit",
                                 R"({"amount":10})", token)
                       : PostRaw(client, backend_->server().HostName(), "/api/wallet/withdrawals",
                                 R"({"amount":1,"accountNumber":"1","ifscCode":"I"})", token);
        if (reply.status != 200) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  Restart();
  json wallet = Get("/api/wallet/balance", token).body;
  // 100 + 2 * 25 * 10 - 2 * 25 * 1 = 550 in cash, with 50 reserved. A single lost update would
  // change one of these sums.
  EXPECT_EQ(wallet["cashBalance"], 100.0 + 2 * kEach * 10 - 2 * kEach * 1);
  EXPECT_EQ(wallet["reservedBalance"], 2.0 * kEach);
  // The limit of 100 leaves room for all 50 withdrawals in one answer.
  EXPECT_EQ(Get("/api/history/withdrawals?limit=100", token).body["items"].size(),
            static_cast<std::size_t>(2 * kEach));
}

}  // namespace

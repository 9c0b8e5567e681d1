// The sync cycle against real HTTP servers on loopback, one per account.
#include <atomic>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/AppEnvironment.hpp"
#include "persistence/KeychainStore.hpp"
#include "platform/Shell.hpp"
#include "testing/BackgroundProcess.hpp"
#include "testing/FakeClock.hpp"
#include "testing/LogCapture.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/ScopedEnvironment.hpp"
#include "testing/TempDir.hpp"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Status = GitHubAccount::Status;

constexpr const char* kToken = "ghp_TESTONLYsynctoken000000000000000000";
const std::string& kRepos = testing::kGitHubRepositories;

GitHubAccount account(const std::string& id, const std::string& base) {
    GitHubAccount a;
    a.id = id;
    a.displayName = "Account " + id;
    a.username = "unknown";
    a.keychainRef = "com.qvn.quorvane.account." + id;
    a.apiBaseURL = base;
    return a;
}

// Keeps the desktop's secret store out of reach, so the file fallback is used.
struct NoSessionBus {
    explicit NoSessionBus(const std::filesystem::path& nowhere)
        : address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + nowhere.string()),
          display("DISPLAY", std::nullopt) {}
    testing::ScopedEnvironment address, display;
};

TEST(SyncCycleTest, EachAccountIsReadOrReportedAndTrackedRepositoriesAreLinked) {
    testing::TempDir dir;
    NoSessionBus noBus(dir / "no-bus");
    testing::FakeClock clock(*DateHelpers::parseISO("2026-11-25T10:00:00Z"));
    testing::LoopbackHttpServer github, refusing, limited;
    github.set("/user", {200, {}, R"({"login": "octocat", "avatar_url": "https://a/1"})", false});
    github.set(kRepos, {200,
                        {{"Link", "<" + github.base() + "/user/repos?page=2>; rel=\"next\""}},
                        testing::gitHubRepositories({{"Me", "App"}, {"me", "secret", true}}),
                        false});
    github.set("/user/repos?page=2",
               {200, {}, testing::gitHubRepositories({{"other", "tool"}}), false});
    github.set("/repos/Me/App/branches?per_page=100",
               {200, {}, R"([{"name": "main", "commit": {"sha": "abc"}}])", false});
    refusing.set("/user", {401, {}, R"({"message": "Bad credentials"})", false});
    limited.set("/user", {403, {{"X-RateLimit-Remaining", "0"}}, "{}", false});

    Shell shell;
    AppEnvironment env(dir / "data", clock, shell);
    env.load();
    env.applyConfigChange([](AppConfig& config) {
        RepoConfig app;
        app.id = app.localPath = "/code/app";
        app.name = "app";
        app.remoteURL = "git@github.com:me/app.git";  // another case than GitHub's
        config.repositories = {app};
        config.sync.syncPrivate = false;
    });
    KeychainStore secrets(KeychainStore::kService, std::make_unique<FileSecretBackend>(
                                                       dir / "data" / "secrets.json", clock));
    std::vector<GitHubAccount> accounts = {account("A", github.base()), account("B", github.base()),
                                           account("C", refusing.base()),
                                           account("D", limited.base())};
    for (const GitHubAccount& a : accounts) {
        if (a.id != "B") {
            ASSERT_TRUE(secrets.set(kToken, a.keychainRef));
        }
        env.store().upsertAccount(a);
    }
    GitHubAccount off = account("E", github.base());
    off.syncEnabled = false;
    env.store().upsertAccount(off);

    testing::LogCapture log;
    RemoteSyncSummary summary = env.syncNow(false);
    EXPECT_EQ(summary.accountsSynced, 1);
    EXPECT_EQ(summary.accountsFailed, 3);
    EXPECT_THAT(summary.errors,
                ElementsAre("Account B: no token available (Keychain / gh CLI)",
                            "Account C: tokenInvalid — GitHub: token invalid/expired",
                            "Account D: error — GitHub rate limit exceeded"));
    EXPECT_EQ(summary.tokenFailures, 2);
    EXPECT_EQ(summary.rateLimitFailures, 1);
    EXPECT_EQ(summary.syncedAt, clock.now());
    EXPECT_EQ(summary.remoteRepos, 2);  // the private one is left out
    EXPECT_EQ(summary.mappedRepos, 1);

    // Which branches are asked for is AccountSyncEngineTest's; here, that each request
    // carries the token the account's secret gave.
    EXPECT_EQ(github.requests().size(), 4u);
    for (const std::string& request : github.requests()) {
        EXPECT_THAT(request, HasSubstr(std::string("Authorization: Bearer ") + kToken));
    }
    EXPECT_EQ(env.store().branches("A:Me/App").size(), 1u);
    std::vector<RepositoryMapping> mappings = env.store().mappings();
    ASSERT_FALSE(mappings.empty());
    EXPECT_EQ(mappings[0].id, "/code/app");
    EXPECT_EQ(mappings[0].remoteRepoID, "A:Me/App");

    std::map<std::string, Status> statuses;
    for (const GitHubAccount& a : env.config().accounts) statuses[a.id] = a.status;
    EXPECT_EQ(statuses, (std::map<std::string, Status>{{"A", Status::connected},
                                                       {"B", Status::tokenInvalid},
                                                       {"C", Status::tokenInvalid},
                                                       {"D", Status::error}}));
    EXPECT_EQ(env.store().accounts()[0].username, "octocat");

    // The token is in the secret store's file and nowhere else, nor in any log line.
    env.store().flush();
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "data")) {
        if (!entry.is_regular_file() || entry.path().filename() == "secrets.json") continue;
        ++files;
        std::string text = testing::readFile(entry.path());
        EXPECT_EQ(text.find(kToken), std::string::npos) << entry.path();
    }
    // config.json and the store's thirteen files; commit and day files only once
    // commits and days are.
    EXPECT_GE(files, 14u);
    for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kToken), std::string::npos);
}

TEST(SyncCycleTest, AccountsOnlyConfigHoldsGoBackIntoTheStore) {
    testing::TempDir dir;
    testing::FakeClock clock(*DateHelpers::parseISO("2026-11-25T10:00:00Z"));
    Shell shell;
    {
        AppEnvironment env(dir.path(), clock, shell);
        env.load();
        env.applyConfigChange([](AppConfig& config) {
            config.accounts = {account("A", "https://x.invalid"),
                               account("B", "https://x.invalid")};
        });
        env.store().upsertAccount(account("B", "https://x.invalid"));
        env.store().flush();
    }
    AppEnvironment env(dir.path(), clock, shell);
    env.load();
    testing::LogCapture log;
    env.reconcileAccounts();
    EXPECT_EQ(env.store().accounts().size(), 2u);
    EXPECT_EQ(env.config().accounts.size(), 2u);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].message,
              "reconcileAccounts: re-seeded 1 account(s) into the Store from config.json");
    Store reread(dir.path(), clock, Store::Access::readOnly);
    reread.load();
    EXPECT_EQ(reread.accounts().size(), 2u);
    EXPECT_TRUE(env.hasSyncableAccount());
}

// The link as the test says it is.
class SettableMetered final : public MeteredSource {
public:
    bool isMetered() const override { return metered; }
    std::atomic<bool> metered = false;
};

TEST(SyncCycleTest, ThePeriodicSyncPassesWithoutAccountsAndOnAMeteredLinkWhenToldTo) {
    testing::TempDir dir;
    NoSessionBus noBus(dir / "no-bus");
    testing::FakeClock clock(*DateHelpers::parseISO("2026-11-25T10:00:00Z"));
    testing::LoopbackHttpServer github;
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    github.set(kRepos, {200, {}, "[]", false});
    SettableMetered link;
    Shell shell;
    AppEnvironment env(dir / "data", clock, shell, nullptr, nullptr, &link);
    env.load();

    EXPECT_FALSE(env.periodicSyncTick());  // no account
    GitHubAccount off = account("A", github.base());
    off.syncEnabled = false;
    env.store().upsertAccount(off);
    EXPECT_FALSE(env.periodicSyncTick());  // none with sync on
    EXPECT_TRUE(github.requests().empty());

    KeychainStore secrets(KeychainStore::kService, std::make_unique<FileSecretBackend>(
                                                       dir / "data" / "secrets.json", clock));
    ASSERT_TRUE(secrets.set(kToken, off.keychainRef));
    env.store().upsertAccount(account("A", github.base()));
    link.metered = true;
    env.applyConfigChange([](AppConfig& config) { config.sync.wifiOnly = true; });
    EXPECT_FALSE(env.periodicSyncTick());
    EXPECT_TRUE(github.requests().empty());
    link.metered = false;
    EXPECT_TRUE(env.periodicSyncTick());
    EXPECT_EQ(github.requests().size(), 2u);
    link.metered = true;
    env.applyConfigChange([](AppConfig& config) { config.sync.wifiOnly = false; });
    EXPECT_TRUE(env.periodicSyncTick());
    EXPECT_EQ(github.requests().size(), 4u);

    // Only a running service has a periodic task (AppEnvironmentTest follows the
    // interval's changes). Its round comes when the clock has moved on by the interval.
    env.startPeriodicSync();
    EXPECT_TRUE(env.isPeriodicSyncRunning());
    clock.advance(std::chrono::minutes(30));
    EXPECT_TRUE(testing::eventually(std::chrono::seconds(5),
                                    [&] { return github.requests().size() == 6u; }));
}

}  // namespace
}  // namespace quorvane

// A remote address can carry a token ("https://user:TOKEN@github.com/..."), as git
// lets people write it. Quorvane keeps the address without it: nothing it stores,
// and nothing it hands an agent, holds the token.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/AgentService.hpp"
#include "app/AppEnvironment.hpp"
#include "persistence/ConfigService.hpp"
#include "platform/Clock.hpp"
#include "platform/Shell.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kToken = "ghp_TESTONLYremoteaddress000000000000000";

TEST(RemoteCredentialsTest, ATokenInARemoteAddressIsNeitherStoredNorHandedToAnAgent) {
    testing::TempDir dir;
    const fs::path code = dir / "code";
    testing::TestRepo repo(code / "app");
    repo.commitFile("a.txt", "a\n", "first");
    repo.git({"remote", "add", "origin",
              std::string("https://x-access-token:") + kToken + "@github.com/octocat/app.git"});
    repo.git({"remote", "add", "mirror", std::string("https://") + kToken + "@example.org/app"});

    Shell shell;
    SystemClock clock;
    {
        // A repository an older version stored with the token in its address.
        ConfigService service(dir / "data" / "config.json", clock);
        AppConfig config = service.load();
        RepoConfig old;
        old.id = old.localPath = (code / "old").string();
        old.name = "old";
        old.remoteURL = std::string("https://") + kToken + "@github.com/octocat/old.git";
        config.repositories.push_back(old);
        config.scanFolders = {code.string()};
        config.agent.allowedRoots = {code.string()};
        ASSERT_TRUE(service.save(config).ok());
    }
    AppEnvironment env(dir / "data", clock, shell);
    env.load();
    env.autoEnrollNewRepos();
    env.scanNow();
    env.scanNow();

    std::string answers;
    for (const auto& [tool, args] : std::vector<std::pair<std::string, Json>>{
             {"read_git_remote", {{"path", repo.path().string()}}},
             {"get_repository", {{"repoId", repo.path().string()}}},
             {"get_repository", {{"repoId", (code / "old").string()}}},
             {"list_local_repositories", Json::object()}}) {
        AgentResult result = env.agentService().handle(tool, args.dump());
        EXPECT_TRUE(result.ok) << tool << ": " << result.hint.value_or("");
        answers += result.json + "\n";
    }
    EXPECT_THAT(answers, HasSubstr("https://github.com/octocat/app.git"));
    EXPECT_THAT(answers, HasSubstr("https://example.org/app"));
    EXPECT_THAT(answers, HasSubstr("https://github.com/octocat/old.git"));
    EXPECT_THAT(answers, Not(HasSubstr(kToken)));

    env.applyConfigChange([](AppConfig&) {});
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        EXPECT_THAT(testing::readFile(entry.path()), Not(HasSubstr(kToken))) << entry.path();
    }
    EXPECT_GE(files, 3u);  // at least the configuration, the snapshots and the scan memo
}

}  // namespace
}  // namespace quorvane

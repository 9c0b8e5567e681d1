// A repository chooses its own branch, upstream, remote and tag names, and git
// accepts names that begin with "-". None of them may ever reach git where it reads
// options: "--output=FILE" there makes git create or truncate FILE, anywhere.
#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/AgentService.hpp"
#include "agent/AgentTools.hpp"
#include "agent/SafeGitRunner.hpp"
#include "app/AppEnvironment.hpp"
#include "git/GitScanner.hpp"
#include "persistence/ConfigService.hpp"
#include "platform/Clock.hpp"
#include "platform/Shell.hpp"
#include "testing/BackgroundProcess.hpp"
#include "testing/FakeProcessRunner.hpp"
#include "testing/LineClient.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::TestRepo;

constexpr std::string_view kMarker = "qvhostile";

// Every file under `folder`: what a name read as "--output=" would have made.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
        if (entry.is_regular_file()) names.push_back(entry.path().string());
    }
    return names;
}

// The arguments of `request` that git reads as options: everything before the
// first "--end-of-options" or "--", less the path that follows "-C".
std::vector<std::string> optionPositions(const ProcessRequest& request) {
    std::vector<std::string> options;
    for (size_t i = 0; i < request.arguments.size(); ++i) {
        const std::string& argument = request.arguments[i];
        if (argument == "--end-of-options" || argument == "--") break;
        if (argument == "-C") {
            ++i;
            continue;
        }
        options.push_back(argument);
    }
    return options;
}

// Sets a value that may itself start with "-", which `git config` would otherwise
// read as an option.
void setConfig(const TestRepo& repo, const std::string& key, const std::string& value) {
    repo.git({"config", "--", key, value});
}

class HostileNamesTest : public ::testing::Test {
protected:
    fs::path victims() const { return dir_ / "victims"; }

    // Names that start as options do, each of a shape git takes as a ref name.
    std::vector<std::string> hostileNames() const {
        std::vector<std::string> names;
        for (const char* shape : {"--output=", "--format=", "-", "--"}) {
            std::string word = std::string(kMarker) + "-" + std::to_string(names.size());
            // The one that would write a file writes it where the test looks.
            if (std::string_view(shape) == "--output=") word = (victims() / word).string();
            names.push_back(shape + word);
        }
        return names;
    }

    // One repository where every name a repository chooses takes each hostile name
    // in turn: the current branch, other branches, upstreams that are no refs (a
    // merge setting under remote "."), upstreams that are remote-tracking refs,
    // remotes with their refs, and tags.
    TestRepo plant(const fs::path& path) {
        fs::create_directories(victims());
        TestRepo repo(path);
        repo.commitFile("a.txt", "a\n", "today's work");
        std::vector<std::string> names = hostileNames();
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string& name = names[i];
            repo.git({"update-ref", "refs/heads/" + name, "HEAD"});
            repo.git({"update-ref", "refs/remotes/" + name, "HEAD"});
            repo.git({"update-ref", "refs/tags/" + name, "HEAD"});
            setConfig(repo, "remote." + name + ".url", (dir_ / "nowhere.git").string());
            setConfig(repo, "remote." + name + ".fetch",
                      "+refs/heads/*:refs/remotes/" + name + "/*");
            // Each hostile branch follows the next hostile name: not a ref at all.
            setConfig(repo, "branch." + name + ".remote", ".");
            setConfig(repo, "branch." + name + ".merge", names[(i + 1) % names.size()]);
        }
        // "main" follows a remote-tracking ref of a hostile name.
        setConfig(repo, "branch.main.remote", ".");
        setConfig(repo, "branch.main.merge", "refs/remotes/" + names[0]);
        repo.git({"symbolic-ref", "HEAD", "refs/heads/" + names[0]});
        repo.commitFile("b.txt", "b\n", "on the hostile branch");
        return repo;
    }

    testing::TempDir dir_{"hostile-names"};
};

TEST_F(HostileNamesTest, NoNameARepositoryChoosesReachesGitWhereItReadsOptions) {
    TestRepo repo = plant(dir_ / "code" / "repo");
    Shell shell;
    SystemClock clock;
    testing::FakeProcessRunner runner([&shell](const ProcessRequest& r) { return shell.run(r); });

    // Everything the program reads a repository with, on a runner that records each
    // child: enrolment, two scans (the second reuses the first's memo), a sync, the
    // scanner's own reads, and every read tool an agent may call on it.
    AppEnvironment env(dir_ / "data", clock, runner);
    env.load();
    ASSERT_TRUE(env.applyConfigChange([&](AppConfig& config) {
        config.scanFolders = {(dir_ / "code").string()};
        config.agent.allowedRoots = {(dir_ / "code").string()};
    }));
    env.autoEnrollNewRepos();
    ASSERT_EQ(env.config().repositories.size(), 1u);
    env.scanNow();
    env.scanNow();
    env.syncNow(false);
    const std::string path = repo.path().string();
    GitScanner scanner(runner, clock);
    const std::string since = GitScanner::startOfDayArgument(clock.now());
    for (const std::string& name : hostileNames()) scanner.logCommits(path, since, name);
    scanner.historyCommits(path, since);
    std::vector<LocalBranchInfo> branches = scanner.localBranches(path);
    for (const std::string& tool : AgentTools::readOnlyTools()) {
        Json args = Json::object();
        const Json properties =
            Json::parse(AgentTools::find(tool)->inputSchema).value("properties", Json::object());
        for (const auto& [key, value] : properties.items()) {
            if (key == "path" || key == "repoId" || key == "repoID") args[key] = path;
            if (key == "rootPath" || key == "root") args[key] = (dir_ / "code").string();
        }
        env.agentService().handle(tool, args.dump());
    }

    // The names did reach git, each behind an end of options...
    std::vector<std::string> names;
    for (const LocalBranchInfo& branch : branches) names.push_back(branch.name);
    for (const std::string& name : hostileNames()) EXPECT_THAT(names, Contains(name));
    size_t protectedUses = 0;
    for (const ProcessRequest& request : runner.requests()) {
        EXPECT_EQ(request.executable, "/usr/bin/git");
        std::string line;
        for (const std::string& argument : request.arguments) line += argument + " ";
        for (const std::string& option : optionPositions(request)) {
            EXPECT_EQ(option.find(kMarker), std::string::npos) << line;
        }
        if (line.find(kMarker) != std::string::npos) ++protectedUses;
    }
    EXPECT_GT(protectedUses, hostileNames().size());
    // ...and the commands an approved change would run put them there too.
    for (const std::string& name : hostileNames()) {
        for (const SafeGitAction& action :
             {SafeGitAction::push(name), SafeGitAction::setUpstreamPush(name)}) {
            ProcessRequest request;
            request.arguments = SafeGitRunner::arguments(action, path);
            EXPECT_THAT(optionPositions(request), Not(Contains(name)));
            EXPECT_EQ(SafeGitRunner::run(action, path, runner).errorCode, "dangerous_blocked");
        }
    }
    EXPECT_THAT(filesIn(victims()), IsEmpty());
}

// The two repositories the hostile probe used, through the real programs: `quorvane
// sync` against a GitHub on loopback, and the daemon's agent socket.
TEST_F(HostileNamesTest, SyncAndTheAgentSocketCreateNoFileAnUpstreamNames) {
    fs::create_directories(victims());
    TestRepo merge(dir_ / "code" / "merge");
    merge.commitFile("a.txt", "a\n", "first");
    merge.git({"remote", "add", "origin", "git@github.com:octocat/merge.git"});
    setConfig(merge, "branch.main.remote", ".");
    setConfig(merge, "branch.main.merge", "--output=" + (victims() / "merge").string());
    TestRepo tracking(dir_ / "code" / "tracking");
    tracking.commitFile("a.txt", "a\n", "first");
    tracking.git({"remote", "add", "origin", "git@github.com:octocat/tracking.git"});
    const std::string trackingRef = "refs/remotes/--output=" + (victims() / "tracking").string();
    tracking.git({"update-ref", trackingRef, "HEAD"});
    setConfig(tracking, "branch.main.remote", ".");
    setConfig(tracking, "branch.main.merge", trackingRef);

    testing::LoopbackHttpServer github;
    github.serveGitHubAccount("octocat");
    fs::path data = dir_ / "data";
    auto run = [&](std::vector<std::string> arguments, std::optional<std::string> input = "") {
        return Shell().run(testing::awayFromTheDesktop(data, std::move(arguments), std::move(input),
                                                       dir_ / "no-bus"));
    };
    ASSERT_EQ(run({"repos", "add", merge.path().string(), tracking.path().string()}).exitCode, 0);
    ASSERT_EQ(run({"accounts", "add", "--name", "Work", "--api-url", github.base()},
                  "ghp_TESTONLYhostilenames00000000000000000\n")
                  .exitCode,
              0);
    ShellResult synced = run({"sync"});
    EXPECT_EQ(synced.exitCode, 0) << synced.stdErr;
    EXPECT_THAT(filesIn(victims()), IsEmpty());

    {
        SystemClock clock;
        ConfigService service(data / "config.json", clock);
        AppConfig config = service.load();
        config.agent.allowedRoots = {(dir_ / "code").string()};
        ASSERT_TRUE(service.save(config).ok());
    }
    testing::BackgroundProcess daemon(
        QUORVANE_BINARY, std::vector<std::string>{"daemon", "--data-dir", data.string()},
        dir_ / "daemon.log");
    ASSERT_TRUE(testing::eventually(60s, [&] {
        return daemon.output().find("quorvane daemon: ready") != std::string::npos;
    })) << daemon.output();
    testing::LineClient agent(data / "quorvane-agent.sock");
    ASSERT_TRUE(agent.connected());
    for (const TestRepo* repo : {&merge, &tracking}) {
        Json reply = agent.call("read_git_branches", {{"path", repo->path().string()}});
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["result"]["branches"][0]["name"], "main") << reply.dump();
    }
    EXPECT_THAT(filesIn(victims()), IsEmpty());
}

}  // namespace
}  // namespace quorvane

// The daemon as a person runs it: its own data folder, real repositories, real
// inotify, and the read commands beside it while it holds the writer lock.
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "persistence/Store.hpp"
#include "platform/Clock.hpp"
#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/BackgroundProcess.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/ScopedEnvironment.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class DaemonTest : public ::testing::Test {
protected:
    std::filesystem::path dataDir() const { return dir_ / "data"; }
    std::filesystem::path codeDir() const { return dir_ / "code"; }

    // The parsed --json output of a read command; a failed command fails the test.
    Json read(std::vector<std::string> command) const {
        ShellResult result = testing::runQuorvane(dataDir(), std::move(command));
        EXPECT_EQ(result.exitCode, 0) << result.stdErr;
        return result.exitCode == 0 ? JsonCodec::parse(result.stdOut) : Json();
    }

    std::unique_ptr<testing::BackgroundProcess> startDaemon() const {
        return std::make_unique<testing::BackgroundProcess>(
            QUORVANE_BINARY, std::vector<std::string>{"daemon", "--data-dir", dataDir().string()},
            dir_ / "daemon.log");
    }

    // Asks the daemon for scans until `condition` holds over what the commands read.
    template <typename Condition>
    bool scanUntil(const testing::BackgroundProcess& daemon, Condition condition) const {
        return testing::eventually(60s, [&] {
            daemon.signal(SIGUSR1);
            std::this_thread::sleep_for(300ms);
            return condition();
        });
    }

    testing::TempDir dir_;
};

Json sessionsOf(const Json& sessions, const std::string& repoID) {
    Json found = Json::array();
    for (const Json& session : sessions) {
        if (session.at("repoID") == repoID) found.push_back(session);
    }
    return found;
}

TEST_F(DaemonTest, FileEditsAndCommitsBecomeASessionAndEverythingIsSavedOnSigterm) {
    testing::TestRepo app(codeDir() / "app");
    app.commitFile("main.c", "v1", "first");
    testing::TestRepo quiet(codeDir() / "quiet");
    quiet.commitFile("notes.txt", "n", "first");
    // Modified before the daemon starts, so the next edit leaves git's counts as they
    // are: only the watcher can tell that work goes on.
    app.write("main.c", "v2");
    std::string appID = std::filesystem::canonical(app.path()).string();
    std::string quietID = std::filesystem::canonical(quiet.path()).string();
    ASSERT_EQ(testing::runQuorvane(dataDir(), {"folders", "add", codeDir().string()}).exitCode, 0);

    auto daemon = startDaemon();
    // "ready" comes once the first scan is saved and the watches are set: an edit
    // before that would go unseen.
    ASSERT_TRUE(testing::eventually(60s, [&] {
        return daemon->output().find("quorvane daemon: ready") != std::string::npos;
    })) << daemon->output();
    ASSERT_EQ(read({"status", "--json"}).size(), 2u);

    // Without its control socket (as when it could not make one) the daemon is named
    // to anyone else who wants to write; with it back, the command runs there.
    std::filesystem::rename(dataDir() / "quorvane.sock", dir_ / "aside.sock");
    ShellResult refused = testing::runQuorvane(dataDir(), {"scan"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.stdErr, HasSubstr("(pid " + std::to_string(daemon->pid()) + ")"));
    std::filesystem::rename(dir_ / "aside.sock", dataDir() / "quorvane.sock");
    EXPECT_EQ(testing::runQuorvane(dataDir(), {"scan"}).exitCode, 0);

    app.write("main.c", "v3");
    Json opened;
    ASSERT_TRUE(scanUntil(*daemon, [&] {
        opened = sessionsOf(read({"sessions", "--json"}), appID);
        return opened.size() == 1;
    })) << daemon->output();
    EXPECT_EQ(opened[0].at("source"), "fileActivity");
    EXPECT_TRUE(sessionsOf(read({"sessions", "--json"}), quietID).empty());

    app.commitAll("second");
    Json extended;
    ASSERT_TRUE(scanUntil(*daemon, [&] {
        extended = sessionsOf(read({"sessions", "--json"}), appID);
        return extended.size() == 1 && extended[0].at("confidence") == "high";
    })) << daemon->output();
    EXPECT_EQ(extended[0].at("id"), opened[0].at("id"));

    daemon->signal(SIGTERM);
    std::optional<int> status = daemon->waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << daemon->output();
    EXPECT_EQ(*status, 0) << daemon->output();
    EXPECT_THAT(daemon->output(), HasSubstr("everything saved"));

    // Every collection is on disk, readable, with nothing half-written left behind.
    for (const std::string& name : Store::flushOrder()) {
        EXPECT_TRUE(std::filesystem::exists(dataDir() / name)) << name;
    }
    for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
        std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        EXPECT_EQ(name.find(".corrupt-"), std::string::npos) << name;
    }
    SystemClock clock;
    Store reloaded(dataDir(), clock, Store::Access::readOnly);
    reloaded.load();
    std::vector<WorkSession> saved = reloaded.sessions(appID, std::nullopt);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].confidence, WorkSession::Confidence::high);
    EXPECT_EQ(reloaded.snapshots().size(), 2u);

    // With the daemon gone the data folder has a writer to spare.
    EXPECT_EQ(testing::runQuorvane(dataDir(), {"scan"}).exitCode, 0);
}

TEST_F(DaemonTest, ASignalStopsAGitChildThatHangsOnTheRepositoryAndStartsNoOther) {
    testing::TestRepo fine(codeDir() / "fine");
    fine.commitFile("a.txt", "a", "first");
    testing::TestRepo stuck(codeDir() / "stuck");
    stuck.commitFile("a.txt", "a", "first");
    // Every git command opens HEAD first; a FIFO there blocks it until its timeout.
    std::filesystem::remove(stuck.path() / ".git/HEAD");
    ASSERT_EQ(::mkfifo((stuck.path() / ".git/HEAD").c_str(), 0600), 0);
    std::filesystem::path stuckPath = std::filesystem::canonical(stuck.path());
    ASSERT_EQ(testing::runQuorvane(dataDir(), {"folders", "add", codeDir().string()}).exitCode, 0);

    auto daemon = startDaemon();
    // Enrolment reads the new repository with git, which now hangs on it.
    ASSERT_TRUE(testing::eventually(30s, [&] {
        return !testing::gitProcessesIn(stuckPath).empty();
    })) << daemon->output();
    auto signalled = std::chrono::steady_clock::now();
    daemon->signal(SIGTERM);
    std::optional<int> status = daemon->waitForExit(60s);
    auto waited = std::chrono::steady_clock::now() - signalled;
    ASSERT_TRUE(status.has_value()) << daemon->output();
    EXPECT_EQ(*status, 0) << daemon->output();
    // The hung child had 15 s left before its own timeout, and each further child
    // another 15: a stop that waits for neither is well inside that.
    EXPECT_LT(waited, 10s) << daemon->output();
    EXPECT_TRUE(testing::gitProcessesIn(stuckPath).empty());
    // That an enrolment cut short adds nothing is AppEnvironmentTest's.
}

TEST_F(DaemonTest, ItSyncsGitHubAtStartAndAStopEndsASyncThatHangs) {
    // The token goes to the file secret store, which the daemon, a child, reads too.
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                     "unix:path=" + (dir_ / "no-bus").string());

    testing::LoopbackHttpServer github;
    github.serveGitHubAccount("octocat");
    ProcessRequest add;
    add.executable = QUORVANE_BINARY;
    add.arguments = {"accounts",  "add",         "--name",     "Work",
                     "--api-url", github.base(), "--data-dir", dataDir().string()};
    add.standardInput = "ghp_TESTONLYdaemonsync00000000000000000\n";
    ASSERT_EQ(Shell().run(add).exitCode, 0);
    auto lastSync = [&] {
        Json accounts = read({"accounts", "list", "--json"});
        return accounts.size() == 1 && !accounts[0]["account"]["lastSyncAt"].is_null();
    };
    ASSERT_FALSE(lastSync());

    // syncOnStart is on by default: the account is read once the daemon is up.
    auto daemon = startDaemon();
    EXPECT_TRUE(testing::eventually(60s, lastSync)) << daemon->output();
    daemon->signal(SIGTERM);
    EXPECT_EQ(daemon->waitForExit(30s), 0) << daemon->output();
    EXPECT_EQ(github.requests().size(), 3u);  // the check, then the sync's user and repositories

    // GitHub takes the request and never answers: SIGTERM still ends the daemon at
    // once, long before the request's own 60 s, and the account keeps its status.
    github.set("/user", {200, {}, "", true});
    daemon = startDaemon();
    ASSERT_TRUE(testing::eventually(60s, [&] { return github.requests().size() == 4; }))
        << daemon->output();
    auto stopAsked = std::chrono::steady_clock::now();
    daemon->signal(SIGTERM);
    EXPECT_EQ(daemon->waitForExit(30s), 0) << daemon->output();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 20s);
    EXPECT_EQ(read({"accounts", "list", "--json"})[0]["account"]["status"], "connected");
}

}  // namespace
}  // namespace quorvane

#include "agent/SafeGitRunner.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/PathHelpers.hpp"
#include "base/TextHelpers.hpp"
#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/FakeProcessRunner.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using testing::FakeProcessRunner;
using ::testing::Pair;
using testing::TempDir;
using testing::TestRepo;
using Args = std::vector<std::string>;

// A folder that passes the .git check; the fake runner never looks further.
std::string fakeRepo(const TempDir& dir, const std::string& name) {
    fs::create_directories(dir / name / ".git");
    return (dir / name).string();
}

FakeProcessRunner answering(ShellResult result) {
    return FakeProcessRunner([result](const ProcessRequest&) { return result; });
}

TEST(SafeGitRunnerTest, BuildsFixedCommandLinesThatTheDangerCheckPasses) {
    const std::vector<std::pair<SafeGitAction, std::string>> cases = {
        {SafeGitAction::push("main"), "push --end-of-options origin main"},
        {SafeGitAction::push(), "push --end-of-options origin HEAD"},
        {SafeGitAction::push(""), "push --end-of-options origin HEAD"},
        {SafeGitAction::setUpstreamPush("topic"), "push -u --end-of-options origin topic"},
        {SafeGitAction::fetch(), "fetch --prune"},
        {SafeGitAction::pullFFOnly(), "pull --ff-only"}};
    std::string labels;
    for (const auto& [action, command] : cases) {
        Args args = SafeGitRunner::arguments(action, "/r");
        std::string line;
        for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
        EXPECT_EQ(line, "-C /r " + command);
        EXPECT_FALSE(SafeGitRunner::isDangerous(command)) << command;
        labels += std::string(action.label()) + "|";
    }
    EXPECT_EQ(labels, "push|push|push|push -u|fetch|pull --ff-only|");

    // A needle inside another word does not count; standing alone it does, in any
    // case, and so does a forced refspec. Needles with a blank are plain substrings:
    // "rm " hits any text ending in "rm", and the capital "branch -D" never hits,
    // its lower-case twin doing the work.
    for (const char* text : {"push origin feature/clean", "push origin gcc", "push origin a+b",
                             "push origin rmdir", "push origin prune-x"}) {
        EXPECT_FALSE(SafeGitRunner::isDangerous(text)) << text;
    }
    for (const char* text :
         {"push origin CLEAN", "push -F origin", "push origin a +b", "push origin --delete x",
          "push origin platform", "git stash drop", "x-branch -dx", "branch -D main"}) {
        EXPECT_TRUE(SafeGitRunner::isDangerous(text)) << text;
    }
}

TEST(SafeGitRunnerTest, RefusalsComeInOrderAndNeverStartAProcess) {
    TempDir dir;
    FakeProcessRunner runner = answering({"", "", 0});
    auto refusal = [&](const SafeGitAction& action, const std::string& path) {
        AgentResult result = SafeGitRunner::run(action, path, runner);
        EXPECT_EQ(result.json, "{}");
        return result.errorCode.value_or("") + ": " + result.hint.value_or("");
    };
    // The missing .git is reported before the branch is even looked at.
    const std::string missing = (dir / "plain").string();
    EXPECT_EQ(refusal(SafeGitAction::push("clean"), missing), "not_found: no .git at " + missing);

    const std::string repo = fakeRepo(dir, "repo");
    EXPECT_EQ(refusal(SafeGitAction::setUpstreamPush("terraform"), repo),
              "dangerous_blocked: refusing unsafe git invocation: push -u --end-of-options origin "
              "terraform");
    // A leading "+" is already a forced refspec to the command check, which runs first.
    EXPECT_EQ(
        refusal(SafeGitAction::push("+main"), repo),
        "dangerous_blocked: refusing unsafe git invocation: push --end-of-options origin +main");
    // Besides what git could read as an option or a refspec: the patterns a refspec
    // expands ("*" alone pushes every branch) and every name git refuses to make.
    for (const std::string& branch : std::vector<std::string>{
             "-x",   "a:b",    "a..b",       "a b",  "*",     "refs/heads/*",
             "ma?n", "[ab]",   "a~1",        "a^",   "a\\b",  "a@{1}",
             "@",    "a.lock", "a/b.lock/c", "a/",   "a.",    "/a",
             "a//b", "a/.b",   ".a",         "a\tb", "a\x7f", std::string("a\0b", 3)}) {
        const std::string expected = "dangerous_blocked: unsafe branch name: " + branch;
        EXPECT_EQ(refusal(SafeGitAction::push(branch), repo), expected);
        EXPECT_EQ(refusal(SafeGitAction::setUpstreamPush(branch), repo), expected);
    }
    EXPECT_TRUE(runner.requests().empty());
}

TEST(SafeGitRunnerTest, RunsGitAsThePersonWouldAndReportsWhatItPrinted) {
    TempDir dir;
    // A folder named after a needle does not block: the path is not checked.
    const std::string repo = fakeRepo(dir, "reset");
    FakeProcessRunner ok = answering({"pushed\n", "To https://alice:s3cr3t@github.com/a/b\n", 0});
    AgentResult pushed = SafeGitRunner::run(SafeGitAction::push("feature/clean"), repo, ok);
    // Credentials in a URL git prints never reach the agent.
    EXPECT_EQ(Json::parse(pushed.json), (Json{{"action", "push"},
                                              {"stdout", "pushed\n"},
                                              {"stderr", "To https://github.com/a/b\n"}}));
    const ProcessRequest request = ok.requests().at(0);
    EXPECT_EQ(request.executable, "/usr/bin/git");
    EXPECT_EQ(request.arguments,
              (Args{"-C", repo, "push", "--end-of-options", "origin", "feature/clean"}));
    EXPECT_EQ(request.timeout, 120);
    EXPECT_THAT(request.environment, Contains(Pair("GIT_TERMINAL_PROMPT", "0")));
    // The person's own helpers and transports stay: none of the read-only overrides.
    EXPECT_THAT(request.environment,
                ::testing::Not(Contains(Pair("GIT_CONFIG_COUNT", ::testing::_))));

    // A leading tilde is expanded before anything else.
    const fs::path home = PathHelpers::homeDirectory() / "tilde-repo";
    fs::create_directories(home / ".git");
    FakeProcessRunner fromHome = answering({"", "", 0});
    EXPECT_TRUE(SafeGitRunner::run(SafeGitAction::fetch(), "~/tilde-repo", fromHome).ok);
    fs::remove_all(home);
    EXPECT_EQ(fromHome.requests().at(0).arguments, (Args{"-C", home.string(), "fetch", "--prune"}));

    // A failure says what git said on standard error, else on standard output.
    auto hint = [&](ShellResult result) {
        FakeProcessRunner runner = answering(std::move(result));
        AgentResult failed = SafeGitRunner::run(SafeGitAction::fetch(), repo, runner);
        EXPECT_EQ(failed.errorCode, "error");
        return failed.hint;
    };
    EXPECT_EQ(hint({"  rejected: non-fast-forward \n", "", 1}), "rejected: non-fast-forward");
    EXPECT_EQ(hint({"out", "\n fatal: https://t0ken@github.com/x denied\n", 128}),
              "fatal: https://github.com/x denied");
    EXPECT_EQ(hint({" \n", "", 1}), std::nullopt);
}

// The safety rule, stated on its own terms: what a pushed command line may hold,
// whatever the runner's own checks look like.
bool passesIndependentRule(const Args& args, const std::string& path) {
    if (args.size() < 5 || args[0] != "-C" || args[1] != path || args[2] != "push") return false;
    for (size_t i = 3; i < args.size(); ++i) {
        // The fixed flags: "-u" first, and the end of options just before the remote.
        const bool fixedFlag =
            (i == 3 && args[i] == "-u") ||
            (args[i] == "--end-of-options" && i + 2 == args.size() - 1 && args[i + 1] == "origin");
        if ((args[i].starts_with('-') || args[i].starts_with('+')) && !fixedFlag) return false;
    }
    // One branch, named as it is: no pattern of refs, nothing git reads as another.
    const std::string& branch = args.back();
    for (const char* banned : {":", "..", " ", "*", "?", "[", "@{"}) {
        if (branch.find(banned) != std::string::npos) return false;
    }
    // No word git would read as a destructive command or option, alone or as a pair.
    static const std::set<std::string> destructive = {
        "--force", "-f",    "+",          "reset",    "--hard",        "clean",
        "rebase",  "merge", "checkout",   "rm",       "filter-branch", "reflog",
        "gc",      "prune", "update-ref", "--delete", "cherry-pick",   "revert"};
    Args words;
    for (size_t i = 2; i < args.size(); ++i) words.push_back(Text::asciiLower(args[i]));
    for (size_t i = 0; i < words.size(); ++i) {
        if (destructive.contains(words[i])) return false;
        if (i + 1 < words.size() && ((words[i] == "branch" && words[i + 1] == "-d") ||
                                     (words[i] == "stash" && words[i + 1] == "drop"))) {
            return false;
        }
    }
    return true;
}

TEST(SafeGitRunnerTest, EveryBranchNameLetThroughObeysTheSafetyRule) {
    TempDir dir;
    const std::string repo = fakeRepo(dir, "repo");
    size_t started = 0;
    Args lastArguments;
    FakeProcessRunner runner([&](const ProcessRequest& request) {
        ++started;
        lastArguments = request.arguments;
        return ShellResult{"", "", 0};
    });
    const std::vector<std::string> pieces = {
        "",         "main",        "feature",  "x",          "/",         "-",         "--",
        "+",        ":",           "..",       ".",          " ",         "_",         "HEAD",
        "@{u}",     "clean",       "reset",    "rm",         "terraform", "gc",        "gcc",
        "prune",    "--force",     "-f",       "-u",         "merge",     "branch -d", "stash drop",
        "checkout", "cherry-pick", "--delete", "update-ref", "reflog",    "--hard",    "rebase",
        "revert",   "*",           "[",        "~",          ".lock"};
    std::mt19937 random(20261125);  // fixed, so a failure reproduces
    size_t letThrough = 0, refused = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string branch;
        for (size_t k = random() % 5; k > 0; --k) {
            for (char c : pieces[random() % pieces.size()]) {
                const auto byte = static_cast<unsigned char>(c);
                branch += static_cast<char>(random() % 2 ? std::toupper(byte) : byte);
            }
        }
        const SafeGitAction action = random() % 2 == 0 ? SafeGitAction::push(branch)
                                                       : SafeGitAction::setUpstreamPush(branch);
        const size_t before = started;
        AgentResult result = SafeGitRunner::run(action, repo, runner);
        if (result.ok) {
            ++letThrough;
            ASSERT_EQ(started, before + 1) << branch;
            EXPECT_TRUE(passesIndependentRule(lastArguments, repo))
                << "let through: [" << branch << "]";
        } else {
            ++refused;
            EXPECT_EQ(result.errorCode, "dangerous_blocked") << branch;
            EXPECT_EQ(started, before) << "refused yet started: [" << branch << "]";
        }
    }
    // Both outcomes must be common, or the property says little.
    EXPECT_GT(letThrough, 1000u);
    EXPECT_GT(refused, 1000u);
}

TEST(SafeGitRunnerTest, PushesACommitToARealRemoteAndPullsItElsewhere) {
    TempDir dir;
    TestRepo remote(dir / "remote.git", TestRepo::Kind::bare);
    TestRepo work(dir / "work");
    work.git({"remote", "add", "origin", remote.path().string()});
    work.commitFile("a.txt", "one\n", "first");
    Shell shell;
    auto run = [&](const SafeGitAction& action, const TestRepo& repo) {
        return SafeGitRunner::run(action, repo.path().string(), shell);
    };
    ASSERT_TRUE(run(SafeGitAction::setUpstreamPush("main"), work).ok);
    EXPECT_EQ(work.gitLine({"rev-parse", "--abbrev-ref", "main@{u}"}), "origin/main");

    TestRepo other = TestRepo::cloneOf(remote, dir / "other");
    const std::string second = work.commitFile("a.txt", "two\n", "second");
    AgentResult pushed = run(SafeGitAction::push(), work);
    ASSERT_TRUE(pushed.ok) << pushed.hint.value_or("");
    EXPECT_EQ(remote.gitLine({"rev-parse", "main"}), second);
    ASSERT_TRUE(run(SafeGitAction::pullFFOnly(), other).ok);
    EXPECT_EQ(other.gitLine({"rev-parse", "HEAD"}), second);
}

}  // namespace
}  // namespace quorvane

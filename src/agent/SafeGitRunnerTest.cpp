#include "agent/SafeGitRunner.hpp"

#include <algorithm>
#include <cctype>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "base/PathHelpers.hpp"
#include "persistence/JsonCodec.hpp"
#include "platform/Shell.hpp"
#include "testing/FakeProcessRunner.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"

namespace quorvane {
namespace {

using testing::FakeProcessRunner;
using testing::TempDir;
using testing::TestRepo;

using Args = std::vector<std::string>;

// A folder that passes the .git check; the fake runner never looks further.
std::string fakeRepo(const TempDir& dir, const std::string& name) {
    std::filesystem::create_directories(dir / name / ".git");
    return (dir / name).string();
}

FakeProcessRunner answering(ShellResult result) {
    return FakeProcessRunner([result](const ProcessRequest&) { return result; });
}

bool hasVariable(const ProcessRequest& request, const std::string& name, const std::string& value) {
    return std::find(request.environment.begin(), request.environment.end(),
                     std::pair{name, value}) != request.environment.end();
}

TEST(SafeGitRunnerTest, BuildsTheFourFixedCommandLines) {
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::push("main"), "/r"),
              (Args{"-C", "/r", "push", "origin", "main"}));
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::push(), "/r"),
              (Args{"-C", "/r", "push", "origin", "HEAD"}));
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::push(""), "/r"),
              (Args{"-C", "/r", "push", "origin", "HEAD"}));
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::setUpstreamPush("topic"), "/r"),
              (Args{"-C", "/r", "push", "-u", "origin", "topic"}));
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::fetch(), "/r"),
              (Args{"-C", "/r", "fetch", "--prune"}));
    EXPECT_EQ(SafeGitRunner::arguments(SafeGitAction::pullFFOnly(), "/r"),
              (Args{"-C", "/r", "pull", "--ff-only"}));

    EXPECT_EQ(SafeGitAction::push("x").label(), "push");
    EXPECT_EQ(SafeGitAction::setUpstreamPush("x").label(), "push -u");
    EXPECT_EQ(SafeGitAction::fetch().label(), "fetch");
    EXPECT_EQ(SafeGitAction::pullFFOnly().label(), "pull --ff-only");
}

TEST(SafeGitRunnerTest, DangerousWordsMustStandAloneExceptThoseHoldingABlank) {
    // The four commands as built are clean, including "--prune" and "-u".
    for (const char* text : {"push origin main", "push origin HEAD", "push -u origin topic",
                             "fetch --prune", "pull --ff-only"}) {
        EXPECT_FALSE(SafeGitRunner::isDangerous(text)) << text;
    }
    // A word inside another word does not count...
    for (const char* text : {"push origin feature/clean", "push origin gcc", "push origin a+b",
                             "push origin resets", "push origin rmdir", "push origin prune-x"}) {
        EXPECT_FALSE(SafeGitRunner::isDangerous(text)) << text;
    }
    // ...standing alone it does, in any case, and so does a forced refspec.
    for (const char* text : {"push origin clean", "push origin CLEAN", "push --force origin main",
                             "push -F origin", "push origin +main", "push origin a +b",
                             "push origin gc", "reset --hard", "push origin --delete x"}) {
        EXPECT_TRUE(SafeGitRunner::isDangerous(text)) << text;
    }
    // Needles with a blank are plain substrings: "rm " hits any text ending in "rm".
    EXPECT_TRUE(SafeGitRunner::isDangerous("push origin terraform"));
    EXPECT_TRUE(SafeGitRunner::isDangerous("push origin platform"));
    EXPECT_TRUE(SafeGitRunner::isDangerous("git stash drop"));
    EXPECT_TRUE(SafeGitRunner::isDangerous("x-branch -dx"));
    // The capital needle cannot hit the lowered text; its lower-case twin does.
    EXPECT_TRUE(SafeGitRunner::isDangerous("branch -D main"));
    EXPECT_EQ(SafeGitRunner::dangerousNeedles.size(), 21u);
    EXPECT_EQ(SafeGitRunner::dangerousNeedles[10], "branch -D");
}

TEST(SafeGitRunnerTest, RefusalsComeInOrderAndNeverStartAProcess) {
    TempDir dir;
    FakeProcessRunner runner = answering({"", "", 0});
    auto refusal = [&](const SafeGitAction& action, const std::string& path) {
        AgentResult result = SafeGitRunner::run(action, path, runner);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.json, "{}");
        return std::pair{result.errorCode.value_or(""), result.hint.value_or("")};
    };

    // The missing .git is reported before the branch is even looked at.
    const std::string missing = (dir / "plain").string();
    std::filesystem::create_directories(missing);
    EXPECT_EQ(refusal(SafeGitAction::push("clean"), missing),
              (std::pair<std::string, std::string>{"not_found", "no .git at " + missing}));

    const std::string repo = fakeRepo(dir, "repo");
    EXPECT_EQ(refusal(SafeGitAction::push("clean"), repo),
              (std::pair<std::string, std::string>{
                  "dangerous_blocked", "refusing unsafe git invocation: push origin clean"}));
    EXPECT_EQ(refusal(SafeGitAction::setUpstreamPush("terraform"), repo).second,
              "refusing unsafe git invocation: push -u origin terraform");
    // A leading "+" is already a forced refspec to the command check, which runs first.
    EXPECT_EQ(refusal(SafeGitAction::push("+main"), repo).second,
              "refusing unsafe git invocation: push origin +main");
    for (const char* branch : {"-x", "a:b", "a..b", "a b"}) {
        EXPECT_EQ(refusal(SafeGitAction::push(branch), repo),
                  (std::pair<std::string, std::string>{
                      "dangerous_blocked", std::string("unsafe branch name: ") + branch}));
        EXPECT_EQ(refusal(SafeGitAction::setUpstreamPush(branch), repo).second,
                  std::string("unsafe branch name: ") + branch);
    }
    EXPECT_TRUE(runner.requests().empty());
}

TEST(SafeGitRunnerTest, RunsGitWithTheBuiltArgumentsAndReportsWhatItPrinted) {
    TempDir dir;
    // A folder named after a needle does not block: the path is not checked.
    const std::string repo = fakeRepo(dir, "reset");
    FakeProcessRunner ok = answering({"pushed\n", "To https://alice:s3cr3t@github.com/a/b\n", 0});
    AgentResult pushed = SafeGitRunner::run(SafeGitAction::push("feature/clean"), repo, ok);
    ASSERT_TRUE(pushed.ok) << pushed.hint.value_or("");
    Json answer = Json::parse(pushed.json);
    EXPECT_EQ(answer["action"], "push");
    EXPECT_EQ(answer["stdout"], "pushed\n");
    // Credentials in a URL git prints never reach the agent.
    EXPECT_EQ(answer["stderr"], "To https://github.com/a/b\n");

    ASSERT_EQ(ok.requests().size(), 1u);
    const ProcessRequest request = ok.requests()[0];
    EXPECT_EQ(request.executable, "/usr/bin/git");
    EXPECT_EQ(request.arguments, (Args{"-C", repo, "push", "origin", "feature/clean"}));
    EXPECT_EQ(request.timeout, 120);
    EXPECT_TRUE(hasVariable(request, "GIT_TERMINAL_PROMPT", "0"));
    // The person's own helpers and transports stay: none of the read-only overrides.
    EXPECT_TRUE(
        std::none_of(request.environment.begin(), request.environment.end(),
                     [](const auto& entry) { return entry.first.starts_with("GIT_CONFIG"); }));
    EXPECT_NE(
        std::find(request.unsetEnvironment.begin(), request.unsetEnvironment.end(), "GIT_DIR"),
        request.unsetEnvironment.end());

    // A leading tilde is expanded before anything else.
    const std::filesystem::path home = PathHelpers::homeDirectory() / "tilde-repo";
    std::filesystem::create_directories(home / ".git");
    FakeProcessRunner fromHome = answering({"", "", 0});
    EXPECT_TRUE(SafeGitRunner::run(SafeGitAction::fetch(), "~/tilde-repo", fromHome).ok);
    std::filesystem::remove_all(home);
    ASSERT_EQ(fromHome.requests().size(), 1u);
    EXPECT_EQ(fromHome.requests()[0].arguments, (Args{"-C", home.string(), "fetch", "--prune"}));

    FakeProcessRunner failing = answering({"  rejected: non-fast-forward \n", "", 1});
    AgentResult rejected = SafeGitRunner::run(SafeGitAction::pullFFOnly(), repo, failing);
    EXPECT_EQ(rejected.errorCode, "error");
    EXPECT_EQ(rejected.hint, "rejected: non-fast-forward");
    FakeProcessRunner both =
        answering({"out", "\n fatal: https://t0ken@github.com/x denied\n", 128});
    EXPECT_EQ(SafeGitRunner::run(SafeGitAction::fetch(), repo, both).hint,
              "fatal: https://github.com/x denied");
    FakeProcessRunner silent = answering({" \n", "", 1});
    AgentResult quiet = SafeGitRunner::run(SafeGitAction::fetch(), repo, silent);
    EXPECT_EQ(quiet.errorCode, "error");
    EXPECT_EQ(quiet.hint, std::nullopt);
}

// The safety rule, stated on its own terms: what a pushed command line may hold,
// whatever the runner's own checks look like.
bool passesIndependentRule(const Args& args, const std::string& path) {
    if (args.size() < 5 || args[0] != "-C" || args[1] != path || args[2] != "push") return false;
    const Args command(args.begin() + 2, args.end());
    for (size_t i = 1; i < command.size(); ++i) {
        const std::string& word = command[i];
        const bool fixedUpstreamFlag = i == 1 && word == "-u";
        if ((word.starts_with('-') || word.starts_with('+')) && !fixedUpstreamFlag) return false;
    }
    const std::string& branch = command.back();
    if (branch.find(':') != std::string::npos || branch.find("..") != std::string::npos ||
        branch.find(' ') != std::string::npos) {
        return false;
    }
    // Words git would read as a destructive command or option, alone or as a pair.
    static const std::set<std::string> destructive = {
        "--force", "-f",    "+",          "reset",    "--hard",        "clean",
        "rebase",  "merge", "checkout",   "rm",       "filter-branch", "reflog",
        "gc",      "prune", "update-ref", "--delete", "cherry-pick",   "revert"};
    Args words;
    std::string joined;
    for (const std::string& part : command) joined += (joined.empty() ? "" : " ") + part;
    std::string lowered;
    for (char c : joined) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = 0;
    while (start <= lowered.size()) {
        size_t end = std::min(lowered.find(' ', start), lowered.size());
        words.push_back(lowered.substr(start, end - start));
        start = end + 1;
    }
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
    // Counts the children and keeps the last one's arguments; every child succeeds.
    size_t started = 0;
    Args lastArguments;
    FakeProcessRunner runner([&](const ProcessRequest& request) {
        ++started;
        lastArguments = request.arguments;
        return ShellResult{"", "", 0};
    });
    const std::vector<std::string> pieces = {
        "",          "main",       "feature",  "x",           "/",      "-",         "--",
        "+",         ":",          "..",       ".",           " ",      "_",         "7",
        "HEAD",      "@{u}",       "clean",    "reset",       "rm",     "terraform", "platform",
        "gc",        "gcc",        "prune",    "--force",     "-f",     "-u",        "merge",
        "branch -d", "stash drop", "checkout", "cherry-pick", "revert", "--delete",  "update-ref",
        "reflog",    "--hard",     "rebase"};
    std::mt19937 random(20261125);  // fixed, so a failure reproduces
    auto mixedCase = [&](std::string text) {
        for (char& c : text) {
            if (random() % 2 == 0)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    };
    size_t letThrough = 0, refused = 0;
    for (int i = 0; i < 10000; ++i) {
        std::string branch;
        const size_t count = random() % 5;
        for (size_t k = 0; k < count; ++k) branch += mixedCase(pieces[random() % pieces.size()]);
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
    const std::string first = work.commitFile("a.txt", "one\n", "first");
    Shell shell;
    AgentResult upstream =
        SafeGitRunner::run(SafeGitAction::setUpstreamPush("main"), work.path().string(), shell);
    ASSERT_TRUE(upstream.ok) << upstream.hint.value_or("");
    EXPECT_EQ(Json::parse(upstream.json)["action"], "push -u");
    EXPECT_EQ(work.gitLine({"rev-parse", "--abbrev-ref", "main@{u}"}), "origin/main");

    TestRepo other = TestRepo::cloneOf(remote, dir / "other");
    const std::string second = work.commitFile("a.txt", "two\n", "second");
    AgentResult pushed = SafeGitRunner::run(SafeGitAction::push(), work.path().string(), shell);
    ASSERT_TRUE(pushed.ok) << pushed.hint.value_or("");
    EXPECT_EQ(remote.gitLine({"rev-parse", "main"}), second);
    EXPECT_NE(first, second);

    AgentResult pulled =
        SafeGitRunner::run(SafeGitAction::pullFFOnly(), other.path().string(), shell);
    ASSERT_TRUE(pulled.ok) << pulled.hint.value_or("");
    EXPECT_EQ(other.gitLine({"rev-parse", "HEAD"}), second);

    // A pull that cannot fast-forward fails with git's own words.
    other.commitFile("b.txt", "mine\n", "local");
    work.commitFile("a.txt", "three\n", "third");
    ASSERT_TRUE(SafeGitRunner::run(SafeGitAction::push("main"), work.path().string(), shell).ok);
    AgentResult diverged =
        SafeGitRunner::run(SafeGitAction::pullFFOnly(), other.path().string(), shell);
    EXPECT_EQ(diverged.errorCode, "error");
    EXPECT_FALSE(diverged.hint.value_or("").empty());
    EXPECT_TRUE(SafeGitRunner::run(SafeGitAction::fetch(), other.path().string(), shell).ok);
    EXPECT_EQ(other.gitLine({"rev-parse", "origin/main"}), remote.gitLine({"rev-parse", "main"}));
}

}  // namespace
}  // namespace quorvane

// The accounts commands and sync, run as the real program against real HTTP
// servers on loopback standing in for GitHub.
#include <sys/stat.h>

#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/TextHelpers.hpp"
#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/GitHubMaterial.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kToken = "ghp_TESTONLYaccountscommand0000000000000";
constexpr const char* kOtherToken = "ghp_TESTONLYsecondaccount000000000000000";
const std::string& kRepos = testing::kGitHubRepositories;

class AccountsCommandTest : public ::testing::Test {
protected:
    // Runs quorvane with `input` on standard input and no desktop secret store, so
    // the token goes to secrets.json in the data folder, where the test can see it.
    ShellResult run(std::vector<std::string> arguments, std::optional<std::string> input = "",
                    std::vector<std::pair<std::string, std::string>> environment = {}) {
        ProcessRequest request = testing::awayFromTheDesktop(data_, std::move(arguments),
                                                             std::move(input), dir_ / "no-bus");
        request.environment.insert(request.environment.end(), environment.begin(),
                                   environment.end());
        ShellResult result = Shell().run(request);
        outputs_ += result.stdOut + result.stdErr;
        return result;
    }

    // Nothing but the secret store's own file, and no output, ever holds a token.
    void expectTokensOnlyInTheSecretStore() {
        // Commit files sit in month folders below.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data_)) {
            if (!entry.is_regular_file() || entry.path().filename() == "secrets.json") continue;
            std::string text = testing::readFile(entry.path());
            for (const char* token : {kToken, kOtherToken}) {
                EXPECT_THAT(text, Not(HasSubstr(token))) << entry.path();
            }
        }
        for (const char* token : {kToken, kOtherToken}) {
            EXPECT_THAT(outputs_, Not(HasSubstr(token)));
        }
        struct stat info {};
        ASSERT_EQ(::stat((data_ / "secrets.json").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    Json parse(const ShellResult& result) { return JsonCodec::parse(result.stdOut); }

    testing::TempDir dir_;
    std::filesystem::path data_ = dir_ / "data";
    std::string outputs_;
};

TEST_F(AccountsCommandTest, AnAccountIsValidatedSyncedCheckedAndRemovedWithItsToken) {
    // GitHub's own example replies: the user octocat, the repository
    // octocat/Hello-World and its branch.
    const testing::GitHubMaterial* material = nullptr;
    try {
        material = &testing::GitHubMaterial::shared();
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    auto body = [&](const std::string& pointer) { return material->at(pointer).dump(); };
    const std::string refusedBody = body("/declared/requiresAuthentication/body");
    testing::LoopbackHttpServer github, other;
    github.set("/user", {200, {}, body("/examples/user/body"), false});
    other.set("/user", {200, {}, R"({"login": "hubot"})", false});

    // A tracked repository whose remote GitHub spells in another case.
    testing::TestRepo local(dir_ / "hello");
    local.commitFile("a.txt", "a", "first");
    local.git({"remote", "add", "origin", "git@github.com:OCTOCAT/hello-world.git"});
    ASSERT_EQ(run({"repos", "add", local.path().string()}).exitCode, 0);

    ShellResult added =
        run({"accounts", "add", "--name", "Work", "--api-url", github.base(), "--json"},
            std::string(kToken) + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.stdErr;
    Json account = parse(added)["account"];
    EXPECT_EQ(account["status"], "connected");
    EXPECT_EQ(account["username"], "octocat");
    EXPECT_EQ(account["authType"], "pat");
    std::string workID = account["id"];
    EXPECT_EQ(account["keychainRef"], "com.qvn.quorvane.account." + workID);
    ASSERT_EQ(github.requests().size(), 1u);
    EXPECT_THAT(github.requests()[0], HasSubstr(std::string("Authorization: Bearer ") + kToken));

    // A token GitHub refuses is still added, and says so.
    other.set("/user", {401, {}, refusedBody, false});
    ShellResult refused =
        run({"accounts", "add", "--name", "Side", "--api-url", other.base()}, kOtherToken);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.stdOut,
                HasSubstr("added Side: tokenInvalid — GitHub: token invalid/expired"));
    EXPECT_EQ(run({"accounts", "add", "--name", "work"}, "x\n").exitCode, 1);  // name taken
    EXPECT_EQ(run({"accounts", "add", "--name", "Empty"}, "\n").exitCode, 1);
    // A token is not sent where anyone on the way could read it.
    ShellResult plain =
        run({"accounts", "add", "--name", "Plain", "--api-url", "http://ghe.example.test/api/v3"},
            kOtherToken);
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_THAT(plain.stdErr, HasSubstr("would send the token over plain http to another machine"));

    ShellResult listed = run({"accounts", "list"});
    EXPECT_THAT(listed.stdOut, HasSubstr("Work  octocat  token  connected     0      0"));
    EXPECT_THAT(listed.stdOut, HasSubstr("Side  -        token  tokenInvalid  0      0"));

    // Sync: the refused account is a line in the errors, and the run succeeds while
    // one account synced; once none does, it fails.
    github.set(kRepos, {200, {}, body("/examples/repositories/body"), false});
    github.set("/repos/octocat/Hello-World/branches?per_page=100",
               {200, {}, body("/examples/branches/body"), false});
    ShellResult synced = run({"sync", "--json"});
    EXPECT_EQ(synced.exitCode, 0) << synced.stdErr;
    EXPECT_EQ(parse(synced)["errors"],
              Json::array({"Side: tokenInvalid — GitHub: token invalid/expired"}));
    Json rows = parse(run({"accounts", "list", "--json"}));
    ASSERT_EQ(rows.size(), 2u);  // by name: Side, then Work
    EXPECT_EQ(rows[1]["mappedCount"], 1);
    // A repository list whose pages loop fails Work too, and what it stored stays.
    const std::string second = github.base() + "/user/repos?page=2";
    github.set(kRepos, {200, {{"Link", "<" + second + ">; rel=\"next\""}}, "[]", false});
    github.set("/user/repos?page=2",
               {200, {{"Link", "<" + second + ">; rel=\"next\""}}, "[]", false});
    EXPECT_EQ(run({"sync"}).exitCode, 1);
    EXPECT_THAT(testing::readFile(data_ / "remote_repos.json"), HasSubstr("Hello-World"));
    EXPECT_EQ(parse(run({"accounts", "list", "--json"}))[1]["account"]["status"], "error");

    // Each check keeps its answer, and a good answer brings the account back.
    github.set("/user", {401, {}, refusedBody, false});
    ShellResult check = run({"accounts", "check", "octocat", "--json"});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_EQ(parse(check)["account"]["status"], "tokenInvalid");
    EXPECT_EQ(parse(check)["problem"], "GitHub: token invalid/expired");
    github.set("/user", {200, {}, body("/examples/user/body"), false});
    ShellResult checked = run({"accounts", "check", workID.substr(0, 6)});
    EXPECT_EQ(checked.exitCode, 0) << checked.stdErr;
    EXPECT_THAT(checked.stdOut, HasSubstr("checked Work (octocat): connected"));

    // The token of another login is not taken over quietly.
    github.set("/user", {200, {}, R"({"login": "someone-else"})", false});
    ShellResult switched = run({"accounts", "check", "Work"});
    EXPECT_EQ(switched.exitCode, 1);
    EXPECT_THAT(switched.stdOut, HasSubstr("the token signs in as someone-else, not octocat"));

    expectTokensOnlyInTheSecretStore();
    EXPECT_THAT(testing::readFile(data_ / "secrets.json"), HasSubstr(kToken));

    // Removing deletes its token and what was read through it, and nothing else.
    ShellResult removed = run({"accounts", "remove", "Work"});
    EXPECT_EQ(removed.exitCode, 0) << removed.stdErr;
    EXPECT_THAT(testing::readFile(data_ / "secrets.json"), Not(HasSubstr(kToken)));
    EXPECT_THAT(testing::readFile(data_ / "secrets.json"), HasSubstr(kOtherToken));
    for (const char* file :
         {"remote_repos.json", "branches.json", "accounts.json", "config.json"}) {
        EXPECT_THAT(testing::readFile(data_ / file), Not(HasSubstr(workID))) << file;
    }
    EXPECT_THAT(testing::readFile(data_ / "mappings.json"), Not(HasSubstr("Hello-World")));
    EXPECT_EQ(run({"accounts", "remove", "Work"}).exitCode, 1);
    Json left = parse(run({"accounts", "list", "--json"}));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["account"]["displayName"], "Side");
}

TEST_F(AccountsCommandTest, TheGhLoginIsImportedOnceAndItsTokenNeverCopied) {
    testing::LoopbackHttpServer github;
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    std::vector<std::pair<std::string, std::string>> env = {{"GH_TOKEN", kToken}};

    ShellResult first =
        run({"accounts", "import-gh", "--api-url", github.base(), "--json"}, "", env);
    ASSERT_EQ(first.exitCode, 0) << first.stdErr;
    Json account = parse(first)["account"];
    EXPECT_EQ(account["authType"], "ghCLI");
    EXPECT_EQ(account["displayName"], "octocat");
    EXPECT_EQ(account["keychainRef"], "");
    ShellResult again = run({"accounts", "import-gh", "--api-url", github.base()}, "", env);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_THAT(again.stdOut, HasSubstr("imported octocat: connected"));
    EXPECT_EQ(parse(run({"accounts", "list", "--json"})).size(), 1u);  // refreshed, not doubled
    EXPECT_THAT(github.requests().back(),
                HasSubstr(std::string("Authorization: Bearer ") + kToken));

    github.set("/user", {401, {}, "{}", false});
    ShellResult refused = run({"accounts", "import-gh", "--api-url", github.base()}, "", env);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.stdErr, HasSubstr("nothing was imported: GitHub: token invalid/expired"));

    // Removing a gh account leaves gh's token alone: there is none of its own.
    EXPECT_EQ(run({"accounts", "remove", "octocat"}).exitCode, 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data_)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_THAT(testing::readFile(entry.path()), Not(HasSubstr(kToken))) << entry.path();
    }
    EXPECT_THAT(outputs_, Not(HasSubstr(kToken)));
}

TEST_F(AccountsCommandTest, AGhAccountsTokenComesFromThePersonsHelpersNotTheCheckoutItRunsIn) {
    // The person's own home: git's credential helper answers their token, and the gh
    // first on the login shell's PATH has none and notes where it ran.
    const std::string personsToken = "gho_TESTONLYpersonshelper00000000000000";
    std::filesystem::path home = dir_ / "home", bin = dir_ / "bin";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(bin);
    for (const char* profile : {".profile", ".bash_profile", ".zprofile"}) {
        testing::writeFile(home / profile, "export PATH=\"" + bin.string() + ":$PATH\"\n");
    }
    auto script = [](const std::filesystem::path& path, const std::string& body) {
        testing::writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    };
    const std::filesystem::path ghRanIn = dir_ / "gh-ran-in";
    script(bin / "gh", "pwd > '" + ghRanIn.string() + "'\nexit 1\n");
    script(dir_ / "helper",
           "[ \"$1\" = get ] && printf 'username=me\\npassword=" + personsToken + "\\n'\n");
    testing::writeFile(home / ".gitconfig",
                       "[credential]\n\thelper = " + (dir_ / "helper").string() + "\n");

    // A checkout whose configuration drops every helper and names its own, which
    // would be handed the request and could answer a token of its choosing.
    testing::TestRepo checkout(dir_ / "checkout");
    std::filesystem::create_directories(checkout.path() / "src");
    const std::filesystem::path marker = dir_ / "checkout-helper-ran";
    checkout.git({"config", "--add", "credential.helper", ""});
    checkout.git(
        {"config", "--add", "credential.helper",
         "!f() { touch '" + marker.string() + "'; printf 'username=x\\npassword=y\\n'; }; f"});

    testing::LoopbackHttpServer github;
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    github.set(kRepos, {200, {}, "[]", false});
    for (std::vector<std::string> arguments :
         {std::vector<std::string>{"accounts", "import-gh", "--api-url", github.base()},
          {"accounts", "check", "octocat"},
          {"sync"}}) {
        ProcessRequest request = testing::awayFromTheDesktop(data_, arguments, "", dir_ / "no-bus");
        request.cwd = (checkout.path() / "src").string();
        request.environment.emplace_back("HOME", home.string());
        ShellResult result = Shell().run(request);
        outputs_ += result.stdOut + result.stdErr;
        EXPECT_EQ(result.exitCode, 0) << arguments[1] << ": " << result.stdErr;
        EXPECT_FALSE(std::filesystem::exists(marker)) << arguments[1];
        std::string ranIn(Text::trim(testing::readFile(ghRanIn)));
        EXPECT_FALSE(ranIn.empty() || ranIn.starts_with(checkout.path().string()))
            << arguments[1] << ": gh ran in " << ranIn;
        std::filesystem::remove(ghRanIn);
        ASSERT_FALSE(github.requests().empty());
        EXPECT_THAT(github.requests().back(), HasSubstr("Authorization: Bearer " + personsToken))
            << arguments[1];
    }
    EXPECT_THAT(outputs_, Not(HasSubstr(personsToken)));
}

TEST_F(AccountsCommandTest, ATokenTypedAtATerminalIsAskedForAndNotShown) {
    testing::LoopbackHttpServer github;
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    testing::TerminalRun run =
        testing::runOnTerminal({QUORVANE_BINARY, "accounts", "add", "--name", "Typed", "--api-url",
                                github.base(), "--data-dir", data_.string()},
                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string(),
                                "TERM=dumb", "HOME=" + dir_.path().string(), "PATH=/usr/bin:/bin"},
                               80, "GitHub token for Typed: ", std::string(kToken) + "\n");
    EXPECT_EQ(run.exitCode, 0) << run.shown;
    EXPECT_THAT(run.shown, HasSubstr("added Typed (octocat): connected"));
    EXPECT_THAT(run.shown, Not(HasSubstr(kToken)));
    EXPECT_THAT(testing::readFile(data_ / "secrets.json"), HasSubstr(kToken));
}

}  // namespace
}  // namespace quorvane

// The alignment of real local repositories with a GitHub served on loopback: what
// a sync stores and what alignment, inventory, backlog, health, branches and the
// reminders show of it, run as the real program.
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

class AlignmentTest : public ::testing::Test {
protected:
    ShellResult run(const std::filesystem::path& data, std::vector<std::string> arguments,
                    std::optional<std::string> input = "") {
        ProcessRequest request = testing::awayFromTheDesktop(data, std::move(arguments),
                                                             std::move(input), dir_ / "no-bus");
        // Wide enough that no table cell is cut.
        request.environment.emplace_back("COLUMNS", "200");
        return Shell().run(request);
    }
    Json json(const std::filesystem::path& data, std::vector<std::string> arguments) {
        arguments.push_back("--json");
        ShellResult result = run(data, std::move(arguments));
        EXPECT_EQ(result.exitCode, 0) << result.stdErr;
        return result.exitCode == 0 ? JsonCodec::parse(result.stdOut) : Json();
    }

    // A clone of a bare origin whose remote then reads as GitHub's, so its
    // remote-tracking branch still counts ahead and behind without a network.
    testing::TestRepo cloneAs(const std::string& name, const std::string& github) {
        testing::TestRepo clone = testing::TestRepo::cloneOf(origin_, dir_ / "code" / name);
        clone.git({"remote", "set-url", "origin", "git@github.com:" + github + ".git"});
        return clone;
    }

    // Tracks the folders under code/ by `names` and scans them.
    void trackAndScan(const std::filesystem::path& data, const std::vector<std::string>& names) {
        std::vector<std::string> add = {"repos", "add"};
        for (const std::string& name : names) add.push_back((dir_ / "code" / name).string());
        ASSERT_EQ(run(data, add).exitCode, 0);
        ASSERT_EQ(run(data, {"scan"}).exitCode, 0);
    }

    // Answers `branches` for each of octocat's `names`, then adds the account.
    void addAccount(const std::filesystem::path& data, testing::LoopbackHttpServer& github,
                    const std::vector<std::string>& names, const std::string& branches,
                    const std::string& token) {
        for (const std::string& name : names) {
            github.set("/repos/octocat/" + name + "/branches?per_page=100",
                       {200, {}, branches, false});
        }
        ASSERT_EQ(run(data, {"accounts", "add", "--name", "Work", "--api-url", github.base()},
                      token + "\n")
                      .exitCode,
                  0);
    }

    testing::TempDir dir_;
    // A bare origin whose main holds one commit, pushed from `seed_`, which stays
    // to push more.
    testing::TestRepo origin_{dir_ / "origin", testing::TestRepo::Kind::bare};
    testing::TestRepo seed_ = [this] {
        testing::TestRepo seed = testing::TestRepo::cloneOf(origin_, dir_ / "seed");
        seed.commitFile("a.txt", "a", "first");
        seed.git({"push", "-q", "origin", "HEAD:main"});
        return seed;
    }();
};

// The first line of `text` that starts with `start` once its indent is set aside,
// or "" when none does.
std::string lineOf(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.substr(std::min(line.find_first_not_of(' '), line.size())).starts_with(start))
            return line;
    }
    return "";
}

// A Markdown report's part under the heading `heading`, up to the next heading.
std::string sectionOf(const std::string& report, const std::string& heading) {
    size_t start = report.find(heading + "\n");
    if (start == std::string::npos) return "";
    size_t end = report.find("\n#", start + heading.size());
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Every repository's name in a group of lines or items.
std::vector<std::string> names(const Json& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const Json& entry : list) {
        out.push_back(entry.contains("line") ? entry["line"][key] : entry[key]);
    }
    return out;
}

// Each section's repositories by the section's own name.
std::map<std::string, std::vector<std::string>> sectionNames(const Json& view) {
    std::map<std::string, std::vector<std::string>> out;
    for (const Json& section : view["sections"]) {
        for (const Json& entry : section["entries"]) {
            out[section.value("section", "")].push_back(entry["line"]["name"]);
        }
    }
    return out;
}

// The command suggested for each repository that has one.
std::map<std::string, std::string> suggestedCommands(const Json& view) {
    std::map<std::string, std::string> out;
    for (const Json& section : view["sections"]) {
        for (const Json& entry : section["entries"]) {
            if (!entry["suggestion"].is_null())
                out[entry["line"]["name"]] = entry["suggestion"]["command"];
        }
    }
    return out;
}

TEST_F(AlignmentTest, ASyncStoresHowEachRepositoryStandsAndEveryViewShowsIt) {
    // Eight tracked repositories, each standing differently against GitHub.

    testing::TestRepo ahead = cloneAs("ahead", "octocat/ahead");
    ahead.commitFile("b.txt", "b", "not pushed");
    testing::TestRepo behind = cloneAs("behind", "octocat/behind");
    testing::TestRepo inSync = cloneAs("insync", "octocat/insync");
    seed_.commitFile("c.txt", "c", "pushed later");
    seed_.git({"push", "-q", "origin", "HEAD:main"});
    behind.git({"fetch", "-q", origin_.path().string(), "main:refs/remotes/origin/main"});
    testing::TestRepo noUpstream(dir_ / "code" / "noupstream");
    noUpstream.commitFile("a.txt", "a", "first");
    noUpstream.git({"remote", "add", "origin", "git@github.com:octocat/noupstream.git"});
    testing::TestRepo foreign = cloneAs("foreign", "someone-else/ahead");
    testing::TestRepo gone = cloneAs("gone", "octocat/deleted-on-github");
    testing::TestRepo local(dir_ / "code" / "local");
    local.commitFile("a.txt", "a", "first");
    testing::TestRepo elsewhere(dir_ / "code" / "elsewhere");
    elsewhere.commitFile("a.txt", "a", "first");
    elsewhere.git({"remote", "add", "origin", "https://gitlab.example.com/team/elsewhere.git"});

    testing::LoopbackHttpServer github;
    github.serveGitHubAccount("octocat",
                              testing::gitHubRepositories({{"octocat", "ahead", false, true},
                                                           {"octocat", "behind"},
                                                           {"octocat", "insync"},
                                                           {"octocat", "noupstream"},
                                                           {"octocat", "cloud-only", true},
                                                           {"octocat", "old", false, true}}));
    std::filesystem::path data = dir_ / "data";
    trackAndScan(
        data, {"ahead", "behind", "insync", "noupstream", "foreign", "gone", "local", "elsewhere"});
    addAccount(data, github, {"ahead", "behind", "insync", "noupstream"},
               R"([{"name": "main"}, {"name": "feature", "commit": {"sha": "f00"}}])",
               "ghp_TESTONLYalignment000000000000000000");
    // Archived repositories are read too, so the archived views have one.
    Json archived = Json::parse(testing::readFile(data / "config.json"));
    archived["sync"]["syncArchived"] = true;
    testing::writeFile(data / "config.json", archived.dump());
    ShellResult synced = run(data, {"sync", "--json"});
    ASSERT_EQ(synced.exitCode, 0) << synced.stdErr;

    // The stored sync states, through the alignment sections in their fixed order.
    // Nothing is hidden: what only GitHub has, what the account cannot reach and
    // what lives elsewhere each have their section, as the inventory sees them.
    Json view = json(data, {"alignment"});
    EXPECT_FALSE(view["derivedOffline"]);
    // The right name under an owner the account does not reach, and a GitHub
    // remote no account has, each have a section of their own.
    EXPECT_EQ(sectionNames(view), (std::map<std::string, std::vector<std::string>>{
                                      {"needsPush", {"ahead"}},
                                      {"needsPull", {"behind"}},
                                      {"noUpstream", {"noupstream"}},
                                      {"remoteOnly", {"cloud-only", "old"}},
                                      {"localOnly", {"local"}},
                                      {"otherRemote", {"elsewhere"}},
                                      {"accountMissing", {"foreign"}},
                                      {"remoteInaccessible", {"gone"}}}));
    const std::string clone = "git clone <remote-url>  # default branch: main";
    EXPECT_EQ(suggestedCommands(view),
              (std::map<std::string, std::string>{{"ahead", "git push origin main"},
                                                  {"behind", "git pull --rebase origin main"},
                                                  {"noupstream", "git push -u origin main"},
                                                  {"cloud-only", clone},
                                                  {"old", clone}}));
    EXPECT_EQ(view["overview"]["tracked"], 8);
    EXPECT_EQ(view["overview"]["withRemote"], 4);
    ShellResult text = run(data, {"alignment"});
    // One title, one count: the two account statuses are printed as one section.
    for (const char* count : {"Remote only 2", "Other remote 1", "Account issues 2"}) {
        EXPECT_THAT(text.stdOut, HasSubstr(count));
    }
    EXPECT_THAT(text.stdOut, HasSubstr("Account Issues\n  foreign"));
    EXPECT_EQ(text.stdOut.find("Account Issues"), text.stdOut.rfind("Account Issues"));

    // The day's view and the ranking show GitHub's side once a sync has run.
    EXPECT_THAT(run(data, {"today", "--no-scan"}).stdOut, HasSubstr("GITHUB"));
    ShellResult ranking = run(data, {"ranking"});
    EXPECT_THAT(ranking.stdOut, HasSubstr("GITHUB"));
    EXPECT_THAT(ranking.stdOut, HasSubstr("needs pull"));

    std::string syncedID = std::filesystem::canonical(inSync.path()).string();
    std::string behindID = std::filesystem::canonical(behind.path()).string();

    // Inventory filters.
    auto inventory = [&](const std::string& filter) {
        return names(json(data, {"inventory", "--filter", filter}));
    };
    EXPECT_THAT(inventory("mapped"), ElementsAre("ahead", "behind", "insync", "noupstream"));
    EXPECT_THAT(inventory("remoteOnly"), ElementsAre("cloud-only", "old"));
    EXPECT_THAT(inventory("privateOnly"), ElementsAre("cloud-only"));
    EXPECT_THAT(inventory("localOnly"), ElementsAre("elsewhere", "local"));
    Json all = json(data, {"inventory"});
    std::map<std::string, std::string> rowKinds;
    for (const Json& row : all) {
        rowKinds[row["name"]] = row["kind"];
        EXPECT_EQ(row.value("otherRemote", Json()), Json(row["name"] == "elsewhere"))
            << row["name"];
    }
    EXPECT_EQ(rowKinds["foreign"], "accountMismatch");
    EXPECT_EQ(rowKinds["gone"], "remoteInaccessible");
    ShellResult inventoryText = run(data, {"inventory"});
    EXPECT_THAT(inventoryText.stdOut, ::testing::ContainsRegex("elsewhere +Other remote"));
    EXPECT_THAT(names(json(data, {"inventory", "--search", "WORK"})).size(), 6u);

    // Backlog: a remote elsewhere than GitHub has its own group there too.
    EXPECT_THAT(names(json(data, {"backlog"})["otherRemote"]), ElementsAre("elsewhere"));

    // The alignment reminders; a refused token raises tokenIssue, its recovery
    // resolves it.
    auto openKinds = [&] {
        std::vector<std::string> kinds;
        for (const Json& reminder : json(data, {"reminders"})) kinds.push_back(reminder["kind"]);
        return kinds;
    };
    EXPECT_THAT(openKinds(), ::testing::IsSupersetOf({"needsPull", "noUpstream"}));
    EXPECT_THAT(openKinds(), ::testing::Not(::testing::Contains("tokenIssue")));
    github.set("/user", {401, {}, R"({"message": "Requires authentication"})", false});
    EXPECT_EQ(run(data, {"sync"}).exitCode, 1);
    EXPECT_THAT(openKinds(), ::testing::Contains("tokenIssue"));
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    EXPECT_EQ(run(data, {"sync"}).exitCode, 0);
    EXPECT_THAT(openKinds(), ::testing::Not(::testing::Contains("tokenIssue")));

    // The person confirms insync's link, then stops tracking insync and behind.
    // Neither GitHub repository leaves the inventory or the backlog: the confirmed
    // one keeps its link and says its folder is not tracked, the other is remote
    // only until a sync says so too.
    {
        Json mappings = Json::parse(testing::readFile(data / "mappings.json"));
        for (Json& mapping : mappings) {
            if (mapping["id"] == syncedID) mapping["confirmedByUser"] = true;
        }
        testing::writeFile(data / "mappings.json", mappings.dump());
        Json config = Json::parse(testing::readFile(data / "config.json"));
        for (Json& repo : config["repositories"]) {
            if (repo["id"] == syncedID || repo["id"] == behindID) repo["trackingEnabled"] = false;
        }
        testing::writeFile(data / "config.json", config.dump());
    }
    auto linkedStaysListed = [&](const std::string& when) {
        SCOPED_TRACE(when);
        std::map<std::string, Json> rows;
        for (const Json& row : json(data, {"inventory"})) rows[row["name"]] = row;
        ASSERT_TRUE(rows.contains("insync"));
        EXPECT_EQ(rows["insync"]["kind"], "mapped");
        EXPECT_EQ(rows["insync"]["localNotTracked"], true);
        EXPECT_EQ(rows["insync"]["localPath"], syncedID);
        EXPECT_EQ(rows["ahead"]["localNotTracked"], false);
        ASSERT_TRUE(rows.contains("behind"));
        EXPECT_EQ(rows["behind"]["kind"], "remoteOnly");
        EXPECT_THAT(run(data, {"inventory"}).stdOut,
                    ::testing::ContainsRegex("insync +Mapped +Work .*\\(not tracked\\)"));
        Json groups = json(data, {"backlog"});
        EXPECT_THAT(names(groups["remoteOnly"]),
                    ElementsAre("behind", "cloud-only", "insync", "old"));
        EXPECT_THAT(names(groups["remoteOnly"], "detail"),
                    ::testing::Contains(syncedID + " (not tracked)"));
        EXPECT_THAT(names(groups["active"]), ::testing::IsEmpty());
        EXPECT_THAT(sectionNames(json(data, {"alignment"}))["remoteOnly"],
                    UnorderedElementsAre("behind", "cloud-only", "insync", "old"));
    };
    linkedStaysListed("before the next sync");
    ASSERT_EQ(run(data, {"sync"}).exitCode, 0);
    linkedStaysListed("after a sync");
    ASSERT_EQ(run(data, {"repos", "remove", syncedID}).exitCode, 0);
    linkedStaysListed("once the folder is no longer known");
}

// Each view names how a repository stands in the same words, the scan's newer
// counts win over an older sync, nothing unscored shows a score, and a detached
// HEAD is told to switch to a branch, not to push one.
TEST_F(AlignmentTest, EveryViewNamesHowARepositoryStandsInTheSameHonestWords) {
    testing::TestRepo unpushed = cloneAs("unpushed", "octocat/unpushed");
    unpushed.git({"switch", "-q", "-c", "feature"});  // a branch never pushed
    testing::TestRepo solo(dir_ / "code" / "solo");   // no remote at all
    solo.commitFile("a.txt", "a", "first");
    testing::TestRepo peek = cloneAs("peek", "octocat/peek");
    peek.git({"checkout", "-q", "--detach", "HEAD"});
    testing::TestRepo elsewhere = testing::TestRepo::cloneOf(origin_, dir_ / "code" / "elsewhere");
    elsewhere.git({"remote", "set-url", "origin", "git@git.example.org:me/elsewhere.git"});
    testing::TestRepo lagging = cloneAs("lagging", "octocat/lagging");
    testing::TestRepo pushed = cloneAs("pushed", "octocat/pushed");
    pushed.commitFile("p.txt", "p", "to push");
    seed_.commitFile("b.txt", "b", "second");
    seed_.git({"push", "-q", "origin", "HEAD:main"});
    lagging.git({"fetch", "-q", origin_.path().string(), "main:refs/remotes/origin/main"});

    std::filesystem::path data = dir_ / "data";
    trackAndScan(data, {"unpushed", "solo", "peek", "elsewhere", "lagging", "pushed"});

    // Before any sync. Nothing without an upstream is synced, in any view.
    std::string status = run(data, {"status"}).stdOut;
    EXPECT_THAT(lineOf(status, "unpushed"),
                AllOf(HasSubstr("no upstream"), Not(HasSubstr("synced"))));
    EXPECT_THAT(lineOf(status, "solo"),
                AllOf(HasSubstr("no remote"), Not(HasSubstr("no upstream"))));
    EXPECT_THAT(lineOf(status, "peek"), Not(HasSubstr("no upstream")));
    EXPECT_THAT(lineOf(status, "elsewhere"), HasSubstr("synced"));
    EXPECT_THAT(lineOf(status, "lagging"), HasSubstr("needs pull (1 behind)"));
    std::string today = run(data, {"today", "--no-scan"}).stdOut;
    for (const char* name : {"unpushed", "solo", "peek"})
        EXPECT_THAT(lineOf(today, name), Not(HasSubstr("synced"))) << today;
    EXPECT_THAT(lineOf(today, "peek"), HasSubstr("detached"));

    // No score exists before a sync: no view makes one up.
    std::string offline = run(data, {"alignment"}).stdOut;
    EXPECT_THAT(offline, AllOf(Not(HasSubstr("health 100")), HasSubstr("health –"),
                               HasSubstr("quorvane sync")));
    std::string report = run(data, {"report", "daily", "--extended"}).stdOut;
    // The counts at the head are those of the lines below.
    EXPECT_THAT(report,
                HasSubstr("- Needs push: **1** · Needs pull: **1** · No upstream: **1**\n"));
    const std::map<std::string, std::string> words = {
        {"### unpushed (`feature`)", "no upstream"}, {"### solo (`main`)", "no remote"},
        {"### peek (`detached`)", "detached"},       {"### elsewhere (`main`)", "other remote"},
        {"### lagging (`main`)", "needs pull"},      {"### pushed (`main`)", "needs push"}};
    for (const auto& [heading, word] : words) {
        EXPECT_THAT(sectionOf(report, heading),
                    AllOf(HasSubstr("- Status: **" + word + "** · Health: **–**"),
                          HasSubstr("quorvane sync")))
            << report;
    }

    testing::LoopbackHttpServer github;
    github.serveGitHubAccount("octocat", testing::gitHubRepositories({{"octocat", "unpushed"},
                                                                      {"octocat", "peek"},
                                                                      {"octocat", "lagging"},
                                                                      {"octocat", "pushed"}}));
    addAccount(data, github, {"unpushed", "peek", "lagging", "pushed"}, R"([{"name": "main"}])",
               "ghp_TESTONLYwords00000000000000000000000");
    ShellResult synced = run(data, {"sync"});
    ASSERT_EQ(synced.exitCode, 0) << synced.stdErr;

    // After a sync: the detached HEAD is told to switch back to its branch.
    std::map<std::string, std::string> commands = suggestedCommands(json(data, {"alignment"}));
    EXPECT_EQ(commands["peek"], "git switch main");
    EXPECT_EQ(commands["unpushed"], "git push -u origin feature");
    // GitHub's column speaks the same words as the status beside it.
    today = run(data, {"today", "--no-scan"}).stdOut;
    EXPECT_THAT(lineOf(today, "lagging"),
                AllOf(HasSubstr("needs pull"), Not(HasSubstr("needsPull"))));
    EXPECT_THAT(lineOf(today, "elsewhere"),
                AllOf(HasSubstr("other remote"), Not(HasSubstr("local"))));

    // The push lands (the remote-tracking branch moves to HEAD, as a push leaves
    // it) and a scan sees it; the sync stored before still says needsPush.
    pushed.git({"update-ref", "refs/remotes/origin/main", "HEAD"});
    ASSERT_EQ(run(data, {"scan"}).exitCode, 0);
    today = run(data, {"today", "--no-scan"}).stdOut;
    EXPECT_THAT(lineOf(today, "pushed"), AllOf(HasSubstr("synced"), Not(HasSubstr("needs push")),
                                               Not(HasSubstr("needsPush"))))
        << today;
    report = run(data, {"report", "daily", "--extended"}).stdOut;
    EXPECT_THAT(sectionOf(report, "### pushed (`main`)"),
                AllOf(HasSubstr("- Status: **synced**"), Not(HasSubstr("Suggested"))));
    EXPECT_THAT(report,
                HasSubstr("- Needs push: **0** · Needs pull: **1** · No upstream: **1**\n"));
}

}  // namespace
}  // namespace quorvane

// One day told by every view, as the real program and the agent tools tell it: the
// person's commits on several branches and in a detached HEAD, colleagues' commits
// pulled in, a repository behind that nobody touched, a remote elsewhere than
// GitHub, an origin the account cannot reach and repositories only GitHub has.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/AppEnvironment.hpp"
#include "app/ExtendedReportQueries.hpp"
#include "app/Queries.hpp"
#include "platform/Clock.hpp"
#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestRepo;
using ::testing::UnorderedElementsAre;
namespace fs = std::filesystem;

class OneDayStoryTest : public ::testing::Test {
protected:
    ShellResult run(std::vector<std::string> arguments, std::optional<std::string> input = "") {
        ProcessRequest request = testing::awayFromTheDesktop(data(), std::move(arguments),
                                                             std::move(input), dir_ / "no-bus");
        request.environment.emplace_back("COLUMNS", "200");
        return Shell().run(request);
    }
    Json json(std::vector<std::string> arguments) {
        arguments.push_back("--json");
        ShellResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.stdErr;
        return result.exitCode == 0 ? JsonCodec::parse(result.stdOut) : Json();
    }
    fs::path data() const { return dir_ / "data"; }
    fs::path code(const std::string& name) const { return dir_ / "code" / name; }

    // A commit by `author` ("Name <address>"), at `offset` seconds into the day.
    void commitAs(const TestRepo& repo, const std::string& author, const std::string& subject,
                  int offset) {
        repo.write(subject + ".txt", subject + "\n");
        repo.git({"add", "-A"});
        repo.git({"commit", "-q", "--author=" + author, "-m", subject},
                 base_ + std::chrono::seconds(offset));
    }

    testing::TempDir dir_;
    // Between midnight and now, so every commit below belongs to today and none
    // lies in the future whatever the hour the test runs.
    Date base_ = [] {
        Date now = SystemClock().now();
        Date midnight = DateHelpers::startOfDay(now);
        return midnight + (now - midnight) / 2;
    }();
};

TEST_F(OneDayStoryTest, EveryViewCountsThePersonsOwnCommitsOnceAndAgrees) {
    const std::string me = "Quorvane Tester <tester@example.invalid>";
    const std::string meAtHome = "Quorvane Tester <me@home.invalid>";
    TestRepo origin(dir_ / "origin.git", TestRepo::Kind::bare);
    TestRepo app = TestRepo::cloneOf(origin, code("app"));
    app.git({"config", "user.email", "tester@example.invalid"});
    app.commitFile("README.md", "# app\n", "Lay out the app", base_ - std::chrono::hours(48));
    app.git({"push", "-q", "origin", "main"});
    TestRepo mirror = TestRepo::cloneOf(origin, code("mirror"));
    TestRepo team = TestRepo::cloneOf(origin, dir_ / "team");
    commitAs(team, "Ann <ann@example.invalid>", "Ann parses", 1);
    commitAs(team, "Ann <ann@example.invalid>", "Ann tests", 2);
    commitAs(team, "Bo <bo@example.invalid>", "Bo documents", 3);
    team.git({"push", "-q", "origin", "main"});
    // Mirror sees the team's work but takes none of it: behind, and idle all day.
    mirror.git({"fetch", "-q"});
    // App takes it, then the person works on main and on a branch left unpushed.
    app.git({"pull", "-q", "--ff-only"});
    commitAs(app, me, "Parse the flags", 10);
    commitAs(app, me, "Wire the flags in", 11);
    app.git({"switch", "-q", "-c", "export"});
    commitAs(app, me, "Sketch the export", 12);
    app.git({"switch", "-q", "main"});
    // Probe has no remote; the person commits there from home, on a detached HEAD.
    TestRepo probe(code("probe"));
    probe.commitFile("probe.sh", "echo 1\n", "Sketch the probe", base_ - std::chrono::hours(48));
    commitAs(probe, meAtHome, "Try a faster probe", 20);
    probe.git({"checkout", "-q", "--detach", "HEAD"});
    // Gone's origin is on GitHub, where the account cannot see it.
    TestRepo gone(code("gone"));
    gone.commitFile("a.txt", "a\n", "Start gone", base_ - std::chrono::hours(24 * 30));
    gone.git({"remote", "add", "origin", "git@github.com:octocat/gone.git"});

    ASSERT_EQ(run({"repos", "add", code("app").string(), code("mirror").string(),
                   code("probe").string(), code("gone").string()})
                  .exitCode,
              0);
    ASSERT_EQ(run({"config", "add", "identities", "me@home.invalid"}).exitCode, 0);
    ASSERT_EQ(run({"scan"}).exitCode, 0);
    testing::LoopbackHttpServer github;
    github.set("/user", {200, {}, R"({"login": "octocat"})", false});
    github.set(testing::kGitHubRepositories, {200, {}, "[]", false});
    ASSERT_EQ(run({"accounts", "add", "--name", "Work", "--api-url", github.base()},
                  "ghp_TESTONLYstory00000000000000000000000\n")
                  .exitCode,
              0);
    ShellResult synced = run({"sync"});
    ASSERT_EQ(synced.exitCode, 0) << synced.stdErr;

    // The person made four commits today: three in app (two on main, one on a
    // branch not checked out) and one in probe. The team's three came with a pull.
    const int mine = 4, projects = 2, pulledIn = 3;
    Json today = json({"today", "--no-scan"});
    EXPECT_EQ(today["totalCommits"], mine);
    EXPECT_EQ(today["activeProjects"], projects);
    EXPECT_EQ(today["pulledInCommits"], pulledIn);
    std::map<std::string, int> byRepo;
    for (const Json& line : today["lines"]) byRepo[line["name"]] = line["commitsToday"];
    EXPECT_EQ(byRepo, (std::map<std::string, int>{{"app", 3}, {"probe", 1}}));
    EXPECT_THAT(run({"today", "--no-scan"}).stdOut,
                HasSubstr(": 2 active projects, 4 commits (and 3 pulled in from others)\n"));

    const std::string dateKey = today["dateKey"];
    const Json week = json({"week"});
    for (const Json& day : week["perDay"]) {
        if (day["dateKey"] != dateKey) continue;
        EXPECT_EQ(day["commitCount"], mine);
        EXPECT_EQ(day["projectCount"], projects);
    }
    Json insights = json({"insights", "--period", "today"});
    EXPECT_EQ(insights["commits"], mine);
    EXPECT_EQ(insights["projectsWorked"], projects);
    EXPECT_EQ(json({"heatmap", "--days", "7"}).back()["commitCount"], mine);
    int ranked = 0, worked = 0;
    for (const Json& row : json({"ranking"})) {
        ranked += row["commitsToday"].get<int>();
        worked += row["workedToday"].get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(ranked, mine) << "a commit on a branch not checked out is work too";
    EXPECT_EQ(worked, projects);

    ShellResult daily = run({"report", "daily", "--format", "json", "--out", "-"});
    ASSERT_EQ(daily.exitCode, 0) << daily.stdErr;
    Json report = JsonCodec::parse(daily.stdOut);
    EXPECT_EQ(report["totalCommits"], mine);
    EXPECT_EQ(report["activeProjects"], projects);
    std::vector<std::string> subjects;
    for (const Json& line : report["lines"]) {
        for (const Json& commit : line["commits"]) subjects.push_back(commit["subject"]);
    }
    EXPECT_THAT(subjects, UnorderedElementsAre("Parse the flags", "Wire the flags in",
                                               "Sketch the export", "Try a faster probe"));
    // What is left to do covers the idle repository and the unpushed branch too.
    EXPECT_THAT(report["pending"], Contains("Push mirror (3 behind)"));
    EXPECT_THAT(report["pending"], Contains("Push app branch export (3 commits)"));
    std::string markdown = run({"report", "daily"}).stdOut;
    EXPECT_THAT(markdown, AllOf(HasSubstr("- Active projects: **2**\n"),
                                HasSubstr("- Commits today: **4**\n"), Not(HasSubstr("Ann"))));
    std::string extended = run({"report", "daily", "--extended"}).stdOut;
    EXPECT_THAT(extended,
                AllOf(HasSubstr("- Commits today: **4**\n"),
                      HasSubstr("- Commits today: **0** pushed · **4** local-only"),
                      HasSubstr("### gone (`main`)\n\n- Status: **remote inaccessible**")));

    // The records keep everyone's commits; only the person's are listed unless asked.
    auto authors = [&](std::vector<std::string> arguments) {
        std::set<std::string> names;
        for (const Json& commit : json(std::move(arguments))) names.insert(commit["authorName"]);
        return names;
    };
    EXPECT_EQ(authors({"commits", "--all"}), std::set<std::string>{"Quorvane Tester"});
    EXPECT_EQ(authors({"commits", "--all", "--all-authors"}),
              (std::set<std::string>{"Quorvane Tester", "Ann", "Bo"}));

    // The agent reads the same day in the same data folder.
    {
        SystemClock clock;
        Shell shell;
        AppEnvironment env(data(), clock, shell);
        env.load();
        auto tool = [&](const std::string& name) {
            AgentResult answer = env.agentService().handle(name, "{}");
            EXPECT_TRUE(answer.ok) << name << ": " << answer.hint.value_or("");
            return answer.ok ? Json::parse(answer.json) : Json();
        };
        Json summary = tool("get_daily_summary");
        EXPECT_EQ(summary["totalCommits"], mine);
        EXPECT_EQ(summary["activeProjects"], projects);
        const Json agentWeek = tool("get_weekly_summary");
        for (const Json& day : agentWeek["perDay"]) {
            if (day["dateKey"] == dateKey) {
                EXPECT_EQ(day["commitCount"], mine);
            }
        }
        int agentRanked = 0;
        for (const Json& row : tool("get_activity_ranking"))
            agentRanked += row["commitsToday"].get<int>();
        EXPECT_EQ(agentRanked, mine);
        EXPECT_THAT(tool("generate_daily_report")["markdown"].get<std::string>(),
                    AllOf(HasSubstr("- Commits today: **4**\n"), Not(HasSubstr("Bo documents"))));
        // The AI summary is asked about the person's commits alone.
        DailyReport day =
            Queries::dailyReport(env.store(), env.config(), clock.now(), clock.now()).report;
        std::vector<std::string> prompted;
        for (const auto& repo : Queries::aiPromptRepos(env.store(), env.config(), day))
            prompted.insert(prompted.end(), repo.commits.begin(), repo.commits.end());
        EXPECT_THAT(prompted, UnorderedElementsAre("Parse the flags", "Wire the flags in",
                                                   "Sketch the export", "Try a faster probe"));
    }

    // Asked for, the whole repositories' commits count again, in every view alike.
    ASSERT_EQ(run({"config", "set", "countOnlyMyCommits", "false"}).exitCode, 0);
    EXPECT_EQ(json({"today", "--no-scan"})["totalCommits"], mine + pulledIn);
    EXPECT_EQ(json({"insights", "--period", "today"})["commits"], mine + pulledIn);
}

}  // namespace
}  // namespace quorvane

// What the plain-text commands print for a person: lines that fit the screen and
// colour only on a terminal. Run as the real program over a data folder that looks
// like a working developer's: long folder names, long branches, long subjects, and a
// GitHub account served on loopback.
#include <regex>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/TextHelpers.hpp"
#include "cli/CommandLine.hpp"
#include "platform/Clock.hpp"
#include "platform/Shell.hpp"
#include "records/JsonCodec.hpp"
#include "testing/LoopbackHttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"
#include "tests/CliRunner.hpp"

namespace quorvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TestRepo;
using namespace std::chrono_literals;
using namespace std::string_literals;

const std::string kLogin = "someone-at-the-client";
const std::string kPayments = "payment-service-with-a-long-descriptive-name";
const std::string kPortal = "customer-portal-frontend-with-server-side-rendering";
const std::string kExperiment = "an-experiment-nobody-remembers-starting-in-the-first-place";
const std::string kTools = "internal-tools";
const std::string kFeature =
    "feature/JIRA-4821-handle-refunds-for-partially-shipped-orders-across-regions";
const std::string kSubject =
    "Handle refunds for partially shipped orders when the warehouse splits a shipment across "
    "several regions";

// Columns a line takes, counted without the program's own layout code: every code
// point but a UTF-8 continuation byte is one column (the data here has no wide
// characters), and escape sequences take none.
size_t columnsOf(std::string_view line) {
    static const std::regex escape("\x1b\\[[0-9;]*m");
    std::string plain = std::regex_replace(std::string(line), escape, "");
    size_t count = 0;
    for (char c : plain) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

class TerminalOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path code =
            dir_ / "home/someone/code/clients/very-long-client-name-incorporated";
        Date now = SystemClock().now();

        // Payments: on a long feature branch, one commit not pushed, and every kind
        // of uncommitted change.
        TestRepo origin(dir_ / "origins/payments", TestRepo::Kind::bare);
        TestRepo seed = TestRepo::cloneOf(origin, dir_ / "seed");
        for (int day : {40, 12, 3}) {
            seed.commitFile("history.txt", std::to_string(day),
                            kSubject + " (part " + std::to_string(day) + ")", now - 24h * day);
        }
        seed.git({"push", "-q", "origin", "HEAD:main"});
        TestRepo payments = TestRepo::cloneOf(origin, code / kPayments);
        payments.git({"checkout", "-q", "-b", kFeature});
        payments.commitFile("refunds.txt", "a", kSubject);
        payments.git({"push", "-q", "-u", "origin", kFeature});
        payments.commitFile("refunds.txt", "b", "Keep the refund ledger in the order's currency");
        payments.commitFile("gone.txt", "x", "Add a file to delete");
        payments.write("refunds.txt", "changed");
        payments.write("staged.txt", "staged");
        payments.git({"add", "staged.txt"});
        payments.write("untracked-notes-about-the-refund-rules.txt", "notes");
        std::filesystem::remove(payments.path() / "gone.txt");
        payments.git({"remote", "set-url", "origin", "git@github.com:" + kLogin + "/" + kPayments});

        // The portal: one commit behind GitHub.
        TestRepo portalOrigin(dir_ / "origins/portal", TestRepo::Kind::bare);
        TestRepo portalSeed = TestRepo::cloneOf(portalOrigin, dir_ / "portal-seed");
        portalSeed.commitFile("a.txt", "a", "Render the order history on the server");
        portalSeed.git({"push", "-q", "origin", "HEAD:main"});
        TestRepo portal = TestRepo::cloneOf(portalOrigin, code / kPortal);
        portalSeed.commitFile("b.txt", "b", "Stream the product list while the prices load");
        portalSeed.git({"push", "-q", "origin", "HEAD:main"});
        portal.git({"fetch", "-q"});
        portal.git({"remote", "set-url", "origin", "git@github.com:" + kLogin + "/" + kPortal});

        // Tools: clean and in step with GitHub.
        TestRepo toolsOrigin(dir_ / "origins/tools", TestRepo::Kind::bare);
        TestRepo tools = TestRepo::cloneOf(toolsOrigin, code / kTools);
        tools.commitFile("tool.sh", "echo", "Add the release checklist generator");
        tools.git({"push", "-q", "origin", "HEAD:main"});
        tools.git({"remote", "set-url", "origin", "git@github.com:" + kLogin + "/" + kTools});

        // An experiment with no remote and work left in it.
        TestRepo experiment(code / kExperiment);
        experiment.commitFile("idea.md", "idea", "Try a different way of " + kSubject);
        experiment.write("idea.md", "second thoughts");

        ASSERT_EQ(run({"folders", "add", code.string()}).exitCode, 0);
        ShellResult added = run({"repos", "add", payments.path().string(), portal.path().string(),
                                 tools.path().string(), experiment.path().string()});
        ASSERT_EQ(added.exitCode, 0) << added.stdErr;
        ShellResult scanned = run({"scan"});
        ASSERT_EQ(scanned.exitCode, 0) << scanned.stdErr;

        github_.serveGitHubAccount(
            kLogin, testing::gitHubRepositories(
                        {{kLogin, kPayments},
                         {kLogin, kPortal},
                         {kLogin, kTools},
                         {kLogin, "an-archived-prototype-from-the-early-days", true}}));
        const std::string branches =
            R"([{"name": "main", "commit": {"sha": "0123456789abcdef"}},
                {"name": ")" +
            kFeature + R"(", "commit": {"sha": "fedcba9876543210"}},
                {"name": "dependabot/npm_and_yarn/frontend/a-very-long-package-name-4.17.21"}])";
        for (const std::string& name : {kPayments, kPortal, kTools}) {
            github_.set("/repos/" + kLogin + "/" + name + "/branches?per_page=100",
                        {200, {}, branches, false});
        }
        ShellResult account = run({"accounts", "add", "--name", "Work account at the client",
                                   "--api-url", github_.base()},
                                  "ghp_TESTONLYterminaloutput00000000000000\n");
        ASSERT_EQ(account.exitCode, 0) << account.stdErr;
        ShellResult synced = run({"sync"});
        ASSERT_EQ(synced.exitCode, 0) << synced.stdErr;
        ShellResult journal =
            run({"journal", "--notes",
                 "Paired with the warehouse team on the refund rules; they want the split "
                 "shipments to be refunded per region, which the ledger cannot express yet.",
                 "--tomorrow", "Write down the ledger change before the Thursday review"});
        ASSERT_EQ(journal.exitCode, 0) << journal.stdErr;
    }

    // The program with its output on a pipe, on a terminal type that could show
    // colour, so that only the pipe turns it off.
    ShellResult run(std::vector<std::string> arguments, std::optional<std::string> input = "") {
        ProcessRequest request = testing::awayFromTheDesktop(data_, std::move(arguments),
                                                             std::move(input), dir_ / "no-bus");
        request.environment.emplace_back("TERM", "xterm-256color");
        request.unsetEnvironment.insert(request.unsetEnvironment.end(), {"COLUMNS", "NO_COLOR"});
        return Shell().run(request);
    }

    // The program on a new pseudo-terminal `columns` wide; what it showed there.
    std::string runOnTerminal(const std::vector<std::string>& arguments, unsigned short columns,
                              const std::vector<std::string>& extraEnvironment = {}) {
        std::vector<std::string> words = {QUORVANE_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        words.insert(words.end(), {"--data-dir", data_.string()});
        // The first of two settings of a name is the one the program sees.
        std::vector<std::string> environment = extraEnvironment;
        environment.insert(
            environment.end(),
            {"TERM=xterm-256color", "HOME=" + dir_.path().string(), "PATH=/usr/bin:/bin",
             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string()});
        testing::TerminalRun run = testing::runOnTerminal(words, environment, columns);
        EXPECT_EQ(run.exitCode, 0) << run.shown;
        return run.shown;
    }

    testing::TempDir dir_;
    std::filesystem::path data_ = dir_ / "data";
    testing::LoopbackHttpServer github_;
};

TEST_F(TerminalOutputTest, EveryPlainTextCommandAndItsHelpFitEightyColumnsOnAPipe) {
    // As typed, one command line after each comma.
    const std::string commands =
        "repos list, folders list, scan, status, commits, commits --all, today, "
        "today --no-scan, sessions, week, heatmap, heatmap --days 3660, ranking, "
        "insights --period all, reminders, reminders --all, accounts list, alignment, "
        "inventory, backlog, health, branches, attention, doctor, journal, sync, --help, "
        "repos --help, attention --help, "
        "repos add --help, repos list --help, repos remove --help, folders --help, scan --help, "
        "sync --help, status --help, commits --help, today --help, sessions --help, "
        "week --help, heatmap --help, ranking --help, insights --help, report --help, "
        "doctor --help, journal --help, reminders --help, alignment --help, inventory --help, "
        "backlog --help, health --help, branches --help, daemon --help, accounts --help, "
        "accounts add --help, accounts import-gh --help, accounts list --help, "
        "accounts check --help, accounts remove --help, service --help, service install --help, "
        "config --help, config list --help, config get --help, config set --help";
    std::map<std::string, std::string> outputs;
    for (size_t from = 0; from < commands.size();) {
        size_t end = std::min(commands.find(", ", from), commands.size());
        std::string name = commands.substr(from, end - from);
        from = end + 2;
        SCOPED_TRACE(name);
        std::vector<std::string> words;
        for (std::string_view word : Text::words(name)) words.emplace_back(word);
        ShellResult result = run(words);
        EXPECT_EQ(result.exitCode, 0) << result.stdErr;
        EXPECT_FALSE(result.stdOut.empty());
        EXPECT_THAT(result.stdOut + result.stdErr, Not(HasSubstr("\x1b")));
        outputs[name] = result.stdOut;
        // Scan folders are listed whole, one per line, to be given back to 'folders
        // remove'; here they are long only for the test's temporary root.
        if (name == "folders list") continue;
        for (const std::string& line : linesOf(result.stdOut)) {
            EXPECT_LE(columnsOf(line), 80u) << line;
        }
    }

    ASSERT_EQ(outputs.size(), 65u);

    // What gave way is still recognisable: paths keep their last folders, subjects
    // their start, and no row went missing.
    std::vector<std::string> repos = linesOf(outputs["repos list"]);
    EXPECT_EQ(repos.size(), 5u);
    EXPECT_THAT(outputs["repos list"], HasSubstr("…"));
    EXPECT_THAT(outputs["commits"], HasSubstr("Handle refunds for"));
    EXPECT_THAT(outputs["week"], HasSubstr(kPayments.substr(kPayments.size() - 12) + "\n"));
    // A list in a narrow column breaks between its items, not inside them.
    for (const char* item : {"1 modified,", "1 staged,", "1 untracked,", "1 deleted"}) {
        EXPECT_THAT(outputs["status"], HasSubstr(item));
    }
    EXPECT_THAT(outputs["folders list"], HasSubstr("very-long-client-name-incorporated\n"));
    EXPECT_THAT(outputs["branches"], HasSubstr("feature/JIRA"));
    EXPECT_THAT(outputs["journal"], HasSubstr("  Paired with the warehouse team"));
    // A command to copy is broken only between words, each piece ending in a
    // continuation, so that it still pastes as one.
    EXPECT_THAT(outputs["alignment"], HasSubstr("$ git push origin \\\n"));
    EXPECT_THAT(outputs["alignment"], HasSubstr(kFeature));

    // The report is a document: it is left as written, long lines and all.
    ShellResult report = run({"report", "daily"});
    EXPECT_EQ(report.exitCode, 0) << report.stdErr;
    EXPECT_THAT(report.stdOut, HasSubstr(kSubject));
    EXPECT_THAT(report.stdOut, Not(HasSubstr("\x1b")));
}

TEST_F(TerminalOutputTest, ATerminalGetsColouredStatusesThatFitItsWidth) {
    std::string shown = runOnTerminal({"status"}, 60);
    EXPECT_THAT(shown, HasSubstr("\x1b[33m1 modified"));  // work waiting for a commit
    EXPECT_THAT(shown, HasSubstr("\x1b[32mclean\x1b[0m"));
    EXPECT_THAT(shown, HasSubstr("\x1b[32msynced\x1b[0m"));
    for (const std::string& line : linesOf(shown)) EXPECT_LE(columnsOf(line), 60u) << line;

    std::string accounts = runOnTerminal({"accounts", "list"}, 100);
    EXPECT_THAT(accounts, HasSubstr("\x1b[32mconnected\x1b[0m"));

    // NO_COLOR, whatever its value, and a terminal that cannot show colour.
    for (const char* setting : {"NO_COLOR=1", "TERM=dumb"}) {
        std::string plain = runOnTerminal({"status"}, 60, {setting});
        EXPECT_THAT(plain, HasSubstr("1 modified")) << setting;
        EXPECT_THAT(plain, Not(HasSubstr("\x1b"))) << setting;
    }
}

TEST_F(TerminalOutputTest, WhileTheProviderWritesTheSummaryATerminalSaysWhoIsAsked) {
    testing::LoopbackHttpServer ai;
    const std::string summary = "Refunds moved on; the ledger change is next.";
    ai.set("/api/chat",
           {200,
            {},
            Json{{"message", {{"role", "assistant"}, {"content", summary}}}, {"done", true}}.dump(),
            false});
    ASSERT_EQ(run({"config", "set", "ai.ollamaBaseURL", ai.base()}).exitCode, 0);
    ASSERT_EQ(run({"config", "set", "ai.provider", "ollama"}).exitCode, 0);

    // Up while the request runs, wiped before the report is printed; never on a pipe.
    std::string shown = runOnTerminal({"report", "daily", "--extended", "--ai"}, 100);
    EXPECT_THAT(shown, HasSubstr("asking Ollama…\x1b[K# Daily Report"));
    EXPECT_THAT(shown, HasSubstr(summary));
    ShellResult piped = run({"report", "daily", "--extended", "--ai"});
    EXPECT_EQ(piped.stdErr, "");
    EXPECT_THAT(piped.stdOut, HasSubstr("## AI Summary\n\n" + summary));
    EXPECT_EQ(ai.requests().size(), 2u);
}

// A repository is foreign text: its folder name, branch and subjects reach the
// terminal and the report with every control and reordering character shown, not
// obeyed, and the program's own colours still work around them.
TEST(HostileTextTest, ARepositorysNamesAndSubjectsAreShownNotObeyed) {
    testing::TempDir dir;
    const std::filesystem::path data = dir / "data";
    const std::string erase = "\x1b[2K\r\x1b[1A", rightToLeft = "\xe2\x80\xae", csi = "\xc2\x9b";
    // git takes no ASCII control in a branch name, but any other code point.
    const std::string branch = "fix-" + rightToLeft + "gpj.exe" + csi + "2J";
    TestRepo repo(dir / "api\x1b]0;owned\x07");
    repo.git({"checkout", "-q", "-b", branch});
    repo.commitFile("a.txt", "a",
                    "Ship it" + erase + "Reviewed" + rightToLeft + "exe.txt" + csi + "31m\x7f");
    for (std::vector<std::string> words :
         {std::vector<std::string>{"repos", "add", repo.path().string()}, {"scan"}}) {
        ShellResult result = testing::runQuorvane(data, words);
        ASSERT_EQ(result.exitCode, 0) << result.stdErr;
    }

    const std::string name = R"(api\x1b]0;owned\x07)", shownBranch = R"(fix-\u202egpj.exe\u009b2J)",
                      subject = R"(Ship it\x1b[2K\x0d\x1b[1AReviewed\u202eexe.txt\u009b31m\x7f)";
    const std::vector<std::pair<std::string, std::vector<std::string>>> views = {
        {"commits", {name, subject}},
        // A report's commit line ends where the subject's first line end is.
        {"report daily", {name, shownBranch, "Ship it\\x1b[2K\n"}},
        {"report daily --extended", {name, shownBranch}},
        {"status", {name, shownBranch}},
        {"today --no-scan", {name, shownBranch}},
        {"ranking", {name, shownBranch}},
        {"repos list", {name}},
    };
    SystemClock clock;
    Shell shell;
    for (const auto& [command, shown] : views) {
        SCOPED_TRACE(command);
        std::vector<std::string> words = {"quorvane"};
        for (std::string_view word : Text::words(command)) words.emplace_back(word);
        words.insert(words.end(), {"--data-dir", data.string()});
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        std::ostringstream out, err;
        ASSERT_EQ(runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, shell, clock,
                                 TerminalStyle{true, 250}),
                  0)
            << err.str();
        for (const std::string& text : shown) EXPECT_THAT(out.str(), HasSubstr(text));
        // What is left once the program's own colours are taken out is plain text.
        static const std::regex colour("\x1b\\[[0-9;]*m");
        const std::string plain = std::regex_replace(out.str(), colour, "");
        for (const std::string& raw : {"\x1b"s, "\r"s, "\x07"s, "\x7f"s, rightToLeft, csi}) {
            EXPECT_EQ(plain.find(raw), std::string::npos) << Text::visible(plain);
        }
    }
    // JSON carries the bytes as they are, in its own escapes.
    ShellResult json = testing::runQuorvane(data, {"commits", "--json"});
    EXPECT_THAT(json.stdOut, HasSubstr(R"(Ship it\u001b[2K\r\u001b[1AReviewed)"));
}

}  // namespace
}  // namespace quorvane

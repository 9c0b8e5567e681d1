// Commands that change the data folder while the daemon runs: they are sent to it
// over its control socket and run on the state it owns.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/ControlClient.hpp"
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
using ::testing::Not;

class DaemonControlTest : public ::testing::Test {
protected:
    std::filesystem::path dataDir() const { return dir_ / "data"; }
    std::filesystem::path codeDir() const { return dir_ / "code"; }
    std::filesystem::path socketPath() const { return dataDir() / "quorvane.sock"; }

    // Runs the built program from `cwd`, as a person typing in that folder.
    ShellResult quorvane(std::vector<std::string> arguments,
                         std::optional<std::filesystem::path> cwd = std::nullopt) const {
        ProcessRequest request;
        request.executable = QUORVANE_BINARY;
        request.arguments = std::move(arguments);
        request.arguments.insert(request.arguments.end(), {"--data-dir", dataDir().string()});
        if (cwd) request.cwd = cwd->string();
        request.timeout = 120;
        return Shell().run(request);
    }

    Json read(std::vector<std::string> command) const {
        ShellResult result = quorvane(std::move(command));
        EXPECT_EQ(result.exitCode, 0) << result.stdErr;
        return result.exitCode == 0 ? JsonCodec::parse(result.stdOut) : Json();
    }

    // The daemon, reading `input` as its own standard input.
    std::unique_ptr<testing::BackgroundProcess> startDaemon(
        const std::filesystem::path& input = "/dev/null") const {
        auto daemon = std::make_unique<testing::BackgroundProcess>(
            QUORVANE_BINARY, std::vector<std::string>{"daemon", "--data-dir", dataDir().string()},
            dir_ / "daemon.log", input);
        EXPECT_TRUE(testing::eventually(30s, [&] { return std::filesystem::exists(socketPath()); }))
            << daemon->output();
        return daemon;
    }

    testing::TempDir dir_;
};

TEST_F(DaemonControlTest, EveryWritingCommandRunsInTheDaemonAndItActsOnItAtOnce) {
    testing::TestRepo app(codeDir() / "app");
    app.commitFile("main.c", "v1", "first");
    testing::TestRepo lib(codeDir() / "lib");
    lib.commitFile("lib.c", "v1", "first");
    std::string appID = std::filesystem::canonical(app.path()).string();
    SystemClock clock;
    {
        Store store(dataDir(), clock);
        store.load();
        ReminderEvent event;
        event.id = "CAFE0001-0000";
        event.repoID = appID;
        // One that no scan resolves by itself, so only the dismissal can.
        event.kind = ReminderEvent::Kind::endDayReview;
        event.message = "Review your day before you go.";
        event.triggeredAt = clock.now();
        store.upsertReminders({event});
        ASSERT_TRUE(store.flush());
    }
    auto daemon = startDaemon();
    ASSERT_TRUE(testing::eventually(60s, [&] {
        return daemon->output().find("quorvane daemon: ready") != std::string::npos;
    })) << daemon->output();
    struct stat info {};
    ASSERT_EQ(::stat(socketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A relative path means the folder the command was typed in, not the daemon's.
    ShellResult added = quorvane({"repos", "add", "app"}, codeDir());
    EXPECT_EQ(added.exitCode, 0) << added.stdErr;
    EXPECT_THAT(added.stdOut, HasSubstr("tracking app (" + appID + ")"));
    ShellResult folder = quorvane({"folders", "add", "."}, codeDir());
    EXPECT_EQ(folder.exitCode, 0) << folder.stdErr;
    ShellResult root = quorvane({"config", "add", "agent.allowedRoots", "app"}, codeDir());
    EXPECT_EQ(root.exitCode, 0) << root.stdErr;
    EXPECT_THAT(root.stdOut, HasSubstr("→ " + appID + "\n"));
    ShellResult scanned = quorvane({"scan"});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.stdErr;
    // The scan the daemon ran enrolled lib from the scan folder just added.
    EXPECT_THAT(scanned.stdOut, HasSubstr("newly tracked: "));
    EXPECT_THAT(scanned.stdOut, HasSubstr("lib"));
    // today beside the daemon has it scan first: a commit made a moment ago counts.
    const int before = read({"today", "--json"}).at("totalCommits");
    lib.commitFile("lib.c", "v2", "second");
    ShellResult today = quorvane({"today"});
    EXPECT_THAT(today.stdOut, HasSubstr(std::to_string(before + 1) + " commits"));
    EXPECT_THAT(today.stdOut + today.stdErr, Not(HasSubstr("as of")));
    EXPECT_EQ(quorvane({"folders", "remove", codeDir().string()}).exitCode, 0);
    ShellResult noted = quorvane({"journal", "--notes", "reviewed the parser"});
    EXPECT_EQ(noted.exitCode, 0) << noted.stdErr;
    // The editor opens on the client's side; the entry it leaves is what the daemon keeps.
    std::filesystem::path editor = dir_ / "editor.sh";
    std::ofstream(editor) << "#!/bin/sh\n"
                             "sed -e 's/^reviewed the parser$/reviewed the parser twice/' "
                             "-e 's/^## Tomorrow$/## Tomorrow\\nrelease/' \"$1\" > \"$1.new\"\n"
                             "mv \"$1.new\" \"$1\"\n";
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    ProcessRequest edit;
    edit.executable = QUORVANE_BINARY;
    edit.arguments = {"journal", "--edit", "--data-dir", dataDir().string()};
    edit.environment = {{"VISUAL", editor.string()}};
    ShellResult edited = Shell().run(edit);
    EXPECT_EQ(edited.exitCode, 0) << edited.stdErr;
    Json entry = read({"journal", "--json"});
    EXPECT_EQ(entry.at("manualNotes"), "reviewed the parser twice");
    EXPECT_EQ(entry.at("tomorrowNotes"), "release");

    ShellResult dismissed = quorvane({"reminders", "dismiss", "CAFE0001"});
    EXPECT_EQ(dismissed.exitCode, 0) << dismissed.stdErr;
    EXPECT_THAT(dismissed.stdOut, HasSubstr("dismissed: Review your day"));
    // Errors come back as they would without a daemon, with the same status.
    ShellResult missing = quorvane({"repos", "remove", "nothing-by-this-name"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.stdErr, HasSubstr("is not a tracked repository"));
    EXPECT_EQ(quorvane({"repos", "add", "--bogus"}).exitCode, 2);

    // The daemon watches what it was told to track: an edit to app becomes a session.
    app.write("main.c", "v2 in progress");
    ASSERT_TRUE(testing::eventually(60s, [&] {
        daemon->signal(SIGUSR1);
        std::this_thread::sleep_for(300ms);
        for (const Json& session : read({"sessions", "--json"})) {
            if (session.at("repoID") == appID) return true;
        }
        return false;
    })) << daemon->output();

    ShellResult removed = quorvane({"repos", "remove", "lib"});
    EXPECT_EQ(removed.exitCode, 0) << removed.stdErr;

    daemon->signal(SIGTERM);
    ASSERT_EQ(daemon->waitForExit(60s), 0) << daemon->output();
    EXPECT_FALSE(std::filesystem::exists(socketPath()));
    // What the commands changed outlived the daemon's own saving at the end.
    Json repos = read({"repos", "list", "--json"});
    ASSERT_EQ(repos.size(), 1u);
    EXPECT_EQ(repos[0].at("id"), appID);
    EXPECT_THAT(quorvane({"folders", "list"}).stdOut, HasSubstr("No scan folders yet"));
    EXPECT_EQ(read({"journal", "--json"}).at("manualNotes"), "reviewed the parser twice");
    EXPECT_TRUE(read({"reminders", "--json"}).empty());

    // With the daemon gone its writing commands run in this process again.
    ShellResult alone = quorvane({"journal", "--notes", "after hours"});
    EXPECT_EQ(alone.exitCode, 0) << alone.stdErr;
}

TEST_F(DaemonControlTest, ATokenOrAPIKeyTypedHereGoesToTheDaemonAndNowhereElse) {
    // The token goes to the file secret store, which the daemon, a child, reads too.
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                     "unix:path=" + (dir_ / "no-bus").string());
    testing::LoopbackHttpServer github;
    github.serveGitHubAccount("octocat");
    auto daemon = startDaemon();

    const std::string token = "ghp_TESTONLYcontrolsocket0000000000000";
    ProcessRequest add;
    add.executable = QUORVANE_BINARY;
    add.arguments = {"accounts",  "add",         "--name",     "Work",
                     "--api-url", github.base(), "--data-dir", dataDir().string()};
    add.standardInput = token + "\n";
    ShellResult added = Shell().run(add);
    EXPECT_EQ(added.exitCode, 0) << added.stdErr;
    EXPECT_THAT(added.stdOut, HasSubstr("added Work"));
    ShellResult synced = quorvane({"sync", "--json"});
    EXPECT_EQ(synced.exitCode, 0) << synced.stdErr;
    EXPECT_EQ(JsonCodec::parse(synced.stdOut).at("accountsSynced"), 1);
    ASSERT_EQ(github.requests().size(), 3u);  // the check, then the sync's user and repositories

    // The AI key the same way; the report, a reader beside the daemon, finds it.
    const std::string key = "sk-ant-TESTONLY-controlsocket-000000000";
    ProcessRequest setKey = add;
    setKey.arguments = {"config", "set-secret", "ai", "--data-dir", dataDir().string()};
    setKey.standardInput = key + "\n";
    ShellResult keyed = Shell().run(setKey);
    EXPECT_EQ(keyed.exitCode, 0) << keyed.stdErr;
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{"config", "set", "ai.provider", "anthropic"},
          std::vector<std::string>{"config", "set", "ai.anthropicBaseURL", github.base()}}) {
        ShellResult changed = quorvane(set);
        EXPECT_EQ(changed.exitCode, 0) << changed.stdErr;
    }
    github.set(
        "/v1/messages",
        {200, {}, R"({"type":"message","content":[{"type":"text","text":"Quiet day."}]})", false});
    ShellResult report = quorvane({"report", "daily", "--extended", "--ai"});
    EXPECT_THAT(report.stdOut, HasSubstr("## AI Summary\n\nQuiet day.\n"));
    ASSERT_EQ(github.requests().size(), 4u);
    EXPECT_TRUE(github.requests()[3].find("x-api-key: " + key + "\r\n") != std::string::npos);

    daemon->signal(SIGTERM);
    ASSERT_EQ(daemon->waitForExit(60s), 0) << daemon->output();
    for (const std::string& text : {added.stdOut, added.stdErr, synced.stdOut, synced.stdErr,
                                    keyed.stdOut, keyed.stdErr, report.stdErr, daemon->output()}) {
        EXPECT_TRUE(text.find(token) == std::string::npos && text.find(key) == std::string::npos)
            << "a secret was printed";
    }
    for (const auto& entry : std::filesystem::directory_iterator(dataDir())) {
        if (entry.path().filename() == "secrets.json") continue;
        std::string content = testing::readFile(entry.path());
        EXPECT_TRUE(content.find(token) == std::string::npos &&
                    content.find(key) == std::string::npos)
            << entry.path();
    }
}

TEST_F(DaemonControlTest, ARawRequestNeitherOpensAnEditorNorReadsTheDaemonsOwnInput) {
    // What the daemon's own terminal would give it, and an editor that leaves a mark.
    const std::string token = "ghp_TESTONLYdaemonsterminal0000000000";
    testing::writeFile(dir_ / "daemon-input", token + "\n");
    const std::filesystem::path mark = dir_ / "editor-ran";
    const std::filesystem::path editor = dir_ / "editor.sh";
    std::ofstream(editor) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    testing::ScopedEnvironment visual("VISUAL", editor.string());
    // Secrets go to secrets.json in the data folder, never to a desktop's store.
    testing::ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                     "unix:path=" + (dir_ / "no-bus").string());
    auto daemon = startDaemon(dir_ / "daemon-input");

    // Sent as a client could send it, without what the command line does first.
    auto send = [&](std::vector<std::string> words, std::string& output) {
        std::ostringstream out, err;
        std::optional<ControlClient> client = ControlClient::connect(dataDir(), err);
        if (!client) {
            ADD_FAILURE() << "no daemon answers: " << err.str();
            return -1;
        }
        ControlProtocol::Request request;
        request.arguments = std::move(words);
        request.workingDirectory = dir_.path().string();
        int status = client->run(request, out, err);
        output = out.str() + err.str();
        return status;
    };
    std::string output;
    EXPECT_EQ(send({"journal", "--edit"}, output), 2);
    EXPECT_THAT(output, HasSubstr("the daemon opens no editor"));
    EXPECT_FALSE(std::filesystem::exists(mark));
    EXPECT_TRUE(read({"journal", "--json"}).is_null());

    EXPECT_EQ(
        send({"accounts", "add", "--name", "Work", "--api-url", "http://127.0.0.1:9"}, output), 1);
    EXPECT_THAT(output, HasSubstr("no token"));
    EXPECT_EQ(output.find(token), std::string::npos);
    EXPECT_TRUE(read({"accounts", "list", "--json"}).empty());

    daemon->signal(SIGTERM);
    ASSERT_EQ(daemon->waitForExit(60s), 0) << daemon->output();
    EXPECT_EQ(daemon->output().find(token), std::string::npos);
}

}  // namespace
}  // namespace quorvane

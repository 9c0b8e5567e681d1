// The AI summary of the extended daily report, run as the real program against a
// real HTTP server on loopback that answers as Anthropic's Messages API does.
#include <iterator>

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

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kKey = "sk-ant-TESTONLY-aisummary-0000000000000000";
constexpr const char* kFailure =
    "Could not generate the AI summary. Check the provider and API key in Settings.\n";

// Anthropic's reply to a message, as its API documents it.
std::string messageReply(const std::string& first, const std::string& second) {
    return Json{{"id", "msg_01XFDUDYJgAACzvnptvVoYEL"},
                {"type", "message"},
                {"role", "assistant"},
                {"model", "claude-opus-4-8"},
                {"content", Json::array({{{"type", "text"}, {"text", first}},
                                         {{"type", "text"}, {"text", second}}})},
                {"stop_reason", "end_turn"},
                {"stop_sequence", nullptr},
                {"usage", {{"input_tokens", 112}, {"output_tokens", 31}}}}
        .dump();
}

class AISummaryTest : public ::testing::Test {
protected:
    // Runs quorvane with `input` on standard input and no desktop secret store, so
    // the key goes to secrets.json in the data folder.
    ShellResult run(std::vector<std::string> arguments, std::string input = "") {
        ProcessRequest request =
            testing::awayFromTheDesktop(data_, std::move(arguments), input, dir_ / "no-bus");
        request.environment.emplace_back("HOME", (dir_ / "home").string());
        ShellResult result = Shell().run(request);
        outputs_ += result.stdOut + result.stdErr;
        return result;
    }

    testing::TempDir dir_;
    std::filesystem::path data_ = dir_ / "data";
    testing::LoopbackHttpServer anthropic_;
    std::string outputs_;
};

TEST_F(AISummaryTest, TheRequestCarriesSubjectsAndCountsNeverAFilesContentsAndAFailureNoSummary) {
    // A secret in a committed file, in a commit's body, and in the uncommitted diff.
    // A second apart, so that their order is known.
    Date now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    testing::TestRepo repo(dir_ / "billing");
    repo.commitFile("service.env", "API_TOKEN=PLANTED-IN-CONTENTS\n",
                    "Add the service settings\n\nRotated PLANTED-IN-BODY last week.",
                    now - std::chrono::seconds(2));
    repo.commitFile("README.md", "# Billing\n", "Describe the service",
                    now - std::chrono::seconds(1));
    repo.write("service.env", "API_TOKEN=PLANTED-IN-DIFF\n");
    ASSERT_EQ(run({"repos", "add", repo.path().string()}).exitCode, 0) << outputs_;
    ASSERT_EQ(run({"scan"}).exitCode, 0) << outputs_;
    ASSERT_EQ(run({"journal", "--notes", "Talked to the payments team."}).exitCode, 0) << outputs_;

    ASSERT_EQ(run({"config", "set", "ai.provider", "anthropic"}).exitCode, 0);
    ASSERT_EQ(run({"config", "set", "ai.anthropicBaseURL", anthropic_.base()}).exitCode, 0);
    // No key stored: no provider, and no request is made; an empty line stores none.
    ShellResult plain = run({"report", "daily", "--extended"});
    ASSERT_EQ(plain.exitCode, 0) << plain.stdErr;
    ShellResult noKey = run({"report", "daily", "--extended", "--ai"});
    EXPECT_EQ(noKey.exitCode, 0);
    EXPECT_EQ(noKey.stdOut, plain.stdOut);
    EXPECT_EQ(noKey.stdErr, std::string(kFailure) +
                                "No Anthropic API key is stored: quorvane config set-secret ai.\n");
    ShellResult empty = run({"config", "set-secret", "ai"}, "\n");
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_THAT(empty.stdErr, HasSubstr("no API key on standard input"));
    EXPECT_TRUE(anthropic_.requests().empty());

    ShellResult stored = run({"config", "set-secret", "ai"}, std::string(kKey) + "\n");
    ASSERT_EQ(stored.exitCode, 0) << stored.stdErr;
    EXPECT_THAT(stored.stdOut, HasSubstr("Stored the API key as com.qvn.quorvane.ai.key in"));
    anthropic_.set("/v1/messages",
                   {200,
                    {{"Content-Type", "application/json"}},
                    // A reply that would retitle the terminal.
                    messageReply("Billing: settings added, ", "README written.\x1b]0;owned\x07"),
                    false});

    ShellResult report = run({"report", "daily", "--extended", "--ai"});
    ASSERT_EQ(report.exitCode, 0) << report.stdErr;
    EXPECT_EQ(report.stdErr, "");
    EXPECT_THAT(
        report.stdOut,
        HasSubstr(
            "## AI Summary\n\nBilling: settings added, README written.\\x1b]0;owned\\x07\n\n"));

    ASSERT_EQ(anthropic_.requests().size(), 1u);
    const std::string head = anthropic_.requests()[0];
    EXPECT_TRUE(head.starts_with("POST /v1/messages HTTP/1.1\r\n"));
    EXPECT_TRUE(head.find(std::string("\r\nx-api-key: ") + kKey + "\r\n") != std::string::npos)
        << "the stored key is not the request's x-api-key";
    const std::string sent = anthropic_.bodies().at(0);
    for (const char* planted : {"PLANTED-IN-CONTENTS", "PLANTED-IN-BODY", "PLANTED-IN-DIFF"}) {
        EXPECT_THAT(sent, Not(HasSubstr(planted)));
    }
    // The subjects, oldest first, and the day's notes are what it is told.
    const std::string asked = Json::parse(sent)["messages"].at(0)["content"];
    EXPECT_THAT(asked, HasSubstr("- Add the service settings\n- Describe the service\n"));
    EXPECT_THAT(asked, HasSubstr("## Notes\nTalked to the payments team."));

    // A key Anthropic refuses: its message, never the key, and the report without a
    // summary; removed, the key is gone again.
    anthropic_.set("/v1/messages", {401,
                                    {{"Content-Type", "application/json"}},
                                    R"({"type":"error","error":{"type":"authentication_error",)"
                                    R"("message":"invalid x-api-key"}})",
                                    false});
    ShellResult refused = run({"report", "daily", "--extended", "--ai"});
    EXPECT_EQ(refused.exitCode, 0);
    EXPECT_EQ(refused.stdOut, plain.stdOut);
    EXPECT_EQ(refused.stdErr, std::string(kFailure) + "Anthropic API 401: invalid x-api-key\n");
    EXPECT_EQ(run({"config", "set-secret", "ai", "--remove"}).exitCode, 0);
    EXPECT_EQ(run({"report", "daily", "--extended", "--ai"}).stdErr, noKey.stdErr);

    // The key lives in the secret store only.
    for (const auto& entry : std::filesystem::directory_iterator(data_)) {
        if (entry.path().filename() == "secrets.json" || !entry.is_regular_file()) continue;
        EXPECT_TRUE(testing::readFile(entry.path()).find(kKey) == std::string::npos)
            << entry.path();
    }
    EXPECT_TRUE(outputs_.find(kKey) == std::string::npos) << "the key was printed";
}

}  // namespace
}  // namespace quorvane

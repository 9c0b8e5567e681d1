#include "persistence/KeychainStore.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Shell.hpp"
#include "testing/FakeClock.hpp"
#include "testing/LogCapture.hpp"
#include "testing/PrivateSecretService.hpp"
#include "testing/TempDir.hpp"

namespace quorvane {
namespace {

using ::testing::HasSubstr;

constexpr const char* kToken = "ghp_TESTONLYnotarealtoken0000000000000000";

// The behaviour every backend must have, whichever one is behind the store.
void expectKeychainContract(KeychainStore& keychain) {
    EXPECT_FALSE(keychain.string("com.qvn.quorvane.account.A").has_value());
    EXPECT_TRUE(keychain.set(kToken, "com.qvn.quorvane.account.A"));
    EXPECT_TRUE(keychain.string("com.qvn.quorvane.account.A") == kToken);
    EXPECT_TRUE(keychain.set("second", "com.qvn.quorvane.account.A"));
    EXPECT_EQ(keychain.string("com.qvn.quorvane.account.A"), "second");
    EXPECT_TRUE(keychain.set("", "com.qvn.quorvane.ai.key"));
    EXPECT_EQ(keychain.string("com.qvn.quorvane.ai.key"), "");
    EXPECT_EQ(keychain.string("com.qvn.quorvane.account.A"), "second");
    keychain.remove("com.qvn.quorvane.account.A");
    EXPECT_FALSE(keychain.string("com.qvn.quorvane.account.A").has_value());
    keychain.remove("com.qvn.quorvane.account.never-stored");
    EXPECT_EQ(keychain.string("com.qvn.quorvane.ai.key"), "");
}

class KeychainStoreTest : public ::testing::Test {
protected:
    testing::TempDir dir_;
    testing::FakeClock clock_{Date(std::chrono::seconds(1795000000))};
};

TEST_F(KeychainStoreTest, TheFileFallbackKeepsTheContractInAPrivateFile) {
    testing::LogCapture log;
    KeychainStore keychain(KeychainStore::kService,
                           std::make_unique<FileSecretBackend>(dir_ / "secrets.json", clock_));
    expectKeychainContract(keychain);
    // SyncCycleTest looks for the token in every other file of the data folder.
    for (const auto& line : log.lines()) EXPECT_EQ(line.message.find(kToken), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "secrets.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(keychain.backendDescription(), HasSubstr("secrets.json"));
}

TEST_F(KeychainStoreTest, ACorruptSecretsFileIsMovedAsideNotOverwritten) {
    testing::writeFile(dir_ / "secrets.json", "{\"com.qvn.quorvane\": [");
    KeychainStore keychain(KeychainStore::kService,
                           std::make_unique<FileSecretBackend>(dir_ / "secrets.json", clock_));
    EXPECT_FALSE(keychain.string("x").has_value());
    EXPECT_EQ(testing::readFile(dir_ / "secrets.json.corrupt-1795000000"),
              "{\"com.qvn.quorvane\": [");
    EXPECT_TRUE(keychain.set("v", "x"));
    EXPECT_EQ(keychain.string("x"), "v");
}

TEST_F(KeychainStoreTest, ASecretsFileThatCannotBeOpenedIsKeptAndNeverReplaced) {
    // A FIFO: opening it must not wait for a writer, and it is set aside.
    ASSERT_EQ(::mkfifo((dir_ / "secrets.json").c_str(), 0600), 0);
    KeychainStore keychain(KeychainStore::kService,
                           std::make_unique<FileSecretBackend>(dir_ / "secrets.json", clock_));
    EXPECT_FALSE(keychain.string("x").has_value());
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "secrets.json.corrupt-1795000000"));
    EXPECT_TRUE(keychain.set("v", "x"));

    // When it cannot even be set aside, no token is saved over what it may hold.
    std::filesystem::remove(dir_ / "secrets.json");
    testing::writeFile(dir_ / "secrets.json", "{");
    for (int n = 1; n < 1000; ++n) {
        testing::writeFile(dir_ / ("secrets.json.corrupt-1795000000-" + std::to_string(n)), "");
    }
    EXPECT_FALSE(keychain.set("w", "y"));
    EXPECT_EQ(testing::readFile(dir_ / "secrets.json"), "{");
}

TEST_F(KeychainStoreTest, TheRealSecretServiceKeepsTheContract) {
    testing::PrivateSecretService bus;
    ASSERT_EQ(bus.problem(), "");
    ASSERT_TRUE(SecretServiceBackend::available());
    std::unique_ptr<SecretBackend> backend = KeychainStore::chooseBackend(dir_.path(), clock_);
    ASSERT_NE(dynamic_cast<SecretServiceBackend*>(backend.get()), nullptr);
    KeychainStore keychain(KeychainStore::kService, std::move(backend));
    expectKeychainContract(keychain);

    // Another Secret Service client sees the item under the same attributes.
    ASSERT_TRUE(keychain.set(kToken, "com.qvn.quorvane.account.B"));
    ProcessRequest lookup;
    lookup.executable = "/usr/bin/secret-tool";
    lookup.arguments = {"lookup", "service", "com.qvn.quorvane", "account",
                        "com.qvn.quorvane.account.B"};
    ShellResult found = Shell().run(lookup);
    EXPECT_TRUE(found.succeeded() && found.stdOut == kToken)
        << "secret-tool exit " << found.exitCode;
    // Nothing is written to the data folder when the Secret Service holds the secrets.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "secrets.json"));
}

TEST_F(KeychainStoreTest, WithoutASessionBusTheFileTakesOver) {
    testing::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS",
                                   "unix:path=" + (dir_ / "no-bus").string());
    testing::ScopedEnvironment display("DISPLAY", std::nullopt);
    EXPECT_FALSE(SecretServiceBackend::available());
    std::unique_ptr<SecretBackend> backend = KeychainStore::chooseBackend(dir_.path(), clock_);
    EXPECT_NE(dynamic_cast<FileSecretBackend*>(backend.get()), nullptr);
}

}  // namespace
}  // namespace quorvane

#include "agent/LocalProjectFinder.hpp"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Shell.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Pair;
using testing::TempDir;
using testing::TestRepo;
using testing::writeFile;

const std::vector<std::string> kExcludes = {"node_modules", ".build", "Pods",     "DerivedData",
                                            ".venv",        "vendor", "Carthage", ".git/modules"};

// The real shell, keeping a copy of every request so a test can say what ran.
class RecordingShell final : public ProcessRunner {
public:
    ShellResult run(const ProcessRequest& request) const override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        return shell_.run(request);
    }
    LaunchResult startDetached(const ProcessRequest& request) const override {
        return shell_.startDetached(request);
    }
    std::vector<ProcessRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Shell shell_;
    mutable std::mutex mutex_;
    mutable std::vector<ProcessRequest> requests_;
};

std::vector<std::string> paths(const std::vector<LocalProjectMatch>& matches) {
    std::vector<std::string> out;
    for (const LocalProjectMatch& match : matches) out.push_back(match.path);
    return out;
}

void makeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
}

class LocalProjectFinderTest : public ::testing::Test {
protected:
    std::string root() const { return fs::canonical(dir_.path()).string(); }
    // The folder `folder`, with `file` written into it.
    fs::path placed(const std::string& folder, const std::string& file,
                    const std::string& content) const {
        writeFile(dir_ / folder / file, content);
        return dir_ / folder;
    }

    TempDir dir_;
    RecordingShell shell_;
    LocalProjectFinder finder_{shell_};
};

TEST_F(LocalProjectFinderTest, InspectReadsOriginPackageReadmeAndTheLatestCommits) {
    TestRepo repo(dir_ / "alpha");
    repo.git({"remote", "add", "origin", "https://someone:tok3n@github.com/Acme/Alpha.git"});
    repo.write("package.json", R"({"name": "alpha-web", "version": "1.0.0"})");
    repo.write("README.md", "[![build](https://ci/badge.svg)](https://ci)\n\n# Alpha *Site*\n");
    std::vector<std::string> shas;
    for (int i = 0; i < 7; ++i) shas.push_back(repo.commitFile("n.txt", std::to_string(i), "c"));

    std::optional<LocalProjectMatch> match = finder_.inspect((dir_ / "alpha/").string());
    ASSERT_TRUE(match);
    EXPECT_EQ(match->path, root() + "/alpha");
    EXPECT_EQ(match->remoteOwnerRepo, "Acme/Alpha");
    EXPECT_EQ(match->pkgName, "alpha-web");
    EXPECT_EQ(match->readmeTitle, "Alpha Site");
    EXPECT_EQ(match->recentShas, (std::vector<std::string>(shas.rbegin(), shas.rbegin() + 5)));
    EXPECT_EQ(match->confidence, 0);
    EXPECT_TRUE(match->evidence.empty());
    EXPECT_EQ(finder_.firstCommitSha(match->path), shas.front());

    // Every git child only reads: no lock, no prompt, no transport.
    for (const ProcessRequest& request : shell_.requests()) {
        EXPECT_THAT(request.environment, Contains(Pair("GIT_OPTIONAL_LOCKS", "0")));
        EXPECT_THAT(request.environment, Contains(Pair("GIT_ALLOW_PROTOCOL", "")));
    }

    // A folder inside a working tree, or one whose .git git cannot use, is no top.
    fs::create_directories(dir_ / "alpha/src");
    EXPECT_FALSE(finder_.inspect((dir_ / "alpha/src").string()));
    fs::create_directories(dir_ / "alpha/broken/.git");
    EXPECT_FALSE(finder_.inspect((dir_ / "alpha/broken").string()));
    EXPECT_FALSE(finder_.inspect((dir_ / "missing").string()));

    // A new repository: no commits, an origin elsewhere than GitHub.
    TestRepo fresh(dir_ / "fresh");
    fresh.git({"remote", "add", "origin", "https://gitlab.example/acme/fresh.git"});
    std::optional<LocalProjectMatch> empty = finder_.inspect(fresh.path().string());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->remoteOwnerRepo, std::nullopt);
    EXPECT_TRUE(empty->recentShas.empty());
    EXPECT_EQ(finder_.firstCommitSha(fresh.path().string()), std::nullopt);
}

TEST_F(LocalProjectFinderTest, TheWalkKeepsToItsDepthItsRootAndTheFirstRepository) {
    TestRepo top(dir_ / "code/app");
    TestRepo(dir_ / "code/app/nested");  // inside another: not looked for
    TestRepo(dir_ / "code/a/b/c/deep");  // four below the root
    TestRepo(dir_ / "code/node_modules/dep");
    TestRepo(dir_ / "code/.cache/hidden");
    TestRepo outside(dir_ / "elsewhere/outside");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "code/link");
    makeFifo(dir_ / "code/pipe");
    makeFifo(dir_ / "code/fake/.git");  // a FIFO named .git makes no repository
    fs::create_directories(dir_ / "code/plain/empty");
    const std::string code = root() + "/code";

    EXPECT_EQ(paths(finder_.find({code}, "", 3, kExcludes)), (std::vector{code + "/app"}));
    EXPECT_EQ(paths(finder_.find({code}, "", 4, kExcludes)),
              (std::vector{code + "/a/b/c/deep", code + "/app"}));
    // Without the excludes the dependency folder is walked; hidden ones never are.
    EXPECT_EQ(paths(finder_.find({code}, "", 4, {})),
              (std::vector{code + "/a/b/c/deep", code + "/app", code + "/node_modules/dep"}));
    // Depth 0 is the root alone; overlapping roots list a repository once.
    EXPECT_EQ(paths(finder_.find({code + "/app"}, "", 0, kExcludes)), (std::vector{code + "/app"}));
    EXPECT_EQ(paths(finder_.find({code, code + "/app", code + "/missing"}, "", 2, kExcludes)),
              (std::vector{code + "/app"}));
    // A root given through a link is the person's choice and is followed.
    EXPECT_EQ(paths(finder_.find({code + "/link"}, "", 1, kExcludes)),
              (std::vector{root() + "/elsewhere/outside"}));
}

TEST_F(LocalProjectFinderTest, AnUnreadableFolderOrAFifoMarkerStopsNothing) {
    TestRepo(dir_ / "tree/open/repo");
    TestRepo(dir_ / "tree/locked/repo");
    TestRepo marked(dir_ / "tree/marked");
    // Opening a FIFO to read would wait for a writer that never comes.
    makeFifo(marked.path() / "package.json");
    makeFifo(marked.path() / "README.md");
    std::optional<LocalProjectMatch> inspected = finder_.inspect(marked.path().string());
    ASSERT_TRUE(inspected);
    EXPECT_EQ(inspected->pkgName, std::nullopt);
    EXPECT_EQ(inspected->readmeTitle, std::nullopt);

    // Root reads every folder, so the walk runs as nobody for files: setfsuid changes
    // only this thread's file access (and that of threads it starts), and the folders
    // it must pass are opened to others.
    ASSERT_EQ(::chmod((dir_ / "tree/locked").c_str(), 0), 0);
    const bool asRoot = ::geteuid() == 0;
    std::vector<std::pair<fs::path, fs::perms>> changed;
    auto openToOthers = [&](const fs::path& path, fs::perms wanted) {
        const fs::perms before = fs::status(path).permissions();
        if ((before & wanted) == wanted) return;
        changed.emplace_back(path, before);
        fs::permissions(path, wanted, fs::perm_options::add);
    };
    const fs::perms pass = fs::perms::group_exec | fs::perms::others_exec;
    const fs::perms list = pass | fs::perms::group_read | fs::perms::others_read;
    for (fs::path up = dir_.path(); up != up.root_path(); up = up.parent_path()) {
        openToOthers(up, pass);
    }
    for (const char* folder : {"tree", "tree/open", "tree/open/repo", "tree/marked"}) {
        openToOthers(dir_ / folder, list);
    }
    const int previous = asRoot ? ::setfsuid(65534) : -1;
    std::error_code denied;
    fs::directory_iterator probe(dir_ / "tree/locked", denied);
    std::vector<LocalProjectMatch> found;
    if (denied) found = finder_.find({(dir_ / "tree").string()}, "", 3, kExcludes);
    if (asRoot) ::setfsuid(static_cast<uid_t>(previous));
    for (auto it = changed.rbegin(); it != changed.rend(); ++it)
        fs::permissions(it->first, it->second);
    ::chmod((dir_ / "tree/locked").c_str(), 0700);

    ASSERT_TRUE(denied) << "the locked folder must be unreadable to the walk";
    EXPECT_EQ(paths(found), (std::vector{root() + "/tree/marked", root() + "/tree/open/repo"}));
}

TEST_F(LocalProjectFinderTest, QueriesRankByTheFirstRungThatHolds) {
    auto score = [](const LocalProjectMatch& match, const std::string& query) {
        return LocalProjectFinder::queryScore(match, query).confidence;
    };
    LocalProjectMatch m;
    m.path = "/code/site-v2";
    m.remoteOwnerRepo = "Acme/Web-Site";
    m.pkgName = "@acme/portal";
    m.readmeTitle = "The Marketing Portal";
    EXPECT_EQ(score(m, "acme/web-site"), 100);
    EXPECT_EQ(score(m, " WEB-SITE "), 95);
    EXPECT_EQ(score(m, "site-v2"), 90);
    EXPECT_EQ(score(m, "@ACME/portal"), 85);
    EXPECT_EQ(score(m, "web_site"), 75);
    EXPECT_EQ(score(m, "website-new"), 60);  // holds the origin's name
    EXPECT_EQ(score(m, "portal"), 60);       // the package holds it
    EXPECT_EQ(score(m, "marketing"), 50);
    EXPECT_EQ(score(m, "sales marketing plan"), 30);
    EXPECT_EQ(score(m, "ab"), 0);
    EXPECT_EQ(score(m, "unrelated"), 0);
    EXPECT_EQ(score(m, "  "), 0);
    EXPECT_EQ(LocalProjectFinder::queryScore(m, "WEB-SITE").evidence,
              (std::vector<std::string>{"origin repository Acme/Web-Site is named Web-Site"}));
    EXPECT_TRUE(LocalProjectFinder::queryScore(m, "unrelated").evidence.empty());

    // A search lists every repository, the best first and the rest by path.
    TestRepo(dir_ / "b-other");
    TestRepo(dir_ / "a-other");
    TestRepo wanted(dir_ / "z-tool");
    wanted.write("go.mod", "module github.com/acme/ledger/v3\n");
    std::vector<LocalProjectMatch> found = finder_.find({root()}, "Ledger", 1, kExcludes);
    EXPECT_EQ(paths(found),
              (std::vector{root() + "/z-tool", root() + "/a-other", root() + "/b-other"}));
    EXPECT_EQ(found[0].confidence, 85);
    EXPECT_EQ(found[0].evidence, (std::vector<std::string>{"package is named ledger"}));
}

TEST_F(LocalProjectFinderTest, PackageNamesComeFromTheFirstManifestThatDeclaresOne) {
    auto named = [&](const std::string& folder, const std::string& file,
                     const std::string& content) {
        return LocalProjectFinder::packageName(placed(folder, file, content));
    };
    EXPECT_EQ(named("cargo", "Cargo.toml",
                    "[dependencies]\nname = \"nope\"\n\n[package]\n# x\nname = 'crate-x'\n"),
              "crate-x");
    EXPECT_EQ(named("poetry", "pyproject.toml", "[tool.poetry]\nname = \"po\\\"et\"\n"), "po\"et");
    EXPECT_EQ(named("pep621", "pyproject.toml",
                    "[tool.poetry]\nname = \"old\"\n[project]\nname = \"new\"\n"),
              "new");
    EXPECT_EQ(named("go", "go.mod", "// c\nmodule \"example.com/x/tool/v2\"\n"), "tool");
    EXPECT_EQ(named("cmake", "CMakeLists.txt",
                    "# project(Commented)\ncmake_minimum_required(VERSION 3.20)\nPROJECT ( "
                    "quorvane VERSION 1 )\n"),
              "quorvane");
    EXPECT_EQ(named("blank", "package.json", R"({"name": "  "})"), std::nullopt);
    // A broken package.json gives way to the next manifest.
    writeFile(dir_ / "both/Cargo.toml", "[package]\nname = \"from-cargo\"\n");
    EXPECT_EQ(named("both", "package.json", "{\"name\": "), "from-cargo");
    EXPECT_EQ(named("both", "package.json", R"({"name": "from-node"})"), "from-node");
    // Only the head of a file is read: a name past it is not seen.
    EXPECT_EQ(named("huge", "package.json",
                    "{\"description\": \"" + std::string(70 * 1024, 'x') + "\", \"name\": \"n\"}"),
              std::nullopt);
    // A manifest that is a link is not read.
    writeFile(dir_ / "target.json", R"({"name": "linked"})");
    fs::create_directories(dir_ / "linked");
    fs::create_symlink(dir_ / "target.json", dir_ / "linked/package.json");
    EXPECT_EQ(LocalProjectFinder::packageName(dir_ / "linked"), std::nullopt);
}

TEST_F(LocalProjectFinderTest, ReadmeTitlesSkipWhatIsNotTheTitle) {
    auto title = [&](const std::string& folder, const std::string& file,
                     const std::string& content) {
        return LocalProjectFinder::readmeTitle(placed(folder, file, content));
    };
    EXPECT_EQ(title("front", "README.md",
                    "---\ntitle: meta\n---\n```\n# not this\n```\nIntro\n=====\n# Later\n"),
              "Intro");
    EXPECT_EQ(title("html", "readme.md",
                    "<p align=\"center\">\n<h1 align=\"center\">\n  <img src=\"l.png\"><br>\n"
                    "  [Tool](https://x)\n</h1>\n"),
              "Tool");
    EXPECT_EQ(title("atx", "Readme.MD", "## Sub ##\n"), "Sub");
    EXPECT_EQ(title("none", "README.md", "Just prose, no heading.\n"), std::nullopt);
    EXPECT_EQ(title("rst", "README.rst", ".. image:: x.png\n\n=====\nRST Title\n=====\n"),
              "RST Title");
    EXPECT_EQ(title("plain", "README", "\n  Plain title\nmore\n"), "Plain title");
    // Markdown wins over plain text when both are there.
    writeFile(dir_ / "order/README.txt", "text title\n");
    EXPECT_EQ(title("order", "README.markdown", "# Markdown title\n"), "Markdown title");
    const std::string longTitle = title("long", "README.md", "# " + std::string(200, 'y')).value();
    EXPECT_EQ(longTitle.size(), LocalProjectFinder::kMaxTitleCharacters);
}

}  // namespace
}  // namespace quorvane

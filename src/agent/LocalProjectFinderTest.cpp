#include "agent/LocalProjectFinder.hpp"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Shell.hpp"
#include "testing/FakeProcessRunner.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestRepo.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Pair;
using testing::TestRepo;
using Paths = std::vector<std::string>;

const Paths kExcludes = {"node_modules", ".build", "Pods",     "DerivedData",
                         ".venv",        "vendor", "Carthage", ".git/modules"};

Paths paths(const std::vector<LocalProjectMatch>& matches) {
    Paths out;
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
        testing::writeFile(dir_ / folder / file, content);
        return dir_ / folder;
    }

    testing::TempDir dir_;
    Shell shell_;
    // The real git, with every request kept.
    testing::FakeProcessRunner runner_{[this](const ProcessRequest& r) { return shell_.run(r); }};
    LocalProjectFinder finder_{runner_};
};

TEST_F(LocalProjectFinderTest, InspectReadsOriginPackageReadmeAndTheLatestCommits) {
    TestRepo repo(dir_ / "alpha");
    repo.git({"remote", "add", "origin", "https://someone:tok3n@github.com/Acme/Alpha.git"});
    repo.write("package.json", R"({"name": "alpha-web", "version": "1.0.0"})");
    repo.write("README.md", "[![build](https://ci/badge.svg)](https://ci)\n\n# Alpha *Site*\n");
    Paths shas;
    for (int i = 0; i < 7; ++i) shas.push_back(repo.commitFile("n.txt", std::to_string(i), "c"));

    std::optional<LocalProjectMatch> match = finder_.inspect((dir_ / "alpha/").string());
    ASSERT_TRUE(match);
    EXPECT_EQ(*match, (LocalProjectMatch{root() + "/alpha",
                                         "Acme/Alpha",
                                         "alpha-web",
                                         "Alpha Site",
                                         Paths(shas.rbegin(), shas.rbegin() + 5),
                                         0,
                                         {}}));
    EXPECT_EQ(finder_.firstCommitSha(match->path), shas.front());
    // Every git child only reads: no lock, no prompt, no transport.
    for (const ProcessRequest& request : runner_.requests()) {
        EXPECT_THAT(request.environment, Contains(Pair("GIT_OPTIONAL_LOCKS", "0")));
        EXPECT_THAT(request.environment, Contains(Pair("GIT_ALLOW_PROTOCOL", "")));
    }

    // A folder inside a working tree, or one whose .git git cannot use, is no top.
    fs::create_directories(dir_ / "alpha/broken/.git");
    EXPECT_FALSE(finder_.inspect((dir_ / "alpha/broken").string()));
    EXPECT_FALSE(finder_.inspect((dir_ / "missing").string()));
    // A new repository: no commits, an origin elsewhere than GitHub.
    TestRepo fresh(dir_ / "fresh");
    fresh.git({"remote", "add", "origin", "https://gitlab.example/acme/fresh.git"});
    EXPECT_EQ(finder_.inspect(fresh.path().string()),
              (LocalProjectMatch{root() + "/fresh", {}, {}, {}, {}, 0, {}}));
    EXPECT_EQ(finder_.firstCommitSha(fresh.path().string()), std::nullopt);
}

TEST_F(LocalProjectFinderTest, TheWalkKeepsToItsDepthItsRootAndTheFirstRepository) {
    TestRepo(dir_ / "code/app");
    TestRepo(dir_ / "code/app/nested");  // inside another: not looked for
    TestRepo(dir_ / "code/a/b/c/deep");  // four below the root
    TestRepo(dir_ / "code/node_modules/dep");
    TestRepo(dir_ / "code/.cache/hidden");
    TestRepo(dir_ / "elsewhere/outside");
    fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "code/link");
    makeFifo(dir_ / "code/pipe");
    makeFifo(dir_ / "code/fake/.git");  // a FIFO named .git makes no repository
    const std::string code = root() + "/code";

    EXPECT_EQ(paths(finder_.find({code}, "", 3, kExcludes)), Paths{code + "/app"});
    EXPECT_EQ(paths(finder_.find({code}, "", 4, kExcludes)),
              (Paths{code + "/a/b/c/deep", code + "/app"}));
    // Without the excludes the dependency folder is walked; hidden ones never are.
    EXPECT_EQ(paths(finder_.find({code}, "", 4, {})),
              (Paths{code + "/a/b/c/deep", code + "/app", code + "/node_modules/dep"}));
    // Depth 0 is the root alone; overlapping roots list a repository once; a root
    // given through a link is the person's choice and is followed.
    EXPECT_EQ(paths(finder_.find({code + "/app"}, "", 0, kExcludes)), Paths{code + "/app"});
    EXPECT_EQ(paths(finder_.find({code, code + "/app", code + "/gone"}, "", 2, kExcludes)),
              Paths{code + "/app"});
    EXPECT_EQ(paths(finder_.find({code + "/link"}, "", 1, kExcludes)),
              Paths{root() + "/elsewhere/outside"});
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
    // only this thread's file access (and that of threads it starts). Its group stays
    // root's, so the folders it must pass are opened to group and others.
    ASSERT_EQ(::chmod((dir_ / "tree/locked").c_str(), 0), 0);
    std::vector<std::pair<fs::path, fs::perms>> changed;
    auto open = [&](const fs::path& path, fs::perms wanted) {
        const fs::perms before = fs::status(path).permissions();
        if ((before & wanted) == wanted) return;
        changed.emplace_back(path, before);
        fs::permissions(path, wanted, fs::perm_options::add);
    };
    const fs::perms pass = fs::perms::group_exec | fs::perms::others_exec;
    for (fs::path up = dir_.path(); up != up.root_path(); up = up.parent_path()) open(up, pass);
    for (const char* folder : {"tree", "tree/open", "tree/open/repo", "tree/marked"}) {
        open(dir_ / folder, pass | fs::perms::group_read | fs::perms::others_read);
    }
    const bool asRoot = ::geteuid() == 0;
    const int previous = asRoot ? ::setfsuid(65534) : -1;
    std::error_code denied;
    fs::directory_iterator probe(dir_ / "tree/locked", denied);
    std::vector<LocalProjectMatch> found;
    if (denied) found = finder_.find({(dir_ / "tree").string()}, "", 3, kExcludes);
    if (asRoot) ::setfsuid(static_cast<uid_t>(previous));
    for (auto it = changed.rbegin(); it != changed.rend(); ++it) {
        fs::permissions(it->first, it->second);
    }
    ::chmod((dir_ / "tree/locked").c_str(), 0700);

    ASSERT_TRUE(denied) << "the locked folder must be unreadable to the walk";
    EXPECT_EQ(paths(found), (Paths{root() + "/tree/marked", root() + "/tree/open/repo"}));
}

TEST_F(LocalProjectFinderTest, QueriesRankByTheFirstRungThatHolds) {
    const LocalProjectMatch m{
        "/code/site-v2", "Acme/Web-Site", "@acme/portal", "The Marketing Portal", {}, 0, {}};
    const std::vector<std::pair<std::string, int>> ladder = {
        {"acme/web-site", 100},  {" WEB-SITE ", 95},  {"site-v2", 90},  {"@ACME/portal", 85},
        {"web_site", 75},        {"website-new", 60}, {"portal", 60},   {"marketing", 50},
        {"sales marketing", 30}, {"ab", 0},           {"unrelated", 0}, {"  ", 0}};
    for (const auto& [query, confidence] : ladder) {
        EXPECT_EQ(LocalProjectFinder::queryScore(m, query).confidence, confidence) << query;
    }
    EXPECT_EQ(LocalProjectFinder::queryScore(m, "WEB-SITE").evidence,
              Paths{"origin repository Acme/Web-Site is named Web-Site"});

    // A search lists every repository, the best first and the rest by path.
    TestRepo(dir_ / "b-other");
    TestRepo(dir_ / "a-other");
    TestRepo(dir_ / "z-tool").write("go.mod", "module github.com/acme/ledger/v3\n");
    std::vector<LocalProjectMatch> found = finder_.find({root()}, "Ledger", 1, kExcludes);
    EXPECT_EQ(paths(found), (Paths{root() + "/z-tool", root() + "/a-other", root() + "/b-other"}));
    EXPECT_EQ(found[0].evidence, Paths{"package is named ledger"});
}

TEST_F(LocalProjectFinderTest, PackageNamesAndReadmeTitlesComeFromTheFirstFileThatHasOne) {
    auto named = [&](const std::string& folder, const std::string& file, const std::string& text) {
        return LocalProjectFinder::packageName(placed(folder, file, text));
    };
    EXPECT_EQ(named("cargo", "Cargo.toml", "[dependencies]\nname = \"no\"\n[package]\nname = 'x'"),
              "x");
    EXPECT_EQ(named("py", "pyproject.toml", "[tool.poetry]\nname = \"po\\\"et\"\n"), "po\"et");
    EXPECT_EQ(named("py", "pyproject.toml", "[tool.poetry]\nname = \"o\"\n[project]\nname = \"n\""),
              "n");
    EXPECT_EQ(named("go", "go.mod", "// c\nmodule \"example.com/x/tool/v2\"\n"), "tool");
    EXPECT_EQ(named("cmake", "CMakeLists.txt", "# project(No)\nPROJECT ( quorvane VERSION 1 )"),
              "quorvane");
    // A broken or blank package.json gives way to the next manifest; only the head
    // of a file is read, and a link is never followed.
    placed("both", "Cargo.toml", "[package]\nname = \"from-cargo\"\n");
    EXPECT_EQ(named("both", "package.json", R"({"name": "  "})"), "from-cargo");
    EXPECT_EQ(named("huge", "package.json",
                    R"({"d": ")" + std::string(70 * 1024, 'x') + R"(", "name": "n"})"),
              std::nullopt);
    fs::create_symlink(placed("real", "package.json", R"({"name": "linked"})") / "package.json",
                       dir_ / "huge/Cargo.toml");
    EXPECT_EQ(LocalProjectFinder::packageName(dir_ / "huge"), std::nullopt);

    auto title = [&](const std::string& folder, const std::string& file, const std::string& text) {
        return LocalProjectFinder::readmeTitle(placed(folder, file, text));
    };
    EXPECT_EQ(title("a", "README.md", "---\nt: m\n---\n```\n# not this\n```\nIntro\n=====\n# L\n"),
              "Intro");
    EXPECT_EQ(
        title("b", "readme.md", "<h1 align=\"center\">\n<img src=\"l.png\">\n[Tool](x)\n</h1>"),
        "Tool");
    EXPECT_EQ(title("c", "Readme.MD", "Just prose, no heading.\n"), std::nullopt);
    EXPECT_EQ(title("d", "README.rst", ".. image:: x.png\n\n===\nRST Title\n===\n"), "RST Title");
    EXPECT_EQ(title("e", "README", "\n  Plain title\nmore\n"), "Plain title");
    EXPECT_EQ(title("e", "README.markdown", "## Markdown wins ##\n"), "Markdown wins");
    EXPECT_EQ(title("f", "README.md", "# " + std::string(200, 'y'))->size(),
              LocalProjectFinder::kMaxTitleCharacters);
}

}  // namespace
}  // namespace quorvane

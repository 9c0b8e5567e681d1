#include "github/RepoMapper.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Kind = RepositoryMapping::Kind;
using Pair = std::optional<std::pair<std::string, std::string>>;

const Date kNow = *DateHelpers::parseISO("2026-11-25T10:00:00Z");

TEST(RepoMapperTest, OwnerAndNameComeFromEveryGitHubRemoteFormAndNoOtherHost) {
    const Pair app = std::pair<std::string, std::string>{"Me", "App"};
    EXPECT_EQ(RepoMapper::ownerRepo("https://github.com/Me/App.git"), app);
    EXPECT_EQ(RepoMapper::ownerRepo("  ssh://git@GitHub.com:22/Me/App.git\n"), app);
    EXPECT_EQ(RepoMapper::ownerRepo("https://me:ghp_secret@github.com/Me/App"), app);
    EXPECT_EQ(RepoMapper::ownerRepo("git@github.com:Me/App.git"), app);
    EXPECT_EQ(RepoMapper::ownerRepo("github.com/Me/App/tree/main/src"), app);
    // A name ending in ".git/" loses it: the empty last piece goes first.
    EXPECT_EQ(RepoMapper::ownerRepo("https://github.com/Me/App.git/"), app);
    EXPECT_EQ(RepoMapper::ownerRepo("https://github.com/Me/App.GIT"), (Pair{{"Me", "App.GIT"}}));

    for (const char* refused : {
             "", "   ", "github.com:Me/App",   // a colon without a user is no scp form
             "https://gitlab.com/Me/App.git",  // another host
             "https://api.github.com/Me/App",  // a subdomain is another host
             "https://github.com/Me",          // no name
             "https://github.com/a@b/Me/App",  // the "@" in the path eats the host
             "https://github.com",             // no path at all
             "https://github.com/Me/.git",     // nothing left of the name
         }) {
        EXPECT_EQ(RepoMapper::ownerRepo(refused), std::nullopt) << refused;
    }
}

RepoConfig config(const std::string& id, std::optional<std::string> url) {
    RepoConfig repo;
    repo.id = repo.localPath = id;
    repo.name = id;
    repo.remoteURL = std::move(url);
    return repo;
}

RemoteRepository remote(const std::string& account, const std::string& owner,
                        const std::string& name) {
    RemoteRepository repo;
    repo.accountID = account;
    repo.owner = owner;
    repo.name = name;
    repo.id = account + ":" + owner + "/" + name;
    return repo;
}

TEST(RepoMapperTest, EachTrackedRepositoryGetsOneRowAndUnclaimedRemotesFollow) {
    std::vector<RepoConfig> configs = {
        config("/a", "git@github.com:me/app.git"),  // mapped, preferring "work"
        config("/b", "https://github.com/ME/APP"),  // mapped to the same remote
        config("/c", std::nullopt),  // no remote of its own; its newest snapshot has one
        config("/d", "https://github.com/stranger/tool.git"),  // "tool" exists under "me"
        config("/e", "https://github.com/stranger/gone.git"),  // nobody sees it
        config("/f", "https://github.com/me/lib.git"),         // not tracked
        config("/g", "https://example.org/me/app.git"),        // not GitHub
    };
    configs[0].preferredAccountID = "work";
    configs[1].preferredAccountID = "nobody";  // not an owner of a match: the first one
    configs[5].trackingEnabled = false;
    // The snapshot's URL wins over the configuration's; a snapshot without one does not.
    RepoSnapshot newest, older, bare;
    newest.repoID = older.repoID = "/c";
    newest.remoteURL = "https://github.com/me/tool";
    older.remoteURL = "https://github.com/me/app";
    bare.repoID = "/b";
    std::vector<RemoteRepository> remotes = {
        remote("home", "me", "App"), remote("work", "Me", "app"), remote("home", "me", "tool"),
        remote("home", "me", "lib")};

    std::vector<RepositoryMapping> rows =
        RepoMapper::map(configs, {newest, older, bare}, remotes, kNow);
    std::vector<std::tuple<std::string, Kind, std::string, double>> seen;
    for (const RepositoryMapping& row : rows) {
        EXPECT_EQ(row.createdAt, kNow);
        EXPECT_FALSE(row.confirmedByUser);
        seen.emplace_back(row.id, row.kind, row.remoteRepoID.value_or("-"), row.confidence);
    }
    EXPECT_THAT(seen, ::testing::ElementsAre(
                          std::tuple{"/a", Kind::mapped, "work:Me/app", 1.0},
                          std::tuple{"/b", Kind::mapped, "home:me/App", 1.0},
                          std::tuple{"/c", Kind::mapped, "home:me/tool", 1.0},
                          std::tuple{"/d", Kind::accountMismatch, "-", 0.0},
                          std::tuple{"/e", Kind::remoteInaccessible, "-", 0.0},
                          std::tuple{"/g", Kind::localOnly, "-", 1.0},
                          std::tuple{"home:me/lib", Kind::remoteOnly, "home:me/lib", 1.0}));
    EXPECT_EQ(rows[0].accountID, "work");
    EXPECT_EQ(rows[0].localRepoID, "/a");
    EXPECT_EQ(rows.back().localRepoID, std::nullopt);

    // Before any account is connected, a GitHub remote is inaccessible, not local-only.
    EXPECT_EQ(RepoMapper::map({configs[0]}, {}, {}, kNow)[0].kind, Kind::remoteInaccessible);
}

TEST(RepoMapperTest, AConfirmedLinkSuppressesEveryComputedRowTouchingItsSides) {
    auto link = [](std::string id, std::optional<std::string> local,
                   std::optional<std::string> remote) {
        RepositoryMapping row;
        row.id = std::move(id);
        row.localRepoID = std::move(local);
        row.remoteRepoID = std::move(remote);
        return row;
    };
    std::vector<RepositoryMapping> computed = {
        link("/a", "/a", "home:me/app"), link("/b", "/b", std::nullopt),
        link("home:me/app", std::nullopt, "home:me/app"), link("/c", "/c", "home:me/c"),
        link("home:me/x", std::nullopt, "home:me/x")};
    EXPECT_EQ(RepoMapper::reconcile(computed, {}), computed);

    RepositoryMapping confirmed = link("/z", "/b", "home:me/app");
    confirmed.confirmedByUser = true;
    RepositoryMapping sideless = link("/c", std::nullopt, std::nullopt);
    std::vector<RepositoryMapping> merged = RepoMapper::reconcile(computed, {confirmed, sideless});
    std::vector<std::string> ids;
    for (const RepositoryMapping& row : merged) ids.push_back(row.id);
    EXPECT_THAT(ids, ::testing::ElementsAre("/z", "/c", "home:me/x"));
}

}  // namespace
}  // namespace quorvane

#include "base/RemoteURL.hpp"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(RemoteURLTest, AnAddressLosesItsCredentialsAndNothingElse) {
    using RemoteURL::withoutCredentials;
    EXPECT_EQ(withoutCredentials("https://user:s3cret@github.com/o/r.git"),
              "https://github.com/o/r.git");
    EXPECT_EQ(withoutCredentials("https://ghp_token@github.com/o/r"), "https://github.com/o/r");
    // A password with an "@" of its own, and a user part that runs to the end.
    EXPECT_EQ(withoutCredentials("https://x:p@ss@host:8443/o/r?q=a@b"),
              "https://host:8443/o/r?q=a@b");
    EXPECT_EQ(withoutCredentials("http://tok@host"), "http://host");
    // An ssh account is kept; only its password goes.
    EXPECT_EQ(withoutCredentials("ssh://git@github.com/o/r.git"), "ssh://git@github.com/o/r.git");
    EXPECT_EQ(withoutCredentials("SSH://git:pw@host/o/r"), "SSH://git@host/o/r");
    EXPECT_EQ(withoutCredentials("ssh://:pw@host/o/r"), "ssh://host/o/r");
    // Nothing to drop: scp-like, local, an "@" only in the path, and no address at all.
    for (const char* kept : {"git@github.com:o/r.git", "/srv/git/r.git", "file:///srv/r@1",
                             "https://host/o/r@v2", ""}) {
        EXPECT_EQ(withoutCredentials(kept), kept);
    }
}

TEST(RemoteURLTest, EveryAddressInAMessageLosesItsUserPart) {
    EXPECT_EQ(RemoteURL::scrubbed("fatal: unable to access 'https://u:tok@host/r/': 403\n"
                                  "To https://tok@host/r\n ! rejected"),
              "fatal: unable to access 'https://host/r/': 403\nTo https://host/r\n ! rejected");
    EXPECT_EQ(RemoteURL::scrubbed("no address here"), "no address here");
}

}  // namespace
}  // namespace quorvane

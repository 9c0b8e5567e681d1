#pragma once

#include <string>
#include <string_view>

namespace quorvane::RemoteURL {

// `url` without the credentials a remote address can carry in its user part
// ("https://user:TOKEN@host/x" or "https://TOKEN@host/x" gives "https://host/x").
// An ssh address keeps its user name, which is an account and not a secret, and
// loses only a password; scp-like "git@host:owner/repo" and local paths are left
// as they are, since they cannot carry one.
std::string withoutCredentials(std::string_view url);

// `text` with the user part of every "scheme://user@host" in it removed: for what
// git prints about a remote, where an address may sit anywhere in a line.
std::string scrubbed(std::string_view text);

}  // namespace quorvane::RemoteURL

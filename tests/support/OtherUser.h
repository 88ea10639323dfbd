#pragma once

#include <cerrno>
#include <functional>
#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vmk::test {

// Ids of local users that need not exist in the user database: a second person on the same machine.
inline constexpr uid_t kOtherUser = 43210;
inline constexpr uid_t kThirdUser = 43211;
inline constexpr gid_t kOtherGroup = 43210;
inline constexpr gid_t kThirdGroup = 43211;
inline constexpr gid_t kSharedGroup = 43220;

// Only the superuser can act as someone else; tests of what other users can do skip otherwise.
inline bool canActAsOtherUsers() { return ::geteuid() == 0; }

// Runs act in a forked child that has become another user (group, supplementary groups, then user, so
// nothing of the superuser's is left) and answers its exit status: act's answer, or 120 and above when
// the child could not become that user or did not end by itself.
inline int asOtherUser(uid_t uid, gid_t gid, std::vector<gid_t> groups, const std::function<int()>& act)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return 122;
    if (pid == 0) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setresuid(uid, uid, uid) != 0)
            ::_exit(120);
        ::_exit(act());
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 121;
}

} // namespace vmk::test

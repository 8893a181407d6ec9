// Outputs in folders that another user may write to, with that user acting
// against the tool's (both unprivileged). A symbolic link is followed only
// where Linux's protected-symlinks rule would let the tool's user follow it,
// whether or not the machine turns that rule on; and a name replaced by
// someone else just as the output is put in place is never reported as
// written.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ::testing::HasSubstr;

const ToolUser kVictim{65534, 65534};
const ToolUser kAttacker{65533, 65533};

class SharedFolder : public ToolTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to run the tool and another user as two unprivileged "
                            "users";
        // The victim's own folder and file, and an input anyone may read.
        ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
        std::filesystem::create_directory(path("home"));
        ASSERT_EQ(::chown(path("home").c_str(), kVictim.uid, kVictim.gid), 0);
        put("home/victim.png", mine);
        ASSERT_EQ(::chown(path("home/victim.png").c_str(), kVictim.uid, kVictim.gid), 0);
        put("a.wpg", noiseWpg(60, 40, 5));
        ASSERT_EQ(::chmod(path("a.wpg").c_str(), 0644), 0);
    }
    void makeFolder(const std::string &name, mode_t mode, const ToolUser &owner) const {
        std::filesystem::create_directory(path(name));
        ASSERT_EQ(::chown(path(name).c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
    }
    // What `user` does, in a process of its own; returns 0 or the errno.
    static int as(const ToolUser &user, const std::function<int()> &action) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(errno);
            ::_exit(action() == 0 ? 0 : errno);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ToolLaunch victimRuns(const std::vector<std::string> &arguments) const {
        ToolLaunch launch(arguments, scratch.path().string());
        launch.user = kVictim;
        return launch;
    }

    const std::vector<uint8_t> mine{'m', 'i', 'n', 'e'};
};

struct LinkCase {
    const char *name;
    mode_t folderMode;
    bool folderIsTheAttackers; // else root's
    bool linkIsTheVictims;     // else the attacker's
    bool followed;
};

void PrintTo(const LinkCase &c, std::ostream *out) {
    *out << c.name;
}

class ALinkInAFolder : public SharedFolder, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ALinkInAFolder, IsFollowedOnlyWhereTheRuleAllows) {
    const LinkCase &c = GetParam();
    makeFolder("shared", c.folderMode, c.folderIsTheAttackers ? kAttacker : ToolUser{0, 0});
    ASSERT_EQ(::symlink(path("home/victim.png").c_str(), path("shared/out.png").c_str()), 0);
    const ToolUser linkOwner = c.linkIsTheVictims ? kVictim : kAttacker;
    ASSERT_EQ(::lchown(path("shared/out.png").c_str(), linkOwner.uid, linkOwner.gid), 0);

    const ToolRun run = runToolWith(victimRuns({"decode", "-f", "a.wpg", "-o", "shared/out.png"}));
    if (c.followed) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readPngFacts(path("home/victim.png")).width, 60);
        EXPECT_TRUE(std::filesystem::is_symlink(path("shared/out.png")));
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "wpgtool: a.wpg: shared/out.png is another user's symbolic link in a "
                           "shared folder: not followed\n");
        EXPECT_EQ(bytes("home/victim.png"), mine);
    }
}

// The system's shared temporary folder is sticky and writable by all.
const LinkCase kLinkCases[] = {
    {"AnotherUsersLinkInAStickyFolder", 01777, false, false, false},
    {"TheUsersOwnLinkInAStickyFolder", 01777, false, true, true},
    {"TheFolderOwnersLinkInAStickyFolder", 01777, true, false, true},
    // Without the sticky bit anyone may replace any name there anyway.
    {"AnotherUsersLinkInAFolderWithoutTheStickyBit", 0777, false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ALinkInAFolder, ::testing::ValuesIn(kLinkCases),
                         [](const auto &test) { return std::string(test.param.name); });

// Two of another user's links to one file: neither is followed, so they are
// not one output twice; each is refused for what it is.
TEST_F(SharedFolder, TwoLinksToOneFileAreEachRefusedForWhatTheyAre) {
    makeFolder("shared", 01777, ToolUser{0, 0});
    put("b.wpg", bytes("a.wpg"));
    ASSERT_EQ(::chmod(path("b.wpg").c_str(), 0644), 0);
    for (const char *name : {"shared/a.png", "shared/b.png"}) {
        ASSERT_EQ(::symlink(path("home/victim.png").c_str(), path(name).c_str()), 0);
        ASSERT_EQ(::lchown(path(name).c_str(), kAttacker.uid, kAttacker.gid), 0);
    }
    const ToolRun run = runToolWith(victimRuns({"decode", "-f", "a.wpg", "b.wpg", "-d", "shared"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "wpgtool: a.wpg: shared/a.png is another user's symbolic link in a shared "
                       "folder: not followed\n"
                       "wpgtool: b.wpg: shared/b.png is another user's symbolic link in a shared "
                       "folder: not followed\n");
    EXPECT_EQ(bytes("home/victim.png"), mine);
}

// In a folder that everyone may write to without the sticky bit, nothing
// stops another user from renaming a link over the output's name just after
// the tool gave it: the tool pauses there (a hook of its test build) while
// the attacker does, and must then report the output as not written.
class ANameReplacedAsItIsGiven : public SharedFolder, public ::testing::WithParamInterface<bool> {};

TEST_P(ANameReplacedAsItIsGiven, IsNeverReportedAsWritten) {
    const bool force = GetParam();
    makeFolder("shared", 0777, ToolUser{0, 0});
    ASSERT_EQ(::mkfifo(path("pause").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(path("pause").c_str(), 0666), 0);

    std::vector<std::string> words = {"decode", "a.wpg", "-o", "shared/out.png"};
    if (force) words.insert(words.begin() + 1, "-f");
    ToolLaunch launch = victimRuns(words);
    launch.program = WPGTOOL_WITH_TEST_HOOKS_PATH;
    launch.environment = {"WPGTOOL_TEST_PAUSE_BEFORE_CHECK=" + path("pause")};
    ToolProcess process(launch);
    ASSERT_TRUE(waitWhileRunning(process, [&] { return exists("shared/out.png"); }));
    const int swapped = as(kAttacker, [&] {
        if (::symlink(path("home/victim.png").c_str(), path("shared/planted").c_str()) != 0)
            return -1;
        return ::rename(path("shared/planted").c_str(), path("shared/out.png").c_str());
    });
    ASSERT_EQ(swapped, 0) << std::strerror(swapped);
    // Let the tool go on: open the FIFO it waits on, and close it.
    waitWhileRunning(process, [&] {
        const int writer = ::open(path("pause").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) return false;
        ::close(writer);
        return true;
    });
    const ToolRun run = process.wait();

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "wpgtool: a.wpg: shared/out.png was replaced by someone else as it was "
                       "put in place: not written\n");
    EXPECT_EQ(bytes("home/victim.png"), mine);
    // What the attacker put there is theirs and stays; nothing else is left.
    EXPECT_EQ(listing("shared"), (std::vector<std::string>{"out.png"}));
    EXPECT_TRUE(std::filesystem::is_symlink(path("shared/out.png")));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutForce, ANameReplacedAsItIsGiven, ::testing::Bool(),
                         [](const auto &test) {
                             return std::string(test.param ? "Replacing" : "Creating");
                         });

} // namespace

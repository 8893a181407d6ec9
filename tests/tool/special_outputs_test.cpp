// Outputs that are not plain new files: devices, FIFOs and sockets are
// written into and never replaced, symbolic links are followed and stay, a
// replaced file keeps its permissions and owner, and the temporary file
// cannot be swapped for a link while it is written. Each runs as the tests'
// user and, when that is root, as nobody too.
#include "tool_process.hpp"
#include "tool_test.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

enum class As { TestsUser, Nobody };

void PrintTo(As as, std::ostream *out) {
    *out << (as == As::Nobody ? "as nobody" : "as the tests' user");
}

std::string readAll(int descriptor) {
    std::string bytes;
    char buffer[65536];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<size_t>(got));
    return bytes;
}

std::string asText(const std::vector<uint8_t> &bytes) {
    return {bytes.begin(), bytes.end()};
}

// Reads everything written into a FIFO or to a socket, on a thread of its
// own, while the tool runs. bytes() first lets a reader go that the tool
// never reached, so that a failing tool fails the test instead of hanging it.
class Receiver {
public:
    static Receiver fifo(const std::string &path) {
        return Receiver(
            [path] {
                const int descriptor = ::open(path.c_str(), O_RDONLY);
                std::string bytes = readAll(descriptor);
                ::close(descriptor);
                return bytes;
            },
            [path] { ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK)); });
    }
    static Receiver socket(int listening, const sockaddr_un &address) {
        return Receiver(
            [listening] {
                const int connection = ::accept(listening, nullptr, nullptr);
                std::string bytes = readAll(connection);
                ::close(connection);
                return bytes;
            },
            [address] {
                const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address);
                ::close(client);
            });
    }
    Receiver(const Receiver &) = delete; // the thread holds `this`
    Receiver &operator=(const Receiver &) = delete;

    // Call once the tool has ended.
    std::string bytes() {
        if (!done_) release_();
        thread_.join();
        return bytes_;
    }

private:
    Receiver(std::function<std::string()> receive, std::function<void()> release)
        : release_(std::move(release)), thread_([this, receive] {
              bytes_ = receive();
              done_ = true;
          }) {}
    std::function<void()> release_;
    std::string bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class SpecialOutputs : public ToolTest, public ::testing::WithParamInterface<As> {
protected:
    void SetUp() override {
        if (GetParam() == As::Nobody) {
            user = unprivilegedUser();
            if (!user) GTEST_SKIP() << "runs wpgtool as nobody only when the tests run as root";
            giveToUser(".");
        }
        put("a.wpg", noiseWpg(300, 200, 7));
        ASSERT_EQ(tool({"decode", "a.wpg", "-o", "reference.png"}).status, 0);
        ASSERT_EQ(tool({"encode", "reference.png", "-o", "reference.wpg"}).status, 0);
        referencePng = asText(bytes("reference.png"));
        referenceWpg = asText(bytes("reference.wpg"));
    }

    ToolRun tool(const std::vector<std::string> &arguments,
                 std::optional<mode_t> umask = std::nullopt) const {
        ToolLaunch launch{arguments, scratch.path().string()};
        launch.user = user;
        launch.umask = umask;
        return runToolWith(launch);
    }
    // What the tool's user owns: the scratch folder, and files to replace.
    void giveToUser(const std::string &name) const {
        if (user) {
            ASSERT_EQ(::chown(path(name).c_str(), user->uid, user->gid), 0);
        }
    }
    uid_t toolUid() const { return user ? user->uid : ::geteuid(); }
    gid_t toolGid() const { return user ? user->gid : ::getegid(); }
    bool toolIsRoot() const { return toolUid() == 0; }
    struct stat status(const std::string &name) const {
        struct stat found {};
        EXPECT_EQ(::lstat(path(name).c_str(), &found), 0) << name;
        return found;
    }

    std::optional<ToolUser> user;
    std::string referencePng, referenceWpg;
};

TEST_P(SpecialOutputs, ACharacterDeviceIsWrittenIntoAndNeverReplaced) {
    if (!toolIsRoot()) {
        // Nobody but root could replace the machine's /dev/null: an
        // unprivileged run may write into it, and looks at it only.
        const ToolRun run = tool({"decode", "a.wpg", "-o", "/dev/null"});
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat null {};
        ASSERT_EQ(::stat("/dev/null", &null), 0);
        EXPECT_TRUE(S_ISCHR(null.st_mode));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "making device files in the scratch folder needs root";
    // The null and the full device, made in the scratch folder.
    ASSERT_EQ(::mknod(path("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    ASSERT_EQ(::mknod(path("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)), 0);
    ASSERT_EQ(::chmod(path("null").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(path("full").c_str(), 0666), 0);
    const int probe = ::open(path("null").c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "the scratch folder's file system refuses devices (nodev)";
    ::close(probe);

    for (const auto &words : std::vector<std::vector<std::string>>{
             {"decode", "a.wpg", "-o", "null"}, {"encode", "reference.png", "-o", "null"}}) {
        const ToolRun run = tool(words);
        EXPECT_EQ(run.status, 0) << run.err; // no -f needed: nothing is replaced
    }
    const ToolRun full = tool({"decode", "a.wpg", "-o", "full"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "wpgtool: a.wpg: cannot write full: No space left on device\n");
    for (const char *device : {"null", "full"}) {
        EXPECT_TRUE(S_ISCHR(status(device).st_mode)) << device;
    }
    EXPECT_EQ(status("null").st_rdev, ::makedev(1, 3));
    EXPECT_THAT(listing(), ElementsAre("a.wpg", "full", "null", "reference.png", "reference.wpg"));
}

TEST_P(SpecialOutputs, AFifoIsWrittenIntoAndNeverReplaced) {
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(path("pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("pipe", path("link").c_str()), 0);
    std::filesystem::create_directory(path("out"));
    giveToUser("out");
    ASSERT_EQ(::mkfifo(path("out/a.png").c_str(), 0666), 0);
    ASSERT_EQ(::chmod(path("out/a.png").c_str(), 0666), 0);
    struct Case {
        std::vector<std::string> words;
        std::string fifo;
        const std::string &expected;
    };
    const Case cases[] = {
        {{"decode", "a.wpg", "-o", "pipe"}, "pipe", referencePng},
        {{"decode", "a.wpg", "-o", "link"}, "pipe", referencePng},
        {{"decode", "a.wpg", "-d", "out"}, "out/a.png", referencePng},
        // The saver seeks back to patch a length: the FIFO still gets the
        // finished file.
        {{"encode", "reference.png", "-o", "pipe"}, "pipe", referenceWpg},
    };
    for (const Case &c : cases) {
        Receiver receiver = Receiver::fifo(path(c.fifo));
        const ToolRun run = tool(c.words);
        EXPECT_EQ(run.status, 0) << c.words[3] << ": " << run.err;
        EXPECT_TRUE(receiver.bytes() == c.expected) << c.words[3];
        EXPECT_TRUE(S_ISFIFO(status(c.fifo).st_mode));
    }
    EXPECT_EQ(status("link").st_mode & S_IFMT, S_IFLNK);
    EXPECT_THAT(listing(),
                ElementsAre("a.wpg", "link", "out", "pipe", "reference.png", "reference.wpg"));
    EXPECT_THAT(listing("out"), ElementsAre("a.png"));
}

TEST_P(SpecialOutputs, ASocketIsWrittenIntoAndNeverReplaced) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path("socket");
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::chmod(name.c_str(), 0777), 0);
    ASSERT_EQ(::listen(listening, 1), 0);
    Receiver receiver = Receiver::socket(listening, address);
    const ToolRun run = tool({"decode", "a.wpg", "-o", "socket"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(receiver.bytes() == referencePng);
    ::close(listening);
    EXPECT_TRUE(S_ISSOCK(status("socket").st_mode));
}

TEST_P(SpecialOutputs, ASymbolicLinkIsFollowedAndStays) {
    std::filesystem::create_directory(path("real"));
    giveToUser("real");
    put("real/target.png", {'o', 'l', 'd'});
    giveToUser("real/target.png");
    ASSERT_EQ(::chmod(path("real/target.png").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real/target.png", path("link.png").c_str()), 0);
    ASSERT_EQ(::symlink("link.png", path("chain.png").c_str()), 0);
    ASSERT_EQ(::symlink("missing.png", path("gone.png").c_str()), 0);

    const ToolRun refused = tool({"decode", "a.wpg", "-o", "link.png"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "wpgtool: a.wpg: link.png exists (use -f to replace it)\n");
    EXPECT_EQ(bytes("real/target.png"), (std::vector<uint8_t>{'o', 'l', 'd'}));

    const ToolRun followed = tool({"decode", "-f", "a.wpg", "-o", "chain.png"});
    EXPECT_EQ(followed.status, 0) << followed.err;
    EXPECT_TRUE(asText(bytes("real/target.png")) == referencePng);
    EXPECT_EQ(std::filesystem::read_symlink(path("chain.png")), "link.png");
    EXPECT_EQ(std::filesystem::read_symlink(path("link.png")), "real/target.png");
    EXPECT_EQ(status("real/target.png").st_mode & 07777, 0640u);

    // Nothing is written through a link to nothing (as cp does).
    const ToolRun dangling = tool({"decode", "-f", "a.wpg", "-o", "gone.png"});
    EXPECT_EQ(dangling.status, 1);
    EXPECT_EQ(dangling.err,
              "wpgtool: a.wpg: gone.png is a symbolic link to nothing: not followed\n");
    EXPECT_THAT(listing(), ElementsAre("a.wpg", "chain.png", "gone.png", "link.png", "real",
                                       "reference.png", "reference.wpg"));
    EXPECT_THAT(listing("real"), ElementsAre("target.png"));
}

TEST_P(SpecialOutputs, AReplacedFileKeepsItsPermissionBits) {
    struct Case {
        mode_t before, after;
    };
    // Set-ID bits are never carried over to a picture.
    const Case cases[] = {{0600, 0600}, {0640, 0640}, {0604, 0604}, {0755, 0755}, {04755, 0755}};
    for (const Case &c : cases) {
        put("out.png", {'o', 'l', 'd'});
        giveToUser("out.png");
        ASSERT_EQ(::chmod(path("out.png").c_str(), c.before), 0);
        const ToolRun run = tool({"decode", "-f", "a.wpg", "-o", "out.png"});
        EXPECT_EQ(run.status, 0) << run.err;
        const struct stat replaced = status("out.png");
        EXPECT_EQ(replaced.st_mode & 07777, c.after) << std::oct << c.before;
        EXPECT_EQ(replaced.st_uid, toolUid());
        EXPECT_TRUE(asText(bytes("out.png")) == referencePng);
        std::filesystem::remove(path("out.png"));
    }
    // A new file gets what the umask leaves of 0666.
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const ToolRun run = tool({"decode", "a.wpg", "-o", "new.png"}, mask);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(status("new.png").st_mode & 07777, 0666u & ~mask);
        std::filesystem::remove(path("new.png"));
    }
}

// Root keeps the owner; an unprivileged user cannot, and then gives the
// file's group no more than others had.
TEST_P(SpecialOutputs, AReplacedFileKeepsItsOwnerWherePermitted) {
    const auto nobody = unprivilegedUser();
    if (!nobody)
        GTEST_SKIP() << "files of another owner can be made only when the tests run as root";
    put("out.png", {'o', 'l', 'd'});
    const ToolUser owner = toolIsRoot() ? *nobody : ToolUser{0, 0};
    ASSERT_EQ(::chown(path("out.png").c_str(), owner.uid, owner.gid), 0);
    ASSERT_EQ(::chmod(path("out.png").c_str(), 0664), 0);
    const ToolRun run = tool({"decode", "-f", "a.wpg", "-o", "out.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    const struct stat replaced = status("out.png");
    if (toolIsRoot()) {
        EXPECT_EQ(replaced.st_uid, owner.uid);
        EXPECT_EQ(replaced.st_gid, owner.gid);
        EXPECT_EQ(replaced.st_mode & 07777, 0664u);
    } else {
        EXPECT_EQ(replaced.st_uid, toolUid());
        EXPECT_EQ(replaced.st_gid, toolGid());
        EXPECT_EQ(replaced.st_mode & 07777, 0644u);
    }
}

// Another user who may write to the output's folder swaps the temporary file
// for a link to a file of the tool's user while the tool works: the tool
// must notice, write nothing through the link and leave no output.
TEST_P(SpecialOutputs, TheTemporaryFileCannotBeSwappedForALink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as a second user";
    const ToolUser attacker = user ? ToolUser{65533, 65533} : *unprivilegedUser();
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0711), 0);
    std::filesystem::create_directory(path("shared"));
    ASSERT_EQ(::chmod(path("shared").c_str(), 0777), 0); // writable by all, not sticky
    put("victim", {'m', 'i', 'n', 'e'});
    giveToUser("victim");
    put("big.wpg", noiseWpg(3000, 3000, 11));

    ToolLaunch launch{{"decode", "big.wpg", "-o", "shared/out.png"}, scratch.path().string()};
    launch.user = user;
    ToolProcess process(launch);
    std::string temporary;
    waitWhileRunning(process, [&] {
        for (const std::string &name : listing("shared"))
            if (name.rfind(".out.png.", 0) == 0) temporary = "shared/" + name;
        return !temporary.empty();
    });
    process.signal(SIGSTOP);
    // The swapper's status: 0 done, else the errno of what failed.
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        if (::setgid(attacker.gid) != 0 || ::setuid(attacker.uid) != 0) ::_exit(errno);
        if (::rename(path(temporary).c_str(), path("shared/stolen").c_str()) != 0) ::_exit(errno);
        ::_exit(::symlink(path("victim").c_str(), path(temporary).c_str()) == 0 ? 0 : errno);
    }
    int swapped = 0;
    ASSERT_EQ(::waitpid(swapper, &swapped, 0), swapper);
    process.signal(SIGCONT);
    const ToolRun run = process.wait();
    if (temporary.empty()) {
        // The file had no name to swap until it was complete.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readPngFacts(path("shared/out.png")).height, 3000);
        EXPECT_EQ(bytes("victim"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
        return;
    }
    if (WEXITSTATUS(swapped) == ENOENT)
        GTEST_SKIP() << "the conversion ended before the swap could be tried";
    ASSERT_EQ(WEXITSTATUS(swapped), 0) << std::strerror(WEXITSTATUS(swapped));
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("was replaced by someone else: shared/out.png not written"));
    EXPECT_EQ(bytes("victim"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_FALSE(exists("shared/out.png"));
    // What the other user did is theirs: the file they moved away stays.
    EXPECT_THAT(listing("shared"), ElementsAre("stolen"));
}

INSTANTIATE_TEST_SUITE_P(Users, SpecialOutputs, ::testing::Values(As::TestsUser, As::Nobody),
                         [](const auto &test) {
                             return test.param == As::Nobody ? "AsNobody" : "AsTestsUser";
                         });

} // namespace

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "session_fake_server.hpp"
#include "sessions.hpp"
#include "test_env.hpp"

namespace korrin::sessions {
namespace {

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string error_text(const Error& e) { return e.display(); }

// A socket file whose server has gone: bound, then the listener closed.
void leave_dead_socket(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

struct LeaseTest : ::testing::Test {
    testing::TempDir dir;
    fs::path sock_dir = dir.path() / "contract_version_5";
    fs::path socket(const std::string& name) { return sock_dir / name; }
    fs::path lock_of(const std::string& name) {
        return dir.path() / ".hy-loom-socket-leases" / "contract_version_5" / (name + ".lock");
    }
};

TEST_F(LeaseTest, LeaseFileFoldersAndSocketModes) {
    auto lease = SessionSocketLease::acquire(socket("work"));
    ASSERT_TRUE(lease.ok()) << error_text(lease.error());
    EXPECT_TRUE(fs::is_regular_file(lock_of("work")));
    EXPECT_EQ(fs::file_size(lock_of("work")), 0u);
    EXPECT_EQ(mode_of(lock_of("work")), 0600u);
    EXPECT_EQ(mode_of(dir.path() / ".hy-loom-socket-leases"), 0700u);
    EXPECT_EQ(mode_of(lock_of("work").parent_path()), 0700u);
    EXPECT_FALSE(fs::exists(socket("work")));  // acquiring touches no socket

    auto listener = lease->bind_owned_listener(dir.path() / "elsewhere");
    ASSERT_TRUE(listener.ok()) << error_text(listener.error());
    EXPECT_EQ(mode_of(socket("work")), 01700u);
    EXPECT_EQ(mode_of(sock_dir), 0700u);
    EXPECT_TRUE(probe_socket_ownership(socket("work")).owned());
    EXPECT_TRUE(lease->bound_path_intact());

    // The lease file survives the lease; the socket goes with remove_if_owned.
    auto removed = lease->remove_if_owned();
    ASSERT_TRUE(removed.ok());
    EXPECT_TRUE(*removed);
    EXPECT_FALSE(fs::exists(socket("work")));
    lease = Err(Error::msg("dropped"));
    EXPECT_TRUE(fs::exists(lock_of("work")));
}

TEST_F(LeaseTest, OneHolderPerNameAndReleasedOnDrop) {
    auto first = SessionSocketLease::acquire(socket("work"));
    ASSERT_TRUE(first.ok());
    auto second = SessionSocketLease::acquire(socket("work"));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(io_kind(second.error()), IoErrorKind::WouldBlock);
    EXPECT_EQ(error_text(second.error()), "session socket lease is already held: " + lock_of("work").string());
    EXPECT_FALSE(fs::exists(socket("work")));
    first = Err(Error::msg("dropped"));
    EXPECT_TRUE(SessionSocketLease::acquire(socket("work")).ok());
}

TEST_F(LeaseTest, StaleSocketsAndStrayFilesAreReplacedOnBind) {
    fs::create_directories(sock_dir);
    leave_dead_socket(socket("dead"));
    std::ofstream(socket("file")) << "x";
    for (const char* name : {"dead", "file"}) {
        EXPECT_TRUE(probe_socket_ownership(socket(name)).unowned()) << name;
        auto lease = SessionSocketLease::acquire(socket(name));
        ASSERT_TRUE(lease.ok());
        auto listener = lease->bind_owned_listener(dir.path());
        ASSERT_TRUE(listener.ok()) << name << ": " << error_text(listener.error());
        EXPECT_TRUE(probe_socket_ownership(socket(name)).owned()) << name;
    }
}

TEST_F(LeaseTest, BindRefusesALiveServerAndABoundLeaseRefusesToMove) {
    testing::FakeServer live(socket("work"), testing::Script::AnswerConnected);
    ASSERT_TRUE(live.running());
    // Another namespace's lease does not protect a path that answers.
    fs::path other_ns = dir.path() / "other" / "work";
    fs::create_directories(other_ns.parent_path());
    auto lease = SessionSocketLease::acquire(other_ns);
    ASSERT_TRUE(lease.ok());
    fs::remove(other_ns.parent_path());
    fs::create_directory_symlink(sock_dir, other_ns.parent_path());
    auto bound = lease->bind_owned_listener(dir.path());
    ASSERT_FALSE(bound.ok());
    EXPECT_EQ(error_text(bound.error()), "another server is alive on " + other_ns.string());

    auto unbound = SessionSocketLease::acquire(socket("fresh"));
    ASSERT_TRUE(unbound.ok());
    auto moved = unbound->move_to(socket("fresh2"));
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(error_text(moved.error()), "cannot rename a session socket before it is bound");
    EXPECT_EQ(io_kind(moved.error()), IoErrorKind::NotConnected);
}

TEST_F(LeaseTest, SymlinkedLeaseFoldersAndFilesAreRefused) {
    fs::create_directories(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / ".hy-loom-socket-leases");
    auto viaFolder = SessionSocketLease::acquire(socket("work"));
    ASSERT_FALSE(viaFolder.ok());
    EXPECT_EQ(error_text(viaFolder.error()), "session ownership directory is not a real directory: " +
                                                 (dir.path() / ".hy-loom-socket-leases").string());

    testing::TempDir other;
    fs::path sock = other.path() / "ns" / "work";
    auto lease_path = socket_lease_path(sock);
    ASSERT_TRUE(lease_path.ok());
    std::ofstream(other.path() / "target") << "";
    fs::create_symlink(other.path() / "target", *lease_path);
    auto viaFile = SessionSocketLease::acquire(sock);
    ASSERT_FALSE(viaFile.ok());
    EXPECT_EQ(io_kind(viaFile.error()), IoErrorKind::Other);  // ELOOP from the OS

    for (const fs::path& bad : {fs::path("work"), fs::path("/")}) {
        auto p = socket_lease_path(bad);
        ASSERT_FALSE(p.ok()) << bad;
        EXPECT_EQ(io_kind(p.error()), IoErrorKind::InvalidInput) << bad;
    }
}

TEST_F(LeaseTest, RemoveAtExitLeavesAnotherServersSocket) {
    auto lease = SessionSocketLease::acquire(socket("work"));
    ASSERT_TRUE(lease.ok());
    auto listener = lease->bind_owned_listener(dir.path());
    ASSERT_TRUE(listener.ok());
    fs::remove(socket("work"));
    leave_dead_socket(socket("work"));  // someone else's socket now
    EXPECT_FALSE(lease->bound_path_intact());
    auto removed = lease->remove_if_owned();
    ASSERT_TRUE(removed.ok());
    EXPECT_FALSE(*removed);
    EXPECT_TRUE(fs::exists(socket("work")));
    EXPECT_FALSE(lease->bound_identity().has_value());
    auto again = lease->remove_if_owned();
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
}

TEST_F(LeaseTest, UnlinkedSocketIsRebound) {
    auto lease = SessionSocketLease::acquire(socket("work"));
    ASSERT_TRUE(lease.ok());
    auto listener = lease->bind_owned_listener(dir.path());
    ASSERT_TRUE(listener.ok());
    auto intact = lease->rebind_if_lost(dir.path());
    ASSERT_TRUE(intact.ok());
    EXPECT_FALSE(intact->has_value());

    fs::remove(socket("work"));
    auto rebound = lease->rebind_if_lost(dir.path());
    ASSERT_TRUE(rebound.ok()) << error_text(rebound.error());
    ASSERT_TRUE(rebound->has_value());
    EXPECT_TRUE(lease->bound_path_intact());
    EXPECT_TRUE(probe_socket_ownership(socket("work")).owned());
}

TEST_F(LeaseTest, MovingASocketTakesTheNewLeaseAndReleasesTheOld) {
    auto lease = SessionSocketLease::acquire(socket("old"));
    ASSERT_TRUE(lease.ok());
    auto listener = lease->bind_owned_listener(dir.path());
    ASSERT_TRUE(listener.ok());
    auto identity = lease->bound_identity();

    EXPECT_TRUE(lease->move_to(socket("old")).ok());
    EXPECT_EQ(lease->socket_path(), socket("old"));

    testing::FakeServer taken(socket("taken"), testing::Script::AnswerConnected);
    ASSERT_TRUE(taken.running());
    auto refused = lease->move_to(socket("taken"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(error_text(refused.error()), "session socket lease is already held: " + lock_of("taken").string());

    ASSERT_TRUE(lease->move_to(socket("new")).ok());
    EXPECT_EQ(lease->socket_path(), socket("new"));
    EXPECT_EQ(lease->bound_identity(), identity);
    EXPECT_FALSE(fs::exists(socket("old")));
    EXPECT_TRUE(probe_socket_ownership(socket("new")).owned());
    EXPECT_TRUE(fs::exists(lock_of("old")));
    EXPECT_TRUE(SessionSocketLease::acquire(socket("old")).ok());
    EXPECT_FALSE(SessionSocketLease::acquire(socket("new")).ok());

    // A live listener on the target name that holds no lease still refuses.
    int raw = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, socket("alias").c_str());
    ASSERT_EQ(::bind(raw, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(raw, 4), 0);
    auto onto_live = lease->move_to(socket("alias"));
    ::close(raw);
    ASSERT_FALSE(onto_live.ok());
    EXPECT_EQ(error_text(onto_live.error()), "another server is alive on " + socket("alias").string());
    EXPECT_EQ(lease->socket_path(), socket("new"));
}

TEST_F(LeaseTest, SweepRemovesDeadSocketsOnlyWithoutAHolder) {
    fs::create_directories(sock_dir);
    leave_dead_socket(socket("dead"));
    {
        auto held = SessionSocketLease::acquire(socket("dead"));  // a server starting up
        ASSERT_TRUE(held.ok());
        auto swept = remove_stale_socket_if_unowned(socket("dead"));
        ASSERT_TRUE(swept.ok());
        EXPECT_FALSE(*swept);
        EXPECT_TRUE(fs::exists(socket("dead")));
    }
    auto swept = remove_stale_socket_if_unowned(socket("dead"));
    ASSERT_TRUE(swept.ok());
    EXPECT_TRUE(*swept);
    EXPECT_FALSE(fs::exists(socket("dead")));
    EXPECT_TRUE(fs::exists(lock_of("dead")));

    testing::FakeServer live(socket("live"), testing::Script::AnswerConnected);
    auto kept = remove_stale_socket_if_unowned(socket("live"));
    ASSERT_TRUE(kept.ok());
    EXPECT_FALSE(*kept);
}

TEST(SessionPaths, NulBytesAreRefused) {
    auto c = path_to_cstring(std::string("/tmp/a\0b", 8));
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(io_kind(c.error()), IoErrorKind::InvalidInput);
    testing::TempDir dir;
    std::ofstream(dir.path() / "a") << "a";
    std::ofstream(dir.path() / "b") << "b";
    auto r = rename_path_noreplace(dir.path() / "a", dir.path() / "b");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(io_kind(r.error()), IoErrorKind::AlreadyExists);
    EXPECT_TRUE(fs::exists(dir.path() / "a"));
}

}  // namespace
}  // namespace korrin::sessions

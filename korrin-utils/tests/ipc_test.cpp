#include "ipc.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "test_env.hpp"

namespace korrin {
namespace {

struct Pair {
    IpcStream a, b;
};
Pair socket_pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    return {IpcStream(fds[0]), IpcStream(fds[1])};
}

const IoError* io(const Error& e) { return e.root_as<IoError>(); }

TEST(IpcFrames, RoundTripIncludingEmptyAndLargeBodies) {
    auto [a, b] = socket_pair();
    IpcSender sender(std::move(a));
    IpcReceiver receiver(std::move(b));
    const std::string big(100000, 'x');
    std::thread writer([&] {
        ASSERT_TRUE(sender.send_frame("hello").ok());
        ASSERT_TRUE(sender.send_frame("").ok());
        ASSERT_TRUE(sender.send_frame(big).ok());
        ASSERT_TRUE(sender.send_frame("after").ok());
    });
    EXPECT_EQ(*receiver.read_frame(), "hello");
    EXPECT_EQ(*receiver.read_frame(), "");
    EXPECT_EQ(*receiver.read_frame(), big);
    EXPECT_EQ(*receiver.read_frame(), "after");
    writer.join();
}

TEST(IpcFrames, EndOfStreamCases) {
    struct Case {
        std::string bytes;
        std::string message;
        IoErrorKind kind;
        bool disconnect;
    };
    const Case cases[] = {
        {std::string("\x02\x00\x00\x00ok", 6), "clean EOF between frames", IoErrorKind::UnexpectedEof, true},
        {std::string("\x05\x00", 2), "truncated frame: EOF after 2 of 4 length-prefix bytes", IoErrorKind::InvalidData,
         false},
        {std::string("\x64\x00\x00\x00", 4) + std::string(60, 'y'), "truncated frame: EOF inside a 100-byte payload",
         IoErrorKind::InvalidData, false},
        {std::string("\xff\xff\xff\xff", 4), "frame length 4294967295 exceeds the limit of 67108864 bytes",
         IoErrorKind::InvalidData, false},
    };
    for (const auto& c : cases) {
        auto [a, b] = socket_pair();
        ASSERT_TRUE(a.write_all(c.bytes.data(), c.bytes.size()).ok());
        a = IpcStream();
        IpcReceiver r(std::move(b));
        auto first = r.read_frame();
        if (c.bytes.size() == 6) {
            ASSERT_TRUE(first.ok());
            EXPECT_EQ(*first, "ok");
            first = r.read_frame();
        }
        ASSERT_FALSE(first.ok());
        EXPECT_EQ(first.error().display(), c.message);
        EXPECT_EQ(io(first.error())->kind(), c.kind);
        EXPECT_EQ(ipc_error_is_disconnect(first.error()), c.disconnect);
    }
}

TEST(IpcFrames, LengthIsLittleEndian) {
    auto [a, b] = socket_pair();
    ASSERT_TRUE(a.write_all("\x05\x00\x00\x00" "abcde", 9).ok());
    IpcReceiver r(std::move(b));
    EXPECT_EQ(*r.read_frame(), "abcde");
}

TEST(IpcStream, CloneUsesDescriptorFromThree) {
    auto [a, b] = socket_pair();
    auto dup = a.try_clone_stream();
    ASSERT_TRUE(dup.ok());
    EXPECT_GE(dup->fd(), 3);
    EXPECT_NE(dup->fd(), a.fd());
}

TEST(IpcConnect, PathChecksAndRefusal) {
    std::string long_path = "/tmp/" + std::string(99, 'p');
    ASSERT_EQ(long_path.size(), 104u);
    auto t = ipc_connect_timeout(long_path, std::chrono::milliseconds(50));
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().display(), "invalid Unix socket path \"" + long_path + "\": is too long");
    auto c = ipc_connect(long_path);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(io(c.error())->kind(), IoErrorKind::NotFound);  // accepted as a path, nothing there
    auto nul = ipc_connect_timeout(std::string("/tmp/a\0b", 8), std::chrono::milliseconds(50));
    EXPECT_NE(nul.error().display().find("contains a NUL byte"), std::string::npos);

    testing::TempDir dir;
    auto sock = dir.path() / "s";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, sock.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    auto ok = ipc_connect_timeout(sock, std::chrono::milliseconds(250));
    EXPECT_TRUE(ok.ok());
    ::close(fd);
    auto refused = ipc_connect_timeout(sock, std::chrono::milliseconds(2000));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(io(refused.error())->kind(), IoErrorKind::ConnectionRefused);
}

TEST(ExitReason, DisplayTexts) {
    testing::ScopedEnv env;
    EXPECT_EQ((ExitReason{ExitReason::CustomExitStatus{-1}}).display(), "Exit -1");
    EXPECT_EQ((ExitReason{ExitReason::Error{"boom"}}).display(), "Error occurred in server:\nboom");
    EXPECT_EQ((ExitReason{ExitReason::Normal{}}).display(), "Bye from 𝙷𝚊𝚕𝚌𝚢𝚛𝚊.");
    env.set("HY_LOOM_SESSION_NAME", std::nullopt);
    env.set("KORRIN_SESSION_NAME", "work");
    std::string d = ExitReason{ExitReason::Disconnect{}}.display();
    EXPECT_TRUE(d.starts_with("\nYour hy-loom client lost connection"));
    EXPECT_TRUE(d.ends_with("emulator\n    "));
    EXPECT_NE(d.find("time: `hy-loom attach work`"), std::string::npos);
    env.set("KORRIN_SESSION_NAME", std::nullopt);
    EXPECT_NE(ExitReason{ExitReason::Disconnect{}}.display().find("see `hy-loom ls` and `hy-loom attach`"),
              std::string::npos);
}

}  // namespace
}  // namespace korrin

namespace korrin {
namespace {

struct Ping {
    std::string text;
};
std::string encode_message(const Ping& p) { return "P" + p.text; }
Result<Ping> decode_message(std::string_view body, std::type_identity<Ping>) {
    if (body.empty() || body[0] != 'P') return Err(Error::msg("not a ping"));
    return Ping{std::string(body.substr(1))};
}

TEST(IpcTyped, SendsAndReceivesOneMessagePerFrame) {
    auto [a, b] = socket_pair();
    IpcSenderWithContext<Ping> tx(std::move(a));
    IpcReceiverWithContext<Ping> rx(std::move(b));
    ASSERT_TRUE(tx.send(Ping{"hello"}).ok());
    ASSERT_TRUE(tx.send(Ping{""}).ok());
    EXPECT_EQ(rx.recv()->text, "hello");
    EXPECT_EQ(rx.recv()->text, "");
}

}  // namespace
}  // namespace korrin

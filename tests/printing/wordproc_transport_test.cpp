// The word-processor program on its socket: bad messages get an error answer and the program goes
// on serving; the socket is private to the user.
#include "platform/wordtransport.h"
#include "word_fixture.h"
#include "wordproc_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

// A raw connection that sends whatever bytes a test makes.
class RawPeer {
public:
    // Opens the connection without asserting, because a constructor cannot hold a fatal assertion;
    // tests ask Connected() instead. The path is cut to leave the last byte of the zeroed address
    // as its terminator.
    explicit RawPeer(const std::string& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawPeer() { ::close(fd_); }
    bool Connected() const { return connected_; }
    void Send(const std::string& bytes) { ASSERT_TRUE(WriteAllToSocket(fd_, bytes, 2000)); }
    // The next answer's code; -1 when the connection closed or nothing came within 10 s.
    int Answer()
    {
        // Messages already in the reader are taken before waiting for more, since one recv may
        // bring several answers, or only a part of one, which stays in the reader until the rest
        // arrives. An answer that cannot be decoded gives -2, apart from the -1 for a closed or
        // silent connection.
        while (true) {
            std::string payload;
            if (reader_.Next(&payload) == WordFrameReader::State::Message) {
                WordAnswer a;
                return DecodeWordAnswer(payload, a) ? a.Code : -2;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0)
                return -1;
            char buf[4096];
            const ssize_t k = recv(fd_, buf, sizeof buf, 0);
            if (k <= 0)
                return -1;
            reader_.Feed(std::string_view(buf, static_cast<size_t>(k)));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    WordFrameReader reader_;
};

std::string Frame(const WordRequest& r)
{
    return FrameWordMessage(*EncodeWordRequest(r));
}

} // namespace

TEST(WordprocTransportTest, BadMessagesAreAnsweredAndTheProgramGoesOn)
{
    karto::test::WordSocketScope scope;
    karto::test::WordprocProcess wordproc;
    ASSERT_TRUE(wordproc.Start(scope.path()));
    struct stat st;
    ASSERT_EQ(stat(scope.path().c_str(), &st), 0);
    // The mask 0777 drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The valid request that shows the program still serves. 32826 is beyond the int16_t maximum
    // of 32767, so the cast makes it -32710.
    const WordRequest count{static_cast<int16_t>(32826), 0, {}, WordValueType::Long, 0};
    // A valid message with one byte changed: it announces 35 arguments, but none follow.
    std::string tooManyArgs = *EncodeWordRequest(count);
    tooManyArgs[4] = 35;
    // A bare length of four bytes, lowest first: 0x0010FFFF is 1,114,111. No payload follows, so
    // the refusal must come from the length alone.
    std::string huge(4, '\0');
    huge[0] = static_cast<char>(0xFF);
    huge[1] = static_cast<char>(0xFF);
    huge[2] = 0x10; // about a megabyte announced
    const struct {
        const char* name;
        std::string bytes;
        int code;
        bool connectionGoesOn;
    } cases[] = {
        {"shorter than a dispatch block", FrameWordMessage("abc"), kWordBadMessage, true},
        {"35 arguments", FrameWordMessage(tooManyArgs), kWordBadMessage, true},
        {"unknown command", Frame({1234, 0, {}, WordValueType::None, 0}), kWordUnknownCommand, true},
        {"oversize", huge, kWordBadMessage, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(scope.path());
        ASSERT_TRUE(peer.Connected());
        peer.Send(c.bytes);
        EXPECT_EQ(peer.Answer(), c.code);
        // A bad message of known length leaves the next frame's start clear, so the same
        // connection must answer a good request.
        if (c.connectionGoesOn) {
            peer.Send(Frame(count));
            EXPECT_EQ(peer.Answer(), kWordDone);
        } else {
            EXPECT_EQ(peer.Answer(), -1); // closed after the answer
        }
    }
    // A peer that sends half a message and goes away leaves the program serving the others.
    {
        RawPeer peer(scope.path());
        // Nine bytes are sent, then the end of the block closes the socket in the middle of the
        // message.
        peer.Send(Frame(count).substr(0, 9));
    }
    WordConnection c;
    c.SetPath(scope.path());
    WordAnswer a;
    EXPECT_EQ(c.Exchange(count, a), kWordDone);
    EXPECT_EQ(a.Result.Integer, 0);
}

TEST(WordprocTransportTest, SecondProgramOnTheSameSocketRefusesToStart)
{
    karto::test::WordSocketScope scope;
    karto::test::WordprocProcess first;
    ASSERT_TRUE(first.Start(scope.path()));
    // Started by hand, because WordprocProcess::Start asks whoever answers on the socket: the
    // first program would reply and the second would seem to have started.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KARTO_WORDPROC_SOCKET", QString::fromStdString(scope.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KARTO_BINARY_DIR "/bin/wordproc"), {});
    // The exit code has a meaning only once the process has ended, so a timeout is fatal here.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::Reachable);
    EXPECT_EQ(SendWordCommand(cmd), kWordDone); // the first still serves
}

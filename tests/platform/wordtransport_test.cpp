// The word-processor transport: message layout, refusal of malformed and oversize messages, the
// socket checks and the answer when nobody listens.
#include "platform/wordtransport.h"
#include "support/fake_word.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace platform;

namespace {

// Fields that do not belong to the type stay at zero or empty unless the caller sets them.
WordValue Arg(WordValueType type, int32_t i = 0, double d = 0, std::string text = {})
{
    WordValue v;
    v.Type = type;
    v.Integer = i;
    v.Real = d;
    v.Text = std::move(text);
    return v;
}

// Overwrites two bytes in place, low byte first, so 35 becomes 23 00 in hex. Both positions must
// already exist in s, since the string is not extended.
void PutU16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
// Same order for four bytes: 1000 becomes E8 03 00 00 in hex.
void PutU32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

TEST(WordTransportTest, RequestsSurviveEncodingWithEveryArgumentAndResultType)
{
    WordRequest maxArgs;
    maxArgs.Command = 32786;
    // The texts are numbered so that swapped or lost arguments show up in the comparison.
    for (int i = 0; i < kWordMaxArgs; ++i)
        maxArgs.Args.push_back(Arg(WordValueType::Text, 0, 0, "Text " + std::to_string(i)));
    // Command numbers above 32767 do not fit a signed 16-bit value and wrap: 32812 is stored as
    // -32724, with the same bits 0x802C. The comparison after decoding therefore works on the
    // wrapped number.
    const struct {
        const char* name;
        WordRequest request;
    } cases[] = {
        {"no argument, no result", {static_cast<int16_t>(32812), 0, {}, WordValueType::None, 0}},
        {"short", {1, 0, {Arg(WordValueType::Short, -2)}, WordValueType::None, 0}},
        {"long with long result",
         {static_cast<int16_t>(32990), 0, {Arg(WordValueType::Long, 70000)}, WordValueType::Long, 0}},
        {"real", {2, 0, {Arg(WordValueType::Double, 0, 2.5)}, WordValueType::Double, 0}},
        {"cp1252 text and text result",
         {3,
          0,
          {Arg(WordValueType::Text, 0, 0,
               "M\xFC"
               "ller & <b>")},
          WordValueType::Text,
          200}},
        {"empty text", {4, 0, {Arg(WordValueType::Text)}, WordValueType::None, 0}},
        {"34 arguments", maxArgs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto payload = EncodeWordRequest(c.request);
        ASSERT_TRUE(payload);
        WordRequest back;
        std::string why;
        ASSERT_TRUE(DecodeWordRequest(*payload, back, &why)) << why;
        EXPECT_EQ(back, c.request);
    }
}

// Pins the byte layout, which a round trip alone cannot do: an encoder and decoder that changed
// together would still agree with each other.
TEST(WordTransportTest, DispatchBlockHoldsOffsetsOfSlotsAndTexts)
{
    WordRequest r{static_cast<int16_t>(32827), 0, {Arg(WordValueType::Long, 3)}, WordValueType::Text, 200};
    const std::string p = *EncodeWordRequest(r);
    // The block takes 14 bytes and each slot 14, so one argument and one result give 14 + 28 = 42
    // bytes.
    ASSERT_EQ(p.size(), kWordBlockSize + 2 * kWordSlotSize);
    EXPECT_EQ(std::string(p.data(), 6), std::string("\x3B\x80\x00\x00\x01\x00", 6)); // 32827, options, count
    // Two 32-bit offsets counted from the start of the message: the first argument slot, then the
    // result slot.
    EXPECT_EQ(std::string(p.data() + 6, 8),
              std::string("\x0E\x00\x00\x00\x1C\x00\x00\x00", 8)); // slots at 14, 28
    // The first eight bytes of a slot hold the value. After them come a 16-bit size, used for text
    // results, and a 16-bit type at byte 10 of the slot, here 2 for a long.
    EXPECT_EQ(std::string(p.data() + 14 + 8, 6), std::string("\x00\x00\x02\x00\x00\x00", 6)); // long argument
    EXPECT_EQ(std::string(p.data() + 28 + 8, 6),
              std::string("\xC8\x00\x04\x00\x00\x00", 6)); // text result, 200 bytes

    // With no result there is one slot only, so the text starts at 14 + 14 = 28. The slot stores
    // that offset instead of the text, and the text ends with a NUL.
    const std::string t = *EncodeWordRequest(
        {static_cast<int16_t>(32786), 0, {Arg(WordValueType::Text, 0, 0, "ab")}, WordValueType::None, 0});
    EXPECT_EQ(std::string(t.data() + 10, 4), std::string(4, '\0')); // no result slot
    EXPECT_EQ(static_cast<uint8_t>(t[14]), 28u);                    // the text right behind the slot
    EXPECT_EQ(t.substr(28), std::string("ab\0", 3));
}

TEST(WordTransportTest, MalformedRequestsAreRefused)
{
    // A valid message of 32 bytes: block 0 to 13, one slot 14 to 27, then "abc" and its NUL. Each
    // case below spoils one thing in a copy. The fields touched are the count at 4, the slot
    // offset at 6, the result offset at 10, the text offset at 14 and the slot type at 24.
    const std::string good = *EncodeWordRequest(
        {static_cast<int16_t>(32786), 0, {Arg(WordValueType::Text, 0, 0, "abc")}, WordValueType::None, 0});
    struct Case {
        const char* name;
        std::function<std::string()> make;
    };
    const Case cases[] = {
        {"shorter than the block", [&] { return good.substr(0, 10); }},
        {"35 arguments",
         [&] {
             std::string s = good;
             PutU16(s, 4, 35);
             return s;
         }},
        {"negative count",
         [&] {
             std::string s = good;
             // Read as a signed 16-bit number this is -1, which a check against the upper limit
             // alone would let through.
             PutU16(s, 4, 0xFFFF);
             return s;
         }},
        {"slots outside",
         [&] {
             std::string s = good;
             PutU32(s, 6, 1000);
             return s;
         }},
        {"slots inside the block",
         [&] {
             std::string s = good;
             // Offset 2 lies within the message but overlaps the block, so an upper bound alone
             // would not catch it.
             PutU32(s, 6, 2);
             return s;
         }},
        {"text offset outside",
         [&] {
             std::string s = good;
             PutU32(s, 14, 5000);
             return s;
         }},
        {"text without NUL",
         [&] {
             std::string s = good;
             // The last byte is the NUL, so the text now runs up to the end of the message.
             s.pop_back();
             return s;
         }},
        {"unknown type",
         [&] {
             std::string s = good;
             PutU16(s, 24, 9);
             return s;
         }},
        {"result slot outside",
         [&] {
             std::string s = good;
             // Offset 30 is inside the 32 bytes, but a slot there would reach to byte 44: the
             // whole slot has to fit, not just its start.
             PutU32(s, 10, 30);
             return s;
         }},
        {"oversize",
         [&] {
             std::string s = good;
             // The original part stays valid, so the length alone must cause the refusal.
             s.append(kWordMaxMessage, 'x');
             return s;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WordRequest r;
        std::string why;
        EXPECT_FALSE(DecodeWordRequest(c.make(), r, &why));
        // A refusal must also give its reason.
        EXPECT_FALSE(why.empty());
    }
}

TEST(WordTransportTest, EncodingRefusesWhatTheOtherSideWouldRefuse)
{
    WordRequest many;
    // One argument above the limit.
    many.Args.assign(kWordMaxArgs + 1, Arg(WordValueType::Long, 1));
    EXPECT_FALSE(EncodeWordRequest(many));
    // The text alone already fills the maximum, so block, slot and NUL push the message over it.
    EXPECT_FALSE(EncodeWordRequest(
        {1, 0, {Arg(WordValueType::Text, 0, 0, std::string(kWordMaxMessage, 'a'))}, WordValueType::None, 0}));
    // A long text of 32767 characters still has to fit.
    EXPECT_TRUE(EncodeWordRequest(
        {1, 0, {Arg(WordValueType::Text, 0, 0, std::string(32767, 'a'))}, WordValueType::None, 0}));
}

TEST(WordTransportTest, AnswersSurviveEncodingAndBadOnesAreRefused)
{
    // Covers success and failure without a result, then each result type once.
    const WordAnswer answers[] = {
        {0, {}},
        {kWordCommandFailed, {}},
        {0, Arg(WordValueType::Long, 7)},
        {0, Arg(WordValueType::Short, -3)},
        {0, Arg(WordValueType::Double, 0, 1.25)},
        {0, Arg(WordValueType::Text, 0, 0, "C:\\Dokument1")},
    };
    for (const WordAnswer& a : answers) {
        WordAnswer back;
        ASSERT_TRUE(DecodeWordAnswer(EncodeWordAnswer(a), back));
        EXPECT_EQ(back, a);
    }
    WordAnswer back;
    // The lengths are given explicitly because the literals contain NUL bytes and would otherwise
    // end at the first one. An answer starts with a 16-bit status and a 16-bit type: here the type
    // is missing, then the value is too short, then type 7 is unknown.
    EXPECT_FALSE(DecodeWordAnswer(std::string("\0\0", 2), back));
    EXPECT_FALSE(DecodeWordAnswer(std::string("\0\0\2\0\1\0", 6), back)); // a long of two bytes
    EXPECT_FALSE(DecodeWordAnswer(std::string("\0\0\7\0", 4), back));
}

TEST(WordTransportTest, FrameReaderJoinsPiecesSplitsMessagesAndStopsAtOversize)
{
    WordFrameReader reader;
    // Each message is preceded by its length in four bytes, so this is 4 + 5 + 4 = 13 bytes. The
    // first piece ends inside the length, the second after "fir", and the last completes both
    // messages at once.
    const std::string two = FrameWordMessage("first") + FrameWordMessage("");
    std::string payload;
    reader.Feed(two.substr(0, 3));
    EXPECT_EQ(reader.Next(&payload), WordFrameReader::State::NeedMore);
    reader.Feed(two.substr(3, 4));
    EXPECT_EQ(reader.Next(&payload), WordFrameReader::State::NeedMore);
    reader.Feed(two.substr(7));
    ASSERT_EQ(reader.Next(&payload), WordFrameReader::State::Message);
    EXPECT_EQ(payload, "first");
    // An empty payload is a message of its own and must not be taken for missing data.
    ASSERT_EQ(reader.Next(&payload), WordFrameReader::State::Message);
    EXPECT_EQ(payload, "");
    EXPECT_EQ(reader.Next(&payload), WordFrameReader::State::NeedMore);

    // Only the length is fed: the reader has to refuse on the announced size without waiting for
    // the body.
    std::string huge(4, '\0');
    PutU32(huge, 0, kWordMaxMessage + 1);
    reader.Feed(huge);
    EXPECT_EQ(reader.Next(&payload), WordFrameReader::State::Oversize);
}

TEST(WordTransportTest, NobodyListeningAnswersNotRunning)
{
    karto::test::TempDir dir;
    WordConnection c;
    WordAnswer a;
    const WordRequest r{static_cast<int16_t>(32812), 0, {}, WordValueType::None, 0};

    c.SetPath(dir.file("missing.socket"));
    EXPECT_EQ(c.Exchange(r, a), kWordNotRunning);

    // A socket file left behind by a word processor that is gone.
    const std::string stale = dir.file("stale.socket");
    // Closing a listening Unix socket does not remove its file, so the path exists but a
    // connection to it is refused.
    const int fd = ListenWordSocket(stale);
    ASSERT_GE(fd, 0);
    ::close(fd);
    c.SetPath(stale);
    EXPECT_EQ(c.Exchange(r, a), kWordNotRunning);
}

TEST(WordTransportTest, CommandsReachTheListenerAndItsAnswerComesBack)
{
    karto::test::TempDir dir;
    karto::test::FakeWord word(dir.file("w.socket"));
    word.SetDocuments({"Brief"});
    WordConnection c;
    c.SetPath(dir.file("w.socket"));
    WordAnswer a;
    // With one document set, 32826 answers the count 1 and 32827 with argument 1 answers its name,
    // so documents are numbered from 1.
    ASSERT_EQ(c.Exchange({static_cast<int16_t>(32826), 0, {}, WordValueType::Long, 0}, a), kWordDone);
    EXPECT_EQ(a.Result.Integer, 1);
    ASSERT_EQ(
        c.Exchange({static_cast<int16_t>(32827), 0, {Arg(WordValueType::Long, 1)}, WordValueType::Text, 200},
                   a),
        kWordDone);
    EXPECT_EQ(a.Result.Text, "Brief");

    // The script's return value replaces the normal status of each command.
    word.SetScript([](const WordRequest&, size_t) { return kWordCommandFailed; });
    EXPECT_EQ(c.Exchange({static_cast<int16_t>(32826), 0, {}, WordValueType::Long, 0}, a),
              kWordCommandFailed);
    // The variable still held the text "Brief" from before; a failed exchange must clear it,
    // although a long was asked for.
    EXPECT_EQ(a.Result.Type, WordValueType::None);

    // The listener goes away; the kept connection notices and the answer is "not running".
    word.Stop();
    EXPECT_EQ(c.Exchange({static_cast<int16_t>(32812), 0, {}, WordValueType::None, 0}, a), kWordNotRunning);
}

TEST(WordTransportTest, SocketOpenToOthersIsNotUsed)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("open.socket");
    karto::test::FakeWord word(path);
    ASSERT_TRUE(word.Listening());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The listener itself creates the socket with access for its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    WordConnection c;
    c.SetPath(path);
    WordAnswer a;
    EXPECT_EQ(c.Exchange({static_cast<int16_t>(32812), 0, {}, WordValueType::None, 0}, a), kWordNotRunning);
    // The refusal comes before anything is sent, so the listener has seen no request.
    EXPECT_TRUE(word.Requests().empty());

    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // The same connection object works once the mode is restored, so an earlier refusal is not
    // remembered.
    EXPECT_EQ(c.Exchange({static_cast<int16_t>(32812), 0, {}, WordValueType::None, 0}, a), kWordDone);
}

TEST(WordTransportTest, ListeningRefusesALivePathAndReplacesAStaleOne)
{
    karto::test::TempDir dir;
    const std::string path = dir.file("w.socket");
    {
        karto::test::FakeWord word(path);
        std::string why;
        // A path where somebody is listening must not be taken over.
        EXPECT_EQ(ListenWordSocket(path, &why), -1);
        EXPECT_FALSE(why.empty());
    }
    const int stale = ListenWordSocket(path);
    ASSERT_GE(stale, 0);
    ::close(stale); // the file stays behind
    // bind fails on a path that already exists, so the file left behind has to be removed first.
    const int again = ListenWordSocket(path);
    EXPECT_GE(again, 0);
    ::close(again);

    const std::string plain = dir.file("plain");
    ASSERT_EQ(std::system(("touch " + plain).c_str()), 0);
    EXPECT_EQ(ListenWordSocket(plain), -1); // not a socket: left alone
}

TEST(WordTransportTest, SocketPathFollowsTheEnvironment)
{
    karto::test::TempDir dir;
    // The value is copied because setenv may invalidate the pointer. The pointer is then used only
    // to tell an unset variable from an empty one.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = saved ? saved : "";
    // This variable overrides the runtime folder and has to be out of the way for the first
    // checks.
    unsetenv("KARTO_WORDPROC_SOCKET");

    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(WordSocketPath(), dir.file("karto-wordproc.socket"));

    // A runtime folder open to others is not used; the private fallback folder is.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Mode 0755 gives others no write access, yet it is enough to reject the folder. After this
    // call the fallback folder must exist with mode 0700.
    const std::string fallback = WordSocketPath(true);
    EXPECT_EQ(fallback, "/tmp/karto-wordproc-" + std::to_string(geteuid()) + "/karto-wordproc.socket");
    struct stat st;
    ASSERT_EQ(stat(("/tmp/karto-wordproc-" + std::to_string(geteuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    setenv("KARTO_WORDPROC_SOCKET", dir.file("own.socket").c_str(), 1);
    EXPECT_EQ(WordSocketPath(), dir.file("own.socket"));
    unsetenv("KARTO_WORDPROC_SOCKET");
    // The environment belongs to the whole process, so later tests would see the changed value.
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

/*
 * Carries commands to a word processor and answers back over a Unix socket, each message as a
 * 4-byte length followed by its payload. On the client side Exchange encodes a request, frames it,
 * sends it over a kept connection and blocks until the answer is read and decoded. The serving
 * side listens, accepts peers of the same user, cuts frames out of its buffer with WordFrameReader
 * and uses the matching decode and encode functions. Numbers are little-endian throughout, and the
 * decoders check sizes and offsets before they read. Both ends rely on the same limits, above all
 * kWordMaxMessage.
 */
#include "platform/wordtransport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// How long the client waits for an answer. The word processor may show its save dialog while the
// command waits, so this is long; a word processor that quits closes the socket and ends the wait
// at once.
constexpr int kAnswerTimeoutMs = 10 * 60 * 1000;
// Limits each wait for room in the socket, not the sending as a whole.
constexpr int kSendTimeoutMs = 10000;

// Low byte first by shifting, so the format does not depend on the machine's byte order. The Get
// functions below reverse this and check no bounds: the caller makes sure the bytes are there.
void PutU16(std::string& out, uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint16_t GetU16(std::string_view in, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | (static_cast<uint8_t>(in[at + 1]) << 8));
}
uint32_t GetU32(std::string_view in, size_t at)
{
    uint32_t v = 0;
    // From the highest byte down: the bytes 01 02 00 00 give 0x0201 = 513.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}
uint64_t GetU64(std::string_view in, size_t at)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(in[at + i]);
    return v;
}
uint64_t RealBits(double d)
{
    uint64_t bits;
    // Copies the bit pattern; reading the double through an integer pointer would be undefined
    // behaviour.
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}
double RealFromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Returns false so that a decoder can set the reason and leave in one statement; why may be null.
bool Fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

// Checks only the upper end, so Text has to keep the highest value of the enumeration.
bool ValidType(uint16_t t)
{
    return t <= static_cast<uint16_t>(WordValueType::Text);
}

// One slot; texts go to the data area behind the slots, their offset into the slot.
void PutSlot(std::string& slots, std::string& data, size_t dataStart, const WordValue& v)
{
    // Each case writes exactly 8 value bytes. With size, type and a zero word a slot is 14 bytes,
    // and kWordSlotSize has to agree, because the offsets are calculated from it before the slots
    // are written.
    switch (v.Type) {
    case WordValueType::Short:
        // Goes through 16 bits without sign extension: -1 becomes FF FF and six zero bytes.
        // GetSlot reads back only the first two and restores the sign.
        PutU64(slots, static_cast<uint16_t>(static_cast<int16_t>(v.Integer)));
        break;
    case WordValueType::Long:
        PutU64(slots, static_cast<uint32_t>(v.Integer));
        break;
    case WordValueType::Double:
        PutU64(slots, RealBits(v.Real));
        break;
    case WordValueType::Text:
        // The offset counts from the start of the message. With dataStart 42, a first text "ab"
        // lies at 42 and, after its NUL, the next one at 45.
        PutU64(slots, static_cast<uint32_t>(dataStart + data.size()));
        data.append(v.Text);
        data.push_back('\0');
        break;
    case WordValueType::None:
        PutU64(slots, 0);
        break;
    }
    PutU16(slots, v.BufferSize);
    PutU16(slots, static_cast<uint16_t>(v.Type));
    PutU16(slots, 0);
}

// Reads a whole slot at the given place without a bounds check; DecodeWordRequest makes sure
// beforehand that the slot lies inside the message.
bool GetSlot(std::string_view p, size_t at, bool isResult, WordValue& v, std::string* why)
{
    const uint16_t type = GetU16(p, at + 10);
    if (!ValidType(type))
        return Fail(why, "unknown value type");
    v = WordValue{};
    v.Type = static_cast<WordValueType>(type);
    v.BufferSize = GetU16(p, at + 8);
    switch (v.Type) {
    case WordValueType::Short:
        v.Integer = static_cast<int16_t>(GetU16(p, at));
        break;
    case WordValueType::Long:
        v.Integer = static_cast<int32_t>(GetU32(p, at));
        break;
    case WordValueType::Double:
        v.Real = RealFromBits(GetU64(p, at));
        break;
    case WordValueType::Text:
        // A result slot only announces type and buffer size, so its value is not read as an
        // offset. A text result needs room to go to, hence the refusal of size 0.
        if (isResult) {
            if (v.BufferSize == 0)
                return Fail(why, "text result without buffer");
        } else {
            // Compared in all 64 bits, so a large offset cannot be shortened into a valid one.
            const uint64_t offset = GetU64(p, at);
            if (offset >= p.size())
                return Fail(why, "text offset outside the message");
            const size_t end = p.find('\0', static_cast<size_t>(offset));
            if (end == std::string_view::npos)
                return Fail(why, "text without NUL");
            v.Text = std::string(p.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset)));
        }
        break;
    case WordValueType::None:
        break;
    }
    return true;
}

bool SocketIsOurs(const std::string& path)
{
    // lstat, so a link is refused even when it points to a proper socket.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool PeerIsOurUser(int fd)
{
    // The kernel supplies these credentials; the peer does not send them itself.
    struct ucred cred;
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // Equal length is refused too, because the terminating NUL needs a byte: a 108-byte sun_path
    // takes at most 107 characters.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Reads exactly n bytes, waiting for each part; false when the peer closed or the wait ran out.
bool ReadExactly(int fd, char* out, size_t n, int timeoutMs)
{
    size_t got = 0;
    while (got < n) {
        pollfd pfd{fd, POLLIN, 0};
        // The timeout starts anew for each part, so a peer that keeps sending slowly can take
        // longer in total.
        const int r = poll(&pfd, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        const ssize_t k = recv(fd, out + got, n - got, 0);
        if (k < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // recv returns 0 when the peer has closed; a message cut off in the middle counts as a
        // failure.
        if (k <= 0)
            return false;
        got += static_cast<size_t>(k);
    }
    return true;
}

} // namespace

std::optional<std::string> EncodeWordRequest(const WordRequest& request)
{
    if (request.Args.size() > static_cast<size_t>(kWordMaxArgs))
        return std::nullopt;
    // The receiver ends a text at its first NUL, so one inside the text would silently shorten it.
    for (const WordValue& a : request.Args)
        if (a.Type == WordValueType::Text && a.Text.find('\0') != std::string::npos)
            return std::nullopt;
    const bool withResult = request.ResultType != WordValueType::None;
    // The offsets are fixed before anything is written: block, argument slots, result slot, texts.
    // With the 14-byte block, one argument and a result they are 14, 28 and 42.
    const size_t argsAt = kWordBlockSize;
    const size_t resultAt = argsAt + request.Args.size() * kWordSlotSize;
    const size_t dataAt = resultAt + (withResult ? kWordSlotSize : 0);

    std::string slots, data;
    for (const WordValue& a : request.Args) {
        WordValue arg = a;
        // Arguments travel without a buffer size; DecodeWordRequest clears the field as well.
        arg.BufferSize = 0;
        PutSlot(slots, data, dataAt, arg);
    }
    if (withResult) {
        // The result slot: its value stays 0 (the answer carries the result), then size and type.
        PutU64(slots, 0);
        PutU16(slots, request.ResultType == WordValueType::Text ? request.ResultBufferSize : 0);
        PutU16(slots, static_cast<uint16_t>(request.ResultType));
        PutU16(slots, 0);
    }
    std::string out;
    PutU16(out, static_cast<uint16_t>(request.Command));
    PutU16(out, static_cast<uint16_t>(request.Options));
    PutU16(out, static_cast<uint16_t>(request.Args.size()));
    PutU32(out, static_cast<uint32_t>(argsAt));
    // Offset 0 means that no result is wanted. It cannot be mistaken for a real slot, since those
    // start behind the block.
    PutU32(out, withResult ? static_cast<uint32_t>(resultAt) : 0);
    out += slots;
    out += data;
    // Tested on the finished message, because the texts and their NULs count towards the limit.
    if (out.size() > kWordMaxMessage)
        return std::nullopt;
    return out;
}

bool DecodeWordRequest(std::string_view p, WordRequest& request, std::string* why)
{
    if (p.size() > kWordMaxMessage)
        return Fail(why, "message too long");
    // Must come before the fixed fields are read, since GetU16 and GetU32 index without checking.
    if (p.size() < kWordBlockSize)
        return Fail(why, "message shorter than the dispatch block");
    request = WordRequest{};
    request.Command = static_cast<int16_t>(GetU16(p, 0));
    request.Options = static_cast<int16_t>(GetU16(p, 2));
    // Read as signed, so FF FF is -1 and is refused as negative.
    const int16_t count = static_cast<int16_t>(GetU16(p, 4));
    if (count < 0 || count > kWordMaxArgs)
        return Fail(why, "argument count out of range");
    const uint32_t argsAt = GetU32(p, 6);
    const uint32_t resultAt = GetU32(p, 10);
    // Divides instead of multiplying, so nothing can overflow. With 41 bytes and argsAt 14, 27 /
    // 14 = 1 slot fits and a count of 2 is refused. Without arguments argsAt is not looked at.
    if (count > 0 && (argsAt < kWordBlockSize || argsAt > p.size() ||
                      (p.size() - argsAt) / kWordSlotSize < static_cast<size_t>(count)))
        return Fail(why, "argument slots outside the message");
    for (int i = 0; i < count; ++i) {
        WordValue v;
        if (!GetSlot(p, argsAt + i * kWordSlotSize, false, v, why))
            return false;
        v.BufferSize = 0;
        request.Args.push_back(std::move(v));
    }
    if (resultAt != 0) {
        // The order matters: resultAt must not exceed the size before it is subtracted, or the
        // unsigned difference would wrap around.
        if (resultAt < kWordBlockSize || resultAt > p.size() || p.size() - resultAt < kWordSlotSize)
            return Fail(why, "result slot outside the message");
        WordValue v;
        if (!GetSlot(p, resultAt, true, v, why))
            return false;
        request.ResultType = v.Type;
        request.ResultBufferSize = v.Type == WordValueType::Text ? v.BufferSize : 0;
    }
    return true;
}

// An answer has no slots: code and type, 2 bytes each, then 2, 4 or 8 bytes for a number, the bare
// text without a NUL, or nothing.
std::string EncodeWordAnswer(const WordAnswer& answer)
{
    std::string out;
    PutU16(out, static_cast<uint16_t>(answer.Code));
    PutU16(out, static_cast<uint16_t>(answer.Result.Type));
    switch (answer.Result.Type) {
    case WordValueType::Short:
        PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(answer.Result.Integer)));
        break;
    case WordValueType::Long:
        PutU32(out, static_cast<uint32_t>(answer.Result.Integer));
        break;
    case WordValueType::Double:
        PutU64(out, RealBits(answer.Result.Real));
        break;
    case WordValueType::Text:
        // Cut so that text and the 4 bytes before it stay within kWordMaxMessage; Exchange would
        // otherwise drop the whole answer.
        out += answer.Result.Text.substr(0, kWordMaxMessage - 4);
        break;
    case WordValueType::None:
        break;
    }
    return out;
}

// Numbers must have exactly the size of their type, while a text takes whatever is left, even
// nothing. On failure answer may already be partly filled, so the caller has to discard it.
bool DecodeWordAnswer(std::string_view p, WordAnswer& answer, std::string* why)
{
    if (p.size() < 4)
        return Fail(why, "answer too short");
    answer = WordAnswer{};
    answer.Code = static_cast<int16_t>(GetU16(p, 0));
    const uint16_t type = GetU16(p, 2);
    if (!ValidType(type))
        return Fail(why, "unknown result type");
    answer.Result.Type = static_cast<WordValueType>(type);
    const std::string_view rest = p.substr(4);
    switch (answer.Result.Type) {
    case WordValueType::Short:
        if (rest.size() != 2)
            return Fail(why, "bad result size");
        answer.Result.Integer = static_cast<int16_t>(GetU16(rest, 0));
        break;
    case WordValueType::Long:
        if (rest.size() != 4)
            return Fail(why, "bad result size");
        answer.Result.Integer = static_cast<int32_t>(GetU32(rest, 0));
        break;
    case WordValueType::Double:
        if (rest.size() != 8)
            return Fail(why, "bad result size");
        answer.Result.Real = RealFromBits(GetU64(rest, 0));
        break;
    case WordValueType::Text:
        answer.Result.Text = std::string(rest);
        break;
    case WordValueType::None:
        if (!rest.empty())
            return Fail(why, "bytes after an empty result");
        break;
    }
    return true;
}

// Tries the explicit setting, then the runtime directory if it belongs to this user alone, then a
// per-user folder in /tmp. An explicit path is returned as it stands. Client and server find each
// other only when both arrive at the same choice.
std::string WordSocketPath(bool create)
{
    if (const char* own = std::getenv("KARTO_WORDPROC_SOCKET"); own && *own)
        return own;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) == 0)
            return std::string(runtime) + "/karto-wordproc.socket";
    }
    const std::string folder = "/tmp/karto-wordproc-" + std::to_string(geteuid());
    // A folder that already exists is no error here; the check below decides whether it can be
    // used. Without create, a missing folder gives an empty path, which FillAddress refuses.
    if (create && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder + "/karto-wordproc.socket";
}

WordConnection::~WordConnection()
{
    Close();
}

void WordConnection::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the connection as gone: a second Close does nothing, and Exchange knows that it has to
    // connect again.
    fd_ = -1;
}

bool WordConnection::Connect()
{
    const std::string path = path_.empty() ? WordSocketPath() : path_;
    sockaddr_un addr;
    // The file is checked before connecting and the process behind it afterwards, since the file
    // could be replaced between the two steps.
    if (!FillAddress(path, addr) || !SocketIsOurs(path))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsOurUser(fd)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

// Sends one request and blocks for its answer. The code is returned and also stored in
// answer.Code, including the local outcomes kWordBadMessage and kWordNotRunning.
int16_t WordConnection::Exchange(const WordRequest& request, WordAnswer& answer)
{
    answer = WordAnswer{};
    const std::optional<std::string> payload = EncodeWordRequest(request);
    if (!payload) {
        answer.Code = kWordBadMessage;
        return answer.Code;
    }
    const std::string frame = FrameWordMessage(*payload);
    // A kept connection may have been closed by a word processor that quit (and perhaps started
    // again): when the request cannot be written, it never arrived, so one new connection is tried.
    bool sent = false;
    // With a dead kept connection the first round fails and Close resets fd_, so the second round
    // connects anew. When Connect itself fails there is no further try.
    for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
        if (fd_ < 0 && !Connect())
            break;
        sent = WriteAllToSocket(fd_, frame, kSendTimeoutMs);
        if (!sent)
            Close();
    }
    if (!sent) {
        answer.Code = kWordNotRunning;
        return answer.Code;
    }
    char head[4];
    std::string body;
    bool ok = ReadExactly(fd_, head, 4, kAnswerTimeoutMs);
    if (ok) {
        const uint32_t len = GetU32(std::string_view(head, 4), 0);
        // The length is checked before the buffer grows; a garbled prefix could otherwise ask for
        // up to 4 GB.
        ok = len <= kWordMaxMessage;
        if (ok) {
            body.resize(len);
            ok = ReadExactly(fd_, body.data(), len, kAnswerTimeoutMs);
        }
    }
    // The connection must go even after a mere timeout: a late answer would otherwise be read as
    // the reply to the next request. The request is not sent again, because it may already have
    // been carried out.
    if (!ok || !DecodeWordAnswer(body, answer)) {
        // The word processor went away or speaks nonsense: it counts as not running.
        Close();
        answer = WordAnswer{};
        answer.Code = kWordNotRunning;
        return answer.Code;
    }
    // Any other code comes without a result, whatever the peer sent along.
    if (answer.Code != kWordDone)
        answer.Result = WordValue{};
    return answer.Code;
}

// Returns a listening descriptor that the caller has to close, or -1 with the reason in why.
int ListenWordSocket(const std::string& path, std::string* why)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        Fail(why, "no usable socket path");
        return -1;
    }
    struct stat st;
    // bind fails on an existing file, even one left by a process that ended. A trial connection
    // tells the two cases apart: if somebody answers, the socket is in use, otherwise the file is
    // removed.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
            Fail(why, "the socket path is taken by something else");
            return -1;
        }
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0)
            ::close(probe);
        if (live) {
            Fail(why, "another word processor listens on the socket");
            return -1;
        }
        unlink(path.c_str());
    }
    // Non-blocking, so AcceptWordPeer returns at once when nobody is waiting.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Fail(why, "no socket");
        return -1;
    }
    // The file gets its mode before anybody can connect: listen() comes after chmod().
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 16) != 0) {
        // Reads errno before close can change it.
        Fail(why, std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Returns the next connection of the same user and drops those of others on the way. -1 means that
// none is waiting or that accept failed; the caller owns the descriptor.
int AcceptWordPeer(int listenFd)
{
    for (;;) {
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return -1;
        if (PeerIsOurUser(fd))
            return fd;
        ::close(fd);
    }
}

// Takes at most one message per call, so the caller repeats it until NeedMore: one read may have
// brought several frames. Oversize leaves the buffer as it is, and further calls report it again,
// so the stream cannot be continued.
WordFrameReader::State WordFrameReader::Next(std::string* payload)
{
    if (buffer_.size() < 4)
        return State::NeedMore;
    const uint32_t len = GetU32(buffer_, 0);
    if (len > kWordMaxMessage)
        return State::Oversize;
    // A prefix of 5 with only 3 bytes behind it waits for more; the buffer stays untouched until
    // the frame is complete.
    if (buffer_.size() - 4 < len)
        return State::NeedMore;
    *payload = buffer_.substr(4, len);
    // Bytes of the following frame stay at the front for the next call.
    buffer_.erase(0, 4 + len);
    return State::Message;
}

std::string FrameWordMessage(std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 4);
    // The length counts the payload alone: 20 bytes of payload make a frame of 24.
    PutU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

// False can also mean that a part has gone out. The stream is then broken off inside a frame, so
// the connection has to be closed, as Exchange does.
bool WriteAllToSocket(int fd, std::string_view bytes, int timeoutMs)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // program. MSG_DONTWAIT keeps a blocking socket from hanging here, so that the timeout
        // below applies.
        const ssize_t k = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pfd{fd, POLLOUT, 0};
            if (poll(&pfd, 1, timeoutMs) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace platform

#pragma once
// The transport to the word processor: Karto sends one command at a time to the user's running
// `wordproc` over a private local socket and reads its answer. No Qt.
//
// Where: the socket is $XDG_RUNTIME_DIR/karto-wordproc.socket; without XDG_RUNTIME_DIR it lies in
// the folder /tmp/karto-wordproc-<uid>, created with mode 0700. KARTO_WORDPROC_SOCKET names
// another socket path (tests). Both sides use WordSocketPath().
//
// Safety: the client uses the socket only when it is a socket of this user with no rights for
// group and others (0600), and only when the process at the other end runs as this user; the
// server accepts only peers of its own user. A refused socket counts as nobody listening.
//
// Framing: each message is a 4-byte little-endian payload length followed by the payload; a
// payload above kWordMaxMessage is refused by both sides.
//
// Request payload (all integers little-endian), the dispatch block with offsets for pointers:
//   0  int16  command number
//   2  int16  options (0)
//   4  int16  argument count, 0..34
//   6  uint32 offset of the first of the argument slots (14 bytes each)
//   10 uint32 offset of the result slot, 0 when no result is asked for
// An argument or result slot (14 bytes):
//   0  8 bytes value: int16, int32 or 8-byte real at its start; for a text the uint32 offset of
//     its NUL-terminated cp1252 bytes in the payload
//   8  uint16 buffer size (result slot of a text only: the size of the caller's buffer, NUL
//     included)
//   10 uint16 type: 0 none, 1 int16, 2 int32, 3 8-byte real, 4 text
//   12 uint16 spare, 0
// Answer payload:
//   0  int16  answer code, 0 = done
//   2  uint16 result type (as in the request)
//   4  the result: 2, 4 or 8 bytes for the number types, the text's cp1252 bytes for a text
//     (without NUL; at most buffer size - 1 bytes)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kWordMaxArgs = 34;
inline constexpr uint32_t kWordMaxMessage = 66000; // room for a 32 KB memo with its slots
inline constexpr size_t kWordSlotSize = 14;
inline constexpr size_t kWordBlockSize = 14;

// Answer codes. Every code but 0 is a failure.
inline constexpr int16_t kWordDone = 0;
inline constexpr int16_t kWordNotRunning = 5031; // nobody listens (or the socket is refused)
inline constexpr int16_t kWordBadMessage = 1;    // malformed, oversize, more than 34 arguments
inline constexpr int16_t kWordUnknownCommand = 2;
inline constexpr int16_t kWordCommandFailed = 3; // e.g. no such document, save cancelled

enum class WordValueType : uint16_t { None = 0, Short = 1, Long = 2, Double = 3, Text = 4 };

// One typed value: an argument, or a result.
struct WordValue {
    WordValueType Type = WordValueType::None;
    int32_t Integer = 0; // Short and Long
    double Real = 0;
    std::string Text;        // cp1252 bytes without NUL
    uint16_t BufferSize = 0; // text result: the caller's buffer size

    bool operator==(const WordValue&) const = default;
};

struct WordRequest {
    int16_t Command = 0;
    int16_t Options = 0;
    std::vector<WordValue> Args;
    WordValueType ResultType = WordValueType::None;
    uint16_t ResultBufferSize = 0; // text result only

    bool operator==(const WordRequest&) const = default;
};

struct WordAnswer {
    int16_t Code = kWordDone;
    WordValue Result; // Type None when the command gives none

    bool operator==(const WordAnswer&) const = default;
};

// Payload encoding and decoding. EncodeWordRequest gives nothing for more than kWordMaxArgs
// arguments, a text holding a NUL or a payload above kWordMaxMessage. The decoders check every
// count, type and offset; on failure they return false and say why in *why.
std::optional<std::string> EncodeWordRequest(const WordRequest& request);
bool DecodeWordRequest(std::string_view payload, WordRequest& request, std::string* why = nullptr);
std::string EncodeWordAnswer(const WordAnswer& answer);
bool DecodeWordAnswer(std::string_view payload, WordAnswer& answer, std::string* why = nullptr);

// The socket path of this user (see above). With create set, the fallback folder is made when it is
// missing. Empty when no safe place exists (the fallback folder belongs to someone else or is open
// to others).
std::string WordSocketPath(bool create = false);

// The client's connection: found on first use and found again when the word processor went away
// and came back. One command at a time; Exchange blocks until the answer arrives or the peer closes.
class WordConnection {
public:
    WordConnection() = default;
    ~WordConnection();
    WordConnection(const WordConnection&) = delete;
    WordConnection& operator=(const WordConnection&) = delete;

    // Sends the request and reads the answer. Returns the answer code: kWordNotRunning when no
    // word processor of this user listens (at once, without waiting) or when it went away before
    // answering; kWordBadMessage, without sending, for a request that cannot be encoded. The
    // answer's result is filled only for code 0.
    int16_t Exchange(const WordRequest& request, WordAnswer& answer);
    // Drops the connection; the next Exchange looks for the word processor again.
    void Close();
    // The path used; empty = WordSocketPath() at each connection attempt.
    void SetPath(std::string path) { path_ = std::move(path); }

private:
    bool Connect();
    int fd_ = -1;
    std::string path_;
};

// Server side. A listening socket at path, mode 0600. Fails (returns -1 and says why) when the path
// is in use by a listening program or cannot be made; a stale socket file of this user is replaced.
int ListenWordSocket(const std::string& path, std::string* why = nullptr);
// Accepts one pending connection of this user (others are closed at once); -1 when none. The
// returned socket is non-blocking.
int AcceptWordPeer(int listenFd);

// Collects a peer's bytes into whole messages.
class WordFrameReader {
public:
    enum class State { NeedMore, Message, Oversize };
    void Feed(std::string_view bytes) { buffer_.append(bytes); }
    // Takes the next whole payload into *payload (State::Message); Oversize when the announced
    // length is above kWordMaxMessage (the stream cannot be followed after that).
    State Next(std::string* payload);

private:
    std::string buffer_;
};

// The frame of a payload: length and bytes.
std::string FrameWordMessage(std::string_view payload);
// Writes all bytes to a socket, waiting at most timeoutMs for room; false on failure.
bool WriteAllToSocket(int fd, std::string_view bytes, int timeoutMs);

} // namespace platform

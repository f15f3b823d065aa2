/*
 * Builds a command block, sends it to the word processor and carries the answer into the caller's
 * buffer. InitWordCommand must come first because it empties the block; the arguments follow, then
 * SendWordCommand or CallWord. The answer's value passes through one result slot shared by all
 * blocks, emptied at the start of a send and read by CopyResult, so it belongs to the latest
 * command only. The connection is shared in the same way.
 */
#include "printing/wordcommand.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

// CallWord sets it and nothing here clears it: a later success leaves it at 1, so one check can
// cover a run of commands.
uint8_t WinWordFailed = 0;

namespace {

// The connection plays the part of the remembered word-processor window: found on first use and
// again whenever the word processor went away.
platform::WordConnection& Connection()
{
    static platform::WordConnection connection;
    return connection;
}

// The last answer's result, until CopyResult takes it.
platform::WordValue& LastResult()
{
    static platform::WordValue result;
    return result;
}

} // namespace

WordArgument* WordCommand::NextArg()
{
    // A full block keeps its arguments and is marked. The mark holds until InitWordCommand, and
    // SendWordCommand refuses the whole command rather than send it with an argument lacking.
    if (ArgCount >= platform::kWordMaxArgs) {
        TooManyArgs = true;
        return nullptr;
    }
    return &Args[ArgCount++];
}

void WordCommand::AddShortArg(int16_t value)
{
    if (WordArgument* a = NextArg()) {
        *a = WordArgument{};
        a->Type = platform::WordValueType::Short;
        a->Integer = value;
    }
}

void WordCommand::AddLongArg(int32_t value)
{
    if (WordArgument* a = NextArg()) {
        *a = WordArgument{};
        a->Type = platform::WordValueType::Long;
        a->Integer = value;
    }
}

void WordCommand::AddDoubleArg(double value)
{
    if (WordArgument* a = NextArg()) {
        *a = WordArgument{};
        a->Type = platform::WordValueType::Double;
        a->Real = value;
    }
}

void WordCommand::AddStringArg(const QString& text)
{
    AddStringBytes(platform::Utf8ToCp1252(text.toStdString()));
}

void WordCommand::AddStringBytes(std::string bytes)
{
    // Cut before the argument is stored: the five bytes a, b, NUL, c, d go out as the two bytes
    // ab.
    if (const size_t nul = bytes.find('\0'); nul != std::string::npos)
        bytes.resize(nul);
    if (WordArgument* a = NextArg()) {
        *a = WordArgument{};
        a->Type = platform::WordValueType::Text;
        a->Text = std::move(bytes);
    }
}

void InitWordCommand(WordCommand& cmd, int16_t commandId, uint8_t resultType, void* resultBuffer,
                     int16_t resultSize)
{
    // A fresh block drops the arguments, options and TooManyArgs of an earlier command, which lets
    // callers reuse one block.
    cmd = WordCommand{};
    cmd.CommandId = commandId;
    cmd.Result.Type = static_cast<platform::WordValueType>(std::min<uint8_t>(resultType, kWordResultText));
    cmd.ResultBuffer = resultBuffer;
    cmd.ResultSize = resultSize;
    // A negative size counts as 0, and SendWordCommand then asks for no result at all.
    if (resultType == kWordResultText)
        cmd.Result.BufferSize = static_cast<uint16_t>(std::max<int16_t>(resultSize, 0));
}

int16_t SendWordCommand(WordCommand& cmd)
{
    // Emptied before anything can fail, so that CopyResult cannot hand out the value of an earlier
    // command.
    LastResult() = platform::WordValue{};
    if (cmd.TooManyArgs)
        return platform::kWordBadMessage;
    platform::WordRequest request;
    request.Command = cmd.CommandId;
    request.Options = cmd.Options;
    request.Args.assign(cmd.Args.begin(), cmd.Args.begin() + cmd.ArgCount);
    request.ResultType = cmd.Result.Type;
    request.ResultBufferSize = cmd.Result.BufferSize;
    if (request.ResultType == platform::WordValueType::Text && request.ResultBufferSize == 0)
        request.ResultType = platform::WordValueType::None; // no room for a text: ask for none
    platform::WordAnswer answer;
    const int16_t code = Connection().Exchange(request, answer);
    if (code == platform::kWordDone) {
        // Only a result of the type asked for is taken.
        if (answer.Result.Type == cmd.Result.Type)
            LastResult() = answer.Result;
        CopyResult(cmd);
    }
    return code;
}

void CopyResult(WordCommand& cmd)
{
    const platform::WordValue& r = LastResult();
    // Past this test room is at least 1, so room - 1 for a text cannot wrap around.
    if (!cmd.ResultBuffer || cmd.ResultSize <= 0 || r.Type != cmd.Result.Type)
        return;
    const size_t room = static_cast<size_t>(cmd.ResultSize);
    switch (r.Type) {
    case platform::WordValueType::Short: {
        const int16_t v = static_cast<int16_t>(r.Integer);
        std::memcpy(cmd.ResultBuffer, &v, std::min(room, sizeof v));
        cmd.Result.Integer = r.Integer;
        break;
    }
    case platform::WordValueType::Long: {
        const int32_t v = r.Integer;
        std::memcpy(cmd.ResultBuffer, &v, std::min(room, sizeof v));
        cmd.Result.Integer = r.Integer;
        break;
    }
    case platform::WordValueType::Double: {
        const double v = r.Real;
        std::memcpy(cmd.ResultBuffer, &v, std::min(room, sizeof v));
        cmd.Result.Real = r.Real;
        break;
    }
    // With a ResultSize of 200 at most 199 bytes and the NUL are written. Without a NUL in the
    // answer find gives npos, and the room alone decides.
    case platform::WordValueType::Text: {
        // Whatever the word processor sent, the caller's buffer holds a NUL-terminated text.
        std::string text = r.Text.substr(0, std::min(r.Text.find('\0'), room - 1));
        std::memcpy(cmd.ResultBuffer, text.data(), text.size());
        static_cast<char*>(cmd.ResultBuffer)[text.size()] = '\0';
        cmd.Result.Text = std::move(text);
        break;
    }
    case platform::WordValueType::None:
        break;
    }
}

bool CallWord(WordCommand& cmd)
{
    if (SendWordCommand(cmd) == platform::kWordDone)
        return true;
    WinWordFailed = 1;
    return false;
}

void DoneWordCommand(WordCommand&) {}

void ForgetWordWindow()
{
    Connection().Close();
}

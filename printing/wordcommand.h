#pragma once
// The command interface to the word processor: a command block (a Word command number, typed
// arguments and a slot for the result) is built, sent to the user's running `wordproc` and
// answered with a status code, 0 for done. The transport lies in platform/wordtransport.h.
//
// The block is a value: initialise it with InitWordCommand, add the arguments, send it with
// SendWordCommand or CallWord (which also records a failure in WinWordFailed), end it with
// DoneWordCommand.
#include "platform/wordtransport.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

using WordArgument = platform::WordValue;

// The Word command numbers the system uses.
namespace wordcmd {
inline constexpr int16_t Reachable = static_cast<int16_t>(32812);      // reachability test
inline constexpr int16_t DocumentCount = static_cast<int16_t>(32826);  // -> 32-bit count
inline constexpr int16_t DocumentName = static_cast<int16_t>(32827);   // 32-bit number -> text
inline constexpr int16_t ChooseDocument = static_cast<int16_t>(32990); // 32-bit number
inline constexpr int16_t NewDocument = 301;
inline constexpr int16_t SaveDocument = 83;
inline constexpr int16_t FontName = static_cast<int16_t>(32892); // text
inline constexpr int16_t FontSize = static_cast<int16_t>(32893); // 32-bit points
inline constexpr int16_t ToDocumentEnd = static_cast<int16_t>(32833);
inline constexpr int16_t InsertText = static_cast<int16_t>(32786); // text
inline constexpr int16_t NewParagraph = static_cast<int16_t>(32787);
inline constexpr int16_t PageBreak = 159;
inline constexpr int16_t CharColour = static_cast<int16_t>(32839); // 32-bit colour number 1..16
inline constexpr int16_t SwitchBold = static_cast<int16_t>(32840);
inline constexpr int16_t SwitchItalic = static_cast<int16_t>(32841);
inline constexpr int16_t SwitchSmallCaps = static_cast<int16_t>(32842);
inline constexpr int16_t SwitchUnderline = static_cast<int16_t>(32846);
} // namespace wordcmd

// Result types of InitWordCommand.
inline constexpr uint8_t kWordResultNone = 0;
inline constexpr uint8_t kWordResultShort = 1;
inline constexpr uint8_t kWordResultLong = 2;
inline constexpr uint8_t kWordResultDouble = 3;
inline constexpr uint8_t kWordResultText = 4;

// One command being built.
struct WordCommand {
    int16_t CommandId = 0;
    void* ResultBuffer = nullptr; // the caller's buffer for the result (not owned)
    int16_t ResultSize = 0;       // its size in bytes
    int8_t Options = 0;
    int16_t ArgCount = 0;
    WordArgument Result;
    std::array<WordArgument, platform::kWordMaxArgs> Args;
    bool TooManyArgs = false; // an argument beyond the 34th was refused; the command is not sent

    // Store the value and its type in Args[ArgCount]. A 35th argument is refused (see TooManyArgs).
    // Texts are taken as Unicode and sent as cp1252 bytes, a NUL ending them as it ends a C text.
    void AddShortArg(int16_t value);
    void AddLongArg(int32_t value);
    void AddDoubleArg(double value);
    void AddStringArg(const QString& text);
    // The same with cp1252 bytes as they are.
    void AddStringBytes(std::string bytes);

private:
    WordArgument* NextArg();
};

// Clears the whole block and sets the command number and the result slot: its type (0..4) and the
// caller's buffer of resultSize bytes (for a text result: the buffer the text goes into, with its
// NUL).
void InitWordCommand(WordCommand& cmd, int16_t commandId, uint8_t resultType = kWordResultNone,
                     void* resultBuffer = nullptr, int16_t resultSize = 0);

// Sends the command and returns the answer: 0 done, 5031 (platform::kWordNotRunning) when no word
// processor runs, which is found out at once. On 0 CopyResult fills the caller's buffer.
int16_t SendWordCommand(WordCommand& cmd);

// Puts the result of the last answer into the caller's buffer: a number in at most ResultSize bytes
// (never more than the number's own size), a text always NUL-terminated and cut to ResultSize - 1
// bytes (cp1252: one byte per character, so a cut never splits one).
void CopyResult(WordCommand& cmd);

// SendWordCommand; true on answer 0, otherwise WinWordFailed := 1 and false.
bool CallWord(WordCommand& cmd);

// Ends the use of a block; frees nothing.
void DoneWordCommand(WordCommand& cmd);

// Drops the remembered connection to the word processor (program start; tests).
void ForgetWordWindow();

// 1 = a command sent with CallWord failed since the flag was last cleared.
extern uint8_t WinWordFailed;

// The size of the document-name buffer of the document list.
inline constexpr int kWordNameBufferSize = 200;

// The message an all-records job stops with when the word processor failed.
inline const QString kWordPrintFailedMessage =
    QStringLiteral("Fehler beim Drucken an WinWord. Ausdruck wird abgebrochen.");

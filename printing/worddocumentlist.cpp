/*
 * Asks for the number of open documents, then for one name after another, and keeps the names in
 * names_, whose size serves as the count. Load and Refresh share these steps and differ in how
 * they treat a failed count.
 */
#include "printing/worddocumentlist.h"

#include "platform/codepage.h"
#include "printing/wordcommand.h"

#include <cstring>

namespace {
// The count, or -1 when the command failed.
int ReadCount(bool withFailureFlag)
{
    int32_t count = 0;
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::DocumentCount, kWordResultLong, &count, sizeof count);
    const bool ok = withFailureFlag ? CallWord(cmd) : SendWordCommand(cmd) == platform::kWordDone;
    DoneWordCommand(cmd);
    if (!ok)
        return -1;
    // A negative count in the answer becomes 0, so that -1 means failure alone.
    return count < 0 ? 0 : count;
}
} // namespace

void WordDocumentList::ReadNames(int count)
{
    names_.clear();
    for (int i = 1; i <= count; ++i) {
        char buffer[kWordNameBufferSize];
        // The send's answer is not checked: a name that fails leaves the zeroed buffer, hence an
        // empty entry, and the names after it keep their index.
        std::memset(buffer, 0, sizeof buffer);
        WordCommand cmd;
        InitWordCommand(cmd, wordcmd::DocumentName, kWordResultText, buffer, sizeof buffer);
        cmd.AddLongArg(i);
        SendWordCommand(cmd);
        DoneWordCommand(cmd);
        buffer[sizeof buffer - 1] = '\0';
        names_.push_back(QString::fromStdString(platform::Cp1252ToUtf8(buffer)));
    }
}

void WordDocumentList::Load()
{
    ReadNames(std::max(ReadCount(false), 0));
}

bool WordDocumentList::Refresh()
{
    const int count = ReadCount(true);
    // The names read before stay in place when the count fails.
    if (count < 0)
        return false;
    ReadNames(count);
    return true;
}

int WordDocumentList::RowToSelect(int rememberedRow, int count)
{
    if (count <= 0)
        return 0;
    // With 3 documents a remembered row 2 stays 2, while 5 or 0 gives 3.
    return rememberedRow >= 1 && rememberedRow <= count ? rememberedRow : count;
}

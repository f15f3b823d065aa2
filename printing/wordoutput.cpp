/*
 * Prepares the target document and then turns records into word-processor commands, field by
 * field. SetUpWordDocument runs before any record is written; WordRecordWriter then writes through
 * its one command block, WordCmd. Failures travel two ways: as false up the call chain, which ends
 * the record, and through WinWordFailed, which also catches commands whose return value nobody
 * looks at. Because the style commands are switches, styles_ has to mirror what the word processor
 * has on, and it changes only after a command was taken.
 */
#include "printing/wordoutput.h"

#include "printing/maskformat.h"

#include <array>

bool SetUpWordDocument(WordSetupHost& host, const PrintJobMask& mask)
{
    const WordDocumentChoice choice = host.ChooseDocument();
    // Any value but 1 and 2 counts as cancelled, and no command has been sent by then.
    if (choice.DocumentChoice != 1 && choice.DocumentChoice != 2)
        return false;
    WordCommand cmd;
    if (choice.DocumentChoice == 1) {
        InitWordCommand(cmd, wordcmd::ChooseDocument);
        cmd.AddLongArg(choice.DocumentNumber);
        host.ProcessPendingMessages();
        SendWordCommand(cmd); // the answer is not looked at: the naming below tells
        host.ProcessPendingMessages();
        DoneWordCommand(cmd);
        host.ProcessPendingMessages();
    } else {
        InitWordCommand(cmd, wordcmd::NewDocument);
        SendWordCommand(cmd);
        DoneWordCommand(cmd);
    }

    // The document must have a name before anything is written into it: the periodic save must
    // not ask in the middle of the job.
    InitWordCommand(cmd, wordcmd::SaveDocument);
    bool named = CallWord(cmd);
    host.ProcessPendingMessages();
    // Each round sends the save command again and asks again if it fails. The flag is cleared in
    // every round, since a refused name is settled here with the user and must not count as a
    // failure of the job.
    while (!named) {
        if (!host.AskNameAgain()) {
            host.RaiseJobWindow();
            return false;
        }
        InitWordCommand(cmd, wordcmd::SaveDocument);
        named = CallWord(cmd);
        host.ProcessPendingMessages();
        WinWordFailed = 0;
    }
    DoneWordCommand(cmd);
    WinWordFailed = 0;
    host.RaiseJobWindow();
    // Sent after the flag was cleared: a font command that fails leaves WinWordFailed set, and
    // WriteRecord then treats the first record as failed.
    SendWordFont(mask);
    return true;
}

// The size is sent even when the name failed. Nothing is returned; a failure shows in
// WinWordFailed only.
void SendWordFont(const PrintJobMask& mask)
{
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::FontName);
    cmd.AddStringArg(mask.FontName.left(255));
    CallWord(cmd);
    InitWordCommand(cmd, wordcmd::FontSize);
    cmd.AddLongArg(mask.FontSize);
    CallWord(cmd);
    DoneWordCommand(cmd);
}

// A failed test also leaves WinWordFailed set, as any CallWord does.
bool WordReachable()
{
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::Reachable);
    const bool ok = CallWord(cmd);
    DoneWordCommand(cmd);
    return ok;
}

bool SaveWordDocument()
{
    WordCommand cmd;
    InitWordCommand(cmd, wordcmd::SaveDocument);
    const bool ok = CallWord(cmd);
    DoneWordCommand(cmd);
    return ok;
}

// Reading clears the flag, so a second call in a row returns false unless another command failed
// in between.
bool TakeWordFailure()
{
    const bool failed = WinWordFailed != 0;
    WinWordFailed = 0;
    return failed;
}

int32_t WordColourNumber(uint8_t farbe)
{
    // black, maroon, green, olive, navy, purple, teal, gray, silver, red, lime, yellow, blue,
    // fuchsia, aqua, white
    static constexpr std::array<int32_t, 16> kWordColours = {1,  13, 11, 14, 9, 12, 10, 15,
                                                             16, 6,  4,  7,  2, 5,  3,  8};
    // Colour 2 (maroon) reads index 1 and gives 13; 0 and 17 lie outside the table and give 0.
    return farbe >= 1 && farbe <= 16 ? kWordColours[farbe - 1] : 0;
}

// The mask is held by reference and must outlive the writer.
WordRecordWriter::WordRecordWriter(const PrintJobMask& mask, bool singleRecordJob)
    : mask_(mask), singleRecordJob_(singleRecordJob)
{
}

void WordRecordWriter::Begin(const QString&)
{
    if (!singleRecordJob_)
        return;
    Send(wordcmd::ToDocumentEnd);
    SendWordFont(mask_);
}

void WordRecordWriter::WriteRecord(PrintRecord& record)
{
    // The flag is tested besides the return value because Begin ignores the results of its
    // commands; a failure there surfaces here, with the first record.
    if (printrectodde(record) && !WinWordFailed)
        return;
    // The record ends with every style the writer switched on switched off again, so that the word
    // processor and the flags agree; what is not taken now is tried again before the next record.
    AllOff();
    WinWordFailed = 1;
    if (singleRecordJob_) {
        // Cleared because the exception now carries the failure; left set, TakeWordFailure would
        // report it a second time.
        WinWordFailed = 0;
        throw PrintOutputError(kWordPrintFailedMessage);
    }
}

bool WordRecordWriter::Send(int16_t command)
{
    InitWordCommand(WordCmd, command);
    const bool ok = CallWord(WordCmd);
    DoneWordCommand(WordCmd);
    return ok;
}

bool WordRecordWriter::SendLong(int16_t command, int32_t value)
{
    InitWordCommand(WordCmd, command);
    WordCmd.AddLongArg(value);
    const bool ok = CallWord(WordCmd);
    DoneWordCommand(WordCmd);
    return ok;
}

bool WordRecordWriter::SendText(const QString& text)
{
    InitWordCommand(WordCmd, wordcmd::InsertText);
    WordCmd.AddStringArg(text);
    const bool ok = CallWord(WordCmd);
    DoneWordCommand(WordCmd);
    return ok;
}

namespace {
int16_t SwitchCommand(uint8_t style)
{
    switch (style) {
    case 1:
        return wordcmd::SwitchBold;
    case 2:
        return wordcmd::SwitchItalic;
    case 4:
        return wordcmd::SwitchUnderline;
    default:
        return wordcmd::SwitchSmallCaps;
    }
}
} // namespace

bool WordRecordWriter::SwitchOff(uint8_t style)
{
    // A style that is not on needs no command; sending one would switch it on.
    if (!(styles_ & style))
        return true;
    if (!Send(SwitchCommand(style)))
        return false;
    // The bit goes only after the command was taken, so a failed attempt can be repeated by the
    // next AllOff.
    styles_ &= static_cast<uint8_t>(~style);
    return true;
}

// Does not look at styles_: the style must be off beforehand, or the command would switch it off
// while the flag says on. WriteFields calls AllOff first for this reason.
bool WordRecordWriter::SwitchOn(uint8_t style)
{
    if (!Send(SwitchCommand(style)))
        return false;
    styles_ |= style;
    return true;
}

bool WordRecordWriter::AllOff()
{
    // Each is tried even when one before failed, so that as much as possible is back in step.
    bool ok = SwitchOff(Bold);
    // The call stands to the left of && because with ok in front an earlier failure would skip it.
    ok = SwitchOff(Italic) && ok;
    ok = SwitchOff(Underline) && ok;
    return SwitchOff(SmallCaps) && ok;
}

bool WordRecordWriter::printrectodde(PrintRecord& record)
{
    // A record before that failed half-way may have left styles on: off with them first.
    if (!AllOff())
        return false;
    bool written = false;
    try {
        written = WriteFields(record);
    } catch (const ConvertError&) {
        AllOff(); // the record stops at that element, in a defined state; the job reports it
        throw;
    }
    // AllOff comes first here too, so the styles are switched off even when the fields were not
    // all written.
    return AllOff() && written;
}

bool WordRecordWriter::WriteFields(PrintRecord& record)
{
    KeywordComboParts combo;
    for (const MaskField& field : mask_.Fields) {
        // A field left out here sends nothing, not even a style command.
        if (!PrepareJobField(record, field, combo))
            continue;
        ApplyAuthorOptions(record, field, false);

        // Every field starts from plain text and then gets its own styles; two bold fields in a
        // row switch bold off and on again.
        if (!AllOff())
            return false;
        if (field.Typ == mfAuthors && field.Opt3 && !SwitchOn(SmallCaps))
            return false;
        if (field.Fett && !SwitchOn(Bold))
            return false;
        if (field.Kursiv && !SwitchOn(Italic))
            return false;
        if (field.Unter && !SwitchOn(Underline))
            return false;
        if (field.Farbe >= 1 && field.Farbe <= 16 &&
            !SendLong(wordcmd::CharColour, WordColourNumber(field.Farbe)))
            return false;

        if (field.Typ == mfPageBreak) {
            if (!Send(wordcmd::PageBreak))
                return false;
            continue;
        }
        if (field.Typ == mfLineBreak) {
            if (!Send(wordcmd::NewParagraph))
                return false;
            continue;
        }
        if (field.Typ == mfMemo) {
            if (record.MemoSize <= 0)
                continue;
            const QString memo = field.Opt1 == 0 ? MemoWithoutBreaks(record.MemoText) : record.MemoText;
            // Underline ends before the separating space, so the line does not run on under it.
            // Without underline SwitchOff sends nothing and returns true.
            if (!SendText(memo) || !SwitchOff(Underline) || !SendText(QStringLiteral(" ")))
                return false;
            continue;
        }

        combo.KeywordComboState = 0;
        QString text = FieldContentText(record, field, combo);
        // Trailing spaces go because Opt4 adds its own, not underlined: a content of "Abc" and two
        // spaces is sent as "Abc", then one space.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        // An empty text would never enter the loop below; the single space lets such a fixed text
        // through.
        if (field.Typ == mfFixedText && text.isEmpty() && field.Opt4)
            text = QStringLiteral(" ");
        if (field.Typ == mfKeywordCombo) {
            text = combo.KeywordPart1;
            // State 2 means that the second part is still to come. The loop sends part 1 without
            // the Opt4 space, loads part 2 and resets the state to 0, so the space follows part 2
            // only.
            combo.KeywordComboState = 2;
        }
        while (!text.isEmpty()) {
            if (!SendText(text))
                return false;
            if (field.Opt4 && combo.KeywordComboState == 0) {
                if (!SwitchOff(Underline) || !SendText(QStringLiteral(" ")))
                    return false;
            }
            text.clear();
            if (combo.KeywordComboState == 2) {
                text = combo.KeywordPart2;
                combo.KeywordComboState = 0;
            }
        }
    }
    return true;
}

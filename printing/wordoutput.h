#pragma once
// Printing into the word processor: the job's document set-up (which document, a name for it, the
// mask font) and the writer printrectodde, which sends one record through the mask as a sequence of
// insert, paragraph, page-break, colour and style-switch commands.
#include "printing/printrecord.h"
#include "printing/wordcommand.h"

#include <cstdint>

// The user's choice in the document list: 0 cancelled, 1 the selected document, 2 a new document.
struct WordDocumentChoice {
    uint8_t DocumentChoice = 0;
    int32_t DocumentNumber = 0; // choice 1: the number in the list's first column
};

// What the set-up asks of the job window.
class WordSetupHost {
public:
    virtual ~WordSetupHost() = default;
    // Shows the document list modally and returns the user's choice.
    virtual WordDocumentChoice ChooseDocument() = 0;
    // "Sie müssen einen Namen für Ihr Dokument angeben. Nochmals versuchen?" Yes = true.
    virtual bool AskNameAgain() = 0;
    virtual void ProcessPendingMessages() = 0;
    // Brings the job window to the front again.
    virtual void RaiseJobWindow() = 0;
};

// Chooses the document, makes sure it has a name, clears WinWordFailed and sets the mask font.
// False when the user cancelled the list or declined to name the document: the job ends without
// output.
bool SetUpWordDocument(WordSetupHost& host, const PrintJobMask& mask);

// Font name and size of the mask, both sent with CallWord.
void SendWordFont(const PrintJobMask& mask);

// The print dialog's reachability test (command 32812 with CallWord).
bool WordReachable();
// Saves the document printed into (command 83 with CallWord); false when it failed.
bool SaveWordDocument();
// Whether a command sent with CallWord failed since the last call; clears WinWordFailed.
bool TakeWordFailure();

// The Word colour number of a mask colour 1..16; 0 for none.
int32_t WordColourNumber(uint8_t farbe);

// The word-processor target of a print job. Begin of a single-record job sends the command that
// goes before its record and the font again; WriteRecord writes the record (printrectodde). The
// all-records loop of the job saves the document after every sixth record (SaveWordDocument).
// After a failed command the record is ended in a defined state: the style switches turned on are
// turned off again (and, when the word processor did not take that either, before the next
// record). Then a single-record job throws PrintOutputError with kWordPrintFailedMessage; in an
// all-records job WinWordFailed stays set, and the loop reports it after the record
// (TakeWordFailure) and stops.
class WordRecordWriter final : public RecordWriter {
public:
    WordRecordWriter(const PrintJobMask& mask, bool singleRecordJob);

    void Begin(const QString& jobTitle) override;
    void WriteRecord(PrintRecord& record) override;
    void End() override {}
    void Abort() override {}

    // Writes one record; false when a command failed (the rest of the record is left out). A
    // condition that cannot be converted throws ConvertError after the styles were switched off.
    bool printrectodde(PrintRecord& record);

private:
    enum Style : uint8_t { Bold = 1, Italic = 2, Underline = 4, SmallCaps = 8 };
    bool Send(int16_t command);
    bool SendLong(int16_t command, int32_t value);
    bool SendText(const QString& text);
    bool SwitchOff(uint8_t style);
    bool SwitchOn(uint8_t style);
    bool AllOff();
    bool WriteFields(PrintRecord& record);

    const PrintJobMask& mask_;
    bool singleRecordJob_;
    WordCommand WordCmd;
    uint8_t styles_ = 0; // the four style flags: what the writer has switched on
};

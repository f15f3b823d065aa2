#pragma once
// The print job's file targets: Windows text (2), DOS text (3), LaTeX (4), RTF (5) and HTML (6).
// Each writer walks the job's mask for every record, takes each element's text from the record
// and writes it with its format's line and page breaks, styles and colours; the markup formats
// pass every character through their escape function.
//
// Text from the record is always escaped: a "|" in the data is the character itself. Only the
// mask's own texts (fixed texts and keyword separators) know the raw mode: a "|" there switches
// escaping off and on, is never written, and raw mode ends with the text that opened it.
// Characters outside 7-bit ASCII are written in their 7-bit form in raw mode too, so LaTeX, RTF and
// HTML files are plain ASCII. Control characters (other than the line ends a memo keeps) become a
// space in the markup formats.
//
// A file is written beside its final name and put in place only when it is complete (End, or Abort
// after a cancel, which still writes the trailer). A file that cannot be created or written raises
// PrintOutputError with a German text naming the file; the partial file is then discarded, also by
// the Abort that follows.
#include "printing/printrecord.h"

#include <QDateTime>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The escaped form of one Windows-1252 character with escaping on (the "|" is handled by the
// writers, not here). ansi2tex gives 7-bit LaTeX that compiles with pdflatex and the fonts of the
// base system; ansi2rtf "\" "{" "}" with a backslash and codes from 128 as \'hh; ansi2html the
// markup characters as entities and codes from 127 as &#<Unicode code point>;. Control characters
// (codes below 32, 127 and the five codes cp1252 leaves undefined) give a space.
std::string_view ansi2tex(uint8_t ch);
std::string_view ansi2rtf(uint8_t ch);
std::string_view ansi2html(uint8_t ch);

// Reduces the record's memo to one paragraph: a carriage return becomes a space, the other codes
// up to 13 (NUL included) are dropped; MemoSize becomes the length kept.
void memoohneenter(PrintRecord& record);

// The byte of a character in Windows-1252 ('?' for a character it cannot hold) and in the DOS
// code page 850.
uint8_t AnsiByteOutsideLatin1(char16_t u);
inline uint8_t AnsiByte(QChar ch)
{
    const char16_t u = ch.unicode();
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) ? static_cast<uint8_t>(u) : AnsiByteOutsideLatin1(u);
}
QByteArray ansitooem(const QString& text);

// The German texts of the output file failures.
QString OutputCreateMessage(const QString& fileName);
QString OutputWriteMessage(const QString& fileName);
// The program directory without a trailing "/" + "/karto.dat nicht gefunden. ..." (OK and Help,
// help context 9999).
QString RtfHeaderMissingMessage(const QString& exeDir);
inline constexpr int kRtfHeaderHelpContext = 9999;

// The RTF opening is missing or unreadable. Raised by Begin before the output file is created.
class RtfHeaderMissingError : public PrintOutputError {
public:
    using PrintOutputError::PrintOutputError;
};

// What the writers share: the file, its buffer, the walk through the mask. The format hooks write
// the header, trailer, breaks, styles, colours and escaped text.
class FileRecordWriter : public RecordWriter {
public:
    FileRecordWriter(const PrintJobMask& mask, const QString& fileName);
    ~FileRecordWriter() override;

    void Begin(const QString& jobTitle) override;
    void WriteRecord(PrintRecord& record) override;
    void End() override;
    void Abort() override;

    // The time written into the headers; the current time when not set.
    void SetPrintTime(const QDateTime& time) { printTime_ = time; }

protected:
    // How a text reaches the output: from the record (always escaped) or from the mask (raw mode).
    enum class Origin { Record, Mask };

    virtual void BeforeOpen() {} // runs before the file is created (may throw)
    virtual void WriteHeader() {}
    virtual void WriteTrailer() {}
    virtual void PageBreak() = 0;
    virtual void LineBreak() = 0;
    virtual void OpenField(const MaskField&) {}
    virtual void CloseField(const MaskField&) {}
    // A run of text, escaping on or off; a run of a memo's text, keeping its line ends or not.
    virtual void PutRun(const QChar* text, qsizetype n, bool escaping) = 0;
    virtual void PutMemo(const QChar* text, qsizetype n, bool keepBreaks) = 0;
    // Whether the format shows small capitals itself (then the authors are not capitalised).
    virtual bool SmallCapsStyle() const { return false; }
    // Whether "|" in a mask text switches raw mode (the markup formats; plain text writes it).
    virtual bool HasRawMode() const { return true; }

    // Room for n more bytes at the end of the output; Wrote(end) keeps the bytes up to end.
    char* Room(size_t n)
    {
        if (used_ + n > buf_.size())
            Grow(n);
        return buf_.data() + used_;
    }
    void Wrote(const char* end) { used_ = static_cast<size_t>(end - buf_.data()); }
    void Put(std::string_view bytes)
    {
        char* dst = Room(bytes.size());
        std::memcpy(dst, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void PutLine(std::string_view bytes); // bytes and CR LF
    void PutText(QStringView text, Origin origin);
    void PutSpace();
    QString HeaderStamp() const; // date "  " time

    // The record through the mask: the shared course of every format (printrectowinfile and the
    // three markup writers are this walk with their hooks).
    void WriteFields(PrintRecord& record);

private:
    void Grow(size_t n);
    void Flush();
    void Fail(const QString& message);
    void Commit();

    PrintJobMask mask_;
    QString fileName_;
    std::unique_ptr<QSaveFile> file_;
    std::vector<char> buf_;
    size_t used_ = 0;
    QDateTime printTime_;
    bool failed_ = false;
    bool finished_ = false;
    bool smallCaps_ = false;
};

// Targets 2 and 3: plain text, one line end per line or page break; Windows text in cp1252, DOS
// text with every character (the mask's texts as well) in code page 850.
class TextFileWriter : public FileRecordWriter {
public:
    enum class CodePage { Windows, Dos };
    TextFileWriter(const PrintJobMask& mask, const QString& fileName, CodePage page);
    void printrectowinfile(PrintRecord& record) { WriteFields(record); }

protected:
    void PageBreak() override;
    void LineBreak() override;
    void PutRun(const QChar* text, qsizetype n, bool escaping) override;
    void PutMemo(const QChar* text, qsizetype n, bool keepBreaks) override;
    bool HasRawMode() const override { return false; }

private:
    CodePage page_;
};

// Target 4: a LaTeX document in 7-bit ASCII. Bold, italic and small capitals are the font series
// and shape declarations (so they combine); underlining is set word by word, so it breaks across
// lines and paragraphs.
class LatexFileWriter : public FileRecordWriter {
public:
    using FileRecordWriter::FileRecordWriter;
    void printrectotexfile(PrintRecord& record) { WriteFields(record); }

protected:
    void WriteHeader() override;
    void WriteTrailer() override;
    void PageBreak() override;
    void LineBreak() override;
    void OpenField(const MaskField& field) override;
    void CloseField(const MaskField& field) override;
    void PutRun(const QChar* text, qsizetype n, bool escaping) override;
    void PutMemo(const QChar* text, qsizetype n, bool keepBreaks) override;
    bool SmallCapsStyle() const override { return true; }

private:
    void PutUnderlined(const QChar* text, qsizetype n, bool escaping, bool keepBreaks);
    void EndWord();
    int openBraces_ = 0;
    bool underline_ = false;
    bool inWord_ = false;
};

// Target 5: RTF behind the opening copied from karto.dat (font table, the 16 colours); the trailer
// closes the document's group.
class RtfFileWriter : public FileRecordWriter {
public:
    RtfFileWriter(const PrintJobMask& mask, const QString& fileName, const QString& headerFile);
    void Printrectortffile(PrintRecord& record) { WriteFields(record); }

protected:
    void BeforeOpen() override;
    void WriteHeader() override;
    void WriteTrailer() override;
    void PageBreak() override;
    void LineBreak() override;
    void OpenField(const MaskField& field) override;
    void CloseField(const MaskField& field) override;
    void PutRun(const QChar* text, qsizetype n, bool escaping) override;
    void PutMemo(const QChar* text, qsizetype n, bool keepBreaks) override;
    bool SmallCapsStyle() const override { return true; }

private:
    QString headerFile_;
    QByteArray header_;
};

// Target 6: an HTML document that declares its encoding.
class HtmlFileWriter : public FileRecordWriter {
public:
    using FileRecordWriter::FileRecordWriter;
    void printrectohtmlfile(PrintRecord& record) { WriteFields(record); }

protected:
    void WriteHeader() override;
    void WriteTrailer() override;
    void PageBreak() override;
    void LineBreak() override;
    void OpenField(const MaskField& field) override;
    void CloseField(const MaskField& field) override;
    void PutRun(const QChar* text, qsizetype n, bool escaping) override;
    void PutMemo(const QChar* text, qsizetype n, bool keepBreaks) override;
};

// The writer of print target 2..6 into fileName; exeDir is the program file's directory (where
// karto.dat lies). Null for any other target.
std::unique_ptr<FileRecordWriter> MakeFileWriter(int target, const PrintJobMask& mask,
                                                 const QString& fileName, const QString& exeDir);

#pragma once
// TQBE: the data set whose records are the answer of a QBE text. Opening it runs the text on
// the table the text names and, when AnswerTable is set, copies the answer into a new dBase
// table of that name (engine/qbe_run.h), which is closed again so that its user (the browse
// window) can open it exclusively. The main window owns one as QBE1 with AnswerType ttDBase;
// the query palette fills its lines and AnswerTable and opens it.
//
// Lines are cp1252 bytes, paths the file system's bytes; error messages are UTF-8.
#include "engine/session.h"
#include "platform/ldtable.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TQBE {
public:
    // The session must outlive the component. Afterwards: no lines, AnswerTable "", the three
    // flags false, AnswerType ttParadox (QBE1 is set to ttDBase by its owner).
    explicit TQBE(engine::Session& session);
    ~TQBE();
    TQBE(const TQBE&) = delete;
    TQBE& operator=(const TQBE&) = delete;

    // The QBE text, one entry per line; assigning copies the lines.
    std::vector<std::string>& QBE() { return qbe_; }
    const std::vector<std::string>& QBE() const { return qbe_; }
    void SetQBE(const std::vector<std::string>& lines) { qbe_ = lines; }

    // Path of the answer table without or with extension (".dbf" is added when it has none), or
    // ":ALIAS:name" for a table in an alias's directory; "" keeps the answer in the data set only.
    const std::string& AnswerTable() const { return answer_table_; }
    void SetAnswerTable(const std::string& name) { answer_table_ = name; }
    // The answer's table type: ttDBase, or ttDefault for a name ending in ".dbf" or without
    // extension; the others are refused when the data set opens.
    TTableType AnswerType() const { return answer_type_; }
    void SetAnswerType(TTableType type) { answer_type_ = type; }
    // Empty integer fields count as 0 in comparisons.
    bool BlankasZero() const { return blank_as_zero_; }
    void SetBlankasZero(bool on) { blank_as_zero_ = on; }
    // Kept for their owners; the answer is always a copy and the engine needs no helper tables.
    bool RequestLive() const { return request_live_; }
    void SetRequestLive(bool on) { request_live_ = on; }
    bool AuxTables() const { return aux_tables_; }
    void SetAuxTables(bool on) { aux_tables_ = on; }

    // Opening runs the text (CreateQbeCursor). It throws engine::Error with the engine's message,
    // leaving the data set closed: for a text outside what the query builder writes, a missing
    // table or field, an answer table in use, a refused answer type or alias, or a failure while
    // the answer is written (then no answer table is left; an old one is gone). Opening an open
    // data set does nothing. Closing keeps the answer table on disk.
    bool Active() const { return active_; }
    void SetActive(bool on);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // While open: the answer's records, as record numbers of the table the text names, in
    // record order (the answer table holds them in this order).
    uint64_t RecordCount() const { return recnos_.size(); }
    const std::vector<uint32_t>& AnswerRecNos() const { return recnos_; }
    // While open: the table the text ran on.
    const std::string& SourceTable() const { return source_; }

    // ":ALIAS:rest" → the alias's directory + "/" + rest (text before the first colon dropped);
    // a name with fewer than two colons, or an empty alias, is returned unchanged.
    std::string ExpandAliasTableName(const std::string& name) const;
    // The directory of an alias; throws engine::Error "Alias <alias> doesnt exist" or
    // "Alias path from <alias> invalid" (no directory). Aliases compare without regard to case.
    std::string GetAliasPath(const std::string& alias) const;
    // Registers (or with an empty path: registers without directory) an alias of the database
    // layer. The program registers none.
    void SetAliasPath(const std::string& alias, const std::string& path);

private:
    // Runs the text and writes the answer table; fills the open state.
    void CreateQbeCursor();

    engine::Session& session_;
    std::string answer_table_;
    TTableType answer_type_ = TTableType::ttParadox;
    bool blank_as_zero_ = false;
    bool aux_tables_ = false;
    bool request_live_ = false;
    std::vector<std::string> qbe_;
    std::map<std::string, std::string> aliases_; // upper-case name → directory

    bool active_ = false;
    std::vector<uint32_t> recnos_;
    std::string source_;
};

#pragma once
// An engine session: the entry to tables. Opens cursors, creates, deletes and renames tables.
//
// Table names: ".dbf" is added when a name has no extension, and a file that does not exist
// with the exact name is found in another letter case (Btitel.dbf / BTITEL.DBF); companions
// (.dbt, .mdx) are found the same way.
#include "engine/cursor.h"
#include "engine/env.h"
#include "engine/index_hook.h"
#include "engine/layout.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Session {
public:
    // Tables with production indexes (.mdx, engine/production_index.h).
    explicit Session(Env& env = Env::Default());
    // `indexes` (not owned, must outlive the session) creates and attaches production
    // indexes; nullptr: tables carry no index.
    Session(Env& env, IndexProvider* indexes);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Env& env() { return env_; }

    // A cursor on the table, on its first record in the order of `index_tag` (record order when
    // empty). Errors as Table::Open, and "Index nicht gefunden: TAG". `expected_tags`: the tags
    // the caller knows the table to have; used only to rebuild a production index whose own
    // tag list is lost (engine/production_index.h).
    std::unique_ptr<Cursor> Open(const std::string& path, ShareMode mode = ShareMode::Shared,
                                 const std::string& index_tag = {},
                                 const std::vector<IndexDef>& expected_tags = {});

    // Creates an empty table (and its memo file when a field is a memo; its production index
    // through the provider when tags are given). An existing table is an error unless `replace`:
    // then it is replaced with its companions, all its records lost; "Tabelle ist in Gebrauch"
    // while anyone has it open. Throws engine::Error for an invalid definition (nothing written).
    void CreateTable(const std::string& path, const TableDef& def, bool replace = false);

    // Remove / rename a table with its companions; both need the table closed everywhere
    // ("Tabelle ist in Gebrauch"). Rename refuses an existing target ("Tabelle existiert bereits").
    void DeleteTable(const std::string& path);
    void RenameTable(const std::string& from, const std::string& to);

    // The read-only file a full scan of the table at `path` (resolved) reads through
    // (engine/record_scan.h). The session keeps the one it handed out last, open with its memory
    // map, so that the next scan of that file finds its pages mapped as a page cache would; a file
    // replaced or renamed since is opened anew, deleting or renaming a table lets it go, and a
    // file that does not map is not kept.
    std::shared_ptr<File> ScanFile(const std::string& path);

private:
    Env& env_;
    std::shared_ptr<File> scan_file_;
    std::string scan_path_;
    std::unique_ptr<IndexProvider> own_indexes_;
    IndexProvider* indexes_;
};

} // namespace engine

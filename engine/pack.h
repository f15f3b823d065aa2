#pragma once
// Packing a table: its records without the deleted ones and its memos without unused blocks,
// written to new files that replace the old ones only when complete.
//
// Protocol (engine/FORMAT.md, "Table (.dbf)", "Pack"): the new memo file "<name>.dbt.pk" is created first,
// then the new table "<name>.dbf.pk" (locked exclusively from the start, so nobody opens it early). Both are
// synced; then the memo file is renamed into place (the commit point), then the table. A crash before the
// memo rename leaves the old table intact; a crash between the two renames is finished by the next open,
// which renames the complete new table into place.
#include "engine/env.h"

#include <string>

namespace engine {

class Table;

class Packer {
public:
    explicit Packer(Table& table) : table_(table) {}
    // Needs an exclusive, writable open. On failure before the commit point the table is as
    // it was and the new files are removed.
    void Run();

private:
    Table& table_;
};

// Run before a table is opened: completes or undoes a pack that a crash interrupted. Throws
// "Tabelle ist exklusiv geöffnet" while another open is packing the table.
void RecoverInterruptedPack(Env& env, const std::string& dbf_path);

} // namespace engine

#pragma once
// Copying one literature record into another table.
#include "platform/dataset.h"
#include "platform/ttable.h"

// Copies the current record of `source` into the record that `target` is inserting or editing:
// every field by name as text, AUFLAGE as an integer and the memo through a memo transfer file
// (MemoTransferFile). Nulls stay null. Does not post. Throws engine::Error (the target keeps the
// fields set so far; the caller cancels).
void CopyRecordFields(TDataSet& source, TDataSet& target);

// The same copy as a new record of a table of `layout`, for writers that append many records at
// once (engine::BulkAppend): the memo taken as its bytes. Throws engine::Error as CopyRecordFields.
engine::Record CopiedRecord(TDataSet& source, const std::shared_ptr<const engine::Layout>& layout);

enum class CopyResult { Copied, AlreadyInTarget };

// The drop of a record on a browse window: unless `target` already holds a record equal to the
// current record of `source` (FindIdenticalRecord, looked up in TITEL order), appends a copy
// (CopyRecordFields), posts it and saves the table's changes at once. The target's tag is put back
// afterwards in every case. Throws engine::Error (the insert cancelled, the tag put back).
CopyResult CopyRecordInto(TDataSet& source, TTable& target);

#pragma once
// Copying one literature record into another table.
#include "platform/dataset.h"

// Copies the current record of `source` into the record that `target` is inserting or editing:
// every field by name as text, AUFLAGE as an integer and the memo through a memo transfer file
// (MemoTransferFile). Nulls stay null. Does not post. Throws engine::Error (the target keeps the
// fields set so far; the caller cancels).
void CopyRecordFields(TDataSet& source, TDataSet& target);

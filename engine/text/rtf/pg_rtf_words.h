// The reader's handler of each control word, by the word's table index (null: no handler).
#pragma once

#include "pg_rtf_control_word_table.h"

extern const PgRtfWordHandler kPgRtfWordHandlers[PgRtfControlWordTable::kCount];

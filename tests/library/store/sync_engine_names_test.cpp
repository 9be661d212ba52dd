/*
 * Checks two name rules of the store, row by row. originalStem strips sync-engine conflict markers
 * back to the stem a copy came from, and leaves near misses as the user named them. isTransferName
 * picks out names of files that a sync engine or editor is still writing. SCOPED_TRACE tags each
 * failure with the input of its row.
 */
#include "library/store/sync_engine_names.h"

#include <gtest/gtest.h>

namespace pairwell::photos {
namespace {

TEST(SyncEngineNames, AConflictCopyIsKnownByTheStemItWasCopiedFrom) {
  struct Row {
    const char* stem;
    const char* original;
  };
  // Chained markers unwind to the first stem, so the fourth row loses both suffixes. A stem with
  // its own " (2)" keeps it. A lower-case device tag, a short date or a marker with no stem before
  // it is no conflict copy.
  const Row rows[] = {
      {"IMG_0002", "IMG_0002"},
      {"IMG_0002.sync-conflict-20261217-184231-H6BYFT5", "IMG_0002"},
      {"IMG_0002 (2).sync-conflict-20261217-184231-H6BYFT5", "IMG_0002 (2)"},
      {"IMG_0002.sync-conflict-20261217-184231-H6BYFT5.sync-conflict-20261218-000000-ABCDEF7",
       "IMG_0002"},
      {"IMG_0002 (conflicted copy 2026-12-17 184231)", "IMG_0002"},
      {"IMG_0002 (conflicted copy Ana 2026-12-17 184231)", "IMG_0002"},
      {"IMG_0002_conflict-20261217-184231", "IMG_0002"},
      {"海边 (conflicted copy 2026-12-17 184231)", "海边"},
      // Near misses: a name the user chose stays as it is.
      {"IMG_0002.sync-conflict-2026-H6BYFT5", "IMG_0002.sync-conflict-2026-H6BYFT5"},
      {"IMG_0002.sync-conflict-20261217-184231-h6byft5",
       "IMG_0002.sync-conflict-20261217-184231-h6byft5"},
      {".sync-conflict-20261217-184231-H6BYFT5", ".sync-conflict-20261217-184231-H6BYFT5"},
      {"IMG_0002 (copy)", "IMG_0002 (copy)"},
      {"IMG_0002 (2)", "IMG_0002 (2)"},
      {"IMG_0002_conflict-2026", "IMG_0002_conflict-2026"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stem);
    EXPECT_EQ(originalStem(row.stem), row.original);
  }
}

TEST(SyncEngineNames, FilesOnTheirWayAreKnownByName) {
  struct Row {
    const char* name;
    bool transfer;
  };
  // The syncthing prefixes count only with ".tmp" at the end, and ".tmp" alone does not count, so
  // a finished file named like a temporary one stays visible. A conflict copy with its extension
  // is also a finished file.
  const Row rows[] = {
      {".syncthing.IMG_0002.MOV.tmp", true},
      {"~syncthing~IMG_0002.MOV.tmp", true},
      {".~lock.IMG_0002.JPG#", true},
      {"IMG_0002.MOV.part", true},
      {"IMG_0002.MOV", false},
      {"IMG_0002.tmp", false},
      {".syncthing.IMG_0002.MOV", false},
      {"IMG_0002.sync-conflict-20261217-184231-H6BYFT5.JPG", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(isTransferName(row.name), row.transfer);
  }
}

}  // namespace
}  // namespace pairwell::photos

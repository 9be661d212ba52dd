#pragma once

#include <optional>
#include <string>
#include <vector>

#include "library/photo_library.h"
#include "library/store/change_set_writer.h"
#include "library/store/folder_access.h"

namespace pairwell::photos {

// The requests for `pairs`, which go as they are turned, so a big set is not held twice.
std::vector<RequestedLivePhoto> requestsFor(std::vector<LivePhotoPair> pairs);

// Writes every requested Live Photo into its day folder of `library` (the day it was taken, or
// target.dayFolder), all together or not at all, and returns where each one is, in request order:
// 1. A Live Photo whose photo and movie are byte for byte those of one already in the library,
//    on any day and under any name (found by sizes and digest in the catalogue, which is first
//    brought up to date with the folders that changed, and confirmed by comparing bytes), or of
//    an earlier request of this set, is not written again: it is "kept", where it is.
// 2. The others are copied (an unpacked source on the library's file system is hard-linked
//    instead) into a staging folder inside the library; when each was taken is read from its
//    halves' headers (media::captureMomentOf), which chooses its day folder; each staged pair's
//    sizes and digest go into the catalogue at once, for other writers to see. Then this set's
//    files, and only they, are flushed.
// 3. Their names are reserved and the placements recorded durably in the catalogue, with their
//    moments: each Live Photo takes the photo's stem, or "stem (2)", "stem (3)" ... when a Live
//    Photo or file of its day folder has that stem in any letter case, shortened to fit 255
//    bytes; both halves keep their extensions.
// 4. The files are moved into their day folders without replacing anything, the movie first.
// Other writers, in this process or another, never make a Live Photo appear twice: content
// that another live set has staged first, or is placing, is waited for (options.progress hears
// ProgressStep::waiting) and then kept where that set put it, or staged here if that set died.
// Until step 3 is done, `target.stop` (and the options' cancellation) roll the set back and throw
// Cancelled; after it the set finishes. Other failures roll it back and throw Error (or
// sqlite::Error) with a readable message; a set that never reached step 3 is removed even when
// the disk is full. A set cut off by a crash is finished or rolled back by the next opening of
// the library. Sources are only read (or linked, never changed but for the mode of a linked
// unpacked copy), each opened once (see SourceOpener); a day folder that is a link is refused
// (Error), and so is a library or day folder without write permission (AccessRefused). The disk's
// cache is emptied on `target.workers` while copying (see CopySession).
std::vector<Placement> applyChangeSet(const FileLocation& library,
                                      const std::vector<RequestedLivePhoto>& requests,
                                      const ChangeSetTarget& target);

}  // namespace pairwell::photos

#include "library/store/cache_flusher.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "library/store/test_files.h"

namespace pairwell::photos {
namespace {

TEST(CacheFlusherTest, FlushesOneFileAtATimeWhateverTheCallerClosesMeanwhile) {
  testing::TemporaryFolder temporary;
  testing::writeFile(temporary.path() / "IMG.MOV", "movie");
  ThreadPool workers(1);
  CacheFlusher flusher(&workers);
  EXPECT_FALSE(flusher.flushSoon(-1));

  int accepted = 0;
  for (int i = 0; i < 50; ++i) {
    UniqueFd file(::open((temporary.path() / "IMG.MOV").c_str(), O_RDONLY | O_CLOEXEC));
    // Refused while one is under way; the file may go at once either way.
    accepted += flusher.flushSoon(file.get()) ? 1 : 0;
  }
  EXPECT_GE(accepted, 1);
  // Leaving the scope waits for the flush under way.
}

}  // namespace
}  // namespace pairwell::photos

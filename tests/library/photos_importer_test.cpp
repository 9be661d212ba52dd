/*
 * Tests PhotosImporter against a RecordingPhotoLibrary and a ManualQueue that stands for the main
 * queue. The library holds every answer until the test runs it. Each test starts an import, lets
 * the library answer with runAll, then drains the main queue. It then checks what the library was
 * handed (access requests, change sets and options) and the ImportResult that came back. Results
 * reach `results_` only through the callback that start passes, and onlyError turns the single
 * result's error back into an ImporterError for inspection.
 */
#include "library/photos_importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "library/recording_photo_library.h"
#include "support/manual_queue.h"

namespace pairwell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Leaves the identifier and both origins at their defaults, so only the two file locations are
// set.
LivePhotoPair pair(const std::string& photo, const std::string& video) {
  return LivePhotoPair{FileLocation(photo), FileLocation(video)};
}

class PhotosImporterTest : public ::testing::Test {
 protected:
  // Starts an import whose results are collected in `results_`.
  void start(std::vector<LivePhotoPair> pairs) {
    importer_.importPairs(std::move(pairs),
                          [this](ImportResult result) { results_.push_back(std::move(result)); });
  }

  // Lets the library answer everything, then runs the main queue.
  void finish() {
    // The library's answers are what post the result onto mainQueue_, so draining before this
    // would find nothing to deliver.
    library_.runAll();
    mainQueue_.drain();
  }

  // Expects exactly one result, rethrows its error and copies it into caught_ so the returned
  // reference outlives the catch block; an error of any other type escapes and fails the test.
  const ImporterError& onlyError() {
    EXPECT_EQ(results_.size(), 1u);
    try {
      std::rethrow_exception(results_.at(0).error());
    } catch (const ImporterError& error) {
      caught_ = error;
    }
    return *caught_;
  }

  photos::RecordingPhotoLibrary library_;
  ManualQueue mainQueue_;
  // Declared after library_ and mainQueue_ because members are built in declaration order and the
  // importer is constructed from both.
  PhotosImporter importer_{library_, mainQueue_};
  std::vector<ImportResult> results_;
  std::optional<ImporterError> caught_;
};

// Three pairs must go out as a single change set after a single access request. The middle pair's
// identifier and its two origins pass through unchanged, and the result counts three with one
// placement per pair.
TEST_F(PhotosImporterTest, AddsEveryPairAsOneChangeSetInListOrderWithWhereEachCameFrom) {
  // The photo and the video carry different origins, a walked folder and an unpacked one, to show
  // each half keeps its own.
  FileOrigin walked{std::make_shared<const FileLocation>("/in"), Unpacked::no};
  FileOrigin unpacked{std::make_shared<const FileLocation>("/tmp/run/A1"), Unpacked::yes};
  start({pair("/in/a.jpg", "/in/a.mov"),
         LivePhotoPair{FileLocation("/in/b.HEIC"), FileLocation("/tmp/run/A1/other.MOV"),
                       "3F2504E0", walked, unpacked},
         pair("/in/c.jpeg", "/in/c.mov")});
  finish();

  EXPECT_EQ(library_.accessRequests(), 1u);
  ASSERT_EQ(library_.changeSets().size(), 1u);
  std::vector<LivePhotoPair> handed = library_.changeSets()[0];
  ASSERT_EQ(handed.size(), 3u);
  EXPECT_EQ(handed[1].photo, "/in/b.HEIC");
  EXPECT_EQ(handed[1].video, "/tmp/run/A1/other.MOV");
  EXPECT_EQ(handed[1].identifier, "3F2504E0");
  EXPECT_EQ(handed[1].photoOrigin, walked);
  EXPECT_EQ(handed[1].videoOrigin, unpacked);
  EXPECT_EQ(handed[2].photo, "/in/c.jpeg");
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].succeeded());
  EXPECT_EQ(results_[0].count(), 3);
  EXPECT_EQ(results_[0].placements().size(), 3u);
  EXPECT_EQ(results_[0].placements()[1],
            (photos::Placement{photos::Placement::Outcome::added, "/in/b.HEIC",
                               "/tmp/run/A1/other.MOV"}));
}

// Zero pairs still go through an access request and an empty change set, and the import succeeds
// with a count of 0.
TEST_F(PhotosImporterTest, EmptyListStillAsksAndSucceedsWithZero) {
  start({});
  finish();

  EXPECT_EQ(library_.accessRequests(), 1u);
  ASSERT_EQ(library_.changeSets().size(), 1u);
  EXPECT_THAT(library_.changeSets()[0], IsEmpty());
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].succeeded());
  EXPECT_EQ(results_[0].count(), 0);
}

// `name` becomes the test's suffix, `error` is what the library's change set fails with, and
// `message` is the payload expected from the importer.
struct FailureCase {
  const char* name;
  std::exception_ptr error;
  const char* message;
};

class PhotosImporterFailureTest : public PhotosImporterTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

// With two pairs handed over, the failed set still yields a count of 0. The description is the
// fixed prefix followed by the payload.
TEST_P(PhotosImporterFailureTest, FailedChangeSetCarriesTheLibrarysDescription) {
  library_.setChangeError(GetParam().error);
  start({pair("/in/a.jpg", "/in/a.mov"), pair("/in/b.jpg", "/in/b.mov")});
  finish();

  const ImporterError& error = onlyError();
  EXPECT_EQ(error.kind(), ImporterError::Kind::photosFailed);
  EXPECT_EQ(error.payload(), GetParam().message);
  EXPECT_EQ(results_[0].errorDescription(), std::string("写入“照片”失败：") + GetParam().message);
  EXPECT_EQ(results_[0].count(), 0);
}

// The program's own Error keeps its text. A std::runtime_error's text is replaced by a fixed
// message, and a std::system_error joins its text with a message for its error code.
INSTANTIATE_TEST_SUITE_P(
    Failures, PhotosImporterFailureTest,
    ::testing::Values(
        FailureCase{"withError", std::make_exception_ptr(Error("磁盘已满")), "磁盘已满"},
        FailureCase{"withAnotherLibrarysEnglish",
                    std::make_exception_ptr(std::runtime_error("disk I/O error")), "未知错误"},
        FailureCase{
            "withSystemError",
            std::make_exception_ptr(std::system_error(
                std::make_error_code(std::errc::no_space_on_device), "无法复制“/in/a.jpg”")),
            "无法复制“/in/a.jpg”：磁盘空间不足"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotosImporterTest, HandsOnProgressAndCancellation) {
  auto cancellation = std::make_shared<Cancellation>();
  int heard = 0;
  importer_.importPairs(
      {pair("/in/a.jpg", "/in/a.mov")},
      [this](ImportResult result) { results_.push_back(std::move(result)); },
      ImportOptions{[&heard](const Progress&) { ++heard; }, cancellation});
  finish();

  ASSERT_EQ(library_.changeOptions().size(), 1u);
  EXPECT_EQ(library_.changeOptions()[0].cancellation, cancellation);
  // Calling the recorded progress function directly proves it is the caller's own, so `heard` goes
  // from 0 to 1.
  library_.changeOptions()[0].progress(Progress{});
  EXPECT_EQ(heard, 1);
}

// Requesting cancellation before the library answers makes the recording library fail the set with
// Cancelled. That must arrive as Cancelled and not wrapped as an ImporterError.
TEST_F(PhotosImporterTest, ACancelledImportFailsWithCancelledNotAsALibraryFailure) {
  auto cancellation = std::make_shared<Cancellation>();
  importer_.importPairs(
      {pair("/in/a.jpg", "/in/a.mov")},
      [this](ImportResult result) { results_.push_back(std::move(result)); },
      ImportOptions{{}, cancellation});
  cancellation->request();
  finish();

  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].succeeded());
  EXPECT_THROW(std::rethrow_exception(results_[0].error()), Cancelled);
}

TEST_F(PhotosImporterTest, ResultArrivesOnlyThroughTheMainQueueAndOnce) {
  start({pair("/in/a.jpg", "/in/a.mov")});
  EXPECT_EQ(library_.accessRequests(), 1u);

  // The access answer and the change set's have both run, yet nothing is delivered.
  library_.runAll();
  EXPECT_THAT(results_, IsEmpty());
  // Running the library queued exactly one delivery on the main queue and did not run it.
  EXPECT_EQ(mainQueue_.pendingCount(), 1u);

  mainQueue_.drain();
  EXPECT_EQ(results_.size(), 1u);
  // Nothing is left to answer, so a second round must not deliver the result again.
  library_.runAll();
  mainQueue_.drain();
  EXPECT_EQ(results_.size(), 1u);
}

// A denial must stop the import before any change set is made. The folder becomes the payload, and
// the description includes the meaning of EROFS.
TEST_F(PhotosImporterTest, ADenialNamesTheFolderAndWhyWhenTheLibrarySays) {
  library_.setAccessDenial(photos::AccessDenial{"/home/u/Pictures/Pairwell", EROFS});
  start({pair("/in/a.jpg", "/in/a.mov")});
  finish();

  EXPECT_THAT(library_.changeSets(), IsEmpty());
  EXPECT_EQ(onlyError().kind(), ImporterError::Kind::photosDenied);
  EXPECT_EQ(onlyError().payload(), "/home/u/Pictures/Pairwell");
  EXPECT_EQ(
      results_[0].errorDescription(),
      "没有获得“照片”写入权限。无法写入文件夹“/home/u/Pictures/Pairwell”：文件系统是只读的。");
}

TEST_F(PhotosImporterTest, DeniedResultAlsoWaitsForTheMainQueue) {
  library_.setAccessDenial(photos::AccessDenial{"/home/u/Pictures/Pairwell", EACCES});
  start({pair("/in/a.jpg", "/in/a.mov")});
  library_.runAll();
  EXPECT_THAT(results_, IsEmpty());

  // drain returns how many tasks it ran, here only the denial's delivery.
  EXPECT_EQ(mainQueue_.drain(), 1u);
  EXPECT_EQ(results_.size(), 1u);
}

// The importer is destroyed before the library answers, yet both calls complete, each with its own
// count and in the order started.
TEST_F(PhotosImporterTest, CallsInFlightOutliveTheImporterAndStayApart) {
  std::vector<std::int64_t> counts;
  {
    PhotosImporter shortLived(library_, mainQueue_);
    for (int n : {2, 1}) {
      // Holds `n` copies of the same pair, so the two imports report counts of 2 and 1.
      std::vector<LivePhotoPair> pairs(static_cast<std::size_t>(n), pair("/in/a.jpg", "/in/a.mov"));
      shortLived.importPairs(pairs,
                             [&counts](ImportResult result) { counts.push_back(result.count()); });
    }
  }
  finish();

  EXPECT_THAT(counts, ElementsAre(2, 1));
}

}  // namespace
}  // namespace pairwell

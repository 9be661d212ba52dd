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

LivePhotoPair pair(const std::string& photo, const std::string& video) {
  return LivePhotoPair{FileLocation(photo), FileLocation(video), std::nullopt};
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
    library_.runAll();
    mainQueue_.drain();
  }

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
  PhotosImporter importer_{library_, mainQueue_};
  std::vector<ImportResult> results_;
  std::optional<ImporterError> caught_;
};

struct StatusCase {
  const char* name;
  photos::AuthorizationStatus status;
  bool writes;
};

class PhotosImporterStatusTest : public PhotosImporterTest,
                                 public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PhotosImporterStatusTest, OnlyAuthorizedAndLimitedWrite) {
  library_.setStatus(GetParam().status);
  start({pair("/in/IMG_1.JPG", "/in/IMG_1.MOV")});
  finish();

  if (GetParam().writes) {
    EXPECT_THAT(library_.log(),
                ElementsAre("requestAuthorization addOnly", "performChanges",
                            "creationRequestForAsset", "addResource photo /in/IMG_1.JPG move=no",
                            "addResource pairedVideo /in/IMG_1.MOV move=no"));
    ASSERT_EQ(results_.size(), 1u);
    EXPECT_TRUE(results_[0].succeeded());
    EXPECT_EQ(results_[0].count(), 1);
    EXPECT_THAT(results_[0].assets(), ElementsAre(ImportedAsset{ImportedAsset::Outcome::added,
                                                                FileLocation("/in/IMG_1.JPG"),
                                                                FileLocation("/in/IMG_1.MOV")}));
  } else {
    EXPECT_THAT(library_.log(), ElementsAre("requestAuthorization addOnly"));
    EXPECT_EQ(onlyError().kind(), ImporterError::Kind::photosDenied);
    EXPECT_EQ(results_[0].errorDescription(), "没有获得“照片”写入权限。");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PhotosImporterStatusTest,
    ::testing::Values(StatusCase{"notDetermined", 0, false}, StatusCase{"restricted", 1, false},
                      StatusCase{"denied", 2, false}, StatusCase{"authorized", 3, true},
                      StatusCase{"limited", 4, true}, StatusCase{"unknownFive", 5, false},
                      StatusCase{"unknownNegative", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotosImporterTest, WritesEveryPairInOneChangeSetInListOrder) {
  start({pair("/in/a.jpg", "/in/a.mov"), pair("/in/b.HEIC", "/in/other.MOV"),
         pair("/in/c.jpeg", "/in/c.mov")});
  finish();

  EXPECT_THAT(library_.log(),
              ElementsAre("requestAuthorization addOnly", "performChanges",
                          "creationRequestForAsset", "addResource photo /in/a.jpg move=no",
                          "addResource pairedVideo /in/a.mov move=no", "creationRequestForAsset",
                          "addResource photo /in/b.HEIC move=no",
                          "addResource pairedVideo /in/other.MOV move=no",
                          "creationRequestForAsset", "addResource photo /in/c.jpeg move=no",
                          "addResource pairedVideo /in/c.mov move=no"));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].succeeded());
  EXPECT_EQ(results_[0].count(), 3);
}

TEST_F(PhotosImporterTest, EmptyListStillAsksAndSucceedsWithZero) {
  start({});
  finish();

  EXPECT_THAT(library_.log(), ElementsAre("requestAuthorization addOnly", "performChanges"));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_TRUE(results_[0].succeeded());
  EXPECT_EQ(results_[0].count(), 0);
}

struct FailureCase {
  const char* name;
  std::exception_ptr error;
  const char* message;
};

class PhotosImporterFailureTest : public PhotosImporterTest,
                                  public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PhotosImporterFailureTest, FailedChangeSetCarriesTheLibrarysDescription) {
  library_.setChangeResult(false, GetParam().error);
  start({pair("/in/a.jpg", "/in/a.mov"), pair("/in/b.jpg", "/in/b.mov")});
  finish();

  const ImporterError& error = onlyError();
  EXPECT_EQ(error.kind(), ImporterError::Kind::photosFailed);
  EXPECT_EQ(error.payload(), GetParam().message);
  EXPECT_EQ(results_[0].errorDescription(), std::string("写入“照片”失败：") + GetParam().message);
  EXPECT_EQ(results_[0].count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PhotosImporterFailureTest,
    ::testing::Values(
        FailureCase{"withoutError", nullptr, "未知错误"},
        FailureCase{"withError", std::make_exception_ptr(Error("磁盘已满")), "磁盘已满"},
        FailureCase{"withAnotherLibrarysEnglish",
                    std::make_exception_ptr(std::runtime_error("disk I/O error")), "未知错误"},
        FailureCase{
            "withSystemError",
            std::make_exception_ptr(std::system_error(
                std::make_error_code(std::errc::no_space_on_device), "无法复制“/in/a.jpg”")),
            "无法复制“/in/a.jpg”：磁盘空间不足"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotosImporterTest, MarksOnlySourcesInsidePrivateFoldersAndHandsOnTheOptions) {
  auto cancellation = std::make_shared<Cancellation>();
  int heard = 0;
  ImportOptions options{{FileLocation("/tmp/run/A1"), FileLocation("/tmp/run/B2/")},
                        [&heard](const Progress&) { ++heard; },
                        cancellation};
  importer_.importPairs(
      {LivePhotoPair{FileLocation("/tmp/run/A1/x/IMG.JPG"), FileLocation("/tmp/run/B2/IMG.MOV"),
                     "3F2504E0"},
       pair("/tmp/run/A10/IMG.JPG", "/tmp/run/A1/../IMG.MOV"),
       pair("/tmp/run/A1", "/home/u/run/A1/IMG.MOV")},
      [this](ImportResult result) { results_.push_back(std::move(result)); }, options);
  finish();

  std::vector<photos::PrivateCopy> marks;
  std::vector<std::optional<std::string>> identifiers;
  for (const photos::ResourceCreationOptions& resource : library_.resourceOptions()) {
    marks.push_back(resource.privateCopy);
    identifiers.push_back(resource.contentIdentifier);
  }
  using photos::PrivateCopy;
  EXPECT_THAT(marks, ElementsAre(PrivateCopy::yes, PrivateCopy::yes, PrivateCopy::no,
                                 PrivateCopy::no, PrivateCopy::no, PrivateCopy::no));
  EXPECT_THAT(identifiers, ElementsAre("3F2504E0", std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt));
  ASSERT_EQ(library_.changeOptions().size(), 1u);
  EXPECT_EQ(library_.changeOptions()[0].cancellation, cancellation);
  library_.changeOptions()[0].progress(Progress{});
  EXPECT_EQ(heard, 1);
}

TEST_F(PhotosImporterTest, TellsForEachSourceTheFolderWhoseWalkListedIt) {
  ImportOptions options;
  options.privateFolders = {FileLocation("/tmp/run/A1")};
  options.inputs = {FileLocation("/home/u/Photos"), FileLocation("/home/u/Photos/Trip/../Day"),
                    FileLocation("/home/u/IMG_9.HEIC"),
                    FileLocation("/home/u/Photos/Day/IMG_1.JPG")};
  importer_.importPairs(
      {pair("/home/u/Photos/Trip/IMG_2.JPG", "/home/u/Photos/Day/IMG_2.MOV"),
       pair("/home/u/IMG_9.HEIC", "/tmp/run/A1/x/IMG_9.MOV"),
       pair("/home/u/Photos/Day/IMG_1.JPG", "/elsewhere/IMG_1.MOV")},
      [this](ImportResult result) { results_.push_back(std::move(result)); }, options);
  finish();

  std::vector<std::string> listedBelow;
  for (const photos::ResourceCreationOptions& resource : library_.resourceOptions()) {
    listedBelow.push_back(resource.listedBelow.native());
  }
  // The nearest walked folder; nothing for a file named itself, or one no walk can have listed.
  EXPECT_THAT(listedBelow,
              ElementsAre("/home/u/Photos", "/home/u/Photos/Day", "", "/tmp/run/A1", "", ""));
}

TEST_F(PhotosImporterTest, ACancelledImportFailsWithCancelledNotAsALibraryFailure) {
  auto cancellation = std::make_shared<Cancellation>();
  importer_.importPairs(
      {pair("/in/a.jpg", "/in/a.mov")},
      [this](ImportResult result) { results_.push_back(std::move(result)); },
      ImportOptions{{}, {}, cancellation});
  cancellation->request();
  finish();

  ASSERT_EQ(results_.size(), 1u);
  EXPECT_FALSE(results_[0].succeeded());
  EXPECT_THROW(std::rethrow_exception(results_[0].error()), Cancelled);
}

TEST_F(PhotosImporterTest, ResultArrivesOnlyThroughTheMainQueueAndOnce) {
  start({pair("/in/a.jpg", "/in/a.mov")});
  EXPECT_THAT(library_.log(), ElementsAre("requestAuthorization addOnly"));

  // Handler, change block and change-set completion have all run, yet nothing is delivered.
  library_.runAll();
  EXPECT_THAT(results_, IsEmpty());
  EXPECT_EQ(mainQueue_.pendingCount(), 1u);

  mainQueue_.drain();
  EXPECT_EQ(results_.size(), 1u);
  library_.runAll();
  mainQueue_.drain();
  EXPECT_EQ(results_.size(), 1u);
}

TEST_F(PhotosImporterTest, ADenialNamesTheFolderAndWhyWhenTheLibrarySays) {
  library_.setStatus(photos::statusDenied);
  library_.setAccessDenial(photos::AccessDenial{"/home/u/Pictures/Pairwell", EROFS});
  start({pair("/in/a.jpg", "/in/a.mov")});
  finish();

  EXPECT_EQ(onlyError().kind(), ImporterError::Kind::photosDenied);
  EXPECT_EQ(onlyError().payload(), "/home/u/Pictures/Pairwell");
  EXPECT_EQ(
      results_[0].errorDescription(),
      "没有获得“照片”写入权限。无法写入文件夹“/home/u/Pictures/Pairwell”：文件系统是只读的。");
}

TEST_F(PhotosImporterTest, DeniedResultAlsoWaitsForTheMainQueue) {
  library_.setStatus(photos::statusDenied);
  start({pair("/in/a.jpg", "/in/a.mov")});
  library_.runAll();
  EXPECT_THAT(results_, IsEmpty());

  EXPECT_EQ(mainQueue_.drain(), 1u);
  EXPECT_EQ(results_.size(), 1u);
}

TEST_F(PhotosImporterTest, CallsInFlightOutliveTheImporterAndStayApart) {
  std::vector<std::int64_t> counts;
  {
    PhotosImporter shortLived(library_, mainQueue_);
    for (int n : {2, 1}) {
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

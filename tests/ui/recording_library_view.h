#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/library_view.h"

namespace pairwell::testing {

// A library view for tests: keeps what the controller shows and tells, and the questions it asks,
// which wait until the test answers them.
class RecordingLibraryView : public LibraryView {
 public:
  void showLivePhotos(std::vector<photos::LibraryItem> items) override {
    shown = std::move(items);
    ++listings;
  }
  void select(const std::vector<std::size_t>& rows, std::size_t current) override {
    selected = rows;
    currentRow = current;
  }
  void showLarge(std::size_t row, const LargeCaption& caption) override {
    largeRow = row;
    largeCaption = caption;
  }
  void showDetails(const std::optional<std::vector<DetailLine>>& lines) override {
    details = lines;
  }
  void showGrid() override { largeRow.reset(); }
  void stopPlaying() override { ++stops; }
  void setStatusText(const std::string& text) override {
    status = text;
    statuses.push_back(text);
  }
  void showAlert(const AlertContents& alert) override { alerts.push_back(alert); }
  void showInformation(const std::string& text) override { information.push_back(text); }
  void askToTrash(const std::string& question, std::function<void()> confirmed) override {
    questions.push_back(question);
    confirmations_.push_back(std::move(confirmed));
  }
  void tellWhenReadable(int descriptor) override { readable = descriptor; }
  void askForFolder(const std::string& title, std::function<void(FileLocation)> chosen) override {
    folderTitles.push_back(title);
    folderAnswers_.push_back(std::move(chosen));
  }
  void askForChoice(const ChoiceQuestion& question,
                    std::function<void(std::size_t)> chosen) override {
    choiceQuestions.push_back(question);
    choiceAnswers_.push_back(std::move(chosen));
  }
  void showExportProgress(const std::optional<ExportShown>& shown) override {
    exportShown = shown;
    if (shown) {
      exportTexts.push_back(shown->text);
    }
  }

  // Answers the oldest folder question with `folder`, or cancels it (nullopt); false when none
  // waits.
  bool answerFolder(const std::optional<FileLocation>& folder) {
    return answerOldest(folderAnswers_, folder);
  }
  // Answers the oldest choice with the choice at `index`, or cancels it (nullopt); false when none
  // waits.
  bool answerChoice(std::optional<std::size_t> index) {
    return answerOldest(choiceAnswers_, index);
  }

  // Answers the oldest question: the user moves (true) or cancels; false when none waits.
  bool answer(bool move) {
    if (confirmations_.empty()) {
      return false;
    }
    std::function<void()> confirmed = std::move(confirmations_.front());
    confirmations_.erase(confirmations_.begin());
    if (move) {
      confirmed();
    }
    return true;
  }

  // The photo file names shown, in order.
  std::vector<std::string> photoNames() const {
    std::vector<std::string> names;
    for (const photos::LibraryItem& item : shown) {
      names.push_back(item.photoName);
    }
    return names;
  }

  std::vector<photos::LibraryItem> shown;
  std::size_t listings = 0;
  std::vector<std::size_t> selected;
  std::optional<std::size_t> currentRow;
  std::optional<std::size_t> largeRow;
  LargeCaption largeCaption;
  std::optional<std::vector<DetailLine>> details;
  std::size_t stops = 0;
  std::string status;
  std::vector<std::string> statuses;
  std::vector<AlertContents> alerts;
  std::vector<std::string> information;
  std::vector<std::string> questions;
  int readable = -1;
  std::vector<std::string> folderTitles;
  std::vector<ChoiceQuestion> choiceQuestions;
  std::optional<ExportShown> exportShown;
  std::vector<std::string> exportTexts;

 private:
  template <class Answer, class Value>
  static bool answerOldest(std::vector<std::function<void(Answer)>>& waiting,
                           const std::optional<Value>& value) {
    if (waiting.empty()) {
      return false;
    }
    std::function<void(Answer)> answer = std::move(waiting.front());
    waiting.erase(waiting.begin());
    if (value) {
      answer(*value);
    }
    return true;
  }

  std::vector<std::function<void()>> confirmations_;
  std::vector<std::function<void(FileLocation)>> folderAnswers_;
  std::vector<std::function<void(std::size_t)>> choiceAnswers_;
};

}  // namespace pairwell::testing

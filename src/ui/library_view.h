#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_location.h"
#include "library/library_order.h"
#include "ui/import_view.h"
#include "ui/live_photo_details.h"

namespace pairwell {

// A question answered by picking one of several choices, in a small dialog titled `title` with
// the buttons `confirm` (the default, Return) and "取消" (Escape); the first choice is picked at
// first.
struct ChoiceQuestion {
  std::string title;
  std::vector<std::string> choices;
  std::string confirm;

  bool operator==(const ChoiceQuestion&) const = default;
};

// An export under way as the window shows it: `text` beside a bar filled to `fraction` (0 to 1).
struct ExportShown {
  std::string text;
  double fraction = 0;

  bool operator==(const ExportShown&) const = default;
};

// What the large view tells of the Live Photo it shows, in a bar over it.
struct LargeCaption {
  // When it was taken: "2019年7月4日 18:32".
  std::string taken;
  // The still's file name.
  std::string name;
  // Where it is among those listed: "3 / 120".
  std::string position;

  bool operator==(const LargeCaption&) const = default;
};

// The library window ("照片") as its controller sees it. Every call is made on the main thread and
// returns at once; rows are indexes into the Live Photos last shown.
class LibraryView {
 public:
  virtual ~LibraryView() = default;

  // Shows `items` (in grid order, under a heading per day) in place of those shown before: those
  // that stay keep their place in the selection. No items shows the empty library's text.
  virtual void showLivePhotos(std::vector<photos::LibraryItem> items) = 0;
  // Selects the Live Photos at `rows` alone, makes `current` the current one and scrolls to it.
  virtual void select(const std::vector<std::size_t>& rows, std::size_t current) = 0;

  // Shows the Live Photo at `row` large, in place of the grid, with `caption`.
  virtual void showLarge(std::size_t row, const LargeCaption& caption) = 0;
  // Shows `lines` in the large view's information panel, or takes the panel away (nothing).
  virtual void showDetails(const std::optional<std::vector<DetailLine>>& lines) = 0;
  // Shows the grid again, with the current Live Photo in view.
  virtual void showGrid() = 0;
  // Ends a movie that plays.
  virtual void stopPlaying() = 0;

  // The line under the grid; an empty text clears it.
  virtual void setStatusText(const std::string& text) = 0;
  // A warning over the window; an empty button title gives the usual button.
  virtual void showAlert(const AlertContents& alert) = 0;
  // A note over the window, with the usual button.
  virtual void showInformation(const std::string& text) = 0;
  // Asks `question` with "移到废纸篓" (the default) and "取消"; `confirmed` runs once the user
  // chose to move, after this call has returned, never when the user cancelled.
  virtual void askToTrash(const std::string& question, std::function<void()> confirmed) = 0;
  // Asks for a folder in a folder dialog titled `title`; `chosen` runs with it once the user chose
  // one, after this call has returned, never when the user cancelled.
  virtual void askForFolder(const std::string& title, std::function<void(FileLocation)> chosen) = 0;
  // Asks `question`; `chosen` runs with the index of the choice once the user confirmed, after
  // this call has returned, never when the user cancelled.
  virtual void askForChoice(const ChoiceQuestion& question,
                            std::function<void(std::size_t)> chosen) = 0;
  // Shows an export under way, with a "取消" button that tells the controller (cancelExport);
  // nothing takes it away.
  virtual void showExportProgress(const std::optional<ExportShown>& shown) = 0;

  // Tells the controller (filesChanged) whenever the open descriptor `descriptor` is readable,
  // from now on for as long as the controller lives; nothing when it is -1.
  virtual void tellWhenReadable(int descriptor) = 0;
};

}  // namespace pairwell

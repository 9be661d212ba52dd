#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/file_location.h"
#include "base/progress.h"

namespace pairwell {

enum class Busy { no, yes };

// The colour of the status line. It starts in the view's own secondary colour.
enum class StatusTone { success, failure };

// A warning with one button that dismisses it.
struct AlertContents {
  std::string messageText;
  std::string informativeText;
  std::string buttonTitle;

  bool operator==(const AlertContents&) const = default;
};

// The import window as the import flow sees it. Every call is made on the main thread and returns
// at once.
class ImportView {
 public:
  virtual ~ImportView() = default;

  // Busy: the choose button is disabled and the spinner beside it turns. Not busy: the button is
  // enabled and the spinner hidden.
  virtual void setBusy(Busy busy) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void setStatusTone(StatusTone tone) = 0;
  // Shows how far a long step has come, as a bar under the status line; nullopt hides the bar.
  virtual void setProgress(const std::optional<Progress>& progress) = 0;
  // Shows the alert over the window; the user's answer is not needed.
  virtual void showAlert(const AlertContents& alert) = 0;
  // Shows a file dialog titled `title` whose confirm button reads `prompt`, for any number of
  // files and folders of any kind. Once the user confirms, `completion` gets the chosen locations
  // in the dialog's order, on the main thread, after this call has returned; it is never called
  // when the user cancels.
  virtual void askForFiles(const std::string& title, const std::string& prompt,
                           std::function<void(std::vector<FileLocation>)> completion) = 0;
  // Offers a link that shows the Live Photos whose stills are `photos` (absolute paths) in the
  // library window, selected; an empty list withdraws it.
  virtual void offerLivePhotos(const std::vector<std::string>& photos) = 0;
};

}  // namespace pairwell

#pragma once

#include <optional>

#include <QWidget>

#include "base/file_location.h"
#include "ui/main_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pairwell {

class DropZoneView;
class Spinner;

// The one window: a centred column hanging from the top edge with the bold heading, a line of
// explanation, the drop zone, the choose button with its spinner, and the status line, under
// which a progress bar shows during long runs and, after a success, a link that shows the imported
// Live Photos in "照片".
// 640 x 440, not resizable.
class MainWindow : public QWidget, public MainView {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 640;
  static constexpr int contentHeight = 440;

  explicit MainWindow(QWidget* parent = nullptr);

  DropZoneView* dropZone() const { return dropZone_; }

  // Shows the window centred on its screen, in front and active.
  void showCentred();
  // Brings the shown window to the front, out of the task bar if it was minimised.
  void bringToFront();

  void setBusy(Busy busy) override;
  void setStatusText(const std::string& text) override;
  void setStatusTone(StatusTone tone) override;
  void setProgress(const std::optional<Progress>& progress) override;
  // A warning over the window (window-modal); it goes away with its button.
  void showAlert(const AlertContents& alert) override;
  // A window-modal file dialog, deleted once it is closed.
  void askForFiles(const std::string& title, const std::string& prompt,
                   std::function<void(std::vector<FileLocation>)> completion) override;
  void offerLivePhotos(const std::vector<std::string>& photos) override;

 signals:
  // The choose button was pressed.
  void chooseFilesRequested();
  // The link to the imported Live Photos was pressed: `photos` are their stills.
  void livePhotosRequested(std::vector<std::string> photos);
  // The window was closed; its dialogs are closed with it.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void centre();
  void applyStatusColour();

  DropZoneView* dropZone_;
  QPushButton* chooseButton_;
  Spinner* spinner_;
  QLabel* statusLabel_;
  QProgressBar* progressBar_;
  QPushButton* showLivePhotosButton_;
  std::optional<StatusTone> tone_;
  std::vector<std::string> offeredLivePhotos_;
  // Shown by showCentred, and not yet centred with the window manager's frame around it.
  bool centreOnceFramed_ = false;
};

}  // namespace pairwell

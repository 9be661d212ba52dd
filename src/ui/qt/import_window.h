#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "base/file_location.h"
#include "ui/import_view.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pairwell {

class DropZoneView;
class Spinner;
class TitleBar;

// Whether the window draws its own title bar instead of taking the desktop's frame.
enum class OwnTitleBar { no, yes };

// Where a window frame of `frame` size goes in a screen's free `area`: centred, but never past
// the area's top or left edge, so a frame larger than the area keeps its title bar on it.
QPoint centredFramePosition(const QRect& area, const QSize& frame);

// The one window: a centred column hanging from the top edge with the bold heading, a line of
// explanation, the drop zone, the choose button with its spinner, and the status line, under
// which a progress bar shows during long runs and, after a success, a link that shows the imported
// Live Photos in "照片". 640 x 440 at first, fitted to the screen; resizable down to 480 x 340
// (the drop zone giving up height), without a maximise button; opens where it was last closed on
// the same screen. Its alerts come one at a time: one that arrives while another is open waits
// until that one is dismissed.
class ImportWindow : public QWidget, public ImportView {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 640;
  static constexpr int contentHeight = 440;
  static constexpr int minimumContentWidth = 480;
  static constexpr int minimumContentHeight = 340;

  // With its own title bar the window has no frame from the desktop, and is that bar's height
  // taller than its content.
  explicit ImportWindow(OwnTitleBar ownTitleBar = OwnTitleBar::no, QWidget* parent = nullptr);

  DropZoneView* dropZone() const { return dropZone_; }

  // Shows the window where it was last closed on this screen, or else fitted to the screen's free
  // area and centred on it, in front and active; a window larger than the screen's free area
  // keeps its title bar on the screen.
  void showCentred();
  // Brings the shown window to the front, out of the task bar if it was minimised, with its open
  // alert or file dialog in front of it, which keeps the keyboard.
  void bringToFront();

  void setBusy(Busy busy) override;
  void setStatusText(const std::string& text) override;
  void setStatusTone(StatusTone tone) override;
  void setProgress(const std::optional<Progress>& progress) override;
  // A warning over the window (window-modal), or, while another alert is open, once that one
  // and those before it have been dismissed; Return, Escape and its button dismiss it.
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
  // The border of a window without a frame from the desktop.
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void centre();
  void applyStatusColour();
  // Shows `alert` now when no alert is open, else after the ones before it.
  void queueAlert(QMessageBox::Icon icon, const AlertContents& alert);
  void showNextAlert();

  TitleBar* titleBar_ = nullptr;
  // The height of the own title bar, if there is one.
  int top_ = 0;
  DropZoneView* dropZone_;
  QPushButton* chooseButton_;
  Spinner* spinner_;
  QLabel* statusLabel_;
  QProgressBar* progressBar_;
  QPushButton* showLivePhotosButton_;
  std::optional<StatusTone> tone_;
  std::vector<std::string> offeredLivePhotos_;
  // The alert on screen, and those waiting for it to be dismissed, oldest first.
  QPointer<QMessageBox> alert_;
  std::deque<std::pair<QMessageBox::Icon, AlertContents>> waitingAlerts_;
  // Shown by showCentred, and not yet centred with the window manager's frame around it.
  bool centreOnceFramed_ = false;
};

}  // namespace pairwell

#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QPersistentModelIndex>
#include <QWidget>

#include "base/file_location.h"
#include "ui/library_view.h"
#include "ui/library_view_controller.h"
#include "ui/qt/motion_player.h"

class QAction;
class QSocketNotifier;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;

namespace pairwell {

namespace thumbnails {
class ThumbnailLoader;
}
class ExportProgressBar;
class LargePhotoView;
class LibraryGridModel;
class LibraryGridView;

// What the library window works with: its controller's services (everything must outlive the
// window).
using LibraryWindowServices = LibraryViewServices;

// "照片" in Qt Widgets: the grid of Live Photos under their days (LibraryGridView over a
// LibraryGridModel), the large view, the movie player, the questions and alerts, and the watch on
// the library's files, the export's questions and progress, and the files handed to other
// programs by a drag or a copy (Ctrl+C), the desktop's applications that open them ("打开方式…"),
// and where the window opens (where it was last closed on the same screen, else fitted to it).
// What it shows and decides comes from its LibraryViewController; it draws, plays, and hands the
// user's keys and clicks on.
class LibraryWindow : public QWidget, public LibraryView {
  Q_OBJECT

 public:
  explicit LibraryWindow(const LibraryWindowServices& services, QWidget* parent = nullptr);
  ~LibraryWindow() override;

  // Selects the Live Photos whose photos are `photos` (absolute paths) once they are listed, the
  // first of them current and in view.
  void selectPhotos(const std::vector<std::string>& photos);
  // Brings the window to the front, out of the task bar if it was minimised.
  void bringToFront();

  LibraryGridView* grid() const { return grid_; }
  LargePhotoView* largeView() const { return large_; }
  LibraryGridModel* model() const { return model_; }
  MotionPlayer* player() const { return player_; }
  ExportProgressBar* exportProgress() const { return exportProgress_; }
  thumbnails::ThumbnailLoader* thumbnailLoader() const { return loader_.get(); }
  // Whether the large view shows.
  bool showsLarge() const;

  // LibraryView.
  void showLivePhotos(std::vector<photos::LibraryItem> items) override;
  void select(const std::vector<std::size_t>& rows, std::size_t current) override;
  void showLarge(std::size_t row, const LargeCaption& caption) override;
  void showDetails(const std::optional<std::vector<DetailLine>>& lines) override;
  void showGrid() override;
  void stopPlaying() override;
  void setStatusText(const std::string& text) override;
  void showAlert(const AlertContents& alert) override;
  void showInformation(const std::string& text) override;
  void askToTrash(const std::string& question, std::function<void()> confirmed) override;
  void tellWhenReadable(int descriptor) override;
  void askForFolder(const std::string& title, std::function<void(FileLocation)> chosen) override;
  void askForChoice(const ChoiceQuestion& question,
                    std::function<void(std::size_t)> chosen) override;
  void showExportProgress(const std::optional<ExportShown>& shown) override;

 signals:
  // The window was closed.
  void closed();
  // The catalogue was read and shown (for tests and benchmarks).
  void listed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildPages();
  void buildActions();
  void connectGrid();
  void connectLargeView();
  void connectPlayer();
  void play(const QModelIndex& index, Sound sound);
  // Readies the current Live Photo's movie to play at the next Space, once the event loop is idle
  // (and, when the current one changed, once it has stayed current a moment).
  void prepareCurrentSoon();
  std::vector<std::size_t> selectedRows() const;
  void showContextMenu(QPoint where);
  // The menu on the selection (large, the one shown) at `global`.
  void showMenuAt(QPoint global);
  // "打开方式…": the applications the desktop offers for the stills and for the movies.
  void addOpenWithMenu(QMenu& menu);
  // Puts both halves of the selection (large, of the one shown) on the clipboard.
  void copyToClipboard();

  const FileLocation library_;
  std::unique_ptr<thumbnails::ThumbnailLoader> loader_;
  LibraryGridModel* model_;
  LibraryGridView* grid_;
  LargePhotoView* large_;
  QLabel* empty_;
  QLabel* status_;
  ExportProgressBar* exportProgress_;
  QStackedWidget* pages_;
  MotionPlayer* player_;
  QSocketNotifier* fileEvents_ = nullptr;
  QTimer* prepareTimer_;
  // The context menu's actions on the selection.
  QAction* showInFolderAction_ = nullptr;
  QAction* trashAction_ = nullptr;
  QAction* exportAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  // Where the folder dialog opens: the folder exported to last, at first the home folder.
  QString exportFolder_;
  QPersistentModelIndex playing_;
  // Whether what plays was started by the pointer resting on a badge.
  bool playingOnHover_ = false;
  // Last, so it goes first: it waits for its work on the pool, which may still use the view.
  std::shared_ptr<LibraryViewController> controller_;
};

}  // namespace pairwell

#include "ui/main_view_controller.h"

namespace pairwell {

using toolkit::Color;
using toolkit::Font;
using toolkit::TextAlignment;

MainViewController::MainViewController(const MainViewServices& services, PairScanner scanner)
    : ViewController(services.toolkit),
      mainQueue_(services.mainQueue),
      scanQueue_(services.scanQueue),
      scanner_(std::move(scanner)),
      importer_(services.photoLibrary, services.mainQueue),
      dropZone_(std::make_shared<DropZoneView>(services.toolkit, toolkit::Rect{})),
      chooseButton_(toolkit::Button::buttonWithTitle(services.toolkit, "选择实况包…", {}, {})),
      statusLabel_(toolkit::TextField::labelWithString(services.toolkit, "等待导入")),
      progress_(std::make_shared<toolkit::ProgressIndicator>(services.toolkit)) {}

std::shared_ptr<MainViewController> MainViewController::self() {
  return std::static_pointer_cast<MainViewController>(shared_from_this());
}

void MainViewController::loadView() {
  auto root = std::make_shared<toolkit::View>(toolkit(), toolkit::Rect{{0, 0}, {640, 440}});
  setView(root);
  root->setWantsLayer(true);
}

void MainViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  std::shared_ptr<toolkit::View> root = view();

  dropZone_->setDelegate(self());
  dropZone_->setTranslatesAutoresizingMaskIntoConstraints(false);

  chooseButton_->setTarget(weak_from_this());
  chooseButton_->setAction(toolkit::selector("chooseFiles", &MainViewController::chooseFiles));
  chooseButton_->setBezelStyle(toolkit::BezelStyle::push);
  chooseButton_->setControlSize(toolkit::ControlSize::large);
  chooseButton_->setTranslatesAutoresizingMaskIntoConstraints(false);

  statusLabel_->setAlignment(TextAlignment::center);
  statusLabel_->setTextColor(Color::secondaryLabelColor());
  statusLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);

  progress_->setStyle(toolkit::ProgressIndicatorStyle::spinning);
  progress_->setControlSize(toolkit::ControlSize::small);
  // Invisible until a run starts it, and again once it stops.
  progress_->setDisplayedWhenStopped(false);
  progress_->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto heading = toolkit::TextField::labelWithString(toolkit(), "Pairwell");
  heading->setFont(Font::systemFontOfSize(26, toolkit::FontWeight::bold));
  heading->setAlignment(TextAlignment::center);
  heading->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto subtitle = toolkit::TextField::labelWithString(
      toolkit(), "将配对的照片和视频作为一张 Live Photo 写入照片图库");
  subtitle->setTextColor(Color::secondaryLabelColor());
  subtitle->setAlignment(TextAlignment::center);
  subtitle->setTranslatesAutoresizingMaskIntoConstraints(false);

  root->addSubview(heading);
  root->addSubview(subtitle);
  root->addSubview(dropZone_);
  root->addSubview(chooseButton_);
  root->addSubview(statusLabel_);
  root->addSubview(progress_);

  toolkit::LayoutConstraint::activateConstraints({
      heading->topAnchor().constraintEqualToAnchor(root->topAnchor(), 34),
      heading->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      subtitle->topAnchor().constraintEqualToAnchor(heading->bottomAnchor(), 8),
      subtitle->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      dropZone_->topAnchor().constraintEqualToAnchor(subtitle->bottomAnchor(), 28),
      dropZone_->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 44),
      dropZone_->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -44),
      dropZone_->heightAnchor().constraintEqualToConstant(205),
      chooseButton_->topAnchor().constraintEqualToAnchor(dropZone_->bottomAnchor(), 22),
      chooseButton_->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
      progress_->centerYAnchor().constraintEqualToAnchor(chooseButton_->centerYAnchor()),
      progress_->trailingAnchor().constraintEqualToAnchor(chooseButton_->leadingAnchor(), -12),
      statusLabel_->topAnchor().constraintEqualToAnchor(chooseButton_->bottomAnchor(), 16),
      statusLabel_->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
  });
}

void MainViewController::dropZone(DropZoneView&, const std::vector<FileLocation>& received) {
  handle(received);
}

}  // namespace pairwell

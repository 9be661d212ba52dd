/*
 * Implements the recording toolkit for tests: each peer turns its calls into text lines in the
 * toolkit's log instead of showing anything. Names come from nextName, so entries read like
 * "label#2.setStringValue(Hi)", and setName can rename view peers afterwards. Open panels keep
 * their completion in the toolkit until a test calls answerOpenPanel. Alerts are kept in
 * shownAlerts_ and answered at once with the first button. The application peer only keeps the
 * events object passed to run.
 */
#include "platform/toolkit/recording/recording_toolkit.h"

#include <sstream>

namespace pairwell::toolkit::recording {
namespace {

std::string number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

const char* boolText(bool value) {
  return value ? "true" : "false";
}

const char* alignmentName(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::natural:
      return "natural";
    case TextAlignment::left:
      return "left";
    case TextAlignment::center:
      return "center";
    case TextAlignment::right:
      return "right";
  }
  // Reached only for a value outside the named enumerators, which the switch does not cover.
  return "unknown";
}

const char* controlSizeName(ControlSize size) {
  switch (size) {
    case ControlSize::regular:
      return "regular";
    case ControlSize::small:
      return "small";
    case ControlSize::mini:
      return "mini";
    case ControlSize::large:
      return "large";
  }
  return "unknown";
}

// Writes the common view operations; Interface is the peer interface of the view's kind.
template <class Interface>
class RecordingViewPeerOf : public Interface {
 public:
  RecordingViewPeerOf(RecordingToolkit& toolkit, std::string name)
      : toolkit_(toolkit), name_(std::move(name)) {}

  // This is the name that other peers record when this one is passed to them, as in addSubview or
  // setContentView.
  std::string debugName() const override { return name_; }
  // Later log entries use the new name; entries already logged keep the old one.
  void rename(std::string name) { name_ = std::move(name); }

  void setWantsLayer(bool wantsLayer) override {
    record("setWantsLayer(" + std::string(boolText(wantsLayer)) + ")");
  }
  void setLayerCornerRadius(double radius) override {
    record("layer.setCornerRadius(" + number(radius) + ")");
  }
  void setLayerBorderWidth(double width) override {
    record("layer.setBorderWidth(" + number(width) + ")");
  }
  void setLayerBorderColor(const Color& color) override {
    record("layer.setBorderColor(" + color.description() + ")");
  }
  void setLayerBackgroundColor(const Color& color) override {
    record("layer.setBackgroundColor(" + color.description() + ")");
  }
  void setTranslatesAutoresizingMaskIntoConstraints(bool translates) override {
    record("setTranslatesAutoresizingMaskIntoConstraints(" + std::string(boolText(translates)) +
           ")");
  }
  void addSubview(ViewPeer& subview) override { record("addSubview(" + subview.debugName() + ")"); }
  // Frames are not recorded, so layout passes add nothing to the log.
  void setFrame(const Rect&) override {}
  // No size until the subclass sets text or a title; progress indicators start at 16 by 16.
  Size intrinsicContentSize() const override { return naturalSize_; }
  void registerForDraggedTypes(const std::vector<PasteboardType>& types,
                               DraggingDestination&) override {
    std::string list;
    for (PasteboardType type : types) {
      list += list.empty() ? "" : ", ";
      // Two file URL types are logged as "registerForDraggedTypes(fileURL, fileURL)". The
      // destination is ignored, so no drag ever reaches it through this peer.
      list += type == PasteboardType::fileURL ? "fileURL" : "unknown";
    }
    record("registerForDraggedTypes(" + list + ")");
  }
  void activatedConstraints(const std::vector<std::string>& descriptions) override {
    std::string list;
    for (const std::string& description : descriptions) {
      list += list.empty() ? "" : "; ";
      list += description;
    }
    // Recorded through the toolkit directly, without this view's name in front, since constraints
    // may involve several views.
    toolkit_.record("activateConstraints(" + list + ")");
  }

 protected:
  // Every entry is prefixed with the current name, giving lines such as
  // "view#1.setWantsLayer(true)".
  void record(const std::string& operation) { toolkit_.record(name_ + "." + operation); }

  RecordingToolkit& toolkit_;
  std::string name_;
  // Stands in for a measured size: 8 points per byte of text, one line high.
  Size naturalSize_{noIntrinsicMetric, noIntrinsicMetric};
};

using RecordingViewPeer = RecordingViewPeerOf<ViewPeer>;

class RecordingTextFieldPeer : public RecordingViewPeerOf<TextFieldPeer> {
 public:
  using RecordingViewPeerOf::RecordingViewPeerOf;

  void setStringValue(const std::string& text) override {
    // The text "ab" (2 bytes) gives a natural size of 16 by 16. Multibyte characters count once
    // per byte.
    naturalSize_ = Size{8.0 * static_cast<double>(text.size()), 16};
    record("setStringValue(" + text + ")");
  }
  void setFont(const Font& font) override { record("setFont(" + font.description() + ")"); }
  void setTextColor(const Color& color) override {
    record("setTextColor(" + color.description() + ")");
  }
  void setAlignment(TextAlignment alignment) override {
    record("setAlignment(" + std::string(alignmentName(alignment)) + ")");
  }
};

class RecordingButtonPeer : public RecordingViewPeerOf<ButtonPeer> {
 public:
  using RecordingViewPeerOf::RecordingViewPeerOf;

  void setTitle(const std::string& title) override {
    // The title "OK" gives 8 * 2 + 24 = 40 wide and 32 high. An empty title still gives a width of
    // 24.
    naturalSize_ = Size{8.0 * static_cast<double>(title.size()) + 24, 32};
    record("setTitle(" + title + ")");
  }
  // The handler is dropped, so clicks cannot be simulated through this peer.
  void setClickHandler(std::function<void()>) override {}
  void setTargetAndAction(const std::string& description) override {
    record("setTargetAndAction(" + description + ")");
  }
  void setEnabled(bool enabled) override {
    record("setEnabled(" + std::string(boolText(enabled)) + ")");
  }
  void setBezelStyle(BezelStyle style) override {
    record(style == BezelStyle::push ? "setBezelStyle(push)" : "setBezelStyle(other)");
  }
  void setControlSize(ControlSize size) override {
    record("setControlSize(" + std::string(controlSizeName(size)) + ")");
  }
};

class RecordingProgressIndicatorPeer : public RecordingViewPeerOf<ProgressIndicatorPeer> {
 public:
  RecordingProgressIndicatorPeer(RecordingToolkit& toolkit, std::string name)
      : RecordingViewPeerOf(toolkit, std::move(name)) {
    naturalSize_ = Size{16, 16};
  }

  void setStyle(ProgressIndicatorStyle style) override {
    record(style == ProgressIndicatorStyle::spinning ? "setStyle(spinning)" : "setStyle(bar)");
  }
  void setControlSize(ControlSize size) override {
    record("setControlSize(" + std::string(controlSizeName(size)) + ")");
  }
  void setDisplayedWhenStopped(bool displayed) override {
    record("setDisplayedWhenStopped(" + std::string(boolText(displayed)) + ")");
  }
  void startAnimation() override { record("startAnimation()"); }
  void stopAnimation() override { record("stopAnimation()"); }
};

class RecordingWindowPeer : public WindowPeer {
 public:
  RecordingWindowPeer(RecordingToolkit& toolkit, std::string name)
      : toolkit_(toolkit), name_(std::move(name)) {}

  void setContentView(ViewPeer& content, Size contentSize) override {
    record("setContentView(" + content.debugName() + ", " + number(contentSize.width) + " x " +
           number(contentSize.height) + ")");
  }
  void setTitle(const std::string& title) override { record("setTitle(" + title + ")"); }
  void setStyleMask(WindowStyleMask mask) override {
    // The mask is logged as its raw unsigned number, with combined flags summed into one value.
    record("setStyleMask(" + std::to_string(static_cast<unsigned>(mask)) + ")");
  }
  void center() override { record("center()"); }
  void makeKeyAndOrderFront() override { record("makeKeyAndOrderFront()"); }

 private:
  void record(const std::string& operation) { toolkit_.record(name_ + "." + operation); }

  RecordingToolkit& toolkit_;
  std::string name_;
};

}  // namespace

class RecordingOpenPanelPeer : public OpenPanelPeer {
 public:
  RecordingOpenPanelPeer(RecordingToolkit& toolkit, std::string name)
      : toolkit_(toolkit), name_(std::move(name)) {}
  // Removing the completion's address from the pending list keeps answerOpenPanel from calling a
  // function that no longer exists.
  ~RecordingOpenPanelPeer() override { forget(); }

  void setTitle(const std::string& title) override { record("setTitle(" + title + ")"); }
  void setPrompt(const std::string& prompt) override { record("setPrompt(" + prompt + ")"); }
  void setAllowsMultipleSelection(bool allows) override {
    record("setAllowsMultipleSelection(" + std::string(boolText(allows)) + ")");
  }
  void setCanChooseDirectories(bool can) override {
    record("setCanChooseDirectories(" + std::string(boolText(can)) + ")");
  }
  void setCanChooseFiles(bool can) override {
    record("setCanChooseFiles(" + std::string(boolText(can)) + ")");
  }
  void setResolvesAliases(bool resolves) override {
    record("setResolvesAliases(" + std::string(boolText(resolves)) + ")");
  }
  void begin(const OpenPanelSettings&,
             std::function<void(ModalResponse, std::vector<FileURL>)> completion) override {
    record("beginWithCompletionHandler()");
    completion_ = std::move(completion);
    // The toolkit keeps only the address of this peer's stored completion. A second begin on the
    // same peer replaces the function and adds the same address again.
    toolkit_.pendingPanels_.push_back(&completion_);
  }

 private:
  void forget() { std::erase(toolkit_.pendingPanels_, &completion_); }
  void record(const std::string& operation) { toolkit_.record(name_ + "." + operation); }

  RecordingToolkit& toolkit_;
  std::string name_;
  std::function<void(ModalResponse, std::vector<FileURL>)> completion_;
};

class RecordingAlertPeer : public AlertPeer {
 public:
  RecordingAlertPeer(RecordingToolkit& toolkit, std::string name)
      : toolkit_(toolkit), name_(std::move(name)) {}

  void setAlertStyle(AlertStyle style) override {
    record(style == AlertStyle::warning ? "setAlertStyle(warning)" : "setAlertStyle(other)");
  }
  void setMessageText(const std::string& text) override { record("setMessageText(" + text + ")"); }
  void setInformativeText(const std::string& text) override {
    record("setInformativeText(" + text + ")");
  }
  void addButtonWithTitle(const std::string& title) override {
    record("addButtonWithTitle(" + title + ")");
  }
  // No real choice is offered: the contents are kept for the test, passed to the observer if one
  // is set, and the first button is always reported.
  ModalResponse runModal(const AlertContents& contents) override {
    record("runModal()");
    toolkit_.shownAlerts_.push_back(contents);
    if (toolkit_.alertObserver_) {
      toolkit_.alertObserver_(contents);
    }
    return ModalResponse::alertFirstButtonReturn;
  }

 private:
  void record(const std::string& operation) { toolkit_.record(name_ + "." + operation); }

  RecordingToolkit& toolkit_;
  std::string name_;
};

class RecordingApplicationPeer : public ApplicationPeer {
 public:
  explicit RecordingApplicationPeer(RecordingToolkit& toolkit) : toolkit_(toolkit) {}

  void setActivationPolicy(ActivationPolicy policy) override {
    toolkit_.record("app.setActivationPolicy(" + std::to_string(static_cast<int>(policy)) + ")");
  }
  void run(ApplicationEvents& events) override {
    toolkit_.record("app.run()");
    // Nothing runs here and the call returns at once. The test later drives the application
    // through the stored events object.
    toolkit_.applicationEvents_ = &events;
  }
  void activateIgnoringOtherApps(bool ignoring) override {
    toolkit_.record("app.activateIgnoringOtherApps(" + std::string(boolText(ignoring)) + ")");
  }
  void replyToOpenOrPrint(ApplicationDelegateReply reply) override {
    toolkit_.record("app.replyToOpenOrPrint(" + std::to_string(static_cast<int>(reply)) + ")");
  }

 private:
  RecordingToolkit& toolkit_;
};

std::string RecordingToolkit::nextName(const std::string& kind) {
  // One counter serves every kind, so a view made right after a label gets the next number, e.g.
  // label#4 then view#5. Windows, panels and alerts use fixed names and take no number.
  return kind + "#" + std::to_string(++serial_);
}

std::unique_ptr<ViewPeer> RecordingToolkit::makeViewPeer() {
  return std::make_unique<RecordingViewPeer>(*this, nextName("view"));
}

std::unique_ptr<TextFieldPeer> RecordingToolkit::makeTextFieldPeer() {
  return std::make_unique<RecordingTextFieldPeer>(*this, nextName("label"));
}

std::unique_ptr<ButtonPeer> RecordingToolkit::makeButtonPeer() {
  return std::make_unique<RecordingButtonPeer>(*this, nextName("button"));
}

std::unique_ptr<ProgressIndicatorPeer> RecordingToolkit::makeProgressIndicatorPeer() {
  return std::make_unique<RecordingProgressIndicatorPeer>(*this, nextName("progress"));
}

std::unique_ptr<WindowPeer> RecordingToolkit::makeWindowPeer() {
  return std::make_unique<RecordingWindowPeer>(*this, "window");
}

std::unique_ptr<OpenPanelPeer> RecordingToolkit::makeOpenPanelPeer() {
  return std::make_unique<RecordingOpenPanelPeer>(*this, "panel");
}

std::unique_ptr<AlertPeer> RecordingToolkit::makeAlertPeer() {
  return std::make_unique<RecordingAlertPeer>(*this, "alert");
}

std::unique_ptr<ApplicationPeer> RecordingToolkit::makeApplicationPeer() {
  return std::make_unique<RecordingApplicationPeer>(*this);
}

void RecordingToolkit::setName(View& view, std::string name) {
  ViewPeer& peer = view.peer();
  // Only the four view peer kinds can be renamed. Any other peer is left unchanged without
  // complaint.
  if (auto* plain = dynamic_cast<RecordingViewPeer*>(&peer)) {
    plain->rename(std::move(name));
  } else if (auto* label = dynamic_cast<RecordingTextFieldPeer*>(&peer)) {
    label->rename(std::move(name));
  } else if (auto* button = dynamic_cast<RecordingButtonPeer*>(&peer)) {
    button->rename(std::move(name));
  } else if (auto* progress = dynamic_cast<RecordingProgressIndicatorPeer*>(&peer)) {
    progress->rename(std::move(name));
  }
}

bool RecordingToolkit::answerOpenPanel(ModalResponse response, std::vector<FileURL> urls) {
  if (pendingPanels_.empty()) {
    return false;
  }
  // The panel begun most recently is answered first, and each answer removes it from the list.
  auto* completion = pendingPanels_.back();
  pendingPanels_.pop_back();
  // The completion may release the panel, and with it the stored function: run a copy.
  auto run = *completion;
  run(response, std::move(urls));
  // False means no panel was waiting, and nothing was called.
  return true;
}

}  // namespace pairwell::toolkit::recording

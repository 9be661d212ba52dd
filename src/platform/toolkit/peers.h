#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/toolkit/color.h"
#include "platform/toolkit/dragging.h"
#include "platform/toolkit/font.h"
#include "platform/toolkit/geometry.h"

// What a backend provides behind each toolkit object. The toolkit classes keep the state and the
// rules; a peer only shows them (Qt) or writes them down (recording).
namespace pairwell::toolkit {

enum class TextAlignment { natural, left, center, right };
enum class BezelStyle { push = 1 };
enum class ControlSize { regular = 0, small = 1, mini = 2, large = 3 };
enum class ProgressIndicatorStyle { bar = 0, spinning = 1 };
enum class AlertStyle { warning = 0, informational = 1, critical = 2 };

// Answers of modal windows.
enum class ModalResponse { cancel = 0, ok = 1, alertFirstButtonReturn = 1000 };

// Window styles; combine them with |.
enum class WindowStyleMask : unsigned {
  borderless = 0,
  titled = 1,
  closable = 2,
  miniaturizable = 4,
  resizable = 8,
};
constexpr WindowStyleMask operator|(WindowStyleMask a, WindowStyleMask b) {
  return static_cast<WindowStyleMask>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool hasStyle(WindowStyleMask mask, WindowStyleMask style) {
  return (static_cast<unsigned>(mask) & static_cast<unsigned>(style)) != 0;
}

class ViewPeer {
 public:
  virtual ~ViewPeer() = default;
  // A short name for the view in descriptions of constraints and in logs.
  virtual std::string debugName() const = 0;
  virtual void setWantsLayer(bool wantsLayer) = 0;
  virtual void setLayerCornerRadius(double radius) = 0;
  virtual void setLayerBorderWidth(double width) = 0;
  virtual void setLayerBorderColor(const Color& color) = 0;
  virtual void setLayerBackgroundColor(const Color& color) = 0;
  virtual void setTranslatesAutoresizingMaskIntoConstraints(bool translates) = 0;
  virtual void addSubview(ViewPeer& subview) = 0;
  virtual void setFrame(const Rect& frame) = 0;
  // The view's natural size; noIntrinsicMetric along an axis where it has none.
  virtual Size intrinsicContentSize() const = 0;
  // Offers drags carrying `types` to `destination` from now on.
  virtual void registerForDraggedTypes(const std::vector<PasteboardType>& types,
                                       DraggingDestination& destination) = 0;
  // A line for the recording log describing `constraints`, which were activated together.
  virtual void activatedConstraints(const std::vector<std::string>& descriptions) = 0;
};

class TextFieldPeer : public ViewPeer {
 public:
  virtual void setStringValue(const std::string& text) = 0;
  virtual void setFont(const Font& font) = 0;
  virtual void setTextColor(const Color& color) = 0;
  virtual void setAlignment(TextAlignment alignment) = 0;
};

class ButtonPeer : public ViewPeer {
 public:
  virtual void setTitle(const std::string& title) = 0;
  // `click` is called on the main thread each time the user presses the button.
  virtual void setClickHandler(std::function<void()> click) = 0;
  virtual void setTargetAndAction(const std::string& description) = 0;
  virtual void setEnabled(bool enabled) = 0;
  virtual void setBezelStyle(BezelStyle style) = 0;
  virtual void setControlSize(ControlSize size) = 0;
};

class ProgressIndicatorPeer : public ViewPeer {
 public:
  virtual void setStyle(ProgressIndicatorStyle style) = 0;
  virtual void setControlSize(ControlSize size) = 0;
  virtual void setDisplayedWhenStopped(bool displayed) = 0;
  virtual void startAnimation() = 0;
  virtual void stopAnimation() = 0;
};

class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  // Makes `content` fill the window's content area, which gets `contentSize`.
  virtual void setContentView(ViewPeer& content, Size contentSize) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setStyleMask(WindowStyleMask mask) = 0;
  virtual void center() = 0;
  virtual void makeKeyAndOrderFront() = 0;
};

// What an open panel was asked to show.
struct OpenPanelSettings {
  std::string title;
  std::string prompt;
  bool allowsMultipleSelection = false;
  bool canChooseDirectories = false;
  bool canChooseFiles = true;
  bool resolvesAliases = true;
};

class OpenPanelPeer {
 public:
  virtual ~OpenPanelPeer() = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setPrompt(const std::string& prompt) = 0;
  virtual void setAllowsMultipleSelection(bool allows) = 0;
  virtual void setCanChooseDirectories(bool can) = 0;
  virtual void setCanChooseFiles(bool can) = 0;
  virtual void setResolvesAliases(bool resolves) = 0;
  // Shows the panel on its own and returns at once. `completion` runs later on the main thread,
  // once, with the answer and the chosen locations in the panel's order.
  virtual void begin(const OpenPanelSettings& settings,
                     std::function<void(ModalResponse, std::vector<FileURL>)> completion) = 0;
};

// What an alert shows.
struct AlertContents {
  AlertStyle style = AlertStyle::warning;
  std::string messageText;
  std::string informativeText;
  std::vector<std::string> buttonTitles;
};

class AlertPeer {
 public:
  virtual ~AlertPeer() = default;
  virtual void setAlertStyle(AlertStyle style) = 0;
  virtual void setMessageText(const std::string& text) = 0;
  virtual void setInformativeText(const std::string& text) = 0;
  virtual void addButtonWithTitle(const std::string& title) = 0;
  // Shows the alert application-modal and returns when a button was pressed.
  virtual ModalResponse runModal(const AlertContents& contents) = 0;
};

// How the application object's events reach it.
class ApplicationEvents {
 public:
  virtual ~ApplicationEvents() = default;
  virtual void didFinishLaunching() = 0;
  virtual bool shouldTerminateAfterLastWindowClosed() = 0;
  virtual void openFiles(const std::vector<std::string>& paths) = 0;
};

enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };
enum class ApplicationDelegateReply { success = 0, cancel = 1, failure = 2 };

class ApplicationPeer {
 public:
  virtual ~ApplicationPeer() = default;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;
  // Runs the event loop: reports launching to `events`, then requests to open files, until the
  // application ends.
  virtual void run(ApplicationEvents& events) = 0;
  virtual void activateIgnoringOtherApps(bool ignoring) = 0;
  virtual void replyToOpenOrPrint(ApplicationDelegateReply reply) = 0;
};

}  // namespace pairwell::toolkit

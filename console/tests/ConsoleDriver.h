#pragma once
// Drives console forms in tests: finds controls by name, clicks them, types
// into them, chooses menu commands, answers the next modal forms in order,
// records the plain message boxes and the beeps, and saves windows as BMP
// under build/screenshots/console/.
#include <deque>
#include <functional>
#include <vector>

#include "Forms.h"
#include "ImageList.h"
#include "Menus.h"
#include "TestSeams.h"

class TToolButton;

namespace console_test {

struct TMessageBoxSeen {
  String Text, Caption;
  UINT Flags = 0;
};

// One step for the next modal form: it may read and act on the form, and
// answers the modal result to close it with (mrNone leaves it open).
using TModalStep = std::function<TModalResult(TCustomForm* Form)>;

class TConsoleDriver {
 public:
  TConsoleDriver();
  ~TConsoleDriver();
  TConsoleDriver(const TConsoleDriver&) = delete;
  TConsoleDriver& operator=(const TConsoleDriver&) = delete;

  // Outside a driver's life: a message box or a modal form fails the test
  // and is answered at once (IDOK, mrCancel).
  static void InstallGuards();

  // A component named Name owned by Root or, recursively, by its components.
  static TComponent* Find(TComponent* Root, const String& Name);
  template <typename T>
  static T* FindAs(TComponent* Root, const String& Name) {
    return dynamic_cast<T*>(Find(Root, Name));
  }

  // Clicks a control as the user would (a windowed button through its window).
  static void Click(TControl* Control);
  // Clicks a tool button through its bar's window.
  static void Click(TToolButton* Button);
  // Types Text into a windowed control, one key at a time, through the
  // message loop (key events fire).
  static void TypeKeys(TWinControl* Control, const String& Text);
  // Presses one virtual key in a windowed control.
  static void PressKey(TWinControl* Control, Word Key);
  // Alt with a letter in a windowed control, as the system reports the pair
  // (the character message a menu key makes).
  static void PressAltKey(TWinControl* Control, char Letter);
  // A press and release of the left mouse button at Client (the control's
  // client coordinates) as the hardware reports them, served through the
  // application's loop until both are handled.
  static void MouseClickAt(TWinControl* Control, const TPoint& Client);
  static void ChooseMenu(TMenuItem* Item) { Item->Click(); }
  // Shows a form with the pointer off it: a tool button shown under the place
  // an earlier test left the pointer would draw hot and put its hint up.
  static void Show(TCustomForm* Form);

  // The next modal forms are answered by these steps, in order; a modal
  // form without a step left is cancelled and counted.
  void AnswerModals(std::vector<TModalStep> Steps);
  Integer UnexpectedModals() const { return FUnexpected; }
  Integer ModalsShown() const { return FModalsShown; }

  // Message boxes shown through the seam, and the answers they get in
  // order (IDOK when none is left).
  void AnswerMessageBoxes(std::vector<Integer> Answers);
  const std::vector<TMessageBoxSeen>& MessageBoxes() const { return FBoxes; }
  Integer Beeps() const { return FBeeps; }

  // Saves a window (the whole form with its frame area painted by the
  // controls) as build/screenshots/console/<Name>.bmp; answers the path.
  static String SaveScreenshot(TWinControl* Control, const String& Name);
  // The visible controls of a shown form that reach out of the form's client
  // area or of their parent's, each as its name and its screen rectangle.
  static std::vector<String> ControlsCutOff(TWinControl* Form);
  // The picture of a shown form (its path), and a failure for each control cut off.
  static String SaveFittingScreenshot(TWinControl* Form, const String& Name);

 private:
  std::deque<TModalStep> FSteps;
  std::deque<Integer> FBoxAnswers;
  std::vector<TMessageBoxSeen> FBoxes;
  Integer FUnexpected = 0, FModalsShown = 0, FBeeps = 0;
};

// True when the icon draws, pixel for pixel, as the list's image on white.
bool IconShowsImage(HICON Icon, TCustomImageList* Images, Integer Index);

}  // namespace console_test

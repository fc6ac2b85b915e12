#pragma once
// The base of every console form: fitted to its monitor, translated once from
// the language table after its own creation handler, and given the console's
// fonts each time it is shown.
#include "console/Utilidades.h"
#include "Forms.h"

class TAction;
class TMonitor;

// The rows of the language table the translation reads: a filter over
// sForm, then sControl, sCampo and sTraduccion of each row in index order.
class TLanguageTable {
 public:
  virtual ~TLanguageTable() = default;
  virtual bool GetActive() const = 0;
  virtual void Open() = 0;
  // Sets the filter expression and switches it on.
  virtual void SetFilter(const String& Expression) = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual String GetString(const String& FieldName) const = 0;
  virtual bool IsNull(const String& FieldName) const = 0;
};

// The process's language table; none while it does not exist.
extern TLanguageTable* LanguageTable;

// Fonts of the console (the start-up step fills them).
extern TFontRecord FormFont;
extern TFontRecord EntryFont;
extern TFontRecord GridFont;
extern TColor GridColor;
// Off at unit start-up; the console's start-up switches it on.
extern bool FontSwitch;
extern bool ToolBarWrap;

// The filter that picks the rows of one form class.
String LanguageFilterFor(const String& FormClassName);

class tFormBase : public TForm {
 public:
  explicit tFormBase(TComponent* AOwner);
  ~tFormBase() override;

  // Set by a creation handler: the form keeps its stored captions.
  bool fIgnorarIdioma = false;
  bool GetTranslated() const { return FTranslated; }

  // Translates the form from the language table, once per form object.
  void Leer_Idioma();
  // The console's fonts on the form's controls; runs at every show.
  virtual void ApplyFonts();
  virtual void Customize() {}
  // Restores a maximised or minimised form, then fits it to Monitor:
  // 100 or more covers it, 1..99 takes that share, 0 keeps the size
  // clipped to it; the last two are centred.
  void PlaceFormOnMonitor(TMonitor* Monitor, Integer Percent);
  // The window's icon becomes the action's image; an action without one leaves it alone.
  void SetIconFromAction(const TAction* Action);
  // Before the window exists, the client area is what the frame of its
  // style will leave, so a client size set in a constructor is the one the
  // window shows.
  TRect GetClientRect() override;

 protected:
  void InitializeForm() override;
  void DoShow() override;
  // The fit of a new form to the monitor it opens on.
  void FitToMonitor();
  // The component a translation row names (the form's find-by-name).
  virtual TComponent* FindRowComponent(const String& Name) { return FindComponent(Name); }

 private:
  bool FTranslated = false;
  HICON FActionIcon = nullptr;  // owned
};

// The first monitor that reports itself primary, else the first.
TMonitor* GetPrimaryMonitor();
// The rectangle a form gets from PlaceFormOnMonitor.
TRect FitRectOnMonitor(const TRect& Form, const TRect& Monitor, Integer Percent);

// Unit start-up: the font records; the table is the caller's (the program
// opens it read-only; tests hand in their own). Shut-down forgets it.
void InitializeFormBase(TLanguageTable* Table);
void FinalizeFormBase();

/*
 * Gives the console's forms their common behaviour. InitializeForm prepares a form: grids, icon,
 * size for the monitor, then the translated texts; DoShow applies fonts and grid drawing whenever
 * the form is shown. Both draw on process-wide settings, the language table and the font records,
 * which InitializeFormBase must set before the first form that wants translating. Translations are
 * found by the form's class name and then by component name, so renaming either loses its texts.
 */
#include "console/FormBase.h"

#include <algorithm>
#include <cmath>

#include "console/ImagenesAcciones.h"

#include "ActnList.h"
#include "Application.h"
#include "ComboBox.h"
#include "DBGrid.h"
#include "DBLookupComboBox.h"
#include "DBNavigator.h"
#include "ImageList.h"
#include "Edit.h"
#include "StdCtrls.h"
#include "ToolBar.h"
#include "Menus.h"
#include "RadioGroup.h"
#include "SystemSeams.h"
#include "platform/rtl/Fields.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

// Borrowed, not owned: FinalizeFormBase drops the pointer without deleting the table.
TLanguageTable* LanguageTable = nullptr;
TFontRecord FormFont;
TFontRecord EntryFont;
TFontRecord GridFont;
// TColor holds blue in the high byte, so this is red E8, green E8, blue EA.
TColor GridColor = static_cast<TColor>(0xEAE8E8);
// While false, forms keep their designed fonts and Customize is not called from ApplyFonts.
bool FontSwitch = false;
bool ToolBarWrap = true;

namespace {

// Nearest integer, halves to even.
Integer RoundInt(double Value) { return static_cast<Integer>(std::nearbyint(Value)); }

// Applies one translated row to a component of the form; false when the
// component's class or the property is not translated.
bool TranslateComponent(TComponent* Component, const String& Field, const String& Text) {
  // The tests run from special to general. Combo boxes, radio groups and tool buttons are controls
  // too, so the TControl branch has to stay last or it would take their rows and refuse "Items".
  if (auto* item = dynamic_cast<TMenuItem*>(Component)) {
    if (Field == "Caption")
      item->Caption = Text;
    else if (Field == "Hint")
      item->Hint = Text;
    else
      return false;
    return true;
  }
  if (auto* field = dynamic_cast<TField*>(Component)) {
    if (Field != "DisplayLabel") return false;
    field->SetDisplayLabel(Text);
    return true;
  }
  if (auto* action = dynamic_cast<TAction*>(Component)) {
    if (Field == "Caption")
      action->SetCaption(Text);
    else if (Field == "Hint")
      action->SetHint(Text);
    else
      return false;
    return true;
  }
  if (auto* combo = dynamic_cast<TCustomComboBox*>(Component)) {
    if (Field == "Hint")
      combo->SetHint(Text);
    else if (Field == "Items")
      combo->GetItems()->SetText(Text);
    else
      return false;
    return true;
  }
  // Claims the row for "Items" alone; a radio group's caption and hint fall through to the
  // TControl branch.
  if (auto* group = dynamic_cast<TRadioGroup*>(Component); group != nullptr && Field == "Items") {
    group->GetItems()->SetText(Text);
    group->UpdateButtons();
    return true;
  }
  if (auto* button = dynamic_cast<TToolButton*>(Component)) {
    if (Field == "Caption")
      button->SetCaption(Text);
    else if (Field == "Hint")
      button->SetHint(Text);
    else
      return false;
    return true;
  }
  if (auto* control = dynamic_cast<TControl*>(Component)) {
    if (Field == "Caption")
      control->SetCaption(Text);
    else if (Field == "Hint")
      control->SetHint(Text);
    else
      return false;
    return true;
  }
  return false;
}

}  // namespace

// Quotes are doubled so that one inside the name cannot end the filter's literal: A'B gives sForm
// = 'A''B'.
String LanguageFilterFor(const String& FormClassName) {
  String quoted;
  for (char c : FormClassName) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return "sForm = '" + quoted + "'";
}

tFormBase::tFormBase(TComponent* AOwner) : TForm(AOwner) {}

tFormBase::~tFormBase() {
  if (!FActionIcon) return;
  // The form owns FActionIcon, but another icon may have been set since. It is detached only if
  // still in use, and before it is destroyed.
  if (GetIcon() == FActionIcon) SetIcon(nullptr);
  DestroyIcon(FActionIcon);
}

TRect tFormBase::GetClientRect() {
  if (HandleAllocated()) return TForm::GetClientRect();
  TCreateParams params;
  CreateParams(params);
  // Before the window exists, its frame is worked out from the creation styles. Growing an empty
  // rectangle yields the frame alone: edges at -8 and 8 make 16, so a width of 300 leaves 284 for
  // the client area.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, params.Style, FALSE, params.ExStyle);
  return TRect{0, 0, std::max<Integer>(0, GetWidth() - (frame.right - frame.left)),
               std::max<Integer>(0, GetHeight() - (frame.bottom - frame.top))};
}

void tFormBase::SetIconFromAction(const TAction* Action) {
  TActionList* list = Action ? Action->GetActionList() : nullptr;
  TCustomImageList* images = list ? list->GetImages() : nullptr;
  HICON icon = images ? images->NewIcon(Action->GetImageIndex()) : nullptr;
  if (!icon) return;
  // The new icon is set before the old one is destroyed, so the form does not hold a dead handle
  // in between. When no icon could be made, the current one stays.
  SetIcon(icon);
  if (FActionIcon) DestroyIcon(FActionIcon);
  FActionIcon = icon;
}

void tFormBase::InitializeForm() {
  TForm::InitializeForm();
  // Column order can't be changed by dragging.
  for (Integer i = 0; i < GetComponentCount(); ++i)
    if (auto* grid = dynamic_cast<TDBGrid*>(GetComponent(i))) HookDBGrid(grid);
  if (GetHelpContext() == 0) SetHelpContext(10);
  // The program's icon on every window that has none of its own, never the system's default.
  if (!GetIcon()) SetIcon(GetProgramIcon());
  SetDefaultMonitor(dmMainForm);
  SetScaled(false);
  FitToMonitor();
  // The texts come last, and a form with fIgnorarIdioma set keeps its designed ones.
  if (!fIgnorarIdioma) Leer_Idioma();
}

void tFormBase::FitToMonitor() {
  TMonitor* monitor = GetMonitor();
  if (!monitor) return;
  const Integer mw = monitor->GetWidth(), mh = monitor->GetHeight();
  if (mw <= 0 || mh <= 0) return;
  if (mw >= 700) {
    // On monitors at least 700 wide each dimension is judged separately and the contents are not
    // scaled: a form 1200 wide on a monitor of 1024 becomes 922 wide, and its height stays if it
    // fits.
    if (GetWidth() > mw) SetWidth(RoundInt(mw * 0.9));
    if (GetHeight() > mh) SetHeight(RoundInt(mh * 0.9));
    return;
  }
  if (UpperCase(GetName()) == "FORMPRINCIPAL") return;
  auto overflow = [](Integer size, Integer monitorSize) {
    return size > monitorSize ? (static_cast<double>(size) / monitorSize - 1) * 100 : 0.0;
  };
  // On narrow monitors the larger excess scales the form and its contents in both directions. A
  // form 800 wide on a monitor of 640 is 25 percent over, so it is scaled to 75 percent, which is
  // 600.
  const double p = std::max(overflow(GetWidth(), mw), overflow(GetHeight(), mh));
  if (p > 0) ScaleBy(100 - RoundInt(p), 100);
}

void tFormBase::Leer_Idioma() {
  if (FTranslated) return;
  if (LanguageTable && !LanguageTable->GetActive()) LanguageTable->Open();
  if (!LanguageTable || !LanguageTable->GetActive()) {
    ShowMessage(Format("Error %s.Leer_Idioma: base de datos de idioma cerrada", {GetName()}));
    return;
  }
  // Set once the table is known to be open, so an attempt that failed above can be repeated, while
  // a finished translation is not run again.
  FTranslated = true;
  TLanguageTable& table = *LanguageTable;
  // The table is shared by all forms, so the filter and the position stay as the last translated
  // form left them.
  table.SetFilter(LanguageFilterFor(ClassName()));
  table.First();
  TComponent* component = nullptr;
  while (!table.Eof()) {
    const String control = table.GetString("sControl");
    const String field = table.GetString("sCampo");
    // Consecutive rows of one component share the lookup.
    if (!component || component->GetName() != control) component = FindRowComponent(control);
    if (!component) {
      // Rows that match no component are ignored, except FormCaption, which is the form's own
      // title.
      if (field == "FormCaption") SetCaption(table.GetString("sTraduccion"));
    } else if (table.IsNull("sTraduccion")) {
      // A missing translation is reported and the component keeps its text; the remaining rows
      // still run.
      ShowMessage("Campo " + control + "." + field + " no traducido");
    } else {
      TranslateComponent(component, field, table.GetString("sTraduccion"));
    }
    table.Next();
  }
  // A drop-down button is measured again with its translated caption.
  for (Integer i = 0; i < GetComponentCount(); ++i)
    if (auto* button = dynamic_cast<TToolButton*>(GetComponent(i)); button && button->GetStyle() == tbsDropDown) {
      button->SetStyle(tbsButton);
      button->SetStyle(tbsDropDown);
    }
}

void tFormBase::ApplyFonts() {
  if (FontSwitch) {
    try {
      // The form's font goes first, because the controls below copy its name and character set.
      ApplyFontRecord(FormFont, GetFont());
    } catch (...) {
      // A font the system refuses leaves the form's own.
    }
    for (Integer i = 0; i < GetComponentCount(); ++i) {
      auto* control = dynamic_cast<TControl*>(GetComponent(i));
      if (!control) continue;
      control->GetFont()->SetName(GetFont()->GetName());
      control->GetFont()->SetCharset(GetFont()->GetCharset());
      // Entry fields, lists and grids take a whole font record. Other controls got just name and
      // character set above, so their size, style and colour stay as designed.
      if (dynamic_cast<TCustomEdit*>(control) || dynamic_cast<TCustomComboBox*>(control) ||
          dynamic_cast<TCustomListBox*>(control) || dynamic_cast<TDBLookupControl*>(control)) {
        ApplyFontRecord(EntryFont, control->GetFont());
      } else if (auto* grid = dynamic_cast<TDBGrid*>(control)) {
        ApplyFontRecord(GridFont, grid->GetFont());
        ApplyFontRecord(GridFont, grid->GetTitleFont());
        grid->SetColor(GridColor);
      }
    }
    Customize();
  }
  // This part runs whatever FontSwitch says.
  for (Integer i = 0; i < GetComponentCount(); ++i) {
    TComponent* component = GetComponent(i);
    if (auto* navigator = dynamic_cast<TDBNavigator*>(component)) {
      // ApplyFonts runs again at each show, so the old hints are cleared before the four are put
      // in.
      navigator->GetHints()->Clear();
      SplitBySemicolon("First record;Previous record;Next record;Last record", navigator->GetHints());
    } else if (auto* grid = dynamic_cast<TDBGrid*>(component)) {
      HookGridDrawing(grid);
    } else if (auto* bar = dynamic_cast<TToolBar*>(component)) {
      bar->SetWrapable(ToolBarWrap);
    }
  }
}

void tFormBase::DoShow() {
  TCustomForm* mainForm = Application ? Application->GetMainForm() : nullptr;
  TCustomForm* active = Screen ? Screen->GetActiveForm() : nullptr;
  // Worked out before the inherited DoShow, while the active form is still the one that was in
  // front. It holds for a modal form without a parent, shown over a topmost window while the main
  // form is hidden or the application minimized; without topmost style the new form could open
  // behind that window.
  const bool stayOnTop =
      mainForm && (!mainForm->GetVisible() || (Application && IsIconic(Application->GetHandle()))) && !GetParent() &&
      GetFormState().Contains(fsModal) && active && active->HandleAllocated() &&
      (GetWindowLongA(active->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  ApplyFonts();
  TForm::DoShow();
  if (stayOnTop)
    SetWindowPos(GetHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

TRect FitRectOnMonitor(const TRect& Form, const TRect& Monitor, Integer Percent) {
  const Integer mw = Monitor.Width(), mh = Monitor.Height();
  // From 100 up the result is the whole monitor. A positive percentage sizes the form from the
  // monitor, and zero or less keeps its size, cut to fit. On a monitor of 1920 by 1080 at the
  // origin, 50 gives 960 by 540 at 480, 270.
  if (Percent >= 100) return Monitor;
  Integer w = Form.Width(), h = Form.Height();
  if (Percent > 0) {
    w = mw * Percent / 100;
    h = mh * Percent / 100;
  } else {
    w = std::min(w, mw);
    h = std::min(h, mh);
  }
  // The monitor's own origin is added, so centring also works on a second monitor, even one with
  // negative coordinates.
  const Integer left = Monitor.Left + (mw - w) / 2, top = Monitor.Top + (mh - h) / 2;
  return {left, top, left + w, top + h};
}

void tFormBase::PlaceFormOnMonitor(TMonitor* Monitor, Integer Percent) {
  if (!Monitor) return;
  // A maximized or minimized window has to return to normal first, as its bounds are not those of
  // the normal state.
  if (GetWindowState() != wsNormal) SetWindowState(wsNormal);
  SetBoundsRect(FitRectOnMonitor(GetBoundsRect(), Monitor->GetBoundsRect(), Percent));
}

TMonitor* GetPrimaryMonitor() { return Screen ? Screen->GetPrimaryMonitor() : nullptr; }

void InitializeFormBase(TLanguageTable* Table) {
  LanguageTable = Table;
  FormFont = MakeFontRecord("Arial", 8, TFontStyles{}, clBlack, DEFAULT_CHARSET);
  EntryFont = MakeFontRecord("Arial", 8, TFontStyles{fsBold}, clBlack, DEFAULT_CHARSET);
  GridFont = MakeFontRecord("Arial", 8, TFontStyles{}, clBlack, DEFAULT_CHARSET);
  GridColor = static_cast<TColor>(0xEAE8E8);
  FontSwitch = false;
  ToolBarWrap = true;
}

void FinalizeFormBase() { LanguageTable = nullptr; }

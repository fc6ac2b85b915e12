/*
 * Brings the tables of a data folder up to the engine format, system locale and structure version
 * the program expects. UpgradeDatabaseStructure drives it: the engine step runs first, then the
 * versions are compared, and only if something is outdated does it open the progress window, copy
 * the folder to the temporary folder and alter the main table. A failure there leads to a repair
 * attempt and to the copy being put back. TStructureUpgrade holds the session, database and table
 * shared by the steps, and scope guards undo windows and temporary files on every exit.
 */
#include "console/EstructuraBd.h"

#include "console/ConsoleSeams.h"
#include "console/ControlMaker.h"
#include "console/Avisos.h"
#include "console/Comun.h"
#include "console/CryptoTwofish.h"
#include "console/Excepciones.h"
#include "console/FileWipe.h"
#include "console/ProgramNames.h"
#include "engine/components/ZDBDatabase.h"
#include "engine/components/ZDBSession.h"
#include "engine/components/ZDBTable.h"
#include "Application.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Strings.h"

// Points to the progress window that exists now, if there is one; set by the form's constructor
// and cleared by its destructor.
TFormEstructuraBd* FormEstructuraBd = nullptr;

namespace {

// Waits while still handling window messages, so the progress window keeps repainting. A function
// set in ConsoleSeams replaces the wait completely.
void UpgradePause(Integer Milliseconds) {
  if (ConsoleSeams().UpgradePause) {
    ConsoleSeams().UpgradePause(Milliseconds);
    return;
  }
  const DWORD end = GetTickCount() + DWORD(Milliseconds);
  // The signed difference keeps working when the tick counter wraps to zero: with end at 0x100 and
  // the counter at 0xFFFFFF00, the subtraction gives 0x200, so 512 ms remain.
  while (Integer(end - GetTickCount()) > 0) {
    if (Application) Application->ProcessMessages();
    Sleep(50);
  }
}

}  // namespace

// Adds each extension to the mask, so "Bd*" becomes "Bd*.BBK" and so on. One try covers the whole
// loop: the first failure is reported and ends the deletion, without reaching the caller.
void DeleteObsoleteEngineFiles(const String& Folder, const String& Mask, bool SecureWipe) {
  try {
    for (const char* ext : {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"})
      DeleteFiles(Folder, Mask + ext, false, SecureWipe);
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, "Error deleting obsolete database files");
  }
}

namespace {

// Records an exception in the log and clears it, for failures after which the upgrade carries on.
// Without an Excepcion object it does nothing.
void LogError(const std::exception& E) {
  if (!Excepcion) return;
  Excepcion->Classify(E, String());
  Excepcion->WriteLog(String());
  Excepcion->Clear();
}

// One run over a data folder, with a working table of its own.
class TStructureUpgrade {
 public:
  // The counter gives each run its own session and database names, so two runs in one process
  // can't share them. The session is named first because the database and the table refer to it by
  // name. The table is exclusive, as altering it requires.
  explicit TStructureUpgrade(const String& Folder) : FFolder(Folder) {
    static Integer runs = 0;
    const String suffix = IntToStr(++runs);
    FSession.SetSessionName("EstructuraBd" + suffix);
    FDatabase.SetSessionName(FSession.GetSessionName());
    FDatabase.SetDatabaseName("EstructuraBdDatos" + suffix);
    FDatabase.SetDirectory(Folder);
    FTable.SetSessionName(FSession.GetSessionName());
    FTable.SetDatabaseName(FDatabase.GetDatabaseName());
    FTable.SetExclusive(true);
  }
  // An exception must not leave a destructor, so a failed close is only logged. The members then
  // go in reverse order: table, database, session.
  ~TStructureUpgrade() {
    try {
      FTable.Close();
    } catch (const std::exception& E) {
      LogError(E);
    }
  }

  // The engine step over every "BD*.DAT" of the folder.
  bool UpgradeEngineTables() {
    TWaitCursorScope wait(crSQLWait);
    const Cardinal locale = GetSystemDefaultLCID();
    TStringList files;
    ListFiles(JoinPath(FFolder, "BD*.DAT"), &files, true, true, false);
    if (files.GetCount() == 0) return false;
    // The product's encrypted tables open with one of its two passwords.
    if (!FSession.GetActive()) FSession.Open();
    FSession.AddPassword(GetTablePassword());
    FSession.AddPassword(GetTablePassword2());
    auto select = [this, &files](Integer I) {
      FTable.SetTableName(ChangeFileExt(ExtractFileName(files.Get(I)), ""));
    };
    // The first table decides the locale change for all of them.
    bool upgraded = false;
    // The first table is upgraded ahead of the loop because it must be opened to read its locale.
    // It is closed again before the loop alters anything.
    select(0);
    if (FTable.GetVersion() < "4.00") {
      FTable.UpgradeTable();
      upgraded = true;
    }
    FTable.Open();
    const bool otherLocale = FTable.GetLocaleID() != locale;
    FTable.Close();
    TFormEstructuraBd* window = nullptr;
    // Frees the window on each way out of the function, and does nothing if no table needed work.
    TScopeExit closeWindow([&] {
      if (!window) return;
      window->AllowClose();
      window->Close();
      FreeObject(window);
    });
    for (Integer i = 0; i < files.GetCount(); ++i) {
      select(i);
      const bool old = FTable.GetVersion() < "4.00";
      // Skips tables with nothing to do. The first table, if upgraded above, isn't skipped, so
      // that it still opens the window and moves the bar.
      if (!(i == 0 && upgraded) && !old && !otherLocale) continue;
      if (!window) {
        window = NewForm<TFormEstructuraBd>(Application);
        // The window appears only at the first table that needs work, and the bar covers the files
        // from there on: with 5 files and the first work at index 2, the maximum is 3.
        window->BarraProgreso->SetMax(files.GetCount() - i);
        window->SetMode(0);
      }
      if (old) {
        // A table that can't be upgraded is logged and the loop goes on with the next one.
        try {
          FTable.UpgradeTable();
        } catch (const std::exception& E) {
          LogError(E);
        }
      }
      if (otherLocale) ChangeTableLocale(locale, false);
      window->BarraProgreso->StepBy(1);
      if (Application) Application->ProcessMessages();
    }
    DeleteObsoleteEngineFiles(FFolder, "Bd*", false);
    return upgraded;
  }

  // Marks which of the eight databases have a major version other than the expected one, and
  // returns how many. A missing name or file isn't counted, and neither is a table whose version
  // can't be read.
  Integer CountOutdated() {
    Integer count = 0;
    for (Byte i = 0; i < 8; ++i) {
      FOutdated[i] = false;
      const String name = GetDatabaseNameByIndex(i);
      if (name.empty() || !FileExistsQuiet(JoinPath(FFolder, name + ".dat"))) continue;
      try {
        FTable.SetTableName(name);
        FOutdated[i] = FTable.GetUserMajorVersion() != ExpectedDatabaseVersions[i];
      } catch (const std::exception&) {
        FOutdated[i] = false;
      }
      if (FOutdated[i]) ++count;
    }
    return count;
  }
  bool Outdated(Byte Index) const { return FOutdated[Index]; }
  bool Failed(Byte Index) const { return FFailed[Index]; }

  // Raises the main table, index 0, to its expected version. The guard moves the bar whether that
  // succeeds or not.
  void UpgradeCurrentDatabase(TProgressBar* Bar) {
    TScopeExit step([&] {
      if (Bar) Bar->StepBy(1);
    });
    try {
      FTable.SetTableName(GetDatabaseNameByIndex(0));
      if (FTable.GetUserMajorVersion() < ExpectedDatabaseVersions[0]) {
        // The field and index definitions are read from the table first, so that AlterTable works
        // from its present structure.
        FTable.GetFieldDefs()->Update();
        FTable.GetIndexDefs()->Update();
        AlterTableVersion(ExpectedDatabaseVersions[0]);
      }
    } catch (const std::exception& E) {
      LogError(E);
      // Set before the repair and not cleared by it: even if the repair succeeds, the database is
      // reported as failed and the copy is put back.
      FFailed[0] = true;
      RepairUpgradedTable();
    }
  }

 private:
  // Passes the table's own settings through unchanged, except for the version, with minor version
  // 0, and a blob block size of 256. The last argument asks for no backup files;
  // UpgradeDatabaseStructure keeps its own copy.
  void AlterTableVersion(Word Version) {
    FTable.AlterTable(FTable.GetLocaleID(), Version, 0, FTable.GetEncrypted(), FTable.GetPassword(),
                      FTable.GetDescription(), FTable.GetIndexPageSize(), 256, FTable.GetLastAutoIncValue(),
                      FTable.GetTextIndexFields(), nullptr, "", "", true);
    if (Application) Application->ProcessMessages();
  }
  // Rebuilds the table with the new locale and everything else as it was, versions and blob block
  // size included. A table already in that locale is left alone, and a failure is reported without
  // stopping the caller's loop.
  void ChangeTableLocale(Cardinal Locale, bool KeepBackups) {
    try {
      if (FTable.GetLocaleID() == Locale) return;
      FTable.GetFieldDefs()->Update();
      FTable.GetIndexDefs()->Update();
      FTable.AlterTable(Locale, FTable.GetUserMajorVersion(), FTable.GetUserMinorVersion(), FTable.GetEncrypted(),
                        FTable.GetPassword(), FTable.GetDescription(), FTable.GetIndexPageSize(),
                        FTable.GetBlobBlockSize(), FTable.GetLastAutoIncValue(), FTable.GetTextIndexFields(), nullptr,
                        "", "", !KeepBackups);
    } catch (const std::exception& E) {
      if (Excepcion)
        Excepcion->Report(E, Format("Error changing language of file \"%s\"", FTable.GetTableName().c_str()));
    }
  }
  // Closes the table, since the failed change may have left it open, and tries to repair it. The
  // name is cleared by the guard on leaving, late enough for the error report to use it.
  bool RepairUpgradedTable() {
    TScopeExit clear([this] { FTable.SetTableName(String()); });
    try {
      FTable.Close();
    } catch (const std::exception& E) {
      LogError(E);
    }
    try {
      FTable.RepairTable(false);
      return true;
    } catch (const std::exception& E) {
      if (Excepcion) Excepcion->Report(E, "Repair Table: " + FTable.GetTableName());
      return false;
    }
  }

  String FFolder;
  TZDBSession FSession{nullptr};
  TZDBDatabase FDatabase{nullptr};
  TZDBTable FTable{nullptr};
  bool FOutdated[8] = {}, FFailed[8] = {};
};

}  // namespace

// True means that nothing was outdated or that the main table didn't fail. Any exception that gets
// this far is logged and gives false.
bool UpgradeDatabaseStructure(const String& Folder, bool ShowErrors) {
  try {
    // No copy is made when the folder is the temporary folder itself, since source and destination
    // would be the same. The trailing delimiter is added to both paths so that "C:\Tmp" and
    // "C:\Tmp\" compare as equal.
    const bool safety = !SameText(IncludeTrailingPathDelimiter(Folder), IncludeTrailingPathDelimiter(GetTempFolder()));
    TStructureUpgrade run(Folder);
    run.UpgradeEngineTables();
    const Integer outdated = run.CountOutdated();
    // Leaves before any window or copy is made, which is the usual way out once the data is up to
    // date.
    if (outdated == 0) return true;

    auto* window = NewForm<TFormEstructuraBd>(Application);
    TScopeExit closeWindow([&] {
      window->AllowClose();
      window->Close();
      FreeObject(window);
    });
    window->BarraProgreso->SetMax(outdated);
    window->SetMode(1);
    if (safety) {
      PrepareTempFolder(false);
      // An incomplete copy would later be copied over the data: alter nothing.
      if (!CopyFiles(Folder, "*.*", GetTempFolder())) {
        RemoveTempFolder(false);
        if (ShowErrors)
          ShowNotice("Error", "The data could not be copied before upgrading it; nothing has been changed.", mkError);
        return false;
      }
    }
    // Declared before the guard that fills it, so it still exists when the guard runs.
    String failedNames;
    // Runs after the return value is worked out and before closeWindow, so the restore and the
    // notice happen with the window still open. On failure the copy goes back over the data before
    // the temporary folder is removed; on success the pause leaves the full bar visible for two
    // seconds.
    TScopeExit finish([&] {
      for (Byte i = 0; i < 8; ++i)
        if (run.Failed(i)) failedNames += (failedNames.empty() ? "" : ", ") + GetDatabaseNameByIndex(i);
      if (!failedNames.empty()) {
        if (safety) CopyFiles(GetTempFolder(), "*.*", Folder);
        if (ShowErrors)
          ShowNotice("Error",
                     Format("Errors have been found while upgrading the following databases:\r\r%s\r\rPlease, to fix "
                            "this problem contact the author at:\r%s",
                            failedNames.c_str(), GetMakerContact().c_str()),
                     mkError);
      } else {
        UpgradePause(2000);
      }
      if (safety) RemoveTempFolder(false);
    });
    if (run.Outdated(0)) run.UpgradeCurrentDatabase(window->BarraProgreso);
    DeleteObsoleteEngineFiles(Folder, "Bd*", false);
    window->BarraProgreso->SetPosition(window->BarraProgreso->GetMax());
    return !run.Failed(0);
  } catch (const std::exception& E) {
    LogError(E);
    return false;
  }
}

// The engine step alone, with no structure check and no copy of the folder.
bool UpgradeEngineTables(const String& Folder) {
  TStructureUpgrade run(Folder);
  return run.UpgradeEngineTables();
}

TFormEstructuraBd::TFormEstructuraBd(TComponent* AOwner) : tFormBase(AOwner) {
  SetName("FormEstructuraBd");
  SetCaption("Cambiando la estructura de los datos nbnb");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{});
  SetPosition(poScreenCenter);
  SetFormStyle(fsStayOnTop);
  SetClientWidth(400);
  SetClientHeight(150);
  PanelInfo = MakeControl<TPanel>(this, this, "PanelInfo", 0, 0, 400, 96);
  PanelInfo->SetAlign(alTop);
  PanelInfo->SetBevelOuter(bvNone);
  LblInfo = MakeControl<TLabel>(this, PanelInfo, "LblInfo", 10, 8, 380, 84);
  LblInfo->SetWordWrap(true);
  StylePanelHeader(PanelInfo, 0);
  BarraProgreso = MakeControl<TProgressBar>(this, this, "BarraProgreso", 10, 110, 380, 18);
  FormEstructuraBd = this;
}

// Gives back the cursor saved by SetMode. The global pointer is cleared only if it still points to
// this window, as a newer one may have replaced it.
TFormEstructuraBd::~TFormEstructuraBd() {
  if (FCursorSet && Screen) Screen->SetCursor(FSavedCursor);
  if (FormEstructuraBd == this) FormEstructuraBd = nullptr;
}

// Widens the window until its caption fits, and never narrows it. If the title font can't be
// obtained, the width stays as it is.
void TFormEstructuraBd::FitWidthToCaption() {
  // The caption's text in the title bar's font, beside the icon and the caption buttons' room.
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
  HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
  if (!font) return;
  HDC dc = GetDC(nullptr);
  // The previous font is selected back before the new one is deleted, because a font still
  // selected in a device context must not be deleted.
  HGDIOBJ old = SelectObject(dc, font);
  SIZE text{};
  const String caption = GetCaption();
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  const Integer frame = GetWidth() - GetClientWidth();
  // With a text of 380, an icon of 16, buttons of 18 and a frame of 6, this gives 380 + 16 + 54 +
  // 24 - 6 = 468. A client width of 400 then grows by 68, and the label and the bar grow with it.
  const Integer needed = text.cx + GetSystemMetrics(SM_CXSMICON) + 3 * GetSystemMetrics(SM_CXSIZE) + 24 - frame;
  if (needed <= GetClientWidth()) return;
  const Integer grow = needed - GetClientWidth();
  SetClientWidth(needed);
  LblInfo->SetWidth(LblInfo->GetWidth() + grow);
  BarraProgreso->SetWidth(BarraProgreso->GetWidth() + grow);
}

// Sets the texts, shows the window and lets it paint before the long work starts. The caption
// comes before the width, which is measured from it.
void TFormEstructuraBd::SetMode(Integer Mode) {
  LblInfo->SetCaption(
      "This process is upgrading the structure of your databases to adapt them to the new format used by this "
      "version of the program.\r\rPlease, wait a moment...");
  const String title = Application ? Application->GetTitle() : String();
  SetCaption(Format(Mode == 0 ? "%s, upgrading data version" : "%s, upgrading data structure", title.c_str()));
  FitWidthToCaption();
  // The cursor is saved only the first time, so a second call can't store the hourglass as the one
  // to restore.
  if (Screen && !FCursorSet) {
    FSavedCursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    FCursorSet = true;
  }
  Show();
  if (Application) Application->ProcessMessages();
}

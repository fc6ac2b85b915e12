/*
 * Builds a first-run program root on disk. MakeConsoleKit turns the folder into an absolute path,
 * makes the folders and passes them to one step for each part of the kit. The table steps drop the
 * old files and then run the record tool's commands through Records, which turns a failed command
 * into an exception. The server step edits a TConfiguration in memory and saves it last. An
 * exception ends the run at once and leaves what earlier steps wrote in place.
 */
#include "tools/ConsoleKit.h"

#include <cstdio>

#include "console/CryptoTwofish.h"
#include "console/ProgramNames.h"
#include "engine/server/Configuration.h"
#include "platform/os/OsFileSystem.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileStream.h"
#include "platform/rtl/IniFile.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"
#include "tools/ScratchFile.h"
#include "tools/ZdbToolRecords.h"

// The array's length is not known from this declaration, so sizeof cannot give it and the size
// comes as a constant of its own.
extern const char ConsoleKitLanguageText[];
extern const size_t ConsoleKitLanguageTextSize;

namespace {

String Join(const String& Folder, const String& Name) { return IncludeTrailingPathDelimiter(Folder) + Name; }

// Creates missing parents first by calling itself on the parent path, and returns at the first
// folder that already exists.
void ForceFolder(const String& Path) {
  const String folder = ExcludeTrailingPathDelimiter(Path);
  if (folder.empty() || OsDirectoryExists(folder)) return;
  // A path that is its own parent, such as a drive's root, would recurse without end if the two
  // were not compared.
  const String parent = ExcludeTrailingPathDelimiter(ExtractFilePath(folder));
  if (!parent.empty() && parent != folder) ForceFolder(parent);
  // The second existence check accepts a folder that another process made after the first check.
  if (!OsCreateDirectory(folder) && !OsDirectoryExists(folder)) throw Exception("cannot create the folder " + folder);
}

// Rewinds first, because the command has left the position at the end of what it wrote.
String ReadAll(std::FILE* File) {
  String text;
  std::rewind(File);
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, File)) > 0;) text.append(buffer, n);
  return text;
}

// One table command of the engine's record tool; its error text on failure.
void Records(const std::vector<String>& Args) {
  // Both files last until the function is left, so the error text is copied into the exception
  // before they are deleted.
  TScratchFile out, err;
  if (RunZdbRecordCommand(Args, out.Get(), err.Get()) != 0) throw Exception(Trim(ReadAll(err.Get())));
}

// Results are not checked, since on a first run none of the three files exists.
void DeleteTable(const String& Folder, const String& Table) {
  for (const char* ext : {".dat", ".idx", ".blb"}) OsDeleteFile(Join(Folder, Table + ext));
}

const char* Flag(bool Value) { return Value ? "true" : "false"; }

// fmCreate empties an existing file, so a rerun replaces the text instead of adding to it.
void WriteText(const String& Path, const String& Text) {
  TFileStream file(Path, fmCreate);
  file.WriteBuffer(Text.data(), Int64(Text.size()));
}

void MakeDataTables(const String& Datos) {
  for (const char* t : {"BdRedUsuarios", "BdRedPrivilegios", "BdRedConfig"}) DeleteTable(Datos, t);
  // The append below gives its values by position, so a column added or moved here needs the same
  // change there. For example, the eight true values run from fAdmin to fImprimir and the false
  // after them is fSoloRegistrosPropios.
  Records({Datos, "create", "BdRedUsuarios", "IdRegistro:autoinc", "sUsuario:string:15", "sPassword:string:15",
           "sNombreCompleto:string:50", "mNotas:memo", "fAdmin:boolean", "fCrear:boolean", "fModificar:boolean",
           "fEliminar:boolean", "fBdsAux:boolean", "fImportar:boolean", "fExportar:boolean", "fImprimir:boolean",
           "fSoloRegistrosPropios:boolean", "fCambiarClave:boolean", "fIpConexion:boolean", "sIpConexion:string:15",
           "pPrivilegios:integer", "--index", "IdUsuario:sUsuario"});
  // The administrator's row: every right an administrator row gets, own records off.
  Records({Datos, "append", "BdRedUsuarios", "NULL", DefaultAdminUser, FirstRunPassword, "Administrator", "NULL",
           Flag(true), Flag(true), Flag(true), Flag(true), Flag(true), Flag(true), Flag(true), Flag(true),
           Flag(false), Flag(true), Flag(false), "NULL", "NULL"});
  // The order differs from BdRedUsuarios: fBdsAux comes straight after fAdmin here, and the append
  // below follows that.
  Records({Datos, "create", "BdRedPrivilegios", "IdRegistro:autoinc", "sPerfil:string:30", "fPerfilEstandar:boolean",
           "fAdmin:boolean", "fBdsAux:boolean", "fCrear:boolean", "fModificar:boolean", "fEliminar:boolean",
           "fImportar:boolean", "fExportar:boolean", "fImprimir:boolean", "mNotas:memo"});
  // The standard profiles the user editor offers; the console only reads them.
  struct Profile {
    const char* Name;
    // The initializers below are positional, so these flags must keep the order in which the
    // profiles list them.
    bool Admin, BdsAux, Crear, Modificar, Eliminar, Importar, Exportar, Imprimir;
    const char* Notes;
  };
  const Profile profiles[] = {
      {"Read only", false, false, false, false, false, false, false, true, "Sees and prints the data; changes nothing"},
      {"Data entry", false, false, true, true, false, false, false, true, "Adds and modifies records; deletes none"},
      {"All rights but administration", false, true, true, true, true, true, true, true,
       "Every right but administering the program"},
      {"Administrator", true, true, true, true, true, true, true, true, "Every right"},
  };
  // The first true in each row is fPerfilEstandar; the profile's own flags begin after it.
  for (const Profile& p : profiles)
    Records({Datos, "append", "BdRedPrivilegios", "NULL", p.Name, Flag(true), Flag(p.Admin), Flag(p.BdsAux),
             Flag(p.Crear), Flag(p.Modificar), Flag(p.Eliminar), Flag(p.Importar), Flag(p.Exportar), Flag(p.Imprimir),
             p.Notes});
  // The version columns hold four characters, and both receive the text of GetVersionText.
  Records({Datos, "create", "BdRedConfig", "IdRegistro:autoinc", "sVersionAdmin:string:4",
           "sVersionMinPrograma:string:4", "mNotas:memo", "TipoPassword:integer", "NumSegRefresco:integer",
           "FechaModif:timestamp", "sPassword:string:50"});
  const String emptyKey = EncryptToText("", BuildSessionKey(), "\x01\x02\x03");
  Records({Datos, "append", "BdRedConfig", "NULL", GetVersionText(), GetVersionText(), "NULL", "0", "30", "NULL",
           emptyKey});
}

void MakeServerFiles(const String& DbServer, const TConsoleKitOptions& Options) {
  TIniFile ini(Join(DbServer, "Rirada.ini"));
  // Both services listen on loopback, so only programs on the same machine reach them.
  ini.WriteString("Server Parameters", "Server Address", "127.0.0.1");
  ini.WriteInteger("Server Parameters", "Server Port", Options.DataPort);
  ini.WriteString("Server Parameters", "Administration Address", "127.0.0.1");
  ini.WriteInteger("Server Parameters", "Administration Port", Options.AdminPort);
  ini.UpdateFile();

  for (const char* ext : {".scf", ".scb"}) OsDeleteFile(Join(DbServer, String("rirada") + ext));
  // The database folder is written relative to the server's own folder.
  const String previous = OsGetCurrentDirectory();
  // The current directory belongs to the whole process; the guard puts it back when a later step
  // throws, too.
  TScopeExit back([&] { OsSetCurrentDirectory(previous); });
  if (!OsSetCurrentDirectory(DbServer)) throw Exception("cannot enter " + DbServer);
  TConfiguration config;
  config.SetFileName(Join(DbServer, "rirada"));
  config.SetDefaults();
  TServerConfigValues values;
  TStringList allowed, blocked;
  // Reads the full set of values and both lists before writing them back, so that only
  // TempDirectory changes.
  config.GetServerConfig(values, &allowed, &blocked);
  values.TempDirectory = String();
  config.SetServerConfig(values, &allowed, &blocked);
  String password, description;
  bool isAdmin = false;
  Word maxConnections = 0;
  // Fetches the description and connection limit so that ModifyUser can pass them back unchanged;
  // the password and administrator right are replaced.
  config.GetUser(DefaultAdminUser, password, description, isAdmin, maxConnections);
  config.ModifyUser(DefaultAdminUser, FirstRunPassword, description, true, maxConnections);
  bool directoryFailed = false;
  if (!config.AddDatabase(RemoteDatabaseName, "Zuv Brevanor", "..\\Datos", directoryFailed))
    throw Exception("cannot add the database " + String(RemoteDatabaseName));
  config.AddDatabaseUser(RemoteDatabaseName, DefaultAdminUser, 127);
  config.SaveToFile();
}

// Prints the same two constants that the user table and the server configuration are given, so the
// three agree.
void MakeReadme(const String& Folder) {
  WriteText(Join(Folder, "Readme.rtf"),
            String("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\r\n") + "{\\b " + GetLongTitle() +
                " " + GetVersionText() + "}\\par\\par\r\n" +
                "Default users of a new installation:\\par\r\n" + "User name: " + DefaultAdminUser +
                "\\tab Password: " + FirstRunPassword + "\\tab Administrator\\par\\par\r\n" +
                "Change this password after the first connection.\\par\r\n}\r\n");
}

}  // namespace

std::vector<TLanguageTextRow> ParseLanguageText(const String& Text) {
  std::vector<TLanguageTextRow> rows;
  size_t start = 0;
  Integer lineNo = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    // The last line may lack a newline; start then passes the end of the text and the loop stops.
    if (end == String::npos) end = Text.size();
    String line = Text.substr(start, end - start);
    start = end + 1;
    // Counts skipped lines too, so the number in the error matches the line in the text.
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<String> cols;
    size_t from = 0;
    // Keeps empty columns: a form, two tabs, a field, a tab and a translation give four columns
    // with an empty control.
    for (size_t tab; (tab = line.find('\t', from)) != String::npos; from = tab + 1) cols.push_back(line.substr(from, tab - from));
    cols.push_back(line.substr(from));
    if (cols.size() != 4) throw Exception("language text line " + IntToStr(lineNo) + ": four columns expected");
    // A line break would end the row, so the text spells it as a backslash and n.
    rows.push_back({cols[0], cols[1], cols[2], StringReplace(cols[3], "\\n", "\r\n", true, false)});
  }
  return rows;
}

const String& BuiltInLanguageText() {
  static const String text(ConsoleKitLanguageText, ConsoleKitLanguageTextSize);
  return text;
}

void WriteLanguageTable(const String& Folder, const String& ExeName) {
  const String table = ExeName + "_eng";
  DeleteTable(Folder, table);
  Records({Folder, "create", table, "sForm:string:40", "sControl:string:40", "sCampo:string:20",
           "sTraduccion:string:255", "--index", "IdIdioma:sForm"});
  // An empty control is stored as a null.
  for (const TLanguageTextRow& r : ParseLanguageText(BuiltInLanguageText()))
    Records({Folder, "append", table, r.Form, r.Control.empty() ? String("NULL") : r.Control, r.Field, r.Translation});
}

void MakeConsoleKit(const String& Folder, const TConsoleKitOptions& Options) {
  String root = OsResolvePath(Folder);
  // Accepts a leading slash or backslash, or a drive letter as in C:\kit.
  const bool absolute = (!root.empty() && (root[0] == '/' || root[0] == '\\')) || (root.size() > 1 && root[1] == ':');
  // MakeServerFiles changes the current directory and goes on using its folder's path, which a
  // relative root would break.
  if (!absolute) root = Join(OsGetCurrentDirectory(), root);
  ForceFolder(root);
  ForceFolder(Join(root, "Datos"));
  ForceFolder(Join(root, "DbServer"));
  WriteLanguageTable(root, Options.ExeName);
  MakeDataTables(Join(root, "Datos"));
  MakeServerFiles(Join(root, "DbServer"), Options);
  MakeReadme(root);
}

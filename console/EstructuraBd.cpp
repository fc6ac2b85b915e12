#include "console/EstructuraBd.h"

#include "console/Excepciones.h"
#include "console/FileWipe.h"

void DeleteObsoleteEngineFiles(const String& Folder, const String& Mask, bool SecureWipe) {
  try {
    for (const char* ext : {".BBK", ".DBK", ".IBK", ".BUP", ".IUP", ".DUP"})
      DeleteFiles(Folder, Mask + ext, false, SecureWipe);
  } catch (const std::exception& E) {
    if (Excepcion) Excepcion->Report(E, "Error deleting obsolete database files");
  }
}

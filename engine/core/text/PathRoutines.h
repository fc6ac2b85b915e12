#pragma once
// Paths, database names and table file names. The native delimiter is "\" on Windows
// and "/" elsewhere; "\" in names from clients, settings and files counts as one too.
#include "platform/rtl/Types.h"

String PathDelimiter();
String AltPathDelimiter();
String DriveDelimiter();
String ExtensionSeparator();

// Every alternative delimiter turned into the native one.
String NormalizePathDelimiters(const String& path);
// Trimmed; a delimiter appended unless empty or already ending in one.
String AppendPathDelimiter(const String& path);
String RemoveTrailingPathDelimiter(const String& text);
String RemoveLeadingPathDelimiter(const String& text);
String RemoveTrailingPathDelimiters(const String& text);
String RemoveLeadingPathDelimiters(const String& text);
String NormalizeDatabaseName(const String& name);
bool IsDirectoryPath(const String& databaseName);
bool IsMemoryDatabase(const String& databaseName);
// Extensions include the ".".
String RemoveFileExt(const String& fileName, const String& extension);
String ChangeTableFileExt(const String& fileName, const String& oldExtension, const String& newExtension);
String TableNameFromFileName(const String& fileName, const String& extension);

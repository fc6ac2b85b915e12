#pragma once
// Short-text ciphers of the console: Twofish in 8-bit cipher feedback, and
// the UU line encoding that makes the cipher bytes printable.
#include <functional>

#include "platform/rtl/Types.h"

// Cipher layer: bytes in, the same number of bytes out; no key check (a key
// longer than 32 bytes gives an all-zero key schedule).
String TwofishEncryptString(const String& Text, const String& Key);
String TwofishDecryptString(const String& Text, const String& Key);
String TwofishEncryptBuffer(const void* Buffer, Integer Length, const String& Key);
String TwofishDecryptBuffer(const void* Buffer, Integer Length, const String& Key);

// One block of the raw cipher (the key as for the string routines).
void TwofishEncryptBlock(const String& Key, const Byte In[16], Byte Out[16]);

// Console layer: keys of 2 to 16 characters; any other length shows a notice
// and gives an empty result.
String Encripta(const String& Text, const String& Key);
String Desencripta(const String& Text, const String& Key);
String EncriptaBuffer(const void* Buffer, Integer Length, const String& Key);
String DesencriptaBuffer(const void* Buffer, Integer Length, const String& Key);

// Printable form: lines of at most 40 cipher bytes joined by Separator.
String EncryptToText(const String& Text, const String& Key, const String& Separator);
String DecryptFromText(const String& Text, const String& Key, const String& Separator);

// UU encoding. Lines raise Exception on bad input.
String UUEncodeTriple(const String& Bytes);
String UUDecodeQuad(const String& Text);
String UUEncodeLine(const String& Bytes);
String UUDecodeLine(const String& Line);

// The edition suffix appended to the server executable's name.
String GetEditionSuffix();

// The maker's texts of the about box, the upgrade message and the
// application-data path; kept enciphered in the program.
String GetMakerAboutLines();
String GetMakerWebAddress();
String GetMakerMailAddress();
String GetMakerContact();
String GetMakerFolderName();


#pragma once
// IPv4 addresses as dotted text: the padded form of the console's edit boxes
// (three digits per part) and the plain form the server receives.
#include "platform/rtl/Types.h"

String NormalizeIPAddress(const String& Text);
bool IsValidIPAddress(const String& Text);
// The mask of the console's address edits and fields.
inline constexpr const char* AddressEditMask = "!999.999.999.999;1; ";
// The key filter of every address edit: digits and control keys pass, "." passes except at the
// start of an octet (caret Position 0, 4, 8 or 12); anything else gives 0.
char FilterAddressKey(Integer Position, char Key);
String StripIPLeadingZeros(const String& Text);
// The local computer's host name and its first address in the padded form;
// false with ErrorText set when the sockets library fails.
bool GetLocalHostInfo(String& HostName, String& Address, String& ErrorText);

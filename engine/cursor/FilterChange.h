#pragma once
// What a change of the filter list does to one filter (or to every filter).
#include "platform/rtl/Types.h"

enum class TFilterChange : Byte { Drop, Activate, Deactivate };

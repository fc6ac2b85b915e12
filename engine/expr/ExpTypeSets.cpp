#include "engine/expr/ExpTypeSets.h"

#include <vector>

#include "engine/core/storage/FieldDescriptor.h"

namespace {

constexpr Byte S = FIELD_TYPE_STRING, D = FIELD_TYPE_DATE, B = FIELD_TYPE_BLOB, Bo = FIELD_TYPE_BOOLEAN,
               Si = FIELD_TYPE_SMALLINT, I = FIELD_TYPE_INTEGER, F = FIELD_TYPE_FLOAT, Bcd = FIELD_TYPE_BCD,
               By = FIELD_TYPE_BYTES, T = FIELD_TYPE_TIME, Ts = FIELD_TYPE_TIMESTAMP, W = FIELD_TYPE_WORD,
               Vb = FIELD_TYPE_VARBYTES, L = FIELD_TYPE_LARGEINT;

const TExpTypeSet kSets[] = {
    /* Any */ {{S, D, B, Bo, Si, I, F, Bcd, By, T, Ts, W, Vb, L}, {0, 21, 22, 26, 29, 31, 50}},
    /* Ordered */ {{S, D, B, Si, I, F, Bcd, By, T, Ts, W, Vb, L}, {0, 21, 22, 29, 31, 50}},
    /* Addable */ {{S, D, B, Si, I, F, Bcd, T, Ts, W, L}, {0, 21, 22, 29, 31, 50}},
    /* Subtractable */ {{D, Si, I, F, Bcd, T, Ts, W, L}, {0, 21, 29}},
    /* Scalar */ {{S, D, Si, I, F, Bcd, T, Ts, W, L}, {0, 21, 29, 31, 50}},
    /* Numeric */ {{Si, I, F, Bcd, W, L}, {0, 21, 29}},
    /* NumericOrBoolean */ {{Bo, Si, I, F, Bcd, W, L}, {0, 21, 29}},
    /* NumericOrDateTime */ {{D, Si, I, F, Bcd, T, Ts, W, L}, {0, 21, 29}},
    /* Integer */ {{Si, I, W, L}, {0, 29}},
    /* BooleanOrInteger */ {{Bo, Si, I, W, L}, {0, 29}},
    /* Boolean */ {{Bo}, {0}},
    /* String */ {{S}, {0, 31, 50}},
    /* StringOrBlob */ {{S, B}, {0, 22, 31, 50}},
    /* Memo */ {{B}, {22}},
    /* Blob */ {{B}, {0, 22, 26}},
    /* DateOrTimestamp */ {{D, Ts}, {0}},
    /* Time */ {{T}, {0}},
    /* DateTime */ {{D, T, Ts}, {0}},
    /* Bytes */ {{By, Vb}, {0}},
    /* IntegerOrDate */ {{D, Si, I, W, L}, {0, 29}},
    /* IntegerOrTime */ {{Si, I, T, W, L}, {0, 29}},
    /* IntegerOrDateTime */ {{D, Si, I, T, Ts, W, L}, {0, 29}},
    /* Nothing */ {{}, {}},
};

struct TMemberName {
  const char* Name;
  Byte Type;
  int SubType;  // -1: any subtype
};

const TMemberName kMemberNames[] = {
    {"FixedChar", S, 31}, {"GUID", S, 50}, {"String", S, 0},       {"Bytes", By, -1},     {"VarBytes", Vb, -1},
    {"Boolean", Bo, -1},  {"SmallInt", Si, -1}, {"Word", W, -1},   {"AutoInc", I, 29},    {"Integer", I, 0},
    {"LargeInt", L, -1},  {"Currency", F, 21},  {"Float", F, 0},   {"BCD", Bcd, -1},      {"Date", D, -1},
    {"Time", T, -1},      {"Timestamp", Ts, -1}, {"Memo", B, 22},  {"Graphic", B, 26},    {"BLOB", B, 0},
};

}  // namespace

TExpTypeSet::TExpTypeSet(std::initializer_list<Byte> types, std::initializer_list<Byte> subTypes) {
  for (Byte t : types) Types.set(t);
  for (Byte s : subTypes) SubTypes.set(s);
}

bool TExpTypeSet::Contains(Byte type, Byte subType, bool allowNull) const {
  if (allowNull && type == 0) return true;
  return Types.test(type) && SubTypes.test(subType);
}

const TExpTypeSet& ExpTypeSet(TExpTypeSetId id) { return kSets[static_cast<size_t>(id)]; }

String ExpTypeSetNames(const TExpTypeSet& set) {
  std::vector<String> names;
  for (const TMemberName& m : kMemberNames) {
    if (!set.Types.test(m.Type)) continue;
    if (m.SubType >= 0 && !set.SubTypes.test(static_cast<size_t>(m.SubType))) continue;
    names.push_back(m.Name);
  }
  String text = "NULL";
  for (size_t i = 0; i < names.size(); ++i) {
    text += ", ";
    if (names.size() >= 2 && i + 1 == names.size()) text += "or ";
    text += names[i];
  }
  return text + " expression";
}

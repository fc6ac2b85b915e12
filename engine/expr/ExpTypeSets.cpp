/*
 * Defines the groups of data types that operands are tested against and words them for error
 * messages. A set is a pair of bit sets, one for types and one for subtypes, and ExpTypeSet picks
 * a constant set by its id. The verifier calls Contains to test a node and, when that fails,
 * ExpTypeSetNames to say what was expected.
 */
#include "engine/expr/ExpTypeSets.h"

#include <vector>

#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpFieldTypes.h"

namespace {

// The rows must stay in the order of TExpTypeSetId, because the id is used directly as the index.
// Types and subtypes are tested independently, so a subtype listed for one type is accepted with
// the row's other types too.
const TExpTypeSet kSets[] = {
    /* Any */ {{tyString, tyDate, tyBlob, tyBoolean, tySmallInt, tyInteger, tyFloat, tyBcd, tyBytes, tyTime, tyTimestamp, tyWord, tyVarBytes, tyLargeInt}, {0, 21, 22, 26, 29, 31, 50}},
    /* Ordered */ {{tyString, tyDate, tyBlob, tySmallInt, tyInteger, tyFloat, tyBcd, tyBytes, tyTime, tyTimestamp, tyWord, tyVarBytes, tyLargeInt}, {0, 21, 22, 29, 31, 50}},
    /* Addable */ {{tyString, tyDate, tyBlob, tySmallInt, tyInteger, tyFloat, tyBcd, tyTime, tyTimestamp, tyWord, tyLargeInt}, {0, 21, 22, 29, 31, 50}},
    /* Subtractable */ {{tyDate, tySmallInt, tyInteger, tyFloat, tyBcd, tyTime, tyTimestamp, tyWord, tyLargeInt}, {0, 21, 29}},
    /* Scalar */ {{tyString, tyDate, tySmallInt, tyInteger, tyFloat, tyBcd, tyTime, tyTimestamp, tyWord, tyLargeInt}, {0, 21, 29, 31, 50}},
    /* Numeric */ {{tySmallInt, tyInteger, tyFloat, tyBcd, tyWord, tyLargeInt}, {0, 21, 29}},
    /* NumericOrBoolean */ {{tyBoolean, tySmallInt, tyInteger, tyFloat, tyBcd, tyWord, tyLargeInt}, {0, 21, 29}},
    /* NumericOrDateTime */ {{tyDate, tySmallInt, tyInteger, tyFloat, tyBcd, tyTime, tyTimestamp, tyWord, tyLargeInt}, {0, 21, 29}},
    /* Integer */ {{tySmallInt, tyInteger, tyWord, tyLargeInt}, {0, 29}},
    /* BooleanOrInteger */ {{tyBoolean, tySmallInt, tyInteger, tyWord, tyLargeInt}, {0, 29}},
    /* Boolean */ {{tyBoolean}, {0}},
    /* String */ {{tyString}, {0, 31, 50}},
    /* StringOrBlob */ {{tyString, tyBlob}, {0, 22, 31, 50}},
    /* Memo */ {{tyBlob}, {22}},
    /* Blob */ {{tyBlob}, {0, 22, 26}},
    /* DateOrTimestamp */ {{tyDate, tyTimestamp}, {0}},
    /* Time */ {{tyTime}, {0}},
    /* DateTime */ {{tyDate, tyTime, tyTimestamp}, {0}},
    /* Bytes */ {{tyBytes, tyVarBytes}, {0}},
    /* IntegerOrDate */ {{tyDate, tySmallInt, tyInteger, tyWord, tyLargeInt}, {0, 29}},
    /* IntegerOrTime */ {{tySmallInt, tyInteger, tyTime, tyWord, tyLargeInt}, {0, 29}},
    /* IntegerOrDateTime */ {{tyDate, tySmallInt, tyInteger, tyTime, tyTimestamp, tyWord, tyLargeInt}, {0, 29}},
    /* Nothing */ {{}, {}},
};

struct TMemberName {
  const char* Name;
  Byte Type;
  int SubType;  // -1: any subtype
};

// Row order is the order of names in messages. One type may have several rows told apart by
// subtype, as tyInteger has with 29 and 0.
const TMemberName kMemberNames[] = {
    {"FixedChar", tyString, 31}, {"GUID", tyString, 50}, {"String", tyString, 0},       {"Bytes", tyBytes, -1},     {"VarBytes", tyVarBytes, -1},
    {"Boolean", tyBoolean, -1},  {"SmallInt", tySmallInt, -1}, {"Word", tyWord, -1},   {"AutoInc", tyInteger, 29},    {"Integer", tyInteger, 0},
    {"LargeInt", tyLargeInt, -1},  {"Currency", tyFloat, 21},  {"Float", tyFloat, 0},   {"BCD", tyBcd, -1},      {"Date", tyDate, -1},
    {"Time", tyTime, -1},      {"Timestamp", tyTimestamp, -1}, {"Memo", tyBlob, 22},  {"Graphic", tyBlob, 26},    {"BLOB", tyBlob, 0},
};

}  // namespace

TExpTypeSet::TExpTypeSet(std::initializer_list<Byte> types, std::initializer_list<Byte> subTypes) {
  for (Byte t : types) Types.set(t);
  for (Byte s : subTypes) SubTypes.set(s);
}

bool TExpTypeSet::Contains(Byte type, Byte subType, bool allowNull) const {
  // An untyped node passes whatever its subtype. This is the only way into the empty Nothing set.
  if (allowNull && type == 0) return true;
  return Types.test(type) && SubTypes.test(subType);
}

const TExpTypeSet& ExpTypeSet(TExpTypeSetId id) { return kSets[static_cast<size_t>(id)]; }

// Blob gives "NULL, Memo, Graphic, or BLOB expression", Time gives "NULL, Time expression", and
// the empty set gives "NULL expression".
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
    // The comma is already written, so "or " only follows it, and a single name gets none.
    if (names.size() >= 2 && i + 1 == names.size()) text += "or ";
    text += names[i];
  }
  return text + " expression";
}

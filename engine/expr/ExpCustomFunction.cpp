// Custom functions: the arguments travel to the application's hook as field descriptors and
// one data block of not-null bytes and values.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/CustomFunctions.h"
#include "engine/core/DataEngine.h"
#include "engine/core/FieldDescriptor.h"
#include "engine/expr/ExpEvaluator.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unthrowable.h"

namespace {

constexpr Integer kDescriptorSlots = 1024;
constexpr size_t kMaxParamNameLength = 60;

void SetNull(TExpToken& node) {
  const Integer n = std::min(std::max<Integer>(node.Size, 8), node.GetValueCapacity());
  if (n > 0) std::memset(node.GetValue(), 0, static_cast<size_t>(n));
  node.IsNull = true;
}

String ParamName(const TExpToken& function, const TExpToken& arg, Integer number) {
  if (arg.Kind != tkColumnName) return "Param_" + IntToStr(number);
  String source;
  if (function.ColumnSource != nullptr) source = arg.ColumnSource != nullptr ? arg.ColumnSource->GetSourceTableName() : "";
  else source = arg.TableQualifier;
  return (source + "_" + arg.ColumnName + "_" + IntToStr(number)).substr(0, kMaxParamNameLength);
}

}  // namespace

void EvaluateCustomFunction(TExpToken* node, const Byte* recordBuffer, void* owner, Cardinal locale,
                            TExpColumnValueCallback callback) {
  if (node == nullptr) return;
  auto* function = static_cast<const TCustomFunctionDef*>(node->CustomFunction);
  if (function == nullptr) {
    function = Engine()->FindFunction(node->Text);
    node->CustomFunction = function;
  }
  // A function that left the table since parsing, or a tree short of arguments, gives NULL.
  if (function == nullptr || node->ArgumentCount() < function->ParamCount) {
    SetNull(*node);
    return;
  }
  node->DataType = function->ResultType;
  const Integer count = function->ParamCount;
  for (Integer i = 0; i < count; ++i) EvaluateExpression(node->GetArgument(i), recordBuffer, owner, locale, callback);

  // Full width: the block is never cut short of what the arguments need.
  size_t blockSize = 0;
  for (Integer i = 0; i < count; ++i) {
    const TExpToken* arg = node->GetArgument(i);
    blockSize += static_cast<size_t>(std::max<Integer>(arg != nullptr ? arg->GetValueSize() : 0, 0)) + 1;
  }
  std::vector<Byte> data(blockSize, 0);
  std::vector<std::array<Byte, FieldDescSize>> descriptors(static_cast<size_t>(count));
  std::array<const Byte*, kDescriptorSlots> references{};

  size_t offset = 0;
  for (Integer i = 0; i < count; ++i) {
    const TExpToken* arg = node->GetArgument(i);
    if (arg == nullptr || offset > 0xFFFF) {
      SetNull(*node);
      return;
    }
    const Integer size = std::max<Integer>(arg->GetValueSize(), 0);
    TFieldDesc desc;
    desc.FieldNo = static_cast<SmallInt>(i + 1);
    desc.FieldName = ParamName(*node, *arg, i + 1);
    desc.DataType = arg->GetValueType();
    desc.SubType = arg->GetValueSubtype();
    desc.PhysicalSize = static_cast<Word>(size);
    desc.PhysicalDecimals = arg->Scale;
    desc.Offset = static_cast<Word>(offset);
    WriteFieldDesc(desc, descriptors[static_cast<size_t>(i)].data());
    references[static_cast<size_t>(i)] = descriptors[static_cast<size_t>(i)].data();

    Byte* value = data.data() + offset + 1;
    if (size > 0) arg->ReadValue(value);
    bool notNull = !arg->IsNull;
    if (desc.DataType == FIELD_TYPE_STRING) {
      // As a stored String field: trailing blanks go (not for fixed-length text), and an
      // empty text is NULL.
      size_t length = 0;
      while (length < static_cast<size_t>(size) && value[length] != 0) ++length;
      if (desc.SubType != FIELD_SUBTYPE_FIXED_CHAR)
        while (length > 0 && value[length - 1] == ' ') value[--length] = 0;
      if (length == 0) notNull = false;
    }
    data[offset] = notNull ? 1 : 0;
    offset += static_cast<size_t>(size) + 1;
  }

  Integer resultSize = 0;
  std::optional<std::vector<Byte>> result;
  try {
    Engine()->DoCustomFunction(AnsiUpperCase(node->Text), count, references.data(), kDescriptorSlots - 1, data.data(),
                               node->DataType, resultSize, result);
  } catch (...) {
    // The function is the application's: its failure is reported and the value is NULL.
    ReportUnthrowable("Error in custom function " + node->Text);
    SetNull(*node);
    return;
  }
  if (!result.has_value()) {
    SetNull(*node);
    return;
  }
  // The hook states the size; never read past the bytes it actually gave.
  const Integer size = std::max<Integer>(resultSize, 0);
  node->SetDataSize(size);
  const Integer available = std::min<Integer>(size, static_cast<Integer>(std::min<size_t>(result->size(), 0x7FFFFFFF)));
  if (available > 0) node->SetValueBytes(result->data(), available);
  if (size > available) {
    if (node->GetValueCapacity() < size) node->SetValueCapacity(size);
    std::memset(node->GetValue() + available, 0, static_cast<size_t>(size - available));
  }
  node->IsNull = false;
}

// The fields of the drop file and the board configuration that the door
// uses, by the names the door gives them, with the option of "board drop"
// or "board init" that sets each and the values it may take.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "door/hostrecord.h"

namespace board {

using Field = std::variant<door::ByteField, door::WordField, door::SignedWordField,
                           door::LongIntField, door::StringField>;

struct NamedValue {
  const char* name;
  int64_t value;
};

struct FieldSpec {
  const char* name;    // the door's name of the field
  const char* option;  // nullptr: set by the tool itself
  Field field;
  // Numbers: the range an option may give. Strings: max is the longest text
  // the tool writes.
  int64_t min = 0, max = 0;
  std::vector<NamedValue> names = {};  // an option taking a name (--driver fossil)
  // Options that set the field to a fixed value without an argument.
  std::vector<std::pair<const char*, int64_t>> flags = {};
};

const std::vector<FieldSpec>& DoorInfoFields();
// The computer type names are a list of their own, not in this table.
const std::vector<FieldSpec>& BoardConfigFields();

// The whole range of the field's type, for specs that give none.
int64_t TypeMin(const Field& field);
int64_t TypeMax(const Field& field);

}  // namespace board

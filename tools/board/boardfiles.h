// The board directory on the host: its file names, whole-file reads and
// writes, the DOS name the door sees it by, and record fields set from
// options and shown as text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "args.h"
#include "door/hostrecords.h"
#include "fields.h"
#include "text.h"

namespace board {

constexpr int kNodes = 10;
constexpr size_t kDosNameMax = 79;  // the longest file name the door opens

std::string DropFileName(int node);
// The node's console socket (DOORPC_CONSOLE=socket:PATH), beside its drop file.
std::string ConsoleSocketName(int node);
std::string BoardConfigName(int node);

// A caller to begin from: a local call with ANSI and an hour to go.
void SetDropDefaults(door::DoorInfo& info, int node);

// The bytes of a host file, or none if it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path);
bool WriteHostFile(const std::string& path, const std::string& bytes, std::string& error);

// The DOS name of a host directory, ending in "\": on drive C:, which is the
// host directory DOORPC_DRIVE_C (or "/"), as the door's machine maps it.
std::optional<std::string> DosDirOf(const std::string& hostDir, std::string& error);

template <class Record>
void SetNumber(Record& record, const Field& field, int64_t value) {
  std::visit(
      [&](auto f) {
        using F = decltype(f);
        if constexpr (std::is_same_v<F, door::ByteField>) {
          record.Set(f, static_cast<uint8_t>(value));
        } else if constexpr (std::is_same_v<F, door::WordField>) {
          record.Set(f, static_cast<uint16_t>(value));
        } else if constexpr (std::is_same_v<F, door::SignedWordField>) {
          record.Set(f, static_cast<int16_t>(value));
        } else if constexpr (std::is_same_v<F, door::LongIntField>) {
          record.Set(f, static_cast<int32_t>(value));
        }
      },
      field);
}

// Sets a field from an option's text: a number in range, one of the field's
// names, or a text that fits and has code page 437 characters.
template <class Record>
bool SetFromOption(Record& record, const FieldSpec& spec, const std::string& text,
                   std::string& error) {
  const std::string option = spec.option ? spec.option : spec.name;
  if (const auto* s = std::get_if<door::StringField>(&spec.field)) {
    const std::optional<std::string> bytes = ToCp437(text);
    if (!bytes) {
      error = option + ": '" + text + "' has characters outside code page 437";
      return false;
    }
    if (bytes->size() > static_cast<size_t>(spec.max)) {
      error = option + ": at most " + std::to_string(spec.max) + " characters";
      return false;
    }
    record.Set(*s, rtl::PString(*bytes));
    return true;
  }
  if (!spec.names.empty()) {
    std::string known;
    for (const NamedValue& n : spec.names) {
      if (text == n.name) {
        SetNumber(record, spec.field, n.value);
        return true;
      }
      known += known.empty() ? n.name : std::string(" or ") + n.name;
    }
    error = option + ": '" + text + "' is not " + known;
    return false;
  }
  const std::optional<int64_t> value = ParseNumber(text, spec.min, spec.max);
  if (!value) {
    error = option + ": '" + text + "' is not a number from " + std::to_string(spec.min) + " to " +
            std::to_string(spec.max);
    return false;
  }
  SetNumber(record, spec.field, *value);
  return true;
}

// A field's value as "board show" prints it.
template <class Record>
std::string FieldText(const Record& record, const FieldSpec& spec) {
  return std::visit(
      [&](auto f) -> std::string {
        if constexpr (std::is_same_v<decltype(f), door::StringField>) {
          return "\"" + Printable(record.Get(f)) + "\"";
        } else {
          const int64_t value = record.Get(f);
          std::string text = std::to_string(value);
          for (const NamedValue& n : spec.names) {
            if (n.value == value) text += std::string(" (") + n.name + ")";
          }
          return text;
        }
      },
      spec.field);
}

}  // namespace board

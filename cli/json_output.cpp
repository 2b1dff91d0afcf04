/*
 * Builds JSON text by concatenating strings: JsonString quotes and escapes one value, JsonObject
 * collects key-value members joined by commas, and JsonArray joins elements that are already JSON.
 * WithJsonOnFailure prints an error object to standard output before a failure propagates.
 */
#include "cli/json_output.h"

#include <cstdio>
#include <exception>

#include "cli/cli_support.h"
#include "cli/console.h"

namespace kestravuna::cli {

std::string JsonString(std::string_view text) {
  // PrintableName has turned every control character into \xNN text, whose backslash JSON
  // escapes in turn; the others that JSON requires to be escaped are the quote and backslash.
  const std::string printable = PrintableName(text);
  std::string json = "\"";
  for (const char c : printable) {
    if (c == '"' || c == '\\') json += '\\';
    json += c;
  }
  return json + "\"";
}

// Values reach this point as JSON already, so only the key is escaped here; keys are not checked
// for duplicates.
JsonObject& JsonObject::Member(std::string_view key, std::string_view json) {
  if (!members_.empty()) members_ += ",";
  members_ += JsonString(key) + ":" + std::string(json);
  return *this;
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  return Member(key, JsonString(value));
}
JsonObject& JsonObject::Number(std::string_view key, std::int64_t value) {
  return Member(key, std::to_string(value));
}
JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  return Member(key, value ? "true" : "false");
}
JsonObject& JsonObject::Null(std::string_view key) { return Member(key, "null"); }
JsonObject& JsonObject::Raw(std::string_view key, std::string_view json) {
  return Member(key, json);
}

std::string JsonArray(const std::vector<std::string>& elements) {
  std::string json = "[";
  for (const std::string& element : elements) {
    // A size above 1 means an element is already in: "[" then "a" then ",b".
    if (json.size() > 1) json += ",";
    json += element;
  }
  return json + "]";
}

std::string_view JsonKindName(ContainerKind kind) {
  // Both encrypted versions share one name; Foreign, and any value outside the cases, end as
  // "other".
  switch (kind) {
    case ContainerKind::Missing:
      return "none";
    case ContainerKind::Legacy:
      return "compressed";
    case ContainerKind::EncryptedV1:
    case ContainerKind::EncryptedV2:
      return "encrypted";
    case ContainerKind::Foreign:
      break;
  }
  return "other";
}

// The identity is taken by value, so the error member is added to a copy and the caller's object
// stays unchanged.
void PrintJsonFailure(JsonObject identity, std::string_view message) {
  WriteText(stdout, identity.Text("error", message).Written() + "\n");
}

// Without json, work runs unguarded; with it, the failure text is printed as JSON and the
// exception is rethrown, so the caller still receives it.
int WithJsonOnFailure(bool json, std::string_view command, const JsonObject& identity,
                      const std::function<int()>& work) {
  if (!json) return work();
  try {
    return work();
  } catch (const std::exception& error) {
    PrintJsonFailure(identity, FailureText(error, command));
    throw;
  }
}

}  // namespace kestravuna::cli

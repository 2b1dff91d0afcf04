// --json: one object on standard output for scripts. Keys stay as they are between versions;
// the manual page lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protect/container_kind.h"

namespace kestravuna::cli {

// `text` as a JSON string. Control characters become \u escapes; bytes that are no UTF-8 appear
// as the text \xNN, as in every other output, since JSON holds only Unicode.
std::string JsonString(std::string_view text);

class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  JsonObject& Number(std::string_view key, std::int64_t value);
  JsonObject& Bool(std::string_view key, bool value);
  JsonObject& Null(std::string_view key);
  // `json`: an array or object already written.
  JsonObject& Raw(std::string_view key, std::string_view json);
  std::string Written() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Member(std::string_view key, std::string_view json);
  std::string members_;
};

std::string JsonArray(const std::vector<std::string>& elements);

// The object of a --json command that failed: `identity` (what the command looked at) and the
// message under "error", on standard output.
void PrintJsonFailure(JsonObject identity, std::string_view message);

// Runs the work of `command` that ends in its --json object. Should the work fail, a script
// still finds an object, PrintJsonFailure's with the failure's text; the failure then ends the
// command as before. Without --json it only runs the work.
int WithJsonOnFailure(bool json, std::string_view command, const JsonObject& identity,
                      const std::function<int()>& work);

// A container kind as the JSON output names it: "none", "compressed", "encrypted", "other".
std::string_view JsonKindName(ContainerKind kind);

}  // namespace kestravuna::cli

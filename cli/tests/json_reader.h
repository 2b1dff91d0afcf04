// A small, strict JSON reader for the tests of --json: the output is read back as a script's
// JSON library would read it, independent of how the program writes it. Anything that is not
// valid JSON (a raw control character, a bad escape, trailing text) throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestravuna::test_support {

// Numbers are whole int64 only; arrays and objects sit behind shared_ptr so the variant can hold
// containers of its own type, and copies of a value share one container.
struct JsonValue {
  using Array = std::vector<JsonValue>;
  using Object = std::map<std::string, JsonValue>;
  std::variant<std::nullptr_t, bool, std::int64_t, std::string, std::shared_ptr<Array>,
               std::shared_ptr<Object>>
      value;

  // Each accessor throws std::bad_variant_access when the value holds another kind; operator[]
  // throws std::out_of_range for a missing key.
  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool Bool() const { return std::get<bool>(value); }
  std::int64_t Number() const { return std::get<std::int64_t>(value); }
  const std::string& Text() const { return std::get<std::string>(value); }
  const Array& Elements() const { return *std::get<std::shared_ptr<Array>>(value); }
  const Object& Members() const { return *std::get<std::shared_ptr<Object>>(value); }
  const JsonValue& operator[](const std::string& key) const { return Members().at(key); }
};

class JsonReader {
 public:
  // The whole text must be one value with only blanks after it, e.g. "1 2" throws "text after the
  // value".
  static JsonValue Parse(std::string_view text) {
    JsonReader reader(text);
    JsonValue value = reader.Value();
    reader.SkipBlanks();
    if (reader.position_ != text.size()) throw std::runtime_error("text after the value");
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Blanks are skipped before every look, so each token may be preceded by them; running out of
  // text throws.
  char Peek() {
    SkipBlanks();
    if (position_ >= text_.size()) throw std::runtime_error("unexpected end");
    return text_[position_];
  }
  // No blanks are skipped here: it is called right after Peek has stopped on the first letter, or
  // right after a high surrogate's four hex digits.
  void Expect(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) throw std::runtime_error("bad literal");
    position_ += word.size();
  }
  void SkipBlanks() {
    while (position_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[position_]) != std::string_view::npos) {
      ++position_;
    }
  }

  JsonValue Value() {
    const char c = Peek();
    if (c == '{') return ObjectValue();
    if (c == '[') return ArrayValue();
    if (c == '"') return {String()};
    if (c == 't') return Expect("true"), JsonValue{true};
    if (c == 'f') return Expect("false"), JsonValue{false};
    if (c == 'n') return Expect("null"), JsonValue{nullptr};
    // An optional minus and digits only: "1.5" reads 1 and then fails on the '.', and a lone "-"
    // reaches stoll, which throws std::invalid_argument; too many digits throw std::out_of_range.
    std::size_t end = position_;
    if (end < text_.size() && text_[end] == '-') ++end;
    while (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    if (end == position_) throw std::runtime_error("unexpected character");
    const std::int64_t number = std::stoll(std::string(text_.substr(position_, end - position_)));
    position_ = end;
    return {number};
  }

  JsonValue ObjectValue() {
    auto object = std::make_shared<JsonValue::Object>();
    ++position_;
    if (Peek() == '}') return ++position_, JsonValue{object};
    for (;;) {
      if (Peek() != '"') throw std::runtime_error("key expected");
      std::string key = String();
      if (Peek() != ':') throw std::runtime_error(": expected");
      ++position_;
      // A key that appears twice throws instead of silently keeping one value.
      if (!object->emplace(key, Value()).second) throw std::runtime_error("key twice: " + key);
      const char next = Peek();
      ++position_;
      if (next == '}') return {object};
      if (next != ',') throw std::runtime_error(", expected");
    }
  }

  JsonValue ArrayValue() {
    auto array = std::make_shared<JsonValue::Array>();
    ++position_;
    if (Peek() == ']') return ++position_, JsonValue{array};
    for (;;) {
      array->push_back(Value());
      const char next = Peek();
      ++position_;
      if (next == ']') return {array};
      if (next != ',') throw std::runtime_error(", expected");
    }
  }

  // Code point to UTF-8, e.g. U+00FC: 0xC0 | 0x03 = 0xC3, then 0x80 | 0x3C = 0xBC.
  static void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  char32_t Hex4() {
    // Four characters must remain; a string that does not start with a hex digit makes stoul throw
    // std::invalid_argument.
    if (position_ + 4 > text_.size()) throw std::runtime_error("short \\u escape");
    const char32_t value =
        static_cast<char32_t>(std::stoul(std::string(text_.substr(position_, 4)), nullptr, 16));
    position_ += 4;
    return value;
  }

  std::string String() {
    ++position_;  // the opening quote
    std::string text;
    for (;;) {
      if (position_ >= text_.size()) throw std::runtime_error("unterminated string");
      const char c = text_[position_++];
      if (c == '"') return text;
      // Only bytes below 0x20 are rejected; bytes from 0x80 up are copied unchanged, so UTF-8 text
      // passes through.
      if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("raw control character");
      if (c != '\\') {
        text += c;
        continue;
      }
      if (position_ >= text_.size()) throw std::runtime_error("unterminated escape");
      const char escape = text_[position_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          text += escape;
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'u': {
          char32_t code = Hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            Expect("\\u");
            code = 0x10000 + ((code - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(text, code);
          break;
        }
        default:
          throw std::runtime_error("bad escape");
      }
    }
  }

  // Only a view: the text must outlive the reader, which Parse ensures by keeping both in one
  // call.
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace kestravuna::test_support

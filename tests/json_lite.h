// Just enough of a JSON reader for the tests: objects keep their key order,
// numbers are integers (the scene state has no others), strings have no
// escapes beyond \" and \\.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// Parses JSON text into a tree of Json values by recursive descent and lets tests look into it by
// index or key. JsonReader::Parse is the way in: Value picks a branch from the next character and
// calls itself for nested elements, while Take and Expect consume punctuation and move the shared
// position forward. A failed lookup throws std::out_of_range.
struct Json {
  enum class Type { kNull, kBool, kInteger, kString, kArray, kObject } type = Type::kNull;
  // Also carries booleans, as 1 or 0.
  long long integer = 0;
  std::string string;
  std::vector<Json> items;        // array elements, or object values
  // Runs parallel to items in an object and stays empty for every other type.
  std::vector<std::string> keys;  // object keys, in order

  const Json& operator[](std::size_t i) const { return items.at(i); }
  // A linear search, so the first of any duplicate keys wins.
  const Json& operator[](const std::string& key) const {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return items[i];
    }
    throw std::out_of_range("no key " + key);
  }
  std::size_t size() const { return items.size(); }
};

class JsonReader {
 public:
  // Throws std::runtime_error on anything malformed, including trailing text.
  static Json Parse(const std::string& text) {
    JsonReader reader(text);
    Json value = reader.Value();
    reader.SkipSpace();
    if (reader.pos_ != text.size()) reader.Fail("trailing text");
    return value;
  }

 private:
  explicit JsonReader(const std::string& text) : text_(text) {}

  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string("JSON: ") + what + " at offset " + std::to_string(pos_));
  }
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // Skips white space even when it then returns false.
  bool Take(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail("unexpected character");
  }
  std::string String() {
    Expect('"');
    std::string s;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      // Drops the backslash and takes the next character as it is, so an escaped quote does not
      // end the string.
      if (text_[pos_] == '\\') ++pos_;
      if (pos_ < text_.size()) s += text_[pos_++];
    }
    Expect('"');
    return s;
  }
  Json Value() {
    SkipSpace();
    if (pos_ >= text_.size()) Fail("unexpected end");
    Json v;
    const char c = text_[pos_];
    if (c == '{') {
      v.type = Json::Type::kObject;
      ++pos_;
      // Empty objects return here because the loop needs at least one key; a comma before the
      // closing brace therefore fails in String.
      if (Take('}')) return v;
      do {
        v.keys.push_back(String());
        Expect(':');
        v.items.push_back(Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      v.type = Json::Type::kArray;
      ++pos_;
      if (Take(']')) return v;
      do v.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.type = Json::Type::kString;
      v.string = String();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.type = Json::Type::kInteger;
      std::size_t used = 0;
      // stoll stops at the first character that is no digit and reports the length used: "12,34"
      // gives 12 and moves on by 2. For "1.5" it stops at the point, which the caller then
      // rejects.
      v.integer = std::stoll(text_.substr(pos_, 24), &used);
      pos_ += used;
    } else if (text_.compare(pos_, 4, "true") == 0 || text_.compare(pos_, 5, "false") == 0) {
      v.type = Json::Type::kBool;
      v.integer = c == 't';
      pos_ += c == 't' ? 4 : 5;
    } else if (text_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
    } else {
      Fail("unexpected character");
    }
    return v;
  }

  // Only a reference, so the text must outlive the reader; Parse keeps its reader local.
  const std::string& text_;
  std::size_t pos_ = 0;
};

// A small JSON reader for the table of cases (objects, arrays, strings,
// integers, true/false/null): enough for test data, not a general parser.
#ifndef TKV_TESTS_JSON_VALUE_H
#define TKV_TESTS_JSON_VALUE_H

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace json {

// One struct holds every kind, and only the field that matches kind is filled; the others keep
// their defaults, so reading string from a null gives "" and reading number from a string gives 0.
struct Value {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string string;
    std::vector<Value> array;
    std::map<std::string, Value> object;

    bool is_null() const { return kind == Kind::Null; }
    bool is_string() const { return kind == Kind::String; }
    bool has(const std::string &key) const { return object.count(key) != 0; }
    // A missing key throws, so optional keys must be checked with has() first.
    const Value &operator[](const std::string &key) const {
        auto it = object.find(key);
        if (it == object.end()) throw std::runtime_error("no key " + key);
        return it->second;
    }
};

class Reader {
  public:
    // Only a reference to the text is kept, so the text must outlive the Reader.
    explicit Reader(const std::string &text) : s_(text) {}
    // The whole text must be a single value; anything after it other than whitespace throws
    // "trailing text".
    Value parse() {
        Value v = value();
        space();
        if (i_ != s_.size()) fail("trailing text");
        return v;
    }

  private:
    const std::string &s_;
    size_t i_ = 0;

    [[noreturn]] void fail(const char *what) { throw std::runtime_error(std::string(what) + " at " + std::to_string(i_)); }
    void space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    // Matches a literal word at the cursor and advances past it only on a match; near the end of
    // the text the comparison is cut short and returns false.
    bool take(const char *word) {
        const std::string w(word);
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // The value kind is chosen by its first character, then the literals true, false and null;
    // anything else is read as an integer by std::stoll from up to 24 characters, which throws if
    // no digits follow.
    Value value() {
        space();
        if (i_ >= s_.size()) fail("unexpected end");
        Value v;
        const char c = s_[i_];
        if (c == '{') {
            v.kind = Value::Kind::Object;
            ++i_;
            space();
            if (s_[i_] == '}') { ++i_; return v; }
            for (;;) {
                space();
                std::string key = string();
                space();
                if (s_[i_++] != ':') fail("':' expected");
                // If a key appears twice, the later value replaces the earlier one.
                v.object[key] = value();
                space();
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_++] != '}') fail("'}' expected");
                return v;
            }
        }
        if (c == '[') {
            v.kind = Value::Kind::Array;
            ++i_;
            space();
            if (s_[i_] == ']') { ++i_; return v; }
            for (;;) {
                v.array.push_back(value());
                space();
                if (s_[i_] == ',') { ++i_; continue; }
                if (s_[i_++] != ']') fail("']' expected");
                return v;
            }
        }
        if (c == '"') {
            v.kind = Value::Kind::String;
            v.string = string();
            return v;
        }
        if (take("true")) { v.kind = Value::Kind::Bool; v.boolean = true; return v; }
        if (take("false")) { v.kind = Value::Kind::Bool; return v; }
        if (take("null")) return v;
        v.kind = Value::Kind::Number;
        size_t used = 0;
        v.number = std::stoll(s_.substr(i_, 24), &used);
        i_ += used;
        return v;
    }
    // Encodes a code point as 1 to 4 UTF-8 bytes; for example, U+00E9 gives 0xC0|(0xE9>>6)=0xC3,
    // then 0x80|(0xE9&0x3F)=0xA9.
    static void put_utf8(std::string &out, uint32_t cp) {
        if (cp < 0x80) { out += char(cp); return; }
        if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); }
        else {
            if (cp < 0x10000) { out += char(0xE0 | (cp >> 12)); }
            else { out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F)); }
            out += char(0x80 | ((cp >> 6) & 0x3F));
        }
        out += char(0x80 | (cp & 0x3F));
    }
    std::string string() {
        if (s_[i_++] != '"') fail("string expected");
        std::string out;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') { out += c; continue; }
            c = s_[i_++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                i_ += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(i_, 2, "\\u") == 0) {
                    const uint32_t lo = std::stoul(s_.substr(i_ + 2, 4), nullptr, 16);
                    i_ += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                put_utf8(out, cp);
                break;
            }
            default: out += c;
            }
        }
        // The closing quote is required and consumed here.
        if (i_ >= s_.size()) fail("unterminated string");
        ++i_;
        return out;
    }
};

inline Value parse(const std::string &text) { return Reader(text).parse(); }

} // namespace json

#endif

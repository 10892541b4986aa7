// A small JSON reader for the tests' data files: objects, arrays, strings (every escape,
// \uXXXX given as UTF-8), integers, true, false and null. Anything else, or a flaw in the
// text, throws std::runtime_error naming the byte offset.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/hosted/utf8.hpp"

namespace tidyrun::test::json {

// Parses JSON text by recursive descent into a tree of Value nodes. parse puts a Reader over the
// text, and document reads one value and refuses anything but blanks after it. read_value chooses
// by the first character and calls itself for members and elements, all of them moving the one
// position at_ forward. In a Value only the field that its kind names is meaningful; the others
// keep their defaults. Flaws end the parse through fail, so no partial tree is returned.
struct Value {
    enum class Kind { null, boolean, integer, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    long long integer = 0;
    std::string string;
    std::vector<Value> array;
    std::vector<std::pair<std::string, Value>> object; ///< in the text's order, names unique

    /// The member named key, or null when there is none (or this is no object).
    const Value* find(std::string_view key) const {
        // For a value of another kind the vector is empty, so the result is null. The pointer
        // leads into this Value and lasts only as long as its object vector is unchanged.
        for (const auto& [name, value] : object)
            if (name == key) return &value;
        return nullptr;
    }
};

namespace detail {

// Holds a view, so the text must outlive the reader; the strings in the resulting Value are
// copies. at_ stays at or below the text's size, which substr and the subtraction in read_hex4
// rely on.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    Value document() {
        Value value = read_value();
        skip_blanks();
        if (at_ < text_.size()) fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        // at_ is where reading stopped, which can be past the culprit: for an unknown escape it is
        // the byte after the escape letter.
        throw std::runtime_error("JSON at byte " + std::to_string(at_) + ": " + what);
    }
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Skips blanks first and throws at the end of the text, and take and expect inherit both.
    // Strings and digits are therefore read from text_ directly, where a blank counts.
    char peek() {
        skip_blanks();
        if (at_ == text_.size()) fail("unexpected end");
        return text_[at_];
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    void expect(char c) {
        if (!take(c)) fail(std::string("expected '") + c + "'");
    }
    // Skips no blanks and moves only on a match. It does not look at what follows, so in "truex"
    // the x is left for the caller to refuse.
    bool take_word(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    Value read_value() {
        Value value;
        char c = peek();
        if (c == '{') {
            value.kind = Value::Kind::object;
            ++at_;
            // The empty object is settled before the loop, so after a comma a member name is
            // required and {"a":1,} fails. Arrays work the same way.
            if (take('}')) return value;
            do {
                if (peek() != '"') fail("expected a member name");
                std::string name = read_string();
                if (value.find(name)) fail("a second member " + name);
                expect(':');
                value.object.emplace_back(std::move(name), read_value());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = Value::Kind::array;
            ++at_;
            if (take(']')) return value;
            do value.array.push_back(read_value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Value::Kind::string;
            value.string = read_string();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = Value::Kind::integer;
            value.integer = read_integer();
        } else if (take_word("true") || take_word("false")) {
            value.kind = Value::Kind::boolean;
            // c still holds the first character, though take_word has moved past the word.
            value.boolean = c == 't';
        } else if (!take_word("null")) {
            fail("not a JSON value");
        }
        return value;
    }

    long long read_integer() {
        bool negative = text_[at_] == '-';
        if (negative) ++at_;
        std::size_t first = at_;
        long long magnitude = 0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            // Tested before the multiplication: at most 10^17 gets through, so the result is at
            // most 10^18 + 9, which fits a long long with either sign.
            if (magnitude > 100'000'000'000'000'000LL) fail("an integer too large");
            magnitude = magnitude * 10 + (text_[at_++] - '0');
        }
        if (at_ == first) fail("a minus sign without digits");
        // "0" and "-0" pass, both as 0, while "01" fails.
        if (text_[first] == '0' && at_ - first > 1) fail("a leading zero");
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E'))
            fail("a number that is not an integer");
        return negative ? -magnitude : magnitude;
    }

    unsigned read_hex4() {
        if (text_.size() - at_ < 4) fail("a short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            char h = text_[at_++];
            unsigned digit = h >= '0' && h <= '9'   ? h - '0'
                             : h >= 'a' && h <= 'f' ? h - 'a' + 10
                             : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                    : 16;
            if (digit == 16) fail("a \\u escape with a non-hex digit");
            code = code * 16 + digit;
        }
        return code;
    }

    std::string read_string() {
        ++at_; // the opening quote
        std::string out;
        for (;;) {
            if (at_ == text_.size()) fail("an unterminated string");
            char c = text_[at_++];
            if (c == '"') return out;
            // Without the cast, bytes of 80h and up would be negative where char is signed, and
            // UTF-8 text would be refused.
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_ == text_.size()) fail("an unterminated string");
            switch (char e = text_[at_++]) {
            case '"':
            case '\\':
            case '/': out.push_back(e); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                char32_t code = read_hex4();
                if (code >= 0xDC00 && code <= 0xDFFF) fail("a lone low surrogate");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!take_word("\\u")) fail("a high surrogate without its low one");
                    char32_t low = read_hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail("a high surrogate without its low one");
                    // Each surrogate carries ten bits: D83Dh and DE00h give 10000h + (3Dh << 10) +
                    // 200h = 1F600h.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                hosted::append_utf8(out, code);
                break;
            }
            default: fail("an unknown escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace detail

/// The value the whole text holds.
inline Value parse(std::string_view text) {
    return detail::Reader(text).document();
}

} // namespace tidyrun::test::json

/*
 * Reads and writes the project file's JSON dialect. parse hands the text to Parser, which
 * dispatches on each value's first character and descends recursively. It counts every value
 * against kMaxValues and every enclosing container against kMaxDepth. stringify walks a Value the
 * same way through dump, which writes numbers by their NumberForm and strings with a small set of
 * escapes. The builders at the end make Values in code: number keeps the six-digit form, and
 * exactNumber chooses an exact one.
 */
#include "project/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace oxa::json {

// An unknown key, or a value that is not an object (so its map is empty), returns the one static
// null, so chained lookups never throw.
const Value& Value::get(const std::string& key) const {
    static const Value kNull;
    const auto it = objectValue.find(key);
    return it == objectValue.end() ? kNull : it->second;
}

namespace {

// The "C" locale's isspace set, spelled out so that no locale can change it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// ASCII digits only, with no locale involved.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void err(const char* message) {
    throw std::runtime_error(std::string("JSON: ") + message);
}

// Recursive-descent reader over one document. `depth` counts the containers
// that enclose the value being read.
struct Parser {
    // A reference, so the Parser must not outlive the text it reads.
    const std::string& text;
    std::size_t pos = 0;
    // The number of values read so far in the whole document, containers and scalars alike; object
    // keys are not counted.
    std::size_t values = 0;

    bool atEnd() const { return pos >= text.size(); }

    void skipSpace() {
        while (!atEnd() && isSpace(text[pos])) ++pos;
    }

    // Skips whitespace and fails with "unexpected end" when nothing follows.
    void skipSpaceExpectMore() {
        skipSpace();
        if (atEnd()) err("unexpected end");
    }

    bool matches(const char* literal) const {
        const std::string_view word(literal);
        // Subtracting from the size, rather than adding to pos, keeps the comparison from
        // wrapping.
        return text.size() - pos >= word.size() && text.compare(pos, word.size(), word) == 0;
    }

    Value parseValue(int depth) {
        skipSpace();
        if (atEnd()) err("unexpected token");
        // The count is taken before dispatch, so a container counts once for itself plus once for
        // each item it holds.
        if (++values > kMaxValues) err("too many values");
        const char c = text[pos];
        if (c == '"') {
            Value v;
            v.kind = Kind::String;
            v.stringValue = parseString();
            return v;
        }
        if (c == '-' || isDigit(c)) return parseNumber();
        if (c == '[') return parseArray(depth);
        if (c == 't' || c == 'f') return parseBool();
        if (c == 'n') return parseNull();
        if (c == '{') return parseObject(depth);
        // err never returns, so no value follows.
        err("unexpected token");
    }

    Value parseNumber() {
        // The scan only finds where the number ends under the JSON grammar; from_chars then
        // converts exactly that span.
        const std::size_t start = pos;
        if (text[pos] == '-') ++pos;
        if (atEnd() || !isDigit(text[pos])) err("bad number");
        // So "012" reads as 0, and the "1" left behind later fails as a missing comma or as
        // trailing data.
        if (text[pos] == '0') {
            ++pos; // a leading zero stands alone; following digits stay unread
        } else {
            while (!atEnd() && isDigit(text[pos])) ++pos;
        }
        if (!atEnd() && text[pos] == '.') {
            ++pos;
            // A dot must be followed by a digit, so "1." fails here, just as "1e" fails on the
            // exponent and a lone "-" fails on the first digit.
            if (atEnd() || !isDigit(text[pos])) err("bad fraction");
            while (!atEnd() && isDigit(text[pos])) ++pos;
        }
        if (!atEnd() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (!atEnd() && (text[pos] == '+' || text[pos] == '-')) ++pos;
            if (atEnd() || !isDigit(text[pos])) err("bad exponent");
            while (!atEnd() && isDigit(text[pos])) ++pos;
        }

        // from_chars never consults the locale, unlike strtod/stod.
        const char* first = text.data() + start;
        const char* last = text.data() + pos;
        Value v;
        v.kind = Kind::Number;
        const auto [end, ec] = std::from_chars(first, last, v.numberValue, std::chars_format::general);
        // Overflow, and underflow all the way to zero, are range errors;
        // subnormal results are kept (the writer can produce them).
        if (ec == std::errc::result_out_of_range) {
            // The line number is worked out only here, by counting the line feeds before the
            // number's start.
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n');
            err(("number out of range at line " + std::to_string(line)).c_str());
        }
        // Any other conversion error, or a conversion that stops short of the scanned end, is
        // reported as a bad number.
        if (ec != std::errc() || end != last) err("bad number");
        return v;
    }

    Value parseBool() {
        Value v;
        v.kind = Kind::Bool;
        // Only the word itself is matched, so "truex" reads as true and leaves the "x" for the
        // caller to reject.
        if (matches("true")) {
            pos += 4;
            v.boolValue = true;
        } else if (matches("false")) {
            pos += 5;
        } else {
            err("expected bool");
        }
        return v;
    }

    Value parseNull() {
        if (!matches("null")) err("expected null");
        pos += 4;
        return Value{};
    }

    Value parseArray(int depth) {
        // Depth is checked before the bracket is consumed. The root sits at depth 0, so 512 nested
        // containers pass and the 513th fails.
        if (depth >= kMaxDepth) err("nesting too deep");
        ++pos; // '['
        Value v;
        v.kind = Kind::Array;
        skipSpace();
        // An empty list is handled here because the loop below always reads an item first; as a
        // result "[1,]" fails with "unexpected token".
        if (!atEnd() && text[pos] == ']') {
            ++pos;
            return v;
        }
        for (;;) {
            v.arrayValue.push_back(parseValue(depth + 1));
            skipSpaceExpectMore();
            // skipSpaceExpectMore guarantees a character here, so the post-increment read stays in
            // bounds.
            const char c = text[pos++];
            if (c == ']') return v;
            if (c != ',') err("expected comma");
        }
    }

    Value parseObject(int depth) {
        skipSpaceExpectMore();
        if (text[pos] != '{') err("expected object");
        if (depth >= kMaxDepth) err("nesting too deep");
        ++pos;
        Value v;
        v.kind = Kind::Object;
        skipSpace();
        if (!atEnd() && text[pos] == '}') {
            ++pos;
            return v;
        }
        for (;;) {
            // parseString skips leading whitespace itself and demands a quote, so an unquoted key
            // fails with "expected string".
            std::string key = parseString();
            skipSpaceExpectMore();
            if (text[pos] != ':') err("expected colon");
            ++pos;
            // Assignment, not insertion: the last occurrence of a key wins.
            v.objectValue[std::move(key)] = parseValue(depth + 1);
            skipSpaceExpectMore();
            const char c = text[pos++];
            if (c == '}') return v;
            if (c != ',') err("expected comma");
        }
    }

    std::string parseString() {
        skipSpaceExpectMore();
        if (text[pos] != '"') err("expected string");
        ++pos;
        std::string out;
        for (;;) {
            if (atEnd()) err("unterminated string");
            const char c = text[pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c; // raw bytes, control and non-ASCII bytes included
                continue;
            }
            if (atEnd()) err("bad escape");
            switch (text[pos++]) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: err("unsupported escape");
            }
        }
    }
};

// Integral values below 1e12 in magnitude as plain integers; everything else
// in the value's form (six significant digits like printf's %g, or the
// shortest exact text); to_chars is locale-independent. NaN and infinities
// have no JSON form: they are written as null so that the document still
// reads back.
void writeNumber(std::string& out, double x, NumberForm form) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char buffer[64];
    std::to_chars_result r;
    // Whole numbers below 1e12 fit an int64 exactly, so 3.0 is written as "3" whatever the form;
    // 1e12 itself goes on to the form branches.
    if (x == std::floor(x) && std::fabs(x) < 1e12) {
        r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(x)); // -0.0 gives "0"
    } else if (form == NumberForm::ExactDouble) {
        r = std::to_chars(buffer, buffer + sizeof buffer, x);
    } else if (form == NumberForm::ExactFloat) {
        const auto f = static_cast<float>(x);
        r = std::to_chars(buffer, buffer + sizeof buffer, f);
        // The reader parses a double and narrows it; in the rare case where the
        // shortest float text sits so near a rounding boundary that the double
        // narrows to a neighbour, nine digits are always exact.
        double back = 0.0;
        std::from_chars(buffer, r.ptr, back);
        if (static_cast<float>(back) != f)
            r = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::general, 9);
    } else {
        // In the six-digit form, 0.1234567 is written as "0.123457".
        r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 6);
    }
    out.append(buffer, r.ptr);
}

void writeString(std::string& out, const std::string& s) {
    out += '"';
    // Only tab, line feed, carriage return, quote and backslash are escaped. Every other byte,
    // including other control bytes, goes out raw, which the reader accepts.
    for (const char c : s) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    out += '"';
}

void indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// `depth` counts the containers that enclose `v`.
void dump(std::string& out, const Value& v, int depth, bool pretty) {
    switch (v.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Bool: out += v.boolValue ? "true" : "false"; return;
    case Kind::Number: writeNumber(out, v.numberValue, v.form); return;
    case Kind::String: writeString(out, v.stringValue); return;
    case Kind::Array:
    case Kind::Object: break;
    }
    // Only containers count towards the depth limit, because scalars have already returned above.
    // A throw here discards the partial text, since stringify returns only complete output.
    if (depth >= kMaxDepth) err("nesting too deep");

    if (v.kind == Kind::Array) {
        if (v.arrayValue.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        if (pretty) out += '\n';
        for (std::size_t i = 0; i < v.arrayValue.size(); ++i) {
            if (pretty) indent(out, depth + 1);
            dump(out, v.arrayValue[i], depth + 1, pretty);
            if (i + 1 < v.arrayValue.size()) out += ',';
            if (pretty) out += '\n';
        }
        if (pretty) indent(out, depth);
        out += ']';
        return;
    }

    if (v.objectValue.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    if (pretty) out += '\n';
    // A map has no index to compare against its size, so a countdown places the commas; members
    // come out in key order.
    std::size_t remaining = v.objectValue.size();
    for (const auto& [key, member] : v.objectValue) {
        if (pretty) indent(out, depth + 1);
        writeString(out, key);
        out += pretty ? ": " : ":";
        dump(out, member, depth + 1, pretty);
        if (--remaining > 0) out += ',';
        if (pretty) out += '\n';
    }
    if (pretty) indent(out, depth);
    out += '}';
}

} // namespace

Value parse(const std::string& text) {
    Parser parser{text};
    Value root = parser.parseValue(0);
    parser.skipSpace();
    // Whitespace after the root is allowed and anything else is not, so "1 2" fails.
    if (!parser.atEnd()) err("trailing data");
    return root;
}

std::string stringify(const Value& value, bool pretty) {
    std::string out;
    dump(out, value, 0, pretty);
    if (pretty) out += '\n';
    return out;
}

Value number(double x) {
    // A plain number keeps the default six-digit form.
    Value v;
    v.kind = Kind::Number;
    v.numberValue = x;
    return v;
}

Value exactNumber(double x) {
    Value v = number(x);
    v.form = NumberForm::ExactDouble;
    return v;
}

Value exactNumber(float x) {
    // Widening a float to double is exact; the ExactFloat form makes the writer narrow it back and
    // print the float's shortest text.
    Value v = number(static_cast<double>(x));
    v.form = NumberForm::ExactFloat;
    return v;
}

Value boolean(bool b) {
    Value v;
    v.kind = Kind::Bool;
    v.boolValue = b;
    return v;
}

Value string(std::string s) {
    Value v;
    v.kind = Kind::String;
    v.stringValue = std::move(s);
    return v;
}

Value array(std::vector<Value> items) {
    Value v;
    v.kind = Kind::Array;
    v.arrayValue = std::move(items);
    return v;
}

Value object(std::vector<std::pair<std::string, Value>> members) {
    Value v;
    v.kind = Kind::Object;
    // Members are assigned in order, so a key listed twice keeps its last value.
    for (auto& [key, member] : members) v.objectValue[key] = std::move(member);
    return v;
}

} // namespace oxa::json

#pragma once
// A small JSON library for the project file.
//
// Value is a plain record that carries every kind of payload at once; `kind`
// says which one is meaningful. Objects are std::maps, so members are always
// written sorted by key (byte order) and a key read twice keeps its last value.
//
// The dialect differs from standard JSON in a few places: no \u escapes (a
// string holds raw bytes, UTF-8 as read, with no check); vertical tab and form
// feed count as whitespace; nesting is limited to kMaxDepth levels in both
// directions so that hostile input cannot overflow the stack, and a document to
// kMaxValues values so that it cannot exhaust memory.
//
// Numbers are read and written in the classic "C" notation whatever the
// process's locale is: the window toolkit adopts the user's locale, and a
// decimal comma must never leak into, or be expected from, a project file.
// The writer keeps six significant digits (integers below 1e12 exactly)
// unless a number asks for its shortest exact form (a position in seconds
// must read back as the same value), and writes a NaN or an infinity as null,
// so everything it writes reads back.
//
// Errors: syntax errors throw std::runtime_error "JSON: <message>"; a number
// outside the double range (1e999, or 1e-400 which would become zero) gives
// "JSON: number out of range at line L", L counted from 1.
//
// No shared state apart from the immutable null returned by get(); distinct
// values may be used on different threads at once.

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oxa::json {

enum class Kind : int {
    Null = 0,
    Bool = 1,
    Number = 2,
    String = 3,
    Array = 4,
    Object = 5,
};

// How a number is written. Reading ignores it: every form is plain JSON.
enum class NumberForm : unsigned char {
    SixDigits,     // like printf's %g
    ExactDouble,   // the shortest text that reads back as the same double
    ExactFloat,    // the shortest text that reads back (through a double) as the same float
};

// Containers nested deeper than this are refused by parse and stringify.
inline constexpr int kMaxDepth = 512;
// Documents of more values than this are refused by parse ("JSON: too many values"):
// every value costs about 120 bytes in memory against as little as 2 in the text, so
// without a bound a 100 MB file of numbers would need gigabytes. A project of 100,000
// clips holds about 900,000 values.
inline constexpr std::size_t kMaxValues = 2'000'000;

struct Value {
    using Kind = json::Kind;

    Kind kind = Kind::Null;
    bool boolValue = false;
    double numberValue = 0.0;
    NumberForm form = NumberForm::SixDigits; // how the writer spells numberValue
    std::string stringValue;            // raw bytes
    std::vector<Value> arrayValue;      // items in document order
    std::map<std::string, Value> objectValue; // members by key, byte order

    // The member stored under exactly `key`, or a shared null value when there
    // is none (whatever this value's kind), so lookups chain:
    // doc.get("master").get("makeupDb"). The reference stays valid as long as
    // this value does.
    const Value& get(const std::string& key) const;
};

// Builders for documents made in code.
Value number(double x);
// Numbers written in their shortest exact form (see NumberForm).
Value exactNumber(double x);
Value exactNumber(float x);
Value boolean(bool b);
Value string(std::string s);
Value array(std::vector<Value> items = {});
Value object(std::vector<std::pair<std::string, Value>> members = {});

// Reads a whole document. Throws on any error; there is no partial result.
Value parse(const std::string& text);

// Writes a document: compact (no spaces) or pretty (two spaces per level, one
// member or item per line, a final line feed).
std::string stringify(const Value& value, bool pretty);

} // namespace oxa::json

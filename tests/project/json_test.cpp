/*
 * Tests a JSON reader and writer: which texts parse and with what message, how numbers and strings
 * are written in compact and pretty form, round trips, the kMaxDepth nesting limit in both
 * directions, and that a decimal-comma locale changes no result. readOutcome turns any read into
 * one comparable string, so dialectCases lists each text beside its expected outcome.
 * firstDifference names the first path where two trees differ. observableResults gathers the
 * dialect table and the writer results into one text, which the locale test builds once in the
 * classic locale and again under the helper's locale.
 */
#include "project/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "test_locale.h"

namespace oxa::json {
namespace {

// ---------------------------------------------------------------- helpers

// What reading `text` gives: "= " and the compact form of the tree, or the
// exception's type and text.
std::string readOutcome(const std::string& text) {
    // std::out_of_range derives from std::logic_error, not runtime_error, so it needs its own
    // handler; any other exception leaves the helper and fails the test.
    try {
        // Compact writing gives one fixed text per tree, so outcomes compare byte for byte.
        return "= " + stringify(parse(text), false);
    } catch (const std::out_of_range& e) {
        return std::string("out_of_range: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime_error: ") + e.what();
    }
}

// Empty text when the trees are equal in kind and meaningful payload,
// otherwise where they first differ.
std::string firstDifference(const Value& a, const Value& b, const std::string& path = "$") {
    // The kind is printed as its enum integer, so Object shows as 5.
    if (a.kind != b.kind) return path + ": kind " + std::to_string(int(a.kind)) + " vs " + std::to_string(int(b.kind));
    switch (a.kind) {
    case Kind::Null: return {};
    case Kind::Bool: return a.boolValue == b.boolValue ? "" : path + ": bool differs";
    case Kind::Number:
        // Plain == on numbers: 0 and −0 count as equal and a NaN never matches, so a tree holding
        // NaN always differs.
        return a.numberValue == b.numberValue ? ""
                                              : path + ": " + std::to_string(a.numberValue) + " vs " +
                                                    std::to_string(b.numberValue);
    case Kind::String: return a.stringValue == b.stringValue ? "" : path + ": string differs";
    case Kind::Array:
        if (a.arrayValue.size() != b.arrayValue.size()) return path + ": array size differs";
        for (std::size_t i = 0; i < a.arrayValue.size(); ++i) {
            auto d = firstDifference(a.arrayValue[i], b.arrayValue[i], path + "[" + std::to_string(i) + "]");
            if (!d.empty()) return d;
        }
        return {};
    case Kind::Object:
        if (a.objectValue.size() != b.objectValue.size()) return path + ": member count differs";
        // The sizes are equal here, and both maps iterate in key order, so stepping them together
        // pairs equal keys unless the key sets differ, which the key check reports.
        for (auto ia = a.objectValue.begin(), ib = b.objectValue.begin(); ia != a.objectValue.end(); ++ia, ++ib) {
            if (ia->first != ib->first) return path + ": key " + ia->first + " vs " + ib->first;
            auto d = firstDifference(ia->second, ib->second, path + "." + ia->first);
            if (!d.empty()) return d;
        }
        return {};
    }
    // Reached only for a kind outside the enumerators the switch handles.
    return path + ": unknown kind";
}

// Wraps a null in levels arrays: nestedArrays(2) is [[null]], and 0 gives a bare null.
Value nestedArrays(int levels) {
    Value v;
    for (int i = 0; i < levels; ++i) v = array({std::move(v)});
    return v;
}

// Wraps the number 1 in levels objects: nestedObjects(2) is {"k":{"k":1}}.
Value nestedObjects(int levels) {
    Value v = number(1);
    for (int i = 0; i < levels; ++i) v = object({{"k", std::move(v)}});
    return v;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---------------------------------------------------------------- reader

struct ReadCase {
    std::string text;
    std::string outcome;
};

std::vector<ReadCase> dialectCases() {
    // Every reader error the table expects carries this prefix; only out-of-range numbers add a
    // line number.
    const std::string err = "runtime_error: JSON: ";
    return {
        // whitespace: the "C" isspace set, vertical tab and form feed included
        {"", err + "unexpected token"},
        {" \t\r\n\v\f", err + "unexpected token"},
        {" {} ", "= {}"},
        {"{\v}", "= {}"},
        {"\f[\t1\r,\n2\v]\f", "= [1,2]"},
        {"{} x", err + "trailing data"},
        {"\xA0{}", err + "unexpected token"}, // a non-breaking space is no whitespace
        // literals
        {"true", "= true"},
        {"false", "= false"},
        {"null", "= null"},
        {"tru", err + "expected bool"},
        {"fals", err + "expected bool"},
        {"trUe", err + "expected bool"},
        {"nul", err + "expected null"},
        {"nil", err + "expected null"},
        {"True", err + "unexpected token"},
        {"NULL", err + "unexpected token"},
        {"truex", err + "trailing data"},
        {"nullnull", err + "trailing data"},
        // numbers
        {"0", "= 0"},
        {"-0", "= 0"},
        {"-14", "= -14"},
        {"48000", "= 48000"},
        {"0.25", "= 0.25"},
        {"2.5E-1", "= 0.25"},
        {"1e3", "= 1000"},
        {"1E+3", "= 1000"},
        {"-1.5e-7", "= -1.5e-07"},
        {"1234.5678", "= 1234.57"},
        {"-", err + "bad number"},
        {"-a", err + "bad number"},
        {"-.5", err + "bad number"},
        {"1.", err + "bad fraction"},
        {"1.e5", err + "bad fraction"},
        {"1e", err + "bad exponent"},
        {"1e+", err + "bad exponent"},
        {"1e-x", err + "bad exponent"},
        {"+1", err + "unexpected token"},
        {".5", err + "unexpected token"},
        {"0123", err + "trailing data"},
        {"0x10", err + "trailing data"},
        {"1e999", err + "number out of range at line 1"},
        {"-1e999", err + "number out of range at line 1"},
        {"1e-400", err + "number out of range at line 1"}, // underflows to zero
        {"[1e999]", err + "number out of range at line 1"},
        {"{\n \"a\": 1,\r\n \"b\": [\n2,\n  1e999]}", err + "number out of range at line 5"},
        // arrays
        {"[]", "= []"},
        {"[ ]", "= []"},
        {"[[],{},[[]]]", "= [[],{},[[]]]"},
        {"[1,]", err + "unexpected token"},
        {"[,1]", err + "unexpected token"},
        {"[1 2]", err + "expected comma"},
        {"[1;2]", err + "expected comma"},
        {"[1", err + "unexpected end"},
        {"[1 ", err + "unexpected end"},
        {"[", err + "unexpected token"},
        {"]", err + "unexpected token"},
        // objects
        {"{}", "= {}"},
        {"{ \"a\" : 1 , \"b\" : [true,null] }", "= {\"a\":1,\"b\":[true,null]}"},
        {"{\"k\":1,\"k\":2}", "= {\"k\":2}"},
        {"{\"b\":1,\"B\":2,\"a\":3}", "= {\"B\":2,\"a\":3,\"b\":1}"},
        {"{\"ab\":1,\"a\":2,\"\":3}", "= {\"\":3,\"a\":2,\"ab\":1}"},
        {"{\"\xC3\xA9\":1,\"z\":2}", "= {\"z\":2,\"\xC3\xA9\":1}"}, // bytes compare unsigned
        {"{\"a\":1,}", err + "expected string"},
        {"{1:2}", err + "expected string"},
        {"{", err + "unexpected end"},
        {"{\"a\"", err + "unexpected end"},
        {"{\"a\" 1}", err + "expected colon"},
        {"{\"a\":", err + "unexpected token"},
        {"{\"a\":}", err + "unexpected token"},
        {"{\"a\":1", err + "unexpected end"},
        {"{\"a\":1 \"b\":2}", err + "expected comma"},
        {"}", err + "unexpected token"},
        // strings: raw bytes, eight escapes, nothing else
        {"\"a\\/b\"", "= \"a/b\""},
        {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "= \"\\\"\\\\/\b\f\\n\\r\\t\""},
        {"\"a\tb\"", "= \"a\\tb\""},
        {std::string("\"a\0b\x01\xFF\"", 7), std::string("= \"a\0b\x01\xFF\"", 9)},
        {"\"\\u0041\"", err + "unsupported escape"},
        {"\"\\x\"", err + "unsupported escape"},
        {"\"\\'\"", err + "unsupported escape"},
        {"\"", err + "unterminated string"},
        {"\"abc", err + "unterminated string"},
        {"\"abc\\\"", err + "unterminated string"},
        {"\"abc\\", err + "bad escape"},
        {"'a'", err + "unexpected token"},
    };
}

// EXPECT rather than ASSERT, so every mismatching row is reported in one run.
TEST(JsonRead, DialectTable) {
    for (const auto& c : dialectCases()) {
        EXPECT_EQ(readOutcome(c.text), c.outcome) << "reading [" << c.text << "]";
    }
}

TEST(JsonRead, NumbersAreNearestDoubles) {
    struct Case {
        const char* text;
        double expected;
    };
    // Each text must give the nearest double, from the largest finite double down through
    // subnormals to denorm_min.
    const Case cases[] = {
        {"0.1", 0.1},
        {"-2.5e-3", -0.0025},
        {"123456789012345678", 123456789012345678.0},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"1e-310", 1e-310}, // subnormal: kept, the writer can produce it
        {"4.94066e-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const auto& c : cases) {
        const Value v = parse(c.text);
        EXPECT_EQ(v.kind, Kind::Number) << c.text;
        EXPECT_EQ(v.numberValue, c.expected) << c.text;
    }
    // The text -0 reads as a negative zero, although the writer prints it as 0.
    EXPECT_TRUE(std::signbit(parse("-0").numberValue));
}

TEST(JsonRead, RawStringBytesAreKept) {
    std::string all;
    // All 254 byte values except the quote and the backslash, NUL and control bytes included, sit
    // unescaped inside the string and must come back unchanged.
    for (int b = 0; b < 256; ++b) {
        if (b != '"' && b != '\\') all += static_cast<char>(b);
    }
    const Value v = parse("\"" + all + "\"");
    EXPECT_EQ(v.stringValue, all);
}

TEST(JsonRead, ErrorDeepInsideADocumentHasThePlainMessage) {
    try {
        // The bad literal sits in an object inside an array inside an object, yet the message
        // names no position.
        parse("{\"a\":[1,{\"b\":[tru]}]}");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "JSON: expected bool");
    }
}

TEST(JsonValue, GetFindsMembersAndChainsThroughMissingOnes) {
    const Value doc = parse("{\"master\":{\"makeupDb\":2.5},\"name\":\"x\",\"list\":[1]}");
    EXPECT_EQ(doc.get("master").get("makeupDb").numberValue, 2.5);
    EXPECT_EQ(doc.get("name").stringValue, "x");

    // Each of these lookups misses and must yield a null with no members, whether the key is
    // absent, its parent is missing, or the parent is a string or an array.
    const Value* missing[] = {
        &doc.get("nothing"),
        &doc.get("nothing").get("makeupDb"),
        &doc.get("master").get("nothing"),
        &doc.get("name").get("x"),   // a string has no members
        &doc.get("list").get("0"),   // nor has an array
        &doc.get("Master"),          // keys are exact
    };
    for (const Value* v : missing) {
        EXPECT_EQ(v->kind, Kind::Null);
        EXPECT_TRUE(v->objectValue.empty());
    }
    // Every miss returns a reference to the same null, even from a temporary Value, which the
    // address comparison proves.
    EXPECT_EQ(&doc.get("nothing"), &Value{}.get("other")); // one shared null

    const Value made;
    EXPECT_EQ(made.kind, Kind::Null);
    EXPECT_FALSE(made.boolValue);
    EXPECT_EQ(made.numberValue, 0.0);
    EXPECT_TRUE(made.stringValue.empty() && made.arrayValue.empty() && made.objectValue.empty());
    // Pins the enum value that firstDifference prints for objects.
    EXPECT_EQ(static_cast<int>(Kind::Object), 5);
}

// ---------------------------------------------------------------- writer

TEST(JsonWrite, NumberTable) {
    struct Case {
        double x;
        const char* text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The table expects integral values below 1e12 to print in full and all others to print with
    // six significant digits, switching to exponent form. So 999999999999 stays whole but 1e12
    // becomes 1e+12, 0.0001 stays fixed but 0.00001 becomes 1e-05, and 999999.7 rounds to 1e+06.
    // Every non-finite value becomes null.
    const Case cases[] = {
        {5.0, "5"},
        {-0.0, "0"},
        {48000, "48000"},
        {-14, "-14"},
        {999999999999.0, "999999999999"},
        {-999999999999.0, "-999999999999"},
        {1e12, "1e+12"},
        {-1e12, "-1e+12"},
        {0.1, "0.1"},
        {0.12, "0.12"},
        {static_cast<double>(0.12f), "0.12"},
        {static_cast<double>(2.2f), "2.2"},
        {1.0 / 3.0, "0.333333"},
        {123.456789, "123.457"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {-2.5e-5, "-2.5e-05"},
        {1234567.5, "1.23457e+06"},
        {999999.7, "1e+06"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::max(), "1.79769e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        {nan, "null"},
        {-nan, "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringify(number(c.x), false), c.text) << "writing " << c.x;
        // Pretty output of a lone number is the compact text plus a newline.
        EXPECT_EQ(stringify(number(c.x), true), std::string(c.text) + "\n") << "writing " << c.x;
    }
}

TEST(JsonWrite, StringsEscapeOnlyFiveBytes) {
    // Tab, newline, carriage return, quote and backslash are the five escaped bytes.
    EXPECT_EQ(stringify(string("a\tb\nc\rd\"e\\f"), false), "\"a\\tb\\nc\\rd\\\"e\\\\f\"");
    // Other control bytes, the slash and non-ASCII bytes go out raw.
    const std::string raw = std::string("\b\f\x01/\x7F\xC3\xA9", 7) + std::string(1, '\0');
    EXPECT_EQ(stringify(string(raw), false), "\"" + raw + "\"");
}

const Value& sampleDocument() {
    // Members are given as b then a; the writer's key order puts a first.
    static const Value doc = object({
        {"b", array({boolean(true), Value{}})},
        {"a", number(1)},
    });
    return doc;
}

TEST(JsonWrite, CompactAndPrettyBytes) {
    EXPECT_EQ(stringify(sampleDocument(), false), "{\"a\":1,\"b\":[true,null]}");
    EXPECT_EQ(stringify(sampleDocument(), true),
              "{\n"
              "  \"a\": 1,\n"
              "  \"b\": [\n"
              "    true,\n"
              "    null\n"
              "  ]\n"
              "}\n");
}

TEST(JsonWrite, NestedBytes) {
    const Value doc = object({
        {"tracks", array({
                       object({{"name", string("Lead \"vox\"")},
                               {"clips", array({})},
                               {"fx", object({{"gain", number(-3.5)}, {"on", boolean(false)}})}}),
                       array({number(0.5), array({}), object({})}),
                   })},
        {"empty", object({})},
        {"Zed", number(std::numeric_limits<double>::quiet_NaN())},
    });
    // Zed comes before empty because uppercase Z, 0x5A, sorts below lowercase e, 0x65.
    EXPECT_EQ(stringify(doc, false),
              "{\"Zed\":null,\"empty\":{},\"tracks\":[{\"clips\":[],\"fx\":{\"gain\":-3.5,\"on\":false},"
              "\"name\":\"Lead \\\"vox\\\"\"},[0.5,[],{}]]}");
    // Pretty form indents two spaces per level, puts a space after each colon, keeps empty
    // containers as [] and {} on one line and ends with a newline.
    EXPECT_EQ(stringify(doc, true),
              "{\n"
              "  \"Zed\": null,\n"
              "  \"empty\": {},\n"
              "  \"tracks\": [\n"
              "    {\n"
              "      \"clips\": [],\n"
              "      \"fx\": {\n"
              "        \"gain\": -3.5,\n"
              "        \"on\": false\n"
              "      },\n"
              "      \"name\": \"Lead \\\"vox\\\"\"\n"
              "    },\n"
              "    [\n"
              "      0.5,\n"
              "      [],\n"
              "      {}\n"
              "    ]\n"
              "  ]\n"
              "}\n");
    EXPECT_EQ(stringify(array({}), true), "[]\n");
    EXPECT_EQ(stringify(Value{}, true), "null\n");
}

TEST(JsonWrite, NonFiniteNumbersReadBackAsNull) {
    const Value doc = object({{"gain", number(std::numeric_limits<double>::infinity())},
                              {"pan", number(std::numeric_limits<double>::quiet_NaN())},
                              {"list", array({number(-std::numeric_limits<double>::infinity()), number(2)})}});
    for (bool pretty : {false, true}) {
        // Infinities and NaN are written as null, so they read back as Null kind while the finite
        // 2 beside them is kept.
        const Value back = parse(stringify(doc, pretty));
        EXPECT_EQ(back.get("gain").kind, Kind::Null);
        EXPECT_EQ(back.get("pan").kind, Kind::Null);
        ASSERT_EQ(back.get("list").arrayValue.size(), 2u);
        EXPECT_EQ(back.get("list").arrayValue[0].kind, Kind::Null);
        EXPECT_EQ(back.get("list").arrayValue[1].numberValue, 2.0);
    }
}

// ---------------------------------------------------------------- round trips

TEST(JsonRoundTrip, TreesComeBackEqual) {
    std::string everyByte;
    // All 256 bytes this time, quote, backslash and NUL included, so escaping on write and
    // unescaping on read are both exercised.
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    // Numbers with at most six significant digits come back exactly.
    const Value doc = object({
        {"format", string("oxa-project")},
        {"sampleRate", number(48000)},
        {"values", array({number(0.12), number(-14), number(1e-05), number(1.5e+20), number(-0.333333),
                          number(999999999999.0), number(4.94066e-324)})},
        {"bytes", string(everyByte)},
        {"", object({{"t", boolean(true)}, {"f", boolean(false)}, {"n", Value{}}})},
        {"deep", nestedArrays(20)},
    });
    // Both forms must read back as an equal tree and write again as the very same text.
    for (bool pretty : {false, true}) {
        const std::string text = stringify(doc, pretty);
        const Value back = parse(text);
        EXPECT_EQ(firstDifference(doc, back), "") << (pretty ? "pretty" : "compact");
        EXPECT_EQ(stringify(back, pretty), text) << "second write differs";
    }
}

TEST(JsonRoundTrip, NumbersKeepSixSignificantDigits) {
    struct Case {
        double x;
        double back;
    };
    // Digits past the sixth are lost in writing: 1234.5678 comes back as 1234.57, 1e12 + 1 as
    // 1e12, and the float 0.1f, about 0.10000000149, as the double 0.1.
    const Case cases[] = {
        {1234.5678, 1234.57}, {0.123456789, 0.123457}, {-98765432.1, -9.87654e+07},
        {1e12 + 1, 1e12},     {2.0 / 3.0, 0.666667},   {static_cast<double>(0.1f), 0.1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(stringify(number(c.x), false)).numberValue, c.back) << c.x;
    }
}

TEST(JsonRoundTrip, CanonicalTextIsReproduced) {
    // The text is already in the writer's pretty form, so reading and pretty-writing must
    // reproduce it, also after a detour through compact text.
    const std::string text =
        "{\n  \"a\": [\n    1,\n    -2.5,\n    \"x\\ty\"\n  ],\n  \"b\": {\n    \"c\": {}\n  }\n}\n";
    EXPECT_EQ(stringify(parse(text), true), text);
    EXPECT_EQ(stringify(parse(stringify(parse(text), false)), true), text);
}

// ---------------------------------------------------------------- nesting limit

TEST(JsonDepth, ReaderAcceptsTheLimitAndRefusesOneMore) {
    struct Case {
        std::string text;
        bool ok;
    };
    // Every array or object opened counts one level and a scalar counts none. So kMaxDepth - 1
    // wrappers plus the inner {} make kMaxDepth levels. The kMaxDepth / 2 pairs of [{ reach the
    // limit exactly only when kMaxDepth is even, which the mixed rows need.
    const Case cases[] = {
        {repeat("[", kMaxDepth) + repeat("]", kMaxDepth), true},
        {repeat("[", kMaxDepth + 1) + repeat("]", kMaxDepth + 1), false},
        {repeat("{\"k\":", kMaxDepth - 1) + "{}" + repeat("}", kMaxDepth - 1), true},
        {repeat("{\"k\":", kMaxDepth) + "{}" + repeat("}", kMaxDepth), false},
        {repeat("[{\"k\":", kMaxDepth / 2) + "1" + repeat("}]", kMaxDepth / 2), true},
        {repeat("[{\"k\":", kMaxDepth / 2) + "[]" + repeat("}]", kMaxDepth / 2), false},
        // Far too deep and unterminated: refused before the stack suffers.
        {repeat("[", 1000000), false},
        {repeat("{\"a\":", 1000000), false},
    };
    for (const auto& c : cases) {
        // Only the first 12 bytes go into failure messages, since some texts are a million bytes
        // long.
        const std::string head = c.text.substr(0, 12);
        if (c.ok) {
            // Accepted texts are already compact output, so the outcome is the text itself.
            EXPECT_EQ(readOutcome(c.text), "= " + c.text) << head << "... (" << c.text.size() << " bytes)";
        } else {
            // The unterminated million-level texts must still report the depth rather than an
            // unexpected end, so the limit is hit while the levels are being opened.
            EXPECT_EQ(readOutcome(c.text), "runtime_error: JSON: nesting too deep")
                << head << "... (" << c.text.size() << " bytes)";
        }
    }
}

TEST(JsonDepth, WriterAcceptsTheLimitAndRefusesOneMore) {
    // Trees exactly at the limit must be written and read back equal; the scalar inside
    // nestedObjects costs no level.
    const Value deepest[] = {nestedArrays(kMaxDepth), nestedObjects(kMaxDepth)};
    for (const Value& v : deepest) {
        for (bool pretty : {false, true}) {
            const std::string text = stringify(v, pretty);
            EXPECT_EQ(firstDifference(parse(text), v), "");
        }
    }
    const Value tooDeep[] = {nestedArrays(kMaxDepth + 1), nestedObjects(kMaxDepth + 1)};
    for (const Value& v : tooDeep) {
        for (bool pretty : {false, true}) {
            // The writer refuses one level more, with the reader's message.
            try {
                stringify(v, pretty);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "JSON: nesting too deep");
            }
        }
    }
}

// ---------------------------------------------------------------- locale

// Everything the library reads and writes, as one text to compare.
std::string observableResults() {
    std::string out;
    for (const auto& c : dialectCases()) out += readOutcome(c.text) + "\n";
    const double xs[] = {0.5, -2.25, 0.1, 1.0 / 3.0, 1234567.5, 0.00001, 1e12, 48000, 123.456789};
    for (double x : xs) out += stringify(number(x), true);
    const Value parsed = parse("[0.1, -2.5e-3, 1234.5678, 3.75]");
    // The 1 or 0 from to_string records whether parsing gave exactly the double 0.1.
    for (const Value& v : parsed.arrayValue) out += std::to_string(v.numberValue == 0.1) + stringify(v, false) + ";";
    out += stringify(sampleDocument(), true);
    return out;
}

TEST(JsonLocale, DecimalCommaLocaleChangesNothing) {
    const std::string inClassicLocale = observableResults();
    {
        // The helper switches to a decimal-comma locale for this scope; where none can be set, it
        // reports why and the test is skipped.
        test::DecimalCommaLocale locale;
        if (!locale.active()) GTEST_SKIP() << locale.whyNot();

        EXPECT_EQ(parse("0.1").numberValue, 0.1);
        EXPECT_EQ(parse("[1.5,2]").arrayValue[0].numberValue, 1.5);
        EXPECT_EQ(stringify(number(0.5), false), "0.5");
        EXPECT_EQ(stringify(number(1234567.5), false), "1.23457e+06");
        EXPECT_EQ(stringify(number(-3.25), true), "-3.25\n");
        // The whole collected text must match, not just the spot checks above.
        EXPECT_EQ(observableResults(), inClassicLocale);
    }
    // The helper restored the classic locale.
    char text[16];
    // %g formatting follows the C locale, so 0.5 printing with a point shows that locale was
    // restored, and name() checks the global C++ locale.
    std::snprintf(text, sizeof text, "%g", 0.5);
    EXPECT_STREQ(text, "0.5");
    EXPECT_EQ(std::locale().name(), "C");
}

} // namespace
} // namespace oxa::json

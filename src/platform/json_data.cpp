#include "platform/json_data.h"

#include <set>

#include "platform/log.h"
#include "platform/safe_file.h"

namespace pb {

using json = nlohmann::json;

std::string describeJson(const json& j) {
    // A key pasted in the wrong place is hidden before the cut, which would show part of it.
    std::string shown = withoutHidden(j.dump());
    if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a bool (" + shown + ")";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number (" + shown + ")";
        case json::value_t::string: return "a string (" + shown + ")";
        case json::value_t::array: return "an array of " + std::to_string(j.size());
        case json::value_t::object: return "an object";
        default: return "a value";
    }
}

std::string jsonPointerKey(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

namespace {

// "line:column" of a byte offset, which is what a designer's editor shows.
std::string lineColumn(std::string_view text, size_t offset) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return std::to_string(line) + ":" + std::to_string(col);
}

// Offset of the first bracket that opens level kMaxJsonDepth + 1, or npos. Scanned before
// parsing, so a hostile file never builds a tree deep enough to exhaust the stack of the
// code that walks it later.
size_t tooDeepAt(std::string_view text) {
    size_t depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// Reads the text once more, as a stream of events, for a key given twice in one object (the
// library keeps the last without a word, so the first value a designer wrote would silently
// not count). A pass of its own: the library's filtered parse looks through every earlier
// sibling at the end of each object, which makes a long array of objects take minutes.
struct DuplicateKeys final : nlohmann::json_sax<json> {
    struct Frame {
        bool array = false;
        size_t index = 0;
        std::string segment;  // this container's place in its parent
        std::string key;      // the key being read (objects)
        std::set<std::string> keys;
    };
    std::vector<Frame> frames;
    std::vector<std::string> found;  // JSON pointers of the second keys

    std::string pointer(const std::string& last) const {
        std::string p;
        for (size_t i = 1; i < frames.size(); ++i) p += "/" + frames[i].segment;
        return p + "/" + jsonPointerKey(last);
    }
    std::string childSegment() const {
        if (frames.empty()) return "";
        return frames.back().array ? std::to_string(frames.back().index) : jsonPointerKey(frames.back().key);
    }
    bool value() {
        if (!frames.empty() && frames.back().array) ++frames.back().index;
        return true;
    }
    bool open(bool array) {
        Frame f;
        f.array = array;
        f.segment = childSegment();
        frames.push_back(std::move(f));
        return true;
    }
    bool close() {
        if (!frames.empty()) frames.pop_back();
        return value();
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        Frame& f = frames.back();
        f.key = k;
        if (!f.keys.insert(f.key).second && found.size() < 20) found.push_back(pointer(f.key));
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::shared_ptr<json> parseJsonText(std::string_view text, const std::string& file, std::vector<DataError>& errors,
                                    bool quoteText) {
    if (size_t at = tooDeepAt(text); at != std::string_view::npos) {
        errors.push_back(
            {file, lineColumn(text, at),
             "expected JSON nested at most " + std::to_string(kMaxJsonDepth) + " levels deep, found deeper nesting"});
        return nullptr;
    }
    try {
        auto doc = std::make_shared<json>(json::parse(text));
        DuplicateKeys dups;
        json::sax_parse(text, &dups);
        if (dups.found.empty()) return doc;
        for (const std::string& p : dups.found)
            errors.push_back(
                {file, p,
                 "expected each key once in an object, found this one a second time (only one value can count)"});
        return nullptr;
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // The library quotes the text it last read: in a file of keys that could be a secret.
        if (!quoteText)
            if (size_t lr = what.find("; last read: "); lr != std::string::npos) {
                size_t end = what.find("; expected", lr + 1);
                what.erase(lr, end == std::string::npos ? std::string::npos : end - lr);
            }
        auto pos = what.find("syntax error");
        errors.push_back({file, lineColumn(text, e.byte > 0 ? e.byte - 1 : 0),
                          "invalid JSON: " + (pos == std::string::npos ? what : what.substr(pos))});
    } catch (const json::out_of_range& e) {
        // A number too large for a double ("1e309"): the library names the offending text.
        std::string what = e.what();
        auto pos = what.find("number overflow");
        errors.push_back({file, "", "invalid JSON: " + (pos == std::string::npos ? what : what.substr(pos))});
    } catch (const json::exception& e) {
        errors.push_back({file, "", std::string("invalid JSON: ") + e.what()});
    }
    return nullptr;
}

std::shared_ptr<json> parseJsonFile(const std::string& file, std::vector<DataError>& errors, const std::string& inside,
                                    bool quoteText) {
    std::string text;
    if (!readDataText(file, errors, inside, text)) return nullptr;
    return parseJsonText(text, file, errors, quoteText);
}

bool readDataText(const std::string& file, std::vector<DataError>& errors, const std::string& inside,
                  std::string& text) {
    std::string why;
    // Opened without blocking and checked on the open file: a pipe or a device (or a link to
    // one) is refused, never waited on or read without end.
    if (!readRegularFile(file, kMaxDataFileBytes, text, why)) {
        if (why == "missing" || why.rfind("unreadable", 0) == 0) why = "cannot read the file (" + why + ")";
        errors.push_back({file, "", why});
        return false;
    }
    if (!inside.empty() && !staysInside(file, inside)) {
        errors.push_back({file, "", "expected a file inside " + inside + ", found a link that leads out of it"});
        text.clear();
        return false;
    }
    return true;
}

}  // namespace pb

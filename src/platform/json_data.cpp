#include "platform/json_data.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pb {

using json = nlohmann::json;

std::string describeJson(const json& j) {
    std::string shown = j.dump();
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
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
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
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::shared_ptr<json> parseJsonText(std::string_view text, const std::string& file, std::vector<DataError>& errors) {
    if (size_t at = tooDeepAt(text); at != std::string_view::npos) {
        errors.push_back({file, lineColumn(text, at),
                          "expected JSON nested at most " + std::to_string(kMaxJsonDepth) + " levels deep, found deeper nesting"});
        return nullptr;
    }
    try {
        return std::make_shared<json>(json::parse(text));
    } catch (const json::parse_error& e) {
        std::string what = e.what();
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

std::shared_ptr<json> parseJsonFile(const std::string& file, std::vector<DataError>& errors) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Follows links: a link to a device or a pipe is refused like the device itself, so a
    // read can neither block nor run without end.
    fs::file_status st = fs::status(file, ec);
    if (ec || !fs::exists(st)) {
        errors.push_back({file, "", "cannot read the file (missing or unreadable)"});
        return nullptr;
    }
    if (!fs::is_regular_file(st)) {
        const char* kind = fs::is_directory(st) ? "a folder" : fs::is_fifo(st) ? "a pipe" :
                           fs::is_character_file(st) || fs::is_block_file(st) ? "a device" : "a special file";
        errors.push_back({file, "", std::string("expected a regular file, found ") + kind});
        return nullptr;
    }
    uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kMaxDataFileBytes) {
        errors.push_back({file, "", "expected a file of at most " + std::to_string(kMaxDataFileBytes >> 20) +
                                        " MB, found " + std::to_string(size >> 20) + " MB"});
        return nullptr;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back({file, "", "cannot read the file (missing or unreadable)"});
        return nullptr;
    }
    // Read in pieces and stop one byte past the cap, in case the file grew after the check.
    std::string text;
    text.reserve(size_t(size));
    char buf[1 << 16];
    while (in && text.size() <= kMaxDataFileBytes) {
        in.read(buf, sizeof buf);
        text.append(buf, size_t(in.gcount()));
    }
    if (text.size() > kMaxDataFileBytes) {
        errors.push_back({file, "", "expected a file of at most " + std::to_string(kMaxDataFileBytes >> 20) + " MB, found more"});
        return nullptr;
    }
    return parseJsonText(text, file, errors);
}

}  // namespace pb

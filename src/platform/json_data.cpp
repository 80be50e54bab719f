#include "platform/json_data.h"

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

std::shared_ptr<json> parseJsonText(std::string_view text, const std::string& file, std::vector<DataError>& errors) {
    try {
        return std::make_shared<json>(json::parse(text));
    } catch (const json::parse_error& e) {
        // The byte offset as line:column, which is what a designer's editor shows.
        size_t line = 1, col = 1;
        for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string what = e.what();
        auto pos = what.find("syntax error");
        errors.push_back({file, std::to_string(line) + ":" + std::to_string(col),
                          "invalid JSON: " + (pos == std::string::npos ? what : what.substr(pos))});
        return nullptr;
    }
}

std::shared_ptr<json> parseJsonFile(const std::string& file, std::vector<DataError>& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back({file, "", "cannot read the file (missing or unreadable)"});
        return nullptr;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parseJsonText(ss.str(), file, errors);
}

}  // namespace pb

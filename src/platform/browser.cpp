/*
 * Checks a web address and, if it passes, records it in the trace and hands it to the installed
 * back end. A refused address is logged with the reason and reaches neither. The back end receives
 * the text exactly as given; lowering the scheme is a separate step, done by normalizedWebAddress.
 */
#include "platform/browser.h"

#include <cctype>

#include "platform/log.h"

namespace pb {

namespace {
constexpr size_t kMaxAddress = 2048;

// Only `s` is lowered, so `prefix` must already be in lower case.
bool startsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}
}  // namespace

std::string checkWebAddress(std::string_view url) {
    if (url.empty()) return "the address is empty";
    if (url.size() > kMaxAddress) return "the address is longer than " + std::to_string(kMaxAddress) + " characters";
    for (char ch : url) {
        // Unsigned, so that bytes of 0x80 and above compare as large values and not as negative
        // ones.
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f) return "the address holds a space, a control or a non-ASCII character";
    }
    size_t rest;
    if (startsWithIgnoreCase(url, "https://"))
        rest = 8;
    else if (startsWithIgnoreCase(url, "http://"))
        rest = 7;
    else
        return "only http:// and https:// addresses are opened";
    // With no '/', '?' or '#', find_first_of gives npos and the count is huge; substr then stops
    // at the end of the text.
    std::string_view authority = url.substr(rest, url.find_first_of("/?#", rest) - rest);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // Cuts off the port: "example.org:8080" gives "example.org", and ":8080" gives an empty host.
    std::string_view host = authority.substr(0, authority.find(':'));
    // A bracketed host holds colons itself, so it ends at ']'. Without a ']', npos + 1 wraps to 0
    // and the host comes out empty, which is refused.
    if (authority.starts_with('[')) host = authority.substr(0, authority.find(']') + 1);  // [v6]
    if (host.empty() || host == "[]") return "the address has no host";
    return {};
}

std::string normalizedWebAddress(std::string_view url) {
    std::string out(url);
    const size_t colon = out.find(':');
    // Stops at the first colon, because the path and query may depend on case.
    for (size_t i = 0; i < colon && i < out.size(); ++i)
        out[i] = char(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

bool Browser::openUrl(std::string_view url) {
    if (std::string why = checkWebAddress(url); !why.empty()) {
        // Shown without its control characters, so a bad setting cannot garble the console.
        std::string shown(url.substr(0, 200));
        for (char& ch : shown)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
        logWarning("browser", "not opening \"" + shown + "\": " + why);
        return false;
    }
    world().trace().event("open_url").field("url", url);
    if (backend_) backend_->open(std::string(url));
    // True means the address was accepted, even when no back end is set.
    return true;
}

BrowserBackend* Browser::setBackend(std::unique_ptr<BrowserBackend> backend) {
    backend_ = std::move(backend);
    return backend_.get();
}

RecordingBrowser& Browser::record() {
    auto rec = std::make_unique<RecordingBrowser>();
    RecordingBrowser& out = *rec;
    backend_ = std::move(rec);
    return out;
}

}  // namespace pb

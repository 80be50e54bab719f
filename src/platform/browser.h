// Opening a web page in the system's browser (the privacy policy). Only http and https
// addresses are handed on; anything else is refused with a message, so a bad setting can
// never start another program or open a local file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/world.h"

namespace pb {

class BrowserBackend {
public:
    virtual ~BrowserBackend() = default;
    // Called only with an address that passed checkWebAddress.
    virtual void open(const std::string& url) = 0;
};

// Keeps every address opened, in order.
class RecordingBrowser final : public BrowserBackend {
public:
    std::vector<std::string> opened;
    void open(const std::string& url) override { opened.push_back(url); }
};

// Empty when `url` is an absolute http or https address with a host and nothing but
// printable ASCII (no spaces); otherwise why it is not.
// The one check every back end uses (the desktop's and the browser build's), so an address
// the game accepts is never refused further down. The scheme is matched in any case.
std::string checkWebAddress(std::string_view url);
// An address that passed the check with its scheme in lower case ("HTTPS://a" -> "https://a"),
// as the programs that open pages expect it (the back ends hand this on).
std::string normalizedWebAddress(std::string_view url);

class Browser final : public WorldSystem {
public:
    using WorldSystem::WorldSystem;

    // Opens the page; false (with the reason on the console) when the address is refused.
    bool openUrl(std::string_view url);

    // Replaces the back end (null: none). Returns the new one.
    BrowserBackend* setBackend(std::unique_ptr<BrowserBackend> backend);
    BrowserBackend* backend() const { return backend_.get(); }
    // Installs a fresh recording back end and returns it.
    RecordingBrowser& record();

private:
    std::unique_ptr<BrowserBackend> backend_;
};

}  // namespace pb
